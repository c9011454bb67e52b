// Starts a program and watches its top-level windows from the X server's side,
// so the program needs no option, variable or log line of its own for it.
//   bench_xwatch [--seconds S] [--probe X Y] -- PROGRAM ARGS...
// Prints, with CLOCK_MONOTONIC nanoseconds:
//   pid P / exec T          the child and the moment just before it was started
//   map T                   the first top-level window mapped
//   paint T                 the first damage after which a mapped window holds
//                           more than one colour (the server's background fill
//                           is one colour)
//   color T NAME            with --probe: the pixel at X,Y changed its class
//                           (green, red, blue, dark, other) after a damage
//   frame T HASH            with --hash X Y W H: the pixels of that rectangle
//                           differ from what they were after the last damage
//                           (a hash of them), so a new picture is shown
// The child's own output goes to the same stream.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long long monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int ignoreErrors(Display *, XErrorEvent *)
{
    return 0; // windows may go while we look at them
}

const char *classify(unsigned long pixel)
{
    const int r = int((pixel >> 16) & 0xff), g = int((pixel >> 8) & 0xff), b = int(pixel & 0xff);
    if (r < 60 && g < 60 && b < 60)
        return "dark";
    if (g > 150 && r < 110 && b < 110)
        return "green";
    if (r > 150 && g < 110 && b < 110)
        return "red";
    if (b > 150 && r < 110 && g < 110)
        return "blue";
    return "other";
}

bool moreThanOneColour(Display *dpy, Window w)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable)
        return false;
    XImage *img = XGetImage(dpy, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!img)
        return false;
    const unsigned long first = XGetPixel(img, 0, 0);
    bool varied = false;
    for (int y = 0; y < a.height && !varied; y += 2)
        for (int x = 0; x < a.width; x += 2)
            if (XGetPixel(img, x, y) != first) {
                varied = true;
                break;
            }
    XDestroyImage(img);
    return varied;
}

// FNV-1a over the rectangle's pixels; 0 when it cannot be read (a window
// smaller than the rectangle, or one going away).
unsigned long long rectHash(Display *dpy, Window w, int x, int y, int width, int height)
{
    XImage *img = XGetImage(dpy, w, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!img)
        return 0;
    unsigned long long h = 1469598103934665603ULL;
    for (int row = 0; row < height; ++row) {
        const auto *p = reinterpret_cast<const unsigned char *>(img->data + row * img->bytes_per_line);
        for (int k = 0; k < width * img->bits_per_pixel / 8; ++k)
            h = (h ^ p[k]) * 1099511628211ULL;
    }
    XDestroyImage(img);
    return h ? h : 1;
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = 10;
    int probeX = -1, probeY = -1;
    int hashX = 0, hashY = 0, hashW = 0, hashH = 0;
    int i = 1;
    for (; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--probe") && i + 2 < argc) {
            probeX = std::atoi(argv[++i]);
            probeY = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--hash") && i + 4 < argc) {
            hashX = std::atoi(argv[++i]);
            hashY = std::atoi(argv[++i]);
            hashW = std::atoi(argv[++i]);
            hashH = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--")) {
            ++i;
            break;
        } else
            break;
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: bench_xwatch [--seconds S] [--probe X Y] [--hash X Y W H] -- PROGRAM ARGS...\n");
        return 2;
    }

    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "bench_xwatch: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(dpy, &damageEvent, &damageError)) {
        std::fprintf(stderr, "bench_xwatch: the server has no DAMAGE extension\n");
        return 1;
    }
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    std::fflush(stdout);
    const long long execAt = monotonicNs();
    const pid_t child = fork();
    if (child == 0) {
        close(ConnectionNumber(dpy));
        execvp(argv[i], argv + i);
        std::perror("bench_xwatch: exec");
        _exit(127);
    }
    std::printf("pid %d\nexec %lld\n", int(child), execAt);
    std::fflush(stdout);

    std::map<Window, Damage> damages;
    bool mapped = false, painted = false;
    std::string lastClass;
    unsigned long long lastHash = 0;
    const long long endAt = execAt + (long long)(seconds * 1e9);
    const int fd = ConnectionNumber(dpy);
    int status = 0;
    bool childGone = false;
    while (!childGone && monotonicNs() < endAt) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            const long long now = monotonicNs();
            if (ev.type == CreateNotify && ev.xcreatewindow.parent == root) {
                damages[ev.xcreatewindow.window] = XDamageCreate(dpy, ev.xcreatewindow.window, XDamageReportNonEmpty);
            } else if (ev.type == MapNotify && ev.xmap.event == root) {
                if (!mapped) {
                    mapped = true;
                    std::printf("map %lld\n", now);
                }
            } else if (ev.type == DestroyNotify && ev.xdestroywindow.event == root) {
                damages.erase(ev.xdestroywindow.window);
            } else if (ev.type == damageEvent + XDamageNotify) {
                auto *d = reinterpret_cast<XDamageNotifyEvent *>(&ev);
                XDamageSubtract(dpy, d->damage, None, None);
                if (!painted && moreThanOneColour(dpy, d->drawable)) {
                    painted = true;
                    std::printf("paint %lld\n", now);
                }
                if (probeX >= 0) {
                    XImage *img = XGetImage(dpy, d->drawable, probeX, probeY, 1, 1, AllPlanes, ZPixmap);
                    if (img) {
                        const std::string cls = classify(XGetPixel(img, 0, 0));
                        XDestroyImage(img);
                        if (cls != lastClass) {
                            lastClass = cls;
                            std::printf("color %lld %s\n", now, cls.c_str());
                        }
                    }
                }
                if (hashW > 0) {
                    const unsigned long long h = rectHash(dpy, d->drawable, hashX, hashY, hashW, hashH);
                    if (h && h != lastHash) {
                        lastHash = h;
                        std::printf("frame %lld %llx\n", now, h);
                    }
                }
            }
        }
        std::fflush(stdout);
        if (waitpid(child, &status, WNOHANG) == child) {
            childGone = true;
            break;
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        timeval tv{0, 20000};
        select(fd + 1, &fds, nullptr, nullptr, &tv);
    }
    if (!childGone) {
        kill(child, SIGTERM);
        for (int n = 0; n < 100 && waitpid(child, &status, WNOHANG) != child; ++n)
            usleep(20000);
        if (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
    }
    std::printf("end %lld\n", monotonicNs());
    std::fflush(stdout);
    XCloseDisplay(dpy);
    return 0;
}
