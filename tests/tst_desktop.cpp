// What the desktop sees of the timer: the names a screen reader speaks, the
// keyboard's way through the window, the icon and launcher link, and the
// window coming back from minimised at the alarm.
#include "support/clips.h"
#include "support/fixture.h"

#include <QAccessible>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPlatformSurfaceEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <map>

using namespace testing;

namespace {

QString spokenName(vcl::TControl *control)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(vcl::detail::handle(control));
    return iface ? iface->text(QAccessible::Name) : QString();
}

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Qt passes the request on and drops the state at once; the compositor keeps
// the window minimised until the user brings it back.
constexpr char NoMinimisingOnWayland[] = "a Wayland client cannot un-minimise itself, nor learn that it is minimised";

// Counts the window being taken down: hidden, or its native surface destroyed.
struct SurfaceWatch : QObject {
    int hides = 0;
    int surfacesDestroyed = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Minimising hides the window too, but as the system's event.
        if (e->type() == QEvent::Hide && !e->spontaneous())
            ++hides;
        if (e->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent *>(e)->surfaceEventType()
                == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            ++surfacesDestroyed;
        return false;
    }
};

} // namespace

class TestDesktop : public WindowSuite {
    Q_OBJECT

    QWidget *window() const { return vcl::detail::handle(Form1); }

    void minimise()
    {
        window()->setWindowState(window()->windowState() | Qt::WindowMinimized);
        QVERIFY(window()->isMinimized());
    }

    // The box at 1 and Start pressed while the window is up, then minimised
    // the way the user leaves it while the minute runs.
    void startThenMinimise(const QString &clip)
    {
        Form1->MediaPlayer1->SetFileName(clip.toStdString());
        Form1->Button1Click(Form1->Button1);
        QVERIFY(Running);
        minimise();
    }
    // The minute's tick, which sounds the alarm; whether its clip opened.
    bool ringAlarm()
    {
        Form1->Timer1->Timer();
        processEvents();
        const bool opened = ClipPlaying;
        closeErrorBoxes();
        return opened;
    }
    void stop()
    {
        if (Running)
            Form1->Button1Click(Form1->Button1);
    }

private slots:
    void initTestCase() { makeClips(clips, clipDir); }

    void init()
    {
        WindowSuite::init();
        fx->create();
    }

