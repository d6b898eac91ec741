// The natives of the BitmapData members that copy, composite, transform,
// generate and search pixels: argument checks in their order, conversions,
// and the change reports; the pixel work is BitmapOperations'.
#include <algorithm>
#include <cmath>

#include "BuiltinClassNumbers.h"
#include "player/image/BitmapDataCore.h"
#include "player/api/bitmap/BitmapDataObject.h"
#include "player/api/bitmap/BitmapFilterApply.h"
#include "player/api/bitmap/BitmapGenerators.h"
#include "player/image/BitmapSizeRule.h"
#include "player/api/display/FilterConversion.h"
#include "player/display/FilterPixels.h"
#include "player/api/bitmap/BitmapObject.h"
#include "player/api/bitmap/BitmapOperations.h"
#include "player/api/bitmap/DrawAccess.h"
#include "player/image/PixelConversions.h"
#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/geom/ScriptGeometry.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/TelemetryReporter.h"
#include "player/security/SecurityContext.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/DrawState.h"
#include "player/display/PaintWalk.h"
#include "player/display/PixelDraw.h"
#include "player/display/TwipConversion.h"
#include "player/display/VideoDecoder.h"
#include "player/base/geom/BlendMode.h"
#include "player/base/ColorTransform.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

// argv[0] is the receiver, and its cast is unchecked, so these natives rely on being called on a
// BitmapData. checkValid runs with its default MakeOwnPixels::Yes, which ends any sharing of
// library pixels before a member writes through the returned core.
BitmapDataCore* validSelf(MethodEnv* env, ScriptValue* argv) {
    return static_cast<BitmapDataObject*>(valuePointer(argv[0]))->checkValid(env);
}

int32_t intArg(MethodEnv* env, ScriptValue v) { return env->core()->valueToInt32(v); }
// Goes through the signed conversion and reinterprets the bits, so a colour with its top bit set
// keeps its value and -1 arrives as 4294967295. Members that need a small range clamp the result
// themselves.
uint32_t uintArg(MethodEnv* env, ScriptValue v) { return uint32_t(env->core()->valueToInt32(v)); }

// Callers use the value right after this returns, so they depend on the raise not coming back. The
// name is the script parameter's name, for the error message.
void requireNonNull(MethodEnv* env, ScriptValue v, const char* name) {
    if (isNullOrUndefined(v))
        env->toplevel()->raiseNullArgumentError(name);
}

// The arguments every two-bitmap member starts with: the source bitmap, its
// rectangle and the destination point, checked in that order.
struct TwoBitmapArgs {
    // Both cores are borrowed: the struct takes no reference, so it must not outlive the call
    // whose arguments keep the bitmaps alive.
    BitmapDataCore* dest;
    BitmapDataCore* source;
    // Kept as the script gave it, not clipped to either bitmap. reported() depends on that, and
    // the pixel operations receive it in this form too.
    SRECT sourceRect;
    int32_t pointX, pointY;

    // The area the member reports changed: the point plus the unclipped
    // source rectangle's size.
    SRECT reported() const {
        // The sums are 64-bit because the point can lie anywhere in the 32-bit range and a side
        // can reach 2,147,483,646. With pointX 10 and that width the end would be 2,147,483,656,
        // which is cut to INT32_MAX. The absolute value turns a reversed rectangle into a proper
        // one: x from 10 to 4 at pointX 100 reports 100 to 106.
        int64_t w = int64_t(sourceRect.xmax) - sourceRect.xmin, h = int64_t(sourceRect.ymax) - sourceRect.ymin;
        int64_t x2 = pointX + std::abs(w), y2 = pointY + std::abs(h);
        return {pointX, int32_t(std::min<int64_t>(x2, INT32_MAX)), pointY, int32_t(std::min<int64_t>(y2, INT32_MAX))};
    }
};

// All three null checks come before the source's validity check and before any conversion, so a
// null destPoint is reported even when the source bitmap is disposed. Reordering these lines
// changes which error a script sees.
TwoBitmapArgs twoBitmapArgs(MethodEnv* env, ScriptValue* argv) {
    TwoBitmapArgs a;
    a.dest = validSelf(env, argv);
    requireNonNull(env, argv[1], "sourceBitmapData");
    requireNonNull(env, argv[2], "sourceRect");
    requireNonNull(env, argv[3], "destPoint");
    a.source = bitmapDataOf(argv[1])->checkValid(env);
    a.sourceRect = pixelRectOf(env, argv[2]);
    pixelPointOf(env, argv[3], &a.pointX, &a.pointY);
    return a;
}

// The position in this table is the operation number handed to threshold(), so Less is 0 and
// Greater is 1. The order must stay in step with what threshold() expects, and the lookup loop's
// bound of 6 with the table's length.
constexpr PlayerStringIndex kThresholdOperations[] = {kPlayerStrOperatorLess,      kPlayerStrOperatorGreater,
                                                      kPlayerStrOperatorEqual,     kPlayerStrOperatorNotEqual,
                                                      kPlayerStrOperatorLessEqual, kPlayerStrOperatorGreaterEqual};

