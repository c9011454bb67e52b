// The help panel over the window.
#include "support/fixture.h"

#include "private/comctrls.h"
#include "private/qtsupport.h"

#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

using namespace testing;

class TestHelp : public WindowSuite {
    Q_OBJECT

    QStringList panelLines() const
    {
        QStringList lines;
        for (int i = 0; i < vcl::detail::lineCount(*Form1->RichEdit1); ++i)
            lines.append(QString::fromStdString(Form1->RichEdit1->Line(i)));
        return lines;
    }

private slots:
    void init()
    {
        WindowSuite::init();
        QVERIFY(fx->createWithClip(fx->path("none.webm")));
    }

    void fixedLines_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("text");
        QTest::newRow("11") << 11 << "\"Galvorin\" ";
        QTest::newRow("12") << 12 << "and here's HOW IT WORKS:";
        QTest::newRow("13") << 13 << "First, select one of those interesting ";
        QTest::newRow("14") << 14 << "video clips that you have on your ";
        QTest::newRow("17") << 17 << "\"Select Clip\" button.  At the top";
        QTest::newRow("18") << 18 << "left in the white box enter the ";
        QTest::newRow("19") << 19 << "number of minutes you would like ";
        QTest::newRow("20") << 20 << "to ellaps before the timer goes off.";
        QTest::newRow("21") << 21 << "Then click the \"Start\" Button.\"  ";
        QTest::newRow("22") << 22 << "When the video clip plays your";
        QTest::newRow("23") << 23 << "time is up.  Click \"Stop\" to reset.";
    }
    void fixedLines()
    {
        QFETCH(int, line);
        QFETCH(QString, text);
        QCOMPARE(panelLines().value(line - 1), text);
    }

    void shapeOfTheText()
    {
        const QStringList lines = panelLines();
        QCOMPARE(lines.size(), 23);
        QVERIFY(lines[9].endsWith("so we have "));
        QVERIFY(lines[15].endsWith("using the "));
        // Which lines end in one blank, and which in none.
        const QList<int> withBlank = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 18, 19};
        const QList<int> without = {12, 17, 20, 22, 23};
        for (int n : withBlank)
            QVERIFY2(lines[n - 1].endsWith(' ') && !lines[n - 1].endsWith("  "), qPrintable(QString::number(n)));
        for (int n : without)
            QVERIFY2(!lines[n - 1].endsWith(' '), qPrintable(QString::number(n)));
        QVERIFY(lines[20].endsWith("\"  "));
        auto *edit = static_cast<QTextEdit *>(vcl::detail::handle(Form1->RichEdit1));
        QCOMPARE(edit->document()->blockCount(), 23); // a paragraph each
        QVERIFY(!edit->isReadOnly());
        QCOMPARE(edit->lineWrapMode(), QTextEdit::WidgetWidth);
        QCOMPARE(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    // The layout keeps its names; a family the machine lacks comes out in
    // the weight its name gives.
    void familiesMatchedByWeight_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("minWeight");
        QTest::addColumn<int>("maxWeight");
        QTest::addColumn<QString>("family"); // the face's, or empty for any
        QTest::newRow("the help's: heavy") << "Arial Black" << int(QFont::ExtraBold) << int(QFont::Black) << "";
        QTest::newRow("the window's: regular")
            << "Arial" << int(QFont::Normal) << int(QFont::Normal) << "Liberation Sans";
        QTest::newRow("missing, named bold")
            << "Liberation Sans Bold" << int(QFont::Bold) << int(QFont::Bold) << "Liberation Sans";
        QTest::newRow("missing, named black")
            << "Galvorin Nowhere Black" << int(QFont::ExtraBold) << int(QFont::Black) << "";
        // A family of the packages the program installs, so that the row
        // holds on a machine with no other fonts.
        QTest::newRow("installed: as it is")
            << "Liberation Serif" << int(QFont::Normal) << int(QFont::Normal) << "Liberation Serif";
    }
    void familiesMatchedByWeight()
    {
        QFETCH(QString, name);
        QFETCH(int, minWeight);
        QFETCH(int, maxWeight);
        QFETCH(QString, family);
        vcl::TFontData data;
        data.Name = name.toStdString();
        data.Height = -16;
        const QFontInfo face(vcl::qt::font(data));
        qInfo() << name << "as" << face.family() << face.styleName() << face.weight();
        QVERIFY2(face.weight() >= minWeight && face.weight() <= maxWeight, qPrintable(QString::number(face.weight())));
        if (!family.isEmpty())
            QCOMPARE(face.family(), family);
        QCOMPARE(face.pixelSize(), 16);
    }

    void panelShowsTheLayoutsFontHeavy()
    {
        QCOMPARE(Form1->RichEdit1->Font()->Name(), "Arial Black");
        const QFontInfo face(vcl::detail::handle(Form1->RichEdit1)->font());
        QVERIFY2(face.weight() >= QFont::ExtraBold, qPrintable(face.family() + " " + face.styleName()));
    }

    void helpTogglesThePanel()
    {
        QVERIFY(!Form1->RichEdit1->Visible());
        click(Form1->Button3);
        QVERIFY(Form1->RichEdit1->Visible());
        QVERIFY(vcl::detail::handle(Form1->RichEdit1)->isVisible());
        click(Form1->Button3);
        QVERIFY(!Form1->RichEdit1->Visible());
        QVERIFY(!vcl::detail::handle(Form1->RichEdit1)->isVisible());
    }

    // Shown the first time, the text starts at its top; scrolled by the user,
    // it stays where it was scrolled to when hidden and shown again.
    void helpShowsTheTextFromItsTop()
    {
        auto *edit = static_cast<QTextEdit *>(vcl::detail::handle(Form1->RichEdit1));
        QScrollBar *bar = edit->verticalScrollBar();
        click(Form1->Button3);
        processEvents();
        QVERIFY(bar->maximum() > 0); // the text is longer than the panel
        QCOMPARE(bar->value(), 0);
        QCOMPARE(edit->cursorForPosition(QPoint(4, 4)).blockNumber(), 0);

        bar->setValue(bar->maximum() / 2);
        const int scrolled = bar->value();
        click(Form1->Button3);
        click(Form1->Button3);
        processEvents();
        QCOMPARE(bar->value(), scrolled);
    }

    void twoClicksRestoreTheLookWithEdits()
    {
        auto *edit = static_cast<QTextEdit *>(vcl::detail::handle(Form1->RichEdit1));
        // Where the focus is (typing moved it into the panel) is not part of the look.
        const auto look = [edit] {
            edit->setTextCursor(QTextCursor(edit->document()));
            vcl::detail::handle(Form1->Button3)->setFocus();
            processEvents();
            return vcl::detail::handle(Form1)->grab().toImage();
        };
        const QImage hidden = look();
        click(Form1->Button3);
        edit->setFocus();
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, " my note");
        const QImage shown = look();
        QVERIFY(shown != hidden);

        click(Form1->Button3);
        QCOMPARE(look(), hidden);
        click(Form1->Button3);
        QCOMPARE(look(), shown);
        QCOMPARE(panelLines().last(), "time is up.  Click \"Stop\" to reset. my note");
        QCOMPARE(MinutesElapsed, 0);
        QVERIFY(!Running);
    }

    void panelCoversTheBoxAndTheCountdownGoesOn()
    {
        typeInto(Form1->Edit1, "3");
        click(Form1->Button1);
        click(Form1->Button3);
        QWidget *window = vcl::detail::handle(Form1);
        const QPoint boxCentre = vcl::detail::handle(Form1->Edit1)->geometry().center();
        QWidget *top = window->childAt(boxCentre);
        QVERIFY(top
                && (top == vcl::detail::handle(Form1->RichEdit1)
                    || vcl::detail::handle(Form1->RichEdit1)->isAncestorOf(top)));
        const QImage before = window->grab().toImage();
        Form1->Timer1->Timer();
        processEvents();
        QCOMPARE(MinutesElapsed, 1);
        QCOMPARE(drawnTexts(), QStringList{"2 Minutes Remaining"});
        // Drawn beneath the panel: nothing of it shows.
        QCOMPARE(window->grab().toImage().copy(24, 8, 369, 321), before.copy(24, 8, 369, 321));
        click(Form1->Button3);
        QVERIFY(Running);
        QCOMPARE(MinutesElapsed, 1);
    }
};

TESTING_MAIN(TestHelp)
#include "tst_help.moc"
