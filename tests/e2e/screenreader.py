#!/usr/bin/python3
"""The real program as a screen reader meets it, through the real
accessibility stack: a virtual X display with a window manager, a session
bus and an accessibility bus of its own (at-spi-bus-launcher, with accessibility switched on as a
screen reader does), and the program's tree read with pyatspi while the
keyboard drives it (Tab, Shift+Tab, Space, the S key).

It reads the error box, the file dialog and the help panel; then types 3 and
starts: "3 Minutes Remaining" must be in the tree with an event telling of it,
the real minute's tick must change it with an event again, and the alarm must
show a notification that the time is up, gone again after S.

usage: screenreader.py PATH-TO-GALVORIN   (exit status 77: a tool is missing)
"""
import ctypes
import importlib.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
HERE = os.path.dirname(os.path.abspath(__file__))


class Failure(Exception):
    pass


def log(*args):
    print(*args, flush=True)


def skip(why):
    log("SKIP:", why, "(scripts/deps.sh test installs it)")
    sys.exit(77)


class Session:
    """The processes this test starts, each stopped at the end; whatever they
    leave running (a bus activates services that detach) comes back to us as
    their subreaper and is stopped too."""

    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="galvorin-e2e-")
        self.procs = []
        libc = ctypes.CDLL(None, use_errno=True)
        PR_SET_CHILD_SUBREAPER = 36
        if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            raise Failure("cannot become the subreaper of what the test starts")

    def path(self, name):
        return os.path.join(self.work, name)

    def start(self, name, argv, env, cwd=None, **kw):
        out = open(self.path(name + ".log"), "wb")
        p = subprocess.Popen(argv, env=env, cwd=cwd, stdout=out, stderr=subprocess.STDOUT, **kw)
        self.procs.append((name, p))
        return p

    def children(self):
        me = str(os.getpid())
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    stat = f.read()
            except OSError:
                continue
            fields = stat[stat.rindex(")") + 2:].split()
            if fields[1] == me:  # the parent
                found.append(int(entry))
        return found

    def stop(self):
        for name, p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        # Whatever is left: the services the buses started.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            left = self.children()
            if not left:
                break
            for pid in left:
                try:
                    os.kill(pid, signal.SIGTERM if time.monotonic() < deadline - 5 else signal.SIGKILL)
                except ProcessLookupError:
                    pass
            for pid in left:
                try:
                    os.waitpid(pid, os.WNOHANG)
                except ChildProcessError:
                    pass
            time.sleep(0.05)
        left = self.children()
        shutil.rmtree(self.work, ignore_errors=True)
        return left

    def logs(self):
        for name, _ in self.procs:
            try:
                with open(self.path(name + ".log"), errors="replace") as f:
                    text = f.read()
            except OSError:
                continue
            if text.strip():
                log(f"--- {name}.log")
                log(text.rstrip())


class Heard:
    """An event as it came; the role of its source is asked for when first
    needed, and again on the next look if the program did not answer."""

    def __init__(self, type, source, detail1, data, at):
        self.type, self.source, self.detail1, self.data, self.at = type, source, detail1, data, at
        self._role = None

    def role(self):
        if self._role is None:
            try:
                self._role = self.source.getRoleName()
            except Exception:
                return None
        return self._role


def wait_for(seconds, what, predicate, pump=None):
    deadline = time.monotonic() + seconds
    while True:
        if pump:
            pump()
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"{what} (waited {seconds} s)")
        time.sleep(0.05)


def read_line(path, seconds):
    def ready():
        try:
            with open(path) as f:
                line = f.readline()
            return line.strip() if line.endswith("\n") else None
        except OSError:
            return None
    return wait_for(seconds, f"nothing in {os.path.basename(path)}", ready)


