#include "private/dispatch.h"

#include "vcl/forms.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace vcl {

void Dispatch(const std::function<void()> &handler) noexcept
{
    try {
        handler();
    } catch (const Exception &e) {
        Application->HandleException(e.Message());
    } catch (const std::exception &e) {
        Application->HandleException(e.what());
    } catch (...) {
        Application->HandleException("Unknown error");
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
