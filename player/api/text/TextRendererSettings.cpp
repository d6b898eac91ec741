// The natives of TextRenderer: the root movie's anti-aliasing switch and
// quality level, and the movie tables of anti-aliasing cutoffs.
#include <cmath>
#include <string>

#include "player/api/text/ScriptTextValues.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/text/CsmSettingsRegistry.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/ScriptObject.h"

namespace tuvo {

// These natives are declared ahead of their definitions with the signature shared by all natives
// here: argv[0] is the receiver and the arguments start at argv[1].
ScriptValue native_TextRenderer_get_antiAliasType(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextRenderer_set_antiAliasType(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextRenderer_get_maxLevel(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextRenderer_set_maxLevel(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextRenderer__setTable(MethodEnv* env, int32_t argc, ScriptValue* argv);

namespace {

// The cast relies on the toplevel being a PlayerTopScope. The core behind it may be missing, and
// then the result is null.
CorePlayer* playerOf(MethodEnv* env) {
    PlayerVMCore* core = static_cast<PlayerTopScope*>(env->toplevel())->playerCore();
    return core ? core->player() : nullptr;
}

// Each link of the chain from player to host to movie may be absent. Callers must handle null,
// which the getters turn into defaults and the setters into doing nothing.
SwfMovie* rootMovieOf(MethodEnv* env) {
    CorePlayer* player = playerOf(env);
    AppRuntime* host = player ? player->host() : nullptr;
    return host ? host->rootMovie() : nullptr;
}

// Everything on the stage is drawn again, text pictures painted under the
// old settings included.
void markStageChanged(MethodEnv* env) {
    // The generation is raised even when there is no display list, because the registry is one
    // shared instance and not tied to this stage.
    CsmSettingsRegistry::instance().settingsGeneration += 1;
    CorePlayer* player = playerOf(env);
    DisplayList* list = player ? player->displayList() : nullptr;
    if (list && list->root)
        list->root->markDirty(DisplayNode::kDirty);
}

}  // namespace

ScriptValue native_TextRenderer_get_antiAliasType(MethodEnv* env, int32_t, ScriptValue*) {
    SwfMovie* movie = rootMovieOf(env);
    // Without a root movie the answer is the same as for 999, the stored number for the default
    // setting. 1 is on, and any other number reads as off.
    int32_t value = movie ? movie->textAntiAliasType : 999;
    PlayerStringIndex name = value == 1 ? kPlayerStrOn : value == 999 ? kPlayerStrDefault : kPlayerStrOff;
    return stringToValue(playerString(env->core(), name));
}

ScriptValue native_TextRenderer_set_antiAliasType(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseTypeErrorNamed(kErrorNullParameter, "antialiasType");
    // A string that is neither on nor default turns into 0, which is off, so unknown names raise
    // no error.
    int32_t value = isPlayerString(env->core(), argv[1], kPlayerStrOn)        ? 1
                    : isPlayerString(env->core(), argv[1], kPlayerStrDefault) ? 999
                                                                              : 0;
    SwfMovie* movie = rootMovieOf(env);
    // Setting the current value again is skipped, as a change dirties the whole stage.
    if (movie && movie->textAntiAliasType != value) {
        movie->textAntiAliasType = value;
        markStageChanged(env);
    }
    return kUndefinedValue;
}

ScriptValue native_TextRenderer_get_maxLevel(MethodEnv* env, int32_t, ScriptValue*) {
    SwfMovie* movie = rootMovieOf(env);
    // 4 is the level reported when there is no root movie.
    return intToValue(movie ? movie->textMaxLevel : 4);
}

ScriptValue native_TextRenderer_set_maxLevel(MethodEnv* env, int32_t, ScriptValue* argv) {
    int32_t value = env->core()->valueToInt32(argv[1]);
    SwfMovie* movie = rootMovieOf(env);
    // Only 3, 4 and 7 are accepted. Other numbers are dropped without an error, so a script that
    // sets 5 reads back the earlier level.
    if (!movie || (value != 3 && value != 4 && value != 7) || value == movie->textMaxLevel)
        return kUndefinedValue;
    movie->textMaxLevel = value;
    markStageChanged(env);
    return kUndefinedValue;
}

ScriptValue native_TextRenderer__setTable(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    // Tables belong to a movie, by default the one whose code made the call, so movies loaded side
    // by side can hold different cutoffs.
    SwfMovie* movie = scope->callerRootObject();
    // Content before version 10 installs its tables in the root movie.
    if (movie && movie->swfVersion() < 10)
        movie = rootMovieOf(env);
    if (!movie || isNullOrUndefined(argv[4]))
        return kUndefinedValue;
    // The name is turned into UTF-8, which together with the style is the key of the entry below.
    StringUtf8Copy name(stringOf(argv[1]));
    int32_t style = env->core()->valueToInt32(argv[2]);
    bool light = env->core()->valueToBoolean(argv[3]);
    auto* rows = static_cast<ScriptObject*>(valuePointer(argv[4]));
    // The font list is made on first use, so a movie that never installs a table carries only a
    // null pointer.
    if (!movie->csmFonts)
        movie->csmFonts = std::make_unique<CsmFontList>();
    CsmFontEntry& entry = movie->csmFonts->entryFor(std::string(name.c_str(), size_t(name.length())), style);
    // Old records go first, so a table replaces the entry's contents and does not add to them.
    entry.records.clear();
    // The array is flat, three numbers to a record: size, inside cutoff, outside cutoff. Record 1
    // takes elements 3, 4 and 5. Leftovers are ignored, so 7 elements make 2 records.
    uint32_t n = rows->getLength() / 3;
    for (uint32_t i = 0; i < n; ++i) {
        CsmRecord r;
        r.fontSize = float(env->core()->valueToNumber(rows->getIndexProperty(3 * i)));
        r.insideCutoff = float(env->core()->valueToNumber(rows->getIndexProperty(3 * i + 1)));
        r.outsideCutoff = float(env->core()->valueToNumber(rows->getIndexProperty(3 * i + 2)));
        r.colorType = light ? kCsmLightText : kCsmDarkText;
        entry.records.push_back(r);
    }
    markStageChanged(env);
    return kUndefinedValue;
}

}  // namespace tuvo
