/*
 * Lets script code write to or read from a coder that is already running. createAttached builds a
 * view through its script class and then gives it the coder pointer; the natives unwrap argv[0] to
 * the view, get the coder from it and pass on converted arguments. The view classes add no state
 * beyond that pointer, so byte order and encoding are read and set on the coder itself. Whoever
 * attaches a view must also see that it is detached, as callDynamicPropertyWriter does with an
 * Attachment.
 */
#include "vm/builtins/ObjectOutputObject.h"

#include <cstring>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/Amf3Writer.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/NativeClassDescription.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// Builds the view in place in collector memory. It starts with no coder, so a view made other than
// through createAttachedView is detached from the start.
template <class View>
void* createView(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) View(it, c->prototype());
}

template <class View, class Coder>
View* createAttachedView(Toplevel* toplevel, uint32_t classNumber, Coder* coder) {
    ClassClosure* cls = toplevel->builtinClass(classNumber);
    // Slot 0 is the receiver and is not counted, so argc is 0. The cast relies on classNumber
    // naming the class whose instance creator is View::create.
    ScriptValue argv[1] = {cls->toValue()};
    auto* view = static_cast<View*>(objectOf(cls->construct(0, argv)));
    // Nothing here undoes this: the caller has to detach the view before the coder goes away.
    view->attach(coder);
    return view;
}

template <class View>
void* createViewClass(void* classTable) {
    // View::create becomes the instance creator of the class, so constructing through the class
    // yields an object of the matching C++ type.
    auto* c = constructClassObject<ClassClosure>(classTable, &View::create);
    c->createPrototype();
    return c;
}

}  // namespace

void* ObjectOutputObject::create(void* classObject) { return createView<ObjectOutputObject>(classObject); }
void* ObjectInputObject::create(void* classObject) { return createView<ObjectInputObject>(classObject); }
void* DynamicPropertyOutputObject::create(void* classObject) {
    return createView<DynamicPropertyOutputObject>(classObject);
}

ObjectOutputObject* ObjectOutputObject::createAttached(Toplevel* toplevel, Amf3Writer* writer) {
    return createAttachedView<ObjectOutputObject>(toplevel, kClassObjectOutput, writer);
}
ObjectInputObject* ObjectInputObject::createAttached(Toplevel* toplevel, Amf3Reader* reader) {
    return createAttachedView<ObjectInputObject>(toplevel, kClassObjectInput, reader);
}
DynamicPropertyOutputObject* DynamicPropertyOutputObject::createAttached(Toplevel* toplevel,
                                                                      DynamicPropertySink* writer) {
    return createAttachedView<DynamicPropertyOutputObject>(toplevel, kClassDynamicPropertyOutput, writer);
}

// The natives use the returned reference without a check, which relies on the raise not coming
// back when there is no writer.
Amf3Writer& ObjectOutputObject::out() {
    if (!coder())
        toplevel()->raiseNullArgumentError("[INTERNAL ERROR m_out]");
    return *coder();
}

Amf3Reader& ObjectInputObject::in() {
    if (!coder())
        toplevel()->raiseNullArgumentError("[INTERNAL ERROR m_in]");
    return *coder();
}

void callDynamicPropertyWriter(Toplevel* toplevel, ScriptValue writer, DynamicPropertySink* sink, ScriptObject* o) {
    ScriptValue method =
        toplevel->getPublicProperty(writer, toplevel->core()->internStringLatin1("writeDynamicProperties"));
    // Tested before the view is made, so a writer without the method costs no object and leaves
    // nothing to detach.
    if (!isObjectValue(method))
        return;
    // Each call makes a view of its own. If script code causes a nested call, the end of the inner
    // one detaches only the inner view.
    DynamicPropertyOutputObject* output = DynamicPropertyOutputObject::createAttached(toplevel, sink);
    DynamicPropertyOutputObject::Attachment attached(output);
    // Slot 0 is the writer as receiver; the count of 2 covers o and the view. The result of the
    // call is dropped.
    ScriptValue argv[3] = {writer, o->toValue(), output->toValue()};
    objectOf(method)->call(2, argv);
}

void nativeClass_ObjectOutputClass(NativeClassEntry& e) {
    describeNativeClass<ClassClosure, ObjectOutputObject>(e, &createViewClass<ObjectOutputObject>);
}
void nativeClass_ObjectInputClass(NativeClassEntry& e) {
    describeNativeClass<ClassClosure, ObjectInputObject>(e, &createViewClass<ObjectInputObject>);
}
void nativeClass_DynamicPropertyOutputClass(NativeClassEntry& e) {
    describeNativeClass<ClassClosure, DynamicPropertyOutputObject>(e, &createViewClass<DynamicPropertyOutputObject>);
}

// ---------------------------------------------------------------------------
// Natives: argv[0] is the view; the arguments are coerced to their declared
// types. Every method checks the attachment first.

