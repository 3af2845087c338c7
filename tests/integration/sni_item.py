"""A small StatusNotifierItem for the desktop tests: a tray icon on the session bus, a square of one colour, that
prints each call the tray host makes on it (Activate, SecondaryActivate, ContextMenu, Scroll) as a line on standard
output, e.g. "Activate 1230 790". Run with Debian's /usr/bin/python3 (it has the D-Bus and GLib bindings):

    sni_item.py [--colour RRGGBB] [--title TITLE]

It takes the name org.kde.StatusNotifierItem-PID-1, registers it with the StatusNotifierWatcher and prints
"registered" once the watcher accepted it; it stops at SIGTERM or when the bus goes away.
"""
import argparse
import os
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

ITEM = "org.kde.StatusNotifierItem"
PROPERTIES = "org.freedesktop.DBus.Properties"
SIZE = 22


def say(line):
    print(line, flush=True)


class Item(dbus.service.Object):
    def __init__(self, bus, colour, title):
        super().__init__(bus, "/StatusNotifierItem")
        red, green, blue = (int(colour[i:i + 2], 16) for i in (0, 2, 4))
        pixel = bytes([255, red, green, blue])  # ARGB, in network byte order
        pixmap = dbus.Struct((dbus.Int32(SIZE), dbus.Int32(SIZE), dbus.ByteArray(pixel * (SIZE * SIZE))),
                             signature="iiay")
        self.props = {
            "Category": dbus.String("ApplicationStatus"),
            "Id": dbus.String("tavrel-test-item"),
            "Title": dbus.String(title),
            "Status": dbus.String("Active"),
            "WindowId": dbus.Int32(0),
            "IconName": dbus.String(""),
            "IconPixmap": dbus.Array([pixmap], signature="(iiay)"),
            "ItemIsMenu": dbus.Boolean(False),
        }

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != ITEM or name not in self.props:
            raise dbus.exceptions.DBusException(f"no property {name}",
                                                name="org.freedesktop.DBus.Error.UnknownProperty")
        return self.props[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.props if interface == ITEM else {}

    @dbus.service.method(ITEM, in_signature="ii")
    def Activate(self, x, y):
        say(f"Activate {x} {y}")

    @dbus.service.method(ITEM, in_signature="ii")
    def SecondaryActivate(self, x, y):
        say(f"SecondaryActivate {x} {y}")

    @dbus.service.method(ITEM, in_signature="ii")
    def ContextMenu(self, x, y):
        say(f"ContextMenu {x} {y}")

    @dbus.service.method(ITEM, in_signature="is")
    def Scroll(self, delta, orientation):
        say(f"Scroll {delta} {orientation}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--colour", default="ff00ff")
    parser.add_argument("--title", default="Test item")
    args = parser.parse_args()
    if len(args.colour) != 6 or any(c not in "0123456789abcdefABCDEF" for c in args.colour):
        sys.exit("--colour wants RRGGBB")
    DBusGMainLoop(set_as_default=True)
    loop = GLib.MainLoop()
    bus = dbus.SessionBus()
    bus.call_on_disconnection(lambda _: loop.quit())
    name = f"{ITEM}-{os.getpid()}-1"
    keep = dbus.service.BusName(name, bus)
    item = Item(bus, args.colour, args.title)
    watcher = bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
    watcher.RegisterStatusNotifierItem(name, dbus_interface="org.kde.StatusNotifierWatcher", timeout=30)
    say("registered")
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    del keep, item


if __name__ == "__main__":
    main()
