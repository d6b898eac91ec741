// The legacy script's TextRenderer: by native index, the anti-aliasing
// table of a font (the player's root movie keeps it), the root movie's
// anti-aliasing switch and quality level, and the display mode. Every
// change draws all text again.
#include <cmath>
#include <string>

#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/text/CsmSettingsRegistry.h"

namespace tuvo {

namespace {

// Matched against the call's method number; a number not listed, such as 6, reaches the default
// case and does nothing.
enum LegacyTextRendererIndex : int32_t {
    kSetTableReturning = 0,
    kSetTable = 1,
    kGetAntiAliasType = 2,
    kSetAntiAliasType = 3,
    kGetMaxLevel = 4,
    kSetMaxLevel = 5,
    kGetDisplayMode = 10,
    kSetDisplayMode = 11,
};

// A value without a string gives "". The UTF-8 copy belongs to this function and is freed once its
// bytes are in the result.
std::string utf8Of(Raz1Value v) {
    WideString* s = v.string();
    if (!s)
        return "";
    char* bytes = s->toUtf8Copy();
    std::string out = bytes ? bytes : "";
    systemFree(bytes);
    return out;
}

// The generation is counted up even when there is no display list; the root node is marked only if
// there is one.
void redrawAllText(CorePlayer* player) {
    CsmSettingsRegistry::instance().settingsGeneration += 1;
    DisplayList* list = player->displayList();
    if (list && list->root)
        list->root->markDirty(DisplayNode::kDirty);
}

// The outcome of the lookup is not reported, so the row reader tests the type of what comes back
// before using it.
Raz1Value member(CorePlayer* player, Raz1Object* object, const std::string& name) {
    Raz1Value v;
    player->raz1()->getMember(object, player->raz1()->stringFromBytes(name.c_str(), 8), &v, 0, nullptr);
    return v;
}

// Rows of fontSize, insideCutoff and outsideCutoff objects replace the
// font's table for the style and colour type; elements that are no objects
// are passed over, missing numbers keep the defaults.
void setLegacyTable(CorePlayer* player, SwfMovie* movie, const std::string& name, int32_t style, bool light,
                    Raz1Object* rows) {
    if (!movie->csmFonts)
        movie->csmFonts = std::make_unique<CsmFontList>();
    CsmFontEntry& entry = movie->csmFonts->entryFor(name, style);
    entry.records.clear();
    double length = player->raz1()->toNumber(member(player, rows, "length"));
    // A length that is not finite reads no rows, a fraction is cut off (2.7 reads rows 0 and 1),
    // and the cap of 4096 bounds the work a script can ask for.
    for (int64_t i = 0; std::isfinite(length) && i < int64_t(length) && i < 4096; ++i) {
        Raz1Value element = member(player, rows, std::to_string(i));
        if (!element.isObject())
            continue;
        // A fresh record for each row, so a number missing here falls back to the default and not
        // to the row before.
        CsmRecord r;
        r.colorType = light ? kCsmLightText : kCsmDarkText;
        auto take = [&](const char* field, float* out) {
            Raz1Value v = member(player, element.object(), field);
            // Only a value that is already a number counts; a string such as "12" leaves the
            // default in place.
            if (v.isNumber())
                *out = float(player->raz1()->toNumber(v));
        };
        take("fontSize", &r.fontSize);
        take("insideCutoff", &r.insideCutoff);
        take("outsideCutoff", &r.outsideCutoff);
        entry.records.push_back(r);
        redrawAllText(player);
    }
}

}  // namespace

// Without a player, a host or a root movie there is nowhere to keep the settings, and the call
// returns with its result untouched.
void raz1DispatchTextRenderer(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    SwfMovie* root = player && player->host() ? player->host()->rootMovie() : nullptr;
    if (!root)
        return;
    int32_t index = int32_t(call.methodNumber);
    // The setters' argument is converted ahead of the switch, whose cases read it from
    // call.args[0]. utf8Of converts nothing itself: it would read a value without a string as "".
    if (index == kSetMaxLevel && call.argc > 0)
        player->raz1()->objectToNumberValue(&call.args[0]);
    if (index == kSetAntiAliasType && call.argc > 0)
        player->raz1()->objectToStringValue(&call.args[0]);
    switch (index) {
    case kSetTableReturning:
    case kSetTable: {
        // All four arguments must have the right type before anything is touched, so a bad call
        // leaves the font's present table as it is.
        if (call.argc < 4 || !call.args[0].isString() || !call.args[1].isString() || !call.args[2].isString() ||
            !call.args[3].isObject())
            return;
        static const char* const kStyles[] = {"normal", "bold", "italic", "bolditalic"};
        std::string styleName = utf8Of(call.args[1]);
        // The style is the name's place in kStyles, so "italic" gives 2. The match is exact, and
        // an unknown name counts as 0, normal.
        int32_t style = 0;
        for (int32_t i = 0; i < 4; ++i)
            if (styleName == kStyles[i])
                style = i;
        // Only exactly "light" selects light text; any other string means dark.
        setLegacyTable(player, root, utf8Of(call.args[0]), style, utf8Of(call.args[2]) == "light",
                       call.args[3].object());
        return;
    }
    case kGetAntiAliasType: {
        // The switch is held as a number: 999 reads as "default", 1 as "on" and everything else as
        // "off".
        int32_t v = root->textAntiAliasType;
        call.result = player->raz1()->stringFromBytes(v == 999 ? "default"
                                                      : v == 1 ? "on"
                                                               : "off",
                                                      player->runningSwfVersion());
        return;
    }
    case kSetAntiAliasType: {
        std::string text = call.argc > 0 ? utf8Of(call.args[0]) : "";
        // The reverse of the getter's mapping. A missing argument or an unknown word turns into 0,
        // "off".
        int32_t v = text == "on" ? 1 : text == "default" ? 999 : 0;
        // Redrawing all text is costly, so setting the present value again does nothing.
        if (v != root->textAntiAliasType) {
            root->textAntiAliasType = v;
            redrawAllText(player);
        }
        return;
    }
    case kGetMaxLevel: call.result = player->raz1()->newNumber(root->textMaxLevel); return;
    case kSetMaxLevel: {
        double n = call.argc > 0 ? player->raz1()->toNumber(call.args[0]) : NAN;
        // The fraction is cut toward zero, so 4.9 sets level 4. A missing or non-finite number
        // becomes 0, which the next test refuses.
        int32_t v = std::isfinite(n) ? int32_t(std::trunc(n)) : 0;
        // Only levels 3, 4 and 7 are taken; any other number leaves the level unchanged without an
        // error.
        if ((v == 3 || v == 4 || v == 7) && v != root->textMaxLevel) {
            root->textMaxLevel = v;
            redrawAllText(player);
        }
        return;
    }
    case kGetDisplayMode: call.result = player->raz1()->newString("crt"); return;
    // Any string sets mode 0 and redraws, whatever it says, and the getter answers "crt"
    // regardless. An argument that is no string is ignored.
    case kSetDisplayMode:
        if (call.argc >= 1 && call.args[0].isString()) {
            CsmSettingsRegistry::instance().displayMode = 0;
            redrawAllText(player);
        }
        return;
    default:
        return;
    }
}

}  // namespace tuvo
