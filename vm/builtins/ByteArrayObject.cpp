/*
 * Gives scripts their byte arrays: an object whose indexed elements are the bytes of an embedded
 * ByteArrayCore, the class closure that makes such objects, and the native functions behind the
 * script methods. A construction reaches ByteArrayObject::create through the class; afterwards the
 * natives fetch the core from argv[0] and work on it. Fixed-size values pass through loadBits and
 * storeBits, which share the core's position and byte order, while multibyte text, objects and
 * compression are handed to routines declared elsewhere. Indexed access and the atomics leave the
 * position alone. Pointers into the bytes are taken late, after arguments are converted and the
 * length is settled, because growth may move the storage.
 */
#include "vm/builtins/ByteArrayObject.h"

#include <cstring>
#include <new>

#include "BuiltinClassNumbers.h"
#include "platform/linux/port/VMPlatform.h"
#include "vm/exec/ReferenceVisitor.h"
#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/Amf3Writer.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ByteArrayCompression.h"
#include "vm/builtins/ByteTextCodecs.h"
#include "vm/builtins/NativeClassDescription.h"
#include "vm/builtins/Utf8Text.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

// Declared by hand rather than through a header, so a change to the parameters of the definition
// shows up only when linking.
String* utf8RunToString(Toplevel* toplevel, const uint8_t* bytes, uint32_t n);

namespace {

// Decides whether a property name addresses a byte. A name without a plain public form is never an
// index, and *index may be used only after a true answer.
bool indexOfName(const Multiname& name, uint32_t* index) {
    String* n = ScriptObject::plainPublicNameOf(name);
    return n && n->parseIndex(*index);
}

}  // namespace

// ---------------------------------------------------------------------------
// The instance

void* ByteArrayObject::create(void* classObject) {
    // The untyped argument must be a ClassClosure, since the cast is unchecked. Both the dispatch
    // table and the prototype come from that closure, so the object takes the traits of the class
    // being constructed.
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    auto* made = ::new (ScriptObject::allocate(gcOf(c), it->traits())) ByteArrayObject(it, c->prototype());
    // Made whole first: the host may throw for content it finds invalid.
    c->toplevel()->initByteArraySymbol(made);
    return made;
}

// Makes an array from native code by the same construct call a script's "new" would need, so the
// initialisation in create is not bypassed. The argument count is 0 although the vector has one
// slot: slot 0 holds the receiver and is not counted.
ByteArrayObject* newByteArray(Toplevel* toplevel) {
    ClassClosure* cls = toplevel->builtinClass(kClassByteArray);
    ScriptValue receiver[1] = {cls->toValue()};
    return static_cast<ByteArrayObject*>(objectOf(cls->construct(0, receiver)));
}

// The checked way from a script value to an array: the instance test comes before the downcast,
// and a value that fails it gives null instead of an error.
ByteArrayObject* byteArrayOf(Toplevel* toplevel, ScriptValue value) {
    return toplevel->builtinClass(kClassByteArray)->isInstance(value) ? static_cast<ByteArrayObject*>(objectOf(value))
                                                                      : nullptr;
}

// The ScriptObject base is complete before core_ is initialised, which is what allows toplevel()
// to be called in the initialiser list.
ByteArrayObject::ByteArrayObject(DispatchTable* vt, ScriptObject* proto)
    : ScriptObject(vt, proto), core_(toplevel()) {
    auto* cls = static_cast<ByteArrayClass*>(toplevel()->builtinClasses()->lookupIfPresent(kClassByteArray));
    // The class may not be registered yet when an array is made; the core then keeps the object
    // encoding it was built with.
    if (cls)
        core_.setObjectEncoding(cls->defaultObjectEncoding());
}

ByteArrayObject::~ByteArrayObject() = default;

// The core is embedded in the array and is not a collected object of its own, so its references,
// such as the owner of borrowed bytes, have to be traced from here. The cursor concerns only the
// base class's part.
bool ByteArrayObject::gcTrace(GC* gc, size_t cursor) {
    core_.gcTrace(gc);
    return ScriptObject::gcTrace(gc, cursor);
}

