/*
 * Turns script values into AMF3 bytes on a DataWriter; strings, objects and class descriptions met
 * again go out as indexes into tables filled in order of first use. writeValue and
 * writeDynamicProperty open a buffer, putValue picks the marker from the value's type, and
 * writeObject passes an object to the method for its kind, which may come back to putValue for the
 * contents. Arrays, dictionaries, object vectors and dynamic members are first copied to a shared
 * stack of pending values, since script code run while they are written could change the source.
 * Around calls that may run script code the buffer is flushed and switched off.
 */
#include "vm/builtins/Amf3Writer.h"

#include <algorithm>
#include <cstring>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/Amf3Format.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/DateClass.h"
#include "vm/builtins/DictionaryClass.h"
#include "vm/builtins/ObjectEncodingClass.h"
#include "vm/builtins/ObjectOutputObject.h"
#include "vm/builtins/PlainObjectTable.h"
#include "vm/builtins/PublicMembers.h"
#include "vm/builtins/Utf8Text.h"
#include "vm/builtins/VectorClass.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/ValueHashtable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// The markers of the vector kinds: int, uint, Number, float, objects.
constexpr uint8_t kVectorMarkers[5] = {kAmf3VectorInt, kAmf3VectorUint, kAmf3VectorDouble, kAmf3VectorFloat,
                                       kAmf3VectorObject};

}  // namespace

Amf3Writer::Amf3Writer(Toplevel* toplevel, DataWriter& destination)
    : toplevel_(toplevel), core_(toplevel->core()), destination_(destination), tables_(core_->gc()) {
    setObjectEncoding(kObjectEncodingAmf3);
    setByteOrder(kBigEndian);
    // strings_, objects_ and classIndexes_ look things up by pointer; this array is what keeps the
    // written strings and objects alive for as long as the writer's tables name them.
    tables_->held = newArray(toplevel, 0);
    objectTraits_ = core_->builtinTraits(kBuiltinObject);
    arrayTraits_ = core_->builtinTraits(kBuiltinArray);
    // The traits fetched with builtinClassTraits may be null, so their uses test them first; the
    // Object and Array traits are compared directly.
    dateTraits_ = core_->builtinClassTraits(kClassDate);
    byteArrayTraits_ = core_->builtinClassTraits(kClassByteArray);
    dictionaryTraits_ = core_->builtinClassTraits(kClassDictionary);
    xmlTraits_ = core_->builtinClassTraits(kClassXML);
    externalizableTraits_ = core_->builtinClassTraits(kClassIExternalizable);
}

Amf3Writer::~Amf3Writer() = default;

// An override that returns true must have written the whole value, marker included, because
// putValue then writes nothing more.
bool Amf3Writer::writeSpecial(ScriptValue) { return false; }

// Flushing first keeps the bytes in order. A block that fits then starts the emptied buffer; a
// larger one, or any block while buffering is off, goes straight to the destination.
void Amf3Writer::writeAround(const void* source, uint32_t n) {
    flush();
    if (buffering_ && n <= kBufferBytes) {
        std::memcpy(buffer_, source, n);
        buffered_ = n;
        return;
    }
    destination_.write(source, n);
}

void Amf3Writer::flush() {
    if (buffered_ == 0)
        return;
    // Emptied first: bytes the destination refuses are not offered again.
    uint32_t n = buffered_;
    buffered_ = 0;
    destination_.write(buffer_, n);
}

