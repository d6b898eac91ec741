/*
 * Keeps the PlayerCameras that scripts obtained from one player and ticks them from that player's
 * frame loop. A lookup turns a name into a CoreCamera of the shared registry, then reuses or makes
 * the PlayerCamera over it. The list owns its PlayerCameras and deletes them in destroyCameras, so
 * an outside holder keeps the serial and asks find again instead of holding on to the pointer.
 */
#include "player/api/media/CameraList.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/linux/port/PlatformClock.h"
#include "player/api/media/PlayerCamera.h"
#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerStateTable.h"
#include "player/display/CameraRegistry.h"
#include "player/display/CoreCamera.h"
#include "player/display/PlatformCamera.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/SettingsStore.h"

namespace tuvo {

namespace {

PlayerStateTable<CameraList>& cameraLists() { return PlayerStateTable<CameraList>::instance(); }

}  // namespace

CameraList::CameraList(CorePlayer* player) : player_(player) {
    if (FrameLoop* loop = player->frameLoop())
        loop->addService(this);
}

// Reads player_ again to leave the frame loop, so the list has to be destroyed while its player
// still exists.
CameraList::~CameraList() {
    destroyCameras();
    if (FrameLoop* loop = player_->frameLoop())
        loop->removeService(this);
}

std::string CameraList::chooseDefaultCamera() {
    // The stored choice names a display name; without one the first camera
    // that is not a capture driver's stand-in is chosen, and stored.
    SettingsStore* settings = player_->raz1()->settingsStore();
    OwnedCString stored(settings->getString("defaultcamera"));
    std::string wanted = stored ? stored.get() : "";
    for (CoreCamera* c : CameraRegistry::instance().cameras()) {
        std::string shown = c->platform() ? c->platform()->displayName() : std::string();
        // With a stored choice only an exact display name counts. If no camera bears it, the loop
        // runs out, "0" is returned and the stored choice stays as it was.
        if (!wanted.empty()) {
            if (shown == wanted)
                return c->name();
            continue;
        }
        std::string folded = shown;
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](unsigned char ch) { return char(std::tolower(ch)); });
        // Looks anywhere in the lower-cased name: "ATI Capture" is passed over, "USB Camera" is
        // taken.
        if (folded.find("vfw") == std::string::npos && folded.find("ati") == std::string::npos) {
            settings->setString("defaultcamera", shown.c_str(), player_->runningSwfVersion());
            return c->name();
        }
    }
    return "0";
}

PlayerCamera* CameraList::getPlayerCamera(const std::string& name, SecurityContext* context) {
    bool asDefault = name.empty();
    std::string wanted = name;
    if (asDefault) {
        // A default camera already handed out decides the name, so later default requests stay on
        // its device even if the stored choice has changed since.
        for (PlayerCamera* c : cameras_)
            if (c->isDefault() && !c->core()->name().empty()) {
                wanted = c->core()->name();
                break;
            }
        if (wanted.empty())
            wanted = chooseDefaultCamera();
    }
    CoreCamera* core = CameraRegistry::instance().find(wanted);
    if (!core)
        return nullptr;
    // Device, default flag and context must all agree. Asking for "0" and asking for the default
    // can therefore reach the same CoreCamera and still give two PlayerCameras, each with its own
    // serial.
    for (PlayerCamera* c : cameras_)
        if (c->core() == core && c->isDefault() == asDefault && c->context() == context)
            return c;
    auto* made = new PlayerCamera(player_, core, asDefault, context, nextSerial_++);
    cameras_.push_back(made);
    return made;
}

PlayerCamera* CameraList::find(uint64_t serial) const {
    for (PlayerCamera* c : cameras_)
        if (c->serial() == serial)
            return c;
    return nullptr;
}

void CameraList::destroyCameras() {
    std::vector<PlayerCamera*> gone;
    // The list is emptied before the first delete, so a lookup made while a camera is being
    // destroyed finds nothing.
    gone.swap(cameras_);
    for (PlayerCamera* c : gone)
        delete c;
}

void CameraList::scanCameras() { CameraRegistry::instance().rescan(); }

std::vector<std::string> CameraList::listCameraNames() {
    std::vector<std::string> out;
    for (CoreCamera* c : CameraRegistry::instance().cameras())
        out.push_back(c->platform() ? c->platform()->displayName() : std::string());
    return out;
}

void CameraList::detachEverywhere(DisplayNode* node) {
    for (PlayerCamera* c : cameras_)
        c->detachDisplay(node);
}

void CameraList::tick() { tickCameras(platformClock()->monotonicMillis()); }

bool CameraList::tickCameras(uint64_t nowMs) {
    // A handler may obtain cameras: those made during the pass wait.
    std::vector<PlayerCamera*> snapshot = cameras_;
    // In the loop below, tick stands to the left of the ||, so a camera that has shown a frame
    // does not keep the later ones from being ticked.
    bool shown = false;
    for (PlayerCamera* c : snapshot)
        if (find(c->serial()) == c)
            shown = c->tick(nowMs) || shown;
    return shown;
}

CameraList& cameraListOf(CorePlayer* player) {
    return cameraLists().of(player, [](CorePlayer* p) { return std::make_unique<CameraList>(p); });
}

void forgetCameras(CorePlayer* player) { cameraLists().take(player).reset(); }

}  // namespace tuvo