// Reads by public property name and checks no class, so an object that merely has properties of
// these names works as a matrix or point.
double numberProperty(MethodEnv* env, ScriptValue object, const char* name) {
    ExecCore* core = env->core();
    return core->valueToNumber(env->toplevel()->getPublicProperty(object, core->internStringLatin1(name)));
}

// The drawing qualities and the anti-alias factors they select.
// "best" also smooths bitmaps and area-samples shrunk ones; the linear
// qualities average coverage in linear light.
struct DrawQuality {
    // Holds a string index rather than a string so that the table can be constexpr; drawCommon
    // resolves it with playerString() while searching.
    PlayerStringIndex name;
    int32_t factor;
    PixelDrawQuality quality;
};
// High and best share factor 4 and differ only in the PixelDrawQuality, so the factor alone does
// not identify an entry. Every factor is at least 1, which lets drawCommon use 0 for "name not
// found".
constexpr DrawQuality kDrawQualities[] = {{kPlayerStrLow, 1, PixelDrawQuality::Plain},
                                          {kPlayerStrMedium, 2, PixelDrawQuality::Plain},
                                          {kPlayerStrHigh, 4, PixelDrawQuality::Plain},
                                          {kPlayerStrBest, 4, PixelDrawQuality::Best},
                                          {kPlayerStrQuality8x8, 8, PixelDrawQuality::Plain},
                                          {kPlayerStrQuality16x16, 16, PixelDrawQuality::Plain},
                                          {kPlayerStrQuality8x8Linear, 8, PixelDrawQuality::Linear},
                                          {kPlayerStrQuality16x16Linear, 16, PixelDrawQuality::Linear}};

// ArgumentError 2005 for the first argument.
[[noreturn]] void raiseIncorrectType(MethodEnv* env, const char* type) {
    ExecCore* core = env->core();
    env->toplevel()->raiseArgumentError(kErrorIncorrectType, core->newStringFromUTF8CString("0"),
                                        core->newStringFromUTF8CString(type));
}

// Raises the sandbox violation of the first object of the subtree whose
// content the caller may not read.
void requireDrawAccess(MethodEnv* env, DisplayNode* top, const char* method) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    SecurityContext* caller = scope->callerSecurityContext();
    DrawAccessViolation violation;
    // A negative result means that some object in the subtree is off limits and that `violation`
    // describes it. Its url is therefore read only past this return, as the last of the three
    // message arguments after the method name and the caller's own url.
    if (checkDrawAccess(caller, top, violation) >= 0)
        return;
    auto* core = static_cast<PlayerVMCore*>(env->core());
    core->raisePlayerError(env->toplevel()->builtinClass(kClassSecurityError), kErrorSandboxNoPolicyGrant,
                           core->newStringFromUTF8CString(method),
                           core->newStringFromUTF8CString(caller->contentUrl().text()),
                           core->newStringFromUTF8CString(violation.url.c_str()));
}

// The records of a subtree's draw state, saved for the scope and put back
// when it ends.
class SavedDrawState {
public:
    // Counts first, then sizes the buffer, then fills it. saveDrawState gets a bare pointer
    // without a length, so the subtree must not gain nodes between the count and the save.
    explicit SavedDrawState(DisplayNode* node) : node_(node) {
        int64_t count = countDrawStateRecords(node);
        // As many nodes as the heap could not hold records for is a heap
        // out of memory.
        constexpr int64_t kMaxRecords = 41297762;
        // Tested before the resize, so an oversized count ends in the heap's out-of-memory abort
        // instead of reaching the vector's allocation.
        if (count > kMaxRecords)
            gPageHeap->abortOutOfMemory();
        records_.resize(size_t(count));
        saveDrawState(node, records_.data());
    }
    // Restores through the same node from the same buffer, so the node must outlive this object
    // and its subtree must keep its shape while the object lives.
    ~SavedDrawState() { restoreDrawState(node_, records_.data()); }
    // A copy would put the records back a second time when it was destroyed.
    SavedDrawState(const SavedDrawState&) = delete;
    SavedDrawState& operator=(const SavedDrawState&) = delete;

private:
    DisplayNode* node_;
    std::vector<DrawStateRecord> records_;
};

// A BitmapData drawn into the target's pixels; `changed` (the clip on
// entry) becomes the pixels its image covers within it.
bool drawBitmapData(const PixelDrawTarget& target, BitmapDataCore& source, const PixelDrawState& state,
                    PixelDrawSmoothing smoothing, SRECT& changed) {
    bool drawn = drawPixelBufferToSurface(source.rasterBitmap(), target, state, smoothing);
    // Narrows the clip to the area the source's size covers under the matrix. This happens even
    // when nothing was drawn, so the caller has to look at both the returned flag and the
    // rectangle.
    changed = SRECT::intersect(changed, bitmapDrawnPixels(source.width(), source.height(), state.matrix));
    return drawn;
}

// The one body of draw and drawWithQuality: argv[7] is the quality (absent
// for draw).
// draw, or drawWithQuality (which reads its quality argument).
enum class DrawCall : uint8_t { Draw, WithQuality };

