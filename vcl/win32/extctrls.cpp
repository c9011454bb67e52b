#include "vcl/extctrls.h"

#include "private/notyet.h"

namespace vcl {

namespace {
class NoClock : public TClock {
public:
    std::chrono::nanoseconds Now() const override { win32::NotYet("Clock"); }
};
NoClock noClock;
TClock *installed = nullptr;
} // namespace

void SetClock(TClock *clock)
{
    installed = clock;
}
TClock &Clock()
{
    return installed ? *installed : noClock;
}
void ClockChanged() {}

struct TTimer::Wake {};

TTimer::TTimer(TComponent *AOwner) : TComponent(AOwner) {}
TTimer::~TTimer()
{
    *alive_ = false;
}

void TTimer::SetEnabled(bool enabled)
{
    enabled_ = enabled;
}
void TTimer::SetInterval(unsigned interval)
{
    interval_ = interval;
}

void TTimer::Timer()
{
    if (OnTimer)
        OnTimer(this);
}

bool TTimer::Active() const
{
    return false;
}
void TTimer::restart() {}
void TTimer::arm() {}
void TTimer::due() {}
std::chrono::nanoseconds TTimer::nextDue() const
{
    return start_;
}

} // namespace vcl
