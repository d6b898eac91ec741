# A stand-in for the IIO sensor service on a private bus: it owns
# net.hadess.SensorProxy, says it has an accelerometer (unless told
# otherwise), reports "undefined" until a client claims the accelerometer
# and then the orientation given on the command line, and counts claims.
# Usage: sensor_proxy_fake.py BUS_ADDRESS ORIENTATION HAS_ACCELEROMETER(0|1)
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

INTERFACE = "net.hadess.SensorProxy"
PROPERTIES = "org.freedesktop.DBus.Properties"


class SensorProxy(dbus.service.Object):
    def __init__(self, bus, orientation, has_accelerometer):
        super().__init__(bus, "/net/hadess/SensorProxy")
        self.orientation = orientation
        self.has_accelerometer = has_accelerometer
        self.claims = 0

    def properties(self):
        return {
            "HasAccelerometer": dbus.Boolean(self.has_accelerometer),
            "AccelerometerOrientation": dbus.String(self.orientation if self.claims else "undefined"),
            "HasAmbientLight": dbus.Boolean(False),
            "HasProximity": dbus.Boolean(False),
        }

    @dbus.service.method(INTERFACE)
    def ClaimAccelerometer(self):
        self.claims += 1
        sys.stdout.write("claimed %d\n" % self.claims)
        sys.stdout.flush()

    @dbus.service.method(INTERFACE)
    def ReleaseAccelerometer(self):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != INTERFACE or name not in self.properties():
            raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs")
        return self.properties()[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties() if interface == INTERFACE else {}


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    name = dbus.service.BusName(INTERFACE, bus)
    proxy = SensorProxy(bus, sys.argv[2], sys.argv[3] == "1")
    sys.stdout.write("ready\n")
    sys.stdout.flush()
    loop = GLib.MainLoop()
    # Ends with its standard input (the test closes it).
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, lambda *a: loop.quit() or False)
    loop.run()


main()
