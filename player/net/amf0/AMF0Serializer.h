// AMF0Serializer: the base of every AMF0 coder of the player (the byte
// format is Amf0Format.h), and the coder of legacy values (Raz1Value and
// Raz1Object). A serializer whose buffer owns its bytes writes, one over
// foreign bytes reads, and every transfer writes or reads accordingly. The
// coder of script values (RazAMF0Writer, RazAMF0Reader) builds on it with
// its own transfers.
//
// Legacy values by marker, writing: integers and doubles 0, undefined 6,
// null 5, booleans 1, clip references 6 (a clip is not serialized), strings
// 2 (12 from 65536 UTF-8 bytes); an object met before in this table 7 and
// its index; a plain object 16 when its "constructor" (or else its
// "__constructor__") is a class registered under a name, else 3; an array
// 10 when strict arrays are asked for and every enumerable member name is
// digits only, else 8; a date 11; an XML document 15 with its string form;
// a wrapper of a script value what transferScriptObject writes (undefined
// here); any other kind 13. A member list holds the object's own
// enumerable members in property order, then those of its prototypes, each
// name once (the running movie's case rule), function values left out.
//
// Reading: 0 a number, 1 a boolean, 2, 4 and 12 a string in the running
// movie's encoding, 3 a new Object, 16 an Object of the registered class
// (its "constructor" set, its prototype the class's "prototype", the class
// function called on it once its members are in), 8 and 10 a new Array, 11
// a new Date, 15 a new XML document parsed from the text, 7 the table's
// object (undefined past its end), 5 null; 6, 13 and markers this format
// does not know undefined. Objects, typed objects and arrays take the next
// table index before their contents; dates and XML take none.
//
// Hostile input: a read past the end sets the buffer's error flag and ends
// every loop with what was read so far; counts are never trusted for
// allocation; nesting deeper than kAmf0MaxDepth, and marker 17 (an AMF3
// value this coder cannot skip), fail the buffer. Writing refuses a value
// nested deeper than kAmf0MaxDepth or one whose bytes pass the write limit:
// failed() is set and the bytes are not to be sent.
//
// A serializer serves one message or file on one thread (the player's main
// thread), inside a player entry; its reference table is only valid for
// that time; its table of legacy objects is held from a root of the
// collector wherever the serializer lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "player/legacy/Raz1Value.h"
#include "player/net/amf0/AMF0OutputBuffer.h"
#include "vm/gc/RootedFields.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class CorePlayer;
class GC;
class Raz1Object;

// How arrays are written: always as ECMA arrays (marker 8), or, when every
// enumerable member is an index, as strict arrays (marker 10; the callers
// that write remoting calls ask for it). Reading accepts both either way.
enum class Amf0Arrays { Ecma, StrictWhenDense };
// A value of a member list comes after its name; an element or a lone
// value has none.
enum class Amf0Naming : uint8_t { Unnamed, Named };

// A member record of the legacy object model: its name (an interned string;
// read names are stored here) and its value, and the attributes a read
// member is stored with.
struct Amf0Slot {
    Raz1Value name;
    Raz1Value value;
    uint32_t attributes = 0;
};

class AMF0Serializer {
public:
    // Writing, into a buffer of its own (sizes that script chose beyond the
    // buffer's limit are a script error of gc's core when gc is given).
    AMF0Serializer(CorePlayer* player, Amf0Arrays arrays, GC* gc = nullptr);
    // Reading bytes that outlive the serializer (not copied).
    AMF0Serializer(CorePlayer* player, const uint8_t* bytes, size_t length, Amf0Arrays arrays);
    virtual ~AMF0Serializer();
    AMF0Serializer(const AMF0Serializer&) = delete;
    AMF0Serializer& operator=(const AMF0Serializer&) = delete;

    AMF0OutputBuffer& buffer() { return buffer_; }
    bool isWriting() const { return buffer_.ownsBytes(); }
    CorePlayer* player() const { return player_; }
    Amf0Arrays arrays() const { return arrays_; }
    // Empties the reference table: values written after it are independent
    // of those before (several values of one stream).
    virtual void clearReferences();

    // ---- legacy values ----
    // One value, after its member name when Named (the name comes before
    // the marker); reading stores name and value into the slot. The
    // marker written or read (9 ends a member list; a read at the buffer's
    // end answers 9 too).
    uint8_t transferValue(Amf0Slot& slot, Amf0Naming naming);
    // Writes a value; the marker written. clearAfter empties the table
    // afterwards.
    uint8_t writeValue(Raz1Value value, bool clearAfter = false);
    void putValue(Raz1Value value, bool clearAfter = false) { writeValue(value, clearAfter); }
    // A member's name and value.
    uint8_t transferMember(Amf0Slot& member, bool clearAfter = false);
    // Reads one value (undefined at the end or after an error).
    Raz1Value readValue(uint8_t* marker = nullptr);
    // Writing: whether a value was refused (too deep, or past the limit).
    bool failed() const { return failed_; }
    // Writing: the most bytes the output may take (it fails beyond).
    void setWriteLimit(size_t bytes) { writeLimit_ = bytes; }

protected:
    // A wrapper of a script value (kind 39) when writing, marker 17 when
    // reading. This class writes undefined, so that a member list stays
    // whole, and fails a read (it cannot skip the AMF3 value).
    virtual uint8_t transferScriptObject(Amf0Slot& slot);

private:
    uint8_t writeLegacy(Raz1Value value);
    void writeMembers(Raz1Object* object);
    void writeStrictElements(Raz1Object* array);
    uint8_t writeMarker(uint8_t marker);
    bool enterWritten(Raz1Object* object);
    void readLegacy(Amf0Slot& slot, uint8_t marker);
    Raz1Value readString(Amf0Length kind);
    Raz1Value readName();
    void readMembers(Raz1Object* object);
    void enterRead(Raz1Object* object);
    bool overLimit();

    CorePlayer* player_;
    AMF0OutputBuffer buffer_;
    Amf0Arrays arrays_;
    // The legacy reference table: an object of the player's (made on first
    // use) holding every object entered, and the index of each written one.
    // It is held from a root, so that its objects stay alive wherever the
    // serializer lives.
    struct LegacyTable {
        RCMember<Raz1Object> table;
    };
    Raz1Object* table() const;
    Raz1Object* madeTable();
    std::optional<RootedFields<LegacyTable>> table_;
    uint32_t tableCount_ = 0;
    std::unordered_map<const Raz1Object*, uint32_t> written_;
    uint32_t depth_ = 0;
    size_t writeLimit_ = AMF0OutputBuffer::kMaxCapacity / 2;
    bool failed_ = false;
};

}  // namespace tuvo
