// The basic types of keyboard input, below the controls and the form.
#pragma once

#include <cstdint>
#include <set>

namespace vcl {

using WORD = std::uint16_t;

enum class TShiftStateItem { ssShift, ssAlt, ssCtrl };
using TShiftState = std::set<TShiftStateItem>;

} // namespace vcl
