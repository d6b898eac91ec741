/*
 * Connects the script window classes to the platform's native window. Script options fill a record
 * of table indices, _init links the script object and the platform window to each other, and later
 * natives forward to that window. Window events travel the other way, through the dispatch
 * methods. The core keeps one initial window, and once it is set _init refuses or ignores further
 * ones. A window object can exist without a platform window, so the natives test for that and
 * answer null, false or nothing. The launch path enters through makeInitialWindow, registered as a
 * hook at the end.
 */
#include "player/api/desktop/WindowObject.h"

#include <cmath>
#include <new>
#include <string>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/desktop/CallerPermission.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/events/dispatch/ListenerRegistry.h"
#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "player/base/FloorHook.h"
#include "player/base/geom/SRECT.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformApplication.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayList.h"
#include "vm/builtins/VectorClass.h"
#include "vm/builtins/VectorObject.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

PlayerVMCore* windowCoreOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }
CorePlayer* windowPlayerOf(MethodEnv* env) { return windowCoreOf(env)->player(); }
PlayerTopScope* windowScopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }
// The receiver is in slot 0 and the cast is unchecked: the natives rely on being called with a
// window object as receiver.
WindowObject* windowOf(ScriptValue* argv) { return static_cast<WindowObject*>(valuePointer(argv[0])); }
// Null before _init has linked a platform window, or when the platform could not make one.
PlatformNativeWindow* platformOf(ScriptValue* argv) { return windowOf(argv)->platformWindow(); }
WindowInitOptionsObject* optionsOf(ScriptValue* argv) {
    return static_cast<WindowInitOptionsObject*>(valuePointer(argv[0]));
}

// A null text, as for an index without a name, becomes script null instead of an empty string.
ScriptValue nameValue(MethodEnv* env, const char* text) {
    return text ? stringToValue(env->core()->internStringLatin1(text)) : kNullObject;
}

// Any object with the named public property will do, as no native type is assumed. A getter or a
// conversion may run script here, so the call can raise.
double windowNumber(MethodEnv* env, ScriptValue object, const char* name) {
    ExecCore* core = env->core();
    return core->valueToNumber(env->toplevel()->getPublicProperty(object, core->internStringLatin1(name)));
}

// To nearest, ties to even, within the range a window coordinate may take.
int32_t nearestCoordinate(double v) {
    // Two values at this limit add up to 2147483646, which still fits in 32 bits, so a position
    // plus a size cannot overflow.
    constexpr double kLimit = 1073741823.0;
    // NaN compares unequal to itself and passes both range tests below, so it is turned into 0
    // before the integer cast.
    if (!(v == v))
        return 0;
    // Clamped first because casting an out-of-range double is undefined. So 10.5 gives 10, 11.5
    // gives 12, and minus infinity gives -1073741823.
    return int32_t(std::nearbyint(v < -kLimit ? -kLimit : v > kLimit ? kLimit : v));
}

// A script Rectangle as whole pixels.
ScreenRect rectOf(MethodEnv* env, ScriptValue rect) {
    double x = windowNumber(env, rect, "x"), y = windowNumber(env, rect, "y");
    double w = windowNumber(env, rect, "width"), h = windowNumber(env, rect, "height");
    SRECT r = toSRECT(x, y, w, h);
    return ScreenRect{r.xmin, r.xmax, r.ymin, r.ymax};
}

// The interned text of a script value, as a name compares.
std::string nameOf(MethodEnv* env, ScriptValue v) {
    String* s = env->core()->valueToString(v);
    std::string out;
    for (int32_t i = 0; s && i < s->length(); ++i) {
        uint32_t c = s->charAt(i);
        // Characters from 0x80 up become 0x7f instead of being cut to their low byte, because a
        // cut character could turn into an ASCII letter and match a name it is not.
        out.push_back(c < 0x80 ? char(c) : '\x7f');  // names are ASCII: nothing else matches
    }
    return out;
}

// Sets a record field from a name of its table; ArgumentError 2004 (the
// field unchanged) for any other.
ScriptValue parseInto(MethodEnv* env, ScriptValue value, int32_t (*lookup)(const char*), int32_t* field) {
    std::string name = nameOf(env, value);
    int32_t parsed = lookup(name.c_str());
    if (parsed < 0)
        env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    *field = parsed;
    return kUndefinedValue;
}

ScriptValue pointOf(MethodEnv* env, double x, double y) { return windowScopeOf(env)->newPoint(x, y); }

// The class object for both classes of this unit; the template argument chooses the instance
// factory. Instances take their prototype from it, so the prototype is created in the constructor.
template <class Object>
struct WindowClassOf : public ClassClosure {
    static void* createClass(void* classTable) {
        auto* t = static_cast<DispatchTable*>(classTable);
        return ::new (ScriptObject::allocate(gcOf(t), t->traits())) WindowClassOf(t);
    }
    explicit WindowClassOf(DispatchTable* vt) : ClassClosure(vt, &Object::create) { createPrototype(); }
};

}  // namespace

