#include "app/winmain.h"

#include "vcl/application.h"

int main(int, char **)
{
    // The command line is ignored on purpose: the timer takes no options.
    const int result = WinMain(nullptr, nullptr, nullptr, 1);
    // The forms and their media go before the run-time tears down.
    vcl::Application->Done();
    return result;
}
