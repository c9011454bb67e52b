// Scans of a grabbed window: the drawn text's dark ink, a clip's colour.
#pragma once

#include <QImage>
#include <QRect>

namespace testing {

// The smallest rectangle holding every pixel of img inside area whose grey
// is below darkerThan: the drawn text, never the window's background.
QRect darkBounds(const QImage &img, const QRect &area, int darkerThan = 100);
inline bool hasInk(const QImage &img, const QRect &area, int darkerThan = 100)
{
    return !darkBounds(img, area, darkerThan).isEmpty();
}

// Far from grey: a clip's picture, never the window's greys.
bool colourful(QRgb c);
// The smallest rectangle holding every colourful pixel of img inside area.
QRect colourfulBounds(const QImage &img, const QRect &area);

} // namespace testing
