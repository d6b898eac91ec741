/*
 * Encodes script values into the AMF0 buffer, with writeScriptValue choosing the marker and
 * recursing through writeArray, writeObjectBody and writeMember. Before an object's contents are
 * written, writeReference either emits its earlier index or gives it the next one, and this
 * numbering has to agree with the reader's table. Script can run in the middle of a write, through
 * getters and the dynamic property writer, and may add values to the same buffer. The reference
 * tables last until clearReferences, while the cache of class members lasts as long as the writer.
 */
#include "player/net/amf0/RazAMF0Writer.h"

#include <cmath>
#include <cstring>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/core/PlayerTopScope.h"
#include "player/net/amf0/Amf0Format.h"
#include "player/net/amf0/PlayerAmf3Coders.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/DateClass.h"
#include "vm/builtins/ObjectEncodingClass.h"
#include "vm/builtins/ObjectOutputObject.h"
#include "vm/builtins/Utf8Text.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// Keeps the upper half of the product: aligned addresses end in zero bits, and those stay zero in
// the lower half, where they would make hashes collide.
inline uint32_t addressHash(const void* p) {
    uint64_t a = reinterpret_cast<uintptr_t>(p);
    return uint32_t((a * 0x9E3779B97F4A7C15ull) >> 32);
}

