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

// A phone filming upright stores its pictures on their side and says, in
// the track header's matrix, that they are to be turned: 90 degrees here.
bool tagTurned(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray mp4 = f.readAll();
    // The video track's header: the one with a width (sound's is 0).
    for (qsizetype at = mp4.indexOf("tkhd"); at >= 0; at = mp4.indexOf("tkhd", at + 4)) {
        // Version 0: version and flags, 5 words, 8 reserved bytes, 4 half-words.
        const qsizetype matrix = at + 4 + 4 + 20 + 8 + 8;
        if (mp4.at(at + 4) != 0 || matrix + 36 + 8 > mp4.size())
            return false;
        if (qFromBigEndian<quint32>(mp4.constData() + matrix + 36) == 0)
            continue;
        const qint32 turned[9] = {0, 0x10000, 0, -0x10000, 0, 0, 0, 0, 0x40000000};
        for (int i = 0; i < 9; ++i)
            qToBigEndian(turned[i], mp4.data() + matrix + 4 * i);
        return f.seek(0) && f.write(mp4) == mp4.size();
    }
    return false;
}

} // namespace

QString Clips::make(const QString &dir, double seconds)
{
    const QDir d(dir);
    tone = d.filePath(QStringLiteral("tone.wav"));
    video = d.filePath(QStringLiteral("video.webm"));
    videoWithSound = d.filePath(QStringLiteral("video-sound.webm"));
    randomBytes = d.filePath(QStringLiteral("random.webm"));
    phoneVideo = d.filePath(QStringLiteral("phone.mp4"));
    uprightVideo = d.filePath(QStringLiteral("upright.mp4"));
    song = d.filePath(QStringLiteral("song.mp3"));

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
    const QStringList videoSrc = {QStringLiteral("videotestsrc"), QStringLiteral("pattern=smpte"),
                                  // Moving, so that a picture that stands still shows.
                                  QStringLiteral("horizontal-speed=2"), QStringLiteral("num-buffers=%1").arg(frames),
                                  QStringLiteral("!"),
                                  QStringLiteral("video/x-raw,width=160,height=120,framerate=30/1"),
                                  QStringLiteral("!"), QStringLiteral("vp8enc"), QStringLiteral("deadline=1")};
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
    if (!err.isEmpty())
        return err;

    // As a phone records: H.264 with pictures out of order (B-frames) and
    // AAC, in an MP4.
    const QStringList sound = {QStringLiteral("audiotestsrc"), QStringLiteral("num-buffers=%1").arg(audioBuffers),
                               QStringLiteral("!"), QStringLiteral("audioconvert")};
    QStringList h264 = videoSrc.mid(0, 6);
    h264 << QStringLiteral("!") << QStringLiteral("x264enc") << QStringLiteral("speed-preset=ultrafast")
         << QStringLiteral("bframes=2");
    for (const QString &mp4 : {phoneVideo, uprightVideo}) {
        err = gst(
            QStringList{QStringLiteral("qtmux"), QStringLiteral("name=m"), QStringLiteral("!"),
                        QStringLiteral("filesink"), QStringLiteral("location=") + mp4}
            + h264 + QStringList{QStringLiteral("!"), QStringLiteral("m.")} + sound
            + QStringList{QStringLiteral("!"), QStringLiteral("avenc_aac"), QStringLiteral("!"), QStringLiteral("m.")});
        if (!err.isEmpty())
            return err;
    }
    if (!tagTurned(uprightVideo))
        return QStringLiteral("cannot tag ") + uprightVideo + QStringLiteral(" as turned");
    // LAME itself, as most MP3s are made: its header gives the encoder's
    // delay and padding, which the player trims.
    QProcess lame;
    lame.start(QStringLiteral("lame"),
               {QStringLiteral("--quiet"), QStringLiteral("--tt"), QStringLiteral("Tone"),
                QStringLiteral("--add-id3v2"), tone, song});
    if (!lame.waitForFinished(60000) || lame.exitCode() != 0)
        return QStringLiteral("lame failed: ") + QString::fromLocal8Bit(lame.readAllStandardError())
            + lame.errorString();
    return {};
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

// ------------------------------------------------------ streaming playlists

QByteArray streamingPlaylist(StreamingPlaylist kind, quint16 port, const QString &segmentDir)
{
    const QByteArray web = "http://127.0.0.1:" + QByteArray::number(port) + '/';
    const QByteArray local = QFile::encodeName(QDir(segmentDir).absolutePath()) + '/';
    if (kind == StreamingPlaylist::Hls)
        return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n"
               "#EXTINF:1.0,\n"
            + web + "hls-seg0.ts\n#EXTINF:1.0,\n" + local + "seg1.ts\n#EXT-X-ENDLIST\n";
    // One stream from each place; a player fetches them side by side.
    const auto stream = [](const QByteArray &type, const QByteArray &codec, const QByteArray &base) {
        return "  <AdaptationSet mimeType=\"" + type
            + "\">\n"
              "   <Representation id=\""
            + codec + "\" bandwidth=\"100000\" codecs=\"" + codec
            + "\">\n"
              "    <BaseURL>"
            + base
            + "</BaseURL>\n"
              "    <SegmentList duration=\"1\">\n"
              "     <Initialization sourceURL=\"init.mp4\"/>\n"
              "     <SegmentURL media=\"seg1.m4s\"/>\n"
              "    </SegmentList>\n"
              "   </Representation>\n"
              "  </AdaptationSet>\n";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" mediaPresentationDuration=\"PT1S\"\n"
           "     minBufferTime=\"PT1S\" profiles=\"urn:mpeg:dash:profile:isoff-main:2011\">\n"
           " <Period>\n"
        + stream("video/mp4", "avc1.42E01E", web + "dash/") + stream("audio/mp4", "mp4a.40.2", "file://" + local)
        + " </Period>\n"
          "</MPD>\n";
}

bool writePlaylistSegments(const QString &segmentDir)
{
    if (!QDir().mkpath(segmentDir))
        return false;
    for (const char *name : {"seg1.ts", "init.mp4", "seg1.m4s"}) {
        QFile f(QDir(segmentDir).filePath(QLatin1String(name)));
        const QByteArray bytes(188, '\x47'); // what a reader would find there matters not
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return false;
    }
    return true;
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
