// The clock timers count on, on Linux.
#include "private/timers.h"

#include <ctime>

namespace vcl::detail {

using std::chrono::nanoseconds;

nanoseconds SystemClock::Now() const
{
    // The monotonic clock stops while suspended; this one does not.
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec);
}

} // namespace vcl::detail
