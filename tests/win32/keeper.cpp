// Keeps the harness's desktop in use from its start to its end. Wine starts
// the desktop's process (explorer.exe /desktop) for the first program that
// needs it, with that program's output, and ends it soon after the last one
// is gone; a test that started it would keep its output open after it ended,
// and the next test would pay for starting it again. Ended by wineserver -k.
#include <windows.h>

#include <cstdio>

int main()
{
    if (!GetDesktopWindow())
        return 1;
    std::puts("desktop ready");
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
