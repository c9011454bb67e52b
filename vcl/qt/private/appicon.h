// The window's icon, decoded when the program is built (tools/icon_bake.cpp):
// reading its PNG files at start-up would map the PNG and zlib code and keep
// a decoded copy of every size.
#pragma once

#include <cstdint>
#include <span>

namespace vcl::appicon {

struct Image {
    int size;                    // width and height
    const std::uint32_t *pixels; // premultiplied ARGB, row after row
};

extern const std::span<const Image> images;

} // namespace vcl::appicon
