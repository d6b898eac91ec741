/*
 * Holds what script sets on a StageVideo and turns it, at each layout pass, into a frame, a source
 * rectangle and a device rectangle for the stage to draw. Joining a stage creates a hidden
 * placeholder node; an attached source decodes into that node, unless a linked native surface
 * supplies the pictures instead. Setters validate, store and mark the stage's layout dirty, and
 * layOutPicture later reads the stored state. The placeholder is what makes attaching possible, so
 * a source given while off the stage is only remembered as a value. Stage, surface and source are
 * held by raw pointers, which the join, release, link and destructor code keeps in step.
 */
#include "player/api/media/StageVideoObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/events/dispatch/EventObject.h"
#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "player/api/media/VideoObject.h"
#include "player/api/system/SampleMembers.h"
#include "player/core/CorePlayer.h"
#include "player/core/DevicePermissions.h"
#include "player/core/PlayerStrings.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageAccess.h"
#include "player/display/DisplayNode.h"
#include "player/display/VideoDecoder.h"
#include "player/display/VideoDisplaySource.h"
#include "player/render/gl/DisplaySurface.h"
#include "vm/builtins/VectorClass.h"
#include "vm/builtins/VectorObject.h"
#include "vm/core/VMCore.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// The largest viewport callers of API version 80 and lower may set, and the
// value that marks an empty device rectangle (never a valid coordinate).
constexpr double kOldViewportMin = -8192;
// Bounds the origin and also, separately, the width and height.
constexpr double kOldViewportMax = 8191;
constexpr int32_t kOldViewportApiVersion = 80;
constexpr double kEmptyMark = 134217727;
constexpr int32_t kColorSpaceWithoutName = 21;

StageVideoObject* stageVideoOf(ScriptValue* argv) { return static_cast<StageVideoObject*>(valuePointer(argv[0])); }
PlayerVMCore* videoCore(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }
PlayerTopScope* videoScope(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }
double videoNumber(MethodEnv* env, ScriptValue v) { return env->core()->valueToNumber(v); }

// Content of SWF 13 and later gets RangeError, older content ArgumentError.
[[noreturn]] void raiseBadValue(MethodEnv* env, int32_t id) {
    uint32_t cls = videoScope(env)->callerSwfVersion() >= 13 ? kClassRangeError : kClassArgumentError;
    videoCore(env)->raisePlayerError(env->toplevel()->builtinClass(cls), id);
}

// NaN and both infinities raise error 2004. The raise does not return, so code after this call can
// rely on finite numbers.
void requireFinite(MethodEnv* env, std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v))
            raiseBadValue(env, 2004);
}

int32_t truncated(double v) {
    // Written as a negated comparison so that NaN, which fails every comparison, also gives 0.
    // Values too large for 32 bits become 0 too and are not clamped.
    if (!(std::fabs(v) < 2147483648.0))
        return 0;
    return int32_t(v);
}

}  // namespace

// Full-range codes are the plain code plus 16: 1 is "BT.709" and 17 is "BT.709 full range".
// Callers must handle the null returned for 21, which is also what 5 plus 16 gives.
const char* colorSpaceName(int32_t code) {
    static const char* const kNames[] = {"BT.601", "BT.709", "SMP240M", "USFCC", "Custom", "Unknown", "RGB"};
    static const char* const kFullRange[] = {"BT.601 full range", "BT.709 full range", "SMP240M full range",
                                             "USFCC full range", "Custom full range"};
    if (code >= 0 && code <= 6)
        return kNames[code];
    if (code >= 16 && code <= 20)
        return kFullRange[code - 16];
    if (code == kColorSpaceWithoutName)
        return nullptr;
    return "Unknown";
}

