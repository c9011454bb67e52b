// Internal to the layer: the bits of X11 window handling that Qt leaves out.
// Each call does nothing when the window is not on an X server.
#pragma once

class QWidget;

namespace vcl::x11 {

// The ICCCM urgency hint. Qt's alert sets only the EWMH attention state,
// which older window managers and many panels never look at.
void setUrgent(QWidget *window, bool urgent);

// Whether the window manager has let go of a hidden window; true off X11.
bool withdrawn(QWidget *window);

} // namespace vcl::x11