namespace {

Amf3Writer& out(ScriptValue* argv) { return static_cast<ObjectOutputObject*>(objectOf(argv[0]))->out(); }
Amf3Reader& in(ScriptValue* argv) { return static_cast<ObjectInputObject*>(objectOf(argv[0]))->in(); }
// Goes through int32 and back, which keeps the 32 bits: 4294967295 becomes -1 and then 4294967295
// again.
uint32_t uintArg(MethodEnv* env, ScriptValue v) { return uint32_t(env->core()->valueToInt32(v)); }
int32_t intArg(MethodEnv* env, ScriptValue v) { return env->core()->valueToInt32(v); }
// Gives null for anything that is not a string, for callers that pass null on; requireString
// serves those that must not.
String* stringArg(ScriptValue v) { return isStringValue(v) ? stringOf(v) : nullptr; }
String* requireString(MethodEnv* env, ScriptValue v, const char* parameter) {
    String* s = stringArg(v);
    if (!s)
        env->toplevel()->raiseNullArgumentError(parameter);
    return s;
}
ByteArrayCore& requireBytes(MethodEnv* env, ScriptValue v) {
    // Only being an object is tested here. That the object is a ByteArray rests on the coercion to
    // the declared type.
    if (!isObjectValue(v))
        env->toplevel()->raiseNullArgumentError("bytes");
    return static_cast<ByteArrayObject*>(objectOf(v))->bytes();
}
ScriptValue number(MethodEnv* env, double d) { return env->core()->doubleToValue(d); }

}  // namespace

// ---- ObjectOutput ----

ScriptValue native_ObjectOutput_writeBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Fetched first, so a detached view raises its own error even when bytes is null as well.
    Amf3Writer& w = out(argv);
    ByteArrayCore& source = requireBytes(env, argv[1]);
    uint32_t offset = uintArg(env, argv[2]);
    uint32_t length = uintArg(env, argv[3]);
    // A length of 0 means everything from offset on: with 10 bytes and offset 4 it becomes 6. At
    // offset 10 it stays 0 and nothing is written.
    if (length == 0)
        length = source.length() - offset;
    if (length)
        w.writeBytes(source, offset, length);
    return kUndefinedValue;
}
ScriptValue native_ObjectOutput_writeBoolean(MethodEnv* env, int32_t, ScriptValue* argv) {
    out(argv).writeBoolean(env->core()->valueToBoolean(argv[1]));
    return kUndefinedValue;
}
ScriptValue native_ObjectOutput_writeByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    out(argv).writeByte(intArg(env, argv[1]));
    return kUndefinedValue;
}
ScriptValue native_ObjectOutput_writeShort(MethodEnv* env, int32_t, ScriptValue* argv) {
    out(argv).writeShort(intArg(env, argv[1]));
    return kUndefinedValue;
}
ScriptValue native_ObjectOutput_writeInt(MethodEnv* env, int32_t, ScriptValue* argv) {
    out(argv).writeInt(intArg(env, argv[1]));
    return kUndefinedValue;
}
ScriptValue native_ObjectOutput_writeUnsignedInt(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Signed and unsigned values share writeInt because their 32 bits are the same: 4294967295 is
    // passed as -1.
    out(argv).writeInt(int32_t(uintArg(env, argv[1])));
    return kUndefinedValue;
}
ScriptValue native_ObjectOutput_writeFloat(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Rounded to single precision here, so 0.1 goes out as about 0.100000001.
    out(argv).writeFloat(float(env->core()->valueToNumber(argv[1])));
    return kUndefinedValue;
}
ScriptValue native_ObjectOutput_writeDouble(MethodEnv* env, int32_t, ScriptValue* argv) {
    out(argv).writeDouble(env->core()->valueToNumber(argv[1]));
    return kUndefinedValue;
}
ScriptValue native_ObjectOutput_writeMultiByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    Amf3Writer& w = out(argv);
    // Resolved in a statement of its own because C++ leaves the order of arguments within one call
    // open; this way a call with both strings null names value.
    String* value = requireString(env, argv[1], "value");
    w.writeMultiByte(value, requireString(env, argv[2], "charSet"));
    return kUndefinedValue;
}
ScriptValue native_ObjectOutput_writeUTF(MethodEnv* env, int32_t, ScriptValue* argv) {
    Amf3Writer& w = out(argv);
    w.writeUTF(requireString(env, argv[1], "value"));
    return kUndefinedValue;
}
ScriptValue native_ObjectOutput_writeUTFBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    Amf3Writer& w = out(argv);
    w.writeUTFBytes(requireString(env, argv[1], "value"));
    return kUndefinedValue;
}
ScriptValue native_ObjectOutput_writeObject(MethodEnv*, int32_t, ScriptValue* argv) {
    out(argv).writeValue(argv[1]);
    return kUndefinedValue;
}
ScriptValue native_ObjectOutput_get_objectEncoding(MethodEnv*, int32_t, ScriptValue* argv) {
    return uintToValue(out(argv).objectEncoding());
}
ScriptValue native_ObjectOutput_set_objectEncoding(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Changes the writer itself, not the view.
    setObjectEncodingChecked(env->toplevel(), out(argv), uintArg(env, argv[1]));
    return kUndefinedValue;
}
ScriptValue native_ObjectOutput_get_endian(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(endianName(env->toplevel(), out(argv)));
}
ScriptValue native_ObjectOutput_set_endian(MethodEnv* env, int32_t, ScriptValue* argv) {
    // A name that is not a string is passed on as null, rather than raising here as writeUTF does.
    setEndianByName(env->toplevel(), out(argv), stringArg(argv[1]));
    return kUndefinedValue;
}

