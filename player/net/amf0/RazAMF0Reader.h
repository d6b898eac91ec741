// RazAMF0Reader: reads script values from AMF0 (Amf0Format.h): the coder
// of stored shared-object members and of what connections and streams
// receive.
//
// Values by marker: 0 a Number (an int when the double is an int32 other
// than -0), 1 a Boolean, 2 and 12 (and 4, a movie clip's name) a String (a
// leading UTF-8 byte-order mark dropped), 3 a new Object, 8 a new Array of
// the given length with the members that follow, 16 an instance of the
// class registered for the alias (Object when none), 5 null, 7 the value at
// that index of the table (undefined past its end), 10 an Array of the
// count values that follow, 11 a Date, 15 an XMLDocument of the text, 17
// the AMF3 value that follows; any other marker is undefined and carries
// nothing. Objects, arrays, dates and XML documents take the next table
// index before their contents.
//
// The input is untrusted. Reads that run past the end leave the buffer's
// error flag set and answer zeros and empty strings, so member and element
// loops end there with what was read so far; counts are never trusted for
// allocation. Members are stored as public properties; an error a store
// raises is written to the console and dropped. Nesting is bounded by the
// VM's stack check (its error passes out), as for the AMF3 reader, whose
// errors (an AMF3 value after marker 17) pass out too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "player/net/amf0/AMF0Serializer.h"
#include "player/net/amf0/Amf0BufferStreams.h"
#include "vm/core/ScriptValue.h"
#include "vm/gc/RootedFields.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class Amf3Reader;
class ArrayObject;
class ExecCore;
class PlayerTopScope;
class String;

class RazAMF0Reader final : public AMF0Serializer {
public:
    RazAMF0Reader(PlayerTopScope* toplevel, const uint8_t* bytes, size_t length);
    ~RazAMF0Reader() override;

    PlayerTopScope* toplevel() const { return toplevel_; }
    // One value; its marker in *marker when given.
    ScriptValue readScriptValue(uint8_t* marker = nullptr);
    // The members after an object's marker (3, 8 or 16) and its new object.
    ScriptValue readObjectBody(uint8_t marker);
    // A u16 string as an interned name (a leading UTF-8 byte-order mark
    // dropped): the member names of lists and shared-object files.
    String* readName();
    // The AMF3 part over the same bytes (made on first use).
    Amf3Reader& amf3();
    void clearReferences() override;

private:
    String* readText(Amf0Length kind);
    void enter(ScriptValue value);

    PlayerTopScope* toplevel_;
    ExecCore* core_;
    Amf0BufferSource source_;
    std::unique_ptr<Amf3Reader> amf3_;
    // The reference table, in a root: its objects stay alive wherever the
    // reader lives, through every collection of a long read.
    struct Tables {
        RCMember<ArrayObject> objects;
    };
    RootedFields<Tables> tables_;
};

}  // namespace tuvo
