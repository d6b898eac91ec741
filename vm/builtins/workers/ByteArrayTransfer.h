// How a ByteArray travels to another worker. A shareable array sends its
// very block: the receiver gets a ByteArray of its own VM over the same
// bytes, and both see every change. Any other array sends a copy of its
// bytes. Each receiving Toplevel keeps one object per shared block (and
// per copy), so sending the same shareable array twice yields the same
// object, and sending it back yields the sender's own.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/builtins/AtomicRefObject.h"
#include "vm/builtins/ByteBufferBlock.h"
#include "vm/builtins/workers/ChannelValue.h"

namespace tuvo {

class ByteArrayObject;

class ByteArrayTransfer final : public ChannelValue {
public:
    // On the sender's thread; registers the sending object in its
    // Toplevel under the block (shared) or the transfer's id (copy).
    static ByteArrayTransfer* fromArray(Toplevel* sender, ByteArrayObject* array);
    ~ByteArrayTransfer() override;
    ScriptValue toValue(Toplevel* receiver) override;

    bool shared() const { return block_ != nullptr; }
    uint64_t id() const { return id_; }

private:
    ByteArrayTransfer() = default;

    ByteBufferBlock* block_ = nullptr;  // counted; the shared block
    std::vector<uint8_t> copy_;         // the copied bytes otherwise
    uint64_t id_ = 0;
};

}  // namespace tuvo