// A BitmapData call the profiler sees while it captures display objects:
// a span from the scope's start with the rectangle the call wrote (pixels
// of the bitmap) and the bitmap's id; a draw is a capture pass of its own.
class BitmapDataCapture {
public:
    // Whether the call is a capture pass of its own (a draw) or a span
    // inside the current one.
    enum class Span { InCurrentPass, OwnPass };
    // When no capture is running reporter_ is null, the id and start time stay 0, and the
    // destructor and done() do nothing, so callers need no test of their own.
    BitmapDataCapture(MethodEnv* env, ScriptValue self, Span span)
        : reporter_(displayObjectCapture(static_cast<PlayerVMCore*>(env->core())->player())),
          pass_(span == Span::OwnPass) {
        if (!reporter_)
            return;
        BitmapDataObject* object = bitmapDataOf(self);
        id_ = object ? object->telemetryId() : 0;
        // Relies on a session existing whenever displayObjectCapture returns a reporter. The time
        // is taken before beginPass, so the span also includes opening the pass.
        start_ = static_cast<PlayerVMCore*>(env->core())->player()->telemetry().session()->now();
        if (pass_)
            reporter_->beginPass();
    }
    // Closes only a pass that this object opened. It runs at scope exit whether or not done() was
    // called, so an early return from a draw still leaves beginPass and endPass paired.
    ~BitmapDataCapture() {
        if (reporter_ && pass_)
            reporter_->endPass();
    }
    // A copy would end the same pass twice.
    BitmapDataCapture(const BitmapDataCapture&) = delete;
    BitmapDataCapture& operator=(const BitmapDataCapture&) = delete;
    // Sends the span, so it belongs after the pixel work; the reporter gets the start time and the
    // span covers what ran in between. A call that returns without reaching it sends no span.
    void done(const char* label, const SRECT& pixels) {
        if (reporter_)
            reporter_->sendBitmapDataSpan(label, pixels, id_, start_);
    }

private:
    TelemetryReporter* reporter_;
    bool pass_;
    int32_t id_ = 0;
    uint64_t start_ = 0;
};

