// The window as the compositor shows it: run as a Wayland client of a
// headless weston (tests/wayland/run.sh), the layout, the remaining time,
// the help panel, the error box, the file dialog and the alarm's video are
// looked for in the compositor's own screenshots, not in what the widgets
// draw for themselves.
#include "support/clips.h"
#include "support/fixture.h"
#include "support/pixels.h"
#include "support/window.h"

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
        settle(50);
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
        fx = std::make_unique<FormFixture>();
        QVERIFY(fx->createWithClip(clips.video));
        QVERIFY(Form1->Button1->Enabled());
    }
    void cleanup() { fx.reset(); }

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
                settle(50);
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                        dialog = d;
            }
            if (!dialog)
                return;
            while (!(dialog->windowHandle() && dialog->windowHandle()->isExposed()) && clock.elapsed() < 10000)
                settle(50);
            seen = bool(waitOnScreen(dialog, QStringLiteral("file-dialog")));
            dialog->reject();
            answered = true;
        });
        click(Form1->Button2);
        QVERIFY2(answered, "the file dialog came up");
        QVERIFY2(seen, "the file dialog is on screen as drawn");
    }

    // The alarm's video, in the window, fitted above the buttons, as the
    // compositor shows it.
    void alarmVideoOnScreen()
    {
        alarm();
        QVERIFY(ClipPlaying);
        QTRY_VERIFY_WITH_TIMEOUT(colourfulBounds(window()->grab().toImage(), window()->rect()).height() > 100, 10000);
        // The button row does not change while the picture does: it places
        // the window on the screen.
        const QRect buttons(0, 330, window()->width(), window()->height() - 330);
        QImage shot;
        const auto at = waitOnScreen(window(), QStringLiteral("alarm-video"), &shot, buttons);
        QVERIFY2(at, "the window is on screen");
        const QRect area(*at, QSize(window()->width(), 328));
        const QRect bounds = colourfulBounds(shot, area).translated(-*at);
        qInfo() << "video on screen at" << bounds;
        const QSize fitted = QSize(160, 120).scaled(area.size(), Qt::KeepAspectRatio);
        QVERIFY2(std::abs(bounds.width() - fitted.width()) <= 4, "as wide as the fitted picture");
        QVERIFY2(std::abs(bounds.height() - fitted.height()) <= 4, "as tall as the fitted picture");
        QVERIFY2(std::abs(bounds.center().x() - area.width() / 2) <= 3, "centred across");
        click(Form1->Button1);
        QVERIFY(!ClipPlaying);
    }
};

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
