// Internal to the layer: the system calls behind TWakeLock, replaceable so
// that a test can see which of them the lock takes and in what order.
#pragma once

#include <windows.h>

namespace vcl::power {

struct Api {
    // Windows 7 and later; null where the system lacks them. Wine 8 exports
    // PowerCreateRequest but fails it with ERROR_CALL_NOT_IMPLEMENTED.
    HANDLE(WINAPI *createRequest)(PREASON_CONTEXT) = nullptr;
    BOOL(WINAPI *setRequest)(HANDLE, POWER_REQUEST_TYPE) = nullptr;
    BOOL(WINAPI *clearRequest)(HANDLE, POWER_REQUEST_TYPE) = nullptr;
    // Every Windows has it; it holds for the calling thread only.
    EXECUTION_STATE(WINAPI *setThreadExecutionState)(EXECUTION_STATE) = nullptr;
    BOOL(WINAPI *closeHandle)(HANDLE) = nullptr;
};

// The system's own, looked up in kernel32 once.
const Api &systemApi();
// The calls every lock made from now on uses; null gives back the system's.
void SetApiForTest(const Api *api);

} // namespace vcl::power