// Only the outermost call opens the buffer and flushes it at the end; calls nested in it just run
// body. A call made by script code inside unbuffered finds buffering_ false, so it opens and
// flushes a buffer of its own before returning.
template <class Body>
void Amf3Writer::buffered(Body&& body) {
    if (buffering_) {
        body();
        return;
    }
    // Whatever leaves (a heap abort included), the writer is left with
    // buffering off and nothing held.
    struct Close {
        Amf3Writer* writer;
        ~Close() {
            writer->buffering_ = false;
            writer->buffered_ = 0;
        }
    } close{this};
    buffering_ = true;
    CatchFrame frame(core_);
    try {
        body();
    } catch (ScriptThrow& thrown) {
        // The error is held while the buffer goes out and is then thrown again, so a caller that
        // catches it finds the destination holding all that was written up to the failure.
        frame.beginCatch(thrown);
        ScriptException* e = frame.exception();
        // The bytes written before the error stay written.
        buffering_ = false;
        flush();
        core_->throwException(e);
    }
    frame.leave();
    buffering_ = false;
    flush();
}

// Runs work with every earlier byte already at the destination. Resume puts the former state back
// even when work throws, so the enclosing buffered call goes on as before with an empty buffer.
template <class Work>
decltype(auto) Amf3Writer::unbuffered(Work&& work) {
    struct Resume {
        Amf3Writer* writer;
        bool was;
        ~Resume() { writer->buffering_ = was; }
    } resume{this, buffering_};
    if (buffering_) {
        flush();
        buffering_ = false;
    }
    return work();
}

// Two String objects with equal text share one table entry, so the second goes out as a reference
// to the first. Comparing the pointers first spares the text comparison in the common case.
bool Amf3Writer::SameText::operator()(const String* a, const String* b) const { return a == b || a->equals(b); }

namespace {

// Objects by address: the low bits of an object's address are always zero.
inline uint32_t addressHash(const void* p) {
    uint64_t a = reinterpret_cast<uintptr_t>(p);
    // The zero low bits of the address leave the low bits of the product zero as well, so the hash
    // is taken from the upper half, where the multiplication has mixed in the rest of the address.
    return uint32_t((a * 0x9E3779B97F4A7C15ull) >> 32);
}

}  // namespace

// Levels nest strictly: one opened while another's values are being written starts at the current
// top and must end first. base_ is an index, not a pointer, so it stays right when the stack moves
// to a larger block.
Amf3Writer::PendingLevel::PendingLevel(Amf3Writer& writer)
    : writer_(writer), outer_(writer.level_), base_(writer.pendingTop_), block_(writer.pending_) {
    writer.level_ = this;
}

// Drops the values of this level. If the level grew the stack, the earlier block comes back into
// use; it still holds the values below base_, since growing copies them and leaves the old block
// in place.
Amf3Writer::PendingLevel::~PendingLevel() {
    writer_.pendingTop_ = base_;
    writer_.level_ = outer_;
    if (grown_.gc) {
        writer_.pending_ = block_;
        grown_.gc->popScratch(grown_);
    }
}

// Moves the stack to a larger scratch block. A PendingLevel must be open, because the mark that
// releases the block is kept in level_.
void Amf3Writer::growPending() {
    // Past 2^27 values (a gigabyte) the stack is refused as an Array's
    // storage would be.
    constexpr uint32_t kMaxPending = 1u << 27;
    // 256 values become 512, then 1024, and so on up to 2^27 exactly. Growth from there is refused
    // below, so the doubled count stays within 32 bits.
    uint32_t capacity = pending_.capacity < 128 ? 256 : pending_.capacity * 2;
    if (pending_.capacity >= kMaxPending)
        toplevel_->raiseMemoryError(kErrorOutOfMemory);
    ScratchMark mark;
    auto* values = static_cast<ScriptValue*>(core_->gc()->pushScratch(size_t(capacity) * sizeof(ScriptValue), &mark));
    // A level that grows more than once keeps its first mark only; popping back to that one in the
    // destructor covers the later blocks too.
    if (!level_->grown_.gc)
        level_->grown_ = mark;
    if (pendingTop_)
        std::memcpy(values, pending_.values, size_t(pendingTop_) * sizeof(ScriptValue));
    pending_ = PendingBlock{values, capacity};
}

