// The cameras of one player: the PlayerCameras scripts obtained, and the
// per-tick service that lets each show its newest frame. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/core/FrameLoop.h"

namespace tuvo {

class CorePlayer;
class DisplayNode;
class PlayerCamera;
class Raz1Value;
class SecurityContext;

class CameraList final : public FrameLoopService {
public:
    explicit CameraList(CorePlayer* player);
    ~CameraList() override;
    CameraList(const CameraList&) = delete;
    CameraList& operator=(const CameraList&) = delete;

    // The camera of an index text (empty: the default camera) for code of
    // `context`: the listed one made alike, else a new one; null for a
    // name no camera has.
    PlayerCamera* getPlayerCamera(const std::string& name, SecurityContext* context);
    PlayerCamera* find(uint64_t serial) const;
    // The display names, by index.
    std::vector<std::string> listCameraNames();
    // The platform lists its cameras again: a device it still has keeps
    // its CoreCamera (under its new index); the cameras of vanished
    // devices are retired, kept for the players that still use them.
    void scanCameras();
    // The first camera whose display name does not look like a capture
    // driver's stand-in ("vfw", "ati"), else "0".
    std::string chooseDefaultCamera();
    // No camera shows on the node any more.
    void detachEverywhere(DisplayNode* node);

    void tick() override;
    // Lets every camera show its newest frame; answers whether any did.
    bool tickCameras(uint64_t nowMs);
    // Deletes every camera (the player closes).
    void destroyCameras();

private:
    CorePlayer* player_;
    std::vector<PlayerCamera*> cameras_;
    uint64_t nextSerial_ = 1;
};

CameraList& cameraListOf(CorePlayer* player);
void forgetCameras(CorePlayer* player);
// The camera behind a legacy Camera object of this player, else null
// (LegacyCameraNatives.cpp).
PlayerCamera* findPlayerCamera(CorePlayer* player, Raz1Value value);

}  // namespace tuvo
