/*
 * Connects a script StageText to the native text control that does the editing. Script calls enter
 * through the natives, which fetch the control with live() and pass converted values to it; the
 * control reports back through methods such as focusChanged, keyEvent and textChanged, which turn
 * the report into script events. A second object, the impl, stands for the text in the display
 * list, and the stage is found through it. The two refer to each other, and dispose() cuts both
 * links and deletes the control, after which live() raises an error. The viewport and the
 * multiline flag stay in the StageText itself.
 */
#include "player/api/text/StageTextObject.h"

#include <cmath>
#include <new>
#include <string>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/bitmap/BitmapDataObject.h"
#include "player/api/events/InputDelivery.h"
#include "player/api/events/dispatch/EventObject.h"
#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "player/api/text/ScriptTextValues.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageAccess.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/image/BitmapDataCore.h"
#include "vm/core/VMCore.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// Marks a viewport edge that has no value yet. It lies far outside the range storeViewPort
// accepts, so no stored edge can be mistaken for it.
constexpr double kNotSet = 134217727.0;
// Limits for the viewport's edges in storeViewPort. Both ends are tested for x and y, the upper
// one for right and bottom.
constexpr double kViewportMin = -8192, kViewportMax = 8191;
// Below this API level clearButtonMode is not there; from the other two
// the soft keyboard's phone and decimal pad layouts are.
constexpr int32_t kClearButtonApiLevel = 56;
// From this level on, set_softKeyboardType accepts all eight names instead of the first six.
constexpr int32_t kPhoneKeyboardApiLevel = 68;
constexpr int32_t kErrorDisposed = 3694;
constexpr uint32_t kEnterKey = 13;

// The cast is unchecked: it relies on argv[0], the receiver, being an object of the class the
// native belongs to. The same holds for implOf.
StageTextObject* textOf(ScriptValue* argv) { return static_cast<StageTextObject*>(valuePointer(argv[0])); }
StageTextImplObject* implOf(ScriptValue* argv) { return static_cast<StageTextImplObject*>(valuePointer(argv[0])); }
PlayerVMCore* textCore(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }

// Does not return, which the callers count on: they use the platform or the code right after the
// check without an else. The optional argument fills in the message, here a property name.
[[noreturn]] void raise(MethodEnv* env, uint32_t cls, int32_t id, const char* arg = nullptr) {
    textCore(env)->raisePlayerError(env->toplevel()->builtinClass(cls), id,
                                    arg ? env->core()->newStringLatin1(arg) : nullptr);
}

// The platform of a live StageText; Error 3694 once it was disposed.
StageTextPlatform* live(MethodEnv* env, ScriptValue* argv) {
    // platform_ is null after dispose() as well as before init() has made a control, so both cases
    // raise the same error.
    StageTextPlatform* p = textOf(argv)->platform();
    if (!p)
        raise(env, kClassError, kErrorDisposed);
    return p;
}

// A script value as a string's units.
std::u16string stageTextUnits(MethodEnv* env, ScriptValue v) {
    // Converts first, so a number or an object is taken by its string form.
    return unitsOfString(stringToValue(env->core()->valueToString(v)));
}

// A script value as a string (null and undefined: none).
std::optional<std::u16string> optionalUnits(MethodEnv* env, ScriptValue v) {
    // Tested before the conversion, which would otherwise hand the platform a text in place of "no
    // value".
    if (isNullOrUndefined(v))
        return std::nullopt;
    return stageTextUnits(env, v);
}

ScriptValue stageTextString(MethodEnv* env, const std::u16string& units) {
    return stringToValue(env->core()->newStringUTF16(units.data(), int32_t(units.size())));
}

// The reverse of optionalUnits: no value goes back to the script as null, while an empty string
// stays an empty string.
ScriptValue optionalValue(MethodEnv* env, const std::optional<std::u16string>& units) {
    return units ? stageTextString(env, *units) : kNullObject;
}

// The code of a script string in a name table (index = code), -1 when it
// names none of the first `count`.
template <size_t N>
int32_t codeOf(MethodEnv* env, ScriptValue v, const char* const (&names)[N], size_t count = N) {
    // The value is converted once, ahead of the loop. The comparison is exact, so a name in other
    // letter case is not found.
    ScriptValue s = stringToValue(env->core()->valueToString(v));
    // A count below N hides the names at the end of the table while the codes of the others stay
    // the same.
    for (size_t i = 0; i < count; ++i)
        if (stringEqualsAscii(s, names[i]))
            return int32_t(i);
    return -1;
}

// Tests the code against the table's size before indexing, so a negative or too large code from
// the platform gives the fallback's name. The fallback itself is not tested and must be a valid
// index.
template <size_t N>
ScriptValue nameValue(MethodEnv* env, const char* const (&names)[N], int32_t code, int32_t fallback) {
    const char* name = code >= 0 && size_t(code) < N ? names[code] : names[fallback];
    return stringToValue(env->core()->internStringLatin1(name));
}

