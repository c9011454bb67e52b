// Conversions between this layer's types and Qt's. Internal to the layer.
#pragma once

#include "vcl/graphics.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QPalette>
#include <QString>

namespace vcl::qt {

inline QString str(const String &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

inline String str(const QString &s)
{
    return s.toUtf8().toStdString();
}

inline QString path(const String &p)
{
    return QFile::decodeName(QByteArray::fromStdString(p));
}

inline String path(const QString &p)
{
    return QFile::encodeName(p).toStdString();
}

QColor color(TColor c, const QPalette &palette);
QFont font(const TFontData &f);

} // namespace vcl::qt
