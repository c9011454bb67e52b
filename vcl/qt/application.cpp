// The application object: the toolkit's own, the forms it owns, and the
// standard error display.
#include "vcl/application.h"

#include "vcl/forms.h"
#include "private/controls.h"
#include "private/desktopbus.h"
#include "private/dispatch.h"
#include "private/platform.h"
#include "private/qtsupport.h"
#include "private/timers.h"
#include "private/waylandclient.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace vcl {

namespace {

QMessageBox *errorBox(const String &message)
{
    QWidget *parent = Application->MainForm() ? detail::handle(Application->MainForm()) : nullptr;
    auto *box = new QMessageBox(QMessageBox::Critical, qt::str(Application->Title()),
                                qt::str(ErrorDisplayText(message)), QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

// What a session's end, kill and a terminal send: each closes the main
// window as its close box does, so the alarm, the notification and the
// inhibit all end the normal way. The handler only writes a byte; the
// event loop reads it.
constexpr std::array EndSignals{SIGTERM, SIGINT, SIGHUP};

// Made once and never closed: a handler still running on another thread
// as the loop ends must not write into a descriptor reused meanwhile.
int endPipe[2] = {-1, -1};

extern "C" void endRequested(int)
{
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(endPipe[1], &byte, 1);
    errno = saved;
}

class EndOnSignals {
public:
    EndOnSignals()
    {
        if (endPipe[0] < 0 && ::pipe2(endPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            endPipe[0] = endPipe[1] = -1;
            return;
        }
        notifier_ = std::make_unique<QSocketNotifier>(endPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [] {
            char bytes[64];
            while (::read(endPipe[0], bytes, sizeof bytes) > 0) {
            }
            if (TForm *main = Application->MainForm())
                main->Close();
            else
                QCoreApplication::quit();
        });
        for (std::size_t i = 0; i < EndSignals.size(); ++i) {
            struct sigaction old {};
            if (::sigaction(EndSignals[i], nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
                continue; // ignored by whoever started us (nohup): left so
            struct sigaction action {};
            action.sa_handler = endRequested;
            sigemptyset(&action.sa_mask);
            // The same signal again ends the process at once, should the
            // orderly end be stuck.
            action.sa_flags = SA_RESTART | SA_RESETHAND;
            if (::sigaction(EndSignals[i], &action, &previous_[i]) == 0)
                installed_[i] = true;
        }
    }

    ~EndOnSignals()
    {
        for (std::size_t i = 0; i < EndSignals.size(); ++i)
            if (installed_[i])
                ::sigaction(EndSignals[i], &previous_[i], nullptr);
    }

    EndOnSignals(const EndOnSignals &) = delete;
    EndOnSignals &operator=(const EndOnSignals &) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
    std::array<struct sigaction, EndSignals.size()> previous_{};
    std::array<bool, EndSignals.size()> installed_{};
};

} // namespace

struct TApplication::Toolkit {
    // Goes last, after the forms and their timers.
    detail::TimerRegistry timers;
    int argc = 1;
    char name[16] = "galvorin";
    char *argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    bool doneAtExit = false;
};

namespace {
TApplication theApplication;
}

TApplication *const Application = &theApplication;

TApplication::TApplication() : TComponent(nullptr), toolkit_(std::make_unique<Toolkit>())
{
    SetFailureDisplay([](const String &message) { Application->HandleException(message); });
}

TApplication::~TApplication()
{
    SetFailureDisplay(nullptr);
    Done();
}

void TApplication::Initialize()
{
    // A host (such as a test) may have made the application object already.
    if (!QCoreApplication::instance()) {
        // The video path converts frames on the CPU; GL widgets would cost
        // far more memory for nothing here.
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
        // The program takes no command line, not even Qt's own options.
        toolkit_->app = std::make_unique<QApplication>(toolkit_->argc, toolkit_->argv);
        QApplication::setQuitOnLastWindowClosed(false);
        // A program may end without Done(). By the time this object is
        // destroyed Qt has torn down what its toolkit needs; a handler
        // registered now runs before that, as exit undoes in reverse order.
        if (!toolkit_->doneAtExit) {
            toolkit_->doneAtExit = true;
            std::atexit([] { Application->Done(); });
        }
    }
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Lets the desktop match the window to its launcher.
        QGuiApplication::setDesktopFileName(desktop::appId());
        wayland::quiesceAtExit();
    }
}

void TApplication::Run()
{
    if (!mainForm_)
        return;
    const EndOnSignals ends;
    mainForm_->Show();
    QApplication::exec();
}

String TApplication::Title() const
{
    if (!QCoreApplication::instance())
        return {};
    return qt::str(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

void platform::showErrorBox(const String &message)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", ErrorDisplayText(message).c_str());
        return;
    }
    // The parent may go while the box waits; QPointer keeps us from a double delete.
    QPointer<QMessageBox> box = errorBox(message);
    box->exec();
    delete box.data();
}

void TApplication::HandleException(const String &message)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", ErrorDisplayText(message).c_str());
        return;
    }
    QMetaObject::invokeMethod(
        qApp,
        [message] {
            // The window was closed since.
            if (Ending())
                return;
            QMessageBox *box = errorBox(message);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->show();
        },
        Qt::QueuedConnection);
}

void TApplication::Done()
{
    DestroyComponents();
    mainForm_ = nullptr;
    toolkit_->app.reset();
}

} // namespace vcl
