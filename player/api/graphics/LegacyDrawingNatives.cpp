// The legacy drawing methods of clips (native class 901): fills, line
// styles, pen moves, lines and curves recorded into the clip node's
// GraphicsRecorder, the same recorder the script Graphics draws into, and
// the clip's scale-9 grid. Coordinates arrive in pixels and are recorded in
// twips. Every failure is silent: the call records nothing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "player/api/display/Raz1MovieClipNatives.h"
#include "player/base/CStringHelpers.h"
#include "player/base/DrawingPathSink.h"
#include "player/base/NumericHelpers.h"
#include "player/base/geom/Scale9Mapping.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/LegacyDisplayProperties.h"
#include "player/display/NodeBounds.h"
#include "player/image/BitmapDataCore.h"
#include "player/legacy/Raz1Geometry.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Natives.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {

namespace {

// The values are the method numbers that raz1DispatchDrawing compares with call.methodNumber, so
// they must keep matching the numbers the calls carry. The number 10 has no name and ends in the
// dispatcher's default case, which records nothing.
enum LegacyDrawingMethod : uintptr_t {
    kCreateEmptyClip = 0,
    kBeginFill = 1,
    kBeginGradientFill = 2,
    kMoveTo = 3,
    kLineTo = 4,
    kCurveTo = 5,
    kLineStyle = 6,
    kEndFill = 7,
    kClear = 8,
    kLineGradientStyle = 9,
    kBeginBitmapFill = 11,
    kGetScale9Grid = 12,
    kSetScale9Grid = 13,
};

// The colour the recorder takes for a fill that is switched off.
constexpr uint32_t kNoFill = 0xFFFFFFFFu;
// A gradient of SWF 7 content has at most 8 entries, of later content 16.
constexpr int32_t kMaxEntriesBefore8 = 8;
// Also the size of the stack tables in gradientStyle, so the entry count must never be clamped to
// more than this.
constexpr int32_t kMaxEntries = 16;
// Gradient space: a square of 32768 units centred on the origin.
constexpr double kGradientSquare = 32768;

// A pixel coordinate in twips: truncated, saturated, NaN as 0.
int32_t twipsOf(CorePlayer* player, Raz1Value v) {
    // 1.5 pixels become 30 twips. 0.07 gives 1.4 and is cut to 1, and -0.07 becomes -1, because
    // truncation goes toward zero on both sides. NaN is sorted out before the conversion to an
    // integer.
    double d = player->raz1()->toNumber(v) * 20;
    return std::isnan(d) ? 0 : saturatingToInt32(truncateToward0(d));
}

// An alpha in percent: integers up to SWF 7, numbers from 8.
double alphaOf(CorePlayer* player, Raz1Value v, int32_t version) {
    // An alpha of 50.7 therefore counts as 50 in SWF 7 content and as 50.7 from version 8.
    return version <= 7 ? double(player->raz1()->toInteger(v)) : player->raz1()->toNumber(v);
}

// The returned string is a copy made before the owning wrapper goes out of scope, so callers need
// not free anything.
std::string textOf(CorePlayer* player, Raz1Value v) {
    OwnedCString text(player->raz1()->toCString(v));
    return text.get();
}

// The numbers of an object's members; false when any is missing.
bool readMembers(CorePlayer* player, Raz1Object* o, std::initializer_list<const char*> names, double* out) {
    // Stops at the first missing name, with the earlier entries of out already written, so callers
    // may use out only after a true result. A null object fails at the first name.
    for (const char* name : names) {
        Raz1Value v;
        if (!o || !player->raz1()->getMemberByName(o, name, &v, 0, nullptr))
            return false;
        *out++ = player->raz1()->toNumber(v);
    }
    return true;
}

// Unlike readMembers, this hands back the raw value, so the caller can choose how to convert it. A
// null object counts as having no members.
bool hasMember(CorePlayer* player, Raz1Object* o, const char* name, Raz1Value* out) {
    return o && player->raz1()->getMemberByName(o, name, out, 0, nullptr);
}

// A matrix of the coefficients in the node's number rules.
SMATRIX matrixOf(DisplayNode* node, double a, double b, double c, double d, int32_t tx, int32_t ty) {
    // The node's rules pick the number format: floating for Swf8, fixed for all others. The
    // translation is passed first to setFromDoubles and must already be in twips.
    SMATRIX m;
    m.mode = node->rules() == PlayerRules::Swf8 ? kMatrixFloat : kMatrixFixed;
    m.setFromDoubles(tx, ty, a, b, c, d);
    return m;
}

// The gradient matrix of argument 4: a matrix (a, b, c, d, tx, ty), a box
// (matrixType "box": x, y, w, h, r) or the 3 by 3 form (a, b, d, e, g, h).
bool gradientMatrix(CorePlayer* player, DisplayNode* node, Raz1Value value, SMATRIX* out) {
    Raz1Object* o = value.isObject() ? value.object() : nullptr;
    double m[6];
    // The forms are tried in order, so an object with all six of these members is taken as a plain
    // matrix even if it also has a matrixType. Its a to d are used unscaled; only the translation
    // goes from pixels to twips.
    if (readMembers(player, o, {"a", "b", "c", "d", "tx", "ty"}, m)) {
        *out = matrixOf(node, m[0], m[1], m[2], m[3], saturatingToInt32(m[4] * 20), saturatingToInt32(m[5] * 20));
        return true;
    }
    Raz1Value type;
    // Once matrixType exists, the object must be a complete box. A different type or a missing
    // member fails the call instead of trying the 3 by 3 form.
    if (hasMember(player, o, "matrixType", &type)) {
        double box[5];
        if (textOf(player, type) != "box" || !readMembers(player, o, {"x", "y", "w", "h", "r"}, box))
            return false;
        SMATRIX rotation;
        // The member r is in radians, so half of pi becomes 90 degrees.
        rotation.setRotationDegrees(float(box[4] * 180 / M_PI));
        // Scales the gradient square to the size of the box: a width of 100 gives 2000 / 32768,
        // which makes the square 2000 twips wide.
        SMATRIX scale = matrixOf(node, box[2] * 20 / kGradientSquare, 0, 0, box[3] * 20 / kGradientSquare, 0, 0);
        SMATRIX::concat(rotation, scale, *out);
        // The square is centred on the origin, so the translation is the middle of the box: x 10
        // and w 100 give (10 + 50) * 20 = 1200 twips. It is set after concat, which writes the
        // whole matrix.
        out->tx = saturatingToInt32((box[0] + box[2] / 2) * 20);
        out->ty = saturatingToInt32((box[1] + box[3] / 2) * 20);
        return true;
    }
    if (!readMembers(player, o, {"a", "b", "d", "e", "g", "h"}, m))
        return false;
    // In the 3 by 3 form the coefficients are pixel sizes of the gradient square, so they take the
    // same 20 / 32768 factor as a box's width and height.
    const double k = 20 / kGradientSquare;
    *out = matrixOf(node, m[0] * k, m[1] * k, m[2] * k, m[3] * k, saturatingToInt32(m[4] * 20),
                    saturatingToInt32(m[5] * 20));
    return true;
}

void gradientStyle(Raz1NativeCall& call, DisplayNode* node, GraphicsRecorder& g, FillTarget target) {
    CorePlayer* player = call.player;
    int32_t version = player->runningSwfVersion();
    // Without a type, a fill is switched off, while a line gradient call leaves the line style as
    // it was.
    if (call.argc == 0 || call.args[0].isUndefined()) {
        if (target == FillTarget::Fill)
            g.beginFill(node, kNoFill, 100);
        return;
    }
    // Up to SWF 7 exactly five arguments are accepted, so the spread, colour space and focal
    // arguments below are only reached from version 8.
    if (version <= 7 ? call.argc != 5 : (call.argc < 5 || call.argc > 8))
        return;
    int32_t flags = 0;
    if (call.argc > 5) {
        std::string spread = textOf(player, call.args[5]);
        flags |= spread == "reflect" ? kGradientSpreadReflect : spread == "repeat" ? kGradientSpreadRepeat : 0;
    }
    if (call.argc > 6 && textOf(player, call.args[6]) == "linearRGB")
        flags |= kGradientLinearRgb;
    std::string type = textOf(player, call.args[0]);
    GradientShapeKind shape;
    if (type == "radial") {
        shape = GradientShapeKind::Radial;
        if (call.argc == 8) {
            // The focal point is stored in steps of 1/255: 0.5 becomes 127, and -2 is clamped to
            // -255. NaN and range are dealt with before the cast, since converting such a double
            // to int32_t is undefined.
            double focal = truncateToward0(player->raz1()->toNumber(call.args[7]) * 255);
            int32_t f = std::isnan(focal) ? 0 : int32_t(std::clamp(focal, -255.0, 255.0));
            // A negative number has all its high bits set; the mask keeps them from overwriting
            // the spread and colour space flags.
            flags |= f & kGradientFocalMask;
        }
    } else if (type == "linear") {
        shape = GradientShapeKind::Linear;
    } else {
        return;
    }
    Raz1Object* colors = call.args[1].object();
    Raz1Object* alphas = call.args[2].object();
    Raz1Object* ratios = call.args[3].object();
    if (!colors || !alphas || !ratios || !call.args[4].isObject())
        return;
    int32_t length = colors->getLength();
    // Lists of unequal length drop the whole call, whereas lists that are too long are merely cut:
    // 20 entries become 16, or 8 up to SWF 7.
    if (alphas->getLength() != length || ratios->getLength() != length)
        return;
    int32_t count = std::clamp(length, 0, version <= 7 ? kMaxEntriesBefore8 : kMaxEntries);
    uint32_t colorTable[kMaxEntries], ratioTable[kMaxEntries];
    double alphaTable[kMaxEntries];
    for (int32_t i = 0; i < count; ++i) {
        Raz1Value c, a, r;
        colors->getElement(i, &c);
        alphas->getElement(i, &a);
        ratios->getElement(i, &r);
        // Up to SWF 7 an entry that isn't a number counts as 0, even a string of digits. Later
        // content converts every entry.
        if (version <= 7) {
            colorTable[i] = c.isNumber() ? uint32_t(player->raz1()->toInteger(c)) : 0;
            alphaTable[i] = a.isNumber() ? double(player->raz1()->toInteger(a)) : 0;
            ratioTable[i] = r.isNumber() ? uint32_t(player->raz1()->toInteger(r)) : 0;
        } else {
            colorTable[i] = Raz1Geometry::toUint32(player, c);
            alphaTable[i] = player->raz1()->toNumber(a);
            ratioTable[i] = Raz1Geometry::toUint32(player, r);
        }
        colorTable[i] &= 0xFFFFFF;
    }
    SMATRIX matrix;
    if (!gradientMatrix(player, node, call.args[4], &matrix))
        return;
    g.beginGradientFill(node, shape, count, ratioTable, alphaTable, colorTable, matrix, flags, target);
}

void lineStyle(Raz1NativeCall& call, DisplayNode* node, GraphicsRecorder& g) {
    CorePlayer* player = call.player;
    int32_t version = player->runningSwfVersion();
    double thickness =
        call.argc >= 1 && !call.args[0].isUndefined() ? player->raz1()->toNumber(call.args[0]) : std::nan("");
    uint32_t colour = call.argc >= 2 ? uint32_t(player->raz1()->toInteger(call.args[1])) & 0xFFFFFF : 0;
    double alpha = call.argc >= 3 ? alphaOf(player, call.args[2], version) : 100;
    uint16_t flags = 0;
    double miterLimit = 0;
    // Hinting, scaling, caps, joints and miter limit are read only from version 8 and only when a
    // fourth argument is present. Unknown names set no bits and don't fail the call.
    if (version >= 8 && call.argc >= 4) {
        if (player->raz1()->toBoolean(call.args[3]))
            flags |= kLinePixelHinting;
        std::string scaling = call.argc >= 5 ? textOf(player, call.args[4]) : "";
        flags |= scaling == "vertical" ? kLineScaleVertical
                 : scaling == "horizontal" ? kLineScaleHorizontal
                 : scaling == "none" ? kLineScaleNone
                                     : 0;
        std::string caps = call.argc >= 6 ? textOf(player, call.args[5]) : "";
        if (caps == "none")
            flags |= kLineStartCapNone | kLineEndCapNone;
        else if (caps == "square")
            flags |= kLineStartCapSquare | kLineEndCapSquare;
        std::string joints = call.argc >= 7 ? textOf(player, call.args[6]) : "";
        if (joints == "bevel") {
            flags |= kLineJoinBevel;
        } else if (joints == "miter") {
            flags |= kLineJoinMiter;
            miterLimit = 3;  // 768 / 256
        }
        if (call.argc >= 8) {
            // Cuts the limit to steps of 1/256: 2.999 becomes 767 / 256, about 2.996. An explicit
            // limit replaces the default of 3 and is passed on whatever the joint style.
            double limit = truncateToward0(player->raz1()->toNumber(call.args[7]) * 256);
            miterLimit = std::isnan(limit) ? 0 : limit / 256;
        }
    }
    g.lineStyle(node, thickness, colour, flags, miterLimit, alpha);
}

void bitmapFill(Raz1NativeCall& call, DisplayNode* node, GraphicsRecorder& g) {
    CorePlayer* player = call.player;
    // The bitmap argument is resolved relative to the clip whose script makes the call, which may
    // differ from the clip drawn into.
    auto* calling = static_cast<const Timeline*>(call.callingClip);
    DisplayNode* base = calling ? static_cast<DisplayNode*>(calling->node) : nullptr;
    BitmapDataCore* bitmap = call.argc >= 1 ? Raz1Natives::bitmapOfValue(player, base, call.args[0]) : nullptr;
    if (!bitmap)
        return;
    // One bitmap pixel covers 20 twips, that is one pixel on screen before the clip's own
    // transform. This matrix stays in use when the argument is absent or lacks any of the six
    // members.
    SMATRIX matrix = matrixOf(node, 20, 0, 0, 20, 0, 0);
    double m[6];
    if (call.argc >= 2 && call.args[1].isObject() &&
        readMembers(player, call.args[1].object(), {"a", "b", "c", "d", "tx", "ty"}, m))
        matrix = matrixOf(node, m[0] * 20, m[1] * 20, m[2] * 20, m[3] * 20, saturatingToInt32(m[4] * 20),
                          saturatingToInt32(m[5] * 20));
    bool repeat = call.argc >= 3 ? player->raz1()->toBoolean(call.args[2]) : true;
    bool smooth = call.argc >= 4 && player->raz1()->toBoolean(call.args[3]);
    // Taken after the last early return, so no path leaves with a reference nobody holds.
    bitmap->retain();  // the recorder's reference
    g.beginBitmapFill(node, bitmap, matrix, repeat ? BitmapRepeat::Repeat : BitmapRepeat::Clip,
                      smooth ? BitmapSmoothing::On : BitmapSmoothing::Off, FillTarget::Fill);
}

}  // namespace