bool Amf3Writer::isFunction(ScriptValue v) {
    if (!isObjectValue(v))
        return false;
    Traits* t = objectOf(v)->traits();
    // Plain Objects and Arrays are told apart by a pointer comparison, which saves the class test
    // for the bulk of the values.
    if (t == objectTraits_ || t == arrayTraits_)
        return false;
    return toplevel_->functionClass()->isInstance(v);
}

namespace {

// The 1 to 4 bytes of a U29 (value below 2^29) into out; returns their count.
inline uint32_t encodeU29(uint32_t v, uint8_t* out) {
    // Seven bits go in each byte, highest first, with the top bit set when another byte follows:
    // 300 becomes 82 2C in hex. A fourth byte carries a full eight bits, so 0x200000 becomes 80 C0
    // 80 00.
    if (v < 0x80) {
        out[0] = uint8_t(v);
        return 1;
    }
    if (v < 0x4000) {
        out[0] = uint8_t(v >> 7 | 0x80);
        out[1] = uint8_t(v & 0x7F);
        return 2;
    }
    if (v < 0x200000) {
        out[0] = uint8_t(v >> 14 | 0x80);
        out[1] = uint8_t(v >> 7 | 0x80);
        out[2] = uint8_t(v & 0x7F);
        return 3;
    }
    out[0] = uint8_t(v >> 22 | 0x80);
    out[1] = uint8_t(v >> 15 | 0x80);
    out[2] = uint8_t(v >> 8 | 0x80);
    out[3] = uint8_t(v);
    return 4;
}

// Strings this short go out with their marker and header in one write.
constexpr uint32_t kJoinedStringBytes = 48;

}  // namespace

// Takes 64 bits so that a length shifted left for its flag bit cannot wrap before the range check.
// The error is raised before any byte of the number is written.
void Amf3Writer::writeU29(uint64_t value) {
    if (value > kAmf3MaxU29)
        toplevel_->raiseRangeError(kErrorIndexOutOfBounds);
    uint8_t bytes[4];
    write(bytes, encodeU29(uint32_t(value), bytes));
}

void Amf3Writer::writeMarkedU29(uint8_t marker, uint64_t value) {
    if (value > kAmf3MaxU29) {
        // The marker is out before the error, as when written on its own.
        writeMarker(marker);
        writeU29(value);
        return;
    }
    uint8_t bytes[5];
    bytes[0] = marker;
    write(bytes, 1 + encodeU29(uint32_t(value), bytes + 1));
}

void Amf3Writer::writeMarkedDouble(uint8_t marker, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    // The bit pattern is put into stream order here because the nine bytes leave through write,
    // not through writeDouble.
    bits = ordered64(bits);
    uint8_t bytes[9];
    bytes[0] = marker;
    std::memcpy(bytes + 1, &bits, 8);
    write(bytes, 9);
}

// A marker of -1 means none: names and class aliases stand where the format allows nothing but a
// string.
void Amf3Writer::writeString(String* s) { writeMarkedString(-1, s); }

void Amf3Writer::writeStringHeader(int marker, uint64_t value) {
    if (marker >= 0)
        writeMarkedU29(uint8_t(marker), value);
    else
        writeU29(value);
}

