#include "vcl/wakelock.h"

#include "private/wakelock.h"
#include "private/winstring.h"

#include <string>

namespace vcl {

namespace power {

namespace {
const Api *replaced = nullptr;

const Api &api()
{
    return replaced ? *replaced : systemApi();
}
} // namespace

const Api &systemApi()
{
    static const Api found = [] {
        Api a;
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        if (kernel) {
            a.createRequest = reinterpret_cast<decltype(a.createRequest)>(
                reinterpret_cast<void (*)()>(GetProcAddress(kernel, "PowerCreateRequest")));
            a.setRequest = reinterpret_cast<decltype(a.setRequest)>(
                reinterpret_cast<void (*)()>(GetProcAddress(kernel, "PowerSetRequest")));
            a.clearRequest = reinterpret_cast<decltype(a.clearRequest)>(
                reinterpret_cast<void (*)()>(GetProcAddress(kernel, "PowerClearRequest")));
        }
        a.setThreadExecutionState = SetThreadExecutionState;
        a.closeHandle = CloseHandle;
        return a;
    }();
    return found;
}

void SetApiForTest(const Api *api)
{
    replaced = api;
}

} // namespace power

// A power request is listed by the system (powercfg /requests) with its
// reason; where there is none to be had, the thread's execution state does
// the same without one. Either way only sleep on idle is held off: the
// display still turns off, and the user's own sleep still works.
struct TWakeLock::Impl {
    bool held = false;
    HANDLE request = nullptr;
    // The calls the lock was taken with, so that it is let go by the same.
    power::Api api;
    std::wstring reason;

    void acquire(const String &text)
    {
        api = power::api();
        reason = win32::wide(text);
        if (api.createRequest && api.setRequest && api.clearRequest) {
            REASON_CONTEXT context{};
            context.Version = POWER_REQUEST_CONTEXT_VERSION;
            context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
            context.Reason.SimpleReasonString = reason.data();
            const HANDLE h = api.createRequest(&context);
            if (h && h != INVALID_HANDLE_VALUE) {
                if (api.setRequest(h, PowerRequestSystemRequired)) {
                    request = h;
                    held = true;
                    return;
                }
                api.closeHandle(h);
            }
        }
        held = api.setThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
    }

    void release()
    {
        if (!held)
            return;
        held = false;
        if (request) {
            api.clearRequest(request, PowerRequestSystemRequired);
            api.closeHandle(request);
            request = nullptr;
        } else {
            api.setThreadExecutionState(ES_CONTINUOUS);
        }
    }
};

TWakeLock::TWakeLock(TComponent *AOwner) : TComponent(AOwner), impl_(std::make_unique<Impl>()) {}

TWakeLock::~TWakeLock()
{
    Release();
}

void TWakeLock::Acquire(const String &Reason)
{
    if (impl_->held)
        return;
    impl_->acquire(Reason);
}

void TWakeLock::Release()
{
    impl_->release();
}

} // namespace vcl
