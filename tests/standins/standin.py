#!/usr/bin/python3
"""A desktop service on a test's private bus, standing in for the real one
and writing down what it is asked, one JSON object a line.

  standin.py ADDRESS LOG SERVICE [--hang] [--replace] [--answer TYPE]

SERVICE is one of
  portal         org.freedesktop.portal.Desktop: Inhibit, and Close of its requests
  gnome          org.gnome.SessionManager: Inhibit, Uninhibit
  pm             org.freedesktop.PowerManagement: Inhibit, UnInhibit
  logind         org.freedesktop.login1: Inhibit, handing out a descriptor;
                 "released" once every copy of it is closed
  notifications  org.freedesktop.Notifications: Notify, CloseNotification;
                 org.galvorin.Test.Emit(signal, id, text) sends
                 ActionInvoked or NotificationClosed from this service before
                 it answers, so the signal has reached the caller by the time
                 the answer has (a bus keeps one sender's messages in order)
With --hang, Inhibit or Notify is written down and never answered. With
--replace it takes the name from a stand-in that holds it (which writes down
"lost"), as a desktop's new notification daemon does. With --answer, Notify
answers its id as that D-Bus type (s, i, t...) instead of a uint32. Calls to
the notification service note the name they were sent to ("destination").
Whoever holds an inhibition and leaves the bus is written down as
"vanished". Prints "ready" and its own unique name once it owns its name.
"""
import json
import os
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

address, log_path, service = sys.argv[1:4]
options = sys.argv[4:]
hang = "--hang" in options
replace = "--replace" in options
answer = options[options.index("--answer") + 1] if "--answer" in options else "u"
answer_types = {"u": dbus.UInt32, "s": lambda n: dbus.String(str(n)), "i": dbus.Int32, "t": dbus.UInt64,
                "q": dbus.UInt16}

DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
# The bus goes with the test however it ends; so does this, then.
bus.set_exit_on_disconnect(True)
log = open(log_path, "a", buffering=1)


def plain(value):
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    return value


def write(event, sender=None, **fields):
    fields.update(event=event, sender=sender and str(sender), time=time.monotonic())
    log.write(json.dumps(fields) + "\n")


watched = set()


def watch(sender):
    """Writes down when the client that holds something leaves the bus."""
    if sender in watched:
        return
    watched.add(sender)

    def changed(name, old, new):
        if name == sender and not new:
            write("vanished", sender)

    bus.add_signal_receiver(changed, "NameOwnerChanged", "org.freedesktop.DBus", "org.freedesktop.DBus",
                            "/org/freedesktop/DBus", arg0=sender)


class Answer:
    """Answers, or with --hang keeps the call waiting for good."""
    waiting = []

    def __init__(self, ok):
        self.ok = ok

    def __call__(self, *value):
        if hang:
            Answer.waiting.append(self.ok)
        else:
            self.ok(*value)


class Cookies:
    """The numbers an inhibitor hands out for Inhibit, to be given back."""

    def __init__(self, before):
        self.last = before

    def inhibit(self, sender, ok, **fields):
        self.last += 1
        write("Inhibit", sender, cookie=self.last, **fields)
        watch(sender)
        Answer(ok)(dbus.UInt32(self.last))


