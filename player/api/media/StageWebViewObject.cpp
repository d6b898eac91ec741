/*
 * Connects script calls on a web view to the platform object behind it, and turns that platform's
 * reports back into script events. The init native must succeed first, because it stores the
 * platform that the later natives fetch through liveWebView. The last few input natives instead
 * read it directly and stay quiet when it is null. In the other direction the listener methods
 * build an argument array and hand it to dispatchBuilt, or dispatch directly for focus and
 * completion. The disposed flag cuts both directions at once, while the platform itself is deleted
 * only in the destructor.
 */
#include "player/api/media/StageWebViewObject.h"
#include "player/api/media/WebViewUrl.h"

#include <cmath>
#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/bitmap/BitmapDataObject.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/events/InputDelivery.h"
#include "player/api/events/dispatch/EventObject.h"
#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "player/api/text/ScriptTextValues.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageAccess.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/image/BitmapDataCore.h"
#include "vm/core/VMCore.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// The generic load error of an error report without an id of its own.
constexpr int32_t kWebViewLoadError = 3228;
// An x that rounds to exactly this value is refused by storeViewPort, although it lies well inside
// the 1e9 bound tested beside it.
constexpr double kWebViewEmptyMark = 134217727;
// Callers up to and including this API version get the narrower coordinate range in storeViewPort;
// from 81 on only the 1e9 bound limits the size.
constexpr int32_t kWebViewOldViewportApi = 80;
// Content below this API level always has media wait for the user.
constexpr int32_t kMediaOptionApiLevel = 69;

// argv[0] is the receiver. The cast is unchecked, so use this only in natives called on a
// StageWebView instance.
StageWebViewObject* viewOf(ScriptValue* argv) { return static_cast<StageWebViewObject*>(valuePointer(argv[0])); }
PlayerVMCore* webCore(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }

// This must leave by throwing: callers go on to use the pointer or number they just tested, with
// no else branch. A null arg means the message gets no inserted text.
[[noreturn]] void raiseWebViewError(MethodEnv* env, uint32_t cls, int32_t id, const char* arg = nullptr) {
    webCore(env)->raisePlayerError(env->toplevel()->builtinClass(cls), id,
                                   arg ? env->core()->newStringLatin1(arg) : nullptr);
}

// The platform of a live web view; ArgumentError 2004 before init, after
// dispose or when init failed.
StageWebViewPlatform* liveWebView(MethodEnv* env, ScriptValue* argv) {
    // platform() answers null once the view is disposed, even though the object still exists until
    // the destructor, so this one null test covers all the dead states.
    StageWebViewPlatform* p = viewOf(argv)->platform();
    if (!p)
        raiseWebViewError(env, kClassArgumentError, 2004);
    return p;
}

// The value is first converted to a string by the script rules, so a number passed here arrives as
// its decimal text.
std::u16string webViewUnits(MethodEnv* env, ScriptValue v) {
    return unitsOfString(stringToValue(env->core()->valueToString(v)));
}

// An absent value becomes null in script, while a present but empty one stays an empty string, so
// the two can be told apart.
ScriptValue webViewString(MethodEnv* env, const std::optional<std::u16string>& units) {
    return units ? stringToValue(env->core()->newStringUTF16(units->data(), int32_t(units->size()))) : kNullObject;
}

// Walks from the script's stage object to its display node, the list holding it and that list's
// player. A missing link at any step gives null, which the attach and detach natives pass on to
// the platform.
StageAccess* webViewStageOf(ScriptValue stage) {
    auto* s = isObjectValue(stage) ? static_cast<DisplayObject*>(valuePointer(stage)) : nullptr;
    DisplayNode* n = s ? s->node() : nullptr;
    DisplayList* list = n ? n->getDisplayList() : nullptr;
    return list && list->player ? list->player->mainStage() : nullptr;
}

// Rounded to the nearest integer, ties to even.
double roundToEven(double v) { return std::nearbyint(v); }

}  // namespace

void* StageWebViewObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    // Only the application's own player shows web views; a worker's
    // construction fails before anything is made.
    auto* core = static_cast<PlayerVMCore*>(c->toplevel()->core());
    // The same two conditions stand in the isSupported getter, so keep them in step: otherwise a
    // view could be reported as supported and still fail to construct.
    if (!core->player() || !core->player()->isPrimaryPlayer())
        CorePlayer::throwUnavailableError(c->toplevel());
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) StageWebViewObject(it, c->prototype());
}