void Amf3Writer::writeMarkedString(int marker, String* s) {
    // The marker (when there is one), the header and short text leave in
    // one write; nothing between them runs script code.
    if (!s || s->length() == 0) {
        // Header 1 is an inline string of length 0. Null is written the same way. The empty string
        // is never entered in the table, and a reader does not count it either; adding it would
        // shift every later index.
        writeStringHeader(marker, 1);
        return;
    }
    const uint32_t hash = s->keyHash();
    const int64_t found = strings_.find(s, hash);
    if (found >= 0) {
        // A clear low bit marks a reference: the string at index 2 is written as 4, while an
        // inline text of three bytes has the header 3 << 1 | 1 = 7.
        writeStringHeader(marker, uint64_t(found) << 1);
        return;
    }
    const uint64_t measured = Utf8Text::measure(s);
    if (buffering_ && measured <= kJoinedStringBytes * 4) {
        // Straight into the buffer: the marker, the header and the text.
        const uint32_t n = uint32_t(measured);
        // Room is reserved for the longest case, a marker and a four-byte header. The text must
        // not be split here, because encode writes it in one piece behind the header.
        if (kBufferBytes - buffered_ < 1 + 4 + n)
            flush();
        uint8_t* out = buffer_ + buffered_;
        uint32_t used = 0;
        if (marker >= 0)
            out[used++] = uint8_t(marker);
        used += encodeU29(uint32_t(uint64_t(n) << 1 | 1), out + used);
        Utf8Text::encode(s, out + used, n);
        buffered_ += used + n;
    } else {
        writeMarkedText(marker, s);
    }
    // The string gets its index once its text has been written, so an error on the way leaves the
    // table without it. The push below keeps it alive, since strings_ is searched by pointer and
    // text.
    strings_.add(s, hash);
    tables_->held->push(stringToValue(s));
}

// Serves unbuffered writes and texts too long for the direct path. The conversion to UTF-8 comes
// first, because the header needs its length in bytes, not in characters.
void Amf3Writer::writeMarkedText(int marker, String* s) {
    Utf8Text text(toplevel_, s);
    const uint64_t value = uint64_t(text.length()) << 1 | 1;
    if (text.length() <= kJoinedStringBytes) {
        uint8_t bytes[1 + 4 + kJoinedStringBytes];
        uint32_t n = 0;
        if (marker >= 0)
            bytes[n++] = uint8_t(marker);
        n += encodeU29(uint32_t(value), bytes + n);
        std::memcpy(bytes + n, text.bytes(), text.length());
        write(bytes, n + text.length());
    } else {
        writeStringHeader(marker, value);
        write(text.bytes(), text.length());
    }
}

// Writes one name and value of a dynamic member list, without the empty name that ends the list;
// writePlainObject adds that after the last pair.
void Amf3Writer::writeDynamicProperty(String* name, ScriptValue value) {
    if (!name)
        toplevel_->raiseNullArgumentError("name");
    buffered([&] {
        writeString(name);
        putValue(value);
    });
}

void Amf3Writer::writeValue(ScriptValue value) {
    buffered([&] { putValue(value); });
}

void Amf3Writer::putValue(ScriptValue value) {
    // Each nested value passes through here, so a very deep structure ends in the VM's
    // stack-overflow error instead of running off the native stack.
    core_->checkStackForToplevel(toplevel_);
    if (writeSpecial(value))
        return;
    if (value == kUndefinedValue) {
        writeMarker(kAmf3Undefined);
    } else if (isNull(value)) {
        writeMarker(kAmf3Null);
    } else if (isStringValue(value)) {
        writeMarkedString(kAmf3String, stringOf(value));
    } else if (isFloatValue(value)) {
        writeMarker(kAmf3Float);
        writeFloat(floatOf(value));
    } else if (isBooleanValue(value)) {
        writeMarker(isTrueValue(value) ? kAmf3True : kAmf3False);
    } else if (isIntegerValue(value)) {
        int64_t n = integerPayload(value);
        // An integer marker carries 29 bits in two's complement, so the mask turns -1 into
        // 0x1FFFFFFF, written as FF FF FF FF. 268435456, one past the largest, goes out as a
        // double.
        if (n >= kAmf3MinInteger && n <= kAmf3MaxInteger) {
            writeMarkedU29(kAmf3Integer, uint32_t(n) & kAmf3MaxU29);
        } else {
            writeMarkedDouble(kAmf3Double, double(n));
        }
    } else if (isDoubleValue(value)) {
        writeMarkedDouble(kAmf3Double, numberOf(value));
    } else if (isObjectValue(value)) {
        writeObject(objectOf(value));
    } else {
        toplevel_->raiseArgumentError(kErrorInvalidParameter);
    }
}

