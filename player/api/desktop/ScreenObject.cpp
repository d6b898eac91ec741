/*
 * Backs the script-visible screen and screen-mode objects with data from the platform's screen
 * service. The static getters check the caller's permission, ask the service for screen
 * descriptions and turn them into new script objects through newScreen and fill. The instance
 * getters then answer from the copied fields, except the mode list, which is asked of the service
 * by screen id at each read. Setting a mode goes through the main stage and the service, and
 * refills the same object if the screen can still be described. A player without a screen service
 * is allowed for throughout.
 */
#include "player/api/desktop/ScreenObject.h"

#include <cmath>
#include <new>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/desktop/CallerPermission.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlatformScreens.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageAccess.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

PlayerTopScope* screenScopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }
// The result can be null, so callers test it before use and answer null or an empty list instead.
PlatformScreens* screenService(MethodEnv* env) {
    return static_cast<PlayerVMCore*>(env->core())->player()->platform().screens();
}
ScreenObject* screenOf(ScriptValue* argv) { return static_cast<ScreenObject*>(valuePointer(argv[0])); }
ScreenModeObject* modeOf(ScriptValue* argv) { return static_cast<ScreenModeObject*>(valuePointer(argv[0])); }

// A ScreenRect holds edges while the script Rectangle takes a corner and a size, so the size is
// the difference of the edges: xmin 100 and xmax 900 give x 100 and width 800.
ScriptValue rectangleOf(PlayerTopScope* scope, const ScreenRect& r) {
    return scope->newRectangleFromInts(r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin);
}

ScreenObject* newScreen(PlayerTopScope* scope, const PlatformScreenInfo& info) {
    // Slot 0 is the receiver's place and does not count as an argument, so construct is told 0
    // arguments while the array still has one slot.
    ScriptValue argv[1] = {kUndefinedValue};
    // The object is built through its script class, and only afterwards does fill overwrite the
    // field defaults with the description. Code that runs during construction therefore sees zero
    // sizes and no mode.
    auto* screen = static_cast<ScreenObject*>(valuePointer(scope->playerClass(kPlayerScreen)->construct(0, argv)));
    screen->fill(scope, info);
    return screen;
}

// A new Array of a Screen for each description, in the service's order.
ScriptValue screenArray(PlayerTopScope* scope, const std::vector<PlatformScreenInfo>& list) {
    ArrayObject* out = ArrayClass::of(scope)->createArray(uint32_t(list.size()));
    for (const PlatformScreenInfo& info : list)
        out->push(objectToValue(newScreen(scope, info)));
    return objectToValue(out);
}

// Reads by public name instead of casting to a native type, so an object of another class works if
// it has the property. The read and the conversion to a number can both run script, so the call
// may raise.
double numberMember(MethodEnv* env, ScriptValue object, const char* name) {
    ExecCore* core = env->core();
    return core->valueToNumber(env->toplevel()->getPublicProperty(object, core->internStringLatin1(name)));
}

// To nearest, ties to even, within the 32-bit range.
int32_t nearest(double v) {
    // NaN is the one value that differs from itself. It becomes 0 here because it would pass both
    // range tests below and casting it to an integer is undefined.
    if (!(v == v))
        return 0;
    // The clamp comes before the cast, since converting a double outside the int32 range is
    // undefined. For example 2.5 gives 2, 3.5 gives 4, and 3000000000 gives 2147483647.
    return int32_t(std::nearbyint(v < -2147483648.0 ? -2147483648.0 : v > 2147483647.0 ? 2147483647.0 : v));
}

}  // namespace

// ---------------------------------------------------------------------------
// ScreenMode

void* ScreenModeObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    // Memory comes from the collector that owns the class, sized by the instance traits, and the
    // C++ object is then constructed in place. Plain new would put it outside the collected heap.
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) ScreenModeObject(it, c->prototype());
}

// Builds the object through its script class with no arguments and then writes the four fields
// directly, as the class has no native setters for them here. The values are taken as given,
// without a range check.
ScreenModeObject* ScreenModeObject::make(PlayerTopScope* scope, int32_t width, int32_t height, int32_t refreshRate,
                                         int32_t colorDepth) {
    ScriptValue argv[1] = {kUndefinedValue};
    auto* mode =
        static_cast<ScreenModeObject*>(valuePointer(scope->playerClass(kPlayerScreenMode)->construct(0, argv)));
    mode->width = width;
    mode->height = height;
    mode->refreshRate = refreshRate;
    mode->colorDepth = colorDepth;
    return mode;
}

