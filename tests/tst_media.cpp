// The media player with real clips: the player on its own (a bare form as its
// display) and the alarm of the main window built on it.
#include "support/clips.h"
#include "support/fixture.h"
#include "support/pixels.h"
#include "support/window.h"

#include "private/formwindow.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

#include <cstdio>

#include <cstring>

#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace testing;

namespace {

// Generous: a half-second clip ends well within it even on a loaded machine.
constexpr int NotifyTimeoutMs = 30000;

QString openError(vcl::TMediaPlayer *player)
{
    try {
        player->Open();
    } catch (const vcl::EMCIDeviceError &e) {
        return QString::fromStdString(e.Message());
    }
    return {};
}

// The message of what call raises; empty when it raises nothing.
QString raised(const std::function<void()> &call)
{
    try {
        call();
    } catch (const vcl::Exception &e) {
        return QString::fromStdString(e.Message());
    }
    return {};
}

// A message naming the file wherever it has %1.
QString withPath(const QString &message, const QString &path)
{
    return message.contains("%1") ? message.arg(path) : message;
}

vcl::String name(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// What a bad clip's name is made to be.
enum class Bad {
    Absent,
    Empty,
    Random,
    Truncated,
    Directory,
    Unreadable,
    Fifo,
    StalledFifo,
    Terminal,
    Socket,
    HlsPlaylist,
    DashPlaylist,
    HugePicture
};
// A clip that plays though it is not a whole, plain, well-named file.
enum class Unusual { Truncated, WrittenPipe, NotUtf8Name };

// Stands for a relative name that makes the full path 4000 bytes long.
constexpr char LongName[] = "<4000>";

QByteArray longName(const QString &dir)
{
    const int left = 4000 - int(QFile::encodeName(dir).size()) - 1;
    QByteArray name;
    while (left - name.size() > 250)
        name += QByteArray(200, 'd') + '/';
    name += QByteArray(left - name.size() - 5, 'c') + ".webm";
    return name;
}

QString source; // the clips the bad ones are made from
QString tone;   // a clip that needs no tools to make
QString garbage;

// What the streaming playlists list: a server on the loopback interface that
// nobody should call, and local files nobody should open.
QTcpServer *loopback = nullptr;
QString segmentDir;

bool isPlaylist(Bad what)
{
    return what == Bad::HlsPlaylist || what == Bad::DashPlaylist;
}

// Sees whether anything opens a file of segmentDir or calls the loopback
// server while it lives.
class Untouched {
public:
    Untouched() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0)
            ::inotify_add_watch(fd_, QFile::encodeName(segmentDir).constData(), IN_OPEN | IN_ACCESS);
        loopback->waitForNewConnection(0);
        while (loopback->hasPendingConnections())
            delete loopback->nextPendingConnection();
    }
    ~Untouched()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Untouched(const Untouched &) = delete;
    Untouched &operator=(const Untouched &) = delete;

    // What was touched: empty when nothing.
    QStringList touched() const
    {
        QStringList what;
        if (fd_ < 0)
            what << "(cannot watch " + segmentDir + ")";
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                what << QStringLiteral("opened ") + QFile::decodeName(event->len ? event->name : "the folder");
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        loopback->waitForNewConnection(0);
        while (loopback->hasPendingConnections()) {
            QTcpSocket *call = loopback->nextPendingConnection();
            call->waitForReadyRead(1000);
            what << QStringLiteral("called: ") + QString::fromLatin1(call->readLine()).trimmed();
            delete call;
        }
        what.removeDuplicates();
        return what;
    }

private:
    int fd_;
};

// Copies a file to a path given as bytes, making its folders.
bool copyTo(const QString &from, const QByteArray &to)
{
    for (qsizetype slash = to.indexOf('/', 1); slash > 0; slash = to.indexOf('/', slash + 1))
        ::mkdir(to.left(slash).constData(), 0700);
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    std::ofstream out(to.constData(), std::ios::binary);
    out.write(bytes.constData(), std::streamsize(bytes.size()));
    return bool(out.flush());
}

bool makeBad(Bad what, const QByteArray &path)
{
    const QString name = QFile::decodeName(path);
    switch (what) {
    case Bad::Absent:
        return true;
    case Bad::Empty: {
        QFile f(name);
        return f.open(QIODevice::WriteOnly);
    }
    case Bad::Random:
        return QFile::copy(garbage, name);
    case Bad::Truncated: {
        QFile in(source);
        QFile out(name);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return false;
        const QByteArray all = in.readAll();
        return out.write(all.left(all.size() * 3 / 10)) == all.size() * 3 / 10;
    }
    case Bad::Directory:
        return QDir().mkdir(name);
    case Bad::Unreadable:
        return QFile::copy(tone, name) && QFile::setPermissions(name, QFileDevice::WriteOwner);
    case Bad::Fifo:
    case Bad::StalledFifo:
        return ::mkfifo(path.constData(), 0600) == 0;
    case Bad::Terminal:
        // Anyone may open it, and a read of it waits for good.
        return ::symlink("/dev/ptmx", path.constData()) == 0;
    case Bad::HlsPlaylist:
    case Bad::DashPlaylist: {
        const QByteArray text = streamingPlaylist(what == Bad::HlsPlaylist ? StreamingPlaylist::Hls
                                                                           : StreamingPlaylist::Dash,
                                                  loopback->serverPort(), segmentDir);
        QFile f(name);
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }
    case Bad::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(path.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        return bound;
    }
    case Bad::HugePicture:
        return writeOneColourPng(name, 16000, 16000, qRgb(255, 0, 0)).isEmpty();
    }
    return false;
}

// The window's video area in device pixels: the most a picture handed to it
// should hold.
// Where the window shows the picture, in device pixels.
QSize videoAreaPixels(vcl::TForm *form)
{
    const vcl::FormWindow *w = vcl::detail::window(form);
    return (QSizeF(w->videoRect().size()) * w->devicePixelRatioF()).toSize();
}

// What a picture of the clip's size is shown at in area: fitted, never enlarged.
QSize fittedFrame(const QSize &clip, const QSize &area)
{
    return clip.width() <= area.width() && clip.height() <= area.height() ? clip
                                                                          : clip.scaled(area, Qt::KeepAspectRatio);
}

// Within the rounding of a picture fitted to a size of another shape.
bool near(const QSize &a, const QSize &b)
{
    return std::abs(a.width() - b.width()) <= 2 && std::abs(a.height() - b.height()) <= 2;
}

} // namespace

Q_DECLARE_METATYPE(Bad)
Q_DECLARE_METATYPE(Unusual)

class TestMedia : public WindowSuite {
    Q_OBJECT

    Clips &shortClips = clips; // half a second
    Clips longClips;           // long enough to be cut short
    Clips lastingClips;        // six seconds: long enough to see a round begin
    // Larger than the window's video area.
    QString photo;      // JPEG, 4000 x 3000
    QString largeVideo; // WebM, 640 x 480, two seconds; empty without the tools

    // The player on a bare form.
    vcl::TForm *form = nullptr;
    vcl::TMediaPlayer *player = nullptr;
    int notified = 0;
    // For the main window: at each notification, how far before the end of
    // the clip it stood (0 when it had played to the end).
    QList<int> endedAt;