// Walks from the stage object over its node and display list to the player's main stage. A gap
// anywhere on the way gives null, which the callers treat as "not on a stage".
StageAccess* stageAccessOf(DisplayObject* stage) {
    DisplayNode* n = stage ? stage->node() : nullptr;
    DisplayList* list = n ? n->getDisplayList() : nullptr;
    return list && list->player ? list->player->mainStage() : nullptr;
}

// Cuts the fraction off toward zero: 10.9 becomes 10 and -3.7 becomes -3. The value must fit an
// int32, which storeViewPort's limits ensure for stored edges.
int32_t truncatedEdge(double v) { return int32_t(v); }

}  // namespace

// ---- StageTextObject ----

void* StageTextObject::create(void* classObject) {
    // The memory comes from the collector that owns the class, sized by the instance traits, and
    // the object is built in place there.
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) StageTextObject(it, c->prototype());
}

StageTextObject::~StageTextObject() {
    // Collected without dispose: the control goes with it (the impl may
    // have been finalized first: it is not touched).
    delete platform_;
    platform_ = nullptr;
}

// The impl is a collected object that this one keeps alive; without the mark it could be freed
// while impl_ still points to it. The cursor belongs to the base class's tracing.
bool StageTextObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(impl_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

StageTextImplObject* StageTextObject::impl() const { return impl_.get(); }

// Found through the impl, as the StageText has no node of its own: the root of the display list
// the impl's node is in. Null without an impl or while the impl is off the stage.
DisplayObject* StageTextObject::stage() const {
    StageTextImplObject* i = impl_.get();
    DisplayNode* n = i ? i->node() : nullptr;
    DisplayList* list = n && n->isOnStage() ? n->getDisplayList() : nullptr;
    DisplayNode* root = list ? list->root.get() : nullptr;
    return root ? DisplayObject::ofNode(root) : nullptr;
}

StageAccess* StageTextObject::stageAccess() const { return stageAccessOf(stage()); }

// One unset edge is enough to make the whole viewport count as unset.
bool StageTextObject::viewPortSet() const {
    for (double v : viewPort)
        if (v == kNotSet)
            return false;
    return true;
}

// The edges are stored as x, y, right, bottom, but the rectangle is filled as x, right, y, bottom,
// hence the crossed indices. Edges {10.5, 20, 110.9, 70} give {10, 110, 20, 70}. Call it with all
// edges set; an unset one would come out as the marker's value.
SRECT StageTextObject::viewPortRect() const {
    return SRECT{truncatedEdge(viewPort[0]), truncatedEdge(viewPort[2]), truncatedEdge(viewPort[1]),
                 truncatedEdge(viewPort[3])};
}

void StageTextObject::bindImpl(StageTextImplObject* impl) { impl_.set(this, impl); }

// Makes the control and gives it its first settings. The flag is kept here too, since
// get_multiline reads it from this object and not from the control.
void StageTextObject::init(MethodEnv* env, bool isMultiline) {
    multiline = isMultiline;
    CorePlayer* player = textCore(env)->player();
    StageTextInitOptions options;
    options.multiline = isMultiline;
    platform_ = player ? player->platform().createStageTextPlatform(this, options) : nullptr;
    // Without a player, or when the platform makes no control, the script gets the same error as
    // for a disposed StageText.
    if (!platform_)
        raise(env, kClassError, kErrorDisposed);
    static const char16_t kEnglish[] = u"en";
    // Starting values a script sees before it sets its own: locale "en", size 12, editable.
    platform_->setLocale(std::u16string(kEnglish));
    platform_->setFontSize(12);
    platform_->setEditable(true);
}



// The pointer is cleared along with the delete: live() and the event methods test it, and the
// destructor deletes it again, which does nothing on null.
void StageTextObject::releasePlatform() {
    delete platform_;
    platform_ = nullptr;
}

// Clears the impl's link back to this object before dropping the impl, so that natives still
// called on the impl find no StageText and do nothing. The impl has to be read before impl_ is set
// to null.
void StageTextObject::dispose() {
    releasePlatform();
    if (StageTextImplObject* i = impl_.get())
        i->setStageText(nullptr);
    impl_.set(this, nullptr);
}

void StageTextObject::displayStateChanged() {
    StageAccess* s = stageAccess();
    if (!platform_ || !s)
        return;
    // Interaction is off in exactly the FullScreen state; any other state turns it on again.
    DisplayState state = s->displayState();
    platform_->setDisableInteraction(state == DisplayState::FullScreen);
}

// Asks the script whether a focus change by mouse may go ahead. The event bubbles and can be
// cancelled, and the answer goes both to the platform and to the caller.
bool StageTextObject::setFocusChangePrevented() {
    bool prevented = false;
    PlayerVMCore* core = playerCore();
    runReportingScriptErrors(core, [&] {
        FocusEventInput input;
        input.type = core->internStringLatin1("mouseFocusChange");
        input.bubbles = true;
        input.cancelable = true;
        prevented = dispatchFocusEventWithoutRelated(this, input);
    });
    // Tested after the dispatch, because a listener may have disposed this StageText and with it
    // the control.
    if (platform_)
        platform_->setFocusChangePrevented(prevented);
    return prevented;
}

// Sends a non-bubbling event that carries nothing but its type. The result is true when a listener
// cancelled it, and false when scripts may not run now.
bool StageTextObject::dispatchPlain(const char* type, EventCancelable cancelable) {
    if (!scriptDispatchAllowed())
        return false;
    // Set inside the lambda. If the script throws before the assignment, it stays false and the
    // default action goes ahead.
    bool prevented = false;
    PlayerVMCore* core = playerCore();
    runReportingScriptErrors(
        core, [&] { prevented = dispatchSimpleEvent(core->internStringLatin1(type), EventBubbles::No, cancelable); });
    return prevented;
}

bool StageTextObject::dispatchSoftKeyboardEvent(const char* type, EventCancelable cancelable, const char* triggerType) {
    PlayerVMCore* core = playerCore();
    // The name is interned up front because the listener check needs it. With nobody listening,
    // the method ends before an event object is built.
    String* t = core->internStringLatin1(type);
    if (!scriptDispatchAllowed() || !willTriggerFor(t, OwnerCheck::Off))
        return false;
    bool prevented = false;
    runReportingScriptErrors(core, [&] {
        auto* scope = static_cast<PlayerTopScope*>(toplevel());
        // Slot 0 is the receiver's place and is not counted, so construct gets 5 for an array of
        // six. The arguments are type, bubbles (false), cancelable, a null related object and the
        // trigger type.
        ScriptValue argv[6] = {kUndefinedValue, stringToValue(t),
                               kFalseValue,     boolToValue(cancelable == EventCancelable::Yes),
                               kNullObject,     stringToValue(core->internStringLatin1(triggerType))};
        ScriptValue made = scope->playerClass(kPlayerSoftKeyboardEvent)->construct(5, argv);
        // An empty path: the event is dispatched with no ancestors to visit.
        WeakPointerList path(gcOf(this), 0);
        prevented = dispatchWithPath(static_cast<EventObject*>(valuePointer(made)), path);
    });
    return prevented;
}

// Handles gained focus alone; focusOut is sent from native_StageTextImpl_onNativeFocusOut instead.
void StageTextObject::focusChanged(bool gained) {
    if (!gained)
        return;
    StageAccess* s = stageAccess();
    // Brings the stage's focus in line when the control got it by itself. After assignFocus the
    // stage already has the impl as its focus, and the test avoids setting it a second time.
    if (s && impl_.get() && s->focus() != impl_.get())
        s->setTabFocus(impl_.get(), FocusChange::Script);
    // Comes after the stage's focus was moved, so that happens even while scripts may not run;
    // just the event is left out.
    if (!scriptDispatchAllowed())
        return;
    PlayerVMCore* core = playerCore();
    runReportingScriptErrors(core, [&] {
        FocusEventInput input;
        input.type = core->internStringLatin1("focusIn");
        input.bubbles = false;
        input.cancelable = false;
        dispatchFocusEventWithoutRelated(this, input);
    });
}

// The event cannot be cancelled, so the result of the dispatch is of no use here.
void StageTextObject::textChanged() { dispatchPlain("change", EventCancelable::No); }

// True tells the caller that a listener cancelled the activation. The other two soft keyboard
// events cannot be cancelled.
bool StageTextObject::softKeyboardActivating() {
    return dispatchSoftKeyboardEvent("softKeyboardActivating", EventCancelable::Yes, "contentTriggered");
}

void StageTextObject::softKeyboardActivated(const SRECT&) {
    // The stage's softKeyboardRect stays empty: no soft keyboard covers a
    // desktop's stage.
    dispatchSoftKeyboardEvent("softKeyboardActivate", EventCancelable::No, "contentTriggered");
}

// A null trigger type stands for "contentTriggered"; an empty one is passed on as it is.
void StageTextObject::softKeyboardDeactivated(const char* triggerType) {
    dispatchSoftKeyboardEvent("softKeyboardDeactivate", EventCancelable::No,
                              triggerType ? triggerType : "contentTriggered");
}

// Offers a key press or release to the script before the control acts on it; true means a listener
// cancelled it. As for the soft keyboard, no event is built when nobody listens.
bool StageTextObject::keyEvent(uint32_t keyCode, uint32_t charCode, KeyMotion motion) {
    bool down = motion == KeyMotion::Down;
    PlayerVMCore* core = playerCore();
    String* type = core->internStringLatin1(down ? "keyDown" : "keyUp");
    if (!scriptDispatchAllowed() || !willTriggerFor(type, OwnerCheck::Off))
        return false;
    bool prevented = false;
    runReportingScriptErrors(core, [&] {
        auto* scope = static_cast<PlayerTopScope*>(toplevel());
        // keyDown can be cancelled and keyUp cannot, since cancelable is the down flag. The
        // character code goes before the key code, the reverse of this method's own parameters.
        ScriptValue argv[6] = {kUndefinedValue, stringToValue(type), kFalseValue, boolToValue(down),
                               intToValue(int32_t(charCode)), intToValue(int32_t(keyCode))};
        ScriptValue made = scope->playerClass(kPlayerKeyboardEvent)->construct(5, argv);
        WeakPointerList path(gcOf(this), 0);
        prevented = dispatchWithPath(static_cast<EventObject*>(valuePointer(made)), path);
    });
    return prevented;
}

// Tells the script with "complete" that the control has taken over a viewport.
void StageTextObject::viewPortApplied() { dispatchPlain("complete", EventCancelable::No); }

// ---- StageTextImplObject and the init options ----

void* StageTextImplObject::create(void* classObject) {
    return DisplayObject::createWithNode<StageTextImplObject>(classObject);
}

// Marks in the other direction from StageTextObject::gcTrace. While the link is set, an impl that
// is reachable through the display list keeps its StageText alive, even if the script holds no
// reference to it.
bool StageTextImplObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(stageText_.get());
    return DisplayObject::gcTrace(gc, cursor);
}

void* StageTextInitOptionsObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) StageTextInitOptionsObject(it, c->prototype());
}

// Builds the class object itself, as opposed to create, which the constructor below hands to the
// base class for making instances. The other two classes follow the same pattern.
void* StageTextClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) StageTextClass(t);
}
StageTextClass::StageTextClass(DispatchTable* vt) : ClassClosure(vt, &StageTextObject::create) { createPrototype(); }

void* StageTextImplClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) StageTextImplClass(t);
}
StageTextImplClass::StageTextImplClass(DispatchTable* vt) : ClassClosure(vt, &StageTextImplObject::create) {
    createPrototype();
}

void* StageTextInitOptionsClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) StageTextInitOptionsClass(t);
}
StageTextInitOptionsClass::StageTextInitOptionsClass(DispatchTable* vt)
    : ClassClosure(vt, &StageTextInitOptionsObject::create) {
    createPrototype();
}

// Tells the VM how large the native parts of class and instance are. The slot offsets equal those
// sizes, so script slots start right behind the C++ fields. The sizes are stored in 16 bits and
// must fit.
void nativeClass_StageTextClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&StageTextClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(StageTextClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(StageTextObject));
}

void nativeClass_StageTextImplClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&StageTextImplClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(StageTextImplClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(StageTextImplObject));
}

