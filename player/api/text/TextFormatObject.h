// The native half of TextFormat: a script object holding one
// TextFormatRecord.
#pragma once

#include <cstdint>

#include "player/text/TextFormatRecord.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;

// The record is held by value, so it is created and destroyed together with the script object and
// is never shared between two formats.
class TextFormatObject : public ScriptObject {
public:
    static void* create(void* classObject);
    TextFormatObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    ~TextFormatObject() override = default;

    // The reference is valid only while the object lives. Code writing a member directly must also
    // mark its field, or getters go on reporting it as unset.
    TextFormatRecord& record() { return record_; }

private:
    TextFormatRecord record_;
};

class TextFormatClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    // Hands TextFormatObject::create to the base class and then makes the prototype that instances
    // receive.
    explicit TextFormatClass(DispatchTable* vt);
};

void nativeClass_TextFormatClass(NativeClassEntry& e);

// A script value's TextFormat, or null.
TextFormatObject* textFormatOf(ScriptValue v);

// Declares one getter and setter pair. The signatures must match the definitions exactly, since a
// differing one would be a separate overload and leave the declared function undefined.
#define TUVO_TEXT_FORMAT_PROPERTY(name)                                                  \
    ScriptValue native_TextFormat_get_##name(MethodEnv* env, int32_t argc, ScriptValue* argv); \
    ScriptValue native_TextFormat_set_##name(MethodEnv* env, int32_t argc, ScriptValue* argv);
TUVO_TEXT_FORMAT_PROPERTY(align)
TUVO_TEXT_FORMAT_PROPERTY(blockIndent)
TUVO_TEXT_FORMAT_PROPERTY(bold)
TUVO_TEXT_FORMAT_PROPERTY(bullet)
TUVO_TEXT_FORMAT_PROPERTY(color)
TUVO_TEXT_FORMAT_PROPERTY(display)
TUVO_TEXT_FORMAT_PROPERTY(font)
TUVO_TEXT_FORMAT_PROPERTY(indent)
TUVO_TEXT_FORMAT_PROPERTY(italic)
TUVO_TEXT_FORMAT_PROPERTY(kerning)
TUVO_TEXT_FORMAT_PROPERTY(leading)
TUVO_TEXT_FORMAT_PROPERTY(leftMargin)
TUVO_TEXT_FORMAT_PROPERTY(letterSpacing)
TUVO_TEXT_FORMAT_PROPERTY(rightMargin)
TUVO_TEXT_FORMAT_PROPERTY(size)
TUVO_TEXT_FORMAT_PROPERTY(tabStops)
TUVO_TEXT_FORMAT_PROPERTY(target)
TUVO_TEXT_FORMAT_PROPERTY(underline)
TUVO_TEXT_FORMAT_PROPERTY(url)
#undef TUVO_TEXT_FORMAT_PROPERTY

}  // namespace tuvo