// Resolves the source first, then matrix, colour transform, quality, blend mode, clip and
// smoothing, and only then draws. Script errors in the arguments therefore surface before a pixel
// changes. The two kinds of source part ways at the end: a bitmap goes to drawBitmapData, a
// display object to drawDisplayObject with its draw state saved around the call.
void drawCommon(MethodEnv* env, ScriptValue* argv, DrawCall call) {
    bool withQuality = call == DrawCall::WithQuality;
    BitmapDataCore* target = validSelf(env, argv);
    ScriptValue source = argv[1];
    auto* object = isObjectValue(source) ? static_cast<ScriptObject*>(valuePointer(source)) : nullptr;
    BitmapDataCore* sourceBitmap = nullptr;
    DisplayNode* sourceNode = nullptr;
    if (object && isPlayerClassInstance(object, kPlayerBitmapData)) {
        // Reads the core directly instead of through checkValid. A disposed source thus raises
        // error 2005 naming BitmapData rather than 2015, and drawing from a bitmap does not end
        // its sharing of library pixels.
        sourceBitmap = bitmapDataOf(source)->core();
        if (!sourceBitmap || !sourceBitmap->isValid())
            raiseIncorrectType(env, "BitmapData");
    } else if (object && isPlayerClassInstance(object, kPlayerDisplayObject)) {
        sourceNode = static_cast<DisplayObject*>(object)->node();
    } else {
        raiseIncorrectType(env, "IBitmapDrawable");
    }
    PixelDrawState state;
    // Without a matrix the default state stands. Otherwise the six values are read by property
    // name, the four factors as floats and the translation converted from pixels to twips, which
    // are twentieths of a pixel.
    if (!isNullOrUndefined(argv[2])) {
        state.matrix.setFloats(float(numberProperty(env, argv[2], "a")), float(numberProperty(env, argv[2], "b")),
                               float(numberProperty(env, argv[2], "c")), float(numberProperty(env, argv[2], "d")));
        state.matrix.mode = kMatrixFloat;
        state.matrix.tx = pixelsToTwipsTruncated(numberProperty(env, argv[2], "tx"));
        state.matrix.ty = pixelsToTwipsTruncated(numberProperty(env, argv[2], "ty"));
    }
    if (!isNullOrUndefined(argv[3]))
        state.colorTransform = colorTransformFromScript(env, argv[3]);
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    // A bitmap source follows the display list's current anti-alias factor. A display object, or a
    // player without a display list, gets 4, the same factor as "high". drawWithQuality keeps this
    // choice when its quality argument is null.
    int32_t factor = sourceBitmap && player->displayList() ? player->displayList()->getAaFactor() : 4;
    if (withQuality && !isNullOrUndefined(argv[7])) {
        ExecCore* core = env->core();
        // Interning makes equal names the same String, so the loop below can compare pointers
        // instead of characters.
        String* name = core->valueToInternedString(argv[7]);
        int32_t found = 0;
        for (const DrawQuality& q : kDrawQualities)
            if (name == playerString(core, q.name)) {
                found = q.factor;
                state.quality = q.quality;
            }
        // An unknown name raises instead of falling back to a default. The match is exact, so a
        // different letter case counts as unknown.
        if (!found)
            env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
        factor = found;
    }
    if (!isNullOrUndefined(argv[4])) {
        auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
        int32_t mode = scope->blendModeFromString(env->core()->valueToString(argv[4]));
        state.blendMode = static_cast<uint8_t>(mode == kBlendNormal ? kBlendNormal : mode);
    }
    // A given clip is not cut to the bitmap here and may reach beyond it; only the rectangle sent
    // to the profiler is intersected with the bounds.
    SRECT clip = isNullOrUndefined(argv[5]) ? target->bounds() : pixelRectOf(env, argv[5]);
    // The best quality smooths bitmaps whatever the argument says.
    PixelDrawSmoothing smoothing = booleanOf(argv[6]) || state.quality == PixelDrawQuality::Best
                                       ? PixelDrawSmoothing::On
                                       : PixelDrawSmoothing::Off;
    // Halves the factor until the larger side times the factor is below 32768. A 4000-pixel side
    // at factor 16 gives 64000, so the factor drops to 8 (32000) and stays there. A side of 8191
    // keeps factor 4 (32764), while 8192 drops to 2. The product is 64-bit so that it cannot wrap.
    int32_t larger = std::max(target->width(), target->height());
    while (factor >= 2 && int64_t(factor) * larger >= 32768)
        factor /= 2;
    // The loop never takes a factor below 1, but the display list's factor comes in unchecked, so
    // the floor is applied here.
    state.aaFactor = std::max(factor, 1);
    state.clip = clip;
    // A view of the target's own memory, not a copy: drawing writes straight into the bitmap.
    PixelDrawTarget pixels{target->pixels(), target->width(), target->height(), int32_t(target->rowStride())};
    // Created after the argument checks, so a call rejected by them opens no capture pass.
    BitmapDataCapture capture(env, argv[0], BitmapDataCapture::Span::OwnPass);
    bool drawn;
    // A bitmap changes only the pixels its image covers.
    SRECT changed = clip;
    if (sourceBitmap) {
        drawn = drawBitmapData(pixels, *sourceBitmap, state, smoothing, changed);
    } else {
        if (!sourceNode)
            return;
        // Comes before any state is saved or any pixel written, so a refused draw leaves the
        // target as it was. Only display objects are checked here.
        requireDrawAccess(env, sourceNode, withQuality ? "BitmapData.drawWithQuality" : "BitmapData.draw");
        // What the stage's pass keeps in the subtree's nodes stays as the
        // draw found it.
        DrawSuspensionScope suspended(player);
        // The three scopes end in reverse order: the nesting closes first, then the records go
        // back, then the suspension lifts. The restore therefore runs while the player's drawing
        // is still suspended, and swapping the declarations would change that.
        SavedDrawState saved(sourceNode);
        RenderNestingScope nested(player);
        drawn = drawDisplayObject(sourceNode, pixels, state);
    }
    // Needs both conditions, since drawBitmapData can leave a non-empty area although nothing was
    // drawn, or an empty one when the image misses the clip.
    if (drawn && !changed.isEmpty())
        target->invalidateRect(changed);
    capture.done(".rend.bitmapdata.draw", SRECT::intersect(changed, target->bounds()));
}

// Whether a stored pixel passes an alpha threshold: every pixel of an
// opaque bitmap does.
bool passes(const BitmapDataCore& core, int32_t x, int32_t y, uint32_t threshold) {
    // Alpha is the top byte of a stored pixel. A threshold of 0 lets even fully transparent pixels
    // pass, and an opaque bitmap passes whatever the threshold.
    return !core.transparent() || (core.row(y)[x] >> 24) >= threshold;
}

// The area (bitmap pixels) of `core` placed at (px, py) that `area` (stage
// of the test, in the same coordinates) covers, clipped to the bitmap.
SRECT coveredPixels(const BitmapDataCore& core, int32_t px, int32_t py, const SRECT& area) {
    // Subtracting the placement turns shared coordinates into the bitmap's own, in 64 bits because
    // the two can lie at opposite ends of the range. A 10 by 10 bitmap at (5, 5) and an area with
    // x 8 to 20 and y 0 to 7 give x 3 to 10 and y 0 to 2. The end values are exclusive.
    int64_t x0 = std::max<int64_t>(int64_t(area.xmin) - px, 0), y0 = std::max<int64_t>(int64_t(area.ymin) - py, 0);
    int64_t x1 = std::min<int64_t>(int64_t(area.xmax) - px, core.width());
    int64_t y1 = std::min<int64_t>(int64_t(area.ymax) - py, core.height());
    if (x0 >= x1 || y0 >= y1)
        return SRECT::empty();
    return {int32_t(x0), int32_t(x1), int32_t(y0), int32_t(y1)};
}

}  // namespace