// For a 640 x 480 video on a native plane with zoom 2 and no pan, the source is 320 x 240 at (160,
// 120). Pan 1 on x moves it to 320, so it ends exactly at the right edge, and pan -1 moves it to
// 0.
PlaneRects computePlaneRects(const PlaneGeometry& g) {
    const SRECT& p = g.pixelRect;
    SRECT v = g.clip ? SRECT::intersect(p, *g.clip) : p;
    double fx = 1.0, fy = 1.0;
    // The width and height tests keep the divisions below from dividing by zero. A native plane
    // keeps both factors at 1 whatever the clip is.
    if (!g.nativePlane && !v.isEmpty() && v.xmax > v.xmin && v.ymax > v.ymin) {
        fx = double(p.xmax - p.xmin) / double(v.xmax - v.xmin);
        fy = double(p.ymax - p.ymin) / double(v.ymax - v.ymin);
    }
    int32_t sw = truncated(double(truncated(fx * g.videoWidth)) / g.zoomX);
    int32_t sh = truncated(double(truncated(fy * g.videoHeight)) / g.zoomY);
    // Half of what the zoom leaves over, which is both the centred position and the furthest
    // distance a pan of 1 can move the source.
    int32_t hx = (g.videoWidth - sw) / 2;
    int32_t hy = (g.videoHeight - sh) / 2;
    PlaneRects out;
    out.source = {hx + truncated(g.panX * hx), hy + truncated(g.panY * hy), sw, sh};
    // A PlaneRect is x, y, width, height, while an SRECT is filled as xmin, xmax, ymin, ymax;
    // mixing up the two orders still compiles.
    out.destination = {p.xmin, p.ymin, p.xmax - p.xmin, p.ymax - p.ymin};
    return out;
}

void* StageVideoObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) StageVideoObject(it, c->prototype());
}

namespace {

// The placeholders of this thread's players and their StageVideos (players
// on other threads keep lists of their own).
thread_local std::vector<StageVideoObject*> placeholderOwners;

}  // namespace

// A linear search of the calling thread's list, so a node that belongs to a player on another
// thread is not found. joinStage adds entries; releaseFromStage and the destructor remove them.
StageVideoObject* stageVideoOfPlaceholder(const DisplayNode* node) {
    if (!node)
        return nullptr;
    for (StageVideoObject* v : placeholderOwners)
        if (v->placeholder() == node)
            return v;
    return nullptr;
}

StageVideoObject::~StageVideoObject() {
    // The source and the placeholder may have been finalized first: they
    // are not touched.
    if (stage_)
        stage_->leaveStageVideoLayout(this);
    // The list holds plain pointers that do not keep the object alive, so an entry left behind
    // would dangle at the next lookup.
    std::erase(placeholderOwners, this);
    // The surface may still share the link; the cleared pointer tells it that this side is gone.
    if (surfaceLink_)
        surfaceLink_->stageVideo = nullptr;
}

std::shared_ptr<StageVideoSurfaceLink> StageVideoObject::linkSurface(StageVideoSurface* surface) {
    // Each surface gets a link of its own, so the previous one keeps a link whose stageVideo is
    // null and cannot reach this object by it.
    unlinkSurface();
    surfaceLink_ = std::make_shared<StageVideoSurfaceLink>();
    surfaceLink_->stageVideo = this;
    surfaceLink_->surface = surface;
    invalidateStage();
    return surfaceLink_;
}

void StageVideoObject::unlinkSurface() {
    if (!surfaceLink_)
        return;
    surfaceLink_->stageVideo = nullptr;
    surfaceLink_.reset();
    invalidateStage();
}