// Reports the byte storage with the same count that bytesUsed adds. For borrowed bytes that count
// is 0, as they belong to another object and would otherwise be counted twice.
void ByteArrayObject::visitReferences(ReferenceVisitor& visitor) {
    visitor.visitNative(this, core_.data(), core_.accountedCapacity());
    ScriptObject::visitReferences(visitor);
}

size_t ByteArrayObject::bytesUsed() { return ScriptObject::bytesUsed() + core_.accountedCapacity(); }

ScriptValue ByteArrayObject::getIndexProperty(uint32_t index) {
    // The bound is checked before data() is touched, which also covers an array without storage,
    // where data() is null. With length 10, index 9 gives the last byte and index 10 gives
    // undefined.
    if (index >= core_.length())
        return kUndefinedValue;
    return intToValue(core_.data()[index]);
}

// Stores the low 8 bits of the converted value: 300 becomes 44 and -1 becomes 255. The conversion
// comes first, so that neither an error nor a resize during it can leave a length already extended
// or a pointer gone stale. An index at or past the length extends the array to index + 1.
void ByteArrayObject::setIndexProperty(uint32_t index, ScriptValue value) {
    uint8_t b = uint8_t(core()->valueToInt32(value));
    *core_.bytePointerAt(index) = b;
}

bool ByteArrayObject::hasIndexProperty(uint32_t index) { return index < core_.length(); }

// A key that is an index is answered from the bytes alone. Past the end the result is undefined,
// with no second lookup among the ordinary properties; the named variant below behaves alike. The
// index variable is set only when the test succeeds.
ScriptValue ByteArrayObject::getKeyProperty(ScriptValue key) {
    uint32_t i;
    return ArrayObject::indexOfKey(key, &i) ? getIndexProperty(i) : ScriptObject::getKeyProperty(key);
}

// Keys that are indices go to the bytes and may lengthen the array; other keys become ordinary
// properties of the object. Get, set and has must use the same index test, or a value could be
// stored in one place and looked for in another.
void ByteArrayObject::setKeyProperty(ScriptValue key, ScriptValue value) {
    uint32_t i;
    if (ArrayObject::indexOfKey(key, &i))
        setIndexProperty(i, value);
    else
        ScriptObject::setKeyProperty(key, value);
}

bool ByteArrayObject::hasKeyProperty(ScriptValue key) {
    uint32_t i;
    return ArrayObject::indexOfKey(key, &i) ? hasIndexProperty(i) : ScriptObject::hasKeyProperty(key);
}

// The same split for names known as a Multiname, with indexOfName as the test: a public name "12"
// reads byte 12, whereas "length" goes on to the ordinary lookup.
ScriptValue ByteArrayObject::getNamedProperty(const Multiname& name) {
    uint32_t i;
    return indexOfName(name, &i) ? getIndexProperty(i) : ScriptObject::getNamedProperty(name);
}

void ByteArrayObject::setNamedProperty(const Multiname& name, ScriptValue value) {
    uint32_t i;
    if (indexOfName(name, &i))
        setIndexProperty(i, value);
    else
        ScriptObject::setNamedProperty(name, value);
}

bool ByteArrayObject::hasNamedProperty(const Multiname& name) {
    uint32_t i;
    return indexOfName(name, &i) ? hasIndexProperty(i) : ScriptObject::hasNamedProperty(name);
}

// ---------------------------------------------------------------------------
// The class

void* ByteArrayClass::createClass(void* classTable) {
    // The argument must be the class's own DispatchTable. The closure is built in place in memory
    // obtained from that table's collector.
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) ByteArrayClass(t);
}

// Handing over ByteArrayObject::create is what makes constructing this class yield ByteArrayObject
// instances. The prototype is made in the body, once the ClassClosure base exists.
ByteArrayClass::ByteArrayClass(DispatchTable* vt) : ClassClosure(vt, &ByteArrayObject::create) { createPrototype(); }

// ---------------------------------------------------------------------------
// Natives: argv[0] is the receiver (the class for statics), the arguments
// are coerced to their declared types.