// Places this bitmap at firstPoint and tests it against the second object in the same coordinates.
// A Rectangle or a Point needs only this bitmap's alpha; a Bitmap or BitmapData needs one shared
// position where both pixels pass their thresholds.
ScriptValue native_BitmapData_hitTest(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* self = validSelf(env, argv);
    requireNonNull(env, argv[1], "firstPoint");
    int32_t fx, fy;
    pixelPointOf(env, argv[1], &fx, &fy);
    // An alpha never exceeds 255, so larger thresholds are capped there and still match fully
    // opaque pixels. A script value of -1 becomes 4294967295 and is capped the same way.
    uint32_t firstThreshold = std::min<uint32_t>(uintArg(env, argv[2]), 255);
    uint32_t secondThreshold = std::min<uint32_t>(uintArg(env, argv[5]), 255);
    ScriptValue second = argv[3];
    auto* object = isObjectValue(second) ? static_cast<ScriptObject*>(valuePointer(second)) : nullptr;
    auto overflows = [](int32_t at, int32_t size) { return int64_t(at) + size > INT32_MAX; };
    // Must come before `mine` is built, because the rectangle adds in 32 bits. With fx 2147483640
    // and a width of 10 the end would be 2147483650, past INT32_MAX, so the call raises instead.
    if (overflows(fx, self->width()) || overflows(fy, self->height()))
        env->toplevel()->raiseArgumentErrorNamed(kErrorInvalidArgument, "firstPoint");
    SRECT mine = {fx, fx + self->width(), fy, fy + self->height()};
    auto anyPass = [&](const SRECT& area) {
        SRECT pixels = coveredPixels(*self, fx, fy, area);
        // The loop asks isEmpty() as well, so it does not depend on which coordinates
        // SRECT::empty() holds.
        for (int32_t y = pixels.ymin; !pixels.isEmpty() && y < pixels.ymax; ++y)
            for (int32_t x = pixels.xmin; x < pixels.xmax; ++x)
                if (passes(*self, x, y, firstThreshold))
                    return true;
        return false;
    };
    if (object && isPlayerClassInstance(object, kPlayerRectangle)) {
        SRECT r = pixelRectOf(env, second);
        return boolToValue(anyPass(r));
    }
    if (object && isPlayerClassInstance(object, kPlayerPoint)) {
        int32_t x, y;
        pixelPointOf(env, second, &x, &y);
        // A point is tested as an area one pixel wide and high; off the bitmap, coveredPixels
        // returns an empty area and the answer is false.
        return boolToValue(anyPass({x, x + 1, y, y + 1}));
    }
    ScriptValue bitmapValue = second;
    // A Bitmap stands for the BitmapData it shows. If it has none, the check below raises the same
    // type error as for an object of a wrong class.
    if (object && isPlayerClassInstance(object, kPlayerBitmap))
        bitmapValue = static_cast<BitmapObject*>(object)->bitmapData();
    auto* bitmapObject = isObjectValue(bitmapValue) ? static_cast<ScriptObject*>(valuePointer(bitmapValue)) : nullptr;
    if (!bitmapObject || !isPlayerClassInstance(bitmapObject, kPlayerBitmapData))
        raiseIncorrectType(env, "BitmapData");
    // Required only on this path; the Rectangle and Point cases have returned by now and ignore
    // the argument.
    requireNonNull(env, argv[4], "secondBitmapDataPoint");
    BitmapDataCore* other = bitmapDataOf(bitmapValue)->checkValid(env);
    int32_t sx, sy;
    pixelPointOf(env, argv[4], &sx, &sy);
    if (overflows(sx, other->width()) || overflows(sy, other->height()))
        env->toplevel()->raiseArgumentErrorNamed(kErrorInvalidArgument, "secondBitmapDataPoint");
    SRECT theirs = {sx, sx + other->width(), sy, sy + other->height()};
    SRECT both = SRECT::intersect(mine, theirs);
    if (both.isEmpty() || both.xmin >= both.xmax || both.ymin >= both.ymax)
        return boolToValue(false);
    // Walks the overlap in shared coordinates and takes off each bitmap's own placement. With fx
    // 10 and sx 4, shared x 12 is column 2 here and column 8 in the other. The first hit ends the
    // search.
    for (int32_t y = both.ymin; y < both.ymax; ++y)
        for (int32_t x = both.xmin; x < both.xmax; ++x)
            if (passes(*self, x - fx, y - fy, firstThreshold) && passes(*other, x - sx, y - sy, secondThreshold))
                return boolToValue(true);
    return boolToValue(false);
}

ScriptValue native_BitmapData_draw(MethodEnv* env, int32_t, ScriptValue* argv) {
    drawCommon(env, argv, DrawCall::Draw);
    return kUndefinedValue;
}

ScriptValue native_BitmapData_drawWithQuality(MethodEnv* env, int32_t, ScriptValue* argv) {
    drawCommon(env, argv, DrawCall::WithQuality);
    return kUndefinedValue;
}

