// The main window as a person meets it: the layout, Start and Stop, the
// minutes counted against the box, the alarm, the S key, and the errors.
#include "support/clips.h"
#include "support/fixture.h"
#include "support/pixels.h"
#include "support/window.h"

#include "private/timers.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTest>

using namespace testing;

namespace {

QImage grabWindow()
{
    return vcl::detail::handle(Form1)->grab().toImage();
}

const QRect RemainingArea(32, 50, 300, 30);

} // namespace

class TestCountdown : public WindowSuite {
    Q_OBJECT

private slots:
    void initTestCase() { makeClips(clips, clipDir); }

    void firstStartLooksRight()
    {
        fx->create();
        QCOMPARE(vcl::detail::handle(Form1)->windowTitle(), "Galvorin");
        QCOMPARE(Form1->ClientWidth(), 415);
        QCOMPARE(Form1->ClientHeight(), 407);
        QCOMPARE(QString::fromStdString(Form1->Edit1->Text()), "1");
        QCOMPARE(QString::fromStdString(Form1->Button1->Caption()), "Start");
        QVERIFY(!Form1->Button1->Enabled()); // no clip known yet
        QVERIFY(Form1->Button2->Enabled());
        QVERIFY(Form1->Button3->Enabled());
        QVERIFY(!vcl::detail::handle(Form1->RichEdit1)->isVisible());
        QVERIFY(!Form1->Timer1->Enabled());
        QCOMPARE(Form1->Timer1->Interval(), 60000u);
        QVERIFY(!Form1->MediaPlayer1->BackendLoaded()); // media loads at the first alarm
        QVERIFY(drawnTexts().isEmpty());
        VERIFY_NO_ERROR_BOX();

        QCOMPARE(vcl::detail::handle(Form1->Button1)->geometry(), QRect(8, 336, 75, 25));
        QCOMPARE(vcl::detail::handle(Form1->Edit1)->geometry(), QRect(32, 16, 41, 22));
        QCOMPARE(vcl::detail::handle(Form1->Button2)->geometry(), QRect(120, 336, 177, 25));
        QCOMPARE(vcl::detail::handle(Form1->Button3)->geometry(), QRect(336, 336, 75, 25));
        QCOMPARE(vcl::detail::handle(Form1->RichEdit1)->geometry(), QRect(24, 8, 369, 321));
        QCOMPARE(vcl::detail::handle(Form1->Button2)->font().pixelSize(), 16);
        QCOMPARE(vcl::detail::handle(Form1->Edit1)->font().pixelSize(), 11);
        QCOMPARE(vcl::detail::handle(Form1->Edit1)->font().family(), "Arial");
        QCOMPARE(vcl::detail::handle(Form1->RichEdit1)->font().family(), "Arial Black");

        // Tab order: Start, the box, Select Clip, Help.
        QCOMPARE(vcl::detail::handle(Form1->Button1)->nextInFocusChain(), vcl::detail::handle(Form1->Edit1));
        QCOMPARE(vcl::detail::handle(Form1->Edit1)->nextInFocusChain(), vcl::detail::handle(Form1->Button2));
        QCOMPARE(vcl::detail::handle(Form1->Button2)->nextInFocusChain(), vcl::detail::handle(Form1->Button3));
    }

