/*
 * Turns the coming and going of SDL controllers into a list of changes and reads the controls of
 * those that are open. poll() opens and closes the devices, so the other methods know a handle
 * only from the poll that reports it added until the one that reports it gone. order_ and open_
 * hold the same handles, one in the order found, the other with SDL's pointers, and must change
 * together.
 */
#include "platform/linux/app/SdlGameControllers.h"

#include <algorithm>
#include <cctype>

namespace tuvo {

namespace {

// Every control of a device: the buttons first, then the axes.
constexpr int32_t kButtonCount = SDL_CONTROLLER_BUTTON_MAX;
constexpr int32_t kAxisCount = SDL_CONTROLLER_AXIS_MAX;

bool isTrigger(int32_t axis) {
    return axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
}

std::string upper(const char* s) {
    std::string out = s ? s : "";
    // The cast keeps the argument in toupper's range: a negative char would be undefined
    // behaviour.
    for (char& c : out)
        c = char(std::toupper(uint8_t(c)));
    return out;
}

}  // namespace

SdlGameControllers::SdlGameControllers(const SdlLibrary* sdl) : sdl_(sdl) {
    started_ = sdl_ && sdl_->InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

SdlGameControllers::~SdlGameControllers() {
    // The controllers are closed while the subsystem they belong to still runs.
    for (auto& [handle, controller] : open_)
        sdl_->GameControllerClose(controller);
    if (started_)
        sdl_->QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

std::vector<GameDeviceChange> SdlGameControllers::poll() {
    std::vector<GameDeviceChange> changes;
    if (!started_)
        return changes;
    // Refreshes the state that the attached test below and value() read.
    sdl_->GameControllerUpdate();
    // Removals go before additions in the list. Only a device that stays advances the iterator;
    // for the others erase gives the next one.
    for (auto it = order_.begin(); it != order_.end();) {
        SDL_GameController* c = open_[*it];
        if (sdl_->GameControllerGetAttached(c)) {
            ++it;
            continue;
        }
        sdl_->GameControllerClose(c);
        open_.erase(*it);
        changes.push_back({false, *it});
        it = order_.erase(it);
    }
    int32_t count = sdl_->NumJoysticks();
    for (int32_t i = 0; i < count; ++i) {
        if (!sdl_->IsGameController(i))
            continue;
        // The index i shifts as joysticks come and go, while the instance id stays with its
        // device, so the id is the handle. SDL answers -1 on an error.
        SDL_JoystickID id = sdl_->JoystickGetDeviceInstanceID(i);
        if (id < 0 || open_.count(uint32_t(id)))
            continue;
        SDL_GameController* c = sdl_->GameControllerOpen(i);
        // A controller that fails to open is not recorded, so the next poll tries it again.
        if (!c)
            continue;
        open_[uint32_t(id)] = c;
        order_.push_back(uint32_t(id));
        changes.push_back({true, uint32_t(id)});
    }
    return changes;
}

std::vector<uint32_t> SdlGameControllers::devices() { return order_; }

SDL_GameController* SdlGameControllers::controllerOf(uint32_t handle) {
    auto it = open_.find(handle);
    return it == open_.end() ? nullptr : it->second;
}

bool SdlGameControllers::present(uint32_t handle) { return controllerOf(handle) != nullptr; }

std::string SdlGameControllers::deviceId(uint32_t handle) {
    SDL_GameController* c = controllerOf(handle);
    if (!c)
        return {};
    // A GUID is 32 hex digits and the closing zero. Two pads of one model can share it, so the
    // handle is appended to tell them apart.
    char guid[33] = {};
    sdl_->JoystickGetGUIDString(sdl_->JoystickGetGUID(sdl_->GameControllerGetJoystick(c)), guid, sizeof guid);
    return std::string(guid) + "-" + std::to_string(handle);
}

std::string SdlGameControllers::deviceName(uint32_t handle) {
    SDL_GameController* c = controllerOf(handle);
    const char* name = c ? sdl_->GameControllerName(c) : nullptr;
    return name ? name : "";
}

std::vector<GameControlInfo> SdlGameControllers::controls(uint32_t handle) {
    std::vector<GameControlInfo> out;
    if (!controllerOf(handle))
        return out;
    // The order here defines the control numbers that value() takes: buttons from 0, axes from
    // kButtonCount.
    for (int32_t b = 0; b < kButtonCount; ++b)
        out.push_back({"BUTTON_" + upper(sdl_->GameControllerGetStringForButton(SDL_GameControllerButton(b))), 0, 1});
    for (int32_t a = 0; a < kAxisCount; ++a)
        out.push_back({"AXIS_" + upper(sdl_->GameControllerGetStringForAxis(SDL_GameControllerAxis(a))),
                       isTrigger(a) ? 0.0 : -1.0, 1});
    return out;
}

double SdlGameControllers::value(uint32_t handle, int32_t control) {
    SDL_GameController* c = controllerOf(handle);
    if (!c || control < 0 || control >= kButtonCount + kAxisCount)
        return 0;
    if (control < kButtonCount)
        return sdl_->GameControllerGetButton(c, SDL_GameControllerButton(control)) ? 1 : 0;
    int32_t axis = control - kButtonCount;
    double v = sdl_->GameControllerGetAxis(c, SDL_GameControllerAxis(axis)) / 32767.0;
    // SDL's axes run from -32768 to 32767, so the lowest reading comes to slightly less than -1
    // and is clamped to it.
    return std::clamp(v, isTrigger(axis) ? 0.0 : -1.0, 1.0);
}

}  // namespace tuvo
