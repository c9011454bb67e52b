#include "private/x11window.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vcl::x11 {

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_connection_t *connection()
{
    auto *app = qGuiApp;
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Only a window Qt has made already: asking for its id would create one.
bool nativeId(QWidget *window, xcb_window_t &id)
{
    if (!connection() || !window->windowHandle() || !window->testAttribute(Qt::WA_WState_Created))
        return false;
    id = xcb_window_t(window->winId());
    return true;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

void setUrgent(QWidget *window, bool urgent)
{
    xcb_window_t id;
    if (!nativeId(window, id))
        return;
    xcb_connection_t *c = connection();
    // Keep what Qt put there (input model, initial state, group leader).
    std::array<std::uint32_t, 9> hints{};
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, hints.size()),
                               nullptr),
        &std::free);
    if (reply && reply->format == 32) {
        const int n = std::min<int>(xcb_get_property_value_length(reply.get()) / 4, int(hints.size()));
        std::memcpy(hints.data(), xcb_get_property_value(reply.get()), std::size_t(n) * 4);
    }
    constexpr std::uint32_t UrgencyHint = 1u << 8;
    hints[0] = urgent ? (hints[0] | UrgencyHint) : (hints[0] & ~UrgencyHint);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, hints.size(),
                        hints.data());
    xcb_flush(c);
}

bool withdrawn(QWidget *window)
{
    xcb_window_t id;
    if (!nativeId(window, id))
        return true;
    xcb_connection_t *c = connection();
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, wmState, wmState, 0, 1), nullptr), &std::free);
    // The manager deletes the property, or sets WithdrawnState (0).
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return true;
    return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get())) == 0;
}

} // namespace vcl::x11