    // What is on screen carries each control's font, whether or not anyone
    // asked the control for its widget; a font changed while the window
    // shows reaches the widget at once.
    void shownWindowHasTheLayoutsFonts()
    {
        fx->create();
        QWidget *window = vcl::detail::ControlAccess::existingHandle(Form1);
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->font().family(), "Arial");
        QCOMPARE(window->font().pixelSize(), 27);
        QMap<QString, int> sizes;
        for (QWidget *w : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!w->isVisible())
                continue;
            QCOMPARE(w->font().family(), "Arial");
            if (auto *b = qobject_cast<QPushButton *>(w))
                sizes[b->text()] = w->font().pixelSize();
            else if (qobject_cast<QLineEdit *>(w))
                sizes["box"] = w->font().pixelSize();
        }
        QCOMPARE(sizes, (QMap<QString, int>{{"Start", 16}, {"Select Clip", 16}, {"Help", 16}, {"box", 11}}));

        Form1->Button2->Font()->SetHeight(-20);
        QCOMPARE(vcl::detail::ControlAccess::existingHandle(Form1->Button2)->font().pixelSize(), 20);
    }

    void startDrawsRemaining_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one") << "1"
                             << "1 Minutes Remaining";
        QTest::newRow("five") << "5"
                              << "5 Minutes Remaining";
        QTest::newRow("zero") << "0"
                              << "0 Minutes Remaining";
        QTest::newRow("negative") << "-3"
                                  << "-3 Minutes Remaining";
        QTest::newRow("leading blanks") << "  7"
                                        << "7 Minutes Remaining";
        QTest::newRow("hexadecimal") << "$A"
                                     << "10 Minutes Remaining";
    }
    void startDrawsRemaining()
    {
        QFETCH(QString, box);
        QFETCH(QString, shown);
        CREATE_READY(*fx, clips.tone);
        QVERIFY(!hasInk(grabWindow(), RemainingArea));
        start(box);
        VERIFY_COUNTING(0);
        QCOMPARE(drawnTexts(), QStringList{shown});
        const vcl::TTextOutRecord &t = Form1->Canvas()->TextOuts().front();
        QCOMPARE(t.X, 32);
        QCOMPARE(t.Y, 50);
        QCOMPARE(QString::fromStdString(t.Font.Name), "Arial");
        QCOMPARE(t.Font.Height, -27);
        QCOMPARE(t.Background, Form1->Color());
        QVERIFY(hasInk(grabWindow(), RemainingArea));
        VERIFY_NO_ERROR_BOX();
    }

    void ticksCountDownToTheAlarm()
    {
        CREATE_READY(*fx, clips.tone);
        start("3");
        tick();
        VERIFY_COUNTING(1);
        QCOMPARE(drawnTexts(), QStringList{"2 Minutes Remaining"});
        tick();
        VERIFY_COUNTING(2);
        QCOMPARE(drawnTexts(), QStringList{"1 Minutes Remaining"});
        tick();
        VERIFY_ALARM();
        // The full number again, never 0.
        QCOMPARE(drawnTexts(), QStringList{"3 Minutes Remaining"});
        VERIFY_NO_ERROR_BOX();

        click(Form1->Button1);
        VERIFY_IDLE();
        QVERIFY(!Form1->MediaPlayer1->IsOpen());
        // Stop leaves the last text until the next Start repaints.
        QCOMPARE(drawnTexts(), QStringList{"3 Minutes Remaining"});
        start("2");
        QCOMPARE(drawnTexts(), QStringList{"2 Minutes Remaining"});
    }

    void boxAtOrBelowZeroNeverAlarms_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("first");
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("negative") << "-2" << -2;
    }
    void boxAtOrBelowZeroNeverAlarms()
    {
        QFETCH(QString, box);
        QFETCH(int, first);
        CREATE_READY(*fx, clips.tone);
        start(box);
        QCOMPARE(drawnTexts(), QStringList{QString("%1 Minutes Remaining").arg(first)});
        for (int i = 1; i <= 4; ++i) {
            tick();
            VERIFY_COUNTING(i);
            QCOMPARE(drawnTexts(), QStringList{QString("%1 Minutes Remaining").arg(first - i)});
        }
        QVERIFY(!Form1->MediaPlayer1->BackendLoaded());
    }

    // The count wraps round at the ends of the 32-bit range, as it always
    // did, and the sanitizer tree sees no overflow on the way.
    void countWrapsRoundTheRange_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("countBefore"); // minutes counted before the tick
        QTest::addColumn<QString>("atStart");
        QTest::addColumn<int>("countAfter");
        QTest::addColumn<QString>("afterTick");
        QTest::newRow("lowest box") << "-2147483648" << 0 << "-2147483648 Minutes Remaining" << 1
                                    << "2147483647 Minutes Remaining";
        QTest::newRow("lowest box, hexadecimal")
            << "$80000000" << 0 << "-2147483648 Minutes Remaining" << 1 << "2147483647 Minutes Remaining";
        QTest::newRow("count at its highest")
            << "5" << 2147483647 << "5 Minutes Remaining" << int(-2147483647 - 1) << "-2147483643 Minutes Remaining";
    }
    void countWrapsRoundTheRange()
    {
        QFETCH(QString, box);
        QFETCH(int, countBefore);
        QFETCH(QString, atStart);
        QFETCH(int, countAfter);
        QFETCH(QString, afterTick);
        CREATE_READY(*fx, clips.tone);
        start(box);
        QCOMPARE(drawnTexts(), QStringList{atStart});
        MinutesElapsed = countBefore; // as after that many minutes
        tick();
        VERIFY_COUNTING(countAfter);
        QCOMPARE(drawnTexts(), QStringList{afterTick});
        VERIFY_NO_ERROR_BOX();
    }

    void boxChangedMidCount()
    {
        CREATE_READY(*fx, clips.tone);
        // Lowered below the count: no alarm, the remainder goes negative.
        start("5");
        tick();
        tick();
        tick();
        typeInto(Form1->Edit1, "2");
        tick();
        VERIFY_COUNTING(4);
        QCOMPARE(drawnTexts(), QStringList{"-2 Minutes Remaining"});
        tick();
        QCOMPARE(drawnTexts(), QStringList{"-3 Minutes Remaining"});
        click(Form1->Button1);
        VERIFY_IDLE();

        // Raised: the new number applies from the next tick.
        start("2");
        tick();
        QCOMPARE(drawnTexts(), QStringList{"1 Minutes Remaining"});
        typeInto(Form1->Edit1, "4");
        tick();
        VERIFY_COUNTING(2);
        QCOMPARE(drawnTexts(), QStringList{"2 Minutes Remaining"});
        tick();
        tick();
        VERIFY_ALARM();
        QCOMPARE(drawnTexts(), QStringList{"4 Minutes Remaining"});
    }

    void badBoxAtStart_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("letters") << "abc";
        QTest::newRow("empty") << "";
        QTest::newRow("trailing blank") << "5 ";
        QTest::newRow("out of range") << "3000000000";
    }
    void badBoxAtStart()
    {
        QFETCH(QString, box);
        CREATE_READY(*fx, clips.tone);
        start(box);
        QCOMPARE(errorBoxes(), QStringList{"'" + box + "' is not a valid integer value."});
        VERIFY_IDLE();
        QVERIFY(drawnTexts().isEmpty());
        closeErrorBoxes();
    }

    void badBoxAtTickRepeatsEveryMinute()
    {
        CREATE_READY(*fx, clips.tone);
        start("3");
        typeInto(Form1->Edit1, "abc");
        tick();
        QCOMPARE(errorBoxes(), QStringList{"'abc' is not a valid integer value."});
        VERIFY_COUNTING(1);                                         // the count grew before the box was read
        QCOMPARE(drawnTexts(), QStringList{"3 Minutes Remaining"}); // not redrawn
        tick();                                                     // while the first box still waits
        QCOMPARE(errorBoxes().size(), 2);
        VERIFY_COUNTING(2);
        closeErrorBoxes();

        typeInto(Form1->Edit1, "3");
        tick();
        VERIFY_ALARM();
    }

    void ticksGoOnUnderAnErrorBox()
    {
        CREATE_READY(*fx, clips.tone);
        start("100");
        typeInto(Form1->Edit1, "x");
        Form1->Timer1->SetInterval(40);
        Form1->Timer1->SetEnabled(false);
        Form1->Timer1->SetEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(errorBoxes().size() >= 3, 30000);
        QVERIFY(MinutesElapsed >= 3);
        QVERIFY(vcl::detail::timerActive(*Form1->Timer1));
        Form1->Timer1->SetEnabled(false);
        closeErrorBoxes();
    }

    void stopAlwaysStops_data()
    {
        QTest::addColumn<bool>("duringAlarm");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("counting, button") << false << false;
        QTest::newRow("alarm, button") << true << false;
        QTest::newRow("alarm, S key") << true << true;
    }
    void stopAlwaysStops()
    {
        QFETCH(bool, duringAlarm);
        QFETCH(bool, byKey);
        CREATE_READY(*fx, clips.tone);
        start("1");
        if (duringAlarm) {
            tick();
            VERIFY_ALARM();
        }
        typeInto(Form1->Edit1, "abc");
        if (byKey)
            pressKey(vcl::detail::handle(Form1->Button2), Qt::Key_S, "S", Qt::ShiftModifier);
        else
            click(Form1->Button1);
        VERIFY_NO_ERROR_BOX();
        VERIFY_IDLE();
        QVERIFY(!Form1->MediaPlayer1->IsOpen());
    }

    void sKeyStopsOnlyTheAlarm_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("lower case") << "s" << Qt::KeyboardModifiers(Qt::NoModifier);
        QTest::newRow("upper case") << "S" << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }
    void sKeyStopsOnlyTheAlarm()
    {
        QFETCH(QString, letter);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        CREATE_READY(*fx, clips.tone);
        start("2");
        auto *edit = static_cast<QLineEdit *>(vcl::detail::handle(Form1->Edit1));
        edit->setFocus();
        edit->end(false);

        // While counting the key is only a letter for the focused box.
        QTest::keyClick(edit, letter.at(0).toLatin1(), modifiers);
        processEvents();
        VERIFY_COUNTING(0);
        QCOMPARE(edit->text(), "2" + letter);

        typeInto(Form1->Edit1, "2");
        tick();
        tick();
        VERIFY_ALARM();
        edit->setFocus();
        edit->end(false);
        QTest::keyClick(edit, letter.at(0).toLatin1(), modifiers);
        processEvents();
        VERIFY_IDLE();
        QVERIFY(!Form1->MediaPlayer1->IsOpen());
        // Not swallowed: the letter reached the box as well.
        QCOMPARE(edit->text(), "2" + letter);
        VERIFY_NO_ERROR_BOX();
    }

    void otherKeysDoNotStopTheAlarm()
    {
        CREATE_READY(*fx, clips.tone);
        start("1");
        tick();
        pressKey(vcl::detail::handle(Form1->Button3), Qt::Key_A, "a");
        pressKey(vcl::detail::handle(Form1->Button3), Qt::Key_Space, " ");
        VERIFY_ALARM();
    }

    void textSurvivesSystemRepaints()
    {
        CREATE_READY(*fx, clips.tone);
        start("4");
        QWidget *w = vcl::detail::handle(Form1);
        w->hide();
        processEvents();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->resize(500, 480);
        processEvents();
        w->repaint();
        QVERIFY(hasInk(grabWindow(), RemainingArea));
        QCOMPARE(drawnTexts(), QStringList{"4 Minutes Remaining"});
        // Repaint by the program erases it.
        Form1->Repaint();
        QVERIFY(!hasInk(grabWindow(), RemainingArea));
    }

    void closingTheWindowDuringTheAlarm()
    {
        REQUIRE_VIDEO(clips);
        CREATE_READY(*fx, clips.videoWithSound);
        start("1");
        tick();
        VERIFY_ALARM();
        Form1->Close();
        processEvents();
        fx->destroy(); // the clip is closed as the window goes
        QVERIFY(!Form1);
    }
};

TESTING_MAIN(TestCountdown)
#include "tst_countdown.moc"