void nativeClass_StageTextInitOptionsClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&StageTextInitOptionsClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(StageTextInitOptionsClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(StageTextInitOptionsObject));
}

// ---- natives of StageTextInitOptions ----

ScriptValue native_StageTextInitOptions_get_multiline(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(static_cast<StageTextInitOptionsObject*>(valuePointer(argv[0]))->multiline);
}

ScriptValue native_StageTextInitOptions_set_multiline(MethodEnv*, int32_t, ScriptValue* argv) {
    static_cast<StageTextInitOptionsObject*>(valuePointer(argv[0]))->multiline = booleanOf(argv[1]);
    return kUndefinedValue;
}

// ---- natives of StageText ----

ScriptValue native_StageText_init(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Anything that is not an object, such as null, means no options and gives a single-line text.
    auto* options = isObjectValue(argv[1]) ? static_cast<StageTextInitOptionsObject*>(valuePointer(argv[1])) : nullptr;
    textOf(argv)->init(env, options && options->multiline);
    return kUndefinedValue;
}

// The impl the script half made; while on a stage it knows its StageText.
ScriptValue native_StageText_bindImpl(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Called for its check alone: binding to a disposed StageText raises the error.
    live(env, argv);
    // A value that is not an object binds null, which leaves the StageText without a way to a
    // stage.
    auto* impl = isObjectValue(argv[1]) ? static_cast<StageTextImplObject*>(valuePointer(argv[1])) : nullptr;
    textOf(argv)->bindImpl(impl);
    return kUndefinedValue;
}

ScriptValue native_StageText_setImplOnStage(MethodEnv*, int32_t, ScriptValue* argv) {
    StageTextObject* t = textOf(argv);
    // Needs no live control: after dispose there is no impl, and the call does nothing. Off the
    // stage the back link is null, so the impl's event natives go quiet.
    if (StageTextImplObject* impl = t->impl())
        impl->setStageText(booleanOf(argv[1]) ? t : nullptr);
    return kUndefinedValue;
}