namespace {

// The cast is unchecked, so this is only for instance methods; in the static natives argv[0] is
// the class and must be cast to ByteArrayClass instead.
ByteArrayCore& self(ScriptValue* argv) { return static_cast<ByteArrayObject*>(objectOf(argv[0]))->bytes(); }
// Goes through the signed conversion and reinterprets the bits, so a script's -1 arrives as
// 0xFFFFFFFF. The natives count on such values failing their range checks.
uint32_t uintArg(MethodEnv* env, ScriptValue v) { return uint32_t(env->core()->valueToInt32(v)); }
int32_t intArg(MethodEnv* env, ScriptValue v) { return env->core()->valueToInt32(v); }
String* stringArg(ScriptValue v) { return isStringValue(v) ? stringOf(v) : nullptr; }
// A script null, like any non-object, gives a null pointer that the caller must test. The cast of
// an object relies on the declared parameter type having been enforced.
ByteArrayCore* bytesArg(ScriptValue v) {
    return isObjectValue(v) ? &static_cast<ByteArrayObject*>(objectOf(v))->bytes() : nullptr;
}
// For string parameters that may not be null. Callers use the result at once, so they depend on
// the raise not returning.
String* requireString(MethodEnv* env, ScriptValue v, const char* parameter) {
    String* s = stringArg(v);
    if (!s)
        env->toplevel()->raiseNullArgumentError(parameter);
    return s;
}

// The typed reads and writes work on the buffer directly: one length read,
// at most one growth, one store.
template <class T>
T loadBits(ByteArrayCore& c) {
    // Testing p >= n first keeps n - p from wrapping when the position lies past the end. With
    // length 10 and position 8, a 4-byte read finds 2 bytes left and throws with the position
    // still 8.
    uint32_t n = c.length();
    uint32_t p = c.position();
    if (p >= n || n - p < sizeof(T))
        c.throwEndOfFile();
    T bits;
    // Copied rather than read through a cast pointer, because the position need not be a multiple
    // of the value's size.
    std::memcpy(&bits, c.data() + p, sizeof(T));
    c.setPosition(p + uint32_t(sizeof(T)));
    if constexpr (sizeof(T) == 2)
        return c.ordered16(bits);
    else if constexpr (sizeof(T) == 4)
        return c.ordered32(bits);
    else if constexpr (sizeof(T) == 8)
        return c.ordered64(bits);
    else
        return bits;
}

// The writing counterpart of loadBits: puts the value into the array's byte order, extends the
// length if the value ends past it, stores and then advances. A position past the length is
// allowed; the gap is not written here.
template <class T>
void storeBits(ByteArrayCore& c, T bits) {
    if constexpr (sizeof(T) == 2)
        bits = c.ordered16(bits);
    else if constexpr (sizeof(T) == 4)
        bits = c.ordered32(bits);
    else if constexpr (sizeof(T) == 8)
        bits = c.ordered64(bits);
    uint32_t p = c.position();
    uint32_t end;
    // Near the top of the u32 range the end would wrap: position 0xFFFFFFFE plus 4 gives 2, which
    // would look as if it fitted and send the copy far outside the storage.
    if (__builtin_add_overflow(p, uint32_t(sizeof(T)), &end))
        c.throwOutOfMemory();
    // Uses the growth rule and not the script setter's exact one, so a run of small writes does
    // not reallocate each time.
    if (c.length() < end)
        c.setLength(end);
    // The pointer is taken only after setLength, which may move the storage, and through
    // dataForWrite, so borrowed bytes become private before they are changed.
    std::memcpy(c.dataForWrite() + p, &bits, sizeof(T));
    c.setPosition(end);
}

ScriptValue number(MethodEnv* env, double d) { return env->core()->doubleToValue(d); }

// A Latin-1 string of length characters filled by fill(chars); MemoryError
// 1000 past the string length limit.
template <class Fill>
String* newLatin1String(MethodEnv* env, uint64_t length, Fill fill) {
    // The length is 64 bits wide because encoded text can outgrow 32: base64 of 3 GiB is exactly 4
    // GiB, which would truncate to 0. Past this check it also fits the int32_t cast below.
    if (length > uint64_t(String::kMaxLength))
        env->toplevel()->raiseMemoryError(kErrorOutOfMemory);
    if (length == 0)
        return env->core()->newStringLatin1("", 0);
    // The string is marked as all ASCII before its characters exist, so fill must write exactly
    // length characters and nothing outside ASCII.
    String* s = String::create(env->core()->gc(), nullptr, int32_t(length), kWidth8, AsciiContent::AllAscii, 0);
    fill(reinterpret_cast<char*>(const_cast<uint8_t*>(s->chars8())));
    // Keeps the string reachable until fill has finished, since fill holds only a raw pointer into
    // it.
    s->keepAlive();
    return s;
}

using Decoder = bool (*)(const uint8_t*, size_t, uint8_t*);
using Measure = bool (*)(const uint8_t*, size_t, size_t*);

// Decodes text and writes the bytes at the position; nothing is written
// when the text is invalid.
uint32_t writeDecoded(MethodEnv* env, ByteArrayCore& c, String* text, const char* parameter, Measure measure,
                      Decoder decode) {
    Toplevel* tl = env->toplevel();
    if (!text)
        tl->raiseNullArgumentError(parameter);
    // Works in two passes over the UTF-8 form: measure fixes the size of the scratch memory, then
    // decode fills it. Both can reject the text, and the array is not touched until both have
    // accepted it.
    Utf8Text utf8(tl, text);
    size_t count = 0;
    if (!measure(utf8.bytes(), utf8.length(), &count))
        tl->raiseArgumentErrorNamed(kErrorInvalidArgument, parameter);
    ScratchBytes out(count);
    if (!out.data())
        tl->raiseMemoryError(kErrorOutOfMemory);
    if (!decode(utf8.bytes(), utf8.length(), out.data()))
        tl->raiseArgumentErrorNamed(kErrorInvalidArgument, parameter);
    c.write(out.data(), uint32_t(count));
    return uint32_t(count);
}

bool measureBase64(const uint8_t* text, size_t n, size_t* count) { return base64DecodedLength(text, n, count); }
// Only the number of characters matters here, so a wrong digit is not noticed until hexDecode
// runs.
bool measureHex(const uint8_t*, size_t n, size_t* count) { return hexDecodedLength(n, count); }

}  // namespace