ScriptValue native_BitmapData_copyPixels(MethodEnv* env, int32_t, ScriptValue* argv) {
    TwoBitmapArgs a = twoBitmapArgs(env, argv);
    const BitmapDataCore* alpha = nullptr;
    // The alpha bitmap is optional, but a disposed one still raises. One that is opaque or has no
    // pixels is dropped, and the copy then runs as if none had been given.
    if (BitmapDataObject* alphaObject = bitmapDataOf(argv[4])) {
        BitmapDataCore* core = alphaObject->checkValid(env);
        if (core->width() > 0 && core->height() > 0 && core->transparent())
            alpha = core;
    }
    int32_t alphaX = 0, alphaY = 0;
    if (!isNullOrUndefined(argv[5]))
        pixelPointOf(env, argv[5], &alphaX, &alphaY);
    CopyAlpha mode = booleanOf(argv[6]) ? CopyAlpha::Merge : CopyAlpha::Replace;
    BitmapDataCapture capture(env, argv[0], BitmapDataCapture::Span::InCurrentPass);
    // copyPixels returns the pixels it really touched, and only those are invalidated. The
    // profiler gets the requested area from reported() instead, which may extend past the bitmap.
    SRECT changed = copyPixels(*a.dest, *a.source, a.sourceRect, a.pointX, a.pointY, alpha, alphaX, alphaY, mode);
    if (!changed.isEmpty())
        a.dest->invalidateRect(changed);
    capture.done(".rend.bitmapdata.copypixels", a.reported());
    return kUndefinedValue;
}

ScriptValue native_BitmapData_copyChannel(MethodEnv* env, int32_t, ScriptValue* argv) {
    TwoBitmapArgs a = twoBitmapArgs(env, argv);
    copyChannel(*a.dest, *a.source, a.sourceRect, a.pointX, a.pointY, uintArg(env, argv[4]), uintArg(env, argv[5]));
    // Reports the requested area without asking what the copy changed, so the rectangle can be
    // larger than the written pixels.
    a.dest->invalidateRect(a.reported());
    return kUndefinedValue;
}

ScriptValue native_BitmapData_merge(MethodEnv* env, int32_t, ScriptValue* argv) {
    TwoBitmapArgs a = twoBitmapArgs(env, argv);
    // In the order of the script's arguments and passed on without clamping here.
    uint32_t multipliers[4] = {uintArg(env, argv[4]), uintArg(env, argv[5]), uintArg(env, argv[6]),
                               uintArg(env, argv[7])};
    mergeBitmaps(*a.dest, *a.source, a.sourceRect, a.pointX, a.pointY, multipliers);
    a.dest->invalidateRect(a.reported());
    return kUndefinedValue;
}

ScriptValue native_BitmapData_paletteMap(MethodEnv* env, int32_t, ScriptValue* argv) {
    TwoBitmapArgs a = twoBitmapArgs(env, argv);
    // One zero-filled block holds all four tables, 256 entries each. It must not be resized once
    // `tables` points into it.
    std::vector<int32_t> storage(4 * 256, 0);
    // An entry left null tells paletteMapTo that the channel has no table, which differs from a
    // table of zeros.
    const int32_t* tables[4] = {};
    for (int i = 0; i < 4; ++i) {
        ScriptValue array = argv[4 + i];
        if (isNullOrUndefined(array))
            continue;
        ScriptObject* object = static_cast<ScriptObject*>(valuePointer(array));
        // Entries past 256 are ignored and missing ones stay 0: an array of three values fills 0
        // to 2 and leaves 3 to 255 at zero.
        uint32_t n = std::min<uint32_t>(object->getLength(), 256);
        for (uint32_t k = 0; k < n; ++k)
            storage[i * 256 + k] = env->core()->valueToInt32(object->getIndexProperty(k));
        tables[i] = &storage[i * 256];
    }
    paletteMapTo(*a.dest, *a.source, a.sourceRect, a.pointX, a.pointY, tables);
    a.dest->invalidateRect(a.reported());
    return kUndefinedValue;
}

ScriptValue native_BitmapData_threshold(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* dest = validSelf(env, argv);
    requireNonNull(env, argv[1], "sourceBitmapData");
    requireNonNull(env, argv[2], "sourceRect");
    requireNonNull(env, argv[3], "destPoint");
    // Checked ahead of twoBitmapArgs so that a null operation is reported before a disposed source
    // bitmap. The helper then repeats the other three null checks to no effect.
    requireNonNull(env, argv[4], "operationStr");
    TwoBitmapArgs a = twoBitmapArgs(env, argv);
    // Interned so that the loop can match by pointer; any string outside the six operators leaves
    // `operation` at -1 and raises.
    String* name = env->core()->valueToInternedString(argv[4]);
    int32_t operation = -1;
    for (int32_t i = 0; i < 6; ++i) {
        if (name == playerString(env->core(), kThresholdOperations[i]))
            operation = i;
    }
    if (operation < 0) {
        ExecCore* core = env->core();
        env->toplevel()->raiseArgumentError(kErrorIncorrectType, core->internStringLatin1("0"),
                                            core->internStringLatin1("Operation"));
    }
    // Only the replacement colour is premultiplied, the form in which transparent bitmaps store
    // pixels. The threshold value and the mask go to threshold() as the script gave them.
    uint32_t color = premultiplyColor(uintArg(env, argv[6]));
    CopySource copy = booleanOf(argv[8]) ? CopySource::Yes : CopySource::No;
    uint32_t count = threshold(*dest, *a.source, a.sourceRect, a.pointX, a.pointY, operation, uintArg(env, argv[5]),
                               color, uintArg(env, argv[7]), copy);
    dest->invalidateRect(a.reported());
    return uintToValue(count);
}

