// Conversions between this layer's types and Qt's: text and file names
// (qtstring.h), colours, fonts and keys. Internal to the layer.
#pragma once

#include "private/qtstring.h"
#include "vcl/graphics.h"
#include "vcl/types.h"

#include <QColor>
#include <QFont>
#include <QPalette>

class QKeyEvent;

namespace vcl::qt {

QColor color(TColor c, const QPalette &palette);
QFont font(const TFontData &f);

// The virtual-key code of a key press (letters as upper-case ASCII); 0 for
// a key that has none here.
WORD virtualKey(const QKeyEvent *e);
TShiftState shiftState(Qt::KeyboardModifiers m);

} // namespace vcl::qt
