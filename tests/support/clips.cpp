#include "support/clips.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtEndian>

#include <array>
#include <cmath>

namespace testing {

QByteArray toneWav(double seconds)
{
    const quint32 rate = 44100;
    const quint32 samples = quint32(seconds * rate);
    QByteArray data;
    data.reserve(int(samples * 2));
    for (quint32 i = 0; i < samples; ++i) {
        const auto v = qint16(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
        data.append(char(v & 0xFF));
        data.append(char((v >> 8) & 0xFF));
    }
    auto le32 = [](quint32 v) {
        QByteArray b(4, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    auto le16 = [](quint16 v) {
        QByteArray b(2, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    return "RIFF" + le32(36 + quint32(data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate)
        + le32(rate * 2) + le16(2) + le16(16) + "data" + le32(quint32(data.size())) + data;
}

namespace {

bool writeTone(const QString &path, double seconds)
{
    const QByteArray wav = toneWav(seconds);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(wav) == wav.size();
}

QString gst(const QStringList &pipeline)
{
    QProcess p;
    p.start(QStringLiteral("gst-launch-1.0"), QStringList{QStringLiteral("-q")} + pipeline);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("gst-launch-1.0 failed: ") + QString::fromLocal8Bit(p.readAllStandardError())
            + p.errorString();
    return {};
}

} // namespace

QString Clips::make(const QString &dir, double seconds)
{
    const QDir d(dir);
    tone = d.filePath(QStringLiteral("tone.wav"));
    video = d.filePath(QStringLiteral("video.webm"));
    videoWithSound = d.filePath(QStringLiteral("video-sound.webm"));
    randomBytes = d.filePath(QStringLiteral("random.webm"));

    if (!writeTone(tone, seconds))
        return QStringLiteral("cannot write ") + tone;

    QFile junk(randomBytes);
    if (!junk.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write ") + randomBytes;
    QByteArray bytes(64 * 1024, 0);
    QRandomGenerator gen(42);
    for (char &c : bytes)
        c = char(gen.bounded(256));
    if (junk.write(bytes) != bytes.size())
        return QStringLiteral("cannot write ") + randomBytes;
    junk.close();

    noVideo.clear();
    if (QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0")).isEmpty()) {
        noVideo = QStringLiteral("no video clip: gst-launch-1.0 is not installed (scripts/deps.sh test installs it)");
        return {};
    }

    const int frames = std::max(1, int(std::lround(seconds * 30)));
    const int audioBuffers = std::max(1, int(std::lround(seconds * 44100 / 1024)));
    const QStringList videoSrc = {QStringLiteral("videotestsrc"),
                                  QStringLiteral("pattern=smpte"),
                                  QStringLiteral("num-buffers=%1").arg(frames),
                                  QStringLiteral("!"),
                                  QStringLiteral("video/x-raw,width=160,height=120,framerate=30/1"),
                                  QStringLiteral("!"),
                                  QStringLiteral("vp8enc"),
                                  QStringLiteral("deadline=1")};
    QString err = gst(videoSrc
                      + QStringList{QStringLiteral("!"), QStringLiteral("webmmux"), QStringLiteral("!"),
                                    QStringLiteral("filesink"), QStringLiteral("location=") + video});
    if (!err.isEmpty())
        return err;
    err = gst(QStringList{QStringLiteral("webmmux"), QStringLiteral("name=m"), QStringLiteral("!"),
                          QStringLiteral("filesink"), QStringLiteral("location=") + videoWithSound}
              + videoSrc + QStringList{QStringLiteral("!"), QStringLiteral("m.")}
              + QStringList{QStringLiteral("audiotestsrc"), QStringLiteral("num-buffers=%1").arg(audioBuffers),
                            QStringLiteral("!"), QStringLiteral("audioconvert"), QStringLiteral("!"),
                            QStringLiteral("vorbisenc"), QStringLiteral("!"), QStringLiteral("m.")});
    return err;
}

bool writeAlarmTheme(const QString &dataDir, const QString &fileName, const QByteArray &content)
{
    const QString dir = dataDir + QStringLiteral("/sounds/freedesktop");
    if (!QDir().mkpath(dir + QStringLiteral("/stereo")))
        return false;
    const auto write = [](const QString &path, const QByteArray &data) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    };
    return write(dir + QStringLiteral("/index.theme"), "[Sound Theme]\nName=Default\nDirectories=stereo\n")
        && write(dir + QStringLiteral("/stereo/") + fileName, content);
}

// ------------------------------------------------------------- pictures

namespace {

quint32 crc32(const QByteArray &bytes)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char b : bytes)
        c = table[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray be32(quint32 v)
{
    QByteArray b(4, 0);
    qToBigEndian(v, b.data());
    return b;
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
}

} // namespace

QString writeOneColourPng(const QString &path, int width, int height, QRgb colour)
{
    // Every row: filter byte 0, then palette index 0 for each pixel.
    const qsizetype row = 1 + (qsizetype(width) + 7) / 8;
    QByteArray compressed = qCompress(QByteArray(row * height, 0), 9);
    compressed.remove(0, 4); // Qt's length prefix; a zlib stream follows
    QByteArray header = be32(quint32(width)) + be32(quint32(height));
    header += QByteArray("\x01\x03\x00\x00\x00", 5); // 1 bit, palette, no interlace
    const char rgb[] = {char(qRed(colour)), char(qGreen(colour)), char(qBlue(colour))};
    const QByteArray palette(rgb, 3);
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("PLTE", palette)
        + pngChunk("IDAT", compressed) + pngChunk("IEND", {});
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(png) != png.size())
        return QStringLiteral("cannot write ") + path;
    return {};
}

QString writePhoto(const QString &path, int width, int height)
{
    QImage photo(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(255, x * 150 / width, y * 150 / height);
    }
    if (!photo.save(path, "JPEG", 90))
        return QStringLiteral("cannot write ") + path;
    return {};
}

QString writeVideo(const QString &path, int width, int height, double seconds)
{
    return gst({QStringLiteral("videotestsrc"), QStringLiteral("pattern=smpte"),
                QStringLiteral("num-buffers=%1").arg(std::max(1, int(std::lround(seconds * 30)))), QStringLiteral("!"),
                QStringLiteral("video/x-raw,width=%1,height=%2,framerate=30/1").arg(width).arg(height),
                QStringLiteral("!"), QStringLiteral("vp8enc"), QStringLiteral("deadline=1"), QStringLiteral("!"),
                QStringLiteral("webmmux"), QStringLiteral("!"), QStringLiteral("filesink"),
                QStringLiteral("location=") + path});
}

void makeClips(Clips &clips, const QTemporaryDir &dir, double seconds)
{
    QVERIFY(dir.isValid());
    const QString err = clips.make(dir.path(), seconds);
    QVERIFY2(err.isEmpty(), qPrintable(err));
}

} // namespace testing