// ---- the class ----

ScriptValue native_ByteArray_get_defaultObjectEncoding(MethodEnv*, int32_t, ScriptValue* argv) {
    return uintToValue(static_cast<ByteArrayClass*>(objectOf(argv[0]))->defaultObjectEncoding());
}
ScriptValue native_ByteArray_set_defaultObjectEncoding(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The ByteArrayObject constructor reads this default, so it affects arrays made from now on;
    // existing ones keep their encoding.
    static_cast<ByteArrayClass*>(objectOf(argv[0]))->setDefaultObjectEncoding(uintArg(env, argv[1]));
    return kUndefinedValue;
}

// ---- state ----

ScriptValue native_ByteArray_get_length(MethodEnv*, int32_t, ScriptValue* argv) {
    return uintToValue(self(argv).length());
}
ScriptValue native_ByteArray_set_length(MethodEnv* env, int32_t, ScriptValue* argv) {
    self(argv).setLengthFromSetter(uintArg(env, argv[1]));
    return kUndefinedValue;
}
ScriptValue native_ByteArray_get_position(MethodEnv*, int32_t, ScriptValue* argv) {
    return uintToValue(self(argv).position());
}
ScriptValue native_ByteArray_set_position(MethodEnv* env, int32_t, ScriptValue* argv) {
    // No range check: a position past the length is kept, reads there throw end of file, and a
    // write there extends the array.
    self(argv).setPosition(uintArg(env, argv[1]));
    return kUndefinedValue;
}
ScriptValue native_ByteArray_get_bytesAvailable(MethodEnv*, int32_t, ScriptValue* argv) {
    return uintToValue(self(argv).available());
}
ScriptValue native_ByteArray_get_objectEncoding(MethodEnv*, int32_t, ScriptValue* argv) {
    return uintToValue(self(argv).objectEncoding());
}
ScriptValue native_ByteArray_set_objectEncoding(MethodEnv* env, int32_t, ScriptValue* argv) {
    setObjectEncodingChecked(env->toplevel(), self(argv), uintArg(env, argv[1]));
    return kUndefinedValue;
}
ScriptValue native_ByteArray_get_endian(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(endianName(env->toplevel(), self(argv)));
}
ScriptValue native_ByteArray_set_endian(MethodEnv* env, int32_t, ScriptValue* argv) {
    setEndianByName(env->toplevel(), self(argv), stringArg(argv[1]));
    return kUndefinedValue;
}
ScriptValue native_ByteArray_clear(MethodEnv*, int32_t, ScriptValue* argv) {
    // The order matters: clear raises an error while the array serves as domain memory, and the
    // position is then left as it was.
    self(argv).clear();
    self(argv).setPosition(0);
    return kUndefinedValue;
}

