// The Stage's natives over its display list and player: frame rate,
// quality, scale mode and alignment (each change lays the view out again),
// the stage's size, background colour, focus rectangle and context-menu
// switches, the full-screen members, and the children scripts of another
// sandbox may not remove or swap.
#include <cmath>
#include <cstring>

#include <string>

#include "BuiltinClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlatformWindow.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageAccess.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/StageQuality.h"
#include "player/display/StageView.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

// Defined in StageNatives.cpp. The declaration must stay outside the unnamed namespace, or it
// would name a different function local to this file and fail to link.
ScriptValue native_Stage_requireOwnerPermissions(MethodEnv* env, int32_t, ScriptValue* argv);

namespace {

constexpr int32_t kNotOnThisPlatform = 3708;
constexpr int32_t kFullScreenRefused = 2152;
constexpr int32_t kSandboxViolation = 2047;

// The low three bits of the player's quality hold the level and kQualityBest is a separate bit
// above them: 0x12 is level 2 with the bit set.
constexpr uint32_t kQualityLevelMask = 0x7;
constexpr uint32_t kQualityBest = 0x10;

// The getter and the setter of scaleMode share this table, so a name that is set reads back the
// same. The entry with a null name ends it.
constexpr EnumName kStageScaleModes[] = {
    {"showAll", kScaleShowAll}, {"noBorder", kScaleNoBorder}, {"exactFit", kScaleExactFit},
    {"noScale", kScaleNoScale}, {nullptr, 0},
};

// The four side bits share viewFlags with the scale mode; this mask lets one be replaced without
// touching the other.
constexpr uint32_t kAlignMask = kAlignLeft | kAlignRight | kAlignTop | kAlignBottom;

PlayerTopScope* scopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }
PlayerVMCore* coreOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }

// The callee ignores the argument count and reads only argv[0], so any Stage member can pass its
// own argv. A refusal arrives as a raised error, not as a result, so the members call this before
// they read or change anything.
void requireOwner(MethodEnv* env, ScriptValue* argv) { native_Stage_requireOwnerPermissions(env, 0, argv); }

// Null when the value is no object, the object has no node, or the node is on no display list.
// Callers treat these cases alike, with a default for getters and no effect for setters.
DisplayList* listOf(ScriptValue self) {
    DisplayNode* n = isObjectValue(self) ? static_cast<DisplayObject*>(valuePointer(self))->node() : nullptr;
    return n ? n->getDisplayList() : nullptr;
}

// No coercion takes place: a number gives null just as null itself does, and callers must be ready
// for that.
String* stringArg(ScriptValue v) { return isStringValue(v) ? stringOf(v) : nullptr; }

// The two overloads differ in their source: a C string makes a new script string, an index fetches
// one of the player's own strings.
ScriptValue text(MethodEnv* env, const char* s) { return stringToValue(coreOf(env)->newStringFromUTF8CString(s)); }
ScriptValue text(MethodEnv* env, PlayerStringIndex s) { return stringToValue(playerString(env->core(), s)); }

// Lays the stage's view out again with the list's flags at the player's
// quality.
void relayout(DisplayList* list, uint32_t flags) {
    // Without a player the quality is taken as 2, the same default the quality getter uses.
    uint32_t quality = list->player ? list->player->frameSettings().stageQuality() : 2;
    // The flags are the whole word, not a change to it, so callers must merge their new bits with
    // those they mean to keep.
    list->layoutStageView(flags, qualityAntiAliasShift(quality));
}

// The caller may reach the child's content; else SecurityError 2047
// naming the member, the caller and the child.
void requireChildAccess(MethodEnv* env, DisplayObject* child, const char* api) {
    // The caller is whoever is running the script, while the owner is the content the child
    // belongs to. A missing child, or one without a context, passes. The same context on both
    // sides passes before canAccess is asked, so no violation is reported for it.
    SecurityContext* caller = scopeOf(env)->callerSecurityContext();
    SecurityContext* owner = child ? child->securityContext() : nullptr;
    if (!owner || caller == owner || SecurityContext::canAccess(caller, owner, ViolationReport::Report))
        return;
    PlayerVMCore* core = coreOf(env);
    // A caller without a context is named by an empty address, since the message still needs all
    // three arguments.
    core->raisePlayerError(env->toplevel()->builtinClass(kClassSecurityError), kSandboxViolation,
                           core->newStringFromUTF8CString(api),
                           core->newStringFromUTF8CString(caller ? caller->contentUrl().text() : ""),
                           core->newStringFromUTF8CString(owner->contentUrl().text()));
}

}  // namespace

