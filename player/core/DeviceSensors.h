// The device's motion and position sensors as the platform gives them: one
// source per kind, each with its latest sample. Script classes read them
// on their own timers (Accelerometer, Geolocation, DeviceRotation); the
// platform only keeps the newest sample and whether the sensor is muted
// (switched off by the user or the system). Main thread only.
#pragma once

#include <cstdint>

namespace tuvo {

enum SensorKind : int32_t {
    kSensorAccelerometer = 0,
    kSensorGeolocation = 1,
    kSensorDeviceRotation = 2,
    kSensorKindCount = 3,
};

// A sample's values: the accelerometer's x, y, z (in g); the position's
// latitude, longitude, altitude, horizontal and vertical accuracy, speed
// and heading; the rotation's roll, pitch, yaw and its quaternion (w, x,
// y, z).
constexpr int32_t kSensorValueCount = 8;
struct SensorSample {
    double timestamp = 0;  // ms of the platform's clock; later samples are larger
    double values[kSensorValueCount] = {};
};

// The shortest interval between update events (ms).
constexpr uint32_t kMinimumSensorIntervalMs = 15;

class DeviceSensors {
public:
    virtual ~DeviceSensors() = default;
    virtual bool supported(int32_t kind) = 0;
    // True also for a kind the device lacks.
    virtual bool muted(int32_t kind) = 0;
    // False while the kind has given no sample.
    virtual bool latestSample(int32_t kind, SensorSample* out) = 0;
};

}  // namespace tuvo
