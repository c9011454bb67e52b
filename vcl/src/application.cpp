// The application object: the toolkit's own, the forms it owns, and the
// standard error display.
#include "vcl/forms.h"

#include "private/control.h"
#include "private/desktopbus.h"
#include "private/qtsupport.h"
#include "private/timers.h"
#include "private/waylandclient.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>
#include <cstdlib>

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

TApplication::TApplication() : TComponent(nullptr), toolkit_(std::make_unique<Toolkit>()) {}

TApplication::~TApplication()
{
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
        wayland::settleAtEnd();
    }
}

void TApplication::AddForm(TForm *form)
{
    if (!mainForm_)
        mainForm_ = form;
}

void TApplication::RemoveForm(TForm *form)
{
    if (mainForm_ == form)
        mainForm_ = nullptr;
}

void TApplication::Run()
{
    if (!mainForm_)
        return;
    mainForm_->Show();
    QApplication::exec();
}

String TApplication::Title() const
{
    if (!title_.empty() || !QCoreApplication::instance())
        return title_;
    return qt::str(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

void TApplication::ShowException(const std::exception &E)
{
    const auto *vclError = dynamic_cast<const Exception *>(&E);
    const String message = vclError ? vclError->Message() : String(E.what());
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
