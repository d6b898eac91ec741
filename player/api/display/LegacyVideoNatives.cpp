// The legacy Video object (native class 667, object kind 17): the script
// object of a video clip, over the clip node's embedded-video decoder and
// its definition's flags (bit 0 smoothing, bits 1 to 3 deblocking). A
// legacy Camera or NetStream attached shows its frames on the clip (the
// camera holds its capture while it does, the stream keeps the clip while
// it shows there); any other source only detaches.
#include <algorithm>

#include "player/api/media/CameraList.h"
#include "player/api/media/PlayerCamera.h"
#include "player/api/net/LegacyNetStream.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/display/VideoDecoder.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Natives.h"
#include "player/moviemodel/CharacterDef.h"

namespace tuvo {

// Named, not anonymous: the unity build puts this file beside the script
// display natives.
namespace legacyvideo {

enum VideoMethod : uintptr_t {
    kConstruct = 0,
    kAttachVideo = 1,
    kClear = 2,
    kGetWidth = 32,
    kGetHeight = 34,
    kGetSmoothing = 36,
    kSetSmoothing = 37,
    kGetDeblocking = 38,
    kSetDeblocking = 39,
};

CharacterDef* videoDefinition(DisplayNode* node) {
    return node && node->def && node->def->kind == kCharVideo ? node->def : nullptr;
}

}  // namespace legacyvideo

void raz1DispatchVideo(Raz1NativeCall& call) {
    using namespace legacyvideo;
    CorePlayer* player = call.player;
    Raz1Object* self = call.thisValue.object();
    if (call.methodNumber == kConstruct) {
        if (call.isConstruct && isPlainNativeReceiver(self))
            self->setKind(kRaz1KindVideo);
        return;
    }
    Raz1Object* clip = Raz1Natives::objectOfValue(call.thisValue);
    if (!clip || clip->kind() != kRaz1KindVideo)
        return;
    DisplayNode* node = clip->displayObject();
    CharacterDef* def = videoDefinition(node);
    VideoDecoder* decoder = node ? node->mediaSource() : nullptr;
    switch (call.methodNumber) {
    case kAttachVideo:
        if (node) {
            // The camera or stream that showed here goes first (as any
            // source does).
            cameraListOf(player).detachEverywhere(node);
            Raz1Value source = call.arg(0);
            if (!attachLegacyStreamVideo(player, source, node)) {
                detachLegacyStreamVideo(player, node);
                if (PlayerCamera* camera = call.argc >= 1 ? findPlayerCamera(player, source) : nullptr)
                    camera->attachDisplay(node);
            }
            node->markDirty(DisplayNode::kDirty);
        }
        return;
    case kClear:
        if (node)
            node->markDirty(DisplayNode::kDirty);
        return;
    case kGetWidth:
        if (decoder)
            call.result = player->newNumber(decoder->videoWidth());
        return;
    case kGetHeight:
        if (decoder)
            call.result = player->newNumber(decoder->videoHeight());
        return;
    case kGetSmoothing:
        if (def)
            call.result = Raz1Value::fromBool(def->payload.video.videoFlags & 1);
        return;
    case kSetSmoothing:
        // A false value clears the flag; a true one leaves it as it is.
        if (def && call.argc >= 1 && !player->toBoolean(call.args[0])) {
            def->payload.video.videoFlags = uint8_t(def->payload.video.videoFlags & ~1);
            node->freeRenderCache();
            node->markDirty(DisplayNode::kDirty);
        }
        return;
    case kGetDeblocking:
        if (def)
            call.result = player->newNumber((def->payload.video.videoFlags >> 1) & 7);
        return;
    case kSetDeblocking:
        if (def && call.argc >= 1) {
            int32_t level = std::clamp(player->toInteger(call.args[0]), 0, 7);
            def->payload.video.videoFlags = uint8_t((def->payload.video.videoFlags & ~0x0e) | level << 1);
        }
        return;
    default: return;
    }
}

}  // namespace tuvo
