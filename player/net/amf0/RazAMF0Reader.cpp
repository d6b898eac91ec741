/*
 * Decodes AMF0 bytes into script values by recursive descent: readScriptValue takes one marker
 * with its payload and calls itself or readObjectBody for nested values. Complex values enter one
 * table in the order they are met, and reference markers index that order, so an entry left out or
 * moved would shift every later index. The AMF3 reader advances the same buffer position, so AMF0
 * reading resumes right behind an embedded AMF3 value. The tables span all values read until
 * clearReferences.
 */
#include "player/net/amf0/RazAMF0Reader.h"

#include <algorithm>
#include <cmath>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/core/PlayerTopScope.h"
#include "player/net/amf0/Amf0Format.h"
#include "player/net/amf0/PlayerAmf3Coders.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/DateClass.h"
#include "vm/builtins/DateMath.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/builtins/ObjectEncodingClass.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// Room made for an array of a count read from the input: never more than
// this before its elements have actually arrived.
constexpr uint32_t kCapacityHintLimit = 1024;

// The casts matter where char is signed: there the byte 0xEF is -17 and would not compare equal to
// 0xEF.
std::string_view withoutByteOrderMark(std::string_view text) {
    if (text.size() >= 3 && uint8_t(text[0]) == 0xEF && uint8_t(text[1]) == 0xBB && uint8_t(text[2]) == 0xBF)
        text.remove_prefix(3);
    return text;
}

}  // namespace

RazAMF0Reader::RazAMF0Reader(PlayerTopScope* toplevel, const uint8_t* bytes, size_t length)
    : AMF0Serializer(toplevel->playerCore()->player(), bytes, length, Amf0Arrays::Ecma),
      toplevel_(toplevel),
      core_(toplevel->core()),
      source_(toplevel, buffer()),
      tables_(core_->gc()) {
    tables_->objects = newArray(toplevel, 0);
}

// Defined here, where Amf3Reader is complete: unique_ptr cannot delete a type that is only
// declared.
RazAMF0Reader::~RazAMF0Reader() = default;

Amf3Reader& RazAMF0Reader::amf3() {
    if (!amf3_)
        amf3_ = std::make_unique<PlayerAmf3Reader>(toplevel_, source_);
    return *amf3_;
}

// Starts a new index space: the next complex value gets index 0 again, and dropping the AMF3
// reader makes amf3() build one with fresh tables.
void RazAMF0Reader::clearReferences() {
    AMF0Serializer::clearReferences();
    tables_->objects = newArray(toplevel_, 0);
    amf3_.reset();
}

void RazAMF0Reader::enter(ScriptValue value) { tables_->objects->push(value); }