// Any new member that refers to a collected object has to be marked here as well, or it can be
// freed while still in use. The raw stage, source and plane pointers are not marked.
bool StageVideoObject::gcTrace(GC* gc, size_t cursor) {
    gc->markValue(colorSpaces.word());
    gc->markValue(source.word());
    gc->markObject(placeholder_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// May be called again for the same stage with another index: the placeholder is made once and the
// owner list gets no duplicate. A different earlier stage is left first, so that only one lays
// this object out.
void StageVideoObject::joinStage(StageAccess* stage, int32_t index) {
    if (stage_ && stage_ != stage)
        stage_->leaveStageVideoLayout(this);
    stage_ = stage;
    planeIndex_ = index;
    if (!placeholder_.get()) {
        auto* node = new (gcOf(this), AllocWithPointers) DisplayNode();
        node->flags |= DisplayNode::kNoParent | DisplayNode::kCreatedByScript;
        node->adoptDefinition(makeScriptVideoDefinition(320, 240));
        placeholder_.set(this, node);
    }
    if (std::find(placeholderOwners.begin(), placeholderOwners.end(), this) == placeholderOwners.end())
        placeholderOwners.push_back(this);
    // Comes last, so the index and the placeholder are in place by the time the stage knows this
    // object.
    if (stage_)
        stage_->joinStageVideoLayout(this);
}

// The order matters. The event goes out while the stage and source are still set, and the source
// is detached before the placeholder is cleared, because attachSource needs the node to tell the
// source to let go of it.
void StageVideoObject::releaseFromStage() {
    reportRenderState(VideoRenderStatus::Unavailable, kColorSpaceUnknown);
    detachSource();
    source.set(this, kNullObject);
    setPlane(nullptr);
    if (stage_)
        stage_->leaveStageVideoLayout(this);
    stage_ = nullptr;
    planeIndex_ = -1;
    placeholder_.set(this, nullptr);
    std::erase(placeholderOwners, this);
}

// The stage itself is going away, so it is not called back. The placeholder, source and plane stay
// set, which is why readers of the plane also test onStage.
void StageVideoObject::stageGone() {
    stage_ = nullptr;
    planeIndex_ = -1;
}

void StageVideoObject::attachSource(VideoDisplaySource* next) {
    // Attaching the same source again keeps the linked surface; a change of source drops it.
    if (next != attached_)
        unlinkSurface();
    DisplayNode* node = placeholder_.get();
    if (attached_ && node)
        attached_->detachDisplay(node);
    // Without a placeholder, before joining or after release, nothing can be attached and the
    // plane is cleared below.
    attached_ = node ? next : nullptr;
    if (attached_)
        attached_->attachDisplay(node);
    setPlane(attached_ ? &placeholderPlane_ : nullptr);
    invalidateStage();
}

namespace {

// Stage pixels to the device pixels they cover, through the stage's
// matrix (twips to raster units).
SRECT viewportPixels(const double viewPort[4], const SMATRIX& stageMatrix, int32_t aaFactor) {
    // There are 20 twips to a pixel, so 10.5 becomes 210. The clamp keeps the result within 32
    // bits.
    auto twips = [](double v) { return int32_t(std::clamp(std::lround(v * 20), -(1l << 30), 1l << 30)); };
    // The viewport is stored as x, y, right, bottom, hence the indices 0, 2, 1, 3.
    SRECT stageTwips{twips(viewPort[0]), twips(viewPort[2]), twips(viewPort[1]), twips(viewPort[3])};
    if (stageTwips.xmin >= stageTwips.xmax || stageTwips.ymin >= stageTwips.ymax)
        return SRECT::empty();
    SRECT r = stageMatrix.transformRect(stageTwips);
    // A factor below 1 counts as 1, which also rules out a division by zero.
    int32_t f = std::max(aaFactor, 1);
    // Edges round outwards so that partly covered pixels are included, also for negative values,
    // where plain division would round towards zero. With a factor of 4, a left edge of -5 gives
    // -2 and a right edge of 5 gives 2.
    auto floorDiv = [f](int32_t v) { return v >= 0 ? v / f : -((-v + f - 1) / f); };
    auto ceilDiv = [f](int32_t v) { return v >= 0 ? (v + f - 1) / f : -(-v / f); };
    return SRECT{floorDiv(r.xmin), ceilDiv(r.xmax), floorDiv(r.ymin), ceilDiv(r.ymax)};
}

}  // namespace

// Returns false, with out untouched, when there is no frame or the viewport is empty. Otherwise it
// fills in the frame, both rectangles and the serial and revision of the picture.
bool StageVideoObject::layOutPicture(const SMATRIX& stageMatrix, int32_t aaFactor, StageVideoPicture* out) {
    DisplayNode* node = placeholder_.get();
    StageVideoSurface* native = surface();
    if (native) {
        // The surface places its view first: a view an empty viewport hid
        // shows again once the viewport has an area.
        SRECT pixels = viewportPixels(viewPort, stageMatrix, aaFactor);
        // Must precede updatePlaneRects, which computes from the stored pixel rectangle.
        setPixelRect(pixels);
        if (!pixels.isEmpty())
            updatePlaneRects(nullptr);
        // Called for an empty viewport too, so the surface can hide its view; the source rectangle
        // is then the one from an earlier pass.
        native->surfacePlaced(pixels, sourceRect_);
        // The surface may have unlinked itself during the call, so the pointer is read again. If
        // it is gone, the placeholder's decoder is used below.
        native = surface();
    }
    VideoDecoder* decoder = node && attached_ && !native ? node->mediaSource() : nullptr;
    RasterBitmap* frame = native ? native->surfacePicture() : decoder ? decoder->picture() : nullptr;
    if (!frame || frame->width() <= 0 || frame->height() <= 0)
        return false;
    SRECT pixels = viewportPixels(viewPort, stageMatrix, aaFactor);
    setPixelRect(pixels);
    if (pixels.isEmpty())
        return false;
    updatePlaneRects(nullptr);
    // The source rectangle within the frame (the decoded size may hold
    // margins the video's size leaves out).
    PlaneRect s = sourceRect_;
    int32_t x0 = std::clamp(s.x, 0, frame->width()), y0 = std::clamp(s.y, 0, frame->height());
    // The lower bound x0 keeps the width from going negative. In a frame 640 wide, a source at 600
    // with width 100 is cut to 600 .. 640.
    int32_t x1 = std::clamp(s.x + s.width, x0, frame->width()), y1 = std::clamp(s.y + s.height, y0, frame->height());
    out->frame = frame;
    out->destination = pixels;
    out->source = SRECT{x0, x1, y0, y1};
    // With no surface, the frame can only have come from the decoder, so the decoder is not null
    // here.
    out->serial = native ? native->surfaceSerial() : decoder->serial();
    out->revision = native ? native->surfaceRevision() : decoder->revision();
    return true;
}

// A linked surface takes precedence over the decoder, as it does for the picture in layOutPicture.
// With neither, the size is 0 and the computed source rectangle is empty.
int32_t StageVideoObject::PlaceholderPlane::videoWidth() {
    if (StageVideoSurface* native = owner_->surface())
        return native->surfaceWidth();
    DisplayNode* node = owner_->placeholder();
    VideoDecoder* decoder = node ? node->mediaSource() : nullptr;
    return decoder ? decoder->videoWidth() : 0;
}

int32_t StageVideoObject::PlaceholderPlane::videoHeight() {
    if (StageVideoSurface* native = owner_->surface())
        return native->surfaceHeight();
    DisplayNode* node = owner_->placeholder();
    VideoDecoder* decoder = node ? node->mediaSource() : nullptr;
    return decoder ? decoder->videoHeight() : 0;
}

// Returning false for every index but 0 is what ends the loop in the colorSpaces getter. A
// full-range decoder with code 1 reports 17.
bool StageVideoObject::PlaceholderPlane::colorSpaceAt(int32_t index, int32_t* code) {
    // The plane shows what the decoder converts: its one colour space.
    DisplayNode* node = owner_->placeholder();
    VideoDecoder* decoder = node ? node->mediaSource() : nullptr;
    if (!decoder || index != 0)
        return false;
    *code = decoder->colorSpace() + (decoder->fullRange() ? 16 : 0);
    return true;
}

void StageVideoObject::invalidateStage() {
    // Counts off the stage too, so the number moves even when there is no layout to mark.
    invalidations_ += 1;
    if (stage_)
        stage_->invalidateStageVideos();
}

void StageVideoObject::setPlane(StageVideoPlane* plane) {
    plane_ = plane;
    // Forces the next updatePlaneRects to send the rectangles to a native plane, even if they
    // equal those last sent to the previous one.
    destinationSent_ = false;
    if (!plane)
        setPlaneActive(false);
}

void StageVideoObject::setPlaneActive(bool on) {
    if (planeActive_ == on)
        return;
    planeActive_ = on;
    invalidateStage();
}

void StageVideoObject::updatePlaneRects(const SRECT* clip) {
    if (!plane_)
        return;
    PlaneGeometry g{pixelRect_, clip, plane_->videoWidth(), plane_->videoHeight(), plane_->nativePlane(),
                    pan[0], pan[1], zoom[0], zoom[1]};
    PlaneRects r = computePlaneRects(g);
    // sourceRect_ still holds the previous pass's value here, so it may only be overwritten after
    // this test. Planes that are not native get no rectangles, but their source rectangle is
    // stored all the same.
    if (g.nativePlane && (!(r.source == sourceRect_) || !destinationSent_ || !(r.destination == lastDestination_))) {
        plane_->setRectangles(r.destination, r.source);
        lastDestination_ = r.destination;
        destinationSent_ = true;
    }
    sourceRect_ = r.source;
}

void dispatchRenderStateEvent(EventDispatcherObject* target, uint32_t eventClass, VideoRenderStatus status,
                              int32_t colorSpaceCode, const std::string& codecInfo) {
    PlayerVMCore* core = target->playerCore();
    String* type = core->constantString(kPlayerStrRenderState);
    // Leaves before any event object is built when script may not be called or nothing listens for
    // the type.
    if (!target->scriptDispatchAllowed() || !target->willTriggerFor(type, OwnerCheck::Off))
        return;
    PlayerStringIndex statusName = status == VideoRenderStatus::Accelerated ? kPlayerStrAccelerated
                                   : status == VideoRenderStatus::Software  ? kPlayerStrSoftware
                                                                            : kPlayerStrUnavailable;
    const char* space = colorSpaceName(colorSpaceCode);
    // Errors from the constructor or a listener are reported here, so that callers such as
    // releaseFromStage can carry on with their remaining steps.
    runReportingScriptErrors(core, [&] {
        auto* scope = static_cast<PlayerTopScope*>(target->toplevel());
        ScriptValue argv[6] = {kUndefinedValue,
                               stringToValue(type),
                               kFalseValue,
                               kFalseValue,
                               stringToValue(core->constantString(statusName)),
                               stringToValue(core->newStringFromUTF8CString(space ? space : "Unknown"))};
        // The 5 leaves out argv[0], the receiver's slot; the arguments are the type, two false
        // flags, the status and the colour space.
        ScriptValue made = scope->playerClass(eventClass)->construct(5, argv);
        if (!codecInfo.empty())
            setSampleMember(objectOf(made), "codecInfo", stringToValue(core->newStringFromUTF8CString(codecInfo.c_str())));
        WeakPointerList path(gcOf(target), 0);
        target->dispatchWithPath(static_cast<EventObject*>(valuePointer(made)), path);
    });
}

void StageVideoObject::reportRenderState(VideoRenderStatus status, int32_t colorSpaceCode) {
    dispatchRenderStateEvent(this, kPlayerStageVideoEvent, status, colorSpaceCode);
}

void* StageVideoClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) StageVideoClass(t);
}