// Returns true when a reference was written and nothing more is due; on false the caller writes
// the header and contents. The caller must have written the marker already. The object is entered
// before its contents, so an object that contains itself finds its own index, and the indexes
// follow the order in which a reader meets the objects.
bool Amf3Writer::writeReference(ScriptObject* o) {
    const uint32_t hash = addressHash(o);
    const int64_t found = objects_.find(o, hash);
    if (found >= 0) {
        writeU29(uint64_t(found) << 1);
        return true;
    }
    objects_.add(o, hash);
    // Objects are looked up by address: if one were collected during the write, a new object at
    // the same address would be taken for it.
    tables_->held->push(o->toValue());
    return false;
}

void Amf3Writer::writeObject(ScriptObject* o) {
    ScriptValue value = o->toValue();
    Traits* t = o->traits();
    // Plain Objects and Arrays, most of what is written, are none of the
    // kinds tested below.
    if (t == objectTraits_) {
        writeMarker(kAmf3Object);
        if (!writeReference(o))
            writePlainObject(o);
        return;
    }
    if (t == arrayTraits_) {
        writeMarker(kAmf3Array);
        if (!writeReference(o))
            writeArray(static_cast<ArrayObject*>(o));
        return;
    }
    // Array elements and dynamic members that are functions are left out before they get here.
    // This case serves a function written on its own, or held by a dictionary, an object vector or
    // a declared member.
    if (isFunction(value)) {
        writeMarker(kAmf3Undefined);
    } else if (xmlTraits_ && t->isSubtypeOf(xmlTraits_)) {
        writeMarker(kAmf3Xml);
        if (!writeReference(o))
            writeXmlText(core_->xmlToXMLString(value));
    } else if (dateTraits_ && t->isSubtypeOf(dateTraits_)) {
        writeMarker(kAmf3Date);
        if (!writeReference(o)) {
            // The header of an inline date is just the flag bit; the time follows as a double.
            writeU29(1);
            writeDouble(static_cast<DateObject*>(o)->time());
        }
    } else if (ScriptObject* a = o->asArray()) {
        writeMarker(kAmf3Array);
        if (!writeReference(o))
            writeArray(static_cast<ArrayObject*>(a));
    } else if (byteArrayTraits_ && t->isSubtypeOf(byteArrayTraits_)) {
        writeMarker(kAmf3ByteArray);
        // Unbuffered: the array may be the destination, whose length and
        // bytes then include what was written before.
        unbuffered([&] {
            if (!writeReference(o)) {
                ByteArrayCore& bytes = static_cast<ByteArrayObject*>(o)->bytes();
                // When the array is its own destination, the marker just written counts: 10 bytes
                // with the marker appended give n = 11. data() is asked for after the header is
                // out, as writing the header may move the storage.
                uint32_t n = bytes.length();
                writeU29(uint64_t(n) << 1 | 1);
                if (n)
                    write(bytes.data(), n);
            }
        });
    } else if (dictionaryTraits_ && t->isSubtypeOf(dictionaryTraits_)) {
        writeDictionary(o);
    } else if (isVectorObject(o)) {
        writeVector(o);
    } else {
        writeMarker(kAmf3Object);
        if (!writeReference(o))
            writePlainObject(o);
    }
}

// The text goes inline without touching the string table; only the XML object itself can be
// referred to later.
void Amf3Writer::writeXmlText(String* text) {
    Utf8Text utf8(toplevel_, text);
    writeU29(uint64_t(utf8.length()) << 1 | 1);
    if (utf8.length())
        write(utf8.bytes(), utf8.length());
}

