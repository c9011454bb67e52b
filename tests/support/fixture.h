// Builds the real main window the way the program does, in a fresh start-up
// directory, and reads back what a person would see.
#pragma once

#include "support/clips.h"
#include "timer/timer.h"
// The widgets behind the unit's controls.
#include "private/controls.h"

#include <QApplication>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class QWidget;

namespace testing {

class FormFixture {
public:
    // A fresh, empty start-up directory; the process's current directory
    // is moved there until the fixture ends.
    FormFixture();
    ~FormFixture();

    QString dir() const { return dir_.path(); }
    QString path(const QString &name) const { return dir_.filePath(name); }

    // Resets the unit's state, creates Form1 through the application object
    // (running FormCreate) and shows it.
    void create();
    // The same, after writing a list.ini that names clip; false when the
    // list cannot be written.
    bool createWithClip(const QString &clip);
    void destroy();

private:
    QTemporaryDir dir_;
    QString oldCwd_;
};

// Lets queued work (error boxes, notifications) run, for ms more when given.
void processEvents(int ms = 0);

// On Wayland, returns once the compositor's answer to the last frame of
// each of these windows has been handled, with nothing drawn since; call it
// just before they close. Qt 6.4's Wayland client frees a window's frame
// callback on its event thread when that answer comes, and again on this
// thread when the window goes; both at once abort the process. People do
// not close a window within a frame of its last drawing; tests do it all
// the time. The windows draw no more (they are about to go). Before Qt 6.5
// only; on a later one it returns at once.
void awaitFrameReplies(const QList<QWidget *> &going);

void click(vcl::TButton *button);
void typeInto(vcl::TEdit *edit, const QString &text);
void pressKey(QWidget *target, Qt::Key key, const QString &text, Qt::KeyboardModifiers mods = Qt::NoModifier);

// The texts of the error boxes now shown.
QStringList errorBoxes();
void closeErrorBoxes();
// Fails, quoting them, if any are shown.
#define VERIFY_NO_ERROR_BOX() QVERIFY2(testing::errorBoxes().isEmpty(), qPrintable(testing::errorBoxes().join(" | ")))

// The lines drawn on the main window's surface.
QStringList drawnTexts();

// How many of this process's descriptors are open on file.
int openOn(const QString &file);

// Runs one test function of this binary again, as the unprivileged user
// "nobody", for what root's permissions would hide. function may carry a
// data tag ("name:tag").
struct Unprivileged {
    bool ran = false; // false: why says what stood in the way
    QString why = QStringLiteral("running as root and cannot become the unprivileged user nobody (setpriv)");
    bool passed = false;
    QString output;
};
Unprivileged runAsNobody(const QString &function);

// What the program's own start sets before its application object (widgets
// drawn without GL, so video frames are converted on the CPU); a suite that
// makes the object itself calls it first, so it runs the program's paths.
void likeTheProgram();

// The base of a suite that builds the real window: a fresh fixture for the
// window in each test, and the clips the suite makes once. A suite with more
// to do before or after each test calls init or cleanup from its own.
class WindowSuite : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<FormFixture> fx;
    QTemporaryDir clipDir;
    Clips clips;

protected slots:
    void init() { fx = std::make_unique<FormFixture>(); }
    void cleanup() { fx.reset(); }
};

// main() of a suite T: the program's own start before the application
// object, and the forms it leaves ended before that goes.
template <class T>
int runSuite(int argc, char **argv)
{
    likeTheProgram();
    QApplication app(argc, argv);
    T test;
    const int result = QTest::qExec(&test, argc, argv);
    awaitFrameReplies(QApplication::topLevelWidgets());
    vcl::Application->DestroyComponents();
    return result;
}

} // namespace testing

// The main() of a suite: every suite starts so, unless it is also a child
// process of its own tests or needs a server around the whole run.
#define TESTING_MAIN(Suite)                                                                                            \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        return testing::runSuite<Suite>(argc, argv);                                                                   \
    }

// Permissions do not stop root: run as root, the current test row runs again
// as the unprivileged user, and passes or fails there.
#define VERIFY_AS_NOBODY(function)                                                                                     \
    do {                                                                                                               \
        const testing::Unprivileged run_ = testing::runAsNobody(QStringLiteral(function ":")                           \
                                                                + QString::fromUtf8(QTest::currentDataTag()));         \
        if (!run_.ran)                                                                                                 \
            QSKIP(qPrintable(run_.why));                                                                               \
        if (!run_.passed)                                                                                              \
            qInfo().noquote() << run_.output;                                                                          \
        QVERIFY2(run_.passed, "passes as nobody");                                                                     \
    } while (false)