// ---- reads ----

ScriptValue native_ByteArray_readBoolean(MethodEnv*, int32_t, ScriptValue* argv) {
    // Any nonzero byte counts as true, not just the 1 that writeBoolean stores.
    return boolToValue(loadBits<uint8_t>(self(argv)) != 0);
}
ScriptValue native_ByteArray_readByte(MethodEnv*, int32_t, ScriptValue* argv) {
    // The cast gives the byte its sign: 0xFF reads as -1 here and as 255 in readUnsignedByte. The
    // two short reads differ in the same way.
    return intToValue(int8_t(loadBits<uint8_t>(self(argv))));
}
ScriptValue native_ByteArray_readUnsignedByte(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(loadBits<uint8_t>(self(argv)));
}
ScriptValue native_ByteArray_readShort(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(int16_t(loadBits<uint16_t>(self(argv))));
}
ScriptValue native_ByteArray_readUnsignedShort(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(loadBits<uint16_t>(self(argv)));
}
ScriptValue native_ByteArray_readInt(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(int32_t(loadBits<uint32_t>(self(argv))));
}
ScriptValue native_ByteArray_readUnsignedInt(MethodEnv*, int32_t, ScriptValue* argv) {
    // Needs the unsigned conversion: 0xFFFFFFFF must reach the script as 4294967295, while readInt
    // turns the same bits into -1.
    return uintToValue(loadBits<uint32_t>(self(argv)));
}
ScriptValue native_ByteArray_readFloat(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Read as an integer so that the byte order is settled on plain bits; only then are they
    // reinterpreted as a float, which is widened to a double for the script.
    uint32_t bits = loadBits<uint32_t>(self(argv));
    float f;
    std::memcpy(&f, &bits, 4);
    return number(env, f);
}
ScriptValue native_ByteArray_readDouble(MethodEnv* env, int32_t, ScriptValue* argv) {
    uint64_t bits = loadBits<uint64_t>(self(argv));
    double d;
    std::memcpy(&d, &bits, 8);
    return number(env, d);
}

namespace {
// UTF-8 decoded in place; the position moves past all n bytes.
String* readUtf8InPlace(ByteArrayCore& c, uint32_t n) {
    // A negative count from a script arrives as a huge unsigned one and ends here: -1 becomes
    // 0xFFFFFFFF, more than an array can hold.
    if (c.available() < n)
        c.throwEndOfFile();
    // With n of 0 there may be no storage at all, so no address is computed from data().
    const uint8_t* at = n ? c.data() + c.position() : nullptr;
    String* s = utf8RunToString(c.toplevel(), at, n);
    // Moved only after the string exists; if making it throws, the same bytes can be read again.
    c.setPosition(c.position() + n);
    return s;
}
}  // namespace

