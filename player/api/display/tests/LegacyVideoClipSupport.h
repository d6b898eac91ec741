// A video clip of the legacy tests: a node of an embedded-video definition
// (no frame decoded yet) and its clip object, held counted by the caller.
#pragma once

#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/display/VideoDecoder.h"
#include "player/legacy/Raz1Object.h"
#include "player/moviemodel/CharacterDef.h"

namespace tuvo::test {

inline Raz1ClipObject* makeLegacyVideoClip(CorePlayer* player, DisplayNode** nodeOut = nullptr) {
    auto* node = new (player->collector(), AllocWithPointers) DisplayNode();
    CharacterDef* def = CharacterDef::create();
    def->init(nullptr, 65527, kCharVideo, 0);
    def->flags |= CharacterDef::kPrivateCopy;
    def->payload.video.lastDecodedFrame = VideoDecoder::kNoFrame;
    node->adoptDefinition(def);
    Raz1ClipObject* clip = Raz1ClipObject::makeClipScriptObject(player, node);
    clip->incrementRef();
    if (nodeOut)
        *nodeOut = node;
    return clip;
}

}  // namespace tuvo::test