ScriptValue native_Stage_get_frameRate(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayList* list = listOf(argv[0]);
    // Readable without the owner check, unlike most of the getters here; a stage without a player
    // reads 0.
    return env->core()->doubleToValue(list && list->player ? list->player->frameSettings().rate() : 0.0);
}

ScriptValue native_Stage_set_frameRate(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The check comes before the value is coerced, so a refused caller changes nothing. The
    // coercion itself takes place only when there is a player to receive the rate.
    requireOwner(env, argv);
    if (DisplayList* list = listOf(argv[0]); list && list->player)
        list->player->frameSettings().setScriptRate(env->core()->valueToNumber(argv[1]));
    return kUndefinedValue;
}

// The level's name; the automatic and linear forms read as their level.
ScriptValue native_Stage_get_quality(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireOwner(env, argv);
    DisplayList* list = listOf(argv[0]);
    uint32_t bits = list && list->player ? list->player->frameSettings().stageQuality() : 2;
    static const char* const kLevels[] = {"LOW", "MEDIUM", "HIGH", "8X8", "16X16"};
    // Only the low three bits choose the name. For example 0x12 has level 2 and the extra bit, so
    // it reads BEST, while 0x11 has level 1 and reads MEDIUM.
    uint32_t level = bits & kQualityLevelMask;
    if (level == 2 && (bits & kQualityBest))
        return text(env, "BEST");
    // The mask lets through 0 to 7 but the table ends at 4, so levels 5 to 7 read as HIGH rather
    // than index past the end.
    return text(env, kLevels[level > 4 ? 2 : level]);
}

// An unknown name changes nothing and raises nothing.
ScriptValue native_Stage_set_quality(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireOwner(env, argv);
    String* name = stringArg(argv[1]);
    // The name is used without a test from here on, so this relies on checkNull not returning when
    // it is null. A value that is not a string is also null by now.
    scopeOf(env)->checkNull(name, "quality");
    // The copy knows its own length, which is what lets the next step find an embedded NUL: strlen
    // stops at the first one and comes out shorter. The variable hides the text() helper for the
    // rest of the function.
    StringUtf8Copy text(name);
    // A name with a NUL inside is none of them.
    if (std::strlen(text.c_str()) == size_t(text.length()))
        setStageQualityByName(listOf(argv[0]), text.c_str());
    return kUndefinedValue;
}

ScriptValue native_Stage_get_scaleMode(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireOwner(env, argv);
    DisplayList* list = listOf(argv[0]);
    // A stage on no list reads as showAll.
    uint32_t mode = list ? list->viewFlags & kScaleModeMask : kScaleShowAll;
    return stringToValue(scopeOf(env)->enumToString(kStageScaleModes, "scaleMode", int32_t(mode)));
}

ScriptValue native_Stage_set_scaleMode(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireOwner(env, argv);
    // The name is converted before the list is looked up, so a bad name is handled the same way
    // whether or not the stage is on a list.
    uint32_t mode = uint32_t(scopeOf(env)->enumFromString(kStageScaleModes, "scaleMode", stringArg(argv[1])));
    DisplayList* list = listOf(argv[0]);
    // Setting the current mode again costs no layout. Otherwise only the mode bits are swapped,
    // and the alignment and other flags are carried over.
    if (list && (list->viewFlags & kScaleModeMask) != mode)
        relayout(list, (list->viewFlags & ~kScaleModeMask) | mode);
    return kUndefinedValue;
}

// The letters in the order T, B, L, R.
ScriptValue native_Stage_get_align(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireOwner(env, argv);
    DisplayList* list = listOf(argv[0]);
    uint32_t bits = list ? list->viewFlags : 0;
    // Four letters and the closing NUL fill the array exactly. Opposite sides may both be set, so
    // all four sides give TBLR.
    char letters[5] = {};
    int n = 0;
    if (bits & kAlignTop)
        letters[n++] = 'T';
    if (bits & kAlignBottom)
        letters[n++] = 'B';
    if (bits & kAlignLeft)
        letters[n++] = 'L';
    if (bits & kAlignRight)
        letters[n++] = 'R';
    return text(env, letters);
}

