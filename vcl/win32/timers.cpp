// The clock timers count on, on Windows.
#include "private/timers.h"

#include "private/win.h"

namespace vcl::detail {

using std::chrono::nanoseconds;

namespace {

// The interrupt time counts on while the machine sleeps, in units of 100 ns.
// Windows 10 has it; where it is missing (older systems, Wine 8) the tick
// count, which counts through sleep too, in milliseconds.
using QueryInterruptTimeFn = void(WINAPI *)(PULONGLONG);

QueryInterruptTimeFn interruptTime()
{
    for (const wchar_t *module : {L"kernelbase.dll", L"kernel32.dll"}) {
        if (HMODULE m = GetModuleHandleW(module))
            if (FARPROC f = GetProcAddress(m, "QueryInterruptTime"))
                return reinterpret_cast<QueryInterruptTimeFn>(reinterpret_cast<void (*)()>(f));
    }
    return nullptr;
}

} // namespace

nanoseconds SystemClock::Now() const
{
    static const QueryInterruptTimeFn query = interruptTime();
    if (query) {
        ULONGLONG units = 0;
        query(&units);
        return nanoseconds(std::int64_t(units) * 100);
    }
    return std::chrono::milliseconds(GetTickCount64());
}

} // namespace vcl::detail
