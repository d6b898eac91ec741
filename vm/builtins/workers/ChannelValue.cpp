#include "vm/builtins/workers/ChannelValue.h"

#include <cstring>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/Amf3Writer.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/ByteSpanReader.h"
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

// AMF3 into a growing vector (read back with a ByteSpanReader).
class VectorWriter final : public DataWriter {
public:
    VectorWriter(Toplevel* toplevel, std::vector<uint8_t>& out) : toplevel_(toplevel), out_(out) {}
    Toplevel* toplevel() const override { return toplevel_; }
    void write(const void* source, uint32_t n) override {
        auto* p = static_cast<const uint8_t*>(source);
        out_.insert(out_.end(), p, p + n);
    }

private:
    Toplevel* toplevel_;
    std::vector<uint8_t>& out_;
};

bool isInstanceOf(Toplevel* toplevel, ScriptObject* o, uint32_t classNumber) {
    Traits* t = toplevel->core()->builtinClassTraits(classNumber);
    return t && o->traits()->isSubtypeOf(t);
}

}  // namespace

ScriptValue SerializedChannelValue::toValue(Toplevel* receiver) {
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
    if (ScriptObject* o = isObjectValue(value) ? objectOf(value) : nullptr) {
        if (isInstanceOf(sender, o, kClassByteArray))
            return ByteArrayTransfer::fromArray(sender, static_cast<ByteArrayObject*>(o));
        if (isInstanceOf(sender, o, kClassMutex))
            return mutexChannelValue(static_cast<MutexObject*>(o));
        if (isInstanceOf(sender, o, kClassCondition))
            return conditionChannelValue(static_cast<ConditionObject*>(o));
    }
    std::vector<uint8_t> bytes;
    VectorWriter writer(sender, bytes);
    writeObjectValue(sender, writer, value);
    return new SerializedChannelValue(std::move(bytes));
}

}  // namespace tuvo
