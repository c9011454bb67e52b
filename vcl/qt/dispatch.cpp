#include "private/dispatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace vcl {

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
