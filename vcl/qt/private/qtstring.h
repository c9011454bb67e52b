// Text and file names between the layer's byte strings and Qt's. Includes
// none of the layer's headers, so that every file of the glue can use it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

namespace vcl::qt {

// Text is UTF-8.
inline QString str(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

inline std::string str(const QString &s)
{
    return s.toUtf8().toStdString();
}

// A file name is bytes as the file system has them, not necessarily UTF-8.
inline QString path(const QByteArray &p)
{
    return QFile::decodeName(p);
}

inline QString path(const std::string &p)
{
    return path(QByteArray::fromStdString(p));
}

inline QByteArray pathBytes(const QString &p)
{
    return QFile::encodeName(p);
}

inline std::string path(const QString &p)
{
    return pathBytes(p).toStdString();
}

} // namespace vcl::qt