    void accessibleNames_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("start button") << "Button1"
                                      << "Start";
        QTest::newRow("minutes box") << "Edit1"
                                     << "Minutes";
        QTest::newRow("clip button") << "Button2"
                                     << "Select Clip";
        QTest::newRow("help button") << "Button3"
                                     << "Help";
        QTest::newRow("help text") << "RichEdit1"
                                   << "Help text";
    }
    void accessibleNames()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        const std::map<QString, vcl::TControl *> controls = {
            {"Button1", Form1->Button1}, {"Edit1", Form1->Edit1},         {"Button2", Form1->Button2},
            {"Button3", Form1->Button3}, {"RichEdit1", Form1->RichEdit1},
        };
        QCOMPARE(spokenName(controls.at(control)), name);
    }

    // A button's name follows its caption: Stop is spoken as "Stop".
    void buttonNameFollowsCaption()
    {
        Form1->Button1->SetCaption("Stop");
        QCOMPARE(spokenName(Form1->Button1), QStringLiteral("Stop"));
    }

    // Nothing the keyboard can reach is nameless.
    void everyFocusableWidgetIsNamed()
    {
        Form1->RichEdit1->SetVisible(true);
        for (QWidget *w : window()->findChildren<QWidget *>()) {
            if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(window()))
                continue;
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
            QVERIFY(iface);
            QVERIFY2(!iface->text(QAccessible::Name).isEmpty(), w->metaObject()->className());
        }
    }

    // Tab goes through the controls in the layout's order.
    void tabOrderIsTheLayouts()
    {
        const QList<QWidget *> expected = {vcl::detail::handle(Form1->Button1), vcl::detail::handle(Form1->Edit1),
                                           vcl::detail::handle(Form1->Button2), vcl::detail::handle(Form1->Button3),
                                           vcl::detail::handle(Form1->RichEdit1)};
        QList<QWidget *> chain;
        QWidget *w = expected.first();
        do {
            if (expected.contains(w))
                chain.append(w);
            w = w->nextInFocusChain();
        } while (w && w != expected.first());
        QCOMPARE(chain, expected);
    }

    void iconAndLauncherLink()
    {
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.galvorin.Galvorin"));
        // Given once the window is on screen, not before.
        QTRY_VERIFY_WITH_TIMEOUT(!window()->windowIcon().isNull(), 30000);
        const QIcon icon = window()->windowIcon();
        QVERIFY(!icon.pixmap(16).isNull());
        QVERIFY(!icon.pixmap(256).isNull());
        // Every built-in size read, each as the artwork drawn at it, not one
        // scaled from another.
        QList<QSize> sizes = icon.availableSizes();
        std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        QCOMPARE(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}}));
        for (const QSize &size : std::as_const(sizes)) {
            const QImage drawn = icon.pixmap(size).toImage();
            const QImage artwork(
                QStringLiteral(GALVORIN_ICON_DIR "/%1x%1/org.galvorin.Galvorin.png").arg(size.width()));
            QVERIFY2(!artwork.isNull(), qPrintable(QString::number(size.width())));
            QCOMPARE(drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                     artwork.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
    }

    void attentionRestoresAMinimisedWindow()
    {
        if (onWayland())
            QSKIP(NoMinimisingOnWayland);
        minimise();
        Form1->RequestAttention();
        QTRY_VERIFY_WITH_TIMEOUT(!window()->isMinimized() && window()->isVisible(), 30000);
        QVERIFY(!vcl::detail::handle(Form1)->isHidden());
    }

    void attentionLeavesAShownWindowAlone()
    {
        const QRect before = window()->geometry();
        Form1->RequestAttention();
        processEvents(50);
        QVERIFY(window()->isVisible());
        QVERIFY(!window()->isMinimized());
        QCOMPARE(window()->geometry(), before);
    }

    // Off X11 there is no window manager to withdraw from: the window stays
    // up, and on Wayland keeps its surface, its place and its size.
    void attentionKeepsTheWindowUp_data()
    {
        QTest::addColumn<bool>("byAlarm"); // the alarm's clip opening, or the request itself
        QTest::newRow("request") << false;
        QTest::newRow("alarm's clip opening") << true;
    }
    void attentionKeepsTheWindowUp()
    {
        QFETCH(bool, byAlarm);
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QSKIP("X11 withdraws the window and maps it again, so that it comes back unfocused");
        QWindow *handle = window()->windowHandle();
        QVERIFY(handle);
        if (byAlarm)
            startThenMinimise(clips.tone);
        else
            minimise();
        SurfaceWatch watch;
        window()->installEventFilter(&watch);
        handle->installEventFilter(&watch);
        if (byAlarm)
            QVERIFY(ringAlarm());
        else
            Form1->RequestAttention();
        QTRY_VERIFY(!window()->isMinimized());
        processEvents(100);
        QCOMPARE(watch.hides, 0);
        QCOMPARE(watch.surfacesDestroyed, 0);
        QCOMPARE(window()->windowHandle(), handle);
        QVERIFY(window()->isVisible());
        stop();
    }

    // The alarm whose clip opens is what brings the window back; one whose
    // clip fails to open leaves it where the user put it.
    void alarmClipOpeningRestores_data()
    {
        QTest::addColumn<bool>("playable");
        QTest::newRow("tone") << true;
        QTest::newRow("not a clip") << false;
    }
    void alarmClipOpeningRestores()
    {
        QFETCH(bool, playable);
        if (onWayland())
            QSKIP(NoMinimisingOnWayland);
        startThenMinimise(playable ? clips.tone : clips.randomBytes);
        const bool opened = ringAlarm();
        QCOMPARE(opened, playable);
        if (playable) {
            QTRY_VERIFY_WITH_TIMEOUT(!window()->isMinimized() && window()->isVisible(), 30000);
        } else {
            processEvents(100);
            QVERIFY(window()->isMinimized());
        }
        stop();
    }
};

TESTING_MAIN(TestDesktop)
#include "tst_desktop.moc"