StageVideoClass::StageVideoClass(DispatchTable* vt) : ClassClosure(vt, &StageVideoObject::create) {
    createPrototype();
}

void nativeClass_StageVideoClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&StageVideoClass::createClass);
    // Stored in 16 bits, so the native types must stay below 65536 bytes.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(StageVideoClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(StageVideoObject));
}

// ---- natives ----

#define TUVO_STAGE_VIDEO_NUMBER(name, expr)                                             \
    ScriptValue native_StageVideo_get_##name(MethodEnv* env, int32_t, ScriptValue* argv) { \
        return env->core()->doubleToValue(stageVideoOf(argv)->expr);                            \
    }
// The right and bottom getters return stored edges, not sizes: x 10 with width 100 reads back as a
// right edge of 110.
TUVO_STAGE_VIDEO_NUMBER(viewPortX, viewPort[0])
TUVO_STAGE_VIDEO_NUMBER(viewPortY, viewPort[1])
TUVO_STAGE_VIDEO_NUMBER(viewPortRight, viewPort[2])
TUVO_STAGE_VIDEO_NUMBER(viewPortBottom, viewPort[3])
TUVO_STAGE_VIDEO_NUMBER(panX, pan[0])
TUVO_STAGE_VIDEO_NUMBER(panY, pan[1])
TUVO_STAGE_VIDEO_NUMBER(zoomX, zoom[0])
TUVO_STAGE_VIDEO_NUMBER(zoomY, zoom[1])
#undef TUVO_STAGE_VIDEO_NUMBER