void raz1DispatchDrawing(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    DisplayNode* node = call.thisValue.toDisplayObject();
    uintptr_t method = call.methodNumber;
    if (!node)
        return;
    // The grid calls and clip creation are handled before ensureGraphics, so they don't make a
    // recorder for the node here.
    if (method == kGetScale9Grid) {
        legacyGetScale9Grid(node, call);
        return;
    }
    if (method == kSetScale9Grid) {
        legacySetScale9Grid(node, call);
        return;
    }
    if (method == kCreateEmptyClip) {
        Raz1MovieClipNatives::attachOrCreateClip(call, ClipPlacement::Create, node);
        return;
    }
    if (method < kBeginFill || method > kBeginBitmapFill)
        return;
    // From here on the node has a recorder, even if the call then records nothing, as with a
    // moveTo of one argument.
    GraphicsRecorder& g = node->ensureGraphics();
    switch (method) {
    case kBeginFill: {
        if (call.argc == 0 || call.args[0].isUndefined()) {
            g.beginFill(node, kNoFill, 100);
            return;
        }
        double alpha = call.argc >= 2 ? alphaOf(player, call.args[1], player->runningSwfVersion()) : 100;
        // The mask also keeps a colour of -1 from being mistaken for kNoFill: it becomes white,
        // 0xFFFFFF.
        g.beginFill(node, uint32_t(player->raz1()->toInteger(call.args[0])) & 0xFFFFFF, alpha);
        return;
    }
    case kBeginGradientFill: gradientStyle(call, node, g, FillTarget::Fill); return;
    case kLineGradientStyle: gradientStyle(call, node, g, FillTarget::Line); return;
    case kMoveTo:
        // Too few coordinates drop the call, and extra ones are ignored; lineTo and curveTo follow
        // the same rule.
        if (call.argc >= 2)
            g.moveTo(node, twipsOf(player, call.args[0]), twipsOf(player, call.args[1]));
        return;
    case kLineTo:
        if (call.argc >= 2)
            g.lineTo(node, twipsOf(player, call.args[0]), twipsOf(player, call.args[1]));
        return;
    case kCurveTo:
        if (call.argc >= 4)
            g.curveTo(node, twipsOf(player, call.args[0]), twipsOf(player, call.args[1]),
                      twipsOf(player, call.args[2]), twipsOf(player, call.args[3]));
        return;
    case kLineStyle: lineStyle(call, node, g); return;
    case kEndFill: g.endFill(node); return;
    case kClear: g.clear(node); return;
    case kBeginBitmapFill: bitmapFill(call, node, g); return;
    default: return;
    }
}

}  // namespace tuvo
