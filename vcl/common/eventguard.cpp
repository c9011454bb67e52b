#include "private/eventguard.h"

#include <cstdio>
#include <exception>

namespace vcl {

namespace {

FailureDisplay failureDisplay = nullptr;
bool ending = false;

void showFailure(const String &message)
{
    if (ending)
        return;
    if (failureDisplay)
        failureDisplay(message);
    else
        std::fprintf(stderr, "%s\n", ErrorDisplayText(message).c_str());
}

} // namespace

void SetFailureDisplay(FailureDisplay display)
{
    failureDisplay = display;
}

bool Ending()
{
    return ending;
}

void SetEnding(bool value)
{
    ending = value;
}

void Dispatch(const std::function<void()> &handler) noexcept
{
    try {
        handler();
    } catch (const Exception &e) {
        showFailure(e.Message());
    } catch (const std::exception &e) {
        showFailure(e.what());
    } catch (...) {
        showFailure("Unknown error");
    }
}

} // namespace vcl
