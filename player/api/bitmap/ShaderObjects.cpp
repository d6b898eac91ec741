/*
 * Turns shader byte code into descriptions for scripts and into kernels that can run. _setByteCode
 * parses the bytes, keeps the program in ShaderDataObject::code and returns arrays describing it;
 * prepareShaderKernel later joins that program with the values found on the data's properties,
 * translates it and gathers its images. shaderTargetKind sorts bitmaps, byte arrays and number
 * vectors for inputs and outputs alike. The rest sets up the native classes, whose entry sizes
 * must match the C++ types their create functions build.
 */
#include "player/api/bitmap/ShaderObjects.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/bitmap/BitmapDataObject.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/image/BitmapDataCore.h"
#include "player/image/ShaderByteCode.h"
#include "player/image/ShaderKernel.h"
#include "player/image/ShaderTranslator.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/VectorObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// Whether v is an instance of the class (or a subclass).
bool isInstanceOf(ScriptValue v, ClassClosure* c) {
    if (!isObjectValue(v) || !c)
        return false;
    Traits* t = static_cast<ScriptObject*>(valuePointer(v))->traits();
    return t && t->isSubtypeOf(c->instanceTable()->traits());
}

// Undefined for anything but an object, so lookups can be chained: a missing parameter object
// gives an undefined value instead of a raised error.
ScriptValue property(MethodEnv* env, ScriptValue object, const char* name) {
    if (!isObjectValue(object))
        return kUndefinedValue;
    return env->toplevel()->getPublicProperty(object, env->core()->internStringLatin1(name));
}

String* textOf(MethodEnv* env, const std::string& s) { return env->core()->newStringFromUTF8CString(s.c_str()); }

ScriptValue numbersOf(MethodEnv* env, const std::vector<double>& numbers) {
    ArrayObject* a = newArray(env->toplevel(), uint32_t(numbers.size()));
    for (double d : numbers)
        a->push(env->core()->doubleToValue(d));
    return objectToValue(a);
}

// A metadata value: its text, one number, or an array of numbers.
ScriptValue metadataValue(MethodEnv* env, const ShaderMetadata& m) {
    if (m.type == uint8_t(ShaderType::String))
        return stringToValue(textOf(env, m.text));
    // A single number stays a plain number; none at all gives an empty array.
    if (m.numbers.size() == 1)
        return env->core()->doubleToValue(m.numbers[0]);
    return numbersOf(env, m.numbers);
}

ScriptValue entry(MethodEnv* env, std::initializer_list<ScriptValue> values) {
    return objectToValue(newArray(env->toplevel(), values.begin(), uint32_t(values.size())));
}

// The description Shader.as turns into the data's properties: [0, name,
// value] for the kernel's name and metadata; [1, name, type, index, default
// value, metadata names, metadata values] for each input parameter; [2,
// name, index, channels] for each input image.
ScriptValue describe(MethodEnv* env, const ShaderByteCode& code) {
    ExecCore* core = env->core();
    ArrayObject* out = newArray(env->toplevel());
    auto number = [&](double d) { return core->doubleToValue(d); };
    if (!code.name.empty())
        out->push(entry(env, {number(0), stringToValue(textOf(env, "name")), stringToValue(textOf(env, code.name))}));
    for (const ShaderMetadata& m : code.metadata)
        out->push(entry(env, {number(0), stringToValue(textOf(env, m.name)), metadataValue(env, m)}));
    // Counts input parameters only: for in a, out dst, in b the indices are 0 and 1.
    int index = 0;
    for (const ShaderParameterInfo& p : code.parameters) {
        if (p.output)
            continue;
        // One zero per component, overlaid by the default as far as it reaches: defaults 1, 2 on a
        // four-component type give 1, 2, 0, 0, and surplus numbers are dropped.
        std::vector<double> value(size_t(shaderTypeComponents(p.type)), 0.0);
        if (const ShaderMetadata* d = p.find("defaultValue"))
            for (size_t k = 0; k < value.size() && k < d->numbers.size(); ++k)
                value[k] = d->numbers[k];
        ArrayObject* names = newArray(env->toplevel());
        ArrayObject* values = newArray(env->toplevel());
        for (const ShaderMetadata& m : p.metadata) {
            names->push(stringToValue(textOf(env, m.name)));
            values->push(metadataValue(env, m));
        }
        out->push(entry(env, {number(1), stringToValue(textOf(env, p.name)),
                              stringToValue(textOf(env, shaderTypeName(p.type))), number(index++),
                              numbersOf(env, value), objectToValue(names), objectToValue(values)}));
    }
    for (const ShaderInputInfo& in : code.inputs)
        out->push(entry(env, {number(2), stringToValue(textOf(env, in.name)), number(in.index), number(in.channels)}));
    return objectToValue(out);
}

