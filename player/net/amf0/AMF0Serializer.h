// AMF0Serializer: the base of every AMF0 coder of the player (the byte
// format is Amf0Format.h). A serializer whose buffer owns its bytes writes,
// one over foreign bytes reads. This class carries what every coder
// shares: the buffer, the player and the rule for arrays; the coder of
// script values (RazAMF0Writer, RazAMF0Reader) builds on it.
//
// A serializer serves one message or file on one thread (the player's main
// thread); its reference table is only valid for that time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/net/amf0/AMF0OutputBuffer.h"

namespace tuvo {

class CorePlayer;
class GC;

// How arrays are written: always as ECMA arrays (marker 8), or, when every
// enumerable member is an index, as strict arrays (marker 10; the callers
// that write remoting calls ask for it). Reading accepts both either way.
enum class Amf0Arrays { Ecma, StrictWhenDense };

class AMF0Serializer {
public:
    // Writing, into a buffer of its own (sizes that script chose beyond the
    // buffer's limit are a script error of gc's core when gc is given).
    AMF0Serializer(CorePlayer* player, Amf0Arrays arrays, GC* gc);
    // Reading bytes that outlive the serializer (not copied).
    AMF0Serializer(CorePlayer* player, const uint8_t* bytes, size_t length, Amf0Arrays arrays);
    virtual ~AMF0Serializer() = default;
    AMF0Serializer(const AMF0Serializer&) = delete;
    AMF0Serializer& operator=(const AMF0Serializer&) = delete;

    AMF0OutputBuffer& buffer() { return buffer_; }
    bool isWriting() const { return buffer_.ownsBytes(); }
    CorePlayer* player() const { return player_; }
    Amf0Arrays arrays() const { return arrays_; }
    // Empties the reference table: values written after it are independent
    // of those before (several values of one stream).
    virtual void clearReferences() {}

private:
    CorePlayer* player_;
    AMF0OutputBuffer buffer_;
    Amf0Arrays arrays_;
};

}  // namespace tuvo