// Reads platform_ rather than platform(), which is null after dispose() and would leave the
// platform undeleted. The listener is dropped before the delete so that no report reaches an
// object already being destroyed. After an earlier dispose() this is the second dropListener()
// call, so the platform has to accept it twice.
StageWebViewObject::~StageWebViewObject() {
    if (platform_)
        platform_->dropListener();
    delete platform_;
    platform_ = nullptr;
}

// Does nothing on a second call or when init never stored a platform. Deleting the platform here
// would pull it from under a report that is still running, so platform_ is kept for the
// destructor.
void StageWebViewObject::dispose() {
    if (disposed_ || !platform_)
        return;
    // Set before stop(), so that a report made while the view is stopping finds the flag and
    // dispatches nothing.
    disposed_ = true;
    platform_->stop();
    platform_->dropListener();
    platform_->release();
}

// argv needs argc + 1 slots: slot 0 is the receiver and slot 1 the event type, and both are
// overwritten here. With argc 4, as in locationChanging, the caller fills slots 2 to 4 with
// bubbles, cancelable and the location. The result is false when nothing was dispatched, which the
// platform reads as not prevented.
bool StageWebViewObject::dispatchBuilt(uint32_t playerClass, const char* type, int32_t argc, ScriptValue* argv) {
    PlayerVMCore* core = playerCore();
    String* t = core->internStringLatin1(type);
    // Tested before the event is constructed, so a report without a listener costs no event object
    // and runs no event constructor.
    if (disposed_ || !scriptDispatchAllowed() || !willTriggerFor(t, OwnerCheck::Off))
        return false;
    argv[0] = kUndefinedValue;
    argv[1] = stringToValue(t);
    // Keeps false if a script error ends the block below before the assignment, so a failing
    // listener does not count as having prevented the default.
    bool prevented = false;
    runReportingScriptErrors(core, [&] {
        auto* scope = static_cast<PlayerTopScope*>(toplevel());
        ScriptValue made = scope->playerClass(playerClass)->construct(argc, argv);
        WeakPointerList path(gcOf(this), 0);
        prevented = dispatchWithPath(static_cast<EventObject*>(valuePointer(made)), path);
    });
    return prevented;
}

// The only cancelable event built here: slot 3 is true, and the returned flag tells the platform
// whether a listener stopped the navigation.
bool StageWebViewObject::locationChanging(const std::u16string& url) {
    PlayerVMCore* core = playerCore();
    ScriptValue argv[5] = {kUndefinedValue, kUndefinedValue, kFalseValue, kTrueValue,
                           stringToValue(core->newStringUTF16(url.data(), int32_t(url.size())))};
    return dispatchBuilt(kPlayerLocationChangeEvent, "locationChanging", 4, argv);
}

void StageWebViewObject::locationChange() {
    PlayerVMCore* core = playerCore();
    // Reads the field directly and allows for null, since a report may come while init is still
    // creating the platform. With no location the event carries null, not an empty string.
    std::optional<std::u16string> at = platform_ ? platform_->location() : std::nullopt;
    ScriptValue location = at ? stringToValue(core->newStringUTF16(at->data(), int32_t(at->size()))) : kNullObject;
    ScriptValue argv[5] = {kUndefinedValue, kUndefinedValue, kFalseValue, kFalseValue, location};
    dispatchBuilt(kPlayerLocationChangeEvent, "locationChange", 4, argv);
}

// An id of 0 means the platform has none of its own and is replaced by 3228; another id, say 2036,
// passes through unchanged. The extra id argument makes this six slots with argc 5.
void StageWebViewObject::error(const std::u16string& text, int32_t id) {
    PlayerVMCore* core = playerCore();
    ScriptValue argv[6] = {kUndefinedValue, kUndefinedValue, kFalseValue, kFalseValue,
                           stringToValue(core->newStringUTF16(text.data(), int32_t(text.size()))),
                           intToValue(id != 0 ? id : kWebViewLoadError)};
    dispatchBuilt(kPlayerErrorEvent, "error", 5, argv);
}

