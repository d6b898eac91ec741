#include "platform/linux/player/SystemBus.h"

#include <cstdlib>

#include <dbus/dbus.h>

namespace tuvo {

namespace {

// The process goes on when the bus goes away.
constexpr dbus_bool_t kExitOnDisconnect = FALSE;

}  // namespace

DBusConnection* openSystemBus() {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = nullptr;
    // The bus the environment names is read here, each time: the library's
    // own lookup of the system bus reads it once per process, and a later
    // connection would go to a bus that is gone.
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address && *address) {
        bus = dbus_connection_open_private(address, &error);
        if (bus && !dbus_bus_register(bus, &error)) {
            dbus_connection_close(bus);
            dbus_connection_unref(bus);
            bus = nullptr;
        }
    } else {
        bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    }
    dbus_error_free(&error);
    if (bus)
        dbus_connection_set_exit_on_disconnect(bus, kExitOnDisconnect);
    return bus;
}

}  // namespace tuvo