// Copies both parts to the pending stack, then writes the dense count, the named pairs, an empty
// name and the dense values. For [1, 2, f, 4] with f a function, present is 4 but n stops at 2:
// the header is 5, the pair "3": 4 follows, and then the values 1 and 2.
void Amf3Writer::writeArray(ArrayObject* a) {
    // The dense part: the run of present indexes from 0, cut at the first
    // function value met in enumeration order.
    uint32_t length = a->getLength();
    uint32_t present = 0;
    while (present < length && a->hasIndexProperty(present))
        ++present;
    PendingLevel level(*this);
    const uint32_t base = level.base();
    uint32_t n = 0;
    int32_t position = 0;
    for (int32_t i = a->nextNameIndex(0); i > 0 && n < present; i = a->nextNameIndex(i)) {
        // Remembers where the dense part ended, so that pushMembers goes on just after it. A
        // function that cut the run is thereby passed over as well.
        position = i;
        ScriptValue v = a->nextValue(i);
        if (isFunction(v))
            break;
        pushPending(v);
        ++n;
    }
    // The associative part: every later enumerable property but functions
    // and names whose text is empty (the empty name ends the list).
    uint32_t pairs = pushMembers(a, position);
    writeU29(uint64_t(n) << 1 | 1);
    for (uint32_t i = 0; i < pairs; ++i) {
        // Values are fetched by index each time, because putValue may grow the stack and move it
        // to another block.
        writeString(stringOf(pendingAt(base + n + 2 * i)));
        putValue(pendingAt(base + n + 2 * i + 1));
    }
    writeU29(1);
    for (uint32_t i = 0; i < n; ++i)
        putValue(pendingAt(base + i));
}

// Pushes a name and a value for each member after position start and returns the number of pairs.
// The caller must have a PendingLevel open and reads the pairs from its base.
uint32_t Amf3Writer::pushMembers(ScriptObject* o, int32_t start) {
    uint32_t pairs = 0;
    if (ValueHashtable* t = plainObjectTable(o)) {
        ScriptValue name, v;
        for (int32_t i = nextPlainMember(core_, t, start, name, v); i > 0; i = nextPlainMember(core_, t, i, name, v)) {
            if (isFunction(v))
                continue;
            // Names can be other values than strings, such as integers, but the format has room
            // for text only.
            String* text = core_->valueToString(name);
            if (text->length() == 0)
                continue;
            pushPending(stringToValue(text));
            pushPending(v);
            ++pairs;
        }
        return pairs;
    }
    if (o->asArray())
        return pushEnumerated(o, start);
    // Any other object may enumerate through script code (a proxy).
    unbuffered([&] { pairs = pushEnumerated(o, start); });
    return pairs;
}

uint32_t Amf3Writer::pushEnumerated(ScriptObject* o, int32_t start) {
    uint32_t pairs = 0;
    for (int32_t i = o->nextNameIndex(start); i > 0; i = o->nextNameIndex(i)) {
        ScriptValue v = o->nextValue(i);
        if (isFunction(v))
            continue;
        String* name = core_->valueToString(o->nextName(i));
        if (name->length() == 0)
            continue;
        pushPending(stringToValue(name));
        pushPending(v);
        ++pairs;
    }
    return pairs;
}

// All entries are collected before the count is written, so the count matches even if writing a
// key or value changes the dictionary. Functions are kept here, unlike in arrays, and end up as
// undefined.
void Amf3Writer::writeDictionary(ScriptObject* d) {
    writeMarker(kAmf3Dictionary);
    if (writeReference(d))
        return;
    PendingLevel level(*this);
    const uint32_t base = level.base();
    uint32_t n = 0;
    for (int32_t i = d->nextNameIndex(0); i > 0; i = d->nextNameIndex(i)) {
        ScriptValue key = d->nextName(i);
        // Integer keys are written as the text of their digits.
        if (isIntegerValue(key))
            key = stringToValue(core_->valueToString(key));
        pushPending(key);
        pushPending(d->nextValue(i));
        ++n;
    }
    writeU29(uint64_t(n) << 1 | 1);
    ValueTable* table = static_cast<DictionaryObject*>(d)->entries();
    // A dictionary without a table is written with the flag for strong keys.
    writeByte(table && table->weakKeys() ? 1 : 0);
    for (uint32_t i = 0; i < n; ++i) {
        putValue(pendingAt(base + 2 * i));
        putValue(pendingAt(base + 2 * i + 1));
    }
}