// Carries no data, so it skips dispatchBuilt and has to repeat the disposed and dispatch-allowed
// tests itself.
void StageWebViewObject::complete() {
    if (!disposed_ && scriptDispatchAllowed()) {
        PlayerVMCore* core = playerCore();
        runReportingScriptErrors(core, [&] {
            dispatchSimpleEvent(core->internStringLatin1("complete"), EventBubbles::No, EventCancelable::No);
        });
    }
}

void StageWebViewObject::dispatchFocus(const char* type, int32_t direction) {
    if (disposed_ || !scriptDispatchAllowed())
        return;
    PlayerVMCore* core = playerCore();
    // A code outside the three known ones leaves the name null, and the event then goes out with a
    // null direction instead of being dropped.
    const char* name = direction == kWebViewFocusNone ? "none" : direction == kWebViewFocusTop ? "top"
                       : direction == kWebViewFocusBottom ? "bottom"
                                                          : nullptr;
    runReportingScriptErrors(core, [&] {
        FocusEventInput input;
        input.type = core->internStringLatin1(type);
        input.bubbles = false;
        input.cancelable = false;
        input.direction = name ? core->internStringLatin1(name) : nullptr;
        dispatchFocusEventWithoutRelated(this, input);
    });
}

void StageWebViewObject::focusIn(int32_t direction) { dispatchFocus("focusIn", direction); }

void StageWebViewObject::focusOut(int32_t direction) { dispatchFocus("focusOut", direction); }

// The text travels as the fourth event argument, in the slot where the location events carry their
// URL. The event is not cancelable, so the result of dispatchBuilt is ignored.
void StageWebViewObject::webMessage(const std::u16string& text) {
    PlayerVMCore* core = playerCore();
    ScriptValue argv[5] = {kUndefinedValue, kUndefinedValue, kFalseValue, kFalseValue,
                           stringToValue(core->newStringUTF16(text.data(), int32_t(text.size())))};
    dispatchBuilt(kPlayerTextEvent, "webMessage", 4, argv);
}

void* StageWebViewClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) StageWebViewClass(t);
}

// Passing create to the base makes it the factory for instances, so constructing a StageWebView in
// script goes through the primary-player test there.
StageWebViewClass::StageWebViewClass(DispatchTable* vt) : ClassClosure(vt, &StageWebViewObject::create) {
    createPrototype();
}

// The slot offsets equal the sizes of the C++ objects, so script-declared slots begin right after
// the native fields. Being taken from sizeof, they follow when a field is added, but the sizes
// must fit in 16 bits.
void nativeClass_StageWebViewClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&StageWebViewClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(StageWebViewClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(StageWebViewObject));
}

// ---- natives ----

ScriptValue native_StageWebView_get_isSupported(MethodEnv* env, int32_t, ScriptValue*) {
    // Needs no live view and raises nothing: a core without a player, or with one that is not
    // primary, simply answers false.
    CorePlayer* player = webCore(env)->player();
    return boolToValue(player && player->isPrimaryPlayer() && player->platform().stageWebViewSupported());
}

// argv[1] holds the constructor's arguments as one array. None leaves media waiting for the user,
// one may be a flag or an options object, and two must both be booleans. Anything else raises
// ArgumentError 2004 before a platform is created.
ScriptValue native_StageWebView_init(MethodEnv* env, int32_t, ScriptValue* argv) {
    VMCore* core = env->core();
    auto* args = isObjectValue(argv[1]) ? static_cast<ScriptObject*>(valuePointer(argv[1])) : nullptr;
    int32_t count = args ? int32_t(args->getLength()) : 0;
    bool media = true;
    // Dereferences args without a test, so call it only when count is above 0, which implies that
    // args is not null.
    auto at = [&](int32_t i) { return args->getIndexProperty(uint32_t(i)); };
    if (count == 1) {
        ScriptValue a = at(0);
        if (isBooleanValue(a)) {
            // A lone flag is not the option.
        } else if (isObjectValue(a)) {
            ScriptValue v = static_cast<ScriptObject*>(valuePointer(a))
                                ->getKeyProperty(stringToValue(core->internStringLatin1("mediaPlaybackRequiresUserAction")));
            // Only a real boolean false turns the option off. A missing property, undefined or the
            // number 0 all leave media true.
            media = !(isBooleanValue(v) && !booleanOf(v));
        } else {
            raiseWebViewError(env, kClassArgumentError, 2004);
        }
    } else if (count == 2) {
        // The first flag is checked for its type alone; the second is the option, so (true, false)
        // gives media = false.
        if (!isBooleanValue(at(0)) || !isBooleanValue(at(1)))
            raiseWebViewError(env, kClassArgumentError, 2004);
        media = booleanOf(at(1));
    } else if (count > 2) {
        raiseWebViewError(env, kClassArgumentError, 2004);
    }
    CorePlayer* player = webCore(env)->player();
    // Comes after the parsing, so malformed arguments raise 2004 at every API level, and only a
    // well-formed option is overridden.
    if (player && player->apiLevel() < kMediaOptionApiLevel)
        media = true;
    StageWebViewObject* view = viewOf(argv);
    // A missing player and a factory that returns null end in the same error 1001. The view then
    // keeps its null platform, so later calls on it raise 2004.
    StageWebViewPlatform* platform = player ? player->platform().createStageWebView(view, media) : nullptr;
    if (!platform)
        raiseWebViewError(env, kClassIllegalOperationError, 1001, "StageWebView");
    view->setPlatform(platform);
    return kUndefinedValue;
}

