// Keeps the machine from suspending on its own while the program needs it
// awake. The user's own suspend (menu, lid, power button) still works.
#pragma once

#include "vcl/classes.h"

#include <memory>

namespace vcl {

class TWakeLock : public TComponent {
public:
    explicit TWakeLock(TComponent *AOwner);
    ~TWakeLock() override;

    // Asks the desktop not to suspend on idle, giving Reason to whoever
    // lists such requests. Returns at once: the request goes to the first
    // service that takes it, and without one nothing happens. Acquiring
    // again while acquired changes nothing.
    void Acquire(const String &Reason);
    // Withdraws the request, also one still on its way.
    void Release();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vcl
