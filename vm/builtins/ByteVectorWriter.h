// A DataWriter that appends to a growing byte vector (a value serialized
// whole before it is sent or stored; read back with a ByteSpanReader).
#pragma once

#include <cstdint>
#include <vector>

#include "vm/builtins/DataReader.h"

namespace tuvo {

class ByteVectorWriter final : public DataWriter {
public:
    ByteVectorWriter(Toplevel* toplevel, std::vector<uint8_t>& out) : toplevel_(toplevel), out_(out) {}
    Toplevel* toplevel() const override { return toplevel_; }
    void write(const void* source, uint32_t n) override {
        auto* p = static_cast<const uint8_t*>(source);
        out_.insert(out_.end(), p, p + n);
    }

private:
    Toplevel* toplevel_;
    std::vector<uint8_t>& out_;
};

}  // namespace tuvo