// Exists for its check alone: it raises 2004 when there is no live platform and otherwise changes
// nothing.
ScriptValue native_StageWebView_requirePlatform(MethodEnv* env, int32_t, ScriptValue* argv) {
    liveWebView(env, argv);
    return kUndefinedValue;
}

ScriptValue native_StageWebView_loadURL(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Tested before the platform, so a null URL on a disposed view raises TypeError 2007 rather
    // than ArgumentError 2004.
    if (isNullOrUndefined(argv[1]))
        raiseWebViewError(env, kClassTypeError, 2007, "url");
    liveWebView(env, argv)->loadURL(webViewLoadText(webViewUnits(env, argv[1])));
    return kUndefinedValue;
}

ScriptValue native_StageWebView_loadString(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        raiseWebViewError(env, kClassTypeError, 2007, "text");
    if (isNullOrUndefined(argv[2]))
        raiseWebViewError(env, kClassTypeError, 2007, "mimeType");
    StageWebViewPlatform* p = liveWebView(env, argv);
    std::u16string text = webViewUnits(env, argv[1]);
    std::u16string mime = webViewUnits(env, argv[2]);
    // This exact, case-sensitive MIME type is a switch and not a content type: the text is posted
    // to the current page as a message and nothing is loaded.
    if (mime == u"javascript:postMessage")
        p->postMessage(text);
    else
        p->loadString(text, mime);
    return kUndefinedValue;
}

// The name serves both as the native's suffix and as the platform method, so the two must be
// spelled alike: reload makes native_StageWebView_reload, which calls reload() on the live
// platform.
#define TUVO_WEB_VIEW_CALL(name)                                                        \
    ScriptValue native_StageWebView_##name(MethodEnv* env, int32_t, ScriptValue* argv) { \
        liveWebView(env, argv)->name();                                                         \
        return kUndefinedValue;                                                          \
    }
TUVO_WEB_VIEW_CALL(stop)
TUVO_WEB_VIEW_CALL(reload)
TUVO_WEB_VIEW_CALL(historyBack)
TUVO_WEB_VIEW_CALL(historyForward)
#undef TUVO_WEB_VIEW_CALL

ScriptValue native_StageWebView_get_isHistoryBackEnabled(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boolToValue(liveWebView(env, argv)->isHistoryBackEnabled());
}

ScriptValue native_StageWebView_get_isHistoryForwardEnabled(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boolToValue(liveWebView(env, argv)->isHistoryForwardEnabled());
}

ScriptValue native_StageWebView_get_location(MethodEnv* env, int32_t, ScriptValue* argv) {
    return webViewString(env, liveWebView(env, argv)->location());
}

ScriptValue native_StageWebView_get_title(MethodEnv* env, int32_t, ScriptValue* argv) {
    return webViewString(env, liveWebView(env, argv)->title());
}

ScriptValue native_StageWebView_get_viewPort(MethodEnv* env, int32_t, ScriptValue* argv) {
    const SRECT& r = liveWebView(env, argv)->viewPort;
    // Four zero edges stand for no viewport and read back as null. Otherwise the stored edges are
    // turned into a size: xmin 10, xmax 330, ymin 20, ymax 260 gives a Rectangle of 10, 20, 320,
    // 240.
    if (r.xmin == 0 && r.xmax == 0 && r.ymin == 0 && r.ymax == 0)
        return kNullObject;
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    VMCore* core = env->core();
    ScriptValue args[5] = {kUndefinedValue, core->doubleToValue(r.xmin), core->doubleToValue(r.ymin),
                           core->doubleToValue(r.xmax - r.xmin), core->doubleToValue(r.ymax - r.ymin)};
    return scope->playerClass(kPlayerRectangle)->construct(4, args);
}