// Numeric vectors write bare elements without markers; kind 4, for any other element type, writes
// a type name and then full values.
void Amf3Writer::writeVector(ScriptObject* o) {
    auto* v = static_cast<VectorObject*>(o);
    Traits* element = v->vectorClass()->elementType();
    uint32_t kind = 4;
    if (element == core_->builtinTraits(kBuiltinInt))
        kind = 0;
    else if (element == core_->builtinTraits(kBuiltinUint))
        kind = 1;
    else if (element == core_->builtinTraits(kBuiltinNumber))
        kind = 2;
    else if (element == core_->builtinTraits(kBuiltinFloat))
        kind = 3;
    writeMarker(kVectorMarkers[kind]);
    if (writeReference(o))
        return;
    uint32_t n = v->length();
    writeU29(uint64_t(n) << 1 | 1);
    writeByte(v->isFixed() ? 1 : 0);
    switch (kind) {
    case 0: {
        auto* iv = static_cast<IntVectorObject*>(v);
        for (uint32_t i = 0; i < n; ++i)
            writeInt(iv->get(i));
        return;
    }
    case 1: {
        auto* uv = static_cast<UIntVectorObject*>(v);
        for (uint32_t i = 0; i < n; ++i)
            writeInt(int32_t(uv->get(i)));
        return;
    }
    case 2: {
        auto* dv = static_cast<DoubleVectorObject*>(v);
        for (uint32_t i = 0; i < n; ++i)
            writeDouble(dv->get(i));
        return;
    }
    case 3: {
        auto* fv = static_cast<FloatVectorObject*>(v);
        for (uint32_t i = 0; i < n; ++i)
            writeFloat(fv->get(i));
        return;
    }
    default: break;
    }
    // The element type: "*" for the untyped vector, else the alias of the
    // element class ("" when it has none).
    if (v->vectorClass() == toplevel_->builtinClass(kClassVector_object))
        writeString(core_->internStringLatin1("*"));
    else
        writeString(ObjectEncodingClass::of(toplevel_)->aliasOfClass(element));
    PendingLevel level(*this);
    const uint32_t base = level.base();
    // The count is already out, so all n elements are taken now; a getter run while one of them is
    // written may still change the vector.
    for (uint32_t i = 0; i < n; ++i)
        pushPending(v->elementValue(i));
    for (uint32_t i = 0; i < n; ++i)
        putValue(pendingAt(base + i));
}

// Finds or makes the description of a class. When *known is false the caller must write it inline,
// which gives it the same index on the reading side. The reference returned lasts until another
// record is added, as the vector may then move.
const Amf3Writer::ClassRecord& Amf3Writer::classRecord(Traits* t, uint32_t* index, bool* known) {
    const uint32_t hash = addressHash(t);
    const int64_t found = classIndexes_.find(t, hash);
    if (found >= 0) {
        *index = uint32_t(found);
        *known = true;
        return classes_[size_t(found)];
    }
    ClassRecord record;
    record.alias = ObjectEncodingClass::of(toplevel_)->aliasOfClass(t);
    record.dynamic = t->isDynamic();
    record.externalizable = externalizableTraits_ && t->kind() == kTraitsInstance && t->isSubtypeOf(externalizableTraits_);
    if (record.externalizable) {
        // Without an alias a reader could not tell whose readExternal to run. The error comes
        // before the record is added, so the tables stay as they were.
        if (record.alias->length() == 0)
            toplevel_->raiseArgumentError(kErrorInvalidParameter);
    } else if (t->kind() == kTraitsInstance) {
        SerializedMembers members = serializedMembers(t, core_->internStringLatin1("Transient"));
        record.members = std::move(members.names);
        record.accessors = std::move(members.accessors);
    }
    *index = uint32_t(classes_.size());
    *known = false;
    // Index and record are added together, so that a number found in classIndexes_ is a position
    // in classes_.
    classIndexes_.add(t, hash);
    classes_.push_back(std::move(record));
    return classes_.back();
}

