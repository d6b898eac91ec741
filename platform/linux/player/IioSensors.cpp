#include "platform/linux/player/IioSensors.h"

#include <cstdlib>

#include <dbus/dbus.h>

#include "platform/linux/player/SystemBus.h"
#include "platform/linux/port/PlatformClock.h"

namespace tuvo {

namespace {

constexpr const char* kService = "net.hadess.SensorProxy";
constexpr const char* kPath = "/net/hadess/SensorProxy";
constexpr const char* kInterface = "net.hadess.SensorProxy";
// How often the orientation is read again while samples are asked for.
constexpr double kReadIntervalMs = 100;

// Sends a method call and waits for its reply (null on any failure).
DBusMessage* callAndWait(DBusConnection* bus, DBusMessage* message, int timeoutMs) {
    if (!message)
        return nullptr;
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, message, timeoutMs, &error);
    dbus_message_unref(message);
    dbus_error_free(&error);
    return reply;
}

// The value of a Properties.Get reply's variant when it has the type.
bool variantValue(DBusMessage* reply, int type, void* out) {
    DBusMessageIter it;
    if (!dbus_message_iter_init(reply, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT)
        return false;
    DBusMessageIter value;
    dbus_message_iter_recurse(&it, &value);
    if (dbus_message_iter_get_arg_type(&value) != type)
        return false;
    dbus_message_iter_get_basic(&value, out);
    return true;
}

}  // namespace

IioSensors::IioSensors(int callTimeoutMs) : callTimeoutMs_(callTimeoutMs) {
    bus_ = openSystemBus();
    if (!bus_)
        return;
    bool has = false;
    hasAccelerometer_ = readBool("HasAccelerometer", &has) && has;
}

IioSensors::~IioSensors() {
    if (!bus_)
        return;
    // Closing the connection releases its claim.
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
}

bool IioSensors::supported(int32_t kind) { return kind == kSensorAccelerometer && hasAccelerometer_; }

bool IioSensors::muted(int32_t kind) { return !supported(kind) || claimFailed_; }

bool IioSensors::latestSample(int32_t kind, SensorSample* out) {
    if (!supported(kind) || claimFailed_)
        return false;
    if (!claimed_) {
        claimed_ = call("ClaimAccelerometer");
        claimFailed_ = !claimed_;
        if (claimFailed_)
            return false;
    }
    double now = double(platformClock()->monotonicMillis());
    if (!hasSample_ || now - sample_.timestamp >= kReadIntervalMs) {
        std::string orientation;
        if (readString("AccelerometerOrientation", &orientation)) {
            SensorSample s;
            // Later samples are later: a clock that did not move still
            // gives a new reading a later stamp.
            s.timestamp = hasSample_ && now <= sample_.timestamp ? sample_.timestamp + 1 : now;
            gravityOf(orientation, &s.values[0], &s.values[1], &s.values[2]);
            sample_ = s;
            hasSample_ = true;
        }
    }
    if (hasSample_)
        *out = sample_;
    return hasSample_;
}

void IioSensors::gravityOf(const std::string& orientation, double* x, double* y, double* z) {
    *x = *y = *z = 0;
    if (orientation == "normal")
        *y = 1;
    else if (orientation == "bottom-up")
        *y = -1;
    else if (orientation == "left-up")
        *x = -1;
    else if (orientation == "right-up")
        *x = 1;
    else
        *z = 1;
}

DBusMessage* IioSensors::propertyReply(const char* property) {
    DBusMessage* m = dbus_message_new_method_call(kService, kPath, DBUS_INTERFACE_PROPERTIES, "Get");
    if (!m)
        return nullptr;
    const char* iface = kInterface;
    dbus_message_append_args(m, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
    return callAndWait(bus_, m, callTimeoutMs_);
}

bool IioSensors::readBool(const char* property, bool* out) {
    DBusMessage* reply = propertyReply(property);
    if (!reply)
        return false;
    dbus_bool_t value = false;
    bool ok = variantValue(reply, DBUS_TYPE_BOOLEAN, &value);
    dbus_message_unref(reply);
    *out = value;
    return ok;
}

bool IioSensors::readString(const char* property, std::string* out) {
    DBusMessage* reply = propertyReply(property);
    if (!reply)
        return false;
    const char* value = nullptr;
    bool ok = variantValue(reply, DBUS_TYPE_STRING, &value) && value;
    if (ok)
        *out = value;
    dbus_message_unref(reply);
    return ok;
}

bool IioSensors::call(const char* method) {
    DBusMessage* reply =
        callAndWait(bus_, dbus_message_new_method_call(kService, kPath, kInterface, method), callTimeoutMs_);
    bool ok = reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
    if (reply)
        dbus_message_unref(reply);
    return ok;
}

}  // namespace tuvo
