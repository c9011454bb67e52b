// The window without seeing it: the drawn time in the accessible tree with
// an event for each change, the alarm announced, and the keyboard's way to
// every button.
#include "support/clips.h"
#include "support/pixels.h"
#include "support/window.h"
#include "support/fixture.h"
#include "private/accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using namespace testing;

namespace {

// What assistive technology was told about the window's own text elements,
// as "show", "hide", "name", "insert:TEXT" or "remove:TEXT", each after the
// element's name ("drawn text: insert:3 Minutes Remaining").
QStringList heard;

bool isTextElement(QObject *o)
{
    return o && !o->isWidgetType() && (o->objectName() == "drawn text" || o->objectName() == "announcement");
}

void listen(QAccessibleEvent *event)
{
    QObject *o = event->object();
    if (!o && event->accessibleInterface())
        o = event->accessibleInterface()->object();
    if (!isTextElement(o))
        return;
    QString what;
    switch (event->type()) {
    case QAccessible::ObjectShow:
        what = "show";
        break;
    case QAccessible::ObjectHide:
        what = "hide";
        break;
    case QAccessible::NameChanged:
        what = "name";
        break;
    case QAccessible::TextInserted:
        what = "insert:" + static_cast<QAccessibleTextInsertEvent *>(event)->textInserted();
        break;
    case QAccessible::TextRemoved:
        what = "remove:" + static_cast<QAccessibleTextRemoveEvent *>(event)->textRemoved();
        break;
    default:
        what = QString("event %1").arg(int(event->type()));
        break;
    }
    heard.append(o->objectName() + ": " + what);
}

QStringList heardFrom(const QString &element)
{
    QStringList result;
    for (const QString &h : heard) {
        if (h.startsWith(element + ": "))
            result.append(h.mid(element.size() + 2));
    }
    return result;
}

QAccessibleInterface *windowInterface()
{
    return QAccessible::queryAccessibleInterface(vcl::detail::handle(Form1));
}

// The window's child of that role that is no control.
QAccessibleInterface *element(QAccessible::Role role)
{
    QAccessibleInterface *w = windowInterface();
    for (int i = 0; w && i < w->childCount(); ++i) {
        QAccessibleInterface *c = w->child(i);
        if (c && c->role() == role && isTextElement(c->object()))
            return c;
    }
    return nullptr;
}

QAccessibleInterface *drawnText()
{
    return element(QAccessible::StaticText);
}

QAccessibleInterface *announcement()
{
    return element(QAccessible::Notification);
}

QString focusName()
{
    QWidget *w = QApplication::focusWidget();
    if (!w)
        return "nothing";
    const QMap<QWidget *, QString> names = {
        {vcl::detail::handle(Form1->Button1), "Button1"},     {vcl::detail::handle(Form1->Edit1), "Edit1"},
        {vcl::detail::handle(Form1->Button2), "Button2"},     {vcl::detail::handle(Form1->Button3), "Button3"},
        {vcl::detail::handle(Form1->RichEdit1), "RichEdit1"},
    };
    return names.value(w, w->metaObject()->className());
}

void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, k, mods);
    processEvents();
}

} // namespace

class TestAccess : public WindowSuite {
    Q_OBJECT

    void run(const QString &step)
    {
        if (step.startsWith("type ")) {
            typeInto(Form1->Edit1, step.mid(5));
        } else if (step == "click") {
            click(Form1->Button1);
        } else if (step == "tick") {
            tick();
        } else if (step == "repaint") {
            Form1->Repaint();
            processEvents();
        } else if (step == "close boxes") {
            closeErrorBoxes();
        } else {
            QFAIL(qPrintable("no such step: " + step));
        }
    }

private slots:
    void initTestCase()
    {
        makeClips(clips, clipDir);
        // The toolkit tells only a platform with a screen reader behind
        // it; the end-to-end test goes that way.
        vcl::SetAccessibleEventSink(listen);
    }
    void cleanupTestCase() { vcl::SetAccessibleEventSink(nullptr); }

    void init()
    {
        WindowSuite::init();
        QVERIFY(fx->createWithClip(clips.tone));
        heard.clear();
    }

    // A window named by its caption, its controls, then the two elements.
    void windowHoldsControlsAndText()
    {
        QAccessibleInterface *w = windowInterface();
        QVERIFY(w);
        QCOMPARE(w->role(), QAccessible::Window);
        QCOMPARE(w->text(QAccessible::Name), "Galvorin");
        // Counted after the walk began: a hidden control may get its widget
        // only once someone looks.
        const int children = w->childCount();
        const int controls = vcl::detail::handle(Form1)->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size();
        QCOMPARE(children, controls + 2);
        for (int i = 0; i < w->childCount(); ++i) {
            QAccessibleInterface *c = w->child(i);
            QVERIFY(c);
            QCOMPARE(w->indexOfChild(c), i);
            QCOMPARE(c->parent(), w);
        }
        QVERIFY(drawnText());
        QVERIFY(announcement());
    }