    void makePlayer()
    {
        vcl::Application->Initialize();
        vcl::Application->CreateForm(form);
        form->SetBounds(100, 100, 431, 446);
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(vcl::detail::handle(form)));
        player = new vcl::TMediaPlayer(form);
        player->SetDisplay(form);
        notified = 0;
        player->OnNotify = [this](vcl::TObject *sender) {
            QCOMPARE(sender, player);
            ++notified;
        };
    }

    // The real main window, its "Start" enabled by a list naming clip; the
    // notifications it gets are counted before its own handler runs.
    void makeForm(const QString &clip)
    {
        CREATE_READY(*fx, clip);
        endedAt.clear();
        countNotifications(notified,
                           [this] { endedAt.append(Form1->MediaPlayer1->Position() - Form1->MediaPlayer1->Length()); });
    }

    // The player on a bare form, playing clip, some way into it.
    void playFromOpen(const QString &clip)
    {
        makePlayer();
        player->SetFileName(name(clip));
        QCOMPARE(openError(player), QString());
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(player->Position() > 300, NotifyTimeoutMs);
    }

    // A "clip" column: each of the short clips.
    void shortClipRows()
    {
        QTest::addColumn<QString>("clip");
        QTest::newRow("tone") << shortClips.tone;
        QTest::newRow("video") << shortClips.video;
        QTest::newRow("video with sound") << shortClips.videoWithSound;
        QTest::newRow("phone video (MP4)") << shortClips.phoneVideo;
        QTest::newRow("song (MP3)") << shortClips.song;
    }

    // Whether clip, one of the clips made here, has a picture.
    bool pictured(const QString &clip) const
    {
        return clip != shortClips.tone && clip != longClips.tone && clip != shortClips.song && clip != longClips.song;
    }

    // Waits as long as a clip lasts and a little more, to see that nothing
    // further arrives.
    void waitOut(const QString &clip)
    {
        const bool isLong = clip == longClips.tone || clip == longClips.video || clip == longClips.videoWithSound;
        QTest::qWait(isLong ? 2600 : 900);
        processEvents();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(clipDir.isValid());
        QVERIFY(QDir(clipDir.path()).mkpath("short"));
        QVERIFY(QDir(clipDir.path()).mkpath("long"));
        QString err = shortClips.make(clipDir.filePath("short"), 0.5);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        err = longClips.make(clipDir.filePath("long"), 2.0);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(QDir(clipDir.path()).mkpath("lasting"));
        err = lastingClips.make(clipDir.filePath("lasting"), 6.0);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(QDir(clipDir.path()).mkpath("large"));
        photo = clipDir.filePath("large/photo.jpg");
        err = writePhoto(photo, 4000, 3000);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        if (longClips.noVideo.isEmpty()) {
            largeVideo = clipDir.filePath("large/video.webm");
            err = writeVideo(largeVideo, 640, 480, 2.0);
            QVERIFY2(err.isEmpty(), qPrintable(err));
        }
        source = longClips.videoWithSound;
        tone = shortClips.tone;
        garbage = shortClips.randomBytes;
        segmentDir = clipDir.filePath("segments");
        QVERIFY(writePlaylistSegments(segmentDir));
        loopback = new QTcpServer(this);
        QVERIFY(loopback->listen(QHostAddress::LocalHost));
    }

    void init()
    {
        WindowSuite::init();
        form = nullptr;
        player = nullptr;
        notified = 0;
    }

    void cleanup()
    {
        if (form) {
            vcl::Application->DestroyComponents();
            form = nullptr;
            player = nullptr;
            processEvents();
        }
        WindowSuite::cleanup();
    }

    // ------------------------------------------------------------ the player

    void backendWaitsForTheFirstOpen()
    {
        makePlayer();
        QVERIFY(!player->BackendLoaded());
        QVERIFY(!player->IsOpen());
        player->SetFileName(name(shortClips.tone));
        QVERIFY(!player->BackendLoaded()); // naming a clip opens nothing
        QCOMPARE(openError(player), QString());
        QVERIFY(player->BackendLoaded());
        QVERIFY(player->IsOpen());
    }

    void notifiesWhenTheClipEnds_data() { shortClipRows(); }
    void notifiesWhenTheClipEnds()
    {
        QFETCH(QString, clip);
        if (clip != shortClips.tone)
            REQUIRE_VIDEO(shortClips);
        makePlayer();
        player->SetFileName(name(clip));
        QCOMPARE(openError(player), QString());
        QVERIFY(player->Length() > 300);
        QCOMPARE(player->Position(), 0);
        processEvents(200);
        QCOMPARE(notified, 0); // opening asks for no notification

        player->Play();
        QCOMPARE(notified, 0); // returns at once, never notifies inside the call
        QTRY_COMPARE_WITH_TIMEOUT(notified, 1, NotifyTimeoutMs);
        QVERIFY(player->IsOpen());
        waitOut(clip);
        QCOMPARE(notified, 1);

        // Played again at the end: from the start, and it ends once more.
        player->Play();
        QTRY_COMPARE_WITH_TIMEOUT(notified, 2, NotifyTimeoutMs);
        waitOut(clip);
        QCOMPARE(notified, 2);
    }

    // The picture is there the moment Open returns, before anything plays;
    // a clip without one draws nothing, and Close takes it away.
    void firstPictureShowsOnOpen_data() { shortClipRows(); }
    void firstPictureShowsOnOpen()
    {
        QFETCH(QString, clip);
        if (clip != shortClips.tone)
            REQUIRE_VIDEO(shortClips);
        makePlayer();
        QWidget *w = vcl::detail::handle(form);
        const QRect area(0, 0, w->width(), 328);
        player->SetFileName(name(clip));
        QCOMPARE(openError(player), QString());
        const QRect bounds = colourfulBounds(w->grab().toImage(), area);
        QCOMPARE(bounds.height() > 100, pictured(clip));
        QCOMPARE(player->Position(), 0);
        player->Close();
        QCOMPARE(colourfulBounds(w->grab().toImage(), area), QRect());
    }

    void rewindStopAndPositions()
    {
        playFromOpen(longClips.tone);

        // Stop keeps the place and cuts the playing short.
        player->Stop();
        QCOMPARE(notified, 0);
        QTRY_COMPARE_WITH_TIMEOUT(notified, 1, NotifyTimeoutMs);
        const int stoppedAt = player->Position();
        QVERIFY(stoppedAt > 300);
        QTest::qWait(400);
        QCOMPARE(player->Position(), stoppedAt);

        // Rewind goes to the start and stays there; nothing was playing, so
        // nothing is cut short.
        player->Rewind();
        QCOMPARE(player->Position(), 0);
        QTest::qWait(400);
        QCOMPARE(player->Position(), 0);
        processEvents();
        QCOMPARE(notified, 1);

        // Rewind while playing cuts the playing short as well.
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(player->Position() > 300, NotifyTimeoutMs);
        player->Rewind();
        QCOMPARE(player->Position(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(notified, 2, NotifyTimeoutMs);
        waitOut(longClips.tone);
        QCOMPARE(notified, 2);
        QCOMPARE(player->Position(), 0);

        // Played to the end, the position is at the end; Rewind after the end
        // brings it back.
        player->Play();
        QTRY_COMPARE_WITH_TIMEOUT(notified, 3, NotifyTimeoutMs);
        QVERIFY(player->Position() >= player->Length() - 100);
        player->Rewind();
        QCOMPARE(player->Position(), 0);
        player->Play();
        QTRY_COMPARE_WITH_TIMEOUT(notified, 4, NotifyTimeoutMs);
    }

    void playWhilePlayingNotifiesOnce()
    {
        playFromOpen(longClips.tone);
        player->Play();
        QTest::qWait(300);
        QCOMPARE(notified, 0);
        QVERIFY(player->Position() > 500); // it played on, not from the start
        QTRY_COMPARE_WITH_TIMEOUT(notified, 1, NotifyTimeoutMs);
        QVERIFY(player->Position() >= player->Length() - 100);
        waitOut(longClips.tone);
        QCOMPARE(notified, 1);
    }

    // A handler that replays at every notification, as the alarm does, must
    // not turn a notification that was still on its way when a new playing
    // began into an endless chain of cut-short rounds.
    void staleNotificationsAreDropped_data()
    {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("Stop, then Play") << false;
        QTest::newRow("Open another, then Play") << true;
    }
    void staleNotificationsAreDropped()
    {
        QFETCH(bool, reopen);
        if (reopen)
            REQUIRE_VIDEO(shortClips);
        makePlayer();
        player->SetFileName(name(shortClips.tone));
        QCOMPARE(openError(player), QString());
        player->OnNotify = [this](vcl::TObject *) {
            ++notified;
            player->Rewind();
            player->Play();
        };
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(player->Position() > 100, NotifyTimeoutMs);
        if (reopen) {
            player->SetFileName(name(shortClips.videoWithSound));
            QCOMPARE(openError(player), QString());
        } else {
            player->Stop();
        }
        player->Play();
        QTest::qWait(1400); // two rounds at most
        processEvents();
        QVERIFY2(notified <= 3, qPrintable(QString("%1 notifications").arg(notified)));
        QTRY_VERIFY_WITH_TIMEOUT(notified >= 1, NotifyTimeoutMs); // the loop goes on
        player->OnNotify = nullptr;
        player->Close();
    }

    void closeMidPlay_data()
    {
        QTest::addColumn<bool>("stopFirst");
        QTest::newRow("close") << false;
        QTest::newRow("stop, then close") << true;
    }
    void closeMidPlay()
    {
        QFETCH(bool, stopFirst);
        REQUIRE_VIDEO(longClips);
        playFromOpen(longClips.videoWithSound);
        if (stopFirst)
            player->Stop();
        player->Close();
        QVERIFY(!player->IsOpen());
        QCOMPARE(player->Position(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(notified, 1, NotifyTimeoutMs);
        waitOut(longClips.videoWithSound);
        QCOMPARE(notified, 1);
        // Closing what is closed is harmless.
        player->Close();
        processEvents();
        QCOMPARE(notified, 1);
    }

    void closedPlayerRefuses_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("everOpened");
        for (const char *op : {"Play", "Rewind", "Stop"}) {
            QTest::addRow("%s, never opened", op) << op << false;
            QTest::addRow("%s, after Close", op) << op << true;
        }
    }
    void closedPlayerRefuses()
    {
        QFETCH(QString, operation);
        QFETCH(bool, everOpened);
        makePlayer();
        if (everOpened) {
            player->SetFileName(name(shortClips.tone));
            QCOMPARE(openError(player), QString());
            player->Close();
        }
        const QMap<QString, std::function<void()>> calls = {{"Play", [this] { player->Play(); }},
                                                            {"Rewind", [this] { player->Rewind(); }},
                                                            {"Stop", [this] { player->Stop(); }}};
        QCOMPARE(raised(calls.value(operation)), "No MCI device open");
        QCOMPARE(raised([this] { player->Close(); }), QString());
        processEvents(200);
        QCOMPARE(notified, 0);
    }

    void openFails_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "gone.wav"
                                 << "Resource not found.";
        QTest::newRow("random bytes") << "random.webm"
                                      << "Could not determine type of stream.";
        QTest::newRow("directory") << "folder"
                                   << "\"%1\" is a directory.";
        QTest::newRow("empty file") << "empty.wav"
                                    << "Stream contains no data.";
        QTest::newRow("no name") << ""
                                 << "No clip has been chosen";
        // Nothing they list is fetched or opened.
        QTest::newRow("HLS playlist") << "alarm.m3u8"
                                      << "alarm.m3u8 is a streaming playlist, not a clip";
        QTest::newRow("DASH playlist") << "alarm.mpd"
                                       << "alarm.mpd is a streaming playlist, not a clip";
        QTest::newRow("HLS playlist, named as a clip") << "hls.webm"
                                                       << "hls.webm is a streaming playlist, not a clip";
    }
    void openFails()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        QFile::copy(shortClips.randomBytes, fx->path("random.webm"));
        QVERIFY(QDir(fx->dir()).mkdir("folder"));
        QFile empty(fx->path("empty.wav"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QVERIFY(makeBad(Bad::HlsPlaylist, QFile::encodeName(fx->path("alarm.m3u8"))));
        QVERIFY(makeBad(Bad::DashPlaylist, QFile::encodeName(fx->path("alarm.mpd"))));
        QVERIFY(makeBad(Bad::HlsPlaylist, QFile::encodeName(fx->path("hls.webm"))));
        const Untouched untouched;

        makePlayer();
        player->SetFileName(name(file));
        QCOMPARE(openError(player), withPath(message, fx->path(file)));
        QVERIFY(!player->IsOpen());
        QCOMPARE(raised([this] { player->Play(); }), "No MCI device open");
        processEvents(300); // for what a fetch would have begun meanwhile
        QCOMPARE(untouched.touched().join("; "), QString());

        // The player is usable again at once.
        player->SetFileName(name(shortClips.tone));
        QCOMPARE(openError(player), QString());
        player->Play();
        QTRY_COMPARE_WITH_TIMEOUT(notified, 1, NotifyTimeoutMs);
    }

    // A name is a local path as it stands. Each of these names exists as a
    // local file holding the tone; read as a URL it would mean something else.
    void namesAreLocalPaths_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("web address") << QByteArray("http://example.invalid/x.wav");
        QTest::newRow("file URL") << "file://" + QFile::encodeName(QDir::tempPath()) + "/galvorin-not-a-clip.wav";
        QTest::newRow("hash and query") << QByteArray("a#b?c=d.wav");
        QTest::newRow("escapes") << QByteArray("100%25 %41.wav");
        QTest::newRow("blanks and umlauts") << QByteArray("Küchen wecker.wav");
        QTest::newRow("leading dash") << QByteArray("-x.wav");
        QTest::newRow("line break") << QByteArray("two\nlines.wav");
        QTest::newRow("not UTF-8") << QByteArray("caf\xe9 \xff\xfe.wav");
        QTest::newRow("4000 characters") << QByteArray(LongName);
    }
    void namesAreLocalPaths()
    {
        QFETCH(QByteArray, file);
        if (file == LongName)
            file = longName(fx->dir());
        makePlayer();
        // Qt cannot name such a file to remove it with its folder.
        const struct Unlink {
            QByteArray path;
            ~Unlink() { ::unlink(path.constData()); }
        } unlink{QFile::encodeName(fx->dir()) + '/' + file};

        // Not there yet: the missing-file error, and nothing fetched.
        player->SetFileName(file.toStdString());
        QCOMPARE(openError(player), "Resource not found.");

        QVERIFY(copyTo(shortClips.tone, QFile::encodeName(fx->dir()) + '/' + file));
        QCOMPARE(openError(player), QString());
        player->Play();
        QTRY_COMPARE_WITH_TIMEOUT(notified, 1, NotifyTimeoutMs);
    }

    // Not whole, not a plain file, or named by bytes that are not text, yet a
    // clip all the same: it plays for as long as it lasts, and the alarm
    // replays what is still there to play; a pipe, read once, has nothing
    // more, and the alarm says so.
    void unusualClipsPlay_data()
    {
        QTest::addColumn<Unusual>("clip");
        QTest::newRow("truncated video") << Unusual::Truncated;
        QTest::newRow("named pipe someone writes") << Unusual::WrittenPipe;
        QTest::newRow("name not UTF-8") << Unusual::NotUtf8Name;
    }
    void unusualClipsPlay()
    {
        QFETCH(Unusual, clip);
        REQUIRE_VIDEO(longClips);
        const QByteArray path = QFile::encodeName(fx->dir())
            + (clip == Unusual::NotUtf8Name ? "/caf\xe9.webm" : "/clip.webm");
        const struct Unlink {
            QByteArray path;
            ~Unlink() { ::unlink(path.constData()); }
        } unlink{path};
        QProcess writer;
        if (clip == Unusual::NotUtf8Name) {
            QVERIFY(copyTo(shortClips.video, path));
        } else if (clip == Unusual::Truncated) {
            QVERIFY(makeBad(Bad::Truncated, path));
        } else {
            QVERIFY(makeBad(Bad::Fifo, path));
            // Written once: a second round finds nobody writing.
            writer.start("sh", {"-c", "exec cat \"$1\" >\"$2\"", "sh", source, QFile::decodeName(path)});
            QVERIFY(writer.waitForStarted());
        }
        makeForm(QStringLiteral("placeholder.webm"));
        Form1->MediaPlayer1->SetFileName(path.toStdString());
        alarm();
        VERIFY_NO_ERROR_BOX();
        VERIFY_ALARM();
        QTRY_VERIFY_WITH_TIMEOUT(notified >= 1, NotifyTimeoutMs);
        if (clip != Unusual::Truncated)
            QVERIFY2(endedAt.front() > -100, "played to the end");
        if (clip == Unusual::WrittenPipe) {
            QTRY_COMPARE_WITH_TIMEOUT(errorBoxes().size(), 1, NotifyTimeoutMs);
            QVERIFY2(errorBoxes().constFirst().startsWith("The clip cannot be played any more"),
                     qPrintable(errorBoxes().constFirst()));
            QVERIFY(!ClipPlaying);
            QVERIFY(Form1->Timer1->Enabled()); // counting on, as after a clip that would not open
            closeErrorBoxes();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(notified >= 2, NotifyTimeoutMs);
            VERIFY_ALARM();
        }
        click(Form1->Button1);
        VERIFY_IDLE();
        VERIFY_NO_ERROR_BOX();
        writer.kill();
        writer.waitForFinished();
    }

    void openingAnotherClipClosesTheFirst()
    {
        REQUIRE_VIDEO(longClips);
        playFromOpen(longClips.videoWithSound);

        player->SetFileName(name(shortClips.tone));
        QVERIFY(player->IsOpen()); // a new name alone changes nothing
        QCOMPARE(openError(player), QString());
        QCOMPARE(notified, 0); // held back while Open waits, so it comes after
        QCOMPARE(player->Position(), 0);
        QVERIFY(player->Length() < 1000);
        QTRY_COMPARE_WITH_TIMEOUT(notified, 1, NotifyTimeoutMs); // the first, cut short
        QTest::qWait(600);
        QCOMPARE(player->Position(), 0); // the new clip waits for Play
        player->Play();
        QTRY_COMPARE_WITH_TIMEOUT(notified, 2, NotifyTimeoutMs);
        waitOut(longClips.videoWithSound);
        QCOMPARE(notified, 2);
    }

    // ------------------------------------------------------- the main window

    void alarmReplaysUntilStopped_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<int>("rounds");
        QTest::newRow("tone") << shortClips.tone << 4;
        QTest::newRow("video") << shortClips.video << 4;
        QTest::newRow("video with sound") << shortClips.videoWithSound << 4;
        QTest::newRow("phone video (MP4)") << shortClips.phoneVideo << 4;
        QTest::newRow("song (MP3)") << shortClips.song << 4;
        // Long enough for the rounds' times to drift apart, were each round
        // counted differently downstream than where it is decoded.
        QTest::newRow("video, a long alarm") << shortClips.video << 60;
    }
    void alarmReplaysUntilStopped()
    {
        QFETCH(QString, clip);
        QFETCH(int, rounds);
        if (clip != shortClips.tone)
            REQUIRE_VIDEO(shortClips);
        makeForm(clip);
        alarm();
        VERIFY_ALARM();
        for (int round = 1; round <= rounds; ++round) {
            QTRY_COMPARE_WITH_TIMEOUT(notified, round, NotifyTimeoutMs);
            VERIFY_ALARM();
            // Each round played the whole clip.
            QVERIFY2(endedAt.back() > -100, qPrintable(QString("ended %1 ms early").arg(-endedAt.back())));
        }
        VERIFY_NO_ERROR_BOX();

        const int before = notified;
        click(Form1->Button1);
        VERIFY_IDLE();
        // The cut-short notification comes after the click's handler and,
        // with the alarm over, only keeps the timer off.
        QTRY_COMPARE_WITH_TIMEOUT(notified, before + 1, NotifyTimeoutMs);
        VERIFY_IDLE();
        waitOut(clip);
        QCOMPARE(notified, before + 1);
        VERIFY_NO_ERROR_BOX();
    }

    // The alarm's picture moves from its first round on, whatever holds the
    // clip: a flush at the start must not leave its rounds counted as
    // following on from one that never played (which froze an MP4's first
    // picture for the clip's whole length).
    void pictureMovesAtOnce_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::newRow("video with sound (WebM)") << lastingClips.videoWithSound;
        QTest::newRow("phone video (MP4)") << lastingClips.phoneVideo;
        QTest::newRow("upright phone video (MP4)") << lastingClips.uprightVideo;
    }
    void pictureMovesAtOnce()
    {
        QFETCH(QString, clip);
        REQUIRE_VIDEO(lastingClips);
        makeForm(clip);
        alarm();
        VERIFY_ALARM();
        const vcl::FormWindow *w = vcl::detail::window(Form1);
        QImage last = w->videoFrame();
        QVERIFY(!last.isNull());
        // Ten new pictures of a six-second clip: well before its end, however
        // slow the machine. (The picture it stood still on was shown afresh
        // a few times.)
        int changes = 0;
        QElapsedTimer since;
        since.start();
        while (changes < 10 && since.elapsed() < 4000) {
            QTest::qWait(10);
            if (!w->videoFrame().isNull() && w->videoFrame() != last) {
                last = w->videoFrame();
                ++changes;
            }
        }
        QVERIFY2(changes >= 10, qPrintable(QString("%1 new pictures in %2 ms").arg(changes).arg(since.elapsed())));
        QCOMPARE(notified, 0);
        click(Form1->Button1);
        VERIFY_IDLE();
    }

    void stopMidPlay_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("button") << false;
        QTest::newRow("S key") << true;
    }
    void stopMidPlay()
    {
        QFETCH(bool, byKey);
        REQUIRE_VIDEO(longClips);
        makeForm(longClips.videoWithSound);
        alarm();
        VERIFY_ALARM();
        QTRY_VERIFY_WITH_TIMEOUT(Form1->MediaPlayer1->Position() > 300, NotifyTimeoutMs);
        QCOMPARE(notified, 0);
        if (byKey)
            pressKey(vcl::detail::handle(Form1->Button3), Qt::Key_S, "s");
        else
            click(Form1->Button1);
        VERIFY_IDLE();
        QTRY_COMPARE_WITH_TIMEOUT(notified, 1, NotifyTimeoutMs);
        VERIFY_IDLE();
        waitOut(longClips.videoWithSound);
        QCOMPARE(notified, 1);

        // A fresh count, a fresh alarm.
        click(Form1->Button1);
        tick();
        VERIFY_ALARM();
        QTRY_COMPARE_WITH_TIMEOUT(notified, 2, NotifyTimeoutMs);
        VERIFY_ALARM();
    }

    // A Stop that comes as the next round begins, its clip loaded afresh and
    // its first frame on the way, ends the alarm at once: it does not sit
    // out the framework's one-second wait for that frame.
    void stopAsARoundBegins_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::newRow("video") << shortClips.video;
        QTest::newRow("video with sound") << shortClips.videoWithSound;
    }
    void stopAsARoundBegins()
    {
        QFETCH(QString, clip);
        REQUIRE_VIDEO(shortClips);
        makeForm(clip);
        // Shared with the handler, which outlives this function if it fails.
        struct Timing {
            bool armed = false;
            qint64 stopMs = -1;
        };
        const auto timing = std::make_shared<Timing>();
        auto replay = Form1->MediaPlayer1->OnNotify;
        Form1->MediaPlayer1->OnNotify = [timing, replay](vcl::TObject *sender) {
            replay(sender);
            if (!std::exchange(timing->armed, false))
                return;
            // Right after the window's own handler has replayed the clip.
            QTimer::singleShot(0, vcl::detail::handle(Form1), [timing] {
                QElapsedTimer clock;
                clock.start();
                click(Form1->Button1);
                timing->stopMs = clock.elapsed();
            });
        };
        // The fastest of three: a busy machine may slow one Stop, but a
        // wait for the frame is in every one.
        qint64 fastest = std::numeric_limits<qint64>::max();
        for (int stop = 1; stop <= 3; ++stop) {
            if (stop == 1) {
                alarm();
            } else {
                click(Form1->Button1);
                tick();
            }
            VERIFY_ALARM();
            const int before = notified;
            timing->stopMs = -1;
            timing->armed = true;
            QTRY_VERIFY_WITH_TIMEOUT(timing->stopMs >= 0, NotifyTimeoutMs);
            VERIFY_IDLE();
            fastest = std::min(fastest, timing->stopMs);
            // The round's end, then the Stop's own.
            QTRY_COMPARE_WITH_TIMEOUT(notified, before + 2, NotifyTimeoutMs);
        }
        qInfo("the fastest Stop took %lld ms", static_cast<long long>(fastest));
        QVERIFY2(fastest < 1000, "each Stop waited out the framework's limit");
        VERIFY_NO_ERROR_BOX();
    }

    // The clip's file goes away or is replaced while the alarm replays it:
    // the alarm holds the file it opened and goes on playing it, round after
    // round, until stopped; the next alarm opens whatever the name then is.
    void clipGoesAwayDuringTheAlarm_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("nextAlarmError"); // what opening the name then says
        QTest::newRow("removed") << "remove"
                                 << "Resource not found.";
        QTest::newRow("renamed") << "rename"
                                 << "Resource not found.";
        QTest::newRow("replaced by another file") << "replace"
                                                  << "Could not determine type of stream.";
        QTest::newRow("its folder removed") << "remove folder"
                                            << "Resource not found.";
    }
    void clipGoesAwayDuringTheAlarm()
    {
        QFETCH(QString, change);
        QFETCH(QString, nextAlarmError);
        QVERIFY(QDir(fx->dir()).mkdir("clips"));
        const QString clip = fx->path("clips/alarm.webm");
        QVERIFY(QFile::copy(shortClips.videoWithSound, clip));
        makeForm(clip);
        alarm();
        QTRY_COMPARE_WITH_TIMEOUT(notified, 1, NotifyTimeoutMs);
        if (change == "remove") {
            QVERIFY(QFile::remove(clip));
        } else if (change == "rename") {
            QVERIFY(QFile::rename(clip, fx->path("clips/renamed.webm")));
        } else if (change == "replace") {
            const QString junk = fx->path("clips/junk");
            QVERIFY(QFile::copy(garbage, junk));
            QVERIFY(::rename(QFile::encodeName(junk).constData(), QFile::encodeName(clip).constData()) == 0);
        } else {
            QCOMPARE(change, "remove folder");
            QVERIFY(QDir(fx->path("clips")).removeRecursively());
        }
        const int changedAt = notified;
        for (int round = changedAt + 1; round <= changedAt + 3; ++round) {
            QTRY_COMPARE_WITH_TIMEOUT(notified, round, NotifyTimeoutMs);
            QVERIFY2(endedAt.back() > -100,
                     qPrintable(QString("round %1 ended %2 ms early").arg(round).arg(-endedAt.back())));
            VERIFY_ALARM();
        }
        VERIFY_NO_ERROR_BOX();
        click(Form1->Button1);
        VERIFY_IDLE();
        processEvents(300);
        VERIFY_NO_ERROR_BOX();

        // The next alarm opens the name as it now stands.
        click(Form1->Button1);
        tick();
        QCOMPARE(errorBoxes(), QStringList{nextAlarmError});
        QVERIFY(!ClipPlaying);
        closeErrorBoxes();
        click(Form1->Button1);
        VERIFY_IDLE();
    }

    // The file the alarm holds goes bad while it rings (emptied in place, as
    // when the disk it is on goes away): the user is told, the alarm ends as
    // one whose clip would not open, with the picture gone, and the count
    // goes on past the box.
    void failedReplayShowsWhyAndCountsOn_data()
    {
        QTest::addColumn<bool>("headersKept"); // or nothing at all
        QTest::newRow("emptied") << false;
        QTest::newRow("cut after its headers") << true;
    }
    void failedReplayShowsWhyAndCountsOn()
    {
        QFETCH(bool, headersKept);
        const QString clip = fx->path("alarm.webm");
        QVERIFY(QFile::copy(shortClips.video, clip));
        qint64 kept = 0;
        if (headersKept) {
            // Up to its first cluster: every stream described, not one frame.
            QFile f(clip);
            QVERIFY(f.open(QIODevice::ReadOnly));
            kept = f.readAll().indexOf(QByteArray("\x1f\x43\xb6\x75", 4));
            QVERIFY(kept > 0);
        }
        makeForm(clip);
        alarm();
        QTRY_COMPARE_WITH_TIMEOUT(notified, 1, NotifyTimeoutMs);
        QVERIFY(QFile::resize(clip, kept));
        // Says, if no box comes, whether the alarm went on ringing or stopped.
        QVERIFY2(QTest::qWaitFor([] { return errorBoxes().size() == 1; }, NotifyTimeoutMs),
                 qPrintable(QStringLiteral("%1 boxes; %2 notifications; at %3 of %4 ms; %5, %6")
                                .arg(errorBoxes().size())
                                .arg(notified)
                                .arg(Form1->MediaPlayer1->Position())
                                .arg(Form1->MediaPlayer1->Length())
                                .arg(Form1->MediaPlayer1->IsOpen() ? "open" : "closed")
                                .arg(ClipPlaying ? "playing" : "not playing")));
        const QString message = errorBoxes().constFirst();
        qInfo() << "told:" << message;
        QVERIFY2(message.startsWith("The clip cannot be played any more"), qPrintable(message));
        VERIFY_COUNTING(1);
        QCOMPARE(colourfulBounds(vcl::detail::handle(Form1)->grab().toImage(), QRect(0, 0, 415, 328)), QRect());
        closeErrorBoxes();
        processEvents(600);
        VERIFY_NO_ERROR_BOX(); // told once

        tick();
        QCOMPARE(MinutesElapsed, 2);
        QCOMPARE(drawnTexts(), QStringList{"-1 Minutes Remaining"});
        click(Form1->Button1);
        VERIFY_IDLE();
        VERIFY_NO_ERROR_BOX();
    }

    // A clip that ends as soon as it starts is replayed no more than twice a
    // second, and a still picture stays on screen all the while: decoded
    // once, no larger than the window shows it.
    void clipThatEndsAtOnceReplaysCalmly_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("picture");
        QTest::newRow("still picture") << "still.png" << true;
        QTest::newRow("photo, 4000 x 3000") << "photo.jpg" << true;
        QTest::newRow("sound of no length") << "silence.wav" << false;
    }
    void clipThatEndsAtOnceReplaysCalmly()
    {
        QFETCH(QString, file);
        QFETCH(bool, picture);
        const QString clip = fx->path(file);
        if (file == "photo.jpg") {
            QVERIFY(QFile::copy(photo, clip));
        } else if (picture) {
            QImage red(160, 120, QImage::Format_RGB32);
            red.fill(Qt::red);
            QVERIFY(red.save(clip));
        } else {
            QVERIFY(copyTo(shortClips.tone, QFile::encodeName(clip)));
            QVERIFY(QFile::resize(clip, 44)); // the header alone
        }
        makeForm(clip);
        alarm();
        VERIFY_NO_ERROR_BOX();
        VERIFY_ALARM();
        const auto pictureShown = [] {
            return colourfulBounds(vcl::detail::handle(Form1)->grab().toImage(), QRect(0, 0, 415, 328)).height() > 100;
        };
        QTRY_VERIFY_WITH_TIMEOUT(notified >= 1, NotifyTimeoutMs);
        // Watched from its first frame on: on a busy machine the frame can
        // reach the window after the first round has ended.
        const QImage &frame = vcl::detail::window(Form1)->videoFrame();
        if (picture) {
            QTRY_VERIFY_WITH_TIMEOUT(pictureShown(), NotifyTimeoutMs);
            // Made to fit the window before its place there was known, then
            // once more for that place.
            const QSize size = file == "photo.jpg" ? QSize(4000, 3000) : QSize(160, 120);
            QTRY_VERIFY_WITH_TIMEOUT(near(frame.size(), fittedFrame(size, videoAreaPixels(Form1))), NotifyTimeoutMs);
        }
        const qint64 first = frame.cacheKey();
        QElapsedTimer watched;
        watched.start();
        const int before = notified;
        int shown = 0;
        int looks = 0;
        int others = 0; // pictures handed over since: each a decode
        while (watched.elapsed() < 3000) {
            QTest::qWait(100);
            if (picture) {
                ++looks;
                if (pictureShown())
                    ++shown;
                others += frame.cacheKey() != first;
            }
        }
        const int rounds = notified - before;
        const qint64 ms = watched.elapsed();
        qInfo("%d rounds in %lld ms; the picture seen %d times of %d, another one %d times", rounds, ms, shown, looks,
              others);
        QVERIFY2(rounds <= ms / 500 + 1, "no more than twice a second");
        QCOMPARE(shown, looks);
        if (picture) {
            QVERIFY2(rounds >= 2, "it was replayed");
            QVERIFY2(others == 0, "the picture is decoded once, not at each round");
            const QSize area = videoAreaPixels(Form1);
            QVERIFY2(frame.width() <= area.width() + 2 && frame.height() <= area.height() + 2,
                     qPrintable(QString("a %1 x %2 picture for a %3 x %4 area")
                                    .arg(frame.width())
                                    .arg(frame.height())
                                    .arg(area.width())
                                    .arg(area.height())));
        }
        QTRY_VERIFY_WITH_TIMEOUT(notified > before + rounds, NotifyTimeoutMs); // and it goes on
        VERIFY_NO_ERROR_BOX();
        VERIFY_ALARM();
        click(Form1->Button1);
        VERIFY_IDLE();
        QCOMPARE(colourfulBounds(vcl::detail::handle(Form1)->grab().toImage(), QRect(0, 0, 415, 328)), QRect());
    }

    // Line 1 of the list reaches the player byte for byte: a name ending in
    // a blank is that file, not the one without the blank beside it.
    void lineOneReachesThePlayerAsItStands_data()
    {
        QTest::addColumn<bool>("blankNamePresent");
        QTest::newRow("both files there") << true;
        QTest::newRow("only the name without the blank") << false;
    }
    void lineOneReachesThePlayerAsItStands()
    {
        QFETCH(bool, blankNamePresent);
        const QString clip = fx->path("alarm.webm ");
        QVERIFY(QFile::copy(shortClips.tone, fx->path("alarm.webm"))); // no picture
        if (blankNamePresent)
            QVERIFY(QFile::copy(longClips.video, clip)); // a picture
        makeForm(clip);
        QCOMPARE(QString::fromStdString(Form1->MediaPlayer1->FileName()), clip);
        alarm();
        if (blankNamePresent) {
            VERIFY_NO_ERROR_BOX();
            VERIFY_ALARM();
            QTRY_VERIFY2_WITH_TIMEOUT(
                colourfulBounds(vcl::detail::handle(Form1)->grab().toImage(), QRect(0, 0, 415, 328)).height() > 100,
                "the video named with the blank shows, not the tone without it", NotifyTimeoutMs);
            click(Form1->Button1);
        } else {
            QCOMPARE(errorBoxes(), QStringList{"Resource not found."});
            QVERIFY(!ClipPlaying);
            closeErrorBoxes();
            click(Form1->Button1);
        }
        VERIFY_IDLE();
    }

    // A click that comes while Stop is being carried out is not a new Start:
    // the user who clicks twice on a Stop that seems slow wants it stopped.
    void clickDuringStopIsNoStart_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::newRow("video") << longClips.video;
        QTest::newRow("tone") << longClips.tone;
    }
    void clickDuringStopIsNoStart()
    {
        QFETCH(QString, clip);
        makeForm(clip);
        alarm();
        VERIFY_ALARM();
        QTRY_VERIFY_WITH_TIMEOUT(Form1->MediaPlayer1->Position() > 100, NotifyTimeoutMs);
        // Queued behind the click that stops, as the second of a double click is.
        QWidget *button = vcl::detail::handle(Form1->Button1);
        const QPointF at = QRectF(button->rect()).center();
        QCoreApplication::postEvent(button,
                                    new QMouseEvent(QEvent::MouseButtonPress, at, button->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(button,
                                    new QMouseEvent(QEvent::MouseButtonRelease, at, button->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        click(Form1->Button1);
        processEvents(200);
        VERIFY_IDLE();
        QCOMPARE(MinutesElapsed, 0);
        // A click after the Stop is a Start as ever.
        click(Form1->Button1);
        QVERIFY(Running);
        QCOMPARE(QString::fromStdString(Form1->Button1->Caption()), "Stop");
        click(Form1->Button1);
        VERIFY_IDLE();
    }

    // Stop pressed while the alarm's clip is still opening (by a screen
    // reader: clicks and keys wait for no one then) ends the alarm: the clip
    // neither plays nor is reported once it opens or fails.
    void stopWhileTheClipOpens_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::newRow("clip that opens after the Stop") << true;
        QTest::newRow("clip that never opens") << false;
    }
    void stopWhileTheClipOpens()
    {
        QFETCH(bool, opens);
        REQUIRE_VIDEO(shortClips);
        const QString pipe = fx->path("late.webm");
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        // Opens the pipe as soon as a reader comes; writes the clip a while
        // after, or never.
        QProcess writer;
        writer.start("sh",
                     {"-c", opens ? "exec 3>\"$1\"; sleep 3; cat \"$2\" >&3" : "exec sleep 60 >\"$1\"", "sh", pipe,
                      shortClips.video});
        QVERIFY(writer.waitForStarted());
        makeForm(pipe);
        start("1");

        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(vcl::detail::handle(Form1->Button1));
        QVERIFY(button && button->actionInterface());
        bool pressed = false;
        QTimer::singleShot(1000, vcl::detail::handle(Form1), [&pressed, button] {
            pressed = true;
            button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        });
        Form1->Timer1->Timer();
        QVERIFY(pressed);
        processEvents(300);
        VERIFY_IDLE();
        QVERIFY(!Form1->MediaPlayer1->IsOpen());
        VERIFY_NO_ERROR_BOX();
        processEvents(1000);
        QCOMPARE(notified, 0);
        VERIFY_NO_ERROR_BOX();
        writer.kill();
        writer.waitForFinished();
    }

    // Each bad clip fails the alarm with a reason, in bounded time, and
    // leaves a window that goes on counting and still stops.
    void failedAlarmOverruns_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Bad>("bad");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray("gone.webm") << Bad::Absent << "Resource not found.";
        QTest::newRow("empty file") << QByteArray("empty.webm") << Bad::Empty << "Stream contains no data.";
        QTest::newRow("random bytes") << QByteArray("random.webm") << Bad::Random
                                      << "Could not determine type of stream.";
        QTest::newRow("random bytes, .mp4")
            << QByteArray("random.mp4") << Bad::Random << "Could not determine type of stream.";
        QTest::newRow("directory") << QByteArray("folder") << Bad::Directory << "\"%1\" is a directory.";
        QTest::newRow("unreadable") << QByteArray("locked.webm") << Bad::Unreadable
                                    << "Could not open file \"%1\" for reading.";
        QTest::newRow("named pipe nobody writes")
            << QByteArray("pipe.webm") << Bad::Fifo << "Stream doesn't contain enough data.";
        QTest::newRow("named pipe whose writer stalls")
            << QByteArray("stalled.webm") << Bad::StalledFifo << "The clip did not open within 10 seconds.";
        QTest::newRow("terminal device") << QByteArray("tty.webm") << Bad::Terminal
                                         << "\"%1\" is not a file that can be played.";
        QTest::newRow("socket") << QByteArray("socket.webm") << Bad::Socket
                                << "\"%1\" is not a file that can be played.";
        QTest::newRow("line break, missing") << QByteArray("two\nlines.webm") << Bad::Absent << "Resource not found.";
        QTest::newRow("not UTF-8, missing") << QByteArray("caf\xe9\xff.webm") << Bad::Absent << "Resource not found.";
        QTest::newRow("4000 characters, missing") << QByteArray(LongName) << Bad::Absent << "Resource not found.";
        QTest::newRow("web address") << QByteArray("http://example.invalid/x.webm") << Bad::Absent
                                     << "Resource not found.";
        QTest::newRow("file URL") << QByteArray("file:///etc/passwd") << Bad::Absent << "Resource not found.";
        QTest::newRow("HLS playlist") << QByteArray("stream.m3u8") << Bad::HlsPlaylist
                                      << "stream.m3u8 is a streaming playlist, not a clip.";
        QTest::newRow("DASH playlist") << QByteArray("stream.mpd") << Bad::DashPlaylist
                                       << "stream.mpd is a streaming playlist, not a clip.";
        // Refused before it is decoded, which would take 768 MB.
        QTest::newRow("picture too large") << QByteArray("huge.png") << Bad::HugePicture
                                           << "\"%1\" is a picture too large to show (16000\u00d716000).";
    }
    void failedAlarmOverruns()
    {
        QFETCH(QByteArray, file);
        QFETCH(Bad, bad);
        QFETCH(QString, message);
        if (bad == Bad::Unreadable && geteuid() == 0) {
            // Root reads whatever the permissions say.
            VERIFY_AS_NOBODY("failedAlarmOverruns");
            return;
        }
        if (file == LongName)
            file = longName(fx->dir());
        const QString path = fx->path(QFile::decodeName(file));
        const Untouched untouched;
        QVERIFY(makeBad(bad, QFile::encodeName(fx->dir()) + '/' + file));
        // Opens the pipe as soon as a reader comes, then writes nothing.
        QProcess stalled;
        if (bad == Bad::StalledFifo) {
            stalled.start("sh", {"-c", "exec sleep 60 >\"$1\"", "sh", path});
            QVERIFY(stalled.waitForStarted());
        }
        makeForm(QStringLiteral("placeholder.webm"));
        Form1->MediaPlayer1->SetFileName(file.toStdString()); // as the dialog may name it
        start("1");

        // The window's own loop goes on while the alarm tries to open: the
        // beat is counted only inside the minute's tick, where the open waits.
        int turns = 0;
        bool inTick = false;
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, &beat, [&turns, &inTick] { turns += inTick; });
        beat.start(100);
        // A click while the open waits is dropped: Stop must not run inside
        // the alarm's own handler.
        bool clicked = false;
        if (bad == Bad::StalledFifo)
            QTimer::singleShot(2000, &beat, [&clicked] {
                clicked = true;
                QTest::mouseClick(vcl::detail::handle(Form1->Button1), Qt::LeftButton);
            });
        QElapsedTimer took;
        inTick = true;
        took.start();
        Form1->Timer1->Timer();
        const qint64 ms = took.elapsed();
        inTick = false;
        processEvents();
        beat.stop();
        QCOMPARE(clicked, bad == Bad::StalledFifo);
        qInfo("gave up after %lld ms; the loop turned %d times meanwhile", ms, turns);
        QCOMPARE(errorBoxes(), QStringList{withPath(message, path)});
        // The limit is 10 s; the rest is margin for a busy machine.
        QVERIFY2(ms < 20000, "gives up in bounded time");
        // Only the stalled pipe makes it wait for long; the others fail
        // about as fast as the backend can load, which is work, not waiting.
        if (bad == Bad::StalledFifo)
            QVERIFY2(turns >= ms / 1000, "the event loop ran while it waited");
        // Nothing of it is left holding the window.
        QElapsedTimer answered;
        answered.start();
        bool turned = false;
        QTimer::singleShot(0, &beat, [&turned] { turned = true; });
        QTRY_VERIFY_WITH_TIMEOUT(turned, 20000);
        QVERIFY2(answered.elapsed() < 100,
                 qPrintable(QString("the window answered after %1 ms").arg(answered.elapsed())));

        // Overrun: still "Stop", still counting, no clip.
        VERIFY_COUNTING(1);
        QCOMPARE(drawnTexts(), QStringList{"1 Minutes Remaining"});
        closeErrorBoxes();
        processEvents(300);
        QCOMPARE(notified, 0);
        if (isPlaylist(bad))
            QCOMPARE(untouched.touched().join("; "), QString());

        // The count passes the box.
        tick();
        QCOMPARE(MinutesElapsed, 2);
        QCOMPARE(drawnTexts(), QStringList{"-1 Minutes Remaining"});
        VERIFY_NO_ERROR_BOX();

        // A box raised to a minute still to come fires again.
        typeInto(Form1->Edit1, "3");
        tick();
        QCOMPARE(errorBoxes().size(), 1);
        VERIFY_COUNTING(3);
        closeErrorBoxes();

        took.restart();
        click(Form1->Button1);
        VERIFY_IDLE();
        QVERIFY2(took.elapsed() < 2000, "Stop comes back at once");
        VERIFY_NO_ERROR_BOX();
        stalled.kill();
        stalled.waitForFinished();
    }

    // A clip whose decoder is not there says which, in words; a clip with
    // sound whose picture cannot be decoded plays its sound. The framework
    // reads the ranks once, as it starts: the test runs again in a process
    // of its own, where no VP8 decoder may be chosen.
    void missingDecoderIsNamed()
    {
        REQUIRE_VIDEO(shortClips);
        const QString noVp8 = QStringLiteral("vp8dec:NONE,avdec_vp8:NONE,vavp8dec:NONE,vaapivp8dec:NONE");
        if (!qEnvironmentVariable("GST_PLUGIN_FEATURE_RANK").contains(noVp8)) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("GST_PLUGIN_FEATURE_RANK", noVp8);
            env.insert("QT_QPA_PLATFORM", "offscreen");
            env.remove("WAYLAND_DISPLAY");
            QProcess child;
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(), {"missingDecoderIsNamed"});
            QVERIFY(child.waitForStarted(10000));
            const bool ended = child.waitForFinished(300000);
            if (!ended)
                child.kill();
            child.waitForFinished(5000);
            const QString output = QString::fromLocal8Bit(child.readAll());
            QVERIFY2(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
            return;
        }
        const QString missing = QStringLiteral("Your GStreamer installation is missing a plug-in: VP8 decoder");
        makePlayer();
        player->SetFileName(name(shortClips.video));
        QCOMPARE(openError(player), missing);
        player->SetFileName(name(shortClips.videoWithSound));
        QCOMPARE(openError(player), QString());
        player->Play();
        QTRY_COMPARE_WITH_TIMEOUT(notified, 1, NotifyTimeoutMs);
        vcl::Application->DestroyComponents();
        form = nullptr;
        player = nullptr;
        processEvents();

        // At the alarm, in the box.
        makeForm(shortClips.video);
        start("1");
        tick();
        QTRY_COMPARE_WITH_TIMEOUT(errorBoxes(), QStringList{missing + '.'}, NotifyTimeoutMs);
        VERIFY_COUNTING(1);
        closeErrorBoxes();
        click(Form1->Button1);
        VERIFY_IDLE();
    }

    // The picture is handed to the window no larger than the window shows it
    // (and never enlarged), and follows the window as it is resized.
    void pictureIsScaledToTheWindow_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QSize>("clipSize");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("resizedWhileShown"); // to width x height, from the stored size
        const QSize small(160, 120);
        const QSize large(640, 480);
        const QSize photoSize(4000, 3000);
        QTest::newRow("stored size: as wide as the window") << longClips.video << small << 415 << 407 << false;
        QTest::newRow("wide window: as tall as the area") << longClips.video << small << 800 << 407 << false;
        QTest::newRow("large video, stored size") << largeVideo << large << 415 << 407 << false;
        QTest::newRow("large video, widened while it plays") << largeVideo << large << 800 << 407 << true;
        QTest::newRow("photo, stored size") << photo << photoSize << 415 << 407 << false;
        QTest::newRow("photo, widened while it shows") << photo << photoSize << 800 << 407 << true;
        QTest::newRow("filmed upright: turned as its tag says")
            << longClips.uprightVideo << QSize(120, 160) << 415 << 407 << false;
    }
    void pictureIsScaledToTheWindow()
    {
        QFETCH(QString, clip);
        QFETCH(QSize, clipSize);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, resizedWhileShown);
        if (clip != photo)
            REQUIRE_VIDEO(longClips);
        makeForm(clip);
        QWidget *w = vcl::detail::handle(Form1);
        if (!resizedWhileShown)
            w->resize(width, height);
        processEvents();
        alarm();
        VERIFY_ALARM();
        const QImage &frame = vcl::detail::window(Form1)->videoFrame();
        if (resizedWhileShown) {
            QTRY_VERIFY_WITH_TIMEOUT(!frame.isNull(), NotifyTimeoutMs);
            // Fitted to the window first, then to its place there.
            const QSize before = fittedFrame(clipSize, videoAreaPixels(Form1));
            QTRY_VERIFY2_WITH_TIMEOUT(near(frame.size(), before),
                                      qPrintable(QString("a %1 x %2 picture, not %3 x %4")
                                                     .arg(frame.width())
                                                     .arg(frame.height())
                                                     .arg(before.width())
                                                     .arg(before.height())),
                                      NotifyTimeoutMs);
            w->resize(width, height);
        }
        // Scaled before it reaches the window, to what the window shows.
        const QSize expected = fittedFrame(clipSize, videoAreaPixels(Form1));
        QTRY_VERIFY2_WITH_TIMEOUT(near(frame.size(), expected),
                                  qPrintable(QString("a %1 x %2 picture, not %3 x %4")
                                                 .arg(frame.width())
                                                 .arg(frame.height())
                                                 .arg(expected.width())
                                                 .arg(expected.height())),
                                  NotifyTimeoutMs);

        // Drawn where the window places it, in its own shape.
        const QRect place = vcl::detail::window(Form1)->videoRect();
        QRect bounds;
        QTRY_VERIFY_WITH_TIMEOUT((bounds = colourfulBounds(w->grab().toImage(), w->rect())).height() > 100,
                                 NotifyTimeoutMs);
        const QImage img = w->grab().toImage();
        bounds = colourfulBounds(img, w->rect());
        qInfo() << "picture drawn at" << bounds << "in its place" << place;
        QVERIFY2(place.adjusted(-2, -2, 2, 2).contains(bounds), "drawn in its place");
        QVERIFY2(std::abs(bounds.width() - place.width()) <= 4 && std::abs(bounds.height() - place.height()) <= 4,
                 "filling its place");
        QVERIFY2(std::abs(place.width() * clipSize.height() - place.height() * clipSize.width())
                     <= 4 * std::max(clipSize.width(), clipSize.height()),
                 "in the clip's shape");
        // The buttons are still there, untouched.
        for (vcl::TButton *b : {Form1->Button1, Form1->Button2, Form1->Button3}) {
            QWidget *bw = vcl::detail::handle(b);
            QCOMPARE(img.copy(bw->geometry()), bw->grab().toImage().convertToFormat(img.format()));
        }
        // The remaining time still shows on top of the picture.
        QCOMPARE(drawnTexts(), QStringList{"1 Minutes Remaining"});
        QVERIFY2(hasInk(img, QRect(32, 50, 268, 30), 60), "the text is drawn over the video");

        click(Form1->Button1);
        VERIFY_IDLE();
        QCOMPARE(colourfulBounds(w->grab().toImage(), w->rect()), QRect());
        processEvents(300);
        QCOMPARE(colourfulBounds(w->grab().toImage(), w->rect()), QRect());
    }

    // The window resized while the alarm's video plays: the controls stay
    // where the layout puts them and in sight, and the picture takes the
    // largest room they leave, its shape kept (the clip is 4:3), never under
    // a control, with nothing of it left where it was.
    void videoKeepsClearOfTheControls_data()
    {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::addColumn<QString>("help"); // not shown, shown "over" the picture or "beside" it
        QTest::addColumn<QSize>("client"); // what the window is then
        QTest::addColumn<QRect>("picture");
        const QSize stored(415, 407);
        const QSize large(1100, 700);
        const QSize smallest(415, 365);
        // Between the minutes box (to y 38) and the buttons (from y 336),
        // 8 pixels clear of each.
        const QRect betweenTheRows(19, 46, 376, 282);
        QTest::newRow("stored size: between the box and the buttons")
            << large << stored << "" << stored << betweenTheRows;
        QTest::newRow("wide: as tall as the room above the buttons, right of the box")
            << large << QSize(800, 407) << "" << QSize(800, 407) << QRect(222, 0, 437, 328);
        QTest::newRow("large: right of every control, the window's height")
            << stored << large << "" << large << QRect(419, 95, 681, 510);
        QTest::newRow("tall: below the buttons, the window's width")
            << large << QSize(415, 700) << "" << QSize(415, 700) << QRect(0, 379, 415, 311);
        QTest::newRow("below the minimum: the smallest the controls allow")
            << large << QSize(300, 250) << "" << smallest << betweenTheRows;
        QTest::newRow("below the minimum in width only")
            << large << QSize(200, 700) << "" << QSize(415, 700) << QRect(0, 379, 415, 311);
        // The help panel takes most of a small window and lies over the
        // picture; in a larger one the picture goes beside it.
        QTest::newRow("stored size, help shown: under the help")
            << large << stored << "over" << stored << betweenTheRows;
        QTest::newRow("wide, help shown: right of the help")
            << large << QSize(800, 407) << "beside" << QSize(800, 407) << QRect(401, 14, 399, 299);
    }
    void videoKeepsClearOfTheControls()
    {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        QFETCH(QString, help);
        QFETCH(QSize, client);
        QFETCH(QRect, picture);
        REQUIRE_VIDEO(longClips);
        makeForm(longClips.video);
        auto *w = static_cast<vcl::FormWindow *>(vcl::detail::handle(Form1));
        QCOMPARE(w->minimumSize(), QSize(415, 365));
        alarm();
        VERIFY_ALARM();
        if (!help.isEmpty())
            click(Form1->Button3);
        QTRY_VERIFY_WITH_TIMEOUT(!w->videoFrame().isNull(), NotifyTimeoutMs);

        // The picture first drawn at the one size, then the window made the other.
        w->resize(from);
        QTRY_VERIFY_WITH_TIMEOUT(w->size() == from.expandedTo(w->minimumSize()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(colourfulBounds(w->grab().toImage(), w->rect()).height() > 100, NotifyTimeoutMs);
        const QRect before = w->videoRect();
        w->resize(to);
        QTRY_COMPARE_WITH_TIMEOUT(w->size(), client, 10000);
        processEvents();

        const QRect window(QPoint(), client);
        QCOMPARE(w->videoRect(), picture);
        QVERIFY2(window.contains(picture), "the picture inside the window");
        QVERIFY2(std::abs(picture.width() * 3 - picture.height() * 4) <= 4, "its shape kept");
        QList<std::pair<QString, vcl::TControl *>> controls{{"Start", Form1->Button1},
                                                            {"the minutes box", Form1->Edit1},
                                                            {"Select Clip", Form1->Button2},
                                                            {"Help", Form1->Button3}};
        if (!help.isEmpty())
            controls.append({"the help", Form1->RichEdit1});
        for (const auto &[what, c] : controls) {
            const QWidget *cw = vcl::detail::handle(c);
            QVERIFY2(cw->isVisible(), qPrintable(what));
            QCOMPARE(cw->geometry(), QRect(c->Left(), c->Top(), c->Width(), c->Height()));
            QVERIFY2(window.contains(cw->geometry()), qPrintable(what + " inside the window"));
            if (c != Form1->RichEdit1 || help == "beside")
                QVERIFY2(!cw->geometry().intersects(picture), qPrintable("the picture clear of " + what));
        }

        // As drawn: the picture there and nowhere else, the buttons
        // untouched. Colour reaches every edge of the test pattern.
        const QImage img = w->grab().toImage();
        const QRect bounds = colourfulBounds(img, w->rect());
        qInfo() << "picture at" << before << "then drawn at" << bounds << "in" << w->size();
        if (help != "over") {
            QVERIFY2(std::abs(bounds.left() - picture.left()) <= 2 && std::abs(bounds.right() - picture.right()) <= 2,
                     "drawn across its place");
            QVERIFY2(std::abs(bounds.top() - picture.top()) <= 2 && std::abs(bounds.bottom() - picture.bottom()) <= 2,
                     "drawn down its place");
        }
        QVERIFY2(picture.contains(bounds), "nothing drawn outside its place");
        for (vcl::TButton *b : {Form1->Button1, Form1->Button2, Form1->Button3}) {
            QWidget *bw = vcl::detail::handle(b);
            QCOMPARE(img.copy(bw->geometry()), bw->grab().toImage().convertToFormat(img.format()));
        }
        // What the window last put on the screen, where the platform can
        // read it back (offscreen and X11, not Wayland): where the picture
        // was is the background again.
        const QImage shown = w->screen()->grabWindow(w->winId()).toImage();
        if (!shown.isNull()) {
            QCOMPARE(shown.size(), client * shown.devicePixelRatio());
            QVERIFY2(picture.contains(colourfulBounds(shown, shown.rect())), "no stale picture on the screen");
        }
        // The remaining time still shows, over the picture where they meet.
        QCOMPARE(drawnTexts(), QStringList{"1 Minutes Remaining"});
        QVERIFY2(hasInk(img, QRect(32, 50, 268, 30), 60), "the text is drawn");

        click(Form1->Button1);
        VERIFY_IDLE();
        QCOMPARE(colourfulBounds(w->grab().toImage(), w->rect()), QRect());
        processEvents(300);
        QCOMPARE(colourfulBounds(w->grab().toImage(), w->rect()), QRect());
    }

    // A picture that moves with no new frame to paint over where it was (a
    // still picture, a paused clip): where it was is the background again at
    // once, on the screen and not only in what the window would draw now.
    void movedPictureLeavesNothingBehind_data()
    {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::addColumn<bool>("help"); // shown after the picture
        QTest::newRow("the help shown, the picture beside it") << QSize(800, 407) << QSize(800, 407) << true;
        QTest::newRow("the window shrunk") << QSize(1100, 700) << QSize(415, 407) << false;
        QTest::newRow("the window shrunk below the minimum") << QSize(1100, 700) << QSize(300, 250) << false;
    }
    void movedPictureLeavesNothingBehind()
    {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        QFETCH(bool, help);
        CREATE_READY(*fx, shortClips.tone);
        auto *w = static_cast<vcl::FormWindow *>(vcl::detail::handle(Form1));
        const auto shown = [w] {
            processEvents();
            return w->screen()->grabWindow(w->winId()).toImage();
        };
        if (shown().isNull())
            QSKIP("the platform cannot read back what a window shows");
        w->resize(from);
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(Qt::red);
        w->setVideoFrame(picture);
        const QRect before = w->videoRect();
        QVERIFY(!before.isEmpty());
        QCOMPARE(colourfulBounds(shown(), QRect(QPoint(), w->size())), before);

        w->resize(to);
        if (help)
            click(Form1->Button3);
        const QRect after = w->videoRect();
        qInfo() << "moved from" << before << "to" << after << "in" << w->size();
        QVERIFY(after != before && !after.isEmpty());
        QCOMPARE(colourfulBounds(shown(), QRect(QPoint(), w->size())), after);
        w->setVideoFrame(QImage());
        QCOMPARE(colourfulBounds(shown(), QRect(QPoint(), w->size())), QRect());
    }
};

TESTING_MAIN(TestMedia)
#include "tst_media.moc"