ScriptValue native_StageWebView_storeViewPort(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageWebViewPlatform* p = liveWebView(env, argv);
    VMCore* core = env->core();
    SRECT next{0, 0, 0, 0};
    // A false flag means the script cleared the viewport: next stays all zero and the four numbers
    // are not read.
    if (booleanOf(argv[1])) {
        double x = core->valueToNumber(argv[2]), y = core->valueToNumber(argv[3]);
        double w = core->valueToNumber(argv[4]), h = core->valueToNumber(argv[5]);
        // Must come before the range tests: comparisons with NaN are false, so NaN would slip
        // through the old-API limits below.
        for (double v : {x, y, w, h})
            if (!std::isfinite(v))
                raiseWebViewError(env, kClassArgumentError, 2004);
        // Works on the unrounded values. An x of 8191.4 is refused with 2006 although it would
        // round to 8191, while a width of 8191.5 passes and later rounds to 8192. A negative width
        // also passes here and raises 2004 below.
        if (core->callerApiVersion() <= kWebViewOldViewportApi &&
            (x < -8192 || x > 8191 || y < -8192 || y > 8191 || w >= 8192 || h >= 8192))
            raiseWebViewError(env, kClassArgumentError, 2006);
        x = roundToEven(x), y = roundToEven(y), w = roundToEven(w), h = roundToEven(h);
        // The sums keep both edges within int32_t, so the casts below cannot overflow. The test
        // uses the magnitude of x: -500000000 with a width of 600000000 adds up to 1.1e9 and is
        // refused, although its right edge would fit.
        if (x == kWebViewEmptyMark || w < 0 || h < 0 || !(std::fabs(x) + w < 1e9) || !(std::fabs(y) + h < 1e9))
            raiseWebViewError(env, kClassArgumentError, 2004);
        // The order is xmin, xmax, ymin, ymax, so x 10, y 20, width 320, height 240 is stored as
        // 10, 330, 20, 260.
        next = SRECT{int32_t(x), int32_t(x + w), int32_t(y), int32_t(y + h)};
    }
    auto empty = [](const SRECT& r) { return r.xmin == r.xmax || r.ymin == r.ymax; };
    // Going from one zero-area rectangle to another counts as no change: the platform is not told,
    // and the old rectangle stays stored for the getter.
    if (next == p->viewPort || (empty(next) && empty(p->viewPort)))
        return kUndefinedValue;
    // Stored before the call, because viewportChanged() takes no argument and the platform has
    // only this field to learn the new rectangle from.
    p->viewPort = next;
    p->viewportChanged();
    return kUndefinedValue;
}

