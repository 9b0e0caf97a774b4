# SPDX-License-Identifier: MIT
"""A scripted screenshot portal backend for the desktop tests.

It implements the documented org.freedesktop.impl.portal.Screenshot interface on the session bus
that xdg-desktop-portal (the real frontend) forwards screenshot requests to: each request is
answered with a fresh copy of the PNG file named on the command line, or with the response code
given. Every request's options are appended to the log file, one line each, so that a test can see
what the library asked for. It implements org.freedesktop.impl.portal.Access as well: the frontend
asks it once whether a program may take screenshots without a dialog, and it answers yes, as a
user would, writing "access" to the log.

    scripted_screenshot_portal.py BUS_NAME IMAGE.png RESPONSE LOG_FILE OUT_FOLDER
"""
import os
import shutil
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = "org.freedesktop.impl.portal.Screenshot"
ACCESS = "org.freedesktop.impl.portal.Access"
PATH = "/org/freedesktop/portal/desktop"


class Screenshot(dbus.service.Object):
    def __init__(self, bus, image, response, log, out):
        super().__init__(bus, PATH)
        self.image, self.response, self.log, self.out, self.count = image, response, log, out, 0

    @dbus.service.method(INTERFACE, in_signature="ossa{sv}", out_signature="ua{sv}")
    def Screenshot(self, handle, app_id, parent_window, options):
        with open(self.log, "a") as log:
            log.write(" ".join(f"{k}={bool(v) if isinstance(v, dbus.Boolean) else v}"
                               for k, v in sorted(options.items())) + "\n")
        if self.response != 0:
            return dbus.UInt32(self.response), dbus.Dictionary({}, signature="sv")
        self.count += 1
        shot = os.path.join(self.out, f"shot-{self.count}.png")
        shutil.copyfile(self.image, shot)
        return dbus.UInt32(0), dbus.Dictionary({"uri": "file://" + shot}, signature="sv")

    @dbus.service.method(ACCESS, in_signature="osssssa{sv}", out_signature="ua{sv}")
    def AccessDialog(self, handle, app_id, parent_window, title, subtitle, body, options):
        with open(self.log, "a") as log:
            log.write("access\n")
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == INTERFACE and name == "version":
            return dbus.UInt32(2)
        raise dbus.exceptions.DBusException("no such property",
                                            name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"version": dbus.UInt32(2)} if interface == INTERFACE else {}


def main():
    name, image, response, log, out = sys.argv[1:6]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    Screenshot(bus, image, int(response), log, out)
    # The name is taken last, so that a test waiting for it finds the object in place.
    keep = dbus.service.BusName(name, bus)
    GLib.MainLoop().run()
    del keep


if __name__ == "__main__":
    main()