ScriptValue native_BitmapData_colorTransform(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = validSelf(env, argv);
    requireNonNull(env, argv[1], "rect");
    requireNonNull(env, argv[2], "colorTransform");
    SRECT r = pixelRectOf(env, argv[1]);
    applyColorTransform(*core, r, colorTransformFromScript(env, argv[2]));
    // The rectangle is passed unclipped, just as applyColorTransform received it.
    core->invalidateRect(r);
    return kUndefinedValue;
}

ScriptValue native_BitmapData_fillRect(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = validSelf(env, argv);
    requireNonNull(env, argv[1], "rect");
    SRECT r = pixelRectOf(env, argv[1]);
    // storedColor turns the script's colour into the form this bitmap keeps, so the fill can write
    // the value unchanged.
    fillSurfaceRect(*core, r, core->storedColor(uintArg(env, argv[2])));
    core->invalidateRect(r);
    return kUndefinedValue;
}

ScriptValue native_BitmapData_floodFill(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = validSelf(env, argv);
    // An opaque bitmap stores alpha 255 whatever alpha the colour carries.
    uint32_t stored = core->storedColor(uintArg(env, argv[3]));
    // floodFill returns the area it changed, so a fill that changes nothing causes no
    // invalidation.
    SRECT changed = floodFill(*core, intArg(env, argv[1]), intArg(env, argv[2]), stored);
    if (!changed.isEmpty())
        core->invalidateRect(changed);
    return kUndefinedValue;
}

ScriptValue native_BitmapData_scroll(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = validSelf(env, argv);
    scrollSurfacePixels(*core, intArg(env, argv[1]), intArg(env, argv[2]));
    // The whole bitmap is reported whatever the offsets are, including a scroll by 0, 0.
    core->invalidateRect(core->bounds());
    return kUndefinedValue;
}

ScriptValue native_BitmapData_noise(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = validSelf(env, argv);
    noise(*core, intArg(env, argv[1]), uintArg(env, argv[2]), uintArg(env, argv[3]), uintArg(env, argv[4]),
          booleanOf(argv[5]) ? Grey::Yes : Grey::No);
    core->invalidateRect(core->bounds());
    return kUndefinedValue;
}

ScriptValue native_BitmapData_pixelDissolve(MethodEnv* env, int32_t, ScriptValue* argv) {
    TwoBitmapArgs a = twoBitmapArgs(env, argv);
    int32_t seed = intArg(env, argv[4]);
    int32_t count = intArg(env, argv[5]);
    // Must precede the cast to unsigned below, where -1 would turn into 4294967295 pixels.
    static_cast<PlayerTopScope*>(env->toplevel())->checkNonNegative(count, "numPixels");
    uint32_t colour = uintArg(env, argv[6]);
    // Content before version 10 gives the fill colour as it is stored.
    if (callerSwfVersion(env) > 9)
        colour = premultiplyColor(colour);
    // Alpha is forced after the premultiply; in the other order the multiply would see alpha 255
    // and leave the channels alone. On an opaque bitmap 0x00FF0000 ends as 0xFF000000 above
    // version 9 and as 0xFFFF0000 up to it.
    if (!a.dest->transparent())
        colour |= 0xFF000000u;
    int32_t next = dissolvePixels(*a.dest, *a.source, a.sourceRect, a.pointX, a.pointY, seed, uint32_t(count), colour);
    a.dest->invalidateRect(a.reported());
    // The returned number is the seed for the script's next call, which lets a dissolve proceed in
    // steps.
    return intToValue(next);
}

ScriptValue native_BitmapData_perlinNoise(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = validSelf(env, argv);
    ExecCore* vm = env->core();
    PerlinOptions o;
    o.baseX = vm->valueToNumber(argv[1]);
    o.baseY = vm->valueToNumber(argv[2]);
    // The cap bounds the two offset vectors below and keeps their octaves + 1 from wrapping to 0:
    // a script value of -1 becomes 4294967295 and then 255.
    o.octaves = std::min<uint32_t>(uintArg(env, argv[3]), 255);
    o.seed = intArg(env, argv[4]);
    o.stitch = booleanOf(argv[5]);
    o.fractal = booleanOf(argv[6]);
    o.channels = uintArg(env, argv[7]);
    o.grey = booleanOf(argv[8]);
    // The extra element keeps the vectors non-empty, so the data pointers are usable even with
    // zero octaves. The options only borrow these buffers, which must live until perlinNoise
    // returns.
    std::vector<double> xs(o.octaves + 1, 0.0), ys(o.octaves + 1, 0.0);
    if (isObjectValue(argv[9])) {
        auto* offsets = static_cast<ScriptObject*>(valuePointer(argv[9]));
        // Octaves without an offset, and elements that are not Points, keep the offset 0, 0;
        // elements beyond the octave count are not read.
        uint32_t n = std::min<uint32_t>(offsets->getLength(), o.octaves);
        for (uint32_t k = 0; k < n; ++k) {
            ScriptValue element = offsets->getIndexProperty(k);
            auto* point = isObjectValue(element) ? static_cast<ScriptObject*>(valuePointer(element)) : nullptr;
            if (point && isPlayerClassInstance(point, kPlayerPoint)) {
                xs[k] = numberProperty(env, element, "x");
                ys[k] = numberProperty(env, element, "y");
            }
        }
    }
    o.offsetX = xs.data();
    o.offsetY = ys.data();
    // Invalidates only when the generator reports that it wrote pixels.
    if (perlinNoise(*core, o))
        core->invalidateRect(core->bounds());
    return kUndefinedValue;
}

