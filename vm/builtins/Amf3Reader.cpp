/*
 * Rebuilds script values from AMF3 bytes. readValue opens a read-ahead window when the source can
 * take bytes back, and readOne picks a decoder by marker and is called again for nested values.
 * Strings, objects and class records are numbered in the order they arrive, and later references
 * use those numbers, so the order of table entries is part of the format. Steps that may run
 * script code, such as constructors, logged property writes and readExternal, go through direct,
 * which first returns the unused window bytes to the source.
 */
#include "vm/builtins/Amf3Reader.h"

#include <algorithm>
#include <cmath>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/Amf3Format.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/DateClass.h"
#include "vm/builtins/DateMath.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/builtins/ObjectEncodingClass.h"
#include "vm/builtins/ObjectOutputObject.h"
#include "vm/builtins/Utf8Text.h"
#include "vm/builtins/VectorClass.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// Room made ahead for the elements of one array or member list: a count
// read from the input gets at most this much before its elements arrive.
constexpr uint32_t kCapacityHintLimit = 1024;
// Vectors hold fewer than 2^27 elements.
constexpr uint32_t kVectorLengthLimit = 1u << 27;

}  // namespace

// The strings and objects tables answer references, while held just keeps names and classes
// reachable for the collector. Whether the source can rewind is asked once here; if it cannot,
// readValue never turns reading ahead on.
Amf3Reader::Amf3Reader(Toplevel* toplevel, DataReader& source)
    : toplevel_(toplevel), core_(toplevel->core()), source_(source), tables_(core_->gc()) {
    setObjectEncoding(kObjectEncodingAmf3);
    setByteOrder(kBigEndian);
    tables_->strings = newArray(toplevel, 0);
    tables_->objects = newArray(toplevel, 0);
    tables_->held = newArray(toplevel, 0);
    externalizableTraits_ = core_->builtinClassTraits(kClassIExternalizable);
    rewindable_ = source.rewindable();
}

Amf3Reader::~Amf3Reader() { giveBack(); }

// Is offered each marker before readOne's own switch; false leaves the marker to that switch.
bool Amf3Reader::readSpecial(uint8_t, ScriptValue*) { return false; }

// The bytes from at_ to end_ were fetched but not consumed. With 300 fetched and 40 consumed, the
// source goes back by 260 and stands where the decoding stands. Setting both to 0 empties the
// window, so a second call does nothing.
void Amf3Reader::giveBack() {
    if (end_ > at_)
        source_.rewind(end_ - at_);
    at_ = end_ = 0;
}

// Serves a read that may run past the window's end. For 8 bytes with 3 left in the window, the 3
// are copied, the window is refilled, 5 more are copied from its start and at_ becomes 5.
void Amf3Reader::readAround(void* destination, uint32_t n) {
    if (!readingAhead_) {
        source_.read(destination, n);
        return;
    }
    const uint32_t have = end_ - at_;
    // Checked before anything is consumed, so a short input throws with the position unchanged.
    // The sum is 64-bit and cannot wrap.
    if (uint64_t(have) + source_.available() < n)
        throwEndOfFile();
    auto* out = static_cast<uint8_t*>(destination);
    std::memcpy(out, window_ + at_, have);
    at_ = end_ = 0;
    const uint32_t rest = n - have;
    // A remainder at least as large as the window is read straight into the destination, saving a
    // copy.
    if (rest >= kWindowBytes) {
        source_.read(out + have, rest);
        return;
    }
    // The check above proved that the source still has rest bytes, and rest is less than
    // kWindowBytes, so take is never less than rest.
    const uint32_t take = std::min(kWindowBytes, source_.available());
    source_.read(window_, take);
    end_ = take;
    std::memcpy(out + have, window_, rest);
    at_ = rest;
}