// Each of the letters L, R, T and B (either case) sets its side; anything
// else is ignored, so no letter at all centres the stage.
ScriptValue native_Stage_set_align(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireOwner(env, argv);
    String* value = stringArg(argv[1]);
    // The loop below reads the string's length without a test, so a null must be stopped here.
    scopeOf(env)->checkNull(value, "align");
    uint32_t bits = 0;
    for (int32_t i = 0; i < value->length(); ++i) {
        // Lower case is folded by subtracting 0x20: l is 0x6c and becomes 0x4c, which is L. Other
        // characters above 0x60 are shifted too, but none of the lower-case range outside l, r, t
        // and b lands on a letter that counts.
        uint32_t c = value->charAt(i);
        if (c > 0x60)
            c -= 0x20;
        // Bits are gathered with or, so order and repeats do not matter: LT, tl and TLT all give
        // top and left.
        bits |= c == 'L'   ? uint32_t(kAlignLeft)
                : c == 'R' ? uint32_t(kAlignRight)
                : c == 'T' ? uint32_t(kAlignTop)
                : c == 'B' ? uint32_t(kAlignBottom)
                           : 0u;
    }
    DisplayList* list = listOf(argv[0]);
    // The view is laid out only when a side really changed; the scale mode and other flags are
    // kept.
    if (list && (list->viewFlags & kAlignMask) != bits)
        relayout(list, (list->viewFlags & ~kAlignMask) | bits);
    return kUndefinedValue;
}

namespace {

// Content of version 10 and later reads the laid-out size; a stage with
// no window of its own reads 0 otherwise.
// Which side of the stage a getter reads.
enum class StageSide : uint8_t { Width, Height };

// Both size getters come through here, so the owner check and the version rule are the same for
// width and height.
ScriptValue stageSide(MethodEnv* env, ScriptValue* argv, StageSide side) {
    requireOwner(env, argv);
    DisplayList* list = listOf(argv[0]);
    // The version tested is that of the running content, so the same stage can read 0 for version
    // 9 and its laid-out size for version 10.
    if (!list || !list->player || list->player->runningSwfVersion() < 10)
        return intToValue(0);
    return intToValue(side == StageSide::Width ? list->stageWidth : list->stageHeight);
}

}  // namespace

ScriptValue native_Stage_get_stageWidth(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stageSide(env, argv, StageSide::Width);
}
ScriptValue native_Stage_get_stageHeight(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stageSide(env, argv, StageSide::Height);
}

// Sizes below 1 are ignored before any check; this platform gives scripts
// no operation that resizes the stage's window, so a permitted size changes
// nothing either.
ScriptValue native_Stage_set_stageWidth(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The coercion runs first, then the permission check. A width of 0.5 or NaN fails the
    // comparison and returns without a check; a width of 1 is checked.
    if (env->core()->valueToNumber(argv[1]) >= 1)
        requireOwner(env, argv);
    return kUndefinedValue;
}
ScriptValue native_Stage_set_stageHeight(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Height follows the same rule as width, and argv has the same layout: the stage, then the
    // value.
    return native_Stage_set_stageWidth(env, 0, argv);
}

ScriptValue native_Stage_get_showDefaultContextMenu(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireOwner(env, argv);
    DisplayList* list = listOf(argv[0]);
    // Without a list the menu reads as shown.
    return boolToValue(!list || list->showContextMenu);
}

ScriptValue native_Stage_set_showDefaultContextMenu(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireOwner(env, argv);
    // Compared with the true value itself, with no coercion, so anything but a real true counts as
    // off.
    bool on = argv[1] == kTrueValue;
    DisplayList* list = listOf(argv[0]);
    // The platform hears of the switch only when it changes. The field is kept even without a
    // player, in which case no command is sent.
    if (list && list->showContextMenu != on) {
        list->showContextMenu = on;
        if (list->player)
            list->player->platform().sendFsCommand("showmenu", on ? "true" : "false");
    }
    return kUndefinedValue;
}

ScriptValue native_Stage_get_stageFocusRect(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireOwner(env, argv);
    DisplayList* list = listOf(argv[0]);
    // A stage on no list reads true.
    return boolToValue(!list || list->showFocusRect);
}