ScriptValue native_StageText_get_composition(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stageTextString(env, live(env, argv)->composition());
}

ScriptValue native_StageText_requireLive(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Lets the script half raise the disposed error for operations that have no native of their
    // own.
    live(env, argv);
    return kUndefinedValue;
}

ScriptValue native_StageText_get_editable(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boolToValue(live(env, argv)->getEditable());
}

ScriptValue native_StageText_storeEditable(MethodEnv* env, int32_t, ScriptValue* argv) {
    live(env, argv)->setEditable(booleanOf(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_StageText_get_text(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stageTextString(env, live(env, argv)->text());
}

ScriptValue native_StageText_set_text(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageTextPlatform* p = live(env, argv);
    p->setText(stageTextUnits(env, argv[1]));
    return kUndefinedValue;
}

ScriptValue native_StageText_set_clearButtonMode(MethodEnv* env, int32_t, ScriptValue* argv) {
    CorePlayer* player = textCore(env)->player();
    // Comes before live(), so older content gets neither the setting nor the disposed error. At
    // level 55 the call is ignored, at 56 it goes through.
    if (player && player->apiLevel() < kClearButtonApiLevel)
        return kUndefinedValue;
    live(env, argv)->setClearButtonMode(stageTextUnits(env, argv[1]));
    return kUndefinedValue;
}

// Flags and strings (null allowed) the platform keeps as they are given.
#define TUVO_STAGE_TEXT_FLAG(name, getter, setter)                                         \
    ScriptValue native_StageText_get_##name(MethodEnv* env, int32_t, ScriptValue* argv) {  \
        return boolToValue(live(env, argv)->getter());                                    \
    }                                                                                      \
    ScriptValue native_StageText_set_##name(MethodEnv* env, int32_t, ScriptValue* argv) {  \
        live(env, argv)->setter(booleanOf(argv[1]));                                      \
        return kUndefinedValue;                                                            \
    }
// Each line makes a getter and a setter native; the first one gives
// native_StageText_get_displayAsPassword and native_StageText_set_displayAsPassword. Both raise
// the error once the text is disposed.
TUVO_STAGE_TEXT_FLAG(displayAsPassword, getDisplayAsPassword, setDisplayAsPassword)
TUVO_STAGE_TEXT_FLAG(autoCorrect, getAutoCorrect, setAutoCorrect)
TUVO_STAGE_TEXT_FLAG(visible, getVisible, setVisible)
#undef TUVO_STAGE_TEXT_FLAG

#define TUVO_STAGE_TEXT_STRING(name, getter, setter)                                       \
    ScriptValue native_StageText_get_##name(MethodEnv* env, int32_t, ScriptValue* argv) {  \
        return optionalValue(env, live(env, argv)->getter());                             \
    }                                                                                      \
    ScriptValue native_StageText_set_##name(MethodEnv* env, int32_t, ScriptValue* argv) {  \
        StageTextPlatform* p = live(env, argv);                                            \
        p->setter(optionalUnits(env, argv[1]));                                            \
        return kUndefinedValue;                                                            \
    }
TUVO_STAGE_TEXT_STRING(fontFamily, getFontFamily, setFontFamily)
TUVO_STAGE_TEXT_STRING(restrict, getRestrict, setRestrict)
TUVO_STAGE_TEXT_STRING(locale, getLocale, setLocale)
TUVO_STAGE_TEXT_STRING(contentType, getContentType, setContentType)
#undef TUVO_STAGE_TEXT_STRING

ScriptValue native_StageText_get_fontSize(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(live(env, argv)->getFontSize());
}