ScriptValue native_ByteArray_readUTFBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(readUtf8InPlace(self(argv), uintArg(env, argv[1])));
}
ScriptValue native_ByteArray_readUTF(MethodEnv*, int32_t, ScriptValue* argv) {
    ByteArrayCore& c = self(argv);
    // The length and the text are checked together, so that a short array
    // leaves the position where it was.
    if (c.available() < 2)
        c.throwEndOfFile();
    uint16_t bits;
    std::memcpy(&bits, c.data() + c.position(), 2);
    uint32_t n = c.ordered16(bits);
    // The subtraction cannot wrap, as at least 2 bytes were found above. With 5 bytes left and a
    // prefix of 4, only 3 remain for the text, so this throws before the prefix is consumed.
    if (c.available() - 2 < n)
        c.throwEndOfFile();
    c.setPosition(c.position() + 2);
    return stringToValue(readUtf8InPlace(c, n));
}
ScriptValue native_ByteArray_readMultiByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The character set is checked before the count is converted and before any byte is read.
    String* charSet = requireString(env, argv[2], "charSet");
    return stringToValue(self(argv).readMultiByte(uintArg(env, argv[1]), charSet));
}
ScriptValue native_ByteArray_readBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    ByteArrayCore* target = bytesArg(argv[1]);
    if (!target)
        env->toplevel()->raiseNullArgumentError("bytes");
    // The receiver is the source here and the argument is filled; in writeBytes the roles are
    // reversed.
    self(argv).readBytes(*target, uintArg(env, argv[2]), uintArg(env, argv[3]));
    return kUndefinedValue;
}

// ---- writes ----

ScriptValue native_ByteArray_writeBoolean(MethodEnv* env, int32_t, ScriptValue* argv) {
    storeBits<uint8_t>(self(argv), env->core()->valueToBoolean(argv[1]) ? 1 : 0);
    return kUndefinedValue;
}
ScriptValue native_ByteArray_writeByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Keeps the low 8 bits without a range check: 300 is stored as 44. writeShort does the same
    // with 16 bits.
    storeBits<uint8_t>(self(argv), uint8_t(intArg(env, argv[1])));
    return kUndefinedValue;
}
ScriptValue native_ByteArray_writeShort(MethodEnv* env, int32_t, ScriptValue* argv) {
    storeBits<uint16_t>(self(argv), uint16_t(intArg(env, argv[1])));
    return kUndefinedValue;
}
ScriptValue native_ByteArray_writeInt(MethodEnv* env, int32_t, ScriptValue* argv) {
    storeBits<uint32_t>(self(argv), uint32_t(intArg(env, argv[1])));
    return kUndefinedValue;
}
ScriptValue native_ByteArray_writeUnsignedInt(MethodEnv* env, int32_t, ScriptValue* argv) {
    storeBits<uint32_t>(self(argv), uintArg(env, argv[1]));
    return kUndefinedValue;
}
ScriptValue native_ByteArray_writeFloat(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Converted before storeBits looks at the position and length, so changes made to the array
    // during the conversion are taken into account. Narrowing to float rounds values that need
    // more precision.
    float f = float(env->core()->valueToNumber(argv[1]));
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    storeBits<uint32_t>(self(argv), bits);
    return kUndefinedValue;
}
ScriptValue native_ByteArray_writeDouble(MethodEnv* env, int32_t, ScriptValue* argv) {
    double d = env->core()->valueToNumber(argv[1]);
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    storeBits<uint64_t>(self(argv), bits);
    return kUndefinedValue;
}
ScriptValue native_ByteArray_writeUTF(MethodEnv* env, int32_t, ScriptValue* argv) {
    self(argv).writeUTF(requireString(env, argv[1], "value"));
    return kUndefinedValue;
}
ScriptValue native_ByteArray_writeUTFBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    self(argv).writeUTFBytes(requireString(env, argv[1], "value"));
    return kUndefinedValue;
}
ScriptValue native_ByteArray_writeMultiByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    String* value = requireString(env, argv[1], "value");
    // The value was checked on the line before, so when both arguments are null the error names
    // "value".
    self(argv).writeMultiByte(value, requireString(env, argv[2], "charSet"));
    return kUndefinedValue;
}
ScriptValue native_ByteArray_writeBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    ByteArrayCore* source = bytesArg(argv[1]);
    if (!source)
        env->toplevel()->raiseNullArgumentError("bytes");
    uint32_t offset = uintArg(env, argv[2]);
    uint32_t length = uintArg(env, argv[3]);
    // 0 means the rest, computed in 32 bits: an offset past the end gives a
    // huge count, which the writer refuses.
    if (length == 0)
        length = source->length() - offset;
    // Reached with 0 when the offset equals the source's length, for example 10 and 10: nothing is
    // left to copy, and that is not an error.
    if (length == 0)
        return kUndefinedValue;
    self(argv).writeBytes(*source, offset, length);
    return kUndefinedValue;
}

