// The native half of Font: the name, style and kind of one font, filled
// once from the font definition that backs it (or by the listing of device
// fonts), and the glyph queries over that definition.
#pragma once

#include <cstdint>
#include <string>

#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"

namespace tuvo {

class MethodEnv;
struct CharacterDef;
struct NativeClassEntry;

enum class FontKind : uint8_t { None, Embedded, EmbeddedCompact, Device };

class FontObject : public ScriptObject {
public:
    static void* create(void* classObject);
    FontObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    ~FontObject() override = default;

    // Fills the fields from a font definition; a definition that is not a
    // font, or whose name cannot be read, leaves the name unset.
    void initFromDefinition(const CharacterDef* def);
    void initAsDevice(std::string family);
    bool hasName() const { return hasName_; }
    // The key of a font found in a movie's table: that table's own key.
    void setKey(std::string key) { key_ = std::move(key); }
    const std::string& key() const { return key_; }
    const std::string& name() const { return name_; }
    FontKind kind() const { return kind_; }
    // 0 regular, 1 bold, 2 italic, 3 bold italic; -1 unset.
    int32_t style() const { return style_; }

private:
    std::string key_;
    std::string name_;
    FontKind kind_ = FontKind::None;
    int32_t style_ = -1;
    bool hasName_ = false;
};

class FontClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit FontClass(DispatchTable* vt);
};

void nativeClass_FontClass(NativeClassEntry& e);

ScriptValue native_Font_get_fontName(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Font_get_fontStyle(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Font_get_fontType(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Font_hasGlyphs(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Font__embeddedFonts(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Font__deviceFonts(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Font__fontOfClass(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