    // A screen reader that walks the window before anyone presses Help finds
    // every control in the order they lie, the help text among them: hidden,
    // and with all of its text.
    void hiddenHelpTextIsInTheTree()
    {
        QAccessibleInterface *w = windowInterface();
        QVERIFY(w);
        QStringList names;
        QAccessibleInterface *help = nullptr;
        for (int i = 0; i < w->childCount(); ++i) {
            QAccessibleInterface *c = w->child(i);
            QVERIFY(c);
            if (isTextElement(c->object()))
                continue;
            names.append(c->text(QAccessible::Name));
            if (c->text(QAccessible::Name) == "Help text")
                help = c;
        }
        QCOMPARE(names, (QStringList{"Start", "Minutes", "Select Clip", "Help", "Help text"}));
        QVERIFY(help->state().invisible);
        QVERIFY(help->textInterface());
        QStringList lines;
        for (int i = 0; i < HelpLineCount; ++i)
            lines.append(QString::fromUtf8(HelpLines[i]));
        QCOMPARE(help->textInterface()->text(0, help->textInterface()->characterCount()),
                 lines.join(QLatin1Char('\n')));
        QVERIFY(!Form1->RichEdit1->Visible());
    }

    // The drawn text is the element's name and text, and lies where it is
    // painted; with nothing drawn the element is empty and hidden.
    void drawnTextIsReadable()
    {
        QAccessibleInterface *t = drawnText();
        QVERIFY(t);
        QCOMPARE(t->text(QAccessible::Name), QString());
        QVERIFY(t->state().invisible);

        run("type 3");
        run("click");
        QCOMPARE(drawnTexts(), QStringList{"3 Minutes Remaining"});
        QCOMPARE(t->text(QAccessible::Name), "3 Minutes Remaining");
        QVERIFY(!t->state().invisible);
        QAccessibleTextInterface *text = t->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), 19);
        QCOMPARE(text->text(0, text->characterCount()), "3 Minutes Remaining");

        // Where the ink is, in the band of the drawn text.
        const QImage img = vcl::detail::handle(Form1)->grab().toImage();
        const QRect ink = darkBounds(img, QRect(0, 45, img.width(), 55));
        QVERIFY(!ink.isEmpty());
        const QRect r(vcl::detail::handle(Form1)->mapFromGlobal(t->rect().topLeft()), t->rect().size());
        QVERIFY2(r.contains(ink),
                 qPrintable(QString("text at %1,%2 %3x%4, ink at %5,%6 %7x%8")
                                .arg(r.x())
                                .arg(r.y())
                                .arg(r.width())
                                .arg(r.height())
                                .arg(ink.x())
                                .arg(ink.y())
                                .arg(ink.width())
                                .arg(ink.height())));
        QCOMPARE(r.topLeft(), QPoint(32, 50));

        Form1->RichEdit1->SetVisible(true); // over the text, which stays drawn beneath
        QCOMPARE(t->text(QAccessible::Name), "3 Minutes Remaining");
    }

    // One change, one set of events, once the handler is done; no change,
    // no events.
    void eachChangeIsTold_data()
    {
        QTest::addColumn<QStringList>("before"); // steps taken first
        QTest::addColumn<QString>("step");       // the step listened to
        QTest::addColumn<QStringList>("events"); // what the drawn text's element told
        QTest::addColumn<QString>("text");       // its text afterwards
        const QStringList start = {"type 3", "click"};
        QTest::newRow("start") << QStringList{"type 3"} << "click"
                               << QStringList{"show", "insert:3 Minutes Remaining", "name"} << "3 Minutes Remaining";
        QTest::newRow("tick") << start << "tick"
                              << QStringList{"remove:3 Minutes Remaining", "insert:2 Minutes Remaining", "name"}
                              << "2 Minutes Remaining";
        QTest::newRow("negative") << QStringList{"type 0", "click"} << "tick"
                                  << QStringList{"remove:0 Minutes Remaining", "insert:-1 Minutes Remaining", "name"}
                                  << "-1 Minutes Remaining";
        QTest::newRow("stop keeps the text") << start << "click" << QStringList{} << "3 Minutes Remaining";
        QTest::newRow("start again") << QStringList{"type 3", "click", "tick", "click", "type 5"} << "click"
                                     << QStringList{"remove:2 Minutes Remaining", "insert:5 Minutes Remaining", "name"}
                                     << "5 Minutes Remaining";
        QTest::newRow("start again, same text")
            << QStringList{"type 3", "click", "click"} << "click" << QStringList{} << "3 Minutes Remaining";
        QTest::newRow("box not a number at a tick")
            << QStringList{"type 3", "click", "type abc"} << "tick" << QStringList{} << "3 Minutes Remaining";
        QTest::newRow("box not a number at start") << QStringList{"type abc"} << "click" << QStringList{} << QString();
        QTest::newRow("repaint") << start << "repaint" << QStringList{"remove:3 Minutes Remaining", "name", "hide"}
                                 << QString();
    }
    void eachChangeIsTold()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, step);
        QFETCH(QStringList, events);
        QFETCH(QString, text);
        for (const QString &s : before)
            run(s);
        closeErrorBoxes();
        heard.clear();
        run(step);
        QCOMPARE(heardFrom("drawn text"), events);
        QCOMPARE(drawnText()->text(QAccessible::Name), text);
        QCOMPARE(drawnText()->state().invisible, text.isEmpty());
        QVERIFY(heardFrom("announcement").isEmpty());
        closeErrorBoxes();
    }

    // The clip starting is said as a notification that the time is up, after
    // the time drawn with it; Stop withdraws it, and the next alarm says it
    // again. An alarm whose clip fails says nothing: its error box speaks.
    void alarmIsAnnounced_data()
    {
        QTest::addColumn<bool>("playable");
        QTest::newRow("clip plays") << true;
        QTest::newRow("clip fails") << false;
    }
    void alarmIsAnnounced()
    {
        QFETCH(bool, playable);
        if (!playable)
            Form1->MediaPlayer1->SetFileName(fx->path("gone.wav").toStdString());
        QAccessibleInterface *a = announcement();
        QVERIFY(a);
        QVERIFY(a->state().invisible);
        run("type 2");
        run("click");
        run("tick");
        heard.clear();
        run("tick");
        if (playable)
            VERIFY_ALARM();
        else
            VERIFY_COUNTING(2); // the count goes on past the clip that failed
        if (!playable) {
            QCOMPARE(errorBoxes().size(), 1);
            QVERIFY(heardFrom("announcement").isEmpty());
            QVERIFY(a->state().invisible);
            return;
        }
        QCOMPARE(heard,
                 QStringList({"drawn text: remove:1 Minutes Remaining", "drawn text: insert:2 Minutes Remaining",
                              "drawn text: name", "announcement: show", "announcement: insert:Time is up",
                              "announcement: name"}));
        QCOMPARE(a->text(QAccessible::Name), "Time is up");
        QCOMPARE(a->textInterface()->text(0, 10), "Time is up");
        QVERIFY(!a->state().invisible);

        heard.clear();
        run("click"); // Stop
        VERIFY_IDLE();
        QCOMPARE(heardFrom("announcement"), QStringList({"remove:Time is up", "name", "hide"}));
        QVERIFY(a->state().invisible);
        QCOMPARE(a->text(QAccessible::Name), QString());

        run("click");
        run("tick");
        heard.clear();
        run("tick");
        QCOMPARE(heardFrom("announcement"), QStringList({"show", "insert:Time is up", "name"}));
        VERIFY_NO_ERROR_BOX();
    }

    // Said again while still shown: withdrawn and shown afresh, so that it
    // is heard again.
    void sameAnnouncementTwiceIsHeardTwice()
    {
        Form1->Announce("Time is up");
        processEvents();
        heard.clear();
        Form1->Announce("Time is up");
        processEvents();
        QCOMPARE(heardFrom("announcement"), QStringList({"hide", "show", "insert:Time is up", "name"}));
    }

    // With nobody listening nothing is sent, the element still holds what
    // is drawn for whoever asks later, and the window looks the same.
    void nobodyListening()
    {
        const QRect textArea(0, 45, 415, 60);
        run("type 3");
        run("click");
        const QImage listened = vcl::detail::handle(Form1)->grab(textArea).toImage();
        run("click");
        vcl::SetAccessibleEventSink(nullptr);
        heard.clear();
        run("repaint");
        run("click");
        const QImage unheard = vcl::detail::handle(Form1)->grab(textArea).toImage();
        run("tick");
        vcl::SetAccessibleEventSink(listen);
        QVERIFY(heard.isEmpty());
        QCOMPARE(unheard, listened);
        QCOMPARE(drawnText()->text(QAccessible::Name), "2 Minutes Remaining");
        run("tick");
        QCOMPARE(heardFrom("drawn text"),
                 QStringList({"remove:2 Minutes Remaining", "insert:1 Minutes Remaining", "name"}));
    }

    // The window goes while a change waits to be told: nothing is told, and
    // nothing is left behind.
    void windowGoesWithAChangePending()
    {
        run("type 3");
        Form1->Button1->Click();
        Form1->Announce("Time is up");
        heard.clear();
        vcl::Application->DestroyComponents();
        Form1 = nullptr;
        processEvents();
        QVERIFY(heard.isEmpty());
    }

    // Tab visits every control that can be used, and leaves the help text
    // as it found it; Shift+Tab goes back the same way.
    void tabReachesEveryControl_data()
    {
        QTest::addColumn<bool>("clip");         // a clip known, so Start is enabled
        QTest::addColumn<bool>("help");         // the help panel shown
        QTest::addColumn<QStringList>("order"); // where the focus goes from the box
        QTest::newRow("clip known") << true << false << QStringList{"Edit1", "Button2", "Button3", "Button1", "Edit1"};
        QTest::newRow("no clip yet") << false << false << QStringList{"Edit1", "Button2", "Button3", "Edit1"};
        QTest::newRow("help shown") << true << true
                                    << QStringList{"Edit1", "Button2", "Button3", "RichEdit1", "Button1", "Edit1"};
    }
    void tabReachesEveryControl()
    {
        QFETCH(bool, clip);
        QFETCH(bool, help);
        QFETCH(QStringList, order);
        if (!clip) {
            fx.reset();
            fx = std::make_unique<FormFixture>();
            fx->create();
        }
        if (help)
            click(Form1->Button3);
        auto *helpText = static_cast<QTextEdit *>(vcl::detail::handle(Form1->RichEdit1));
        const QString helpBefore = helpText->toPlainText();
        vcl::detail::handle(Form1->Edit1)->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(focusName(), "Edit1", 5000);
        QStringList forth = {focusName()};
        for (int i = 1; i < order.size(); ++i) {
            key(Qt::Key_Tab);
            forth.append(focusName());
        }
        QCOMPARE(forth, order);
        QStringList back = {focusName()};
        for (int i = 1; i < order.size(); ++i) {
            key(Qt::Key_Backtab, Qt::ShiftModifier);
            back.append(focusName());
        }
        std::reverse(order.begin(), order.end());
        QCOMPARE(back, order);
        QCOMPARE(helpText->toPlainText(), helpBefore);
        QCOMPARE(Form1->RichEdit1->Visible(), help);
    }

    // Space on the focused button presses it.
    void spacePressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Start") << "Button1";
        QTest::newRow("Select Clip") << "Button2";
        QTest::newRow("Help") << "Button3";
    }
    void spacePressesTheFocusedButton()
    {
        QFETCH(QString, button);
        vcl::TButton *b = button == "Button1" ? Form1->Button1 : button == "Button2" ? Form1->Button2 : Form1->Button3;
        vcl::detail::handle(b)->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(focusName(), button, 5000);
        // The file dialog waits for the user: whoever sees it, cancels it.
        bool dialogShown = false;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                dialogShown = true;
                d->reject();
            }
        });
        closer.start(20);
        key(Qt::Key_Space);
        closer.stop();
        if (button == "Button1") {
            VERIFY_COUNTING(0);
        } else if (button == "Button2") {
            QVERIFY(dialogShown);
        } else {
            QVERIFY(Form1->RichEdit1->Visible());
        }
        VERIFY_NO_ERROR_BOX();
    }

    // The focused button looks focused once the keyboard is in use.
    void focusIsVisible()
    {
        QWidget *help = vcl::detail::handle(Form1->Button3);
        vcl::detail::handle(Form1->Button2)->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(focusName(), "Button2", 5000);
        key(Qt::Key_Tab);
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusName(), "Button2");
        const QImage unfocused = help->grab().toImage();
        key(Qt::Key_Tab);
        QCOMPARE(focusName(), "Button3");
        const QImage focused = help->grab().toImage();
        QCOMPARE(focused.size(), unfocused.size());
        // The mark goes round the button, not just over its caption.
        int changedAtEdge = 0;
        for (int y = 0; y < focused.height(); ++y)
            for (int x = 0; x < focused.width(); ++x) {
                const bool edge = x < 4 || y < 4 || x >= focused.width() - 4 || y >= focused.height() - 4;
                if (edge && focused.pixel(x, y) != unfocused.pixel(x, y))
                    ++changedAtEdge;
            }
        QVERIFY2(changedAtEdge > 20, qPrintable(QString::number(changedAtEdge)));
    }
};

TESTING_MAIN(TestAccess)
#include "tst_access.moc"
