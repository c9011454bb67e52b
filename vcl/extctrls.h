// The interval timer.
#pragma once

#include "vcl/classes.h"

class QTimer;

namespace vcl {

// Ticks every Interval milliseconds while enabled. Enabling it starts a fresh
// interval; setting Enabled to the value it has changes nothing.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent *AOwner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned interval);

    // Delivers one tick to OnTimer, as the clock does.
    void Timer();

    TNotifyEvent OnTimer;

    // Whether ticks are being scheduled right now.
    bool Active() const;

private:
    void update();

    QTimer *timer_;
    bool enabled_ = true;
    unsigned interval_ = 1000;
};

} // namespace vcl