ScriptValue native_StageVideo_storeViewPort(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Conversions and checks all come before the first write, so a call that raises leaves the old
    // viewport in place.
    double x = videoNumber(env, argv[1]), y = videoNumber(env, argv[2]);
    double width = videoNumber(env, argv[3]), height = videoNumber(env, argv[4]);
    requireFinite(env, {x, y, width, height});
    double right = x + width, bottom = y + height;
    if (env->core()->callerApiVersion() <= kOldViewportApiVersion) {
        // Only the origin and size are limited, not the far edges: x 8000 with width 8191 is
        // accepted although it ends at 16191, while x 8192 raises 2006.
        bool fits = x >= kOldViewportMin && x <= kOldViewportMax && y >= kOldViewportMin && y <= kOldViewportMax &&
                    right - x <= kOldViewportMax && bottom - y <= kOldViewportMax;
        if (!fits)
            raiseBadValue(env, 2006);
    }
    // The sums are checked as well as the inputs: x 1 with width 134217726 lands on the mark and
    // is refused.
    for (double v : {x, y, right, bottom})
        if (v == kEmptyMark)
            raiseBadValue(env, 2004);
    // Catches a negative width or height. Zero is allowed and gives an empty viewport, which shows
    // no picture.
    if (x > right || y > bottom)
        raiseBadValue(env, 2004);
    StageVideoObject* v = stageVideoOf(argv);
    double next[4] = {x, y, right, bottom};
    // Setting the same viewport again does not cause a new layout.
    if (std::equal(next, next + 4, v->viewPort))
        return kUndefinedValue;
    std::copy(next, next + 4, v->viewPort);
    v->invalidateStage();
    return kUndefinedValue;
}

