#include "vcl/wakelock.h"

namespace vcl {

struct TWakeLock::Impl {};

TWakeLock::TWakeLock(TComponent *AOwner) : TComponent(AOwner) {}
TWakeLock::~TWakeLock() = default;
void TWakeLock::Acquire(const String &) {}
void TWakeLock::Release() {}

} // namespace vcl
