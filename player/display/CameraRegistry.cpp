/*
 * Lists the process's cameras lazily and hands out raw pointers to objects the registry owns.
 * find, cameras and rescan take lock_ and then call ensureListed, which fills cameras_ from the
 * enumerator once. A rescan moves cameras between cameras_ and retired_ without destroying them,
 * so pointers handed out earlier stay valid until clear.
 */
#include "player/display/CameraRegistry.h"

#include "player/display/PlatformCamera.h"
#include "player/display/CoreCamera.h"
#include "player/display/SyntheticCamera.h"

namespace tuvo {

std::vector<std::unique_ptr<PlatformCamera>> SyntheticCameraEnumerator::enumerate() {
    std::vector<std::unique_ptr<PlatformCamera>> out;
    out.push_back(std::make_unique<SyntheticCamera>());
    return out;
}

CameraRegistry& CameraRegistry::instance() {
    // Never destroyed: device threads may outlive static destruction.
    static auto* registry = new CameraRegistry();
    return *registry;
}

void CameraRegistry::setEnumerator(std::unique_ptr<CameraEnumerator> enumerator) {
    std::lock_guard<std::mutex> hold(lock_);
    // Once the list exists the argument is simply destroyed on return; clear makes a new
    // enumerator acceptable again.
    if (listed_)
        return;
    enumerator_ = std::move(enumerator);
}

// Expects the caller to hold lock_; taking it here would deadlock, as std::mutex is not recursive.
void CameraRegistry::ensureListed() {
    if (listed_)
        return;
    listed_ = true;
    if (!enumerator_)
        enumerator_ = std::make_unique<SyntheticCameraEnumerator>();
    int32_t index = 0;
    for (auto& device : enumerator_->enumerate())
        cameras_.push_back(std::make_unique<CoreCamera>(std::to_string(index++), std::move(device)));
}

CoreCamera* CameraRegistry::find(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock_);
    ensureListed();
    for (auto& c : cameras_)
        if (c->name() == name)
            return c.get();
    return nullptr;
}

std::vector<CoreCamera*> CameraRegistry::cameras() {
    std::lock_guard<std::mutex> hold(lock_);
    ensureListed();
    std::vector<CoreCamera*> out;
    for (auto& c : cameras_)
        out.push_back(c.get());
    return out;
}

std::vector<CoreCamera*> CameraRegistry::rescan() {
    std::lock_guard<std::mutex> hold(lock_);
    // A list made by this very call is already current, so no camera can have vanished.
    if (!listed_) {
        ensureListed();
        return {};
    }
    std::vector<std::unique_ptr<PlatformCamera>> devices = enumerator_->enumerate();
    std::vector<std::unique_ptr<CoreCamera>> kept;
    std::vector<std::unique_ptr<PlatformCamera>> fresh;
    for (size_t i = 0; i < devices.size(); ++i) {
        std::string shown = devices[i]->displayName();
        bool matched = false;
        // A match moves the camera out and leaves null behind, so two devices of the same name
        // pair with two different cameras. With cameras A, B and only device B left, B becomes "0"
        // and A is retired.
        for (auto& c : cameras_) {
            if (c && c->platform() && c->platform()->displayName() == shown) {
                c->setName(std::to_string(i));
                kept.push_back(std::move(c));
                matched = true;
                break;
            }
        }
        if (!matched)
            kept.push_back(std::make_unique<CoreCamera>(std::to_string(i), std::move(devices[i])));
    }
    std::vector<CoreCamera*> gone;
    for (auto& c : cameras_) {
        if (!c)
            continue;
        c->setName(std::string());
        gone.push_back(c.get());
        retired_.push_back(std::move(c));
    }
    cameras_ = std::move(kept);
    return gone;
}

void CameraRegistry::clear() {
    // Declared outside the locked block, so the camera destructors, which stop running captures,
    // run after lock_ is released.
    std::vector<std::unique_ptr<CoreCamera>> cameras, retired;
    {
        std::lock_guard<std::mutex> hold(lock_);
        cameras.swap(cameras_);
        retired.swap(retired_);
        enumerator_.reset();
        listed_ = false;
    }
}

}  // namespace tuvo