namespace {

// Pan and zoom: each coordinate inside lo .. hi.
void storePair(MethodEnv* env, ScriptValue* argv, double* field, double lo, double hi) {
    double x = videoNumber(env, argv[1]), y = videoNumber(env, argv[2]);
    requireFinite(env, {x, y});
    // Both ends are allowed. Out of range raises 2006, whereas a value that is not finite has
    // already raised 2004.
    if (x < lo || x > hi || y < lo || y > hi)
        raiseBadValue(env, 2006);
    if (field[0] == x && field[1] == y)
        return;
    field[0] = x;
    field[1] = y;
    stageVideoOf(argv)->invalidateStage();
}

}  // namespace

ScriptValue native_StageVideo_storePan(MethodEnv* env, int32_t, ScriptValue* argv) {
    // These limits keep the source within the video: at -1 or 1 it just touches an edge.
    storePair(env, argv, stageVideoOf(argv)->pan, -1, 1);
    return kUndefinedValue;
}

ScriptValue native_StageVideo_storeZoom(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The minimum of 1 keeps the source no larger than the video on a native plane, and means
    // computePlaneRects never divides by a stored zoom of 0.
    storePair(env, argv, stageVideoOf(argv)->zoom, 1, 16);
    return kUndefinedValue;
}

ScriptValue native_StageVideo_get_depth(MethodEnv*, int32_t, ScriptValue* argv) { return intToValue(stageVideoOf(argv)->depth); }

ScriptValue native_StageVideo_set_depth(MethodEnv* env, int32_t, ScriptValue* argv) {
    int32_t d = env->core()->valueToInt32(argv[1]);
    StageVideoObject* v = stageVideoOf(argv);
    // The stage reads the depth through layoutDepth, so a change has to mark the layout dirty; an
    // equal value does not.
    if (v->depth != d) {
        v->depth = d;
        v->invalidateStage();
    }
    return kUndefinedValue;
}