ScriptValue native_Stage_set_stageFocusRect(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireOwner(env, argv);
    if (DisplayList* list = listOf(argv[0]))
        list->showFocusRect = argv[1] == kTrueValue;
    return kUndefinedValue;
}

ScriptValue native_Stage_get_color(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayList* list = listOf(argv[0]);
    // No owner check here, though the setter has one. Without a list the result is opaque white.
    return uintToValue(list ? list->backgroundColor : 0xffffffffu);
}

// Always opaque, and always applied.
ScriptValue native_Stage_set_color(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireOwner(env, argv);
    double v = env->core()->valueToNumber(argv[1]);
    // Wraps the number to 32 bits, with NaN as 0. 4294967551 leaves 255, and -1 stays -1 and
    // becomes 0xffffffff. The step through int64_t matters because converting a negative double
    // straight to an unsigned type is undefined.
    uint32_t argb = v == v ? uint32_t(int64_t(std::fmod(std::trunc(v), 4294967296.0))) : 0;
    if (DisplayList* list = listOf(argv[0]))
        list->setBackgroundColor(argb | 0xff000000u, -1);
    return kUndefinedValue;
}

ScriptValue native_Stage_get_contentsScaleFactor(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayList* list = listOf(argv[0]);
    // Without a list the factor is 1, meaning no scaling.
    return env->core()->doubleToValue(list ? list->contentScale : 1.0);
}

ScriptValue native_Stage_get_browserZoomFactor(MethodEnv* env, int32_t, ScriptValue*) {
    return env->core()->doubleToValue(1.0);
}

// Null when the stage is on no list, or its list has no player or main stage. The result is the
// main stage of the list's player, whichever list was asked, so the members built on it act on
// that one host.
StageAccess* hostOf(ScriptValue self) {
    DisplayList* list = listOf(self);
    return list && list->player ? list->player->mainStage() : nullptr;
}

namespace {

// What the player allows, less what the configuration files refuse the
// calling content.
bool fullScreenAllowedFor(MethodEnv* env, CorePlayer* player) {
    // Both must agree: the player's security state is asked first, and the configuration is
    // consulted, for the calling content, only if the player allows it.
    return player->security().isFullScreenAllowed() &&
           !configurationRefuses(*player->globals(), &CoreSettings::fullScreenDisable,
                                 scopeOf(env)->callerSecurityContext());
}

// Interactive full screen has its own permission and its own configuration setting, so one kind
// may be allowed while the other is refused.
bool fullScreenInteractiveAllowedFor(MethodEnv* env, CorePlayer* player) {
    return player->security().isFullScreenInteractiveAllowed() &&
           !configurationRefuses(*player->globals(), &CoreSettings::fullScreenInteractiveDisable,
                                 scopeOf(env)->callerSecurityContext());
}

}  // namespace

// The window of the stage follows: the desktop window goes full screen,
// the headless shell records it.
ScriptValue native_Stage_get_displayState(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireOwner(env, argv);
    StageAccess* host = hostOf(argv[0]);
    // Without a host the state reads as normal.
    DisplayState state = host ? host->displayState() : DisplayState::Normal;
    if (state == DisplayState::FullScreenInteractive)
        return text(env, "fullScreenInteractive");
    return text(env, state == DisplayState::FullScreen ? kPlayerStrFullScreen : kPlayerStrNormal);
}

ScriptValue native_Stage_set_displayState(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireOwner(env, argv);
    // The numbers are cast straight to DisplayState below, so they must stay in step with that
    // enum.
    static constexpr EnumName kDisplayStates[] = {
        {"normal", 0}, {"fullScreen", 1}, {"fullScreenInteractive", 2}, {nullptr, 0}};
    int32_t state = scopeOf(env)->enumFromString(kDisplayStates, "displayState", stringArg(argv[1]));
    DisplayList* list = listOf(argv[0]);
    CorePlayer* player = list ? list->player : nullptr;
    // Without a player nothing is allowed. State 0 goes through the plain full-screen test as
    // well, but its answer is not used.
    bool allowed = player && (state == 2 ? fullScreenInteractiveAllowedFor(env, player) : fullScreenAllowedFor(env, player));
    // Returning to normal needs no permission, so content can leave full screen even where
    // entering it is refused. The code after this relies on the raise not returning.
    if (state != 0 && !allowed) {
        PlayerVMCore* core = coreOf(env);
        core->raisePlayerError(env->toplevel()->builtinClass(kClassSecurityError), kFullScreenRefused);
    }
    // Reached only for a permitted state or for normal; with no host the request is dropped.
    if (StageAccess* host = hostOf(argv[0]))
        host->setDisplayState(DisplayState(state));
    return kUndefinedValue;
}

