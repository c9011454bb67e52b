#!/usr/bin/env python3
"""Small X11 helpers for the end-to-end test, on libX11 alone.

  x11.py ink WINDOW X Y W H   prints how many dark pixels the window shows in
                              that rectangle of its client area, and the x of
                              the rightmost one (-1 when there is none)
  x11.py colour WINDOW X Y W H
                              prints how many strongly red and how many
                              strongly blue pixels (a picture's, never the
                              grey of text or buttons) it shows there
  x11.py close WINDOW         asks the window to close, as a window manager's
                              close box does (WM_DELETE_WINDOW); prints when
                              the server had the request, in ms since the
                              epoch

The display is taken from $DISPLAY.
"""
import ctypes
import ctypes.util
import sys
import time

x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")

c_ulong = ctypes.c_ulong
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          c_ulong, ctypes.c_int]
x11.XGetPixel.restype = c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]

ClientMessage = 33
ZPixmap = 2
AllPlanes = 0xFFFFFFFF


class XImageHead(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", c_ulong), ("green_mask", c_ulong),
                ("blue_mask", c_ulong)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", c_ulong), ("message_type", c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5),
                ("pad", ctypes.c_long * 12)]  # the rest of an XEvent


def channel(pixel, mask):
    shift = (mask & -mask).bit_length() - 1
    value = (pixel & mask) >> shift
    top = mask >> shift
    return value * 255 // top if top else 0


def pixels(dpy, window, x, y, w, h):
    """Yields (x, r, g, b) for each pixel of the rectangle."""
    image = x11.XGetImage(dpy, window, x, y, w, h, AllPlanes, ZPixmap)
    if not image:
        sys.exit("cannot read the window's pixels")
    head = XImageHead.from_address(image)
    for j in range(h):
        for i in range(w):
            p = x11.XGetPixel(image, i, j)
            yield (x + i, channel(p, head.red_mask), channel(p, head.green_mask),
                   channel(p, head.blue_mask))


def ink(dpy, window, x, y, w, h):
    dark = 0
    right = -1
    for px, r, g, b in pixels(dpy, window, x, y, w, h):
        if (r * 299 + g * 587 + b * 114) // 1000 < 100:
            dark += 1
            right = max(right, px)
    return dark, right


def colour(dpy, window, x, y, w, h):
    red = blue = 0
    for _, r, g, b in pixels(dpy, window, x, y, w, h):
        if r - max(g, b) > 80:
            red += 1
        elif b - max(r, g) > 80:
            blue += 1
    return red, blue


def close(dpy, window):
    ev = XClientMessageEvent()
    ev.type = ClientMessage
    ev.window = window
    ev.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    ev.format = 32
    ev.l[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    ev.l[1] = 0  # CurrentTime
    if not x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(ev)):
        sys.exit("cannot send the close request")
    x11.XSync(dpy, 0)
    print(time.time_ns() // 1000000, flush=True)


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("cannot open the display")
    window = int(argv[2], 0)
    if argv[1] == "ink" and len(argv) == 7:
        print(*ink(dpy, window, *(int(v) for v in argv[3:7])))
    elif argv[1] == "colour" and len(argv) == 7:
        print(*colour(dpy, window, *(int(v) for v in argv[3:7])))
    elif argv[1] == "close":
        close(dpy, window)
    else:
        sys.exit(__doc__)
    x11.XCloseDisplay(dpy)


if __name__ == "__main__":
    main(sys.argv)
