// The desktop's game controllers over SDL's game-controller API: every
// joystick SDL maps as a game controller is a device, its controls the
// standard buttons (0 or 1) and axes (sticks -1 to 1, triggers 0 to 1).
// Handles are SDL's joystick instance ids, which SDL never reuses while
// the process runs. Main thread only, as SDL's joystick calls are.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/linux/app/SdlLibrary.h"
#include "player/core/GameControllers.h"

namespace tuvo {

class SdlGameControllers final : public GameControllers {
public:
    // Starts SDL's game-controller subsystem (stopped again on
    // destruction); without it no device is ever found.
    explicit SdlGameControllers(const SdlLibrary* sdl);
    ~SdlGameControllers() override;
    SdlGameControllers(const SdlGameControllers&) = delete;
    SdlGameControllers& operator=(const SdlGameControllers&) = delete;

    bool isSupported() override { return started_; }
    std::vector<GameDeviceChange> poll() override;
    std::vector<uint32_t> devices() override;
    bool present(uint32_t handle) override;
    std::string deviceId(uint32_t handle) override;
    std::string deviceName(uint32_t handle) override;
    std::vector<GameControlInfo> controls(uint32_t handle) override;
    double value(uint32_t handle, int32_t control) override;

private:
    SDL_GameController* controllerOf(uint32_t handle);

    const SdlLibrary* sdl_;
    bool started_ = false;
    std::vector<uint32_t> order_;
    std::map<uint32_t, SDL_GameController*> open_;
};

}  // namespace tuvo
