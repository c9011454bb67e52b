#include "private/dispatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstdio>

namespace vcl {

namespace {

FailureDisplay failureDisplay = nullptr;
bool ending = false;

void showFailure(const String &message)
{
    if (ending)
        return;
    if (failureDisplay)
        failureDisplay(message);
    else
        std::fprintf(stderr, "%s\n", ErrorDisplayText(message).c_str());
}

} // namespace

void SetFailureDisplay(FailureDisplay display)
{
    failureDisplay = display;
}

bool Ending()
{
    return ending;
}

void SetEnding(bool value)
{
    ending = value;
}

void Dispatch(const std::function<void()> &handler) noexcept
{
    try {
        handler();
    } catch (const Exception &e) {
        showFailure(e.Message());
    } catch (const std::exception &e) {
        showFailure(e.what());
    } catch (...) {
        showFailure("Unknown error");
    }
}

namespace {

class InputFilter : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        return event->isInputEvent() && type != QEvent::KeyRelease && type != QEvent::MouseButtonRelease;
    }
};

} // namespace

DropInput::DropInput() : filter_(std::make_unique<InputFilter>())
{
    QCoreApplication::instance()->installEventFilter(filter_.get());
}

DropInput::~DropInput()
{
    QCoreApplication::instance()->removeEventFilter(filter_.get());
}

void dropPendingInput()
{
    const DropInput drop;
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
}

} // namespace vcl
