/*
 * Gives script its font objects: the fonts embedded in a movie, the families installed on the
 * device, and the font bound to a given class. An object is filled either at once by the function
 * that makes it, or, when script constructs it, on the first getter call through the definition
 * bound to its class. It keeps copies of the name, style, kind and table key rather than the
 * definition itself. Glyph queries therefore find the definition again, by class first and then by
 * key in the calling movie's font tables.
 */
#include "player/api/text/FontObject.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "PlayerClassNumbers.h"
#include "player/api/text/ScriptTextValues.h"
#include "player/core/AppRuntime.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/fontengine/EngineBase.h"
#include "player/fontengine/FontDataSource.h"
#include "player/fontengine/FontFile.h"
#include "player/fontengine/SystemFontSource.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/SymbolBindings.h"
#include "player/security/SecurityContext.h"
#include "player/text/EmbeddedFont.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// The bit 0x04 has two meanings, so the tag code must be checked before it is read: as
// kFontHasData it applies to DefineFont4 only.
enum FontDefinitionFlags : uint8_t {
    kFontWideCodes = 0x04,
    kFontWideOffsets = 0x08,
    kFontHasLayout = 0x80,
    kFontHasData = 0x04,  // DefineFont4: the definition carries its font file
};

// Indexed by the two style bits of the font flags, bold as 1 and italic as 2, so the order is
// fixed: 3 picks bold italic.
constexpr PlayerStringIndex kStyleNames[] = {kPlayerStrRegular, kPlayerStrBold, kPlayerStrItalic, kPlayerStrBoldItalic};

// The cast is unchecked; the value must already be known to be a Font object.
FontObject* fontOf(ScriptValue v) { return static_cast<FontObject*>(valuePointer(v)); }

PlayerTopScope* scopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }

// The definition the movies of the running content bind to a class or one
// of its bases: the top level's own movie first, then the host's root
// movie. Null when none is bound, or when a kind is asked and it differs.
CharacterDef* boundDefinition(PlayerTopScope* scope, Traits* traits, int32_t kind) {
    SwfMovie* movies[2] = {scope->rootObject(), nullptr};
    if (PlayerVMCore* core = scope->playerCore()) {
        CorePlayer* player = core->player();
        AppRuntime* host = player ? player->host() : nullptr;
        movies[1] = host ? host->rootMovie() : nullptr;
    }
    // The class chain is the outer loop, so a nearer class wins over a nearer movie: a subclass
    // bound in the root movie is found before its base bound in the content's own movie. The first
    // binding ends the search even when its kind differs, and a base of the right kind is then not
    // tried. A negative kind accepts whatever is bound.
    for (Traits* t = traits; t; t = t->base()) {
        if (!t->name())
            continue;
        std::string name = symbolClassName(t);
        for (SwfMovie* movie : movies) {
            if (!movie)
                continue;
            if (CharacterDef* def = movie->characterForClass(name.c_str()))
                return kind < 0 || int32_t(def->kind) == kind ? def : nullptr;
        }
    }
    return nullptr;
}

// The definition behind a Font object: the one bound to its class.
CharacterDef* definitionOf(MethodEnv* env, FontObject* font) {
    return boundDefinition(scopeOf(env), font->traits(), kCharFont);
}

// The name marks an object as filled, so listed fonts keep what they were given. While no name is
// found, each getter call repeats the search.
void fillFromClass(MethodEnv* env, FontObject* font) {
    if (!font->hasName())
        font->initFromDefinition(definitionOf(env, font));
}

ScriptValue newFont(PlayerTopScope* scope) {
    // The class itself goes in the receiver's place, argv[0], which the argument count of 0 leaves
    // out.
    ClassClosure* c = scope->playerClass(kPlayerFont);
    ScriptValue argv[1] = {c->toValue()};
    return c->construct(0, argv);
}


}  // namespace

void* FontObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) FontObject(it, c->prototype());
}

void* FontClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) FontClass(t);
}

FontClass::FontClass(DispatchTable* vt) : ClassClosure(vt, &FontObject::create) { createPrototype(); }

// Script slots start where the C++ fields end, so the offsets follow sizeof when a field is added.
// Both sizes must fit 16 bits.
void nativeClass_FontClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&FontClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(FontClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(FontObject));
}

