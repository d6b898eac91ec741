/*
 * Turns a script value into a form that can leave its VM and back again. makeChannelValue picks
 * the form by the value's tag, then by the object's class, and falls back to serialization; the
 * toValue of the chosen class rebuilds the value in the receiver.
 */
#include "vm/builtins/workers/ChannelValue.h"

#include <cstring>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/Amf3Writer.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/ByteSpanReader.h"
#include "vm/builtins/ByteVectorWriter.h"
#include "vm/builtins/workers/ByteArrayTransfer.h"
#include "vm/builtins/workers/MutexObject.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

class IntegerChannelValue final : public ChannelValue {
public:
    explicit IntegerChannelValue(int64_t v) : value_(v) {}
    ScriptValue toValue(Toplevel*) override { return integerToValue(value_); }

private:
    int64_t value_;
};

class DoubleChannelValue final : public ChannelValue {
public:
    explicit DoubleChannelValue(double v) : value_(v) {}
    // The receiver's own core makes the value, so nothing of the sender's VM is handed over.
    ScriptValue toValue(Toplevel* receiver) override { return receiver->core()->doubleToValue(value_); }

private:
    double value_;
};

class BooleanChannelValue final : public ChannelValue {
public:
    explicit BooleanChannelValue(bool v) : value_(v) {}
    ScriptValue toValue(Toplevel*) override { return boolToValue(value_); }

private:
    bool value_;
};

// A class whose traits are not available counts as no match.
bool isInstanceOf(Toplevel* toplevel, ScriptObject* o, uint32_t classNumber) {
    Traits* t = toplevel->core()->builtinClassTraits(classNumber);
    return t && o->traits()->isSubtypeOf(t);
}

}  // namespace

ScriptValue SerializedChannelValue::toValue(Toplevel* receiver) {
    // Each call starts a new reader at the first byte, so repeated calls give separate copies.
    ByteSpanReader reader(receiver, bytes_.data(), bytes_.size());
    return readObjectValue(receiver, reader);
}

ChannelValue* makeChannelValue(Toplevel* sender, ScriptValue value) {
    switch (valueTag(value)) {
    case kTagInteger:
        return new IntegerChannelValue(integerPayload(value));
    case kTagDouble:
        return new DoubleChannelValue(numberOf(value));
    case kTagBoolean:
        return new BooleanChannelValue(booleanOf(value));
    default:
        break;
    }
    // undefined and float values travel as nothing and arrive as undefined.
    if (valueTag(value) == kTagSpecial && value >= 4)
        return nullptr;
    // These classes must be caught before the general path, which would serialize them instead of
    // sharing their state. Strings, null and other objects go on to it.
    if (ScriptObject* o = isObjectValue(value) ? objectOf(value) : nullptr) {
        if (isInstanceOf(sender, o, kClassByteArray))
            return ByteArrayTransfer::fromArray(sender, static_cast<ByteArrayObject*>(o));
        if (isInstanceOf(sender, o, kClassMutex))
            return mutexChannelValue(static_cast<MutexObject*>(o));
        if (isInstanceOf(sender, o, kClassCondition))
            return conditionChannelValue(static_cast<ConditionObject*>(o));
    }
    std::vector<uint8_t> bytes;
    ByteVectorWriter writer(sender, bytes);
    writeObjectValue(sender, writer, value);
    // The channel value is created only after writing has finished, so a script error in the
    // writer leaves no half-filled one behind.
    return new SerializedChannelValue(std::move(bytes));
}

}  // namespace tuvo