// The floats of an input given as numbers: a ByteArray from its start in
// its byte order, or a Vector.<Number>; false when it holds fewer.
bool floatsOf(MethodEnv* env, ScriptValue v, ShaderTargetKind kind, size_t count, std::vector<float>& out) {
    // Filled with zeros up front, so a false return leaves count zeros and no partial data.
    out.assign(count, 0.0f);
    if (kind == ShaderTargetKind::Bytes) {
        ByteArrayCore& bytes = byteArrayOf(env->toplevel(), v)->bytes();
        // 2 by 2 pixels of 3 channels are 12 floats and need 48 bytes; a longer array is accepted
        // and its tail ignored.
        if (size_t(bytes.length()) < count * 4)
            return false;
        const uint8_t* p = bytes.data();
        for (size_t i = 0; i < count; ++i) {
            uint32_t w;
            // Copied through a word: the bytes need not be aligned for a float, and ordered32
            // works on the bits before they are taken as one.
            std::memcpy(&w, p + i * 4, 4);
            w = bytes.ordered32(w);
            std::memcpy(&out[i], &w, 4);
        }
        return true;
    }
    auto* numbers = static_cast<DoubleVectorObject*>(valuePointer(v));
    if (size_t(numbers->length()) < count)
        return false;
    for (size_t i = 0; i < count; ++i)
        out[i] = float(numbers->get(uint32_t(i)));
    return true;
}

// The memory is allocated from the traits alone, without sizeof(Object), so the size fillEntry
// declares must belong to the same Object.
template <class Object>
void* createOf(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) Object(it, c->prototype());
}

void* createPlain(void* classObject) { return createOf<ScriptObject>(classObject); }

template <class Class>
void* createClassOf(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) Class(t);
}

// Slots start right after the native fields, so size and slot offset are the same sizeof. Class
// and Object must be the types the class really constructs, and each size must fit in 16 bits.
template <class Class, class Object>
void fillEntry(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&createClassOf<Class>);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(Class));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(Object));
}

}  // namespace

// Subclass instances count as their base, and null, undefined and plain numbers fall through to
// None. Callers rely on the answer when they cast the value without a further check.
ShaderTargetKind shaderTargetKind(MethodEnv* env, ScriptValue v) {
    Toplevel* tl = env->toplevel();
    auto* scope = static_cast<PlayerTopScope*>(tl);
    if (isInstanceOf(v, scope->playerClass(kPlayerBitmapData)))
        return ShaderTargetKind::Bitmap;
    if (isInstanceOf(v, tl->builtinClass(kClassByteArray)))
        return ShaderTargetKind::Bytes;
    if (isInstanceOf(v, tl->builtinClass(kClassVector_double)))
        return ShaderTargetKind::Numbers;
    return ShaderTargetKind::None;
}

void* ShaderObject::create(void* classObject) { return createOf<ShaderObject>(classObject); }
void* ShaderDataObject::create(void* classObject) { return createOf<ShaderDataObject>(classObject); }
void* ShaderJobObject::create(void* classObject) { return createOf<ShaderJobObject>(classObject); }