// A definition that is null, of another kind, or refused by the flag tests leaves the object
// untouched. A classic font whose name cannot be read still gets its style and kind, but no name
// or key.
void FontObject::initFromDefinition(const CharacterDef* def) {
    if (!def || def->kind != kCharFont)
        return;
    const auto& f = def->payload.font;
    if (def->tagCode == kTagDefineFont4) {
        if (!(f.fontFlags & kFontHasData))
            return;
        name_ = f.fontFileName && f.fontFileName[0] ? f.fontFileName : "Builtin-Notdef";
        hasName_ = true;
    } else {
        if (!(f.fontFlags & kFontHasLayout) && def->tagCode != kTagDefineFont)
            return;
        // The name: a length byte, then that many bytes, read as a C string
        // of at most 255 bytes.
        const uint8_t* at = nullptr;
        uint32_t available = 0;
        // A DefineFont has its name at the start of separate info data; in DefineFont2 and
        // DefineFont3 two bytes of the body come before it.
        if (def->tagCode == kTagDefineFont && f.infoData) {
            at = f.infoData;
            available = f.infoLength;
        } else if ((def->tagCode == kTagDefineFont2 || def->tagCode == kTagDefineFont3) && f.bodyData &&
                   f.bodyLength >= 2) {
            at = f.bodyData + 2;
            available = f.bodyLength - 2;
        }
        // The length byte counts towards the available bytes: a length of 5 needs 6 of them, and
        // with fewer the name is left unset. strnlen drops a terminator included in the length, so
        // 6 bytes holding "Serif" and a zero give five characters.
        if (at && available >= 1 && 1u + at[0] <= available) {
            const char* text = reinterpret_cast<const char*>(at + 1);
            name_.assign(text, strnlen(text, at[0]));
            hasName_ = true;
        }
    }
    // The mask keeps the style within 0 to 3, the range of kStyleNames: flags of 0x83 give 3, bold
    // italic. The key is the name, a space and the style's text.
    style_ = f.fontFlags & 3;
    if (hasName_)
        key_ = name_ + " " + kPlayerStringTexts[kStyleNames[style_]];
    kind_ = def->tagCode == kTagDefineFont4 ? FontKind::EmbeddedCompact : FontKind::Embedded;
}

// No key is set, so hasGlyphs has nothing to look up in a movie's tables for a device font.
void FontObject::initAsDevice(std::string family) {
    name_ = std::move(family);
    hasName_ = true;
    style_ = 0;
    kind_ = FontKind::Device;
}

ScriptValue native_Font_get_fontName(MethodEnv* env, int32_t, ScriptValue* argv) {
    FontObject* font = fontOf(argv[0]);
    fillFromClass(env, font);
    if (!font->hasName())
        return kNullString;
    return stringToValue(env->core()->internString(env->core()->newStringFromUTF8CString(font->name().c_str())));
}

ScriptValue native_Font_get_fontStyle(MethodEnv* env, int32_t, ScriptValue* argv) {
    FontObject* font = fontOf(argv[0]);
    fillFromClass(env, font);
    // A negative style means no definition has filled the object. The style can be known where the
    // name is not, so this tests the style rather than the name.
    if (font->style() < 0)
        return kNullString;
    return stringToValue(playerString(env->core(), kStyleNames[font->style()]));
}

ScriptValue native_Font_get_fontType(MethodEnv* env, int32_t, ScriptValue* argv) {
    FontObject* font = fontOf(argv[0]);
    fillFromClass(env, font);
    PlayerStringIndex type = kPlayerStrEmpty;
    switch (font->kind()) {
        case FontKind::Embedded:
            type = kPlayerStrEmbedded;
            break;
        case FontKind::EmbeddedCompact:
            type = kPlayerStrEmbeddedCFF;
            break;
        case FontKind::Device:
            type = kPlayerStrDevice;
            break;
        case FontKind::None: return kNullString;
    }
    return stringToValue(playerString(env->core(), type));
}

