// The desktop's notification for the program: shown, replaced and withdrawn,
// with one action the user can choose from it.
#pragma once

#include "vcl/classes.h"

#include <memory>

namespace vcl {

namespace detail {
struct NotificationAccess;
}

class TNotification : public TComponent {
public:
    explicit TNotification(TComponent *AOwner);
    // Withdraws a notification still shown.
    ~TNotification() override;

    // The caption of the one action offered; a click on the notification
    // chooses it where the desktop allows.
    void SetActionCaption(const String &caption) { actionCaption_ = caption; }

    // Shows Title and Body (plain text) under the program's name and icon as
    // an urgent notification that stays until withdrawn, in place of the one
    // shown before. SoundName is a sound of the desktop's theme, played
    // over and over until the notification is withdrawn or replaced (also
    // without a notification service); the desktop itself is asked for
    // silence. Returns at once; without a notification service nothing is
    // shown.
    void Show(const String &Title, const String &Body, const String &SoundName = String());
    // Takes the notification away, also one still on its way.
    void Withdraw();

    // The user chose the action. Only the notification service that shows
    // the notification can raise it.
    TNotifyEvent OnAction;

private:
    friend struct detail::NotificationAccess;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    String actionCaption_;
};

} // namespace vcl
