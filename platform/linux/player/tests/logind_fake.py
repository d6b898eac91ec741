# A stand-in for the login manager on a private bus: it owns
# org.freedesktop.login1 and, for each line "1" or "0" on its input,
# signals PrepareForSleep(true) or PrepareForSleep(false) and says "sent".
# Usage: logind_fake.py BUS_ADDRESS
import sys

import dbus
import dbus.mainloop.glib
import dbus.service

INTERFACE = "org.freedesktop.login1.Manager"


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/login1")

    @dbus.service.signal(INTERFACE, signature="b")
    def PrepareForSleep(self, start):
        pass


def main():
    # Exported objects need a main loop attached, though none runs here: a
    # signal goes out when it is emitted.
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    name = dbus.service.BusName("org.freedesktop.login1", bus)
    manager = Manager(bus)
    sys.stdout.write("ready\n")
    sys.stdout.flush()
    for line in sys.stdin:
        manager.PrepareForSleep(dbus.Boolean(line.strip() == "1"))
        bus.flush()
        sys.stdout.write("sent\n")
        sys.stdout.flush()
    del name


if __name__ == "__main__":
    main()