ScriptValue native_StageVideo_get_videoWidth(MethodEnv*, int32_t, ScriptValue* argv) {
    StageVideoObject* v = stageVideoOf(argv);
    // Both tests are needed, because stageGone clears the stage but leaves the plane set.
    return intToValue(v->onStage() && v->plane() ? v->plane()->videoWidth() : 0);
}

ScriptValue native_StageVideo_get_videoHeight(MethodEnv*, int32_t, ScriptValue* argv) {
    StageVideoObject* v = stageVideoOf(argv);
    return intToValue(v->onStage() && v->plane() ? v->plane()->videoHeight() : 0);
}

ScriptValue native_StageVideo_get_colorSpaces(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageVideoObject* v = stageVideoOf(argv);
    // The vector is made once and refilled on each read, so script that kept an earlier result
    // sees its contents change.
    if (!isObjectValue(v->colorSpaces.word())) {
        VectorObject* made = VectorClass::createVectorOf(env->toplevel(), env->toplevel()->builtinClass(kClassString), 0);
        v->colorSpaces.set(v, made->toValue());
    }
    auto* list = static_cast<VectorObject*>(valuePointer(v->colorSpaces.word()));
    list->setLength(0);
    // The plane's spaces while a source plays through one, else the
    // display's; a display that shows no video planes has none.
    StageVideoPlane* plane = v->plane();
    int32_t code = 0;
    // Codes without a name are skipped, so positions in the list can be lower than the plane's
    // indices.
    for (int32_t i = 0; plane && plane->colorSpaceAt(i, &code); ++i) {
        const char* name = colorSpaceName(code);
        if (!name)
            continue;
        ScriptValue s = stringToValue(env->core()->internStringLatin1(name));
        list->push(&s, 1);
    }
    return list->toValue();
}

ScriptValue native_StageVideo_attachNetStream(MethodEnv*, int32_t, ScriptValue* argv) {
    // The stream decodes into the placeholder as into a Video's node; the
    // stage draws the placeholder's frames in the viewport.
    StageVideoObject* v = stageVideoOf(argv);
    // Stored before the stage test, so the value is remembered even when nothing can be attached.
    v->source.set(v, argv[1]);
    if (!isObjectValue(argv[1])) {
        v->detachSource();
        return kUndefinedValue;
    }
    if (!v->onStage())
        return kUndefinedValue;
    VideoDisplaySource* next = static_cast<EventDispatcherObject*>(valuePointer(argv[1]))->videoDisplaySource();
    // The source already attached is left alone, which avoids detaching and attaching it again.
    if (next && next != v->attachedSource())
        v->attachSource(next);
    return kUndefinedValue;
}

ScriptValue native_StageVideo_attachCamera(MethodEnv* env, int32_t, ScriptValue* argv) {
    CorePlayer* player = videoCore(env)->player();
    // Checked before anything changes, and the raise does not return, so a refused call leaves the
    // current source attached.
    if (devicePermissionStatus(player, kPermissionCamera) != kPermissionGranted)
        videoCore(env)->raisePlayerError(videoScope(env)->playerClass(kPlayerPermissionError), 3800,
                                      env->core()->newStringLatin1("Camera"));
    StageVideoObject* v = stageVideoOf(argv);
    // Detaches first whatever the argument is, so passing the same camera again attaches it
    // afresh, unlike in attachNetStream.
    v->detachSource();
    v->source.set(v, argv[1]);
    auto* camera = isObjectValue(argv[1]) ? static_cast<ScriptObject*>(valuePointer(argv[1])) : nullptr;
    // The class test has to come before the cast to EventDispatcherObject; other objects are
    // stored as the source but not attached.
    if (v->onStage() && camera && isPlayerClassInstance(camera, kPlayerEventDispatcher))
        if (VideoDisplaySource* next = static_cast<EventDispatcherObject*>(camera)->videoDisplaySource())
            v->attachSource(next);
    return kUndefinedValue;
}

}  // namespace tuvo
