// The desktop's accelerometer over the IIO sensor service, against a
// python stand-in of the service (python's D-Bus binding) on a private bus
// of its own (dbus-daemon): supported exactly when the service says it has
// an accelerometer, claimed on the first sample, and each orientation the
// service reports read as the gravity of a device held that way. Without a
// service on the bus nothing is supported and nothing waits long.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/player/IioSensors.h"
#include "platform/linux/player/tests/PrivateBusSupport.h"
#include "platform/linux/port/PlatformClock.h"

namespace tuvo {
namespace {

// Calls to the python stand-in may take long on a busy machine (a sanitized
// build, other tests): the default limit would count it as absent.
constexpr int kPatientMs = 10000;

using testing::Child;
using testing::lineOf;

class IioSensorsBus : public ::testing::Test {
protected:
    void SetUp() override {
        setPlatformClock(&clock);
        ASSERT_TRUE(bus.start()) << "dbus-daemon gave no address";
        address = bus.address;
    }
    void TearDown() override {
        fake.stop();
        setPlatformClock(nullptr);
    }
    void startFake(const std::string& orientation, bool hasAccelerometer) {
        const char* script = getenv("TUVO_SENSOR_PROXY_FAKE");
        ASSERT_NE(script, nullptr);
        // The system's python, which has the D-Bus binding.
        ASSERT_TRUE(fake.start({"/usr/bin/python3", script, address, orientation, hasAccelerometer ? "1" : "0"}));
        ASSERT_EQ(lineOf(fake.out), "ready");
    }

    VirtualClock clock{1.7e12};
    testing::PrivateSystemBus bus;
    Child fake;
    std::string address;
};

TEST_F(IioSensorsBus, WithoutTheServiceNothingIsSupported) {
    IioSensors sensors;
    SensorSample s;
    for (int32_t kind : {kSensorAccelerometer, kSensorGeolocation, kSensorDeviceRotation}) {
        EXPECT_FALSE(sensors.supported(kind));
        EXPECT_TRUE(sensors.muted(kind));
        EXPECT_FALSE(sensors.latestSample(kind, &s));
    }
}

TEST_F(IioSensorsBus, AServiceWithoutAnAccelerometerSupportsNothing) {
    startFake("normal", false);
    IioSensors sensors(kPatientMs);
    EXPECT_FALSE(sensors.supported(kSensorAccelerometer));
    EXPECT_TRUE(sensors.muted(kSensorAccelerometer));
}

TEST_F(IioSensorsBus, TheAccelerometerIsClaimedAndReadsTheOrientationsGravity) {
    startFake("left-up", true);
    IioSensors sensors(kPatientMs);
    EXPECT_TRUE(sensors.supported(kSensorAccelerometer));
    EXPECT_FALSE(sensors.muted(kSensorAccelerometer));
    EXPECT_FALSE(sensors.supported(kSensorGeolocation));
    EXPECT_FALSE(sensors.supported(kSensorDeviceRotation));
    SensorSample s;
    ASSERT_TRUE(sensors.latestSample(kSensorAccelerometer, &s));
    EXPECT_EQ(lineOf(fake.out), "claimed 1");
    // The service reports the orientation once the sensor is claimed.
    EXPECT_EQ(s.values[0], -1);
    EXPECT_EQ(s.values[1], 0);
    EXPECT_EQ(s.values[2], 0);
    double first = s.timestamp;
    // Asked again soon, the same sample; later, a new one; one claim.
    SensorSample again;
    ASSERT_TRUE(sensors.latestSample(kSensorAccelerometer, &again));
    EXPECT_EQ(again.timestamp, first);
    clock.advance(150);
    ASSERT_TRUE(sensors.latestSample(kSensorAccelerometer, &again));
    EXPECT_GT(again.timestamp, first);
    EXPECT_EQ(again.values[0], -1);
}

struct Orientation {
    const char* name;
    double x, y, z;
};

TEST(IioSensorsGravity, EachOrientationHasItsReading) {
    const Orientation cases[] = {{"normal", 0, 1, 0},   {"bottom-up", 0, -1, 0}, {"left-up", -1, 0, 0},
                                 {"right-up", 1, 0, 0}, {"undefined", 0, 0, 1},  {"", 0, 0, 1}};
    for (const Orientation& c : cases) {
        double x = 9, y = 9, z = 9;
        IioSensors::gravityOf(c.name, &x, &y, &z);
        EXPECT_EQ(x, c.x) << c.name;
        EXPECT_EQ(y, c.y) << c.name;
        EXPECT_EQ(z, c.z) << c.name;
    }
}

}  // namespace
}  // namespace tuvo
