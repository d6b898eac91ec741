// PlayerSettings: the player's settings and privacy interface. On this
// platform there is no settings panel, no per-domain storage prompt and no
// device privacy dialog, so every query has one fixed answer; callers
// across the player (containers, stage input, camera and microphone, shared
// objects, security contexts, stage layout, NetStream) ask it rather than
// assume the answer themselves.
#pragma once

#include <cstdint>

namespace tuvo {

class CorePlayer;
class VMCore;

class PlayerSettings {
public:
    explicit PlayerSettings(VMCore* core) : core_(core) {}
    PlayerSettings(const PlayerSettings&) = delete;
    PlayerSettings& operator=(const PlayerSettings&) = delete;

    // The shared-object size limit that means "no limit".
    static constexpr int32_t kNoSizeLimit = -2;

    VMCore* core() const { return core_; }

    // Hooks of player close, each tick and reset: nothing to do.
    void close() {}
    void tick() {}
    void reset() {}

    // Stage children the settings panel keeps for itself (none).
    int32_t reservedStageChildren() const { return 0; }
    bool settingsPanelShown() const { return false; }
    // Whether the user muted the camera or microphone.
    bool deviceMuted() const { return false; }
    // The storage limit of a domain's shared objects, in bytes.
    int32_t sharedObjectSizeLimit(const char* domain) const {
        (void)domain;
        return kNoSizeLimit;
    }
    // Local security settings (none recorded).
    int32_t localSecuritySettings() const { return 0; }
    // The settings object stage layout consults.
    PlayerSettings* settingsObject() { return this; }
    // Stream limits of NetStream commands (none).
    int32_t streamLimits() const { return 0; }

private:
    VMCore* core_;
};

// The player's settings interface, made with its legacy state.
PlayerSettings& playerSettingsOf(CorePlayer* player);

}  // namespace tuvo
