#include "player/api/media/StageVideoObject.h"

#include <cmath>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/dispatch/EventObject.h"
#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "player/core/CorePlayer.h"
#include "player/core/DevicePermissions.h"
#include "player/core/PlayerStrings.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageAccess.h"
#include "player/render/gl/DisplaySurface.h"
#include "vm/builtins/VectorClass.h"
#include "vm/builtins/VectorObject.h"
#include "vm/core/VMCore.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// The largest viewport callers of API version 80 and lower may set, and the
// value that marks an empty device rectangle (never a valid coordinate).
constexpr double kOldViewportMin = -8192;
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

void requireFinite(MethodEnv* env, std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v))
            raiseBadValue(env, 2004);
}

int32_t truncated(double v) {
    if (!(std::fabs(v) < 2147483648.0))
        return 0;
    return int32_t(v);
}

}  // namespace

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

PlaneRects computePlaneRects(const PlaneGeometry& g) {
    const SRECT& p = g.pixelRect;
    SRECT v = g.clip ? SRECT::intersect(p, *g.clip) : p;
    double fx = 1.0, fy = 1.0;
    if (!g.nativePlane && !v.isEmpty() && v.xmax > v.xmin && v.ymax > v.ymin) {
        fx = double(p.xmax - p.xmin) / double(v.xmax - v.xmin);
        fy = double(p.ymax - p.ymin) / double(v.ymax - v.ymin);
    }
    int32_t sw = truncated(double(truncated(fx * g.videoWidth)) / g.zoomX);
    int32_t sh = truncated(double(truncated(fy * g.videoHeight)) / g.zoomY);
    int32_t hx = (g.videoWidth - sw) / 2;
    int32_t hy = (g.videoHeight - sh) / 2;
    PlaneRects out;
    out.source = {hx + truncated(g.panX * hx), hy + truncated(g.panY * hy), sw, sh};
    out.destination = {p.xmin, p.ymin, p.xmax - p.xmin, p.ymax - p.ymin};
    return out;
}

void* StageVideoObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) StageVideoObject(it, c->prototype());
}

bool StageVideoObject::gcTrace(GC* gc, size_t cursor) {
    gc->markValue(colorSpaces.word());
    gc->markValue(source.word());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void StageVideoObject::joinStage(StageAccess* stage, int32_t index) {
    stage_ = stage;
    planeIndex_ = index;
}

void StageVideoObject::releaseFromStage() {
    dispatchRenderState(VideoRenderStatus::Unavailable, kColorSpaceUnknown);
    source.set(this, kNullObject);
    setPlane(nullptr);
    stage_ = nullptr;
    planeIndex_ = -1;
}

void StageVideoObject::invalidateStage() {
    invalidations_ += 1;
    if (stage_)
        stage_->invalidateStageVideos();
}

void StageVideoObject::setPlane(StageVideoPlane* plane) {
    plane_ = plane;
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
    if (g.nativePlane && (!(r.source == sourceRect_) || !destinationSent_ || !(r.destination == lastDestination_))) {
        plane_->setRectangles(r.destination, r.source);
        lastDestination_ = r.destination;
        destinationSent_ = true;
    }
    sourceRect_ = r.source;
}

void StageVideoObject::dispatchRenderState(VideoRenderStatus status, int32_t colorSpaceCode) {
    PlayerVMCore* core = playerCore();
    String* type = core->constantString(kPlayerStrRenderState);
    if (!scriptDispatchAllowed() || !willTriggerFor(type, OwnerCheck::Off))
        return;
    PlayerStringIndex statusName = status == VideoRenderStatus::Accelerated ? kPlayerStrAccelerated
                                   : status == VideoRenderStatus::Software  ? kPlayerStrSoftware
                                                                            : kPlayerStrUnavailable;
    const char* space = colorSpaceName(colorSpaceCode);
    runReportingScriptErrors(core, [&] {
        auto* scope = static_cast<PlayerTopScope*>(toplevel());
        ScriptValue argv[6] = {kUndefinedValue,
                               stringToValue(type),
                               kFalseValue,
                               kFalseValue,
                               stringToValue(core->constantString(statusName)),
                               stringToValue(core->newStringFromUTF8CString(space ? space : "Unknown"))};
        ScriptValue made = scope->playerClass(kPlayerStageVideoEvent)->construct(5, argv);
        WeakPointerList path(gcOf(this), 0);
        dispatchWithPath(static_cast<EventObject*>(valuePointer(made)), path);
    });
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
    e.classSize = e.classSlotOffset = uint16_t(sizeof(StageVideoClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(StageVideoObject));
}

// ---- natives ----

#define TUVO_STAGE_VIDEO_NUMBER(name, expr)                                             \
    ScriptValue native_StageVideo_get_##name(MethodEnv* env, int32_t, ScriptValue* argv) { \
        return env->core()->doubleToValue(stageVideoOf(argv)->expr);                            \
    }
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
    double x = videoNumber(env, argv[1]), y = videoNumber(env, argv[2]);
    double width = videoNumber(env, argv[3]), height = videoNumber(env, argv[4]);
    requireFinite(env, {x, y, width, height});
    double right = x + width, bottom = y + height;
    if (env->core()->callerApiVersion() <= kOldViewportApiVersion) {
        bool fits = x >= kOldViewportMin && x <= kOldViewportMax && y >= kOldViewportMin && y <= kOldViewportMax &&
                    right - x <= kOldViewportMax && bottom - y <= kOldViewportMax;
        if (!fits)
            raiseBadValue(env, 2006);
    }
    for (double v : {x, y, right, bottom})
        if (v == kEmptyMark)
            raiseBadValue(env, 2004);
    if (x > right || y > bottom)
        raiseBadValue(env, 2004);
    StageVideoObject* v = stageVideoOf(argv);
    double next[4] = {x, y, right, bottom};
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
    storePair(env, argv, stageVideoOf(argv)->pan, -1, 1);
    return kUndefinedValue;
}