// ---- ObjectInput ----

ScriptValue native_ObjectInput_readBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    Amf3Reader& r = in(argv);
    // Unlike in writeBytes, a length of 0 is handed on as it is.
    r.readBytes(requireBytes(env, argv[1]), uintArg(env, argv[2]), uintArg(env, argv[3]));
    return kUndefinedValue;
}
ScriptValue native_ObjectInput_readBoolean(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(in(argv).readBoolean());
}
ScriptValue native_ObjectInput_readByte(MethodEnv*, int32_t, ScriptValue* argv) {
    // The cast brings the sign back: the byte 255 reads as -1, while readUnsignedByte returns 255.
    return intToValue(int8_t(in(argv).readUnsignedByte()));
}
ScriptValue native_ObjectInput_readUnsignedByte(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(in(argv).readUnsignedByte());
}
ScriptValue native_ObjectInput_readShort(MethodEnv*, int32_t, ScriptValue* argv) {
    // The same for 16 bits: 65534 reads as -2 here and stays 65534 in readUnsignedShort.
    return intToValue(int16_t(in(argv).readUnsignedShort()));
}
ScriptValue native_ObjectInput_readUnsignedShort(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(in(argv).readUnsignedShort());
}
ScriptValue native_ObjectInput_readInt(MethodEnv*, int32_t, ScriptValue* argv) {
    // 4294967295 reads as -1 here. readUnsignedInt uses uintToValue because that number does not
    // fit an int32.
    return intToValue(int32_t(in(argv).readUnsignedInt()));
}
ScriptValue native_ObjectInput_readUnsignedInt(MethodEnv*, int32_t, ScriptValue* argv) {
    return uintToValue(in(argv).readUnsignedInt());
}
ScriptValue native_ObjectInput_readFloat(MethodEnv* env, int32_t, ScriptValue* argv) {
    return number(env, in(argv).readFloat());
}
ScriptValue native_ObjectInput_readDouble(MethodEnv* env, int32_t, ScriptValue* argv) {
    return number(env, in(argv).readDouble());
}
ScriptValue native_ObjectInput_readMultiByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    Amf3Reader& r = in(argv);
    // Checked before the read, so a null charSet raises with no bytes taken from the input.
    String* charSet = requireString(env, argv[2], "charSet");
    return stringToValue(r.readMultiByte(uintArg(env, argv[1]), charSet));
}
ScriptValue native_ObjectInput_readUTF(MethodEnv*, int32_t, ScriptValue* argv) {
    return stringToValue(in(argv).readUTF());
}
ScriptValue native_ObjectInput_readUTFBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(in(argv).readUTFBytes(uintArg(env, argv[1])));
}
ScriptValue native_ObjectInput_get_bytesAvailable(MethodEnv*, int32_t, ScriptValue* argv) {
    return uintToValue(in(argv).available());
}
ScriptValue native_ObjectInput_readObject(MethodEnv*, int32_t, ScriptValue* argv) { return in(argv).readValue(); }
ScriptValue native_ObjectInput_get_objectEncoding(MethodEnv*, int32_t, ScriptValue* argv) {
    return uintToValue(in(argv).objectEncoding());
}
ScriptValue native_ObjectInput_set_objectEncoding(MethodEnv* env, int32_t, ScriptValue* argv) {
    setObjectEncodingChecked(env->toplevel(), in(argv), uintArg(env, argv[1]));
    return kUndefinedValue;
}
ScriptValue native_ObjectInput_get_endian(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(endianName(env->toplevel(), in(argv)));
}
ScriptValue native_ObjectInput_set_endian(MethodEnv* env, int32_t, ScriptValue* argv) {
    setEndianByName(env->toplevel(), in(argv), stringArg(argv[1]));
    return kUndefinedValue;
}

// ---- DynamicPropertyOutput ----

ScriptValue native_DynamicPropertyOutput_writeDynamicProperty(MethodEnv*, int32_t, ScriptValue* argv) {
    auto* view = static_cast<DynamicPropertyOutputObject*>(objectOf(argv[0]));
    // Takes the coder directly instead of through a raising accessor such as out(), so a late
    // write does nothing. A name that is not a string reaches the sink as null.
    if (DynamicPropertySink* w = view->coder())
        w->writeDynamicProperty(stringArg(argv[1]), argv[2]);
    return kUndefinedValue;
}

}  // namespace tuvo