// ---------------------------------------------------------------------------
// NativeWindowInitOptions

void* WindowInitOptionsObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    // Constructed in place in collector memory of the size the traits ask for, so the object has
    // room for its script slots as well as its C++ fields.
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) WindowInitOptionsObject(it, c->prototype());
}

// The owner may be reachable only through these options, so it has to be marked for as long as
// they live.
bool WindowInitOptionsObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(owner_.get());
    return ScriptObject::gcTrace(gc, cursor);
}

// Registers the factory and the native sizes with the VM. Slot offsets equal the sizes, which puts
// script slots after the C++ fields; both must follow the types if fields are added, as sizeof
// does here.
void nativeClass_WindowInitOptionsClass(NativeClassEntry& e) {
    using Class = WindowClassOf<WindowInitOptionsObject>;
    e.createClass = reinterpret_cast<uintptr_t>(&Class::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(Class));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(WindowInitOptionsObject));
}

// The record holds an index, not the text the script assigned, so the getter looks the name up in
// the same table family the setter used.
ScriptValue native_NativeWindowInitOptions_get_type(MethodEnv* env, int32_t, ScriptValue* argv) {
    return nameValue(env, WindowInitRecord::typeName(optionsOf(argv)->record.type));
}
ScriptValue native_NativeWindowInitOptions_set_type(MethodEnv* env, int32_t, ScriptValue* argv) {
    return parseInto(env, argv[1], &WindowInitRecord::typeOf, &optionsOf(argv)->record.type);
}
ScriptValue native_NativeWindowInitOptions_get_systemChrome(MethodEnv* env, int32_t, ScriptValue* argv) {
    return nameValue(env, WindowInitRecord::systemChromeName(optionsOf(argv)->record.systemChrome));
}
ScriptValue native_NativeWindowInitOptions_set_systemChrome(MethodEnv* env, int32_t, ScriptValue* argv) {
    return parseInto(env, argv[1], &WindowInitRecord::systemChromeOf, &optionsOf(argv)->record.systemChrome);
}
ScriptValue native_NativeWindowInitOptions_get_renderMode(MethodEnv* env, int32_t, ScriptValue* argv) {
    return nameValue(env, WindowInitRecord::renderModeName(optionsOf(argv)->record.renderMode));
}
ScriptValue native_NativeWindowInitOptions_set_renderMode(MethodEnv* env, int32_t, ScriptValue* argv) {
    return parseInto(env, argv[1], &WindowInitRecord::renderModeOf, &optionsOf(argv)->record.renderMode);
}
// The one argument names both the native function and the record field, so a flag added here needs
// the same spelling in WindowInitRecord and in the script class. The setters store the flag
// directly and have no invalid value to refuse.
#define TUVO_INIT_OPTIONS_FLAG(name)                                                                 \
    ScriptValue native_NativeWindowInitOptions_get_##name(MethodEnv*, int32_t, ScriptValue* argv) {  \
        return boolToValue(optionsOf(argv)->record.name);                                            \
    }                                                                                                \
    ScriptValue native_NativeWindowInitOptions_set_##name(MethodEnv*, int32_t, ScriptValue* argv) {  \
        optionsOf(argv)->record.name = booleanOf(argv[1]);                                           \
        return kUndefinedValue;                                                                      \
    }
TUVO_INIT_OPTIONS_FLAG(transparent)
TUVO_INIT_OPTIONS_FLAG(minimizable)
TUVO_INIT_OPTIONS_FLAG(maximizable)
TUVO_INIT_OPTIONS_FLAG(resizable)
#undef TUVO_INIT_OPTIONS_FLAG
ScriptValue native_NativeWindowInitOptions_get_owner(MethodEnv*, int32_t, ScriptValue* argv) {
    ScriptObject* owner = optionsOf(argv)->owner();
    return owner ? objectToValue(owner) : kNullObject;
}
// Any value that is not an object, such as null or undefined, clears the owner.
ScriptValue native_NativeWindowInitOptions_set_owner(MethodEnv*, int32_t, ScriptValue* argv) {
    optionsOf(argv)->setOwner(isObjectValue(argv[1]) ? asObject(argv[1]) : nullptr);
    return kUndefinedValue;
}

// ---------------------------------------------------------------------------
// NativeWindow: the object

// Only the application's own player makes windows.
void* WindowObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    auto* core = static_cast<PlayerVMCore*>(c->toplevel()->core());
    // Tested before any memory is taken, so a player that may not have windows gets the error from
    // construction itself and no half-made object is left.
    if (!core->player()->isPrimaryPlayer())
        CorePlayer::throwUnavailableError(c->toplevel());
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) WindowObject(it, c->prototype());
}

