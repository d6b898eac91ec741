// The 22 numbered properties of legacy clips (_x to _ymouse), read and
// written by index on the clip's display node and timeline, and the
// quality names the _quality and _highquality properties share with the
// stage. Numbers are pixels, percent and degrees; the node keeps twips,
// 8.8 multipliers and its legacy transform cache.
#include "player/api/display/LegacyClipProperties.h"

#include <cmath>
#include <cstring>
#include <string>

#include "player/api/display/NodeGeometry.h"
#include "player/base/CStringHelpers.h"
#include "player/base/ColorTransform.h"
#include "player/base/FloorHook.h"
#include "player/base/NumericHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/StageAccess.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/display/StageQuality.h"
#include "player/display/StageView.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "player/movie/ClipPropertyHooks.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/sound/PlayerSoundState.h"
#include "player/text/field/BoundTextFields.h"

namespace tuvo {

namespace legacyproperties {

using namespace clipproperties;

// A name's position here is its property number, so the order has to agree with the constants the
// switches below use: _alpha is 6, _rotation 10 and _ymouse 21.
const char* const kPropertyNames[kPropertyCount] = {
    "_x",          "_y",     "_xscale",      "_yscale",    "_currentframe", "_totalframes",  "_alpha",
    "_visible",    "_width", "_height",      "_rotation",  "_target",       "_framesloaded", "_name",
    "_droptarget", "_url",   "_highquality", "_focusrect", "_soundbuftime", "_quality",      "_xmouse",
    "_ymouse"};

// The name of a numbered property, or null past the last.
const char* legacyPropertyName(int32_t index) {
    return index >= 0 && index < kPropertyCount ? kPropertyNames[index] : nullptr;
}

// The stage quality bits: the level in bits 0-2, best 0x10.
constexpr uint32_t kQualityLevelMask = 0x07;
constexpr uint32_t kQualityBest = 0x10;

// Folds only A to Z, whatever the locale, so bytes of non-ASCII characters must match exactly.
// Both strings must end in a zero byte; a shorter one fails where its zero meets the other's
// character.
bool equalsIgnoringAsciiCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? char(*a + 32) : *a;
        char y = *b >= 'A' && *b <= 'Z' ? char(*b + 32) : *b;
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

// A timeline counts only when its own node pointer leads back to this node. Otherwise the answer
// is null, and the callers refuse the clip.
Timeline* timelineOf(DisplayNode* node) {
    Timeline* t = node ? static_cast<Timeline*>(node->timeline) : nullptr;
    return t && t->node == node ? t : nullptr;
}

// Degrees into -180..180.
double normalizedRotation(double degrees) {
    // fmod keeps the sign and leaves less than one turn, so a single correction is enough: 270
    // becomes -90, -190 becomes 170, and 540 becomes 180, which stays.
    double d = std::fmod(degrees, 360.0);
    return d > 180 ? d - 360 : d < -180 ? d + 360 : d;
}

Raz1Value textValue(CorePlayer* player, const std::string& text) { return player->raz1()->newString(text.c_str()); }

}  // namespace legacyproperties

int32_t propertyIndexOf(Raz1Value name) {
    using namespace legacyproperties;
    // Every name in the table starts with an underscore, so other names are turned away before a
    // UTF-8 copy is made and the table is searched.
    WideString* s = name.string();
    if (!s || s->length() == 0 || s->chars()[0] != u'_')
        return -1;
    OwnedCString text(s->toUtf8Copy());
    for (int32_t i = 0; i < kPropertyCount; ++i)
        if (equalsIgnoringAsciiCase(text.get(), legacyPropertyName(i)))
            return i;
    return -1;
}

const char* qualityName(CorePlayer* player) {
    uint32_t q = player->frameSettings().stageQuality();
    // The mask drops the best bit, which matters only at level 2: 0x12 is BEST and 0x02 is HIGH.
    // Levels 5 to 7 have no name and give null.
    switch (q & legacyproperties::kQualityLevelMask) {
    case 0: return "LOW";
    case 1: return "MEDIUM";
    case 2: return q & legacyproperties::kQualityBest ? "BEST" : "HIGH";
    case 3: return "8X8";
    case 4: return "16X16";
    default: return nullptr;
    }
}

bool setQualityByName(CorePlayer* player, const char* name) {
    return setStageQualityByName(player->displayList(), name);
}

// The node must not be null. A property that is not a number, such as _name, falls to the default
// and answers 1, so getPropertyByIndex handles those before it calls here.
double numericPropertyValue(CorePlayer* player, DisplayNode* node, int32_t index) {
    using namespace legacyproperties;
    switch (index) {
    // A pixel is 20 twips, and dividing by 20.0 keeps the fraction: 250 twips read as 12.5.
    case kX: return node->matrix.tx / 20.0;
    case kY: return node->matrix.ty / 20.0;
    // Scales and rotation are read from values the node keeps beside its matrix, not worked out of
    // the matrix.
    case kXScale: return node->xScalePercent;
    case kYScale: return node->yScalePercent;
    // A multiplier of 256 is 100 percent, so 128 reads as 50.
    case kAlpha: return node->colorTransform().alphaMultiplier * 100 / 256.0;
    case kVisible: return node->flags & DisplayNode::kVisible ? 1 : 0;
    case kWidth:
    case kHeight: {
        // The box is measured in the parent's space with strokes included, so the clip's own scale
        // and rotation count in its width and height.
        SRECT r = boundsInParent(node, StrokeBounds::Include);
        if (r.isEmpty())
            return 0;
        return (index == kWidth ? r.xmax - r.xmin : r.ymax - r.ymin) / 20.0;
    }
    case kRotation: return normalizedRotation(node->rotationDegrees);
    case kXMouse:
    case kYMouse: {
        // The pointer is answered in the node's own coordinates, or as 0 when it cannot be mapped
        // into them.
        SPOINT local;
        if (!pointerInNode(node, player->displayList(), &local))
            return 0;
        return (index == kXMouse ? local.x : local.y) / 20.0;
    }
    case 22:
    case 23:
    case 24:
    case 25: return 0;
    default: return 1;
    }
}

// The result starts as undefined, so a refused read leaves that in out. A true return means the
// property exists for the clip, not that it has a value.
bool getPropertyByIndex(CorePlayer* player, Raz1Object* clip, int32_t index, Raz1Value* out) {
    using namespace legacyproperties;
    *out = Raz1Value::undefined();
    DisplayNode* node = clip ? clip->displayObject() : nullptr;
    Timeline* t = timelineOf(node);
    SwfMovie* movie = t ? static_cast<SwfMovie*>(t->root) : nullptr;
    if (!node || !movie || index < 0 || index >= kPropertyCount)
        return false;
    // Buttons and text fields have no frames and no drop target.
    bool framed = clip->kind() != kRaz1KindTextField && clip->kind() != kRaz1KindButton;
    // For a button or text field these four succeed with undefined. This has to come before the
    // second switch, which would read the frame numbers from the timeline.
    switch (index) {
    case kCurrentFrame:
    case kTotalFrames:
    case kFramesLoaded:
    case kDropTarget:
        if (!framed)
            return true;
        break;
    default: break;
    }
    switch (index) {
    // The timeline counts frames from 0 and scripts count from 1.
    case kCurrentFrame: *out = player->raz1()->newNumber(t->currentFrame + 1); return true;
    case kTotalFrames:
    case kFramesLoaded: *out = player->raz1()->newNumber(t->frameCount); return true;
    case kVisible: *out = Raz1Value::fromBool(node->flags & DisplayNode::kVisible); return true;
    case kTarget: *out = textValue(player, targetPathOf(player, node, '/')); return true;
    case kName: *out = textValue(player, node->name); return true;
    case kDropTarget: {
        StageAccess* stage = player->mainStage();
        *out = textValue(player, stage ? stage->dropTargetPathOf(node) : std::string());
        return true;
    }
    case kUrl: *out = textValue(player, movie->url); return true;
    case kHighQuality: {
        uint32_t q = player->frameSettings().stageQuality();
        // 0x12 reads as 2 and 0x02 as 1; every other level reads as 0, 8X8 and 16X16 included.
        bool high = (q & kQualityLevelMask) == 2;
        *out = player->raz1()->newNumber(high && (q & kQualityBest) ? 2 : high ? 1 : 0);
        return true;
    }
    case kFocusRect: {
        // The setting has three states: a negative mode means unset and reads as null, 0 as false,
        // and a positive mode as true.
        int32_t mode = node->focusRect();
        *out = mode < 0 ? Raz1Value::null() : Raz1Value::fromBool(mode != 0);
        return true;
    }
    case kSoundBufTime: {
        *out = player->raz1()->newNumber(player->sound().bufferTimeMs / 1000);
        return true;
    }
    case kQuality: {
        const char* name = qualityName(player);
        *out = name ? player->raz1()->newString(name) : Raz1Value::null();
        return true;
    }
    default: *out = player->raz1()->newNumber(numericPropertyValue(player, node, index)); return true;
    }
}

// Cases that break reach the shared end, which marks the node dirty and script-controlled. Cases
// that return leave both alone, as quality and sound buffer time do because they belong to the
// player and not to the node.
void setNumericProperty(CorePlayer* player, DisplayNode* node, int32_t index, double value) {
    using namespace legacyproperties;
    switch (index) {
    case kX:
    case kY: {
        // Fractions of a twip are cut towards zero: 10.57 pixels are 211.4 twips and are stored as
        // 211. NaN becomes 0 here, though writes through setNumericPropertyChecked never bring
        // one.
        int32_t twips = std::isnan(value) ? 0 : saturatingToInt32(truncateToward0(value * 20));
        int32_t& slot = index == kX ? node->matrix.tx : node->matrix.ty;
        // Writing the position the node already has ends here, so it neither marks the node dirty
        // nor makes it script-controlled.
        if (slot == twips)
            return;
        slot = twips;
        break;
    }
    // Scale, size and rotation go through the node instead of straight into its matrix, because
    // reads of scale and rotation use separate fields that a bare matrix write would leave old.
    case kXScale: node->setTransformProperty(DisplayNode::kPropXScale, value); break;
    case kYScale: node->setTransformProperty(DisplayNode::kPropYScale, value); break;
    case kWidth:
    case kHeight:
        // A negative size is ignored and the node stays unmarked.
        if (value < 0)
            return;
        node->setTransformProperty(index == kWidth ? DisplayNode::kPropWidth : DisplayNode::kPropHeight, value);
        break;
    case kRotation: node->setTransformProperty(DisplayNode::kPropRotation, value); break;
    case kAlpha: {
        SCXFORM t = node->colorTransform();
        // Percent become 256ths, cut towards zero, so a value may not read back exactly: 33 gives
        // 84.48, is stored as 84 and reads as 32.8125.
        int16_t multiplier = int16_t(saturatingToInt32(truncateToward0(std::isnan(value) ? 0 : value * 2.56)));
        if (t.alphaMultiplier == multiplier)
            break;
        // t is a copy, so the node changes only at setColorTransform, which must come after the
        // multiplier and the flags are set.
        t.alphaMultiplier = multiplier;
        t.updateFlags();
        node->setColorTransform(t);
        break;
    }
    case kVisible:
        if (value != 0)
            node->flags |= DisplayNode::kVisible;
        else
            node->flags &= ~uint32_t(DisplayNode::kVisible);
        break;
    case kHighQuality: {
        // 1 is the high level (where reading it back answers 1), above 1.5
        // the best.
        uint32_t bits = value == 0 ? 0 : value > 1.5 ? (2 | kQualityBest) : 2;
        // Without a display list the new quality is not stored at all. With one, the view is laid
        // out again under its present flags, so that the new anti-aliasing takes effect.
        if (DisplayList* list = player->displayList()) {
            player->frameSettings().setStageQuality(bits);
            list->layoutStageView(list->viewFlags, qualityAntiAliasShift(bits));
        }
        return;
    }
    case kSoundBufTime: soundStateOf(player).bufferTimeMs = saturatingToInt32(truncateToward0(value)) * 1000; return;
    default: return;
    }
    node->markDirty(DisplayNode::kDirty);
    node->flags |= DisplayNode::kScriptControlled;
}

int32_t setPropertyByIndex(CorePlayer* player, Raz1Object* clip, int32_t index, Raz1Value* value) {
    using namespace legacyproperties;
    DisplayNode* node = clip ? clip->displayObject() : nullptr;
    Timeline* t = timelineOf(node);
    if (!node || !t || !t->root || index < 0 || index >= kPropertyCount)
        return 0;
    switch (index) {
    // These eight can only be read.
    case kTarget:
    case kDropTarget:
    case kUrl:
    case kCurrentFrame:
    case kTotalFrames:
    case kFramesLoaded:
    case kXMouse:
    case kYMouse: return 0;
    case kName: {
        if (value->isNull())
            return 0;
        OwnedCString text(player->raz1()->toCString(*value));
        node->name = text.get();
        node->flags |= DisplayNode::kNamed;
        // References to the clip and the clips below it, and the fields
        // bound there, go by paths through its name.
        clearNameBindings(player, node);
        // Both calls come after the new name is stored, so that paths looked up from here on use
        // it.
        rebindTextVariables(player, node);
        return 1;
    }
    case kFocusRect:
        // Null and undefined store -1, the unset state, which getPropertyByIndex reads back as
        // null.
        node->setFocusRect(value->isNullOrUndefined() ? -1 : player->raz1()->toBoolean(*value) ? 1 : 0);
        return 1;
    case kQuality: {
        OwnedCString text(player->raz1()->toCString(*value));
        return setQualityByName(player, text.get()) ? 1 : 0;
    }
    default: return setNumericPropertyChecked(player, clip, index, player->raz1()->toNumber(*value)) ? 1 : 0;
    }
}

// NaN has to be stopped here because setNumericProperty would turn it into 0 for a position or
// alpha. The index is not checked: one that cannot be written falls through there without effect.
bool setNumericPropertyChecked(CorePlayer* player, Raz1Object* clip, int32_t index, double value) {
    DisplayNode* node = clip ? clip->displayObject() : nullptr;
    Timeline* t = legacyproperties::timelineOf(node);
    if (!node || !t || !t->root || std::isnan(value))
        return false;
    setNumericProperty(player, node, index, value);
    return true;
}

namespace {

// These objects are built during static initialization and tie the hooks to the functions above.
// Nothing else here names them, and a function's signature has to change together with its hook.
const FloorHookProvider provideClipPropertyIndex(clipPropertyIndex, &propertyIndexOf);
const FloorHookProvider provideClipPropertyRead(readClipProperty, &getPropertyByIndex);
const FloorHookProvider provideClipPropertyWrite(writeClipProperty, &setPropertyByIndex);
// The two node hooks take a node directly and so skip the clip, movie and NaN checks of the clip
// functions; their callers must bring a node that is not null.
const FloorHookProvider provideNodePropertyRead(readNodeProperty, &numericPropertyValue);
const FloorHookProvider provideNodePropertyWrite(writeNodeProperty, &setNumericProperty);
const FloorHookProvider provideStageQualityName(stageQualityName, &qualityName);

}  // namespace

}  // namespace tuvo