String* RazAMF0Reader::readText(Amf0Length kind) {
    std::string_view text = withoutByteOrderMark(buffer().readStringView(kind));
    // The string constructor takes an int32 length, so a longer text must fail before the cast
    // below. readName needs no such test, since a u16 length ends at 65535.
    if (text.size() > size_t(INT32_MAX)) {
        buffer().fail();
        return core_->newStringLatin1("", 0);
    }
    return core_->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

String* RazAMF0Reader::readName() {
    std::string_view text = withoutByteOrderMark(buffer().readStringView(Amf0Length::U16));
    return core_->internStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

ScriptValue RazAMF0Reader::readScriptValue(uint8_t* markerOut) {
    core_->checkStackForToplevel(toplevel_);
    AMF0OutputBuffer& in = buffer();
    uint8_t marker = in.readByte();
    // A failed read reports the object end marker, so a caller looping over members stops on it as
    // on a real end.
    if (markerOut)
        *markerOut = in.error() ? uint8_t(kAmf0ObjectEnd) : marker;
    if (in.error())
        return kUndefinedValue;
    switch (marker) {
    case kAmf0Number: {
        double d = in.readDouble();
        // The range test comes first because casting a double outside int32 is undefined; NaN
        // fails it too. 5.0 becomes the int 5, while 5.5 and -0 stay doubles.
        if (d >= INT32_MIN && d <= INT32_MAX && d == std::trunc(d) && !(d == 0 && std::signbit(d)))
            return intToValue(int32_t(d));
        return core_->doubleToValue(d);
    }
    case kAmf0Boolean: return boolToValue(in.readByte() != 0);
    case kAmf0String:
    case kAmf0MovieClip: return stringToValue(readText(Amf0Length::U16));
    case kAmf0LongString: return stringToValue(readText(Amf0Length::U32));
    case kAmf0Object:
    case kAmf0EcmaArray:
    case kAmf0TypedObject: return readObjectBody(marker);
    case kAmf0Null: return kNullObject;
    case kAmf0Reference: {
        uint32_t index = in.readU16();
        // With three entries in the table, indexes 0 to 2 resolve and 3 gives undefined.
        if (in.error() || index >= tables_->objects->getLength())
            return kUndefinedValue;
        return tables_->objects->getIndexProperty(index);
    }
    case kAmf0StrictArray: {
        uint32_t count = in.readU32();
        // The count is only a hint here: 0xFFFFFFFF makes room for 1024 elements. The array is
        // entered before its elements so that an element can refer back to it.
        ArrayObject* a = newArray(toplevel_, std::min(count, kCapacityHintLimit));
        ScriptValue array = a->toValue();
        enter(array);
        // Each element takes at least its marker byte: a count the data
        // cannot hold ends at the buffer's end.
        for (uint32_t i = 0; i < count && !in.error(); ++i) {
            ScriptValue v = readScriptValue();
            // The read that hit the end answers undefined as a filler, which must not become an
            // element.
            if (!in.error())
                a->set(i, v);
        }
        return array;
    }
    case kAmf0Date: {
        double t = timeClip(in.readDouble());
        // Read only to step over its two bytes; the next value starts behind them.
        in.readU16();  // the zone the writer was in
        auto* dates = static_cast<DateClass*>(toplevel_->builtinClass(kClassDate));
        ScriptValue date = dates->createDate(t)->toValue();
        enter(date);
        return date;
    }
    case kAmf0XmlDocument: {
        ScriptValue text = stringToValue(readText(Amf0Length::U32));
        ScriptValue document = text;
        // A document made of the text when the class takes it; the text
        // itself when its construction fails.
        CatchFrame frame(core_);
        try {
            ClassClosure* cls = toplevel_->playerClass(kPlayerXMLDocument);
            ScriptValue argv[2] = {cls->toValue(), text};
            document = cls->construct(1, argv);
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            // An exception flagged uncatchable must keep unwinding; only the others fall back to
            // the text.
            if (frame.exception()->flags & ScriptException::kUncatchable)
                core_->throwException(frame.exception());
        }
        // Entered even when it is only the text, so that the indexes of later values still match
        // the writer's.
        enter(document);
        return document;
    }
    case kAmf0SwitchToAmf3: return amf3().readValue();
    default: return kUndefinedValue;
    }
}

ScriptValue RazAMF0Reader::readObjectBody(uint8_t marker) {
    AMF0OutputBuffer& in = buffer();
    ScriptValue object;
    if (marker == kAmf0TypedObject) {
        String* alias = readName();
        ClassClosure* cls = ObjectEncodingClass::of(toplevel_)->classOfAlias(alias);
        if (cls == toplevel_->objectClass()) {
            object = static_cast<ObjectClass*>(cls)->createPlainObject()->toValue();
        } else {
            ScriptValue argv[1] = {cls->toValue()};
            // The class's constructor runs here without arguments, before the object has its table
            // index and before any member is set.
            object = cls->construct(0, argv);
        }
    } else if (marker == kAmf0EcmaArray) {
        uint32_t count = in.readU32();
        ArrayObject* a = newArray(toplevel_, 0);
        // The count only sets the length. The members below are read up to the end marker, however
        // many the count announced.
        a->setLength(count);
        object = a->toValue();
    } else {
        object = static_cast<ObjectClass*>(toplevel_->objectClass())->createPlainObject()->toValue();
    }
    enter(object);
    while (!in.error()) {
        String* name = readName();
        uint8_t valueMarker;
        ScriptValue v = readScriptValue(&valueMarker);
        // The marker alone ends the list, whatever the name was. An empty name followed by another
        // marker is stored as a member.
        if (valueMarker == kAmf0ObjectEnd || in.error())
            break;
        setPublicPropertyLogged(toplevel_, object, name, v);
    }
    return object;
}

}  // namespace tuvo
