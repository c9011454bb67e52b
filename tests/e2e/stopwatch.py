#!/usr/bin/env python3
"""Times a click from outside the program, on libX11 and libXtst alone.

  stopwatch.py WINDOW BX BY X Y W H
      clicks at (BX, BY) of the window's client area with a real button
      event (XTest), then prints the milliseconds from the click until the
      rectangle (X, Y, W, H) of the client area shows no picture (no
      strongly red or blue pixel, as x11.py counts them), and -1 if it
      still shows one after 10 s.

The display is taken from $DISPLAY.
"""
import ctypes
import ctypes.util
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11  # noqa: E402  (the same display helpers)

lib = x11.x11
xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst") or "libXtst.so.6")
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
lib.XDefaultRootWindow.restype = ctypes.c_ulong
lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
lib.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(ctypes.c_ulong)]
lib.XDestroyImage.argtypes = [ctypes.c_void_p]


def shows_picture(dpy, window, x, y, w, h):
    """Whether any sampled pixel of the rectangle is strongly red or blue."""
    image = lib.XGetImage(dpy, window, x, y, w, h, x11.AllPlanes, x11.ZPixmap)
    if not image:
        sys.exit("cannot read the window's pixels")
    try:
        head = x11.XImageHead.from_address(image)
        if head.bits_per_pixel != 32:
            sys.exit("only 32-bit pixels are read")
        row = head.bytes_per_line
        data = ctypes.string_at(head.data, row * h)
        pixels = memoryview(data).cast("I")
        for j in range(0, h, 2):
            for i in range(0, w, 2):
                p = pixels[(j * row) // 4 + i]
                r = x11.channel(p, head.red_mask)
                g = x11.channel(p, head.green_mask)
                b = x11.channel(p, head.blue_mask)
                if r - max(g, b) > 80 or b - max(r, g) > 80:
                    return True
        return False
    finally:
        lib.XDestroyImage(image)


def main(argv):
    if len(argv) != 8:
        sys.exit(__doc__)
    window = int(argv[1], 0)
    bx, by, x, y, w, h = (int(v) for v in argv[2:8])
    dpy = lib.XOpenDisplay(None)
    if not dpy:
        sys.exit("cannot open the display")
    rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    lib.XTranslateCoordinates(dpy, window, lib.XDefaultRootWindow(dpy), bx, by, ctypes.byref(rx), ctypes.byref(ry),
                              ctypes.byref(child))
    xtst.XTestFakeMotionEvent(dpy, -1, rx.value, ry.value, 0)
    lib.XSync(dpy, 0)
    xtst.XTestFakeButtonEvent(dpy, 1, 1, 0)
    xtst.XTestFakeButtonEvent(dpy, 1, 0, 0)
    lib.XSync(dpy, 0)
    clicked = time.monotonic()
    while time.monotonic() - clicked < 10:
        if not shows_picture(dpy, window, x, y, w, h):
            print(round((time.monotonic() - clicked) * 1000))
            break
        time.sleep(0.002)
    else:
        print(-1)
    lib.XCloseDisplay(dpy)


if __name__ == "__main__":
    main(sys.argv)