class Portal(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.requests = Requests()

    @dbus.service.method("org.freedesktop.portal.Inhibit", in_signature="sua{sv}", out_signature="o",
                         sender_keyword="sender", async_callbacks=("ok", "err"))
    def Inhibit(self, window, flags, options, sender, ok, err):
        token = str(options.get("handle_token", "t"))
        handle = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
        write("Inhibit", sender, window=str(window), flags=int(flags), options=plain(options), handle=handle)
        watch(sender)
        Answer(ok)(dbus.ObjectPath(handle))


class Requests(dbus.service.FallbackObject):
    def __init__(self):
        super().__init__(bus, "/org/freedesktop/portal/desktop/request")

    @dbus.service.method("org.freedesktop.portal.Request", in_signature="", out_signature="",
                         sender_keyword="sender", rel_path_keyword="path")
    def Close(self, sender, path):
        write("Close", sender, handle="/org/freedesktop/portal/desktop/request" + path)


class Gnome(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, "/org/gnome/SessionManager")
        self.cookies = Cookies(100)

    @dbus.service.method("org.gnome.SessionManager", in_signature="susu", out_signature="u",
                         sender_keyword="sender", async_callbacks=("ok", "err"))
    def Inhibit(self, app_id, xid, reason, flags, sender, ok, err):
        self.cookies.inhibit(sender, ok, app_id=str(app_id), xid=int(xid), reason=str(reason), flags=int(flags))

    @dbus.service.method("org.gnome.SessionManager", in_signature="u", out_signature="", sender_keyword="sender")
    def Uninhibit(self, cookie, sender):
        write("Uninhibit", sender, cookie=int(cookie))


class PowerManagement(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, "/org/freedesktop/PowerManagement/Inhibit")
        self.cookies = Cookies(200)

    @dbus.service.method("org.freedesktop.PowerManagement.Inhibit", in_signature="ss", out_signature="u",
                         sender_keyword="sender", async_callbacks=("ok", "err"))
    def Inhibit(self, application, reason, sender, ok, err):
        self.cookies.inhibit(sender, ok, application=str(application), reason=str(reason))

    @dbus.service.method("org.freedesktop.PowerManagement.Inhibit", in_signature="u", out_signature="",
                         sender_keyword="sender")
    def UnInhibit(self, cookie, sender):
        write("UnInhibit", sender, cookie=int(cookie))


class Logind(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, "/org/freedesktop/login1")

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="ssss", out_signature="h",
                         sender_keyword="sender", async_callbacks=("ok", "err"))
    def Inhibit(self, what, who, why, mode, sender, ok, err):
        read_end, write_end = os.pipe()
        write("Inhibit", sender, what=str(what), who=str(who), why=str(why), mode=str(mode))
        watch(sender)

        def hung_up(fd, condition):
            if os.read(fd, 1):
                return True
            write("released", sender)
            os.close(fd)
            return False

        GLib.io_add_watch(read_end, GLib.IO_IN | GLib.IO_HUP, hung_up)
        fd = dbus.types.UnixFd(write_end)  # a copy of its own
        os.close(write_end)
        Answer(ok)(fd)


class Notifications(dbus.service.Object):
    last = 0

    def __init__(self):
        super().__init__(bus, "/org/freedesktop/Notifications")

    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i", out_signature=answer,
                         sender_keyword="sender", message_keyword="message", async_callbacks=("ok", "err"))
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout, sender, message,
               ok, err):
        nid = int(replaces_id) or Notifications.last + 1
        Notifications.last = max(Notifications.last, nid)
        write("Notify", sender, app_name=str(app_name), replaces_id=int(replaces_id), app_icon=str(app_icon),
              summary=str(summary), body=str(body), actions=plain(actions), hints=plain(hints),
              hint_types={str(k): type(v).__name__ for k, v in hints.items()}, expire_timeout=int(expire_timeout),
              id=nid, destination=str(message.get_destination()))
        Answer(ok)(answer_types[answer](nid))

    @dbus.service.method("org.freedesktop.Notifications", in_signature="u", out_signature="", sender_keyword="sender",
                         message_keyword="message")
    def CloseNotification(self, nid, sender, message):
        write("CloseNotification", sender, id=int(nid), destination=str(message.get_destination()))
        self.NotificationClosed(nid, 3)

    @dbus.service.method("org.freedesktop.Notifications", in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body", "body-markup"]

    @dbus.service.method("org.freedesktop.Notifications", in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("standin", "galvorin tests", "1", "1.2")

    @dbus.service.signal("org.freedesktop.Notifications", signature="us")
    def ActionInvoked(self, nid, key):
        pass

    @dbus.service.signal("org.freedesktop.Notifications", signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.method("org.galvorin.Test", in_signature="sus", out_signature="")
    def Emit(self, signal, nid, text):
        if signal == "ActionInvoked":
            self.ActionInvoked(nid, text)
        else:
            self.NotificationClosed(nid, int(text))


names = {
    "portal": ("org.freedesktop.portal.Desktop", Portal),
    "gnome": ("org.gnome.SessionManager", Gnome),
    "pm": ("org.freedesktop.PowerManagement", PowerManagement),
    "logind": ("org.freedesktop.login1", Logind),
    "notifications": ("org.freedesktop.Notifications", Notifications),
}
name, make = names[service]
objects = make()
bus.add_signal_receiver(lambda lost: write("lost", name=str(lost)), "NameLost", "org.freedesktop.DBus",
                        "org.freedesktop.DBus", "/org/freedesktop/DBus")
owned = dbus.service.BusName(name, bus, allow_replacement=True, replace_existing=replace, do_not_queue=True)
print("ready", bus.get_unique_name(), flush=True)
GLib.MainLoop().run()