ShaderClass::ShaderClass(DispatchTable* vt) : ClassClosure(vt, &ShaderObject::create) { createPrototype(); }
ShaderDataClass::ShaderDataClass(DispatchTable* vt) : ClassClosure(vt, &ShaderDataObject::create) {
    createPrototype();
}
// Instances carry no native fields of their own, so a plain ScriptObject serves; the class entry
// below names ScriptObject too.
ShaderInputClass::ShaderInputClass(DispatchTable* vt) : ClassClosure(vt, &createPlain) { createPrototype(); }
ShaderJobClass::ShaderJobClass(DispatchTable* vt) : ClassClosure(vt, &ShaderJobObject::create) { createPrototype(); }

void* ShaderClass::createClass(void* t) { return createClassOf<ShaderClass>(t); }
void* ShaderDataClass::createClass(void* t) { return createClassOf<ShaderDataClass>(t); }
void* ShaderInputClass::createClass(void* t) { return createClassOf<ShaderInputClass>(t); }
void* ShaderJobClass::createClass(void* t) { return createClassOf<ShaderJobClass>(t); }

void nativeClass_ShaderClass(NativeClassEntry& e) { fillEntry<ShaderClass, ShaderObject>(e); }
void nativeClass_ShaderDataClass(NativeClassEntry& e) { fillEntry<ShaderDataClass, ShaderDataObject>(e); }
void nativeClass_ShaderInputClass(NativeClassEntry& e) { fillEntry<ShaderInputClass, ScriptObject>(e); }
void nativeClass_ShaderJobClass(NativeClassEntry& e) { fillEntry<ShaderJobClass, ShaderJobObject>(e); }

ScriptValue native_Shader_get_precisionHint(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* shader = static_cast<ShaderObject*>(valuePointer(argv[0]));
    return stringToValue(playerString(env->core(), shader->precision ? kPlayerStrFast : kPlayerStrFull));
}

ScriptValue native_Shader_set_precisionHint(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* shader = static_cast<ShaderObject*>(valuePointer(argv[0]));
    ExecCore* core = env->core();
    // Interned, so that comparing pointers below compares text. Null stays a null pointer and is
    // rejected like an unknown name, leaving precision unchanged.
    String* name = isNullOrUndefined(argv[1]) ? nullptr : core->valueToInternedString(argv[1]);
    if (name && name == playerString(core, kPlayerStrFull))
        shader->precision = 0;
    else if (name && name == playerString(core, kPlayerStrFast))
        shader->precision = 1;
    else
        env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    return kUndefinedValue;
}

// Replaces the program and returns the description for the script side to turn into properties.
// The new program is stored only after a complete parse, so data->code is either a program that
// was read in full or null.
ScriptValue native_ShaderData__setByteCode(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("byteCode");
    auto* data = static_cast<ShaderDataObject*>(valuePointer(argv[0]));
    ByteArrayCore& bytes = byteArrayOf(env->toplevel(), argv[1])->bytes();
    auto code = std::make_shared<ShaderByteCode>();
    // Byte code that cannot be read leaves the data without a program and
    // without a description: every user then meets the missing program.
    if (!parseShaderByteCode(bytes.data(), bytes.length(), *code)) {
        data->code = nullptr;
        return objectToValue(newArray(env->toplevel()));
    }
    data->code = code;
    return describe(env, *code);
}

// Null is no accepted kind either, so it raises the same error as an object of another class.
ScriptValue native_ShaderInput__checkInput(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (shaderTargetKind(env, argv[1]) == ShaderTargetKind::None)
        env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    return kUndefinedValue;
}