namespace {

// A filter object's native record, or ArgumentError 2015 for an object that
// is no filter of the filter classes.
FilterRecord filterArg(MethodEnv* env, ScriptValue filter) {
    FilterRecord record;
    if (!filterRecordFromScript(env, filter, record))
        raiseInvalidBitmapData(env);
    return record;
}


}  // namespace

ScriptValue native_BitmapData_applyFilter(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* dest = validSelf(env, argv);
    requireNonNull(env, argv[1], "sourceBitmapData");
    requireNonNull(env, argv[2], "sourceRect");
    requireNonNull(env, argv[3], "destPoint");
    // As in threshold, the filter's null check runs before twoBitmapArgs, so it wins over a
    // disposed source.
    requireNonNull(env, argv[4], "filterObject");
    TwoBitmapArgs a = twoBitmapArgs(env, argv);
    FilterRecord filter = filterArg(env, argv[4]);
    switch (applyFilterRecord(*dest, *a.source, a.sourceRect, a.pointX, a.pointY, filter, callerSwfVersion(env))) {
    // raiseInvalidBitmapData is noreturn, so this case cannot fall through into Refused.
    case FilterApply::TooLarge: raiseInvalidBitmapData(env);
    case FilterApply::Refused: {
        auto* core = static_cast<PlayerVMCore*>(env->core());
        core->raisePlayerError(env->toplevel()->builtinClass(kClassIllegalOperationError), kErrorFilterRefused);
        break;
    }
    case FilterApply::Done:
    case FilterApply::Nothing: break;
    }
    return kUndefinedValue;
}

ScriptValue native_BitmapData_generateFilterRect(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* self = static_cast<BitmapDataObject*>(valuePointer(argv[0]));
    BitmapDataCore* core = self->checkValid(env);
    requireNonNull(env, argv[1], "sourceRect");
    requireNonNull(env, argv[2], "filterObject");
    FilterRecord filter = filterArg(env, argv[2]);
    // Clipped first and grown by the filter afterwards, so the result may reach outside the bitmap
    // and have a negative origin. Only the bitmap's size matters; its pixels are not read.
    SRECT r = clipToBitmap(pixelRectOf(env, argv[1]), core->width(), core->height());
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    if (r.isEmpty())
        return scope->newRectangleFromInts(0, 0, 0, 0);
    SRECT out = filterOutputRect(r, filter);
    // Turns edges into origin and size: x edges of -4 and 14 become x -4 with width 18.
    return scope->newRectangleFromInts(out.xmin, out.ymin, out.xmax - out.xmin, out.ymax - out.ymin);
}

ScriptValue native_BitmapData_compare(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = validSelf(env, argv);
    requireNonNull(env, argv[1], "otherBitmapData");
    BitmapDataCore* other = bitmapDataOf(argv[1])->checkValid(env);
    // Width is compared first, so bitmaps that differ in both sizes give -3. The results are -3,
    // -4, 0 for no difference, or a new BitmapData holding the difference.
    if (core->width() != other->width())
        return intToValue(-3);
    if (core->height() != other->height())
        return intToValue(-4);
    bool failed = false;
    BitmapDataCore* difference = differenceOf(*core, *other, &failed);
    // A null difference alone means the bitmaps are equal, so the failure flag has to be tested
    // before it, or running out of memory would read as a match.
    if (failed)
        env->toplevel()->raiseMemoryError(kErrorOutOfMemory);
    if (!difference)
        return intToValue(0);
    BitmapDataObject* object = BitmapDataObject::fromCore(env, difference);
    // fromCore has added the new object's own reference, so this drops the one differenceOf handed
    // over. Releasing earlier could free the core before the object holds it.
    difference->release();
    return objectToValue(object);
}

ScriptValue native_BitmapData_getColorBoundsRect(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = validSelf(env, argv);
    uint32_t color = uintArg(env, argv[2]);
    // A transparent bitmap stores premultiplied pixels, so the colour sought is converted to match
    // them; for an opaque one it is used as given.
    uint32_t stored = core->transparent() ? premultiplyColor(color) : color;
    SRECT r = colorBounds(*core, uintArg(env, argv[1]), stored, booleanOf(argv[3]) ? FindColor::Yes : FindColor::No);
    // No matching pixel gives null here, unlike generateFilterRect, which returns a rectangle of
    // zeros for an empty area.
    if (r.isEmpty())
        return kNullObject;
    return static_cast<PlayerTopScope*>(env->toplevel())
        ->newRectangleFromInts(r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin);
}

}  // namespace tuvo