ScriptValue native_StageVideo_storeZoom(MethodEnv* env, int32_t, ScriptValue* argv) {
    storePair(env, argv, stageVideoOf(argv)->zoom, 1, 16);
    return kUndefinedValue;
}

ScriptValue native_StageVideo_get_depth(MethodEnv*, int32_t, ScriptValue* argv) { return intToValue(stageVideoOf(argv)->depth); }

ScriptValue native_StageVideo_set_depth(MethodEnv* env, int32_t, ScriptValue* argv) {
    int32_t d = env->core()->valueToInt32(argv[1]);
    StageVideoObject* v = stageVideoOf(argv);
    if (v->depth != d) {
        v->depth = d;
        v->invalidateStage();
    }
    return kUndefinedValue;
}

ScriptValue native_StageVideo_get_videoWidth(MethodEnv*, int32_t, ScriptValue* argv) {
    StageVideoObject* v = stageVideoOf(argv);
    return intToValue(v->onStage() && v->plane() ? v->plane()->videoWidth() : 0);
}

ScriptValue native_StageVideo_get_videoHeight(MethodEnv*, int32_t, ScriptValue* argv) {
    StageVideoObject* v = stageVideoOf(argv);
    return intToValue(v->onStage() && v->plane() ? v->plane()->videoHeight() : 0);
}

ScriptValue native_StageVideo_get_colorSpaces(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageVideoObject* v = stageVideoOf(argv);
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
    // The stream's playback reaches a StageVideo through its plane
    // (setPlane), which the media pipeline hands over once the stream plays.
    StageVideoObject* v = stageVideoOf(argv);
    v->source.set(v, argv[1]);
    if (!isObjectValue(argv[1]))
        v->setPlane(nullptr);
    return kUndefinedValue;
}

ScriptValue native_StageVideo_attachCamera(MethodEnv* env, int32_t, ScriptValue* argv) {
    CorePlayer* player = videoCore(env)->player();
    if (devicePermissionStatus(player, kPermissionCamera) != kPermissionGranted)
        videoCore(env)->raisePlayerError(videoScope(env)->playerClass(kPlayerPermissionError), 3800,
                                      env->core()->newStringLatin1("Camera"));
    StageVideoObject* v = stageVideoOf(argv);
    v->setPlane(nullptr);
    v->source.set(v, argv[1]);
    return kUndefinedValue;
}

}  // namespace tuvo