ScriptValue native_ScreenMode_get_width(MethodEnv*, int32_t, ScriptValue* argv) { return intToValue(modeOf(argv)->width); }
ScriptValue native_ScreenMode_get_height(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(modeOf(argv)->height);
}
ScriptValue native_ScreenMode_get_refreshRate(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(modeOf(argv)->refreshRate);
}
ScriptValue native_ScreenMode_get_colorDepth(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(modeOf(argv)->colorDepth);
}

// ---------------------------------------------------------------------------
// Screen

void* ScreenObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) ScreenObject(it, c->prototype());
}

// Marks the mode and the three rectangles, which may have no other reference than this Screen. A
// new collected member must be added here too, or the collector could free it while the Screen
// still points to it. The base class traces its own members last.
bool ScreenObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(mode_.get());
    gc->markValue(bounds_.word());
    gc->markValue(visibleBounds_.word());
    gc->markValue(safeArea_.word());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// Copies a description into the object, so later getters need no service. The members are set with
// the Screen as owner, which lets the write barrier see the new references. Calling it again
// replaces the rectangles with new objects, so script that kept an old one no longer holds the
// Screen's.
void ScreenObject::fill(PlayerTopScope* scope, const PlatformScreenInfo& info) {
    bounds_.set(this, rectangleOf(scope, info.bounds));
    visibleBounds_.set(this, rectangleOf(scope, info.visibleBounds));
    safeArea_.set(this, rectangleOf(scope, info.safeArea));
    colorDepth_ = info.colorDepth;
    contentsScaleFactor_ = info.contentsScaleFactor;
    refreshRate_ = info.refreshRate;
    screenId_ = info.screenId;
    // Derived from the full bounds, not the visible ones: edges 0 and 1920 give a width of 1920.
    // The default mode below is built from these, so they must be set first, as must the depth and
    // rate.
    width_ = info.bounds.xmax - info.bounds.xmin;
    height_ = info.bounds.ymax - info.bounds.ymin;
    if (!mode_)
        setMode(ScreenModeObject::make(scope, width_, height_, refreshRate_, colorDepth_));
}

// The class object shared by both script classes here, differing only in which create function
// makes the instances. It adds no fields of its own.
template <class Object>
struct PlainClass : public ClassClosure {
    static void* createClass(void* classTable) {
        auto* t = static_cast<DispatchTable*>(classTable);
        return ::new (ScriptObject::allocate(gcOf(t), t->traits())) PlainClass(t);
    }
    // The base is given Object::create as the instance factory, and the prototype is made at once
    // because create passes it to each new instance.
    explicit PlainClass(DispatchTable* vt) : ClassClosure(vt, &Object::create) { createPrototype(); }
};

// Tells the VM how to make the class object and how large the native parts are. The slot offset
// equals the native size, so script slots are placed after the C++ fields. The sizes are stored in
// 16 bits, which bounds how large these types may grow.
void nativeClass_ScreenClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&PlainClass<ScreenObject>::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(PlainClass<ScreenObject>));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ScreenObject));
}

void nativeClass_ScreenModeClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&PlainClass<ScreenModeObject>::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(PlainClass<ScreenModeObject>));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ScreenModeObject));
}

// A new Screen on every read.
ScriptValue native_Screen_get_mainScreen(MethodEnv* env, int32_t, ScriptValue*) {
    // The permission is checked before the service is touched, so a refused caller learns nothing
    // about whether a screen exists.
    checkCallerPermission(env, "screen");
    PlatformScreens* service = screenService(env);
    PlatformScreenInfo info;
    // Null covers both a player without a service and a service that cannot describe its main
    // screen. The info is used only after mainScreen has answered true.
    if (!service || !service->mainScreen(&info))
        return kNullObject;
    return objectToValue(newScreen(screenScopeOf(env), info));
}

// Without a service the answer is null, not an empty array, so script can tell the two apart.
ScriptValue native_Screen_get_screens(MethodEnv* env, int32_t, ScriptValue*) {
    checkCallerPermission(env, "screen");
    PlatformScreens* service = screenService(env);
    return service ? screenArray(screenScopeOf(env), service->screens()) : kNullObject;
}

