// The desktop's motion sensor: the IIO sensor service (iio-sensor-proxy,
// "net.hadess.SensorProxy" on the system bus). The accelerometer is
// supported when the service is there and says HasAccelerometer; the
// service reports only which way the screen is turned, so a sample is the
// gravity reading of that orientation (in g, as the accelerometer of a
// device held still reads it). It has no position or rotation sensor:
// Geolocation and DeviceRotation are unsupported. The accelerometer is
// claimed on the first sample asked for (the service switches the sensor
// on only for a claim) and released with the connection.
#pragma once

#include <cstdint>
#include <string>

#include "player/core/DeviceSensors.h"

struct DBusConnection;
struct DBusMessage;

namespace tuvo {

class IioSensors final : public DeviceSensors {
public:
    // How long one call to the service may take: the player's thread waits
    // for it, so a service that does not answer soon counts as absent.
    static constexpr int kDefaultCallTimeoutMs = 200;

    // Connects to the system bus (DBUS_SYSTEM_BUS_ADDRESS when set); with
    // no bus or no service every kind is unsupported.
    explicit IioSensors(int callTimeoutMs = kDefaultCallTimeoutMs);
    ~IioSensors() override;
    IioSensors(const IioSensors&) = delete;
    IioSensors& operator=(const IioSensors&) = delete;

    bool supported(int32_t kind) override;
    bool muted(int32_t kind) override;
    bool latestSample(int32_t kind, SensorSample* out) override;

    // The reading of an orientation the service names ("normal",
    // "bottom-up", "left-up", "right-up"; anything else: lying flat).
    static void gravityOf(const std::string& orientation, double* x, double* y, double* z);

private:
    // The reply of the service's Properties.Get of a property (null on
    // failure; the caller unrefs it).
    DBusMessage* propertyReply(const char* property);
    bool readBool(const char* property, bool* out);
    bool readString(const char* property, std::string* out);
    bool call(const char* method);
    DBusConnection* bus_ = nullptr;
    int callTimeoutMs_;
    bool hasAccelerometer_ = false;
    bool claimed_ = false;
    bool claimFailed_ = false;
    bool hasSample_ = false;
    SensorSample sample_;
};

}  // namespace tuvo
