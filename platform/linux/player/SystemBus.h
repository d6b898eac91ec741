// A private connection to the system bus for the platform's services
// (the sensor service, the login manager's sleep notice).
#pragma once

struct DBusConnection;

namespace tuvo {

// Connects to the bus DBUS_SYSTEM_BUS_ADDRESS names, else the system bus;
// null when there is none. The process does not end when the bus goes
// away. The caller closes and unrefs it.
DBusConnection* openSystemBus();

}  // namespace tuvo