// ---- values ----

ScriptValue native_ByteArray_readObject(MethodEnv* env, int32_t, ScriptValue* argv) {
    return readObjectValue(env->toplevel(), self(argv));
}
ScriptValue native_ByteArray_writeObject(MethodEnv* env, int32_t, ScriptValue* argv) {
    writeObjectValue(env->toplevel(), self(argv), argv[1]);
    return kUndefinedValue;
}

// ---- text ----

ScriptValue native_ByteArray__toString(MethodEnv* env, int32_t, ScriptValue* argv) {
    ByteArrayCore& c = self(argv);
    ExecCore* core = env->core();
    uint32_t n = c.length();
    const uint8_t* d = c.data();
    // A UTF-16 byte order mark selects the decoder, whatever the array's endian setting or
    // position. Something must follow the mark: an array of just FF FE goes to the UTF-8 path.
    if (n > 2 && ((d[0] == 0xFF && d[1] == 0xFE) || (d[0] == 0xFE && d[1] == 0xFF))) {
        bool little = d[0] == 0xFF;
        // An odd last byte is dropped: FF FE 41 00 42 has 5 bytes, giving (5 - 2) / 2 = 1 unit,
        // the letter "A".
        uint32_t units = (n - 2) / 2;
        if (units > uint32_t(String::kMaxLength))
            env->toplevel()->raiseMemoryError(kErrorOutOfMemory);
        ScratchBytes copy(uint64_t(units) * 2);
        if (!copy.data())
            env->toplevel()->raiseMemoryError(kErrorOutOfMemory);
        std::memcpy(copy.data(), d + 2, size_t(units) * 2);
        return stringToValue(core->newStringUTF16Ordered(little, reinterpret_cast<const char16_t*>(copy.data()),
                                                         int32_t(units)));
    }
    // The UTF-8 mark is skipped and not part of the text: EF BB BF 41 yields "A", and the mark
    // alone yields an empty string.
    if (n > 2 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF) {
        d += 3;
        n -= 3;
    }
    if (n > uint32_t(String::kMaxLength))
        env->toplevel()->raiseMemoryError(kErrorOutOfMemory);
    return stringToValue(core->newStringUTF8(d, int32_t(n)));
}

ScriptValue native_ByteArray_toBase64(MethodEnv* env, int32_t, ScriptValue* argv) {
    ByteArrayCore& c = self(argv);
    // Read once and used both to size the string and to bound the encoding, so the two agree. The
    // whole array is encoded, not just the part from the position; 5 bytes give 8 padded
    // characters.
    uint32_t n = c.length();
    return stringToValue(newLatin1String(env, base64EncodedLength(n, Base64Padding::Padded),
                                         [&](char* out) { base64Encode(c.data(), n, Base64Padding::Padded, out); }));
}
ScriptValue native_ByteArray_toHexString(MethodEnv* env, int32_t, ScriptValue* argv) {
    ByteArrayCore& c = self(argv);
    uint32_t n = c.length();
    return stringToValue(newLatin1String(env, hexEncodedLength(n), [&](char* out) { hexEncode(c.data(), n, out); }));
}
ScriptValue native_ByteArray_writeBase64(MethodEnv* env, int32_t, ScriptValue* argv) {
    return uintToValue(writeDecoded(env, self(argv), stringArg(argv[1]), "base64", measureBase64, base64Decode));
}
ScriptValue native_ByteArray_writeHexString(MethodEnv* env, int32_t, ScriptValue* argv) {
    return uintToValue(writeDecoded(env, self(argv), stringArg(argv[1]), "hex", measureHex, hexDecode));
}