ScriptValue native_Font_hasGlyphs(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseTypeErrorNamed(kErrorNullParameter, "string");
    FontObject* font = fontOf(argv[0]);
    // A class binding comes first; the key serves fonts made by _embeddedFonts, which are plain
    // Font objects with no binding of their own.
    CharacterDef* def = definitionOf(env, font);
    if (!def && !font->key().empty()) {
        // A font listed from a movie's table: found again by its key there.
        if (SwfMovie* movie = scopeOf(env)->callerRootObject()) {
            // The kind chooses between the classic and the compact table, the same split
            // _embeddedFonts lists by. The table is that of the movie calling now, which need not
            // be the one that listed the font.
            const auto& table = movie->fontTable(font->kind() == FontKind::EmbeddedCompact);
            auto it = table.find(font->key());
            def = it == table.end() ? nullptr : it->second;
        }
    }
    if (!def || def->kind != kCharFont)
        return kFalseValue;
    String* s = stringOf(argv[1]);
    if (def->tagCode == kTagDefineFont4) {
        // One character without a glyph settles the answer. Compact fonts mark it with 0xffff,
        // classic ones below with a negative index. An empty string passes the loop and gives
        // true.
        for (int32_t i = 0; i < s->length(); ++i)
            if (def->glyphIndex(s->charAt(i)) == 0xffff)
                return kFalseValue;
        return kTrueValue;
    }
    // The font is opened anew for each call and released on return. Without a code table,
    // characters cannot be mapped to glyphs, so the answer is false even for an empty string.
    std::unique_ptr<EmbeddedFont> classic = EmbeddedFont::open(def);
    if (!classic || !classic->hasCodeTable())
        return kFalseValue;
    for (int32_t i = 0; i < s->length(); ++i)
        if (classic->glyphOf(s->charAt(i)) < 0)
            return kFalseValue;
    return kTrueValue;
}

ScriptValue native_Font__embeddedFonts(MethodEnv* env, int32_t, ScriptValue*) {
    PlayerTopScope* scope = scopeOf(env);
    ArrayObject* fonts = ArrayClass::of(env->toplevel())->createArray(0);
    SwfMovie* movie = scope->callerRootObject();
    if (!movie)
        return objectToValue(fonts);
    // Classic fonts are listed before compact ones. A definition that yields no name is left out
    // of the list.
    for (bool compact : {false, true}) {
        for (const auto& [key, def] : movie->fontTable(compact)) {
            ScriptValue made = newFont(scope);
            FontObject* font = fontOf(made);
            font->initFromDefinition(def);
            if (!font->hasName())
                continue;
            // The table's own key replaces the one built from the name and style, so that
            // hasGlyphs finds exactly this entry again.
            font->setKey(key);
            fonts->push(made);
        }
    }
    return objectToValue(fonts);
}

ScriptValue native_Font__deviceFonts(MethodEnv* env, int32_t, ScriptValue*) {
    PlayerTopScope* scope = scopeOf(env);
    ArrayObject* fonts = ArrayClass::of(env->toplevel())->createArray(0);
    // DisableDeviceFontEnumeration hides the device's fonts from ordinary
    // content: the list is then empty, not an error.
    PlayerVMCore* core = scope->playerCore();
    CorePlayer* player = core ? core->player() : nullptr;
    if (player && configurationRefuses(*player->globals(), &CoreSettings::disableDeviceFontEnumeration,
                                       scope->callerSecurityContext()))
        return objectToValue(fonts);
    for (std::string& family : installedFontFamilies()) {
        // The empty test must come first, since the next one reads the first character.
        if (family.empty() || family[0] == '.')
            continue;
        ScriptValue made = newFont(scope);
        fontOf(made)->initAsDevice(std::move(family));
        fonts->push(made);
    }
    return objectToValue(fonts);
}

ScriptValue native_Font__fontOfClass(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlayerTopScope* scope = scopeOf(env);
    if (isNullOrUndefined(argv[1]))
        scope->raiseTypeErrorNamed(kErrorNullParameter, "font");
    auto* cls = static_cast<ClassClosure*>(valuePointer(argv[1]));
    // The nearest binding of whatever kind is taken; a class bound to something other than a font
    // gets the same argument error as an unbound one, before its constructor runs.
    CharacterDef* def = boundDefinition(scope, cls->instanceTable()->traits(), -1);
    if (!def || def->kind != kCharFont)
        scope->raiseArgumentErrorNamed(kErrorInvalidArgument, "font");
    ScriptValue args[1] = {cls->toValue()};
    ScriptValue made = cls->construct(0, args);
    // fontOf casts without a check, so the new object first goes through Font's own coercion.
    made = scope->playerClass(kPlayerFont)->coerceValue(made);
    FontObject* font = fontOf(made);
    // Filling it here from the definition already found spares the getters their own search
    // whenever a name results.
    font->initFromDefinition(def);
    return made;
}

}  // namespace tuvo
