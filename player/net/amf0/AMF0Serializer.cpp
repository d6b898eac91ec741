/*
 * Walks a graph of legacy values and writes it as AMF0 bytes, or rebuilds such a graph from bytes.
 * transferValue is the hub for both directions: it handles the optional name, then hands over to
 * writeLegacy or readLegacy, whose member lists come back to it for each member. Both sides number
 * objects and arrays in the order they are met, before their contents, so that references and
 * cycles agree. Trouble is recorded in failed_ when writing and in the buffer's error flag when
 * reading, and the loops stop on it. clearReferences starts the numbering again.
 */
#include "player/net/amf0/AMF0Serializer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/LegacyClassRegistry.h"
#include "player/legacy/Raz1Date.h"
#include "player/legacy/Raz1MemberList.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "player/legacy/xml/Raz1XmlClass.h"
#include "player/legacy/xml/Raz1XmlDocument.h"
#include "player/net/amf0/Amf0Format.h"
#include "vm/builtins/DateMath.h"

namespace tuvo {

namespace {

// The legacy Date class and its constructor's method number.

// A string value's UTF-8 bytes.
std::string utf8Of(Raz1Value v) {
    // A value that is not a string gives empty text, so callers need not check the kind first.
    WideString* s = v.string();
    if (!s)
        return std::string();
    OwnedCString bytes(s->toUtf8Copy());
    return bytes.get();
}

// Tests the characters, not the number: "007" passes, while "-1", "1.5" and the empty name do not.
bool isDigitsOnly(WideString* name) {
    if (!name || name->length() == 0)
        return false;
    for (int32_t i = 0; i < name->length(); ++i)
        if (name->chars()[i] < u'0' || name->chars()[i] > u'9')
            return false;
    return true;
}

// A count from the data may use all 32 bits; 0xFFFFFFFF becomes 2147483647 here, where a plain
// cast would give -1.
int32_t lengthOfCount(uint32_t count) { return count > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(count); }

}  // namespace

// Choosing this buffer constructor is what makes isWriting() true, as the buffer owns its bytes;
// the constructor below makes it false.
AMF0Serializer::AMF0Serializer(CorePlayer* player, Amf0Arrays arrays, GC* gc)
    : player_(player), buffer_(gc), arrays_(arrays) {}

AMF0Serializer::AMF0Serializer(CorePlayer* player, const uint8_t* bytes, size_t length, Amf0Arrays arrays)
    : player_(player), buffer_(bytes, length), arrays_(arrays) {}

// The qualified name states which version runs: during this destructor an override of a derived
// class is no longer reachable.
AMF0Serializer::~AMF0Serializer() { AMF0Serializer::clearReferences(); }

// The three parts must be emptied together. An index left in written_ would refer to an entry that
// the emptied table no longer has.
void AMF0Serializer::clearReferences() {
    table_.reset();
    tableCount_ = 0;
    written_.clear();
}

// The field is time minus local time in whole minutes. Where local time is two hours ahead,
// -7200000 / 60000 = -120, which goes out as the u16 65416. A time that is not finite gives 0,
// since converting NaN to an integer is undefined.
int16_t amf0TimeZoneField(double time) {
    if (!std::isfinite(time))
        return 0;
    double minutes = std::trunc((time - localTime(time)) / 60000.0);
    return int16_t(uint16_t(int32_t(minutes)));
}

// ---- writing ----

uint8_t AMF0Serializer::writeValue(Raz1Value value, bool clearAfter) {
    Amf0Slot slot;
    slot.value = value;
    uint8_t marker = transferValue(slot, Amf0Naming::Unnamed);
    // The table is emptied after the value, so references inside it still work and the next value
    // starts again at index 0.
    if (clearAfter)
        clearReferences();
    return marker;
}

uint8_t AMF0Serializer::transferMember(Amf0Slot& member, bool clearAfter) {
    uint8_t marker = transferValue(member, Amf0Naming::Named);
    if (clearAfter)
        clearReferences();
    return marker;
}

Raz1Value AMF0Serializer::readValue(uint8_t* marker) {
    Amf0Slot slot;
    uint8_t m = transferValue(slot, Amf0Naming::Unnamed);
    if (marker)
        *marker = m;
    return slot.value;
}

// When writing, the name is put out first and the marker follows from writeLegacy. When reading,
// the name is stored in the slot before the marker is known, so the marker that ends a member list
// also arrives with a name, an empty one.
uint8_t AMF0Serializer::transferValue(Amf0Slot& slot, Amf0Naming naming) {
    bool withName = naming == Amf0Naming::Named;
    if (isWriting()) {
        if (withName && !buffer_.pushString(utf8Of(slot.name), Amf0Length::U16))
            failed_ = true;  // a name of 64 KiB or more has no u16 length
        return writeLegacy(slot.value);
    }
    if (withName)
        slot.name = readName();
    uint8_t marker = buffer_.readByte();
    // At the end of the data readByte answers 0, which is the marker of a number. Without this
    // test a missing value would be taken for one; answering the end marker closes the enclosing
    // member list instead.
    if (buffer_.error())
        return kAmf0ObjectEnd;
    readLegacy(slot, marker);
    return marker;
}

// Derived coders replace this to carry script values. The fallback fails the read because the
// length of the value that follows is unknown, so nothing behind it could be found.
uint8_t AMF0Serializer::transferScriptObject(Amf0Slot& slot) {
    if (isWriting())
        return writeMarker(kAmf0Undefined);
    slot.value = Raz1Value::undefined();
    buffer_.fail();
    return kAmf0SwitchToAmf3;
}

// The result is sticky: once failed_ is set it stays true whatever the position, and writeLegacy
// then puts out undefined for any further value while the loops wind down.
bool AMF0Serializer::overLimit() {
    if (buffer_.position() > writeLimit_)
        failed_ = true;
    return failed_;
}

uint8_t AMF0Serializer::writeMarker(uint8_t marker) {
    buffer_.pushByte(marker);
    return marker;
}

// Writes a reference and answers false for an object already recorded; otherwise gives it the next
// index and answers true, leaving the contents to the caller.
bool AMF0Serializer::enterWritten(Raz1Object* object) {
    auto found = written_.find(object);
    if (found != written_.end()) {
        buffer_.pushByte(kAmf0Reference);
        buffer_.pushU16(uint16_t(found->second));
        return false;
    }
    // The table holds the object for as long as its index may be written.
    madeTable()->setMember(player_->raz1()->integerString(int32_t(tableCount_)), Raz1Value::fromObject(object), 0);
    // An object with a higher index is not recorded, so it is written in full when met again; a
    // cycle among such objects ends at the depth limit.
    if (tableCount_ <= kAmf0MaxReference)
        written_.emplace(object, tableCount_);
    // Counts even an object that was not recorded, because the reader numbers every object and
    // array it meets.
    ++tableCount_;
    return true;
}

uint8_t AMF0Serializer::writeLegacy(Raz1Value value) {
    Raz1Value v = value.resolved();
    if (overLimit())
        return writeMarker(kAmf0Undefined);
    switch (v.kind()) {
    case Raz1Kind::Integer:
    case Raz1Kind::Double:
        buffer_.pushByte(kAmf0Number);
        buffer_.pushDouble(v.numberValue());
        return kAmf0Number;
    case Raz1Kind::Undefined: return writeMarker(kAmf0Undefined);
    case Raz1Kind::Null: return writeMarker(kAmf0Null);
    case Raz1Kind::Boolean:
        buffer_.pushByte(kAmf0Boolean);
        buffer_.pushByte(v.booleanValue() ? 1 : 0);
        return kAmf0Boolean;
    case Raz1Kind::Clip: return writeMarker(kAmf0Undefined);
    case Raz1Kind::String:
    case Raz1Kind::Interned: {
        std::string text = utf8Of(v);
        // The marker and the length width must change at the same size: 65535 bytes still fit the
        // u16 length, 65536 take the long string.
        uint8_t marker = text.size() < 65536 ? kAmf0String : kAmf0LongString;
        buffer_.pushByte(marker);
        buffer_.pushString(text, marker == kAmf0String ? Amf0Length::U16 : Amf0Length::U32);
        return marker;
    }
    case Raz1Kind::Object: break;
    }
    Raz1Object* o = v.object();
    if (!o || o->isClipObject())
        return writeMarker(kAmf0Undefined);
    // The call is virtual, so a derived coder decides what is written. It comes before the table
    // is used, and no index is taken here.
    if (o->kind() == kRaz1KindScriptWrapper) {
        Amf0Slot slot;
        slot.value = v;
        return transferScriptObject(slot);
    }
    // Dates, and XML below, return before enterWritten: they take no index, and one met twice is
    // written twice.
    if (o->kind() == kRaz1KindDate) {
        double t = o->nativeData() ? legacyDateTime(o) : 0;
        buffer_.pushByte(kAmf0Date);
        buffer_.pushDouble(t);
        buffer_.pushU16(uint16_t(amf0TimeZoneField(t)));
        return kAmf0Date;
    }
    if (o->kind() == kRaz1KindXML) {
        std::string text;
        // An XML object without a document still writes its marker, with an empty text.
        if (Raz1XmlDocument* document = raz1XmlDocumentOf(v)) {
            std::u16string units;
            document->serializeDocument(units);
            WideString* w = WideString::make(player_->collector(), units.data(), int32_t(units.size()),
                                             StringOrigin::Unicode);
            OwnedCString bytes(w->toUtf8Copy());
            text = bytes.get();
        }
        buffer_.pushByte(kAmf0XmlDocument);
        buffer_.pushString(text, Amf0Length::U32);
        return kAmf0XmlDocument;
    }
    if (o->kind() != kRaz1KindObject && o->kind() != kRaz1KindArray)
        return writeMarker(kAmf0Unsupported);
    // A value met again (a cycle included) is its reference.
    if (written_.count(o)) {
        enterWritten(o);
        return kAmf0Reference;
    }
    // Checked before the marker and the table entry, so a refused value takes no index.
    if (depth_ >= kAmf0MaxDepth) {
        failed_ = true;
        return writeMarker(kAmf0Undefined);
    }

    uint8_t marker;
    Raz1Value className;
    if (o->kind() == kRaz1KindArray) {
        marker = kAmf0StrictArray;
        if (arrays_ == Amf0Arrays::Ecma) {
            marker = kAmf0EcmaArray;
        } else {
            // One enumerable name that is not all digits, such as "label", is enough for the ECMA
            // form, since strict elements carry no names. Returning false ends the walk at that
            // name.
            forEachEnumerableMember(player_, o, [&](Raz1Value name, Raz1Value) {
                if (isDigitsOnly(name.string()))
                    return true;
                marker = kAmf0EcmaArray;
                return false;
            });
        }
    } else {
        marker = kAmf0Object;
        for (const char* member : {"constructor", "__constructor__"}) {
            Raz1Value cls;
            // The second name is tried when the first is missing, is not an object, or is a class
            // without a registered name.
            if (!player_->raz1()->getMemberByName(o, member, &cls, 0, nullptr) || !cls.isObject())
                continue;
            className = registeredNameOfClass(player_, cls.object());
            if (!className.isUndefined()) {
                marker = kAmf0TypedObject;
                break;
            }
        }
    }

    buffer_.pushByte(marker);
    // Entered before its contents, so a member that points back finds it: for a first object whose
    // member is itself, that member's value is 07 00 00.
    enterWritten(o);
    ++depth_;
    // For an ECMA array this is the array's length, not the number of members that follow; those
    // are ended by the end marker.
    if (marker == kAmf0StrictArray || marker == kAmf0EcmaArray)
        buffer_.pushU32(uint32_t(std::max(o->getLength(), 0)));
    if (marker == kAmf0TypedObject && !buffer_.pushString(utf8Of(className), Amf0Length::U16))
        failed_ = true;
    if (marker == kAmf0StrictArray)
        writeStrictElements(o);
    else
        writeMembers(o);
    --depth_;
    return marker;
}

// The count is already written, so each index must yield exactly one value. Holes, hidden elements
// and functions become undefined: in an array of length 3 with nothing at 1, the last element
// stays at index 2. Only a failure ends the loop early, and then failed() is set.
void AMF0Serializer::writeStrictElements(Raz1Object* array) {
    int32_t length = std::max(array->getLength(), 0);
    for (int32_t i = 0; i < length && !overLimit(); ++i) {
        Raz1Value v;
        Raz1Property* p = array->getElementIfPresent(i, &v);
        Raz1Object* f = p ? v.resolved().object() : nullptr;
        if (!p || (p->attributes() & kRaz1DontEnum) || (f && f->isCallable()))
            buffer_.pushByte(kAmf0Undefined);
        else
            writeLegacy(v);
    }
}

void AMF0Serializer::writeMembers(Raz1Object* object) {
    forEachEnumerableMember(player_, object, [&](Raz1Value name, Raz1Value value) {
        Amf0Slot member;
        member.name = name;
        member.value = value;
        transferValue(member, Amf0Naming::Named);
        return !overLimit();
    });
    // The end is written even when the walk stopped early: an empty name, then the end marker.
    buffer_.pushU16(0);
    buffer_.pushByte(kAmf0ObjectEnd);
}

// ---- reading ----

Raz1Value AMF0Serializer::readString(Amf0Length kind) {
    // The view has no terminating zero, so the bytes are copied into a string before c_str() is
    // passed on. After a read error the text is empty.
    std::string text(buffer_.readStringView(kind));
    return player_->raz1()->stringFromBytes(text.c_str(), player_->runningSwfVersion());
}

Raz1Value AMF0Serializer::readName() { return readString(Amf0Length::U16); }

Raz1Object* AMF0Serializer::table() const { return table_ ? (*table_)->table.get() : nullptr; }

// The table is made with the first object entered, so a message of plain numbers and strings makes
// none.
Raz1Object* AMF0Serializer::madeTable() {
    if (!table_) {
        table_.emplace(player_->collector());
        (*table_)->table = Raz1Object::make(player_);
    }
    return table();
}

// Must be called once for every object and array, before its contents are read; a missed or late
// call would shift the indexes and make later references name the wrong object.
void AMF0Serializer::enterRead(Raz1Object* object) {
    madeTable()->setMember(player_->raz1()->integerString(int32_t(tableCount_)), Raz1Value::fromObject(object), 0);
    ++tableCount_;
}

void AMF0Serializer::readLegacy(Amf0Slot& slot, uint8_t marker) {
    // Set first, so the early returns below leave undefined in the slot.
    slot.value = Raz1Value::undefined();
    switch (marker) {
    case kAmf0Number: slot.value = player_->raz1()->newNumber(buffer_.readDouble()); return;
    case kAmf0Boolean: slot.value = Raz1Value::fromBool(buffer_.readByte() != 0); return;
    case kAmf0String:
    case kAmf0MovieClip: slot.value = readString(Amf0Length::U16); return;
    case kAmf0LongString: slot.value = readString(Amf0Length::U32); return;
    case kAmf0Null: slot.value = Raz1Value::null(); return;
    case kAmf0Reference: {
        uint32_t index = buffer_.readU16();
        // The index comes from the data. With two objects entered, 0 and 1 are valid and 2 leaves
        // undefined. An object still being read is already in the table, which is how cycles are
        // rebuilt.
        if (buffer_.error() || !table_ || index >= tableCount_)
            return;
        if (Raz1Property* p = table()->findMember(player_->raz1()->integerString(int32_t(index)), NameCase::Sensitive))
            slot.value = p->value();
        return;
    }
    case kAmf0Date: {
        double t = buffer_.readDouble();
        // The zone does not alter the time, but its two bytes must be consumed for the next value
        // to be read from the right place.
        buffer_.readU16();  // the zone the writer was in
        slot.value = newLegacyDate(player_, t);
        return;
    }
    case kAmf0XmlDocument: {
        Raz1Value text = readString(Amf0Length::U32);
        slot.value = newRaz1XmlValue(player_, text.string());
        return;
    }
    case kAmf0SwitchToAmf3: transferScriptObject(slot); return;
    case kAmf0Object:
    case kAmf0TypedObject:
    case kAmf0EcmaArray:
    case kAmf0StrictArray: break;
    default: return;  // undefined, unsupported, and markers without a payload we know
    }

    // The contents cannot be passed over without reading them, so the whole read ends. Returning
    // before the increment keeps depth_ balanced.
    if (depth_ >= kAmf0MaxDepth) {
        buffer_.fail();
        return;
    }
    ++depth_;
    if (marker == kAmf0EcmaArray || marker == kAmf0StrictArray) {
        uint32_t count = buffer_.readU32();
        Raz1Object* array = player_->raz1()->newArray();
        slot.value = Raz1Value::fromObject(array);
        player_->raz1()->attachGlobalClass(array, "Array", Raz1PlayerState::ProtoLink::Visible);
        // The count sets only the length, clamped to INT32_MAX. The elements come from the bytes
        // actually present.
        array->setLength(lengthOfCount(count), Raz1Object::MissingLength::Make);
        enterRead(array);
        if (marker == kAmf0EcmaArray) {
            readMembers(array);
        } else {
            // Each element takes at least its marker byte: a count the data
            // cannot hold ends at the buffer's end.
            for (uint32_t i = 0; i < count && i <= uint32_t(INT32_MAX) && !buffer_.error(); ++i) {
                Amf0Slot element;
                element.name = player_->raz1()->integerString(int32_t(i));
                transferValue(element, Amf0Naming::Unnamed);
                // An element cut off by the end of the data is not stored.
                if (!buffer_.error())
                    array->setMember(element.name, element.value, 0);
            }
        }
        --depth_;
        return;
    }

    Raz1Object* object = player_->raz1()->newObject();
    slot.value = Raz1Value::fromObject(object);
    Raz1Object* cls = nullptr;
    if (marker == kAmf0TypedObject) {
        Raz1Value name = readName();
        // If no class is found for the name, the object becomes a plain Object and its members are
        // still read.
        cls = player_->raz1()->registeredClass(name);
    }
    if (cls) {
        // writeLegacy looks up this same "constructor" member to find a registered name when the
        // object is written.
        object->setMember(player_->raz1()->fixedName(kNameConstructor), Raz1Value::fromObject(cls),
                          kRaz1DontEnum | kRaz1DontDelete);
        Raz1Value proto;
        if (player_->raz1()->getMember(cls, player_->raz1()->fixedName(kNamePrototype), &proto, 0, nullptr))
            object->setProto(proto, 0);
    } else {
        player_->raz1()->attachGlobalClass(object, "Object", Raz1PlayerState::ProtoLink::Visible);
    }
    enterRead(object);
    readMembers(object);
    // The class function runs after the members are set, so it can see them, and is not run on an
    // object whose data broke off.
    if (cls && !buffer_.error())
        player_->raz1()->callMethod(cls, slot.value, 0, nullptr);
    --depth_;
}

// Each turn consumes at least a name length and a marker, or sets the error flag, so the loop ends
// with the data even if the end marker never comes.
void AMF0Serializer::readMembers(Raz1Object* object) {
    while (!buffer_.error()) {
        Amf0Slot member;
        member.name = player_->raz1()->newString("$deleteMe");
        uint8_t marker = transferValue(member, Amf0Naming::Named);
        // Only the marker ends the list; an empty name before another marker is an ordinary
        // member. The error test drops a member whose value was cut short.
        if (marker == kAmf0ObjectEnd || buffer_.error())
            break;
        object->setMember(member.name, member.value, member.attributes);
    }
}

}  // namespace tuvo
