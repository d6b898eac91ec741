// The game controllers the platform tracks: devices that come and go, each
// with its controls (buttons and axes). Script classes poll for arrivals
// and departures (GameInput) and read the controls' values on demand. A
// device is known by a handle that is never reused while the process runs.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

struct GameControlInfo {
    std::string id;  // "BUTTON_A", "AXIS_LEFTX", ...
    double minValue = 0;
    double maxValue = 1;
};

// An arrival or a departure since the last poll.
struct GameDeviceChange {
    bool added;
    uint32_t handle;
};

class GameControllers {
public:
    virtual ~GameControllers() = default;
    virtual bool isSupported() = 0;
    // Brings the device list up to date; the changes since the last call.
    virtual std::vector<GameDeviceChange> poll() = 0;
    // The devices present now, in the order they came.
    virtual std::vector<uint32_t> devices() = 0;
    // False for a handle that is gone.
    virtual bool present(uint32_t handle) = 0;
    virtual std::string deviceId(uint32_t handle) = 0;
    virtual std::string deviceName(uint32_t handle) = 0;
    virtual std::vector<GameControlInfo> controls(uint32_t handle) = 0;
    // The control's value now (0 for an absent device or control).
    virtual double value(uint32_t handle, int32_t control) = 0;
};

}  // namespace tuvo