// Marks the four script objects the window refers to. The platform window is not among them, since
// the collector does not trace it. A new collected member has to be added here to stay alive.
bool WindowObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(stage_.get());
    gc->markObject(menuCache_.get());
    gc->markObject(owner_.get());
    gc->markObject(ownedWindows_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void nativeClass_WindowClass(NativeClassEntry& e) {
    using Class = WindowClassOf<WindowObject>;
    e.createClass = reinterpret_cast<uintptr_t>(&Class::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(Class));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(WindowObject));
}

// The result is that of the dispatch, which tells the caller whether closing may go on. With
// cancelable false a listener cannot stop it, though it is still told.
bool WindowObject::dispatchClosing(bool cancelable) {
    return dispatchSimpleEvent(playerString(playerCore(), kPlayerStrClosing), EventBubbles::No,
                               cancelable ? EventCancelable::Yes : EventCancelable::No);
}

// Sent as not cancelable, so there is no answer to return: listeners are told of the close and
// cannot prevent it.
void WindowObject::dispatchClose() {
    dispatchSimpleEvent(playerString(playerCore(), kPlayerStrClose), EventBubbles::No, EventCancelable::No);
}

// One entry for both directions: true sends the activate event and false the deactivate event.
// Neither can be cancelled.
void WindowObject::dispatchActivation(bool active) {
    dispatchSimpleEvent(playerString(playerCore(), active ? kPlayerStrActivate : kPlayerStrDeactivate),
                        EventBubbles::No, EventCancelable::No);
}

// Builds a bounds event holding both rectangles and hands it to the script's dispatchEvent. The
// simple dispatch used above cannot carry the rectangles.
bool WindowObject::dispatchResize(const ScreenRect& before, const ScreenRect& after) {
    PlayerVMCore* core = playerCore();
    // Stays false if building the event or calling the script raises, so a failing listener path
    // does not count as preventing the resize.
    bool prevented = false;
    runReportingScriptErrors(core, [&] {
        auto* scope = static_cast<PlayerTopScope*>(toplevel());
        // Turns edges into a corner and a size: xmin 50 and xmax 450 become x 50 and width 400.
        auto rect = [&](const ScreenRect& r) {
            return scope->newRectangleFromInts(r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin);
        };
        // Slot 0 is for the receiver. The five arguments are the type, bubbles, cancelable, the
        // bounds before and the bounds after, which is why construct is told 5 for an array of 6.
        ScriptValue argv[6] = {kUndefinedValue, stringToValue(playerString(core, kPlayerStrResize)),
                               kFalseValue,     kFalseValue,
                               rect(before),    rect(after)};
        ScriptValue event = scope->playerClass(kPlayerNativeWindowBoundsEvent)->construct(5, argv);
        // The method is looked up by its public name, so a subclass that overrides dispatchEvent
        // is called instead of being bypassed.
        Multiname name(core->publicNamespaces(), core->internStringLatin1("dispatchEvent"));
        // The receiver again takes slot 0, leaving the event as the single argument counted in the
        // call.
        ScriptValue call[2] = {objectToValue(this), event};
        // dispatchEvent answers whether the default went ahead.
        prevented = !booleanOf(tuvo::callProperty(toplevel(), objectToValue(this), name, 1, call));
    });
    return prevented;
}

// A window that never got a platform window counts as closed, so script sees one state for both
// cases.
bool WindowObject::closed() { return !platformWindow_ || platformWindow_->isClosed(); }

// Finds the stage on first use and caches it. It is the player's display list root, so it exists
// only once the player has a list and the root has a script object. A failed search is not cached
// and a later call tries again; without a platform window there is no search at all.
ScriptObject* WindowObject::stage() {
    if (!stage_.get() && platformWindow_) {
        CorePlayer* player = playerCore()->player();
        if (DisplayList* list = player->displayList())
            if (DisplayObject* stage = DisplayObject::ofNode(list->root))
                stage_.set(this, stage);
    }
    return stage_.get();
}

// Keeps the two activation types from being counted in the base class. The window gets these
// events directly through dispatchActivation, so a listener on it needs no broadcast registration.
// Other counted types pass through.
void WindowObject::broadcastRegistration(CountedType type, ListenerCount change) {
    if (type == CountedType::Activate || type == CountedType::Deactivate)
        return;
    EventDispatcherObject::broadcastRegistration(type, change);
}

// Tells the platform window whether move events are wanted at all, so it can leave out the reports
// when nobody listens.
void WindowObject::moveListenersChanged(String* type) {
    PlayerVMCore* core = playerCore();
    if (!platformWindow_ || !type)
        return;
    String* move = playerString(core, kPlayerStrMove);
    String* moving = playerString(core, kPlayerStrMoving);
    if (!type->equals(move) && !type->equals(moving))
        return;
    // Asks about both types afresh instead of using the one that changed. If a move listener is
    // removed while a moving listener remains, the answer must still be true.
    platformWindow_->setMoveListening(hasListenerFor(move, OwnerCheck::Off) ||
                                      hasListenerFor(moving, OwnerCheck::Off));
}