ScriptValue native_StageText_set_fontSize(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageTextPlatform* p = live(env, argv);
    p->setFontSize(env->core()->valueToInt32(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_StageText_get_color(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The script sees the 24 colour bits without the alpha that set_color adds.
    return uintToValue(live(env, argv)->getColor() & 0xFFFFFFu);
}

ScriptValue native_StageText_set_color(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageTextPlatform* p = live(env, argv);
    // Whatever the script has in the top byte, the control gets an opaque colour: 0x00FF8000 is
    // stored as 0xFFFF8000 and read back as 0xFF8000.
    p->setColor(uint32_t(env->core()->valueToInt32(argv[1])) | 0xFF000000u);
    return kUndefinedValue;
}

namespace {

// "bold"/"normal" and "italic"/"normal": 1, 0, or -1 for another value.
int32_t pairCode(MethodEnv* env, ScriptValue v, const char* on) {
    // Converted once and compared exactly: with "bold" as the on name, "bold" gives 1, "normal" 0,
    // and "Bold" or "700" -1.
    ScriptValue s = stringToValue(env->core()->valueToString(v));
    return stringEqualsAscii(s, on) ? 1 : stringEqualsAscii(s, "normal") ? 0 : -1;
}

}  // namespace

ScriptValue native_StageText_get_fontWeight(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(env->core()->internStringLatin1(live(env, argv)->isBold() ? "bold" : "normal"));
}

ScriptValue native_StageText_set_fontWeight(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageTextPlatform* p = live(env, argv);
    int32_t code = pairCode(env, argv[1], "bold");
    // Raised before the control is touched, so a bad value leaves the weight as it was.
    if (code < 0)
        raise(env, kClassArgumentError, 2008, "fontWeight");
    p->setBold(code == 1);
    return kUndefinedValue;
}

ScriptValue native_StageText_get_fontPosture(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(env->core()->internStringLatin1(live(env, argv)->isItalic() ? "italic" : "normal"));
}

ScriptValue native_StageText_set_fontPosture(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageTextPlatform* p = live(env, argv);
    int32_t code = pairCode(env, argv[1], "italic");
    if (code < 0)
        raise(env, kClassArgumentError, 2008, "fontPosture");
    p->setItalic(code == 1);
    return kUndefinedValue;
}

ScriptValue native_StageText_get_maxChars(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(live(env, argv)->getMaxChars());
}

ScriptValue native_StageText_set_maxChars(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageTextPlatform* p = live(env, argv);
    p->setMaxChars(env->core()->valueToInt32(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_StageText_get_multiline(MethodEnv*, int32_t, ScriptValue* argv) {
    // Read from the object, not the control, so it still answers after dispose.
    return boolToValue(textOf(argv)->multiline);
}

namespace {

// An enumerated setter: the value's code in the table of its names (the
// first `count`), or ArgumentError 2008 with the property's name.
template <size_t N>
int32_t requireCode(MethodEnv* env, ScriptValue v, const char* const (&names)[N], const char* property,
                    size_t count = N) {
    // The check sits between lookup and use, so the -1 of an unknown name does not reach the
    // platform.
    int32_t code = codeOf(env, v, names, count);
    if (code < 0)
        raise(env, kClassArgumentError, 2008, property);
    return code;
}

}  // namespace

ScriptValue native_StageText_get_returnKeyLabel(MethodEnv* env, int32_t, ScriptValue* argv) {
    int32_t code = live(env, argv)->getReturnKeyLabel();
    // Codes 1 to 4 keep their names; 0 and anything unexpected read as the first name in the
    // table.
    return nameValue(env, kReturnKeyLabelNames, code >= 1 && code <= 4 ? code : 0, 0);
}

ScriptValue native_StageText_set_returnKeyLabel(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageTextPlatform* p = live(env, argv);
    p->setReturnKeyLabel(requireCode(env, argv[1], kReturnKeyLabelNames, "returnKeyLabel"));
    return kUndefinedValue;
}

ScriptValue native_StageText_get_textAlign(MethodEnv* env, int32_t, ScriptValue* argv) {
    int32_t code = live(env, argv)->getTextAlign();
    // A negative code passes the upper test here, but nameValue then falls back to the start
    // alignment, as for a code above 5.
    return nameValue(env, kStageTextAlignNames, code <= 5 ? code : kStageTextAlignStart, kStageTextAlignStart);
}

ScriptValue native_StageText_set_textAlign(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageTextPlatform* p = live(env, argv);
    p->setTextAlign(requireCode(env, argv[1], kStageTextAlignNames, "textAlign"));
    return kUndefinedValue;
}

ScriptValue native_StageText_get_softKeyboardType(MethodEnv* env, int32_t, ScriptValue* argv) {
    int32_t code = live(env, argv)->getSoftKeyboardType();
    return nameValue(env, kSoftKeyboardTypeNames, code >= 1 && code <= 7 ? code : 0, 0);
}

ScriptValue native_StageText_set_softKeyboardType(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageTextPlatform* p = live(env, argv);
    CorePlayer* player = textCore(env)->player();
    // "phone" and "decimalpad" (the last two) come with a later API level.
    bool all = player && player->apiLevel() >= kPhoneKeyboardApiLevel;
    // With 6, the names at index 6 and 7 are not looked at, so older content gets ArgumentError
    // 2008 for them just as for an unknown name. Without a player the short list applies.
    p->setSoftKeyboardType(requireCode(env, argv[1], kSoftKeyboardTypeNames, "softKeyboardType", all ? 8 : 6));
    return kUndefinedValue;
}

ScriptValue native_StageText_get_autoCapitalize(MethodEnv* env, int32_t, ScriptValue* argv) {
    int32_t code = live(env, argv)->getAutoCapitalize();
    return nameValue(env, kAutoCapitalizeNames, code >= 1 && code <= 3 ? code : 0, 0);
}

ScriptValue native_StageText_set_autoCapitalize(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageTextPlatform* p = live(env, argv);
    p->setAutoCapitalize(requireCode(env, argv[1], kAutoCapitalizeNames, "autoCapitalize"));
    return kUndefinedValue;
}

ScriptValue native_StageText_assignFocus(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageTextPlatform* p = live(env, argv);
    StageTextObject* t = textOf(argv);
    StageAccess* s = t->stageAccess();
    // A text that is not editable or not on a stage is skipped without an error, unlike a disposed
    // one.
    if (!p->getEditable() || !s || !t->impl())
        return kUndefinedValue;
    // The stage's focus is set before editing begins, so that focusChanged, when the control
    // reports its focus, finds the impl already there.
    s->setTabFocus(t->impl(), FocusChange::Script);
    p->beginEditing();
    return kUndefinedValue;
}

ScriptValue native_StageText_selectRange(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageTextPlatform* p = live(env, argv);
    p->selectRange(env->core()->valueToInt32(argv[1]), env->core()->valueToInt32(argv[2]));
    return kUndefinedValue;
}

ScriptValue native_StageText_get_selectionAnchorIndex(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(live(env, argv)->selectionAnchorIndex());
}

ScriptValue native_StageText_get_selectionActiveIndex(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(live(env, argv)->selectionActiveIndex());
}

// The platform follows the impl onto a stage and off it; the script half
// moves the impl in the stage's child list.
ScriptValue native_StageText_attachPlatform(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageTextPlatform* p = live(env, argv);
    StageTextObject* t = textOf(argv);
    StageAccess* s = t->stageAccess();
    // The stage is found through the impl, so the impl has to be in the stage's child list before
    // this call; otherwise nothing is attached.
    if (!s)
        return kUndefinedValue;
    p->attachToStage(s);
    // A viewport stored while the text was off the stage is applied now. An unset one is held
    // back, as its edges would be the marker's value.
    if (t->viewPortSet())
        p->setViewPort(s, t->viewPortRect());
    return kUndefinedValue;
}

ScriptValue native_StageText_detachPlatform(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageTextPlatform* p = live(env, argv);
    auto* stage = isObjectValue(argv[1]) ? static_cast<DisplayObject*>(valuePointer(argv[1])) : nullptr;
    // The stage comes from the script as an argument, because t->stageAccess() gives null once the
    // impl has left the display list. A value that is not an object passes null.
    p->detachFromStage(stageAccessOf(stage));
    return kUndefinedValue;
}

ScriptValue native_StageText_viewPortSet(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(textOf(argv)->viewPortSet());
}

// Reads one stored edge as a double, with its fraction, and needs no live control. The index
// follows the order of viewPort: x, y, right, bottom.
#define TUVO_STAGE_TEXT_EDGE(name, index)                                                    \
    ScriptValue native_StageText_get_##name(MethodEnv* env, int32_t, ScriptValue* argv) {   \
        return env->core()->doubleToValue(textOf(argv)->viewPort[index]);                  \
    }
TUVO_STAGE_TEXT_EDGE(viewPortX, 0)
TUVO_STAGE_TEXT_EDGE(viewPortY, 1)
TUVO_STAGE_TEXT_EDGE(viewPortRight, 2)
TUVO_STAGE_TEXT_EDGE(viewPortBottom, 3)
#undef TUVO_STAGE_TEXT_EDGE

ScriptValue native_StageText_storeViewPort(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageTextPlatform* p = live(env, argv);
    VMCore* core = env->core();
    double x = core->valueToNumber(argv[1]), y = core->valueToNumber(argv[2]);
    double w = core->valueToNumber(argv[3]), h = core->valueToNumber(argv[4]);
    // Has to come before the range tests: every comparison with NaN is false, so a NaN would slip
    // through them.
    for (double v : {x, y, w, h})
        if (!std::isfinite(v))
            raise(env, kClassArgumentError, 2004);
    double right = x + w, bottom = y + h;
    // Range errors are 2006. With x 8000 and width 200 the right edge is 8200, above 8191, and the
    // call fails although x itself is allowed.
    if (x < kViewportMin || x > kViewportMax || y < kViewportMin || y > kViewportMax || right > kViewportMax ||
        bottom > kViewportMax)
        raise(env, kClassArgumentError, 2006);
    // A negative size gets here when its edge is not too large: x 0 and width -5 give right -5,
    // which passes the range test and is refused now with 2004. A size of 0 is allowed.
    if (x == kNotSet || y == kNotSet || right == kNotSet || bottom == kNotSet || w < 0 || h < 0)
        raise(env, kClassArgumentError, 2004);
    StageTextObject* t = textOf(argv);
    double next[4] = {x, y, right, bottom};
    // Storing the same edges again ends here, without another call to the platform.
    if (std::equal(next, next + 4, t->viewPort))
        return kUndefinedValue;
    // Stored before the platform call, since viewPortRect reads the new edges from the object. Off
    // the stage they wait here for attachPlatform.
    std::copy(next, next + 4, t->viewPort);
    p->setViewPort(t->stageAccess(), t->viewPortRect());
    return kUndefinedValue;
}

ScriptValue native_StageText_drawViewPort(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageTextPlatform* p = live(env, argv);
    StageTextObject* t = textOf(argv);
    VMCore* core = env->core();
    double w = core->valueToNumber(argv[2]), h = core->valueToNumber(argv[3]);
    double scale = core->valueToNumber(argv[4]);
    double vw = t->viewPort[2] - t->viewPort[0], vh = t->viewPort[3] - t->viewPort[1];
    // The bitmap's size has to match the viewport exactly, as it is or times the scale. For a
    // viewport of 200 by 50 and scale 2, both 200 by 50 and 400 by 100 are taken, while 300 by 75
    // raises 2004.
    bool fits = vw == w && vh == h;
    // A scale of 0, a negative one or NaN fails this test, which leaves the unscaled size as the
    // one accepted.
    if (!fits && scale > 0)
        fits = vw * scale == w && vh * scale == h;
    if (!fits)
        raise(env, kClassArgumentError, 2004);
    BitmapDataObject* bitmap = bitmapDataOf(argv[1]);
    BitmapDataCore* pixels = bitmap ? bitmap->checkValid(env) : nullptr;
    if (!pixels || !pixels->pixels())
        return kUndefinedValue;
    // The control's picture reaches the bitmap's users as any change does.
    bool drawn = false;
    {
        // Lives in a block of its own so that it is gone, and its write-back with it, before
        // invalidateRect announces the change.
        TopDownPixels rows(*pixels, TopDownPixels::Access::WriteBack);
        drawn = rows.pixels() && p->drawViewPortToBitmapData(rows.pixels(), pixels->width(), pixels->height(), int32_t(rows.rowBytes()));
    }
    // When the control drew nothing, the bitmap is not reported as changed.
    if (drawn)
        pixels->invalidateRect(pixels->bounds());
    return kUndefinedValue;
}

ScriptValue native_StageText_disposeNative(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Makes a second dispose raise the disposed error rather than pass unnoticed.
    live(env, argv);
    textOf(argv)->dispose();
    return kUndefinedValue;
}

// ---- natives of StageTextImpl (nothing once its StageText is gone) ----

ScriptValue native_StageTextImpl_onNativeFocusOut(MethodEnv*, int32_t, ScriptValue* argv) {
    StageTextObject* t = implOf(argv)->stageText();
    // Both are tested, since an impl can be linked to a StageText that has no control.
    if (!t || !t->platform())
        return kUndefinedValue;
    // Editing ends whether or not scripts may run; the event after it depends on that.
    t->platform()->endEditing();
    if (t->scriptDispatchAllowed()) {
        PlayerVMCore* core = t->playerCore();
        runReportingScriptErrors(core, [&] {
            FocusEventInput input;
            input.type = core->internStringLatin1("focusOut");
            input.bubbles = false;
            dispatchFocusEventWithoutRelated(t, input);
        });
    }
    return kUndefinedValue;
}

ScriptValue native_StageTextImpl_onNativeSoftKeyboardActivate(MethodEnv*, int32_t, ScriptValue* argv) {
    if (StageTextObject* t = implOf(argv)->stageText())
        t->softKeyboardActivated(SRECT{0, 0, 0, 0});
    return kUndefinedValue;
}

ScriptValue native_StageTextImpl_onNativeSoftKeyboardActivating(MethodEnv*, int32_t, ScriptValue* argv) {
    StageTextObject* t = implOf(argv)->stageText();
    // Without a StageText the answer is false, that is, not cancelled.
    return boolToValue(t && t->softKeyboardActivating());
}

ScriptValue native_StageTextImpl_onNativeSoftKeyboardDeactivate(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageTextObject* t = implOf(argv)->stageText();
    if (!t)
        return kUndefinedValue;
    std::string trigger;
    if (!isNullOrUndefined(argv[1]))
        for (char16_t c : stageTextUnits(env, argv[1]))
            trigger.push_back(c < 0x80 ? char(c) : '?');
    // Tells a missing value from an empty string: null or undefined passes nullptr, which becomes
    // "contentTriggered", while an empty string is sent as such. The pointer is into the local
    // string, which outlives the call.
    t->softKeyboardDeactivated(trigger.empty() && isNullOrUndefined(argv[1]) ? nullptr : trigger.c_str());
    return kUndefinedValue;
}

ScriptValue native_StageTextImpl_onNativeDisplayStateChangeForStage(MethodEnv*, int32_t, ScriptValue* argv) {
    if (StageTextObject* t = implOf(argv)->stageText())
        t->displayStateChanged();
    return kUndefinedValue;
}

}  // namespace tuvo
