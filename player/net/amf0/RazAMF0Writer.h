// RazAMF0Writer: writes script values as AMF0 (Amf0Format.h), or, for an
// owner whose object encoding is 3, as marker 17 and an AMF3 value: the
// coder of shared-object members and of what connections and streams send.
//
// Markers by value: undefined 6, null 5, Boolean 1, int and Number 0,
// String 2 (or 12 from 65536 UTF-8 bytes), a function or a MovieClip 6, a
// namespace or anything else that is no object 13; an object met before in
// this message 7 and its index; an XMLDocument 15 with its text, a Date 11,
// an Array 10 (strict, when asked for and every enumerable member whose
// value is no function is an index) or 8, an instance of Object itself 3,
// any other object 16 with its class alias, or 3 when it has none.
//
// An object's body: the class's declared members in the order AMF3 writes
// them (SerializedMembers), then, for a dynamic class, its dynamic members
// (through ObjectEncoding.dynamicPropertyWriter when one is set), function
// values left out, then the empty name and marker 9.
//
// A name is a u16 string: a name of 65536 UTF-8 bytes or more cannot be
// written with a length that matches and is refused with ArgumentError
// 1508 ("name"), so no reader meets a length that lies.
//
// It keeps the objects it has entered alive (script code run by getters
// cannot free one and let another reuse its identity) through an array held
// from a root, wherever the writer lives. Errors of getters and of the
// dynamic property writer pass out; bytes already written stay.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "player/net/amf0/AMF0Serializer.h"
#include "player/net/amf0/Amf0BufferStreams.h"
#include "vm/builtins/DynamicPropertySink.h"
#include "vm/builtins/FirstAppearanceTable.h"
#include "vm/builtins/PublicMembers.h"
#include "vm/core/ScriptValue.h"
#include "vm/gc/RootedFields.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class Amf3Writer;
class ArrayObject;
class ExecCore;
class PlayerTopScope;
class ScriptObject;
class String;
class Traits;

class RazAMF0Writer final : public AMF0Serializer, public DynamicPropertySink {
public:
    // objectEncoding: the owner's (0 or 3) for writeOwnedValue.
    RazAMF0Writer(PlayerTopScope* toplevel, uint32_t objectEncoding, Amf0Arrays arrays);
    ~RazAMF0Writer() override;

    PlayerTopScope* toplevel() const { return toplevel_; }
    uint32_t ownerObjectEncoding() const { return objectEncoding_; }

    // A value as the owner sends it: AMF0 below encoding 3, else marker 17
    // and the AMF3 value. The marker written first.
    uint8_t writeOwnedValue(ScriptValue value);
    // A value in AMF0; the marker written.
    uint8_t writeScriptValue(ScriptValue value);
    // The members of an object and the end (no marker, no table entry).
    void writeObjectBody(ScriptObject* object);
    // u16 length and UTF-8 (ArgumentError 1508 "name" from 64 KiB).
    void writeStringBody(String* s);
    // u32 length and UTF-8.
    void writeLongStringBody(String* s);
    // A member of a list: name, then value.
    void writeMember(String* name, ScriptValue value);
    // The DynamicPropertyOutput's write (TypeError 2007 for a null name).
    void writeDynamicProperty(String* name, ScriptValue value) override;

    // The AMF3 part, over the same bytes (made on first use): its string,
    // object and traits tables run over the whole message.
    Amf3Writer& amf3();
    // Empties the AMF0 table and drops the AMF3 part's tables.
    void clearReferences() override;

private:
    // True when o was entered before (its reference is written).
    bool writeReference(ScriptObject* o);
    uint8_t writeArray(ScriptObject* array);
    bool isFunction(ScriptValue v) const;
    const SerializedMembers& membersOf(Traits* t);
    void writeDynamicMembers(ScriptObject* o);

    PlayerTopScope* toplevel_;
    ExecCore* core_;
    uint32_t objectEncoding_;
    Amf0BufferSink sink_;
    std::unique_ptr<Amf3Writer> amf3_;
    struct SameAddress {
        bool operator()(const void* a, const void* b) const { return a == b; }
    };
    FirstAppearanceTable<ScriptObject*, SameAddress> objects_;
    // Holds every object entered in the table, in a root: they stay alive
    // wherever the writer lives.
    struct Tables {
        RCMember<ArrayObject> held;
    };
    RootedFields<Tables> tables_;
    std::unordered_map<Traits*, SerializedMembers> members_;
    Traits* objectTraits_;
    Traits* dateTraits_;
    Traits* movieClipTraits_;
    Traits* xmlDocumentTraits_;
};

}  // namespace tuvo