// Accepts a null core, and the result is also null until _init has registered a window.
WindowObject* initialWindowOf(PlayerVMCore* core) {
    return core ? static_cast<WindowObject*>(core->initialWindow()) : nullptr;
}

// Makes the application's first window the way script would, by constructing options and then a
// window from them. Script errors are reported, not passed on to the launch code, so the caller
// has to test the result for null.
WindowObject* makeInitialWindow(PlayerVMCore* core, PlayerTopScope* toplevel, const LaunchOptions& options) {
    WindowObject* made = nullptr;
    runReportingScriptErrors(core, [&] {
        ScriptValue none[1] = {kUndefinedValue};
        ScriptValue optionsValue = toplevel->playerClass(kPlayerNativeWindowInitOptions)->construct(0, none);
        // The descriptor's options, set as the script class's setters would
        // have left them.
        auto* init = static_cast<WindowInitOptionsObject*>(valuePointer(optionsValue));
        init->record = options.initialWindow;
        // Slot 0 is the receiver's place, so the options object is the first and only argument.
        ScriptValue argv[2] = {kUndefinedValue, optionsValue};
        ScriptValue window = toplevel->playerClass(kPlayerNativeWindow)->construct(1, argv);
        // Stored before the properties below are set. An error in showing the window or setting
        // its title therefore still returns the window, while an error during construction returns
        // null.
        made = static_cast<WindowObject*>(valuePointer(window));
        // The shell's window is shown.
        toplevel->setPublicProperty(window, core->internStringLatin1("visible"), kTrueValue);
        // An empty launch title is skipped, so the window keeps whatever title it was made with.
        // Visibility and title are set through the public properties, so the script class's
        // setters run as for any other caller.
        if (!options.initialWindowTitle.empty()) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(options.initialWindowTitle.data());
            toplevel->setPublicProperty(
                window, core->internStringLatin1("title"),
                stringToValue(core->newStringUTF8(bytes, int32_t(options.initialWindowTitle.size()))));
        }
    });
    return made;
}

// ---------------------------------------------------------------------------
// NativeWindow: the natives

ScriptValue native_NativeWindow__init(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The order of the tests below decides which error a script sees: render mode, then
    // permission, then missing options, then the refusal of a further window. The checks on a
    // further window come before its missing-options test, and they need options to compare.
    PlayerVMCore* core = windowCoreOf(env);
    CorePlayer* player = core->player();
    WindowObject* self = windowOf(argv);
    // Read before this window is registered further down, so it means that another call got there
    // first.
    bool second = core->initialWindow() != nullptr;
    // With a window already registered and a true flag in slot 2, the call leaves quietly. The new
    // object then has no owned-window list and no platform window, and closed() answers true for
    // it.
    if (second && booleanOf(argv[2]))
        return kUndefinedValue;
    auto* options = isObjectValue(argv[1]) ? static_cast<WindowInitOptionsObject*>(valuePointer(argv[1])) : nullptr;
    if (second && options) {
        // Only GPU against non-GPU is compared. Two different non-GPU modes pass, while a GPU
        // player given options for another mode raises.
        bool gpu = player->renderMode() == kRenderGpu;
        if (gpu != (options->record.renderMode == kRenderGpu))
            env->toplevel()->raiseArgumentErrorNamed(kErrorInvalidArgument, "renderMode");
        checkCallerPermission(env, "window");
    }
    PlayerTopScope* scope = windowScopeOf(env);
    // Made before the remaining tests, so a window that gets this far has an empty list, not null,
    // even if one of them raises.
    self->setOwnedWindows(VectorClass::createVectorOf(scope, scope->playerClass(kPlayerNativeWindow), 0));
    // The options are used unchecked from here on, so the raise must leave the function.
    if (!options)
        env->toplevel()->raiseTypeErrorNamed(kErrorNullParameter, "initOptions");
    // The platform has the one window, the shell's.
    if (second)
        env->toplevel()->raiseArgumentErrorNamed(kErrorNotImplemented, "NativeWindow");
    // Registered before the platform is asked. If the platform makes no window, this object stays
    // the initial one without a platform window, and later attempts are still treated as further
    // windows.
    core->setInitialWindow(self);
    PlatformNativeWindow* window = player->platform().createNativeWindow(*player);
    if (!window)
        return kUndefinedValue;
    // Both directions are linked before initialize, so anything the platform window reports during
    // it can already reach the script object, and natives called from there find the platform
    // window.
    self->setPlatformWindow(window);
    window->setScriptWindow(self);
    // The first window shows the player's stage, in the player's render mode.
    WindowInitRecord record = options->record;
    // Changes the local copy, so the script's options object keeps the mode it asked for while the
    // window gets the one the player already renders with.
    record.renderMode = player->renderMode();
    window->initialize(record);
    return kUndefinedValue;
}

