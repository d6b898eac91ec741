// The legacy Transform (native class 1106), a live view on one clip's
// matrix, colour transform and stage bounds kept through the clip's target
// reference (a replaced clip is found again by its path), and the older
// colour control (class 700), which reaches the clip named by its own
// "target" property.
#include <string>

#include "player/api/display/LegacyClipContext.h"
#include "player/api/display/NodeGeometry.h"
#include "player/base/CStringHelpers.h"
#include "player/base/ColorTransform.h"
#include "player/base/NumericHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/display/LegacyDisplayProperties.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1Geometry.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Natives.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/security/SecurityContext.h"

namespace tuvo {

// Named, not anonymous: the unity build puts this file beside the script
// display natives.
namespace legacytransform {

enum TransformMethod : uintptr_t {
    kConstruct = 0,
    kGetMatrix = 101,
    kSetMatrix = 102,
    kGetConcatenatedMatrix = 103,
    kGetColorTransform = 105,
    kSetColorTransform = 106,
    kGetConcatenatedColorTransform = 107,
    kGetPixelBounds = 109,
};

enum ColorMethod : uintptr_t {
    kSetRgb = 0,
    kSetTransform = 1,
    kGetRgb = 2,
    kGetTransform = 3,
};

DisplayNode* transformNode(Raz1Object* self) {
    if (!self || self->kind() != kRaz1KindTransform || !self->nativeData())
        return nullptr;
    Raz1Object* clip = reinterpret_cast<Raz1TargetRef*>(self->nativeData())->resolve(TargetAccess::Check);
    return clip ? clip->displayObject() : nullptr;
}

void construct(Raz1NativeCall& call, Raz1Object* self) {
    if (!call.isConstruct || !isPlainNativeReceiver(self) || call.argc != 1 || !call.args[0].isClip()) {
        call.thisValue = Raz1Value::undefined();
        return;
    }
    Raz1TargetRef* ref = call.args[0].clipRef();
    Raz1Object* clip = ref ? ref->resolve(TargetAccess::Skip) : nullptr;
    if (!clip)
        return;
    self->setKind(kRaz1KindTransform);
    self->setNativeDataRef(clip->targetRef());
    self->setNativeHandler(&Raz1Geometry::keepNativeData);
}

SCXFORM concatenatedColorTransform(const DisplayNode* node) {
    SCXFORM t = node->colorTransform();
    for (const DisplayNode* p = node->parent; p; p = p->parent)
        SCXFORM::concat(t, p->colorTransform(), t);
    return t;
}

// The clip the colour control's "target" names from the calling clip.
DisplayNode* colorTarget(Raz1NativeCall& call, Raz1Object* self) {
    CorePlayer* player = call.player;
    Raz1Value target;
    if (!self || !player->raz1()->getMemberByName(self, "target", &target, 0, nullptr) || target.isUndefined())
        return nullptr;
    DisplayNode* node = target.toDisplayObject();
    if (!node) {
        auto* calling = static_cast<const Timeline*>(call.callingClip);
        OwnedCString path(player->raz1()->toCString(target));
        node = findTarget(player, calling ? static_cast<DisplayNode*>(calling->node) : nullptr, path.get());
    }
    // A clip of the runtime's own privileged content is out of reach of any
    // other root content.
    Timeline* clip = node ? static_cast<Timeline*>(node->timeline) : nullptr;
    SecurityContext* owner = clip && clip->node == node ? legacyClipContext(clip) : nullptr;
    if (owner && owner->hasPrivilegedRealm() && owner != player->contentContexts().rootContext())
        return nullptr;
    return node;
}

void storeColorTransform(DisplayNode* node, SCXFORM t) {
    t.updateFlags();
    node->setColorTransform(t);
    markChangedByScript(node);
}

}  // namespace legacytransform

void raz1DispatchTransform(Raz1NativeCall& call) {
    using namespace legacytransform;
    CorePlayer* player = call.player;
    Raz1Object* self = call.thisValue.object();
    if (call.methodNumber == kConstruct) {
        construct(call, self);
        return;
    }
    DisplayNode* node = transformNode(self);
    if (!node)
        return;
    switch (call.methodNumber) {
    case kGetMatrix: call.result = Raz1Geometry::newMatrix(player, node->matrix); return;
    case kSetMatrix: {
        SMATRIX m;
        if (call.argc < 1 || !player->raz1()->toMatrix(call.args[0], &m))
            return;
        node->setMatrixFromScript(m);
        markChangedByScript(node);
        return;
    }
    case kGetConcatenatedMatrix: call.result = Raz1Geometry::newMatrix(player, nodeToStageMatrix(node)); return;
    case kGetColorTransform: call.result = Raz1Geometry::newColorTransform(player, node->colorTransform()); return;
    case kSetColorTransform: {
        double values[8];
        if (call.argc < 1 || !player->raz1()->toColorTransform(call.args[0], values))
            return;
        storeColorTransform(node, Raz1Geometry::colorTransformOf(values));
        return;
    }
    case kGetConcatenatedColorTransform:
        call.result = Raz1Geometry::newColorTransform(player, concatenatedColorTransform(node));
        return;
    case kGetPixelBounds: {
        SRECT r = globalBounds(node);
        if (r.isEmpty())
            r = {0, 0, 0, 0};
        call.result = Raz1Geometry::newRectangle(player, r.xmin / 20, r.ymin / 20, (r.xmax - r.xmin) / 20,
                                                 (r.ymax - r.ymin) / 20);
        return;
    }
    default: return;
    }
}

void raz1DispatchColor(Raz1NativeCall& call) {
    using namespace legacytransform;
    CorePlayer* player = call.player;
    Raz1Object* self = call.thisValue.object();
    DisplayNode* node = colorTarget(call, self);
    if (!node)
        return;
    SCXFORM t = node->colorTransform();
    switch (call.methodNumber) {
    case kSetRgb: {
        if (call.argc < 1)
            return;
        uint32_t rgb = uint32_t(player->raz1()->toInteger(call.args[0]));
        t.redMultiplier = t.greenMultiplier = t.blueMultiplier = 0;
        t.redOffset = int16_t((rgb >> 16) & 0xFF);
        t.greenOffset = int16_t((rgb >> 8) & 0xFF);
        t.blueOffset = int16_t(rgb & 0xFF);
        storeColorTransform(node, t);
        return;
    }
    case kSetTransform: {
        Raz1Object* o = call.argc >= 1 ? player->raz1()->toObject(call.args[0]) : nullptr;
        if (!o)
            return;
        struct Channel {
            const char* multiplierName;
            const char* offsetName;
            int16_t* multiplier;
            int16_t* offset;
        } channels[] = {{"ra", "rb", &t.redMultiplier, &t.redOffset},
                        {"ga", "gb", &t.greenMultiplier, &t.greenOffset},
                        {"ba", "bb", &t.blueMultiplier, &t.blueOffset},
                        {"aa", "ab", &t.alphaMultiplier, &t.alphaOffset}};
        for (Channel& c : channels) {
            Raz1Value v;
            if (player->raz1()->getMemberByName(o, c.multiplierName, &v, 0, nullptr))
                *c.multiplier = int16_t(saturatingToInt32(truncateToward0(player->raz1()->toNumber(v) * 256 / 100)));
            if (player->raz1()->getMemberByName(o, c.offsetName, &v, 0, nullptr))
                *c.offset = int16_t(player->raz1()->toInteger(v));
        }
        storeColorTransform(node, t);
        return;
    }
    case kGetRgb:
        call.result = player->raz1()->newNumber(double((t.redOffset << 16) | (t.greenOffset << 8) | t.blueOffset));
        return;
    case kGetTransform: {
        Raz1Object* o = player->raz1()->newObject();
        if (!o)
            return;
        player->raz1()->attachGlobalClass(o, "Object", Raz1PlayerState::ProtoLink::Visible);
        o->setMemberNumber("ra", t.redMultiplier * 100 / 256.0);
        o->setMemberNumber("rb", t.redOffset);
        o->setMemberNumber("ga", t.greenMultiplier * 100 / 256.0);
        o->setMemberNumber("gb", t.greenOffset);
        o->setMemberNumber("ba", t.blueMultiplier * 100 / 256.0);
        o->setMemberNumber("bb", t.blueOffset);
        o->setMemberNumber("aa", t.alphaMultiplier * 100 / 256.0);
        o->setMemberNumber("ab", t.alphaOffset);
        call.result = Raz1Value::fromObject(o);
        return;
    }
    default: return;
    }
}

}  // namespace tuvo