// The rectangle's x, y, width and height each to the nearest whole pixel.
ScriptValue native_Screen_getScreensForRectangle(MethodEnv* env, int32_t, ScriptValue* argv) {
    checkCallerPermission(env, "screen");
    // The argument is checked before the service, so a null rectangle raises even where no service
    // exists.
    if (!isObjectValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("rect");
    PlatformScreens* service = screenService(env);
    if (!service)
        return kNullObject;
    int32_t x = nearest(numberMember(env, argv[1], "x")), y = nearest(numberMember(env, argv[1], "y"));
    int32_t w = nearest(numberMember(env, argv[1], "width")), h = nearest(numberMember(env, argv[1], "height"));
    // The fields run xmin, xmax, ymin, ymax, so x 100 with width 800 gives the edges 100 and 900.
    // The sum is made in 64 bits because adding two int32 values near the limit would overflow,
    // which is undefined for signed integers.
    ScreenRect r{x, int32_t(int64_t(x) + w), y, int32_t(int64_t(y) + h)};
    return screenArray(screenScopeOf(env), service->screensIntersecting(r));
}

// The same Rectangle object on every read.
ScriptValue native_Screen_get_bounds(MethodEnv*, int32_t, ScriptValue* argv) { return screenOf(argv)->bounds(); }
ScriptValue native_Screen_get_visibleBounds(MethodEnv*, int32_t, ScriptValue* argv) {
    return screenOf(argv)->visibleBounds();
}
ScriptValue native_Screen_get_safeArea(MethodEnv*, int32_t, ScriptValue* argv) { return screenOf(argv)->safeArea(); }
ScriptValue native_Screen_get_colorDepth(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(screenOf(argv)->colorDepth());
}
ScriptValue native_Screen_get_contentsScaleFactor(MethodEnv* env, int32_t, ScriptValue* argv) {
    return doubleToValue(env->core()->gc(), double(screenOf(argv)->contentsScaleFactor()));
}

// Unlike the other instance getters this asks the service by the stored id, so the list can change
// between reads. Each read makes a new array of new mode objects, and without a service the array
// is empty, not null.
ScriptValue native_Screen_get_modes(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlayerTopScope* scope = screenScopeOf(env);
    PlatformScreens* service = screenService(env);
    ArrayObject* out = ArrayClass::of(scope)->createArray(0);
    if (service)
        for (const PlatformScreenMode& m : service->modes(screenOf(argv)->screenId()))
            out->push(objectToValue(ScreenModeObject::make(scope, m.width, m.height, m.refreshRate, m.colorDepth)));
    return objectToValue(out);
}

ScriptValue native_Screen_get_mode(MethodEnv*, int32_t, ScriptValue* argv) {
    return objectToValue(screenOf(argv)->mode());
}

// Only a stage in full screen takes a mode, and only one the screen offers;
// the Screen is then filled again with the new mode.
ScriptValue native_Screen_set_mode(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* core = static_cast<PlayerVMCore*>(env->core());
    StageAccess* stage = core->player()->mainStage();
    // Without a stage the assignment is dropped silently, before the argument is looked at.
    if (!stage)
        return kUndefinedValue;
    // Kept so that the same full screen state can be set again once the mode has been accepted.
    DisplayState state = stage->displayState();
    if (state == DisplayState::Normal)
        core->raisePlayerError(env->toplevel()->builtinClass(kClassIllegalOperationError), kErrorNotInFullScreen);
    ScreenObject* screen = screenOf(argv);
    PlatformScreens* service = screenService(env);
    ScreenRect bounds;
    PlatformScreenInfo info;
    // Uses the screen's current bounds, not the ones copied at fill time. If the screen can no
    // longer be described, bounds keeps its initial value.
    if (service && service->describe(screen->screenId(), &info))
        bounds = info.bounds;
    // The id is replaced before the mode is tested, because canSetMode and describe below must ask
    // about the canonical id. It stays replaced even if the mode is then refused.
    if (service)
        screen->setScreenId(service->canonicalId(screen->screenId(), bounds));
    auto* mode = isObjectValue(argv[1]) ? static_cast<ScreenModeObject*>(valuePointer(argv[1])) : nullptr;
    // A non-object value, an absent service and a mode the screen refuses all raise the same
    // error. The lines below use mode and service unchecked, so they rely on the raise leaving
    // this function.
    if (!mode || !service ||
        !service->canSetMode(screen->screenId(), {mode->width, mode->height, mode->refreshRate, mode->colorDepth}))
        env->toplevel()->raiseArgumentErrorNamed(kErrorInvalidArgument, "screen mode");
    stage->setDisplayState(state);
    // If the screen cannot be described now, the old mode and fields stay together. Otherwise the
    // mode is set first, and fill leaves it alone because it makes one only for a Screen without a
    // mode.
    if (service->describe(screen->screenId(), &info)) {
        screen->setMode(mode);
        screen->fill(screenScopeOf(env), info);
    }
    return kUndefinedValue;
}

}  // namespace tuvo