// Returns a new Rectangle on each read, so changing its fields does not move the window; script
// has to assign it back. Without a platform window a default rectangle is answered, not null.
ScriptValue native_NativeWindow_get__bounds(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlatformNativeWindow* w = platformOf(argv);
    ScreenRect r = w ? w->bounds() : ScreenRect{};
    return windowScopeOf(env)->newRectangleFromInts(r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin);
}
ScriptValue native_NativeWindow_set__bounds(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The script rectangle is read only when there is a window to move, so its getters do not run
    // otherwise.
    if (PlatformNativeWindow* w = platformOf(argv))
        w->setBounds(rectOf(env, argv[1]));
    return kUndefinedValue;
}

// Makes one setter for each coordinate from the script name and the platform method. The value
// goes through nearestCoordinate, so NaN sets 0 and 10.5 sets 10. The conversion, which can raise,
// runs only if a platform window exists.
#define TUVO_WINDOW_EDGE(name, call)                                                            \
    ScriptValue native_NativeWindow_set__##name(MethodEnv* env, int32_t, ScriptValue* argv) {   \
        if (PlatformNativeWindow* w = platformOf(argv))                                         \
            w->call(nearestCoordinate(env->core()->valueToNumber(argv[1])));                   \
        return kUndefinedValue;                                                                 \
    }
TUVO_WINDOW_EDGE(x, setX)
TUVO_WINDOW_EDGE(y, setY)
TUVO_WINDOW_EDGE(width, setWidth)
TUVO_WINDOW_EDGE(height, setHeight)
#undef TUVO_WINDOW_EDGE

#define TUVO_WINDOW_ACTION(name, call)                                                     \
    ScriptValue native_NativeWindow_##name(MethodEnv*, int32_t, ScriptValue* argv) {       \
        if (PlatformNativeWindow* w = platformOf(argv))                                    \
            w->call();                                                                     \
        return kUndefinedValue;                                                            \
    }
TUVO_WINDOW_ACTION(_minimize, minimize)
TUVO_WINDOW_ACTION(_maximize, maximize)
TUVO_WINDOW_ACTION(_restore, restore)
TUVO_WINDOW_ACTION(close, close)
TUVO_WINDOW_ACTION(_activate, activate)
#undef TUVO_WINDOW_ACTION

#define TUVO_WINDOW_QUERY(name, call)                                                     \
    ScriptValue native_NativeWindow_##name(MethodEnv*, int32_t, ScriptValue* argv) {      \
        PlatformNativeWindow* w = platformOf(argv);                                       \
        return boolToValue(w && w->call());                                               \
    }
TUVO_WINDOW_QUERY(_startMove, startMove)
TUVO_WINDOW_QUERY(_orderToFront, orderToFront)
TUVO_WINDOW_QUERY(_orderToBack, orderToBack)
TUVO_WINDOW_QUERY(get__active, isActive)
TUVO_WINDOW_QUERY(get__visible, isVisible)
TUVO_WINDOW_QUERY(get_alwaysInFront, isAlwaysInFront)
TUVO_WINDOW_QUERY(get__minimized, isMinimized)
#undef TUVO_WINDOW_QUERY

ScriptValue native_NativeWindow_get_closed(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(windowOf(argv)->closed());
}
// Null is possible even on an open window, for as long as the player has no display list root with
// a script object.
ScriptValue native_NativeWindow_get_stage(MethodEnv*, int32_t, ScriptValue* argv) {
    ScriptObject* stage = windowOf(argv)->stage();
    return stage ? objectToValue(stage) : kNullObject;
}

// Edge letters: strict (content of version 8 and later) takes at most two
// of the capitals T, L, B, R, not both of an opposite pair; lenient takes
// any length, upper-cases, and ignores other characters.
ScriptValue native_NativeWindow__startResize(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    // The default applies only when the argument is left out. An explicit null is not a string and
    // raises below.
    ScriptValue edgeValue = argc >= 1 ? argv[1] : stringToValue(env->core()->internStringLatin1("BR"));
    // Comes before the window test, so a value of the wrong type raises even without a platform
    // window. The letters themselves are judged only when there is one.
    if (!isStringValue(edgeValue))
        env->toplevel()->raiseTypeErrorNamed(kErrorNullParameter, "value");
    PlatformNativeWindow* w = platformOf(argv);
    if (!w)
        return kFalseValue;
    String* edge = stringOf(edgeValue);
    // The version is that of the running content, so the same window can be strict for one caller
    // and lenient for another.
    bool strict = windowPlayerOf(env)->runningSwfVersion() > 7;
    if (strict && edge->length() > 2)
        env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    uint32_t bits = 0;
    for (int32_t i = 0; i < edge->length(); ++i) {
        uint32_t c = edge->charAt(i);
        // Lenient content may use small letters: 'b' is 0x62 and becomes 0x42, 'B'. The shift
        // applies to every character above 0x60, but only the small forms of the four letters land
        // on an accepted one.
        if (!strict && c > 0x60)
            c = (c - 0x20) & 0xffff;
        // Characters are turned into edge bits one at a time, with 0 for no match. In lenient
        // content "left" gives the left and top bits, from its first and last letters, and the
        // others add nothing.
        uint32_t bit = c == 'L'   ? uint32_t(kEdgeLeft)
                       : c == 'R' ? uint32_t(kEdgeRight)
                       : c == 'T' ? uint32_t(kEdgeTop)
                       : c == 'B' ? uint32_t(kEdgeBottom)
                                  : 0;
        if (strict && !bit)
            env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
        // A repeated letter sets the same bit again, so "TT" passes the strict test and means the
        // same as "T".
        bits |= bit;
    }
    // Opposite edges cannot both follow the pointer: "LR" is refused and "TL" is a corner. An
    // empty string passes with no bits set. Lenient content skips this test, so the platform
    // window may receive opposite bits from it.
    if (strict && (((bits & kEdgeLeft) && (bits & kEdgeRight)) || ((bits & kEdgeTop) && (bits & kEdgeBottom))))
        env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    return boolToValue(w->startResize(bits));
}