ScriptValue native_StageWebView_attachPlatform(MethodEnv* env, int32_t, ScriptValue* argv) {
    liveWebView(env, argv)->attachToStage(webViewStageOf(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_StageWebView_detachPlatform(MethodEnv* env, int32_t, ScriptValue* argv) {
    liveWebView(env, argv)->detachFromStage(webViewStageOf(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_StageWebView_focusPlatform(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageWebViewPlatform* p = liveWebView(env, argv);
    const SRECT& r = p->viewPort;
    // Returns quietly before the direction is looked at, so a wrong direction raises 2004 only
    // when the flag is set and the viewport has an area.
    if (!booleanOf(argv[2]) || r.xmin == r.xmax || r.ymin == r.ymax)
        return kUndefinedValue;
    ScriptValue d = stringToValue(env->core()->valueToString(argv[1]));
    // Zero marks an unknown word, which works only as long as none of the three focus codes is 0.
    int32_t code = stringEqualsAscii(d, "bottom") ? kWebViewFocusBottom
                   : stringEqualsAscii(d, "top")  ? kWebViewFocusTop
                   : stringEqualsAscii(d, "none") ? kWebViewFocusNone
                                                  : 0;
    if (!code)
        raiseWebViewError(env, kClassArgumentError, 2004);
    p->assignFocus(code);
    return kUndefinedValue;
}

ScriptValue native_StageWebView_drawViewPort(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageWebViewPlatform* p = liveWebView(env, argv);
    VMCore* core = env->core();
    double w = core->valueToNumber(argv[2]), h = core->valueToNumber(argv[3]);
    const SRECT& r = p->viewPort;
    double vw = r.xmax - r.xmin, vh = r.ymax - r.ymin;
    // Accepts the viewport's size or exactly double in both directions. For a 320 by 240 viewport,
    // 320 by 240 and 640 by 480 pass, while 640 by 240 raises 2004.
    if (!((w == vw && h == vh) || (w == 2 * vw && h == 2 * vh)))
        raiseWebViewError(env, kClassArgumentError, 2004);
    BitmapDataObject* bitmap = bitmapDataOf(argv[1]);
    BitmapDataCore* pixels = bitmap ? bitmap->checkValid(env) : nullptr;
    if (!pixels || !pixels->pixels())
        return kFalseValue;
    // A view that could not draw (no picture: on no stage, or not yet
    // shown) leaves the bitmap as it was.
    bool drawn = false;
    {
        // The inner block ends the life of rows before the bitmap is invalidated below, so the
        // drawn pixels are written back first.
        TopDownPixels rows(*pixels, TopDownPixels::Access::WriteBack);
        drawn = rows.pixels() && p->drawViewPortToBitmapData(rows.pixels(), pixels->width(), pixels->height(), int32_t(rows.rowBytes()));
    }
    if (!drawn)
        return kFalseValue;
    // Reached only after a successful draw, so a failed one causes no needless redraw of whatever
    // shows the bitmap.
    pixels->invalidateRect(pixels->bounds());
    return kTrueValue;
}

ScriptValue native_StageWebView_get_mediaPlaybackRequiresUserAction(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boolToValue(liveWebView(env, argv)->mediaPlaybackRequiresUserAction());
}

ScriptValue native_StageWebView_set_mediaPlaybackRequiresUserAction(MethodEnv* env, int32_t, ScriptValue* argv) {
    liveWebView(env, argv)->setMediaPlaybackRequiresUserAction(booleanOf(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_StageWebView__dispose(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Makes a second dispose from script raise 2004, whereas the object's own dispose() would
    // return without a word.
    liveWebView(env, argv);
    viewOf(argv)->dispose();
    return kUndefinedValue;
}

ScriptValue native_StageWebView_nativeFocusOut(MethodEnv*, int32_t, ScriptValue* argv) {
    // Asks for the platform without raising, so a focus change that arrives after dispose is
    // ignored.
    if (StageWebViewPlatform* p = viewOf(argv)->platform())
        p->nativeFocusOut();
    return kUndefinedValue;
}

ScriptValue native_StageWebView_pictureRevision(MethodEnv*, int32_t, ScriptValue* argv) {
    StageWebViewPlatform* p = viewOf(argv)->platform();
    // Without a platform the revision is 0, so the script can keep polling a disposed view.
    return uintToValue(p ? p->pictureRevision() : 0);
}

ScriptValue native_StageWebView_forwardPointer(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageWebViewPlatform* p = viewOf(argv)->platform();
    VMCore* core = env->core();
    int32_t kind = core->valueToInt32(argv[1]);
    // The range test has to precede the cast to PointerKind, and it relies on Leave being the last
    // enumerator. A kind outside it is ignored without an error.
    if (p && kind >= 0 && kind <= int32_t(StageWebViewPlatform::PointerKind::Leave))
        p->pointerInput(StageWebViewPlatform::PointerKind(kind), core->valueToNumber(argv[2]),
                        core->valueToNumber(argv[3]), core->valueToInt32(argv[4]), core->valueToInt32(argv[5]));
    return kUndefinedValue;
}

ScriptValue native_StageWebView_forwardKey(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (StageWebViewPlatform* p = viewOf(argv)->platform()) {
        VMCore* core = env->core();
        // Goes through a signed conversion and back, which keeps the 32 bits: 4294967295 becomes
        // -1 and then 0xFFFFFFFF again.
        auto word = [&](ScriptValue v) { return uint32_t(core->valueToInt32(v)); };
        p->keyInput(booleanOf(argv[1]), word(argv[2]), word(argv[3]), word(argv[4]));
    }
    return kUndefinedValue;
}

}  // namespace tuvo