ScriptValue native_Stage_get_fullScreenSourceRect(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireOwner(env, argv);
    DisplayList* list = listOf(argv[0]);
    // An empty rectangle is how the list records that none is set, so it reads as null.
    if (!list || list->fullScreenSource.isEmpty())
        return kNullObject;
    const SRECT& r = list->fullScreenSource;
    // The list keeps edges but a script Rectangle holds a size: xmin 10 and xmax 110 give x 10 and
    // width 100.
    return scopeOf(env)->newRectangleFromInts(r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin);
}

// Content of version 16 and earlier sets it; null or an inverted rectangle
// clears it.
ScriptValue native_Stage_set_fullScreenSourceRect(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireOwner(env, argv);
    DisplayList* list = listOf(argv[0]);
    // Content of version 17 and later gets no error; its setting is simply ignored, and any
    // rectangle already there stays.
    if (!list || !list->player || list->player->runningSwfVersion() > 16)
        return kUndefinedValue;
    // Anything that is not an object, undefined included, clears the rectangle here, before any
    // property is read.
    if (!isObjectValue(argv[1])) {
        list->fullScreenSource = SRECT::empty();
        return kUndefinedValue;
    }
    Toplevel* tl = env->toplevel();
    // Read by public name, as numbers, so any object with these four properties will do.
    auto read = [&](const char* name) {
        return env->core()->valueToNumber(tl->getPublicProperty(argv[1], env->core()->internStringLatin1(name)));
    };
    double x = read("x"), y = read("y"), w = read("width"), h = read("height");
    // The four numbers go on as they were read; rounding and the inverted case are left to the
    // list.
    list->setFullScreenSourceRect(x, y, w, h);
    return kUndefinedValue;
}

namespace {

ScriptValue fullScreenSide(MethodEnv* env, ScriptValue* argv, StageSide which) {
    requireOwner(env, argv);
    DisplayList* list = listOf(argv[0]);
    if (!list)
        return uintToValue(0);
    // Guards the division below: a scale of zero or less counts as 1.
    float scale = list->contentScale > 0 ? list->contentScale : 1.0f;
    int32_t side = which == StageSide::Width ? list->surfaceWidth : list->surfaceHeight;
    // The surface size is divided by the content scale and rounded to nearest, halves away from
    // zero: 1921 at scale 2 is 960.5 and reads 961.
    long pixels = std::lround(side / scale);
    // A negative size would turn into a huge unsigned number, so it is cut to 0.
    return uintToValue(uint32_t(pixels > 0 ? pixels : 0));
}

}  // namespace

ScriptValue native_Stage_get_fullScreenWidth(MethodEnv* env, int32_t, ScriptValue* argv) {
    return fullScreenSide(env, argv, StageSide::Width);
}
ScriptValue native_Stage_get_fullScreenHeight(MethodEnv* env, int32_t, ScriptValue* argv) {
    return fullScreenSide(env, argv, StageSide::Height);
}

ScriptValue native_Stage_get_allowsFullScreen(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayList* list = listOf(argv[0]);
    // A question only, so it raises nothing: no list or no player reads false. The test is the one
    // the displayState setter applies, so the two agree for the same caller.
    return boolToValue(list && list->player && fullScreenAllowedFor(env, list->player));
}

ScriptValue native_Stage_get_allowsFullScreenInteractive(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayList* list = listOf(argv[0]);
    // Asks the interactive test, which can differ from the answer of allowsFullScreen.
    return boolToValue(list && list->player && fullScreenInteractiveAllowedFor(env, list->player));
}

ScriptValue native_Stage_get_wmodeGPU(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayList* list = listOf(argv[0]);
    // Tells how the player renders now; a stage without a player reads false.
    return boolToValue(list && list->player && list->player->renderMode() == kRenderGpu);
}