// Where a window goes against another.
enum class WindowOrder { Behind, InFront };

// Shared by both ordering natives, which differ only in the platform call at the end. The
// receiver's window is tested first, so without one the answer is false even for a bad argument.
static ScriptValue orderAgainst(MethodEnv* env, ScriptValue* argv, WindowOrder inFrontMode) {
    const bool inFront = inFrontMode == WindowOrder::InFront;
    PlatformNativeWindow* w = platformOf(argv);
    if (!w)
        return kFalseValue;
    // The argument is cast to a window without a check of its class, so the script side has to
    // pass a window object. One without a platform window counts as invalid, just like null.
    PlatformNativeWindow* other =
        isObjectValue(argv[1]) ? static_cast<WindowObject*>(valuePointer(argv[1]))->platformWindow() : nullptr;
    if (!other)
        env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    return boolToValue(inFront ? w->orderInFrontOf(other) : w->orderInBackOf(other));
}
ScriptValue native_NativeWindow__orderInFrontOf(MethodEnv* env, int32_t, ScriptValue* argv) {
    return orderAgainst(env, argv, WindowOrder::InFront);
}
ScriptValue native_NativeWindow__orderInBackOf(MethodEnv* env, int32_t, ScriptValue* argv) {
    return orderAgainst(env, argv, WindowOrder::Behind);
}

// Answers null both without a platform window and for an argument that is not an object, instead
// of raising.
ScriptValue native_NativeWindow_globalToScreen(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlatformNativeWindow* w = platformOf(argv);
    if (!w || !isObjectValue(argv[1]))
        return kNullObject;
    double x = windowNumber(env, argv[1], "x"), y = windowNumber(env, argv[1], "y");
    // Converts the two coordinates in place. They stay doubles, so no fraction is lost to rounding
    // on this side, and the script's own point is left unchanged.
    w->globalToScreen(&x, &y);
    return pointOf(env, x, y);
}

ScriptValue native_NativeWindow_notifyUser(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlatformNativeWindow* w = platformOf(argv);
    // Without a platform window the call does nothing, and the argument's type is not checked
    // either.
    if (!w)
        return kUndefinedValue;
    if (!isStringValue(argv[1]))
        env->toplevel()->raiseTypeErrorNamed(kErrorNullParameter, "value");
    // Only the exact text "critical" gives true. Any other string, including one in different
    // case, is taken as the ordinary kind and raises nothing.
    w->notifyUser(stringOf(argv[1])->equalsLatin1("critical"));
    return kUndefinedValue;
}

ScriptValue native_NativeWindow_get__title(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlatformNativeWindow* w = platformOf(argv);
    if (!w)
        return kNullObject;
    // Held in a local because the new string is made from a pointer into it, which must stay valid
    // during the call.
    std::u16string title = w->title();
    return stringToValue(env->core()->newStringUTF16(title.data(), int32_t(title.size())));
}
ScriptValue native_NativeWindow_set__title(MethodEnv*, int32_t, ScriptValue* argv) {
    PlatformNativeWindow* w = platformOf(argv);
    if (!w)
        return kUndefinedValue;
    std::u16string title;
    // A value that is not a string leaves the title empty, so assigning null clears the window's
    // title instead of being ignored.
    if (isStringValue(argv[1])) {
        String* s = stringOf(argv[1]);
        for (int32_t i = 0; i < s->length(); ++i)
            title.push_back(char16_t(s->charAt(i)));
    }
    w->setTitle(title);
    return kUndefinedValue;
}

