#include "vcl/qtsupport.h"

namespace vcl::qt {

QColor color(TColor c, const QPalette &palette)
{
    switch (c) {
    case clWindow:
        return palette.color(QPalette::Base);
    case clWindowText:
        return palette.color(QPalette::WindowText);
    case clBtnFace:
        return palette.color(QPalette::Button);
    default:
        break;
    }
    const auto v = static_cast<std::uint32_t>(c);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QFont font(const TFontData &f)
{
    QFont qf(str(f.Name));
    // The old negative heights are character heights without internal
    // leading, which is Qt's pixel size.
    if (f.Height < 0)
        qf.setPixelSize(-f.Height);
    else if (f.Height > 0)
        qf.setPixelSize(qMax(1, f.Height * 4 / 5));
    qf.setStyleStrategy(QFont::PreferQuality);
    return qf;
}

} // namespace vcl::qt