// Fills out in three steps: parameter values, translation, images. NoProgram means that the data
// or its program is missing or did not translate; BadInput concerns an image. After BadInput, out
// is already partly filled and must not be run.
ShaderPrepare prepareShaderKernel(MethodEnv* env, ScriptValue shader, int suppliedInputs, ShaderKernel& out) {
    ScriptValue dataValue = property(env, shader, "data");
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    if (!isInstanceOf(dataValue, scope->playerClass(kPlayerShaderData)))
        return ShaderPrepare::NoProgram;
    auto* data = static_cast<ShaderDataObject*>(valuePointer(dataValue));
    if (!data->code)
        return ShaderPrepare::NoProgram;
    const ShaderByteCode& code = *data->code;
    ExecCore* core = env->core();
    // One list per parameter, at the same index as in code.parameters; skipped ones stay empty so
    // that the rest keep their places.
    ShaderParameterValues values(code.parameters.size());
    for (size_t i = 0; i < code.parameters.size(); ++i) {
        const ShaderParameterInfo& p = code.parameters[i];
        // Outputs and kShaderOutCoord take no value from the script, though describe lists the
        // latter when it is an input parameter.
        if (p.output || p.name == kShaderOutCoord)
            continue;
        ScriptValue value = property(env, property(env, dataValue, p.name.c_str()), "value");
        if (!isObjectValue(value))
            continue;
        auto* array = static_cast<ScriptObject*>(valuePointer(value));
        // Elements past the sixteenth are ignored, so a value of 20 elements gives 16 numbers.
        uint32_t n = std::min<uint32_t>(array->getLength(), 16);
        for (uint32_t k = 0; k < n; ++k)
            values[i].push_back(core->valueToNumber(array->getIndexProperty(k)));
    }
    TranslatedShader translated;
    if (!translateShader(code, values, translated))
        return ShaderPrepare::NoProgram;
    out.records = encodeShaderRecords(translated.records);
    out.outputChannels = translated.outputChannels;
    out.inputs.clear();
    for (const ShaderInputInfo& in : code.inputs) {
        // Inputs below suppliedInputs are left to the caller: with 1, input 0 is skipped and input
        // 1 is read from the data. A ShaderJob passes 0 and so needs every image here.
        if (in.index < suppliedInputs)
            continue;
        ScriptValue input = property(env, dataValue, in.name.c_str());
        ScriptValue image = property(env, input, "input");
        ShaderTargetKind kind = shaderTargetKind(env, image);
        if (kind == ShaderTargetKind::Bitmap) {
            BitmapDataCore* bitmap = bitmapDataOf(image)->core();
            if (!bitmap || !bitmap->isValid() || !bitmap->pixels())
                return ShaderPrepare::BadInput;
            // Bitmaps bring their own size and row stride, so the width and height on the input
            // object are read only for images given as numbers.
            out.addInput(in.index, ShaderPixelKind::Bgra8, 4, bitmap->width(), bitmap->height(), bitmap->pixels(),
                         bitmap->rowStride());
            continue;
        }
        if (kind == ShaderTargetKind::None)
            return ShaderPrepare::BadInput;
        int32_t width = core->valueToInt32(property(env, input, "width"));
        int32_t height = core->valueToInt32(property(env, input, "height"));
        // A missing width or height converts to 0 and is refused here. The upper limit also bounds
        // the count below: 8191 * 8191 pixels of 4 channels are 268369924 floats.
        if (width <= 0 || height <= 0 || width > 8191 || height > 8191)
            return ShaderPrepare::BadInput;
        std::vector<float> floats;
        size_t count = size_t(width) * size_t(height) * in.channels;
        if (!floatsOf(env, image, kind, count, floats))
            return ShaderPrepare::BadInput;
        // Rows are packed here, unlike a job's float output: 5 pixels of 3 channels give 5 * 3 * 4
        // = 60 bytes.
        out.addInput(in.index, ShaderPixelKind::Float32, in.channels, width, height,
                     reinterpret_cast<const uint8_t*>(floats.data()), ptrdiff_t(width) * in.channels * 4);
    }
    return ShaderPrepare::Done;
}

}  // namespace tuvo
