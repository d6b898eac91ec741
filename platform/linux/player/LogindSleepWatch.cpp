/*
 * Turns the login manager's sleep signal into the player's lifecycle events. The constructor
 * subscribes on the system bus and joins the player's frame loop only when that worked; each tick
 * then drains the connection, and the destructor leaves the loop before it drops the bus.
 */
#include "platform/linux/player/LogindSleepWatch.h"

#include <dbus/dbus.h>

#include "platform/linux/player/SystemBus.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerLifecycle.h"

namespace tuvo {

namespace {

constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
constexpr const char* kSleepSignal = "PrepareForSleep";
constexpr const char* kSleepRule =
    "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
    "interface='org.freedesktop.login1.Manager',member='PrepareForSleep'";

}  // namespace

LogindSleepWatch::LogindSleepWatch(CorePlayer* player) : player_(player) {
    bus_ = openSystemBus();
    if (!bus_)
        return;
    DBusError error;
    dbus_error_init(&error);
    // Passing an error makes this call wait for the bus's answer, so a refused rule is known here.
    dbus_bus_add_match(bus_, kSleepRule, &error);
    bool matched = !dbus_error_is_set(&error);
    dbus_error_free(&error);
    if (!matched) {
        dbus_connection_close(bus_);
        dbus_connection_unref(bus_);
        bus_ = nullptr;
        return;
    }
    if (player_->frameLoop())
        player_->frameLoop()->addService(this);
}

LogindSleepWatch::~LogindSleepWatch() {
    if (!bus_)
        return;
    if (player_->frameLoop())
        player_->frameLoop()->removeService(this);
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
}

void LogindSleepWatch::tick() {
    // Reads what the socket holds without waiting; a bus that went away
    // is heard no more.
    if (!dbus_connection_read_write(bus_, 0))
        return;
    while (DBusMessage* message = dbus_connection_pop_message(bus_)) {
        // libdbus stores a boolean argument as a 32-bit dbus_bool_t, so a C++ bool would be too
        // small here.
        dbus_bool_t sleeping = false;
        // The bus also sends this connection messages of its own, such as NameAcquired, so the
        // signal is checked again.
        if (dbus_message_is_signal(message, kManagerInterface, kSleepSignal) &&
            dbus_message_get_args(message, nullptr, DBUS_TYPE_BOOLEAN, &sleeping, DBUS_TYPE_INVALID))
            player_->lifecycle().handlePlayerEvent(sleeping ? kPlayerEventSleep : kPlayerEventWake, nullptr);
        dbus_message_unref(message);
    }
}

}  // namespace tuvo
