#include "support/pixels.h"

#include <algorithm>

namespace testing {

namespace {
template <class Counts>
QRect boundsOf(const QImage &img, const QRect &area, Counts counts)
{
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (counts(img.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}
} // namespace

QRect darkBounds(const QImage &img, const QRect &area, int darkerThan)
{
    return boundsOf(img, area, [darkerThan](QRgb c) { return qGray(c) < darkerThan; });
}

bool colourful(QRgb c)
{
    const int hi = std::max({qRed(c), qGreen(c), qBlue(c)});
    const int lo = std::min({qRed(c), qGreen(c), qBlue(c)});
    return hi - lo > 80;
}

QRect colourfulBounds(const QImage &img, const QRect &area)
{
    return boundsOf(img, area, colourful);
}

} // namespace testing