def run(program, s):
    env = {k: v for k, v in os.environ.items()
           if k not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                        "AT_SPI_BUS_ADDRESS", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON")}
    for d in ("home", "run", "start"):
        os.mkdir(s.path(d), 0o700)
    env.update(HOME=s.path("home"), XDG_RUNTIME_DIR=s.path("run"), XDG_CONFIG_HOME=s.path("home/.config"))

    # A clip without sound: nothing here needs a sound server.
    clip = s.path("alarm.webm")
    subprocess.run(["gst-launch-1.0", "-q", "videotestsrc", "pattern=red", "num-buffers=30", "!",
                    "video/x-raw,width=160,height=120,framerate=30/1", "!", "vp8enc", "deadline=1", "!",
                    "webmmux", "!", "filesink", f"location={clip}"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    with open(s.path("start/list.ini"), "w") as f:
        f.write(clip + "\r\n")

    rfd, wfd = os.pipe()
    s.start("xvfb", ["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                     "-noreset"], env, pass_fds=(wfd,))
    os.close(wfd)
    with os.fdopen(rfd) as r:
        display = r.readline().strip()
    if not display:
        raise Failure("Xvfb did not report a display")
    env["DISPLAY"] = ":" + display

    bus = s.path("run/bus")
    # Like a desktop's session bus, but it starts none of the machine's own
    # services (a portal or notification daemon that happens to be installed).
    bus_conf = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "session-bus.conf")
    s.start("session-bus", ["dbus-daemon", "--config-file=" + bus_conf, "--nofork", "--address=unix:path=" + bus,
                            "--print-address=1"], env)
    read_line(s.path("session-bus.log"), 10)
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + bus
    # Nor the machine's system bus: nothing reaches its own login manager.
    env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + s.path("no-system-bus")
    # Accessibility on, as a desktop with a screen reader has it. Asked for
    # its address, the bus would start a launcher of its own.
    s.start("at-spi-bus", [LAUNCHER, "--launch-immediately", "--a11y=1", "--screen-reader=1"], env)
    wait_for(10, "the accessibility bus did not come up", lambda: "boolean true" in subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
         "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"], env=env, capture_output=True,
        text=True).stdout)

    # A window manager, so that the keyboard goes back to the window when a
    # box or dialog closes, as on a desktop.
    with open(s.path("rc.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<openbox_config xmlns="http://openbox.org/3.4/rc"></openbox_config>\n')
    s.start("openbox", ["openbox", "--sm-disable", "--config-file", s.path("rc.xml")], env)
    wait_for(10, "no window manager", lambda: "window id" in subprocess.run(
        ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True, text=True).stdout)

    os.environ.update({k: env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_RUNTIME_DIR")})
    import pyatspi
    from gi.repository import GLib

    heard = []

    def listen(event):
        # Only what the event carries: asking the program about the source
        # now can fail (an object already gone, a busy program) and would
        # lose the event; its role is asked for when it is read.
        heard.append(Heard(event.type, event.source, event.detail1, str(event.any_data), time.monotonic()))

    # A program learns at its start which events anyone listens for, and
    # of later listeners only from then on: a listener that comes while it
    # starts can go unheard by it. So the listeners come first, and the
    # program once the registry lists them, as with a screen reader that
    # was running before it. Each kind, and its name in the registry:
    kinds = {"object:text-changed": "Object:TextChanged:",
             "object:property-change:accessible-name": "Object:PropertyChange:AccessibleName",
             "object:state-changed:showing": "Object:StateChanged:Showing"}
    for kind in kinds:
        pyatspi.Registry.registerEventListener(listen, kind)
    a11y_bus = subprocess.run(
        ["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus",
         "org.a11y.Bus.GetAddress"], env=env, capture_output=True, text=True, timeout=20).stdout.strip()

    def registered():
        return subprocess.run(
            ["dbus-send", "--bus=" + a11y_bus, "--print-reply", "--dest=org.a11y.atspi.Registry",
             "/org/a11y/atspi/registry", "org.a11y.atspi.Registry.GetRegisteredEvents"],
            env=env, capture_output=True, text=True, timeout=20).stdout

    try:
        wait_for(20, "the registry does not list the test's listeners",
                 lambda: all(f'"{name}"' in registered() for name in kinds.values()))
    except Failure:
        log("registered:", registered())
        raise

    app_proc = s.start("galvorin", [program], env, cwd=s.path("start"))

    context = GLib.MainContext.default()

    def pump():
        while context.iteration(False):
            pass

    def alive():
        if app_proc.poll() is not None:
            raise Failure(f"the program ended with status {app_proc.returncode}")

    def application():
        alive()
        for a in pyatspi.Registry.getDesktop(0):
            try:
                if a is not None and a.get_process_id() == app_proc.pid:
                    return a
            except Exception:
                pass
        return None

    def walk(node):
        try:
            yield node
            for child in node:
                if child is not None:
                    yield from walk(child)
        except Exception:
            return

    def find(root, role, name=None, showing=None):
        for n in walk(root):
            try:
                if n.getRoleName() != role or (name is not None and n.name != name):
                    continue
                if showing is not None and n.getState().contains(pyatspi.STATE_SHOWING) != showing:
                    continue
                return n
            except Exception:
                continue
        return None

    def text_of(node):
        t = node.queryText()
        return t.getText(0, t.characterCount)

    def focused_name():
        for n in walk(frame):
            try:
                if n.getState().contains(pyatspi.STATE_FOCUSED):
                    return n.name
            except Exception:
                continue
        return None

    def key(*keys):
        alive()
        subprocess.run(["xdotool", "key", "--delay", "50", *keys], env=env, check=True)

    def tab_to(name):
        """Tab (a press at a time) until name has the keyboard."""
        for _ in range(8):
            if wait_for_quietly(1, lambda: focused_name() == name):
                return
            key("Tab")
        raise Failure(f"Tab never reached {name!r}; the focus is on {focused_name()!r}")

    def wait_for_quietly(seconds, predicate):
        try:
            return wait_for(seconds, "", predicate, pump)
        except Failure:
            return None

    app = wait_for(30, "the program never showed up on the accessibility bus", application, pump)
    frame = wait_for(20, "no window \"Galvorin\" in the program's tree", lambda: find(app, "frame", "Galvorin"), pump)
    windows = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(app_proc.pid),
                              "--name", "^Galvorin$"], env=env, capture_output=True, text=True,
                             timeout=20).stdout.split()
    if not windows:
        raise Failure("the main window is not on the display")
    window = windows[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, check=True, timeout=20)

    # What is there before anything happens.
    for button in ("Start", "Select Clip", "Help"):
        if not find(frame, "push button", button, showing=True):
            raise Failure(f"no button {button!r} in the tree")
    minutes = find(frame, "text", "Minutes")
    if not minutes or text_of(minutes) != "1":
        raise Failure("no box \"Minutes\" holding 1")
    drawn = find(frame, "label")
    notice = find(frame, "notification")
    if not drawn or not notice:
        raise Failure("the window has no element for the drawn text or for its announcement")
    if drawn.name or drawn.getState().contains(pyatspi.STATE_SHOWING):
        raise Failure(f"text drawn before Start: {drawn.name!r}")
    log("the tree: buttons Start, Select Clip, Help; box Minutes holding 1; nothing drawn yet")

    def set_box(value):
        tab_to("Minutes")
        key("ctrl+a", *list(value))
        wait_for(5, f"the box does not hold {value!r}", lambda: text_of(minutes) == value, pump)

    def press(name):
        tab_to(name)
        key("space")

    # The error box.
    set_box("abc")
    press("Start")

    def dialog_shown():
        """The box or dialog on top of the window, if one is shown."""
        for top in app:
            if top is not None and top.getRoleName() in ("dialog", "alert") and top.getState().contains(
                    pyatspi.STATE_SHOWING):
                return top
        return None

    box = wait_for(10, "no error box in the tree after Start with abc", dialog_shown, pump)
    message = "'abc' is not a valid integer value."
    if not find(box, "label", message):
        raise Failure(f"the error box does not say {message!r}: "
                      f"{[n.name for n in walk(box) if n.getRoleName() == 'label']}")
    if not find(box, "push button", "OK"):
        raise Failure("the error box has no OK button")
    log(f"error box: {box.getRoleName()} {box.name!r} saying {message!r}, with OK")
    key("Return")
    wait_for(10, "the error box is still there after Return", lambda: not dialog_shown(), pump)

    # The file dialog.
    press("Select Clip")
    dialog = wait_for(10, "no file dialog in the tree after Select Clip", dialog_shown, pump)
    buttons = sorted({n.name for n in walk(dialog) if n.getRoleName() == "push button" and n.name})
    fields = [n.name for n in walk(dialog) if n.getRoleName() in ("text", "combo box") and n.name]
    for needed in ("Open", "Cancel"):
        if needed not in buttons:
            raise Failure(f"the file dialog has no {needed!r} button: {buttons}")
    if not dialog.name or not fields:
        raise Failure(f"the file dialog is nameless or has no named field: {dialog.name!r} {fields}")
    log(f"file dialog: {dialog.getRoleName()} {dialog.name!r}, buttons {buttons}, fields {fields}")
    key("Escape")
    wait_for(10, "the file dialog is still there after Escape", lambda: not dialog_shown(), pump)

    # The help panel.
    press("Help")
    panel = wait_for(5, "the help text is not shown after Help",
                     lambda: find(frame, "text", "Help text", showing=True), pump)
    help_text = text_of(panel)
    if "HOW IT WORKS" not in help_text or "time is up" not in help_text:
        raise Failure(f"the help text reads {help_text[:80]!r}...")
    log(f"help text: {len(help_text)} characters, shown")
    key("space")
    wait_for(5, "the help text is still shown after a second Help",
             lambda: not find(frame, "text", "Help text", showing=True), pump)

    # The countdown.
    def drawn_reads(text):
        return drawn.name == text and text_of(drawn) == text and drawn.getState().contains(pyatspi.STATE_SHOWING)

    def told(since, kind, text):
        return [h for h in heard if h.at >= since and h.type == kind and h.data == text and h.role() == "label"]

    set_box("3")
    tab_to("Start")
    started = time.monotonic()
    key("space")
    wait_for(10, "\"3 Minutes Remaining\" is not in the tree after Start", lambda: drawn_reads("3 Minutes Remaining"),
             pump)
    wait_for(30, "no text-changed event for \"3 Minutes Remaining\"",
             lambda: told(started, "object:text-changed:insert", "3 Minutes Remaining"), pump)
    if not find(frame, "push button", "Stop"):
        raise Failure("the button does not read Stop")
    log("Start: \"3 Minutes Remaining\" in the tree, with its text-changed event")

    wait_for(100, "the text did not change within 100 s of Start", lambda: drawn_reads("2 Minutes Remaining"), pump)
    ticked = time.monotonic()
    if ticked - started < 58:
        raise Failure(f"the tick came {ticked - started:.1f} s after Start, not a minute")
    wait_for(30, "no text-changed events for the tick",
             lambda: told(started, "object:text-changed:delete", "3 Minutes Remaining")
             and told(started, "object:text-changed:insert", "2 Minutes Remaining"), pump)
    log(f"tick after {ticked - started:.1f} s: \"2 Minutes Remaining\", with its text-changed events")

    # The next tick is the alarm.
    set_box("2")
    wait_for(100, "no notification that the time is up within 100 s of the tick",
             lambda: notice.name == "Time is up" and notice.getState().contains(pyatspi.STATE_SHOWING), pump)
    rang = time.monotonic()
    if rang - ticked < 58:
        raise Failure(f"the alarm came {rang - ticked:.1f} s after the tick, not a minute")

    def shown_events():
        return [h for h in heard if h.at >= ticked and h.type == "object:state-changed:showing" and h.detail1 == 1
                and h.role() == "notification"]
    try:
        wait_for(30, "no event showing the notification", shown_events, pump)
    except Failure:
        log("state-changed:showing events since the tick:",
            [(round(h.at - ticked, 1), h.role(), h.detail1) for h in heard
             if h.at >= ticked and h.type == "object:state-changed:showing"])
        raise
    if not drawn_reads("2 Minutes Remaining"):
        raise Failure(f"the drawn text reads {drawn.name!r} at the alarm")
    log(f"alarm after {rang - ticked:.1f} s more: notification \"Time is up\" shown; "
        "\"2 Minutes Remaining\" drawn again")

    key("s")
    wait_for(10, "the notification is still shown after S",
             lambda: not notice.getState().contains(pyatspi.STATE_SHOWING) and not notice.name, pump)
    wait_for(5, "the button does not read Start after S", lambda: find(frame, "push button", "Start"), pump)
    log("S: the alarm stopped, the notification withdrawn")

    # Closing the window ends the program.
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "x11.py"), "close", window], env=env, check=True)
    try:
        status = app_proc.wait(10)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end within 10 s of closing its window")
    if status != 0:
        raise Failure(f"the program ended with status {status}")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    program = os.path.realpath(sys.argv[1])
    for tool in ("Xvfb", "xdotool", "xprop", "openbox", "dbus-daemon", "dbus-send", "gst-launch-1.0"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    if not os.access(LAUNCHER, os.X_OK):
        skip(f"{LAUNCHER} is not installed")
    # Only looked for: it reads the bus addresses when first used, which is
    # once they are set.
    if not importlib.util.find_spec("pyatspi"):
        skip("python3-pyatspi is not installed")

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    s = Session()
    failed = None
    try:
        run(program, s)
    except (Failure, subprocess.SubprocessError) as e:
        failed = str(e) or type(e).__name__
    finally:
        if failed:
            s.logs()
        left = s.stop()
    if failed:
        log("FAIL:", failed)
        sys.exit(1)
    if left:
        log("FAIL: processes left behind:", left)
        sys.exit(1)
    log("PASS")


if __name__ == "__main__":
    main()