// The size limits as the platform window answers them (null without one).
static ScriptValue sizeLimit(MethodEnv* env, ScriptValue* argv, void (PlatformNativeWindow::*query)(double*, double*)) {
    PlatformNativeWindow* w = platformOf(argv);
    if (!w)
        return kNullObject;
    // Start values in case the query leaves one of them unset.
    double width = 0, height = 0;
    (w->*query)(&width, &height);
    return pointOf(env, width, height);
}
// The mirror of sizeLimit: x is the width and y the height. The numbers are passed on without
// rounding or clamping, and the point is not read when there is no platform window.
static ScriptValue setSizeLimit(MethodEnv* env, ScriptValue* argv, void (PlatformNativeWindow::*set)(double, double)) {
    if (PlatformNativeWindow* w = platformOf(argv))
        (w->*set)(windowNumber(env, argv[1], "x"), windowNumber(env, argv[1], "y"));
    return kUndefinedValue;
}
ScriptValue native_NativeWindow_get__minSize(MethodEnv* env, int32_t, ScriptValue* argv) {
    return sizeLimit(env, argv, &PlatformNativeWindow::minSize);
}
ScriptValue native_NativeWindow_set__minSize(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setSizeLimit(env, argv, &PlatformNativeWindow::setMinSize);
}
ScriptValue native_NativeWindow_get__maxSize(MethodEnv* env, int32_t, ScriptValue* argv) {
    return sizeLimit(env, argv, &PlatformNativeWindow::maxSize);
}
ScriptValue native_NativeWindow_set__maxSize(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setSizeLimit(env, argv, &PlatformNativeWindow::setMaxSize);
}

ScriptValue native_NativeWindow_set__visible(MethodEnv*, int32_t, ScriptValue* argv) {
    if (PlatformNativeWindow* w = platformOf(argv))
        w->setVisible(booleanOf(argv[1]));
    return kUndefinedValue;
}

// An owned window follows its owner's level: only a window without owner
// takes the setting, and passes it down its tree.
static void setAlwaysInFrontDown(MethodEnv* env, WindowObject* window, bool on) {
    if (PlatformNativeWindow* w = window->platformWindow())
        w->setAlwaysInFront(on);
    // The list is null for a window whose _init did not get as far as making it, and that ends the
    // walk on this branch.
    auto* owned = static_cast<VectorObject*>(window->ownedWindows());
    uint32_t n = owned ? owned->length() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        ScriptValue v = owned->elementValue(i);
        // Entries that are not objects are passed over, since a window vector can hold null.
        if (isObjectValue(v))
            setAlwaysInFrontDown(env, static_cast<WindowObject*>(valuePointer(v)), on);
    }
}
ScriptValue native_NativeWindow_set_alwaysInFront(MethodEnv* env, int32_t, ScriptValue* argv) {
    WindowObject* self = windowOf(argv);
    PlatformNativeWindow* w = self->platformWindow();
    if (!w)
        return kUndefinedValue;
    // A closed window raises, while one that never had a platform window returned quietly above.
    // This is tested before ownership, so a closed owned window raises too.
    if (w->isClosed())
        env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    // On an owned window the assignment has no effect and no error. For a window that owns two
    // others, one assignment sets all three.
    if (!self->owner())
        setAlwaysInFrontDown(env, self, booleanOf(argv[1]));
    return kUndefinedValue;
}

// The name comes from the window's current state, not from the options, so it follows minimizing
// and restoring. A state without a name gives null, as does a missing window.
ScriptValue native_NativeWindow_get__displayState(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlatformNativeWindow* w = platformOf(argv);
    return w ? nameValue(env, WindowInitRecord::displayStateName(w->displayStateIndex())) : kNullObject;
}

// The platform has no window menus: the menu a window shows is none.
ScriptValue native_NativeWindow_get_menu(MethodEnv*, int32_t, ScriptValue* argv) {
    // Reading also drops the menu object the setter kept, so it can be collected if nothing else
    // refers to it.
    windowOf(argv)->setMenuCache(nullptr);
    return kNullObject;
}
ScriptValue native_NativeWindow_set__menu(MethodEnv*, int32_t, ScriptValue* argv) {
    // The object is only kept alive here and nothing is shown. The next read of menu clears it
    // again.
    windowOf(argv)->setMenuCache(isObjectValue(argv[1]) ? asObject(argv[1]) : nullptr);
    return kUndefinedValue;
}

ScriptValue native_NativeWindow_get__owner(MethodEnv*, int32_t, ScriptValue* argv) {
    ScriptObject* owner = windowOf(argv)->owner();
    return owner ? objectToValue(owner) : kNullObject;
}
// A value that is not an object clears the owner. The owner decides whether this window takes the
// always-in-front setting itself, so changing it changes who controls the level.
ScriptValue native_NativeWindow_set__owner(MethodEnv*, int32_t, ScriptValue* argv) {
    windowOf(argv)->setOwner(isObjectValue(argv[1]) ? asObject(argv[1]) : nullptr);
    return kUndefinedValue;
}
// Hands out the window's own vector, not a copy, so script that changes it also changes which
// windows setAlwaysInFrontDown visits. Null means that _init has not made the list.
ScriptValue native_NativeWindow_get__ownedWindows(MethodEnv*, int32_t, ScriptValue* argv) {
    ScriptObject* list = windowOf(argv)->ownedWindows();
    return list ? objectToValue(list) : kNullObject;
}
// With one window the platform lists no other in front of or behind it.
ScriptValue native_NativeWindow__listDisplayedWindowsInFrontToBackZOrder(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Null says there is no platform window, while an empty vector says there is one with no
    // others around it.
    if (!platformOf(argv))
        return kNullObject;
    PlayerTopScope* scope = windowScopeOf(env);
    return objectToValue(VectorClass::createVectorOf(scope, scope->playerClass(kPlayerNativeWindow), 0));
}

