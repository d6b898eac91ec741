// A value on its way from one worker to another. Workers share no
// collected objects: what crosses is a ChannelValue, allocated outside
// every heap, holding a plain copy (integers, doubles, booleans), the AMF3
// bytes of a serialized value, or a counted reference to a native record
// that several workers may hold (a mutex or condition state, a byte buffer,
// and at the player level a message channel or a worker record). It has one
// owner (a channel's queue slot or a shared property) and is deleted with
// it; toValue may run any number of times, each time in the receiving VM.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class Toplevel;

class ChannelValue {
public:
    virtual ~ChannelValue() = default;
    // The value in the receiving VM (called on the receiver's thread).
    virtual ScriptValue toValue(Toplevel* receiver) = 0;
};

// The VM's conversion of a sender's value (on the sender's thread): null
// for undefined and float values (they arrive as undefined); integers,
// doubles and booleans by value; ByteArray, Mutex and Condition objects by
// their kinds; everything else serialized with AMF3 (the writer's script
// errors reach the caller).
ChannelValue* makeChannelValue(Toplevel* sender, ScriptValue value);

// The AMF3 bytes of a value, read back as a fresh copy by each toValue.
class SerializedChannelValue final : public ChannelValue {
public:
    explicit SerializedChannelValue(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    ScriptValue toValue(Toplevel* receiver) override;
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    const std::vector<uint8_t> bytes_;  // written before publication, read-only after
};

}  // namespace tuvo
