#include "vcl/notification.h"

namespace vcl {

struct TNotification::Impl {};

TNotification::TNotification(TComponent *AOwner) : TComponent(AOwner) {}
TNotification::~TNotification() = default;
void TNotification::Show(const String &, const String &, const String &) {}
void TNotification::Withdraw() {}
bool TNotification::Shown() const
{
    return false;
}

} // namespace vcl