// The record's fields as the window was made with them (the natives below
// run only on a window _init made).
static const WindowInitRecord& recordOf(ScriptValue* argv) {
    // A default record for windows without a platform window. It is static because the function
    // returns a reference, which would dangle if it pointed to a local.
    static const WindowInitRecord none;
    PlatformNativeWindow* w = platformOf(argv);
    return w ? w->record() : none;
}
// This is the mode the window was initialized with, which _init takes from the player. It can
// therefore differ from the mode in the script's options.
ScriptValue native_NativeWindow_get__renderMode(MethodEnv* env, int32_t, ScriptValue* argv) {
    return nameValue(env, WindowInitRecord::renderModeName(recordOf(argv).renderMode));
}
ScriptValue native_NativeWindow_get__type(MethodEnv* env, int32_t, ScriptValue* argv) {
    return nameValue(env, WindowInitRecord::typeName(recordOf(argv).type));
}
ScriptValue native_NativeWindow_get__systemChrome(MethodEnv* env, int32_t, ScriptValue* argv) {
    return nameValue(env, WindowInitRecord::systemChromeName(recordOf(argv).systemChrome));
}
ScriptValue native_NativeWindow_get__transparent(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(recordOf(argv).transparent);
}
ScriptValue native_NativeWindow_get__minimizable(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(recordOf(argv).minimizable);
}
ScriptValue native_NativeWindow_get__maximizable(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(recordOf(argv).maximizable);
}
ScriptValue native_NativeWindow_get__resizable(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(recordOf(argv).resizable);
}

// ---- class members ----

ScriptValue native_NativeWindow__checkSupported(MethodEnv* env, int32_t, ScriptValue*) {
    // Support depends on the player alone: the test matches the one in WindowObject::create, so
    // script can ask first instead of catching the error.
    return boolToValue(windowPlayerOf(env)->isPrimaryPlayer());
}
ScriptValue native_NativeWindow__isRootPlayer(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(windowPlayerOf(env)->isPrimaryPlayer());
}
ScriptValue native_NativeWindow__checkAccess(MethodEnv* env, int32_t, ScriptValue*) {
    // The result is in whether this returns at all: a refused caller gets the error from the
    // check, and others get undefined.
    checkCallerPermission(env, "window");
    return kUndefinedValue;
}
ScriptValue native_NativeWindow__restoreIsAsync(MethodEnv* env, int32_t, ScriptValue*) {
    // The same version limit as the strict edge letters in _startResize: content of version 8 and
    // later gets true.
    return boolToValue(windowPlayerOf(env)->runningSwfVersion() > 7);
}
ScriptValue native_NativeWindow_initSupportsMenu(MethodEnv*, int32_t, ScriptValue*) { return kFalseValue; }
ScriptValue native_NativeWindow_initSupportsNotifyUser(MethodEnv*, int32_t, ScriptValue*) { return kFalseValue; }
ScriptValue native_NativeWindow_get__supportsTransparency(MethodEnv*, int32_t, ScriptValue*) { return kTrueValue; }
// A fixed 2 by 2 that does not depend on the platform window, so it can be answered before one
// exists.
ScriptValue native_NativeWindow_initSystemMinSize(MethodEnv* env, int32_t, ScriptValue*) {
    return pointOf(env, 2, 2);
}
// The largest window the content may ask for: wider for later content.
ScriptValue native_NativeWindow_get_systemMaxSize(MethodEnv* env, int32_t, ScriptValue*) {
    CorePlayer* player = windowPlayerOf(env);
    // A player that cannot have windows gets null before the permission check, so it does not see
    // a permission error here.
    if (!player->isPrimaryPlayer())
        return kNullObject;
    checkCallerPermission(env, "window");
    // One limit serves as both width and height, so the largest size is a square. It is the
    // player's bitmap dimension for the running content's version.
    double side = player->maxBitmapDimensionFor(player->runningSwfVersion());
    return pointOf(env, side, side);
}

namespace {

// Registers makeInitialWindow under the startInitialWindow hook when this unit's static objects
// are constructed. The launch code can then start a window through the hook without naming this
// unit, and the object has to stay although nothing refers to it by name.
const FloorHookProvider provideInitialWindow(startInitialWindow, &makeInitialWindow);

}  // namespace

}  // namespace tuvo