// ---- compression ----

ScriptValue native_ByteArray__compress(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The algorithm name is resolved while the argument is evaluated, so an error raised for it
    // comes before the bytes are touched.
    compressBytes(self(argv), compressionAlgorithmOf(env->toplevel(), stringArg(argv[1])));
    return kUndefinedValue;
}
ScriptValue native_ByteArray__uncompress(MethodEnv* env, int32_t, ScriptValue* argv) {
    uncompressBytes(self(argv), compressionAlgorithmOf(env->toplevel(), stringArg(argv[1])));
    return kUndefinedValue;
}

// ---- random bytes and atomics ----

ScriptValue native_ByteArray_writeRandomBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    ByteArrayCore& c = self(argv);
    // Overwrites the existing bytes from index 0 to the length; it neither extends the array nor
    // uses or moves the position.
    uint32_t n = c.length();
    if (n == 0)
        return kUndefinedValue;
    // Drawn into scratch memory first: the array changes only when every
    // byte was delivered.
    ScratchBytes random(n);
    if (!random.data())
        env->toplevel()->raiseMemoryError(kErrorOutOfMemory);
    if (!vmReadRandomBytes(random.data(), n))
        env->toplevel()->raiseError(kErrorOutOfMemory);
    std::memcpy(c.dataForWrite(), random.data(), n);
    return kUndefinedValue;
}

ScriptValue native_ByteArray_atomicCompareAndSwapIntAt(MethodEnv* env, int32_t, ScriptValue* argv) {
    ByteArrayCore& c = self(argv);
    // The index is unsigned: a negative one is far past the end.
    uint32_t index = uintArg(env, argv[1]);
    int32_t expected = intArg(env, argv[2]);
    int32_t replacement = intArg(env, argv[3]);
    uint32_t n = c.length();
    // Testing n < 4 first keeps n - 4 from wrapping. With length 10 the last permitted start is 6,
    // so index 4 passes, 6 fails as no multiple of 4, and 8 is too far.
    if (n < 4 || index > n - 4 || index % 4)
        env->toplevel()->raiseRangeError(kErrorInvalidRange);
    // Compares and stores in the machine's byte order; the array's endian setting plays no part.
    // Borrowed bytes are made private first, so the exchange acts on the array's own storage.
    auto* word = reinterpret_cast<int32_t*>(c.dataForWrite() + index);
    int32_t seen = expected;
    if (__atomic_compare_exchange_n(word, &seen, replacement, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
        return intToValue(expected);
    // A failed exchange has replaced seen with the value found. A script therefore recognises
    // success by getting back the value it expected.
    return intToValue(seen);
}

ScriptValue native_ByteArray_atomicCompareAndSwapLength(MethodEnv* env, int32_t, ScriptValue* argv) {
    ByteArrayCore& c = self(argv);
    uint32_t expected = uintArg(env, argv[1]);
    uint32_t replacement = uintArg(env, argv[2]);
    return intToValue(int32_t(c.compareAndSwapLength(expected, replacement)));
}

}  // namespace tuvo

namespace tuvo {

void nativeClass_ByteArrayClass(NativeClassEntry& e) {
    // Ties the closure type, the instance type and the createClass factory together in the class
    // entry.
    describeNativeClass<ByteArrayClass, ByteArrayObject>(e, &ByteArrayClass::createClass);
}

}  // namespace tuvo

namespace tuvo {

// ---- sharing between workers ----

ScriptValue native_ByteArray_get_shareable(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(self(argv).shareable());
}

ScriptValue native_ByteArray_set_shareable(MethodEnv* env, int32_t, ScriptValue* argv) {
    ByteArrayCore& c = self(argv);
    // Checked before the argument is looked at, so even setting false raises an error while a
    // player API has exclusive use of the bytes.
    if (c.exclusiveUse())
        env->toplevel()->raiseArgumentError(kErrorSharedByteArray);
    // Setting false on a shareable array changes nothing.
    if (booleanOf(argv[1]))
        c.makeShareable();
    return kUndefinedValue;
}

}  // namespace tuvo