ScriptValue native_Stage_get_mouseLock(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireOwner(env, argv);
    StageAccess* host = hostOf(argv[0]);
    // Reads the host's actual state, so a lock the host refused reads false.
    return boolToValue(host && host->isMouseLocked());
}

// The lock holds only in full screen; elsewhere the setting is refused and
// the pointer stays free.
ScriptValue native_Stage_set_mouseLock(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireOwner(env, argv);
    if (StageAccess* host = hostOf(argv[0]))
        host->setMouseLock(env->core()->valueToBoolean(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_Stage_get_orientation(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageAccess* host = hostOf(argv[0]);
    // No owner check; without a host the orientation reads as unknown.
    return text(env, host ? host->orientation() : kPlayerStrUnknown);
}

ScriptValue native_Stage_get_deviceOrientation(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageAccess* host = hostOf(argv[0]);
    return text(env, host ? host->deviceOrientation() : kPlayerStrUnknown);
}

ScriptValue native_Stage_get_autoOrients(MethodEnv*, int32_t, ScriptValue* argv) {
    StageAccess* host = hostOf(argv[0]);
    // False without a host.
    return boolToValue(host && host->autoOrients());
}

ScriptValue native_Stage_setAutoOrients(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (StageAccess* host = hostOf(argv[0]))
        host->setAutoOrients(env->core()->valueToBoolean(argv[1]));
    return kUndefinedValue;
}

// The script half checked the name against the four orientations.
ScriptValue native_Stage_applyOrientation(MethodEnv*, int32_t, ScriptValue* argv) {
    StageAccess* host = hostOf(argv[0]);
    String* name = stringArg(argv[1]);
    // Both are needed: with no host or a name that is not a string the call does nothing.
    if (host && name) {
        // The converted copy is a named local so that its characters stay valid for the whole call
        // to the host.
        ZarvelString chosen = ZarvelString::fromRazString(name);
        host->setOrientation(chosen.c_str());
    }
    return kUndefinedValue;
}

// The script half checked the name; the shell keeps the window to that
// shape (the headless shell records it).
ScriptValue native_Stage_applyAspectRatio(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayList* list = listOf(argv[0]);
    String* name = stringArg(argv[1]);
    // The shape is sent as one text command, the word aspectRatio, a space and the name. The
    // joined string is a temporary that lives only until the call returns.
    if (list && list->player && name)
        list->player->platform().windowOperation(
            ("aspectRatio " + std::string(ZarvelString::fromRazString(name).c_str())).c_str());
    return kUndefinedValue;
}

// The main stage is the one the application's first window shows.
ScriptValue native_Stage_get_nativeWindow(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* core = static_cast<PlayerVMCore*>(env->core());
    DisplayList* list = listOf(argv[0]);
    ScriptObject* window = core->initialWindow();
    // Only the stage on the player's own display list has a window to give. Any other stage reads
    // null, as does every stage before the first window exists.
    if (!window || !list || list != core->player()->displayList())
        return kNullObject;
    return objectToValue(window);
}

// The platform offers no control over vertical sync: it reads as off and
// setting it changes nothing.
ScriptValue native_Stage_get_vsyncEnabled(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The owner check still applies, so a caller from another sandbox is refused here as with the
    // other members.
    requireOwner(env, argv);
    return kFalseValue;
}

ScriptValue native_Stage_set_vsyncEnabled(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireOwner(env, argv);
    return kUndefinedValue;
}

ScriptValue native_Stage_requireChildAccess(MethodEnv* env, int32_t, ScriptValue* argv) {
    // A value that is not an object becomes a null child, which the check lets pass, so a null
    // argument is not reported as a sandbox error.
    auto* child = isObjectValue(argv[1]) ? static_cast<DisplayObject*>(valuePointer(argv[1])) : nullptr;
    String* api = stringArg(argv[2]);
    ZarvelString name = api ? ZarvelString::fromRazString(api) : ZarvelString();
    // Calls the helper of this file, not itself. Returning normally means access is granted; a
    // refusal leaves through the raised error, so the script half must call this before it removes
    // or swaps the child.
    requireChildAccess(env, child, name.c_str());
    return kUndefinedValue;
}

}  // namespace tuvo
