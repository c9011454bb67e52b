// Internal to the layer: how events reach the program's handlers, and when
// the user's input does not.
#pragma once

#include "private/eventguard.h"

#include <memory>

class QObject;

namespace vcl {

// Drops the user's input to every window for as long as it lives. Releases
// go through: whatever saw the press expects one, and alone they do nothing.
class DropInput {
public:
    DropInput();
    ~DropInput();
    DropInput(const DropInput &) = delete;
    DropInput &operator=(const DropInput &) = delete;

private:
    std::unique_ptr<QObject> filter_;
};

// Handles the events that have come, the user's clicks and keys among them
// dropped.
void dropPendingInput();

} // namespace vcl
