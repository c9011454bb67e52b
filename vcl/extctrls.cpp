#include "vcl/extctrls.h"

#include "vcl/dispatch.h"

#include <QTimer>

namespace vcl {

TTimer::TTimer(TComponent *AOwner) : TComponent(AOwner), timer_(new QTimer)
{
    // A coarse timer may slip by up to 5 % a tick; minutes must not drift.
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { Timer(); });
    update();
}

TTimer::~TTimer()
{
    delete timer_;
}

void TTimer::SetEnabled(bool enabled)
{
    if (enabled_ != enabled) {
        enabled_ = enabled;
        update();
    }
}

void TTimer::SetInterval(unsigned interval)
{
    if (interval_ != interval) {
        interval_ = interval;
        update();
    }
}

bool TTimer::Active() const
{
    return timer_->isActive();
}

void TTimer::update()
{
    if (enabled_ && interval_ > 0)
        timer_->start(int(interval_));
    else
        timer_->stop();
}

void TTimer::Timer()
{
    if (OnTimer)
        Dispatch([this] { OnTimer(this); });
}

} // namespace vcl
