#include "support/fixture.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace testing {

FormFixture::FormFixture() : oldCwd_(QDir::currentPath())
{
    QDir::setCurrent(dir_.path());
}

FormFixture::~FormFixture()
{
    destroy();
    QDir::setCurrent(oldCwd_);
}

void FormFixture::create()
{
    MinutesElapsed = 0;
    MinutesRemaining = 0;
    Running = false;
    ClipPlaying = false;
    ClipList->Clear();
    StartupDir.clear();
    vcl::Application->Initialize();
    vcl::Application->CreateForm(Form1);
    Form1->Show();
    QWidget *window = Form1->Handle();
    window->activateWindow();
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("the main window was not exposed");
    settle();
}

void FormFixture::destroy()
{
    if (!Form1)
        return;
    closeErrorBoxes();
    vcl::Application->DestroyComponents();
    Form1 = nullptr;
    settle();
    closeErrorBoxes();
}

void settle(int ms)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (ms > 0)
        QTest::qWait(ms);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void click(vcl::TButton *button)
{
    QTest::mouseClick(button->Handle(), Qt::LeftButton);
    settle();
}

void typeInto(vcl::TEdit *edit, const QString &text)
{
    auto *line = static_cast<QLineEdit *>(edit->Handle());
    line->setFocus();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, text);
    settle();
}

void pressKey(QWidget *target, Qt::Key key, const QString &text, Qt::KeyboardModifiers mods)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    settle();
}

namespace {
QList<QMessageBox *> boxes()
{
    QList<QMessageBox *> result;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            result.append(box);
    }
    return result;
}
} // namespace

QStringList errorBoxes()
{
    settle();
    QStringList texts;
    for (QMessageBox *box : boxes())
        texts.append(box->text());
    return texts;
}

void closeErrorBoxes()
{
    settle();
    for (QMessageBox *box : boxes())
        box->done(QMessageBox::Ok);
    settle();
}

QStringList drawnTexts()
{
    QStringList texts;
    if (Form1) {
        for (const vcl::TTextOutRecord &t : Form1->Canvas()->TextOuts())
            texts.append(QString::fromStdString(t.Text));
    }
    return texts;
}

} // namespace testing