// Runs work with the source at the exact decoding position, because script code in it may use the
// same source. A readValue made inside work finds reading ahead off and opens and closes a window
// of its own.
template <class Work>
decltype(auto) Amf3Reader::direct(Work&& work) {
    // Restores the earlier setting on a throw as well as on return. In nested calls the inner one
    // saves false, so reading ahead stays off until the outermost ends.
    struct Resume {
        Amf3Reader* reader;
        bool was;
        ~Resume() { reader->readingAhead_ = was; }
    } resume{this, readingAhead_};
    giveBack();
    readingAhead_ = false;
    return work();
}

// Takes the eight bytes from the window when they are all there, otherwise leaves the work to
// readDouble. The bytes are copied with memcpy since at_ need not be aligned for a 64-bit load.
double Amf3Reader::number() {
    if (end_ - at_ < 8)
        return readDouble();
    uint64_t bits;
    std::memcpy(&bits, window_ + at_, 8);
    at_ += 8;
    bits = ordered64(bits);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// Throws when the input has fewer bytes left than count elements need at the least, so that a
// false count fails before memory is reserved for it. The product is 64-bit: two 32-bit factors
// cannot overflow it.
void Amf3Reader::checkCount(uint64_t count, uint32_t perElement) {
    if (count * perElement > available())
        throwEndOfFile();
}

// The first three bytes give seven bits each and continue while the high bit is set: 0x81 0x00 is
// 1 << 7 | 0 = 128. A fourth byte gives all eight bits and ends the number whatever its high bit,
// which makes 21 + 8 = 29 bits.
uint32_t Amf3Reader::readU29() {
    uint32_t v = 0;
    for (int i = 0; i < 3; ++i) {
        uint8_t b = byte();
        if (b < 0x80)
            return v << 7 | b;
        v = v << 7 | (b & 0x7F);
    }
    return v << 8 | byte();
}

// Text that lies wholly in the window is decoded in place; longer text goes through a scratch
// buffer. The callers here pass a U29 shifted right by one, so n is below 2^28 and the int32_t
// casts keep its value.
String* Amf3Reader::readUtf8(uint32_t n) {
    if (n <= end_ - at_) {
        String* s = core_->newStringUTF8(window_ + at_, int32_t(n));
        at_ += n;
        return s;
    }
    checkCount(n, 1);
    ScratchBytes buffer(uint64_t(n) + 1);
    if (!buffer.data())
        throwOutOfMemory();
    read(buffer.data(), n);
    return core_->newStringUTF8(buffer.data(), int32_t(n));
}

// A header of 0x0B is an inline string of 5 bytes (low bit set, 0x0B >> 1), and 0x04 refers to
// table entry 2.
String* Amf3Reader::readString() {
    uint32_t header = readU29();
    uint32_t rest = header >> 1;
    if (!(header & 1)) {
        if (rest >= tables_->strings->length())
            throwIndexOutOfBounds();
        return stringOf(tables_->strings->get(rest));
    }
    // The empty string is not entered in the table: it takes no index, and pushing it would shift
    // every later reference.
    if (rest == 0)
        return core_->internStringLatin1("");
    String* s = readUtf8(rest);
    tables_->strings->push(stringToValue(s));
    return s;
}

String* Amf3Reader::readName() {
    // As readString, but the string table keeps the interned string in
    // place of the one read (the same text, so references are unchanged):
    // a name that comes back by reference, as the names of a record list
    // do, is interned once.
    uint32_t header = readU29();
    uint32_t rest = header >> 1;
    if (!(header & 1)) {
        if (rest >= tables_->strings->length())
            throwIndexOutOfBounds();
        String* s = stringOf(tables_->strings->get(rest));
        // An entry made by readString may not be interned yet; its first use as a name replaces it
        // below.
        if (s->isInterned())
            return s;
        String* interned = core_->internString(s);
        tables_->strings->set(rest, stringToValue(interned));
        return interned;
    }
    if (rest == 0)
        return core_->internStringLatin1("");
    String* s = core_->internString(readUtf8(rest));
    tables_->strings->push(stringToValue(s));
    return s;
}

ScriptValue Amf3Reader::objectAt(uint32_t index) {
    if (index >= tables_->objects->length())
        throwIndexOutOfBounds();
    return tables_->objects->get(index);
}

// True means a reference: value is already set and the caller returns it. False means the value is
// inline, and count holds the other header bits, which the caller interprets as a length or
// element count, or ignores.
bool Amf3Reader::readHeader(ScriptValue* value, uint32_t* count) {
    uint32_t header = readU29();
    if (!(header & 1)) {
        *value = objectAt(header >> 1);
        return true;
    }
    *count = header >> 1;
    return false;
}

// The position in the table is the index that references use. Containers are entered before their
// contents are read, so that a child can refer back to its parent and the children get the indexes
// after it.
void Amf3Reader::enter(ScriptValue object) { tables_->objects->push(object); }

ScriptValue Amf3Reader::construct(ClassClosure* cls, int32_t argc, ScriptValue* args) {
    // Object's own constructor does nothing: its instances are made as the
    // JSON parser makes them. Any other constructor may run script code.
    if (cls == toplevel_->objectClass() && argc == 0)
        return static_cast<ObjectClass*>(cls)->createPlainObject()->toValue();
    // The first slot is the class itself and the argument follows it, so argc may be at most 1
    // here.
    ScriptValue argv[2] = {cls->toValue(), argc > 0 ? args[0] : kUndefinedValue};
    return direct([&] { return cls->construct(argc, argv); });
}

// The outermost call opens the window. Nested values are read with readOne, and a call made while
// the window is open goes there too.
ScriptValue Amf3Reader::readValue() {
    if (readingAhead_ || !rewindable_)
        return readOne();
    // Whatever leaves, the unused bytes go back.
    struct Close {
        Amf3Reader* reader;
        ~Close() {
            reader->giveBack();
            reader->readingAhead_ = false;
        }
    } close{this};
    readingAhead_ = true;
    return readOne();
}

ScriptValue Amf3Reader::readOne() {
    // Nested values come back through here, so deeply nested input meets the stack check at every
    // level.
    core_->checkStackForToplevel(toplevel_);
    uint8_t marker = byte();
    ScriptValue value;
    if (readSpecial(marker, &value))
        return value;
    uint32_t count = 0;
    switch (marker) {
    case kAmf3Undefined: return kUndefinedValue;
    case kAmf3Null: return kNullObject;
    case kAmf3False: return kFalseValue;
    case kAmf3True: return kTrueValue;
    case kAmf3Integer: {
        uint32_t v = readU29();
        // Bit 28 is the sign of the 29-bit number: 0x1FFFFFFF becomes 0x1FFFFFFF - 0x20000000 =
        // -1, while 0x0FFFFFFF stays positive.
        return intToValue((v & 0x10000000) ? int32_t(v) - 0x20000000 : int32_t(v));
    }
    case kAmf3Double: return core_->doubleToValue(number());
    case kAmf3String: return stringToValue(readString());
    case kAmf3Float: return floatToValue(core_->gc(), float(readFloat()));
    case kAmf3XmlDocument:
    case kAmf3Xml:
        return readHeader(&value, &count) ? value : readXml(count);
    case kAmf3Date: {
        if (readHeader(&value, &count))
            return value;
        // An inline date has no use for the count in its header; the time follows as a double.
        double t = timeClip(number());
        auto* dates = static_cast<DateClass*>(toplevel_->builtinClass(kClassDate));
        value = dates->createDate(t)->toValue();
        enter(value);
        return value;
    }
    case kAmf3Array: return readHeader(&value, &count) ? value : readArray(count);
    case kAmf3Object: return readObject();
    case kAmf3ByteArray: {
        if (readHeader(&value, &count))
            return value;
        // The length is checked before the byte array is made and grown to it.
        checkCount(count, 1);
        value = construct(toplevel_->builtinClass(kClassByteArray), 0, nullptr);
        enter(value);
        ByteArrayCore& bytes = static_cast<ByteArrayObject*>(objectOf(value))->bytes();
        if (count) {
            bytes.setLength(count);
            read(bytes.dataForWrite(), count);
        }
        return value;
    }
    case kAmf3VectorInt:
    case kAmf3VectorUint:
    case kAmf3VectorDouble:
    case kAmf3VectorObject:
    case kAmf3VectorFloat:
    case kAmf3VectorReserved:
        return readHeader(&value, &count) ? value : readVector(marker, count);
    case kAmf3Dictionary: return readHeader(&value, &count) ? value : readDictionary(count);
    default: throwIndexOutOfBounds();
    }
}

// The text is not entered in the string table, so it takes no string index. The XML object enters
// the object table once it is built.
ScriptValue Amf3Reader::readXml(uint32_t count) {
    ScriptValue text = stringToValue(readUtf8(count));
    ScriptValue xml = construct(toplevel_->builtinClass(kClassXML), 1, &text);
    enter(xml);
    return xml;
}

ScriptValue Amf3Reader::readArray(uint32_t count) {
    // Every dense element takes at least its marker byte.
    checkCount(count, 1);
    // The count sets only the initial room, up to a limit: 1,000,000 elements start with room for
    // 1024, and the array grows as they arrive.
    ArrayObject* a = newArray(toplevel_, std::min(count, kCapacityHintLimit));
    ScriptValue array = a->toValue();
    enter(array);
    // Named members come first, as name and value pairs ended by an empty name; the dense elements
    // follow without names.
    for (;;) {
        String* name = readName();
        if (name->length() == 0)
            break;
        ScriptValue v = readOne();
        loggedSet(array, name, v);
    }
    for (uint32_t i = 0; i < count; ++i)
        a->set(i, readOne());
    return array;
}

ScriptValue Amf3Reader::readObject() {
    // The low bits choose the form. 0x06 refers to object 3; 0x05 is an inline object whose traits
    // are class record 1 (0x05 >> 2); 0x2B is an inline object with inline traits, dynamic, with
    // 0x2B >> 4 = 2 listed members.
    uint32_t header = readU29();
    if (!(header & kAmf3InlineObject))
        return objectAt(header >> 1);
    const ClassRecord* record;
    if (!(header & kAmf3InlineTraits)) {
        uint32_t index = header >> 2;
        if (index >= classes_.size())
            throwIndexOutOfBounds();
        record = &classes_[index];
    } else {
        ClassRecord r;
        r.externalizable = header & kAmf3Externalizable;
        r.dynamic = header & kAmf3Dynamic;
        uint32_t count = header >> 4;
        String* alias = core_->internString(readString());
        r.cls = ObjectEncodingClass::of(toplevel_)->classOfAlias(alias);
        // The externalizable bit is the input's claim. The class must really implement the
        // interface before its readExternal is looked up and called further down.
        if (r.externalizable) {
            Traits* it = r.cls->instanceTraits();
            if (!it || !externalizableTraits_ || !it->isSubtypeOf(externalizableTraits_))
                toplevel_->raiseArgumentError(kErrorNotExternalizable, alias);
        }
        // Every member name takes at least one byte.
        checkCount(count, 1);
        r.members.reserve(std::min(count, kCapacityHintLimit));
        // The intern table holds its strings weakly and the records live
        // outside the collected heap: each interned name is also held in
        // the held table, or a collection during the reads below could free a name
        // that only this record still uses.
        for (uint32_t i = 0; i < count; ++i) {
            String* name = readName();
            tables_->held->push(stringToValue(name));
            r.members.push_back(name);
        }
        // The class is held as well, since the record has just a pointer to it.
        tables_->held->push(r.cls->toValue());
        // Added after all names are read, so a record cut short by the end of input never takes an
        // index.
        classes_.push_back(std::move(r));
        record = &classes_.back();
    }
    // Reading members may add records (and move them): the record is
    // reached by index.
    const size_t recordIndex = size_t(record - classes_.data());
    ClassClosure* cls = record->cls;
    bool externalizable = record->externalizable;
    bool dynamic = record->dynamic;
    const size_t memberCount = record->members.size();

    ScriptValue object = construct(cls, 0, nullptr);
    // The constructor's result is checked because the code below treats it as an object.
    if (!isObjectValue(object))
        toplevel_->raiseTypeError(kErrorNullObject);
    enter(object);
    if (externalizable) {
        // The whole call runs without reading ahead, as readExternal decides itself how much to
        // read. Its input object is attached to this reader, not to a new one.
        direct([&] {
            ObjectInputObject* input = ObjectInputObject::createAttached(toplevel_, this);
            ObjectInputObject::Attachment attached(input);
            String* name = core_->internStringLatin1("readExternal");
            ScriptValue method = toplevel_->getPublicProperty(object, name);
            if (!isObjectValue(method))
                toplevel_->raiseTypeError(kErrorCallOfNonFunction, name);
            // The receiver takes the first slot and is not counted in the argument count of 1.
            ScriptValue argv[2] = {object, input->toValue()};
            objectOf(method)->call(1, argv);
        });
        return object;
    }
    // Only values are in the input here; their order is that of the names in the class record.
    for (size_t i = 0; i < memberCount; ++i) {
        ScriptValue v = readOne();
        loggedSet(object, classes_[recordIndex].members[i], v);
    }
    // Dynamic members follow the listed ones as name and value pairs, again ended by an empty
    // name.
    if (dynamic) {
        // An instance of Object itself binds no public name: its members
        // go straight to its own table, as a public write would put them,
        // and that write raises nothing.
        ScriptObject* plain = cls == toplevel_->objectClass() ? objectOf(object) : nullptr;
        for (;;) {
            String* name = readName();
            if (name->length() == 0)
                break;
            ScriptValue v = readOne();
            if (plain)
                plain->setKeyProperty(stringToValue(name), v);
            else
                loggedSet(object, name, v);
        }
    }
    return object;
}

ScriptValue Amf3Reader::readVector(uint8_t marker, uint32_t count) {
    bool fixed = byte() != 0;
    if (marker == kAmf3VectorReserved)
        toplevel_->raiseArgumentError(kErrorInvalidParameter);
    // The smallest size of an element: 8 bytes for a double, 1 for the marker of a full value, 4
    // for the other numbers. A count of 100 doubles thus needs 800 bytes left.
    checkCount(count, marker == kAmf3VectorDouble ? 8 : marker == kAmf3VectorObject ? 1 : 4);
    // A U29 header can give a count up to 2^28 - 1, which is beyond what a vector holds.
    if (count >= kVectorLengthLimit)
        toplevel_->raiseRangeError(kErrorInvalidRange);
    uint32_t storage = marker == kAmf3VectorInt      ? kClassVector_int
                       : marker == kAmf3VectorUint   ? kClassVector_uint
                       : marker == kAmf3VectorDouble ? kClassVector_double
                       : marker == kAmf3VectorFloat  ? kClassVector_float
                                                     : kClassVector_object;
    TypedVectorClass* cls;
    if (storage != kClassVector_object) {
        cls = static_cast<TypedVectorClass*>(toplevel_->builtinClass(storage));
    } else {
        // The type name is read with readString, so it can be a reference and, when inline and not
        // empty, takes a string index. "*" selects the untyped vector; another name is looked up
        // as a class alias.
        String* type = readString();
        if (type->equalsLatin1("*")) {
            cls = static_cast<TypedVectorClass*>(toplevel_->builtinClass(kClassVector_object));
        } else {
            ClassClosure* element = ObjectEncodingClass::of(toplevel_)->classOfAlias(core_->internString(type));
            cls = VectorClass::specializedClassFor(toplevel_, element);
        }
    }
    VectorObject* v = cls->createVector(count, fixed);
    ScriptValue vector = v->toValue();
    enter(vector);
    // Numeric elements have no markers and are read as bare numbers; the elements of an object
    // vector are full values, which may nest.
    switch (marker) {
    case kAmf3VectorInt: {
        auto& list = static_cast<IntVectorObject*>(v)->list();
        for (uint32_t i = 0; i < count; ++i)
            list.set(i, int32_t(readUnsignedInt()));
        break;
    }
    case kAmf3VectorUint: {
        auto& list = static_cast<UIntVectorObject*>(v)->list();
        for (uint32_t i = 0; i < count; ++i)
            list.set(i, readUnsignedInt());
        break;
    }
    case kAmf3VectorDouble: {
        auto& list = static_cast<DoubleVectorObject*>(v)->list();
        for (uint32_t i = 0; i < count; ++i)
            list.set(i, readDouble());
        break;
    }
    case kAmf3VectorFloat: {
        auto& list = static_cast<FloatVectorObject*>(v)->list();
        for (uint32_t i = 0; i < count; ++i)
            list.set(i, float(readFloat()));
        break;
    }
    default:
        // Script code run while an element is read (readExternal) may
        // change the vector: each store takes the checked path.
        // Storing into a vector of a class may convert the element
        // through script code (toString, valueOf).
        for (uint32_t i = 0; i < count; ++i) {
            ScriptValue element = readOne();
            if (cls == toplevel_->builtinClass(kClassVector_object))
                v->setIndexProperty(i, element);
            else
                direct([&] { v->setIndexProperty(i, element); });
        }
        break;
    }
    return vector;
}

ScriptValue Amf3Reader::readDictionary(uint32_t count) {
    bool weakKeys = byte() != 0;
    // A key and a value take a marker byte each.
    checkCount(count, 2);
    ScriptValue weak = boolToValue(weakKeys);
    ScriptValue dictionary = construct(toplevel_->builtinClass(kClassDictionary), 1, &weak);
    enter(dictionary);
    for (uint32_t i = 0; i < count; ++i) {
        ScriptValue key = readOne();
        // A key must be a string, which is interned, or an object. Another kind, such as an
        // integer, raises an ArgumentError before its entry is read.
        if (isStringValue(key))
            key = stringToValue(core_->internString(stringOf(key)));
        else if (!isObjectValue(key))
            toplevel_->raiseArgumentError(kErrorInvalidParameter);
        ScriptValue entry = readOne();
        objectOf(dictionary)->setKeyProperty(key, entry);
    }
    return dictionary;
}

// A public write may run a setter, so the window is given back first.
void Amf3Reader::loggedSet(ScriptValue object, String* name, ScriptValue value) {
    direct([&] { loggedSetNow(object, name, value); });
}

void Amf3Reader::loggedSetNow(ScriptValue object, String* name, ScriptValue value) {
    setPublicPropertyLogged(toplevel_, object, name, value);
}

// A script error thrown by one property write is printed to the console and the function returns
// normally, so that the reader can go on with the next member instead of losing the whole value.
void setPublicPropertyLogged(Toplevel* toplevel, ScriptValue object, String* name, ScriptValue value) {
    ExecCore* core = toplevel->core();
    CatchFrame frame(core);
    try {
        toplevel->setPublicProperty(object, name, value);
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        ScriptException* e = frame.exception();
        // Exceptions marked uncatchable must not be swallowed here and are thrown on.
        if (e->flags & ScriptException::kUncatchable)
            core->throwException(e);
        core->console().writeString(core->valueToString(e->value())).writeChar('\n');
    }
}

// A source with an encoding older than AMF3 is refused. Each call makes a new reader with empty
// tables, so references cannot reach values read by an earlier call. Afterwards the source stands
// just past the bytes consumed, and a following read continues there.
ScriptValue readObjectValue(Toplevel* toplevel, DataReader& source) {
    if (source.objectEncoding() < kObjectEncodingAmf3)
        toplevel->raiseArgumentErrorNamed(kErrorInvalidArgument, "objectEncoding");
    Amf3Reader reader(toplevel, source);
    return reader.readValue();
}

}  // namespace tuvo
