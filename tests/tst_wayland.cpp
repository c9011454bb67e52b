// The window as the compositor shows it: run as a Wayland client of a
// headless weston (tests/wayland/run.sh), the layout, the remaining time,
// the help panel, the error box, the file dialog and the alarm's video are
// looked for in the compositor's own screenshots, not in what the widgets
// draw for themselves.
#include "support/clips.h"
#include "support/fixture.h"
#include "support/pixels.h"
#include "support/window.h"

#include "private/formwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

using namespace testing;

namespace {

// Generous bounds: a loaded machine may take its time to commit a frame.
constexpr int ShotTimeoutMs = 20000;

// The whole output, as the compositor composed it; a null image when the
// screenshooter fails.
QImage screenshot()
{
    QTemporaryDir dir;
    QProcess shooter;
    shooter.setWorkingDirectory(dir.path());
    shooter.setProcessChannelMode(QProcess::ForwardedChannels);
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    if (!shooter.waitForFinished(ShotTimeoutMs)) {
        shooter.kill();
        shooter.waitForFinished();
        return {};
    }
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    if (shooter.exitCode() != 0 || files.size() != 1)
        return {};
    return QImage(dir.filePath(files.first())).convertToFormat(QImage::Format_RGB32);
}

bool samePixel(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2
        && std::abs(qBlue(a) - qBlue(b)) <= 2;
}

bool matchesAt(const QImage &screen, const QImage &needle, int x0, int y0)
{
    for (int y = 0; y < needle.height(); ++y) {
        const auto *s = reinterpret_cast<const QRgb *>(screen.constScanLine(y0 + y)) + x0;
        const auto *n = reinterpret_cast<const QRgb *>(needle.constScanLine(y));
        for (int x = 0; x < needle.width(); ++x)
            if (!samePixel(s[x], n[x]))
                return false;
    }
    return true;
}

// Where needle stands in screen, pixel for pixel.
std::optional<QPoint> locate(const QImage &screen, const QImage &picture)
{
    if (screen.isNull() || picture.isNull())
        return std::nullopt;
    const QImage needle = picture.convertToFormat(QImage::Format_RGB32);
    // A few pixels first, spread over the picture, so that most places are
    // ruled out at once.
    QList<QPoint> probes;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            probes.append(QPoint(needle.width() * (2 * i + 1) / 10, needle.height() * (2 * j + 1) / 10));
    for (int y = 0; y + needle.height() <= screen.height(); ++y) {
        for (int x = 0; x + needle.width() <= screen.width(); ++x) {
            const bool probable = std::all_of(probes.begin(), probes.end(), [&](const QPoint &p) {
                return samePixel(screen.pixel(x + p.x(), y + p.y()), needle.pixel(p));
            });
            if (probable && matchesAt(screen, needle, x, y))
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

// Waits until the compositor shows what widget draws; saves the last
// screenshot as name.png where GALVORIN_WAYLAND_PICTURES says.
std::optional<QPoint> waitOnScreen(QWidget *widget, const QString &name, QImage *shot = nullptr,
                                   const QRect &part = QRect())
{
    QElapsedTimer clock;
    clock.start();
    std::optional<QPoint> at;
    QImage screen;
    do {
        processEvents(50);
        const QImage drawn = widget->grab().toImage();
        screen = screenshot();
        at = locate(screen, part.isNull() ? drawn : drawn.copy(part));
    } while (!at && clock.elapsed() < ShotTimeoutMs);
    if (at && !part.isNull())
        at = *at - part.topLeft();
    const QString pictures = qEnvironmentVariable("GALVORIN_WAYLAND_PICTURES");
    if (!pictures.isEmpty() && !screen.isNull())
        screen.save(QDir(pictures).filePath(name + QStringLiteral(".png")));
    if (shot)
        *shot = screen;
    return at;
}

} // namespace

class TestWayland : public WindowSuite {
    Q_OBJECT

    QWidget *window() const { return vcl::detail::handle(Form1); }

private slots:
    void initTestCase()
    {
        if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            QSKIP("needs the wayland platform (tests/wayland/run.sh)");
        if (QStandardPaths::findExecutable(QStringLiteral("weston-screenshooter")).isEmpty())
            QSKIP("weston-screenshooter is not installed");
        // Long enough that the picture is there whenever the shot is taken.
        makeClips(clips, clipDir, 4.0);
    }

    void init()
    {
        WindowSuite::init();
        QVERIFY(fx->createWithClip(clips.video));
        QVERIFY(Form1->Button1->Enabled());
    }

    // The window maps with its stored client size and its layout, drawn as
    // the widgets draw it.
    void windowOnScreen()
    {
        QCOMPARE(window()->size(), QSize(415, 407));
        QVERIFY2(waitOnScreen(window(), QStringLiteral("window")), "the window is on screen as drawn");
    }

    void remainingTimeOnScreen()
    {
        typeInto(Form1->Edit1, "5");
        click(Form1->Button1);
        QCOMPARE(drawnTexts(), QStringList{"5 Minutes Remaining"});
        QImage shot;
        const auto at = waitOnScreen(window(), QStringLiteral("counting"), &shot);
        QVERIFY2(at, "the counting window is on screen as drawn");
        QVERIFY2(hasInk(shot, QRect(*at + QPoint(32, 50), QSize(300, 30))), "the remaining time is on screen");
        click(Form1->Button1);
        Form1->Timer1->SetEnabled(false);
    }

    void helpPanelOnScreen()
    {
        click(Form1->Button3);
        QVERIFY(Form1->RichEdit1->Visible());
        QVERIFY2(waitOnScreen(window(), QStringLiteral("help")), "the help panel is on screen as drawn");
    }

    // The error box is a window of its own, and the compositor shows it.
    void errorBoxOnScreen()
    {
        typeInto(Form1->Edit1, "abc");
        click(Form1->Button1);
        QMessageBox *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(!errorBoxes().isEmpty(), 10000);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
                box = b;
        QVERIFY(box);
        QTRY_VERIFY_WITH_TIMEOUT(box->windowHandle() && box->windowHandle()->isExposed(), 10000);
        QVERIFY2(waitOnScreen(box, QStringLiteral("error")), "the error box is on screen as drawn");
        closeErrorBoxes();
    }

    // The file dialog runs its own loop; it is looked for from inside it.
    void fileDialogOnScreen()
    {
        bool seen = false;
        bool answered = false;
        QTimer::singleShot(0, qApp, [&] {
            QFileDialog *dialog = nullptr;
            QElapsedTimer clock;
            clock.start();
            while (!dialog && clock.elapsed() < 10000) {
                processEvents(50);
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                        dialog = d;
            }
            if (!dialog)
                return;
            while (!(dialog->windowHandle() && dialog->windowHandle()->isExposed()) && clock.elapsed() < 10000)
                processEvents(50);
            seen = bool(waitOnScreen(dialog, QStringLiteral("file-dialog")));
            dialog->reject();
            answered = true;
        });
        click(Form1->Button2);
        QVERIFY2(answered, "the file dialog came up");
        QVERIFY2(seen, "the file dialog is on screen as drawn");
    }

    // The alarm's video, in the window, where the controls leave it room, as
    // the compositor shows it: at the stored size, made large (within the
    // compositor's 1024x768 output), and made smaller than the controls
    // allow after that, leaving nothing of the large picture behind.
    void alarmVideoOnScreen_data()
    {
        QTest::addColumn<QList<QSize>>("sizes"); // made each in turn
        QTest::addColumn<QSize>("client");       // what the window is then
        QTest::newRow("stored size") << QList<QSize>{} << QSize(415, 407);
        QTest::newRow("large") << QList<QSize>{QSize(1000, 700)} << QSize(1000, 700);
        QTest::newRow("shrunk below the minimum") << QList<QSize>{QSize(1000, 700), QSize(300, 250)} << QSize(415, 365);
    }
    void alarmVideoOnScreen()
    {
        QFETCH(QList<QSize>, sizes);
        QFETCH(QSize, client);
        alarm();
        QVERIFY(ClipPlaying);
        auto *form = static_cast<vcl::FormWindow *>(window());
        QTRY_VERIFY_WITH_TIMEOUT(colourfulBounds(window()->grab().toImage(), window()->rect()).height() > 100, 10000);
        for (const QSize &size : sizes) {
            window()->resize(size);
            QTRY_VERIFY_WITH_TIMEOUT(window()->size() == size.expandedTo(window()->minimumSize()), 10000);
            // Drawn at that size, on the screen, before the next.
            QVERIFY2(waitOnScreen(window(), QStringLiteral("alarm-video-resizing"), nullptr, QRect(0, 330, 415, 35)),
                     "the window is on screen");
        }
        QCOMPARE(window()->size(), client);
        const QRect placed = form->videoRect();
        // The button row does not change while the picture does: it places
        // the window on the screen.
        const QRect buttons(0, 330, 415, 35);
        QImage shot;
        const auto at = waitOnScreen(
            window(), QStringLiteral("alarm-video-%1x%2").arg(client.width()).arg(client.height()), &shot, buttons);
        QVERIFY2(at, "the window is on screen");
        // Weston places the window where it likes, and a large one may go
        // past the output's edge: what is on screen is compared.
        const QRect visible = (QRect(*at, client) & shot.rect()).translated(-*at);
        const QRect bounds = colourfulBounds(shot, visible.translated(*at)).translated(-*at);
        const QRect drawn = colourfulBounds(window()->grab().toImage(), visible);
        qInfo() << "video placed at" << placed << "drawn at" << drawn << "on screen at" << bounds << "window at" << *at
                << "visible" << visible;
        QVERIFY2(bounds.isEmpty() || placed.contains(bounds), "nothing of the picture outside its place");
        QVERIFY2(std::abs(bounds.left() - drawn.left()) <= 2 && std::abs(bounds.right() - drawn.right()) <= 2,
                 "across as drawn");
        QVERIFY2(std::abs(bounds.top() - drawn.top()) <= 2 && std::abs(bounds.bottom() - drawn.bottom()) <= 2,
                 "down as drawn");
        if (visible.size() == client)
            QVERIFY2(bounds.height() > placed.height() - 4 && bounds.width() > placed.width() - 4, "all of it shown");
        for (vcl::TControl *c :
             {static_cast<vcl::TControl *>(Form1->Button1), static_cast<vcl::TControl *>(Form1->Edit1),
              static_cast<vcl::TControl *>(Form1->Button2), static_cast<vcl::TControl *>(Form1->Button3)}) {
            const QRect stored(c->Left(), c->Top(), c->Width(), c->Height());
            QVERIFY2(QRect(QPoint(), client).contains(stored), "every control inside the window");
            QVERIFY2(!bounds.intersects(stored), "no control under the picture");
        }
        click(Form1->Button1);
        QVERIFY(!ClipPlaying);
    }
};

TESTING_MAIN(TestWayland)
#include "tst_wayland.moc"
