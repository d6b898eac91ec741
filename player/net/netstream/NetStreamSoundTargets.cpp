// The clips a stream's sound plays through (a legacy clip's attachAudio):
// the first one's own sound transform, which its Sound object's setVolume,
// setPan and setTransform write, goes to the stream's sound output after
// the stream's transform.
#include <algorithm>

#include "player/display/DisplayNode.h"
#include "player/movie/StreamSound.h"
#include "player/moviemodel/Timeline.h"
#include "player/net/netstream/NetStreamCore.h"

namespace tuvo {

void NetStreamCore::attachSoundTarget(DisplayNode* node) {
    if (!node)
        return;
    if (!soundTargetOf(node))
        soundTargets_.push_back(node);
    routeSoundTarget();
}

void NetStreamCore::detachSoundTarget(DisplayNode* node) {
    std::erase(soundTargets_, node);
    routeSoundTarget();
}

bool NetStreamCore::soundTargetOf(const DisplayNode* node) const {
    return std::find(soundTargets_.begin(), soundTargets_.end(), node) != soundTargets_.end();
}

void NetStreamCore::routeSoundTarget() {
    std::optional<CoreSoundTransform> target;
    if (!soundTargets_.empty()) {
        DisplayNode* node = soundTargets_.front();
        auto* t = static_cast<Timeline*>(node->timeline);
        // A clip that was removed has no sounds of its own any more.
        if (t && t->node == node && !t->destroyed)
            target = CoreSoundTransform::fromParts(streamSoundState(*t)->transform);
    }
    audio_.setTargetTransform(target);
}

}  // namespace tuvo