// Whether a member name is an array index written in decimal digits.
bool isDigits(String* s) {
    int32_t n = s->length();
    for (int32_t i = 0; i < n; ++i) {
        uint32_t c = s->charAt(i);
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

}  // namespace

RazAMF0Writer::RazAMF0Writer(PlayerTopScope* toplevel, uint32_t objectEncoding, Amf0Arrays arrays)
    : AMF0Serializer(toplevel->playerCore()->player(), arrays, toplevel->core()->gc()),
      toplevel_(toplevel),
      core_(toplevel->core()),
      objectEncoding_(objectEncoding),
      sink_(toplevel, buffer()),
      tables_(core_->gc()) {
    tables_->held = newArray(toplevel, 0);
    objectTraits_ = core_->builtinTraits(kBuiltinObject);
    dateTraits_ = core_->builtinClassTraits(kClassDate);
    movieClipTraits_ = toplevel->playerClassTraits(kPlayerMovieClip);
    xmlDocumentTraits_ = toplevel->playerClassTraits(kPlayerXMLDocument);
}

// Defined here because deleting the Amf3Writer held by unique_ptr needs the complete type.
RazAMF0Writer::~RazAMF0Writer() = default;

Amf3Writer& RazAMF0Writer::amf3() {
    if (!amf3_)
        amf3_ = std::make_unique<PlayerAmf3Writer>(toplevel_, sink_);
    return *amf3_;
}

// The address table and the array that keeps its objects alive are emptied together. An address
// left in the table without its object held could later match a new object at the same place.
void RazAMF0Writer::clearReferences() {
    AMF0Serializer::clearReferences();
    objects_ = {};
    tables_->held = newArray(toplevel_, 0);
    amf3_.reset();
}

uint8_t RazAMF0Writer::writeOwnedValue(ScriptValue value) {
    if (objectEncoding_ < 3)
        return writeScriptValue(value);
    // Each owned value gets its own marker 17, but all go through one AMF3 writer, so a later
    // value can refer to strings and objects of an earlier one.
    buffer().pushByte(kAmf0SwitchToAmf3);
    amf3().writeValue(value);
    return kAmf0SwitchToAmf3;
}

bool RazAMF0Writer::isFunction(ScriptValue v) const {
    if (!isObjectValue(v))
        return false;
    Traits* t = objectOf(v)->traits();
    // A direct instance of Object cannot be a function, so the commonest case skips the class
    // test.
    return t != objectTraits_ && toplevel_->functionClass()->isInstance(v);
}

void RazAMF0Writer::writeStringBody(String* s) {
    Utf8Text text(toplevel_, s);
    // The limit counts UTF-8 bytes, not characters: 30000 characters of three bytes each make
    // 90000 bytes and are refused.
    if (!buffer().pushString(
            std::string_view(reinterpret_cast<const char*>(text.bytes()), text.length()), Amf0Length::U16))
        toplevel_->raiseArgumentErrorNamed(kErrorInvalidArgument, "name");
}

void RazAMF0Writer::writeLongStringBody(String* s) {
    Utf8Text text(toplevel_, s);
    buffer().pushString(std::string_view(reinterpret_cast<const char*>(text.bytes()), text.length()),
                        Amf0Length::U32);
}

void RazAMF0Writer::writeMember(String* name, ScriptValue value) {
    writeStringBody(name);
    writeScriptValue(value);
}

// Called back by the dynamic property writer that writeDynamicMembers starts. A function value
// passed in here is not left out as in the plain enumeration; writeScriptValue turns it into
// undefined.
void RazAMF0Writer::writeDynamicProperty(String* name, ScriptValue value) {
    if (!name)
        toplevel_->raiseNullArgumentError("name");
    writeMember(name, value);
}

bool RazAMF0Writer::writeReference(ScriptObject* o) {
    const uint32_t hash = addressHash(o);
    const int64_t found = objects_.find(o, hash);
    // Three outcomes: an index up to 65535 is written as a reference; a higher one, say 70000,
    // writes nothing and answers false, so the caller writes the object in full; an unknown object
    // is added and also answers false. Nothing is added twice, so indexes stay those of first
    // appearance.
    if (found >= 0 && found <= kAmf0MaxReference) {
        buffer().pushByte(kAmf0Reference);
        buffer().pushU16(uint16_t(found));
        return true;
    }
    if (found < 0) {
        objects_.add(o, hash);
        tables_->held->push(o->toValue());
    }
    return false;
}

uint8_t RazAMF0Writer::writeScriptValue(ScriptValue value) {
    core_->checkStackForToplevel(toplevel_);
    AMF0OutputBuffer& out = buffer();
    if (value == kUndefinedValue) {
        out.pushByte(kAmf0Undefined);
        return kAmf0Undefined;
    }
    if (isNull(value)) {
        out.pushByte(kAmf0Null);
        return kAmf0Null;
    }
    if (isBooleanValue(value)) {
        out.pushByte(kAmf0Boolean);
        out.pushByte(isTrueValue(value) ? 1 : 0);
        return kAmf0Boolean;
    }
    if (isFloatValue(value) || isIntegerValue(value) || isDoubleValue(value)) {
        out.pushByte(kAmf0Number);
        // A float value is widened through its own accessor; ints and doubles share numberOf.
        out.pushDouble(isFloatValue(value) ? double(floatOf(value)) : numberOf(value));
        return kAmf0Number;
    }
    if (isStringValue(value)) {
        Utf8Text text(toplevel_, stringOf(value));
        uint8_t marker = text.length() < 65536 ? kAmf0String : kAmf0LongString;
        out.pushByte(marker);
        out.pushString(std::string_view(reinterpret_cast<const char*>(text.bytes()), text.length()),
                       marker == kAmf0String ? Amf0Length::U16 : Amf0Length::U32);
        return marker;
    }
    if (!isObjectValue(value)) {
        out.pushByte(kAmf0Unsupported);
        return kAmf0Unsupported;
    }
    ScriptObject* o = objectOf(value);
    Traits* t = o->traits();
    // Tested before writeReference, because these are written as undefined and the reader gives
    // undefined no index. Entering them would shift every later reference.
    if (isFunction(value) || (movieClipTraits_ && t->isSubtypeOf(movieClipTraits_))) {
        out.pushByte(kAmf0Undefined);
        return kAmf0Undefined;
    }
    // From here on the object has its index, before any of its contents, so a cycle back to it is
    // written as a reference instead of recursing.
    if (writeReference(o))
        return kAmf0Reference;
    if (xmlDocumentTraits_ && t->isSubtypeOf(xmlDocumentTraits_)) {
        out.pushByte(kAmf0XmlDocument);
        writeLongStringBody(core_->valueToString(value));
        return kAmf0XmlDocument;
    }
    if (dateTraits_ && t->isSubtypeOf(dateTraits_)) {
        double time = static_cast<DateObject*>(o)->time();
        out.pushByte(kAmf0Date);
        out.pushDouble(time);
        out.pushU16(uint16_t(amf0TimeZoneField(time)));
        return kAmf0Date;
    }
    if (o->asArray())
        return writeArray(o);
    String* alias = t == objectTraits_ ? nullptr : ObjectEncodingClass::of(toplevel_)->aliasOfClass(t);
    // A class without an alias, or with an empty one, is written as a plain object, and its class
    // is not recorded.
    if (alias && alias->length() > 0) {
        out.pushByte(kAmf0TypedObject);
        writeStringBody(alias);
        writeObjectBody(o);
        return kAmf0TypedObject;
    }
    out.pushByte(kAmf0Object);
    writeObjectBody(o);
    return kAmf0Object;
}

uint8_t RazAMF0Writer::writeArray(ScriptObject* array) {
    AMF0OutputBuffer& out = buffer();
    uint32_t length = array->getLength();
    bool strict = arrays() == Amf0Arrays::StrictWhenDense;
    // Looks for one member that rules out the strict form, which has no place for names. An array
    // of two elements with a member foo goes out as an ECMA array of length 2 with the members 0,
    // 1 and foo. Function members are passed over, since neither form writes them as functions.
    for (int32_t i = array->nextNameIndex(0); strict && i > 0; i = array->nextNameIndex(i)) {
        if (isFunction(array->nextValue(i)))
            continue;
        ScriptValue name = array->nextName(i);
        if (!isIntegerValue(name) && !isDigits(core_->valueToString(name)))
            strict = false;
    }
    if (!strict) {
        out.pushByte(kAmf0EcmaArray);
        out.pushU32(length);
        writeObjectBody(array);
        return kAmf0EcmaArray;
    }
    out.pushByte(kAmf0StrictArray);
    out.pushU32(length);
    for (uint32_t i = 0; i < length; ++i) {
        ScriptValue v = array->getIndexProperty(i);
        // Each index below the length must yield exactly one value, so a function becomes
        // undefined here; leaving it out would move the elements behind it.
        writeScriptValue(isFunction(v) ? kUndefinedValue : v);
    }
    return kAmf0StrictArray;
}

const SerializedMembers& RazAMF0Writer::membersOf(Traits* t) {
    auto it = members_.find(t);
    if (it == members_.end())
        it = members_.emplace(t, serializedMembers(t, core_->internStringLatin1("Transient"))).first;
    return it->second;
}

void RazAMF0Writer::writeObjectBody(ScriptObject* object) {
    Traits* t = object->traits();
    // Arrays and direct instances of Object go straight to their dynamic members; any other class
    // first writes its declared ones.
    bool dynamic = true;
    if (!object->asArray() && t != objectTraits_) {
        dynamic = t->isDynamic();
        // A copy: a getter may write another class's first object, which
        // grows the cache.
        SerializedMembers members = membersOf(t);
        ScriptValue self = object->toValue();
        for (size_t i = 0; i < members.names.size(); ++i) {
            // The value is fetched before its name is written, so a getter that throws leaves no
            // name without a value in the buffer.
            ScriptValue v = toplevel_->getPublicProperty(self, members.names[i]);
            writeMember(members.names[i], v);
        }
    }
    if (dynamic)
        writeDynamicMembers(object);
    // The end is the three bytes 00 00 09.
    buffer().pushU16(0);
    buffer().pushByte(kAmf0ObjectEnd);
}

void RazAMF0Writer::writeDynamicMembers(ScriptObject* o) {
    // A writer set by script replaces the enumeration below entirely: it gets this object as its
    // sink and decides which members are written.
    ScriptValue writer = ObjectEncodingClass::of(toplevel_)->dynamicPropertyWriter();
    if (isObjectValue(writer)) {
        callDynamicPropertyWriter(toplevel_, writer, this, o);
        return;
    }
    // Enumeration positions start at 1: 0 asks for the first, and a result of 0 ends the loop.
    for (int32_t i = o->nextNameIndex(0); i > 0; i = o->nextNameIndex(i)) {
        ScriptValue v = o->nextValue(i);
        if (isFunction(v))
            continue;
        String* name = core_->valueToString(o->nextName(i));
        // The empty name would end the list.
        if (name->length() == 0)
            continue;
        writeMember(name, v);
    }
}

}  // namespace tuvo
