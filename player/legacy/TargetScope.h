// A target scope: for the duration of a legacy call or native operation
// that runs in another movie's context, that movie becomes the player's
// current movie (its version and case rule apply to names) and target.
// Exit restores the previous state on every path.
#pragma once

#include <cstdint>

namespace tuvo {

class CorePlayer;

class TargetScope {
public:
    TargetScope() = default;
    TargetScope(CorePlayer* player, const void* movie, int32_t swfVersion) { enter(player, movie, swfVersion); }
    ~TargetScope() { exit(); }
    TargetScope(const TargetScope&) = delete;
    TargetScope& operator=(const TargetScope&) = delete;

    void enter(CorePlayer* player, const void* movie, int32_t swfVersion);
    void exit();

private:
    CorePlayer* player_ = nullptr;
    const void* savedMovie_ = nullptr;
    const void* savedTarget_ = nullptr;
    int32_t savedVersion_ = 0;
    bool active_ = false;
};

}  // namespace tuvo
