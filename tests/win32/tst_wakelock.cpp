// The wake lock: a power request with the program's reason where the system
// grants one, else the thread's execution state; let go at Release and when
// the lock goes.
#include "private/wakelock.h"
#include "vcl/wakelock.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

using namespace vcl;

namespace {

// What the pretend system was asked, in order.
std::vector<std::string> calls;
std::wstring reasonGiven;
bool createWorks = true;
bool setWorks = true;
const HANDLE FakeRequest = reinterpret_cast<HANDLE>(0x4711);

HANDLE WINAPI fakeCreate(PREASON_CONTEXT context)
{
    calls.push_back("create");
    if (context->Version == POWER_REQUEST_CONTEXT_VERSION && (context->Flags & POWER_REQUEST_CONTEXT_SIMPLE_STRING))
        reasonGiven = context->Reason.SimpleReasonString;
    if (!createWorks) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED); // as Wine 8 answers
        return INVALID_HANDLE_VALUE;
    }
    return FakeRequest;
}
BOOL WINAPI fakeSet(HANDLE h, POWER_REQUEST_TYPE type)
{
    calls.push_back(h == FakeRequest && type == PowerRequestSystemRequired ? "set" : "set?");
    return setWorks;
}
BOOL WINAPI fakeClear(HANDLE h, POWER_REQUEST_TYPE type)
{
    calls.push_back(h == FakeRequest && type == PowerRequestSystemRequired ? "clear" : "clear?");
    return TRUE;
}
BOOL WINAPI fakeClose(HANDLE h)
{
    calls.push_back(h == FakeRequest ? "close" : "close?");
    return TRUE;
}
EXECUTION_STATE WINAPI fakeState(EXECUTION_STATE flags)
{
    if (flags == (ES_CONTINUOUS | ES_SYSTEM_REQUIRED))
        calls.push_back("state:system");
    else if (flags == ES_CONTINUOUS)
        calls.push_back("state:none");
    else
        calls.push_back("state?");
    return ES_CONTINUOUS;
}

// The thread's execution state, without changing it: a call without
// ES_CONTINUOUS only resets the idle timer.
EXECUTION_STATE currentState()
{
    return SetThreadExecutionState(ES_SYSTEM_REQUIRED);
}

bool systemRequired()
{
    return (currentState() & (ES_CONTINUOUS | ES_SYSTEM_REQUIRED)) == (ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
}

struct Pretend {
    power::Api api;
    explicit Pretend(bool withRequests)
    {
        calls.clear();
        reasonGiven.clear();
        createWorks = setWorks = true;
        if (withRequests) {
            api.createRequest = fakeCreate;
            api.setRequest = fakeSet;
            api.clearRequest = fakeClear;
        }
        api.setThreadExecutionState = fakeState;
        api.closeHandle = fakeClose;
        power::SetApiForTest(&api);
    }
    ~Pretend() { power::SetApiForTest(nullptr); }
};

} // namespace

TEST_CASE("the lock takes the first the system grants, and lets go of the same")
{
    struct Row {
        const char *name;
        bool requests, createWorks, setWorks;
        std::vector<std::string> acquired, released;
    };
    const Row rows[] = {
        {"power request", true, true, true, {"create", "set"}, {"clear", "close"}},
        {"request refused (Wine 8)", true, false, true, {"create", "state:system"}, {"state:none"}},
        {"request not set", true, true, false, {"create", "set", "close", "state:system"}, {"state:none"}},
        {"no power requests (before Windows 7)", false, true, true, {"state:system"}, {"state:none"}},
    };
    for (const Row &row : rows) {
        CAPTURE(row.name);
        const Pretend pretend(row.requests);
        createWorks = row.createWorks;
        setWorks = row.setWorks;
        TWakeLock lock(nullptr);
        lock.Acquire("Counting down to an alarm");
        CHECK(calls == row.acquired);
        if (row.requests)
            CHECK(reasonGiven == L"Counting down to an alarm");
        calls.clear();
        lock.Acquire("Counting down to an alarm"); // held already: nothing more
        CHECK(calls.empty());
        lock.Release();
        CHECK(calls == row.released);
        calls.clear();
        lock.Release();
        CHECK(calls.empty());
    }
}

TEST_CASE("a lock that goes lets go")
{
    const Pretend pretend(true);
    {
        TWakeLock lock(nullptr);
        lock.Acquire("Counting down to an alarm");
    }
    CHECK(calls == std::vector<std::string>{"create", "set", "clear", "close"});
}

TEST_CASE("owned by a component, the lock goes with it")
{
    const Pretend pretend(false);
    {
        TComponent owner(nullptr);
        (new TWakeLock(&owner))->Acquire("Counting down to an alarm");
    }
    CHECK(calls == std::vector<std::string>{"state:system", "state:none"});
}

TEST_CASE("on this system: the machine stays awake while the lock is held")
{
    // Where the system grants power requests the execution state is left
    // alone, and what is held shows only in powercfg /requests.
    REASON_CONTEXT probe{POWER_REQUEST_CONTEXT_VERSION, POWER_REQUEST_CONTEXT_SIMPLE_STRING, {}};
    probe.Reason.SimpleReasonString = const_cast<LPWSTR>(L"probe");
    const power::Api &system = power::systemApi();
    const HANDLE granted = system.createRequest ? system.createRequest(&probe) : INVALID_HANDLE_VALUE;
    if (granted && granted != INVALID_HANDLE_VALUE) {
        CloseHandle(granted);
        MESSAGE("power requests granted here: the execution state is not used");
        return;
    }
    REQUIRE_FALSE(systemRequired());
    TWakeLock lock(nullptr);
    lock.Acquire("Counting down to an alarm");
    CHECK(systemRequired());
    lock.Release();
    CHECK_FALSE(systemRequired());
    lock.Acquire("Counting down to an alarm");
    CHECK(systemRequired());
}