void Amf3Writer::writePlainObject(ScriptObject* o) {
    uint32_t index;
    bool known;
    classRecord(o->traits(), &index, &known);
    // Records are reached by index: writing members may add records.
    const ClassRecord& record = classes_[index];
    bool dynamic = record.dynamic;
    bool externalizable = record.externalizable;
    uint32_t memberCount = uint32_t(record.members.size());
    if (known) {
        // The inline-traits bit is left clear, which makes this a class reference: index 3 gives 3
        // << 2 | 1 = 13. A first plain Object, dynamic and without declared members, gets the
        // header 0x0B instead.
        writeU29(uint64_t(index) << 2 | kAmf3InlineObject);
    } else {
        uint64_t header = uint64_t(memberCount) << 4 | (dynamic ? uint32_t(kAmf3Dynamic) : 0u) |
                          (externalizable ? uint32_t(kAmf3Externalizable) : 0u) | kAmf3InlineTraits | kAmf3InlineObject;
        writeU29(header);
        writeString(record.alias);
        // The names fix the order of the values, which the loop further down writes without names.
        for (uint32_t i = 0; i < memberCount; ++i)
            writeString(classes_[index].members[i]);
    }
    ScriptValue self = o->toValue();
    if (externalizable) {
        unbuffered([&] {
            ObjectOutputObject* output = ObjectOutputObject::createAttached(toplevel_, this);
            // The output object is attached for this block only. The format records no length for
            // what writeExternal writes, so readExternal has to read back exactly the same items.
            ObjectOutputObject::Attachment attached(output);
            String* name = core_->internStringLatin1("writeExternal");
            ScriptValue method = toplevel_->getPublicProperty(self, name);
            if (!isObjectValue(method))
                toplevel_->raiseTypeError(kErrorCallOfNonFunction, name);
            ScriptValue argv[2] = {self, output->toValue()};
            // The count leaves out the receiver, which stands first in argv.
            objectOf(method)->call(1, argv);
        });
        return;
    }
    for (uint32_t i = 0; i < memberCount; ++i) {
        String* member = classes_[index].members[i];
        // A variable is read without script code; a getter may run any.
        ScriptValue v = classes_[index].accessors[i]
                            ? unbuffered([&] { return toplevel_->getPublicProperty(self, member); })
                            : toplevel_->getPublicProperty(self, member);
        putValue(v);
    }
    if (dynamic) {
        writeDynamicMembers(o);
        // The empty name ends the list, whether the pairs came from the object or from a property
        // writer set by the script.
        writeU29(1);
    }
}

// A property writer set on ObjectEncodingClass replaces the default and decides itself which
// members go out; it reaches this writer through script code, hence the unbuffered call.
void Amf3Writer::writeDynamicMembers(ScriptObject* o) {
    ScriptValue writer = ObjectEncodingClass::of(toplevel_)->dynamicPropertyWriter();
    if (isObjectValue(writer)) {
        unbuffered([&] { callDynamicPropertyWriter(toplevel_, writer, this, o); });
        return;
    }
    PendingLevel level(*this);
    const uint32_t base = level.base();
    uint32_t pairs = pushMembers(o, 0);
    for (uint32_t i = 0; i < pairs; ++i) {
        writeString(stringOf(pendingAt(base + 2 * i)));
        putValue(pendingAt(base + 2 * i + 1));
    }
}

// Each call makes a new writer with empty tables, so references never reach back to a value
// written by an earlier call.
void writeObjectValue(Toplevel* toplevel, DataWriter& destination, ScriptValue value) {
    if (destination.objectEncoding() < kObjectEncodingAmf3)
        toplevel->raiseArgumentErrorNamed(kErrorInvalidArgument, "objectEncoding");
    Amf3Writer writer(toplevel, destination);
    writer.writeValue(value);
}

}  // namespace tuvo
