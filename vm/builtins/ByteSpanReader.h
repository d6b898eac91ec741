// ByteSpanReader: a DataReader over bytes held elsewhere (a message's
// serialized value, a record of a movie), for reading one value through
// the object coders without copying the bytes into a ByteArray. The bytes
// must outlive the reader.
#pragma once

#include <cstdint>
#include <cstring>

#include "vm/builtins/DataReader.h"

namespace tuvo {

class ByteSpanReader final : public DataReader {
public:
    ByteSpanReader(Toplevel* toplevel, const uint8_t* bytes, size_t length)
        : toplevel_(toplevel), bytes_(bytes), length_(length) {}
    Toplevel* toplevel() const override { return toplevel_; }
    uint32_t available() override {
        size_t left = length_ - position_;
        return left > UINT32_MAX ? UINT32_MAX : uint32_t(left);
    }
    void read(void* destination, uint32_t n) override {
        if (available() < n)
            throwEndOfFile();
        if (n)
            std::memcpy(destination, bytes_ + position_, n);
        position_ += n;
    }

private:
    Toplevel* toplevel_;
    const uint8_t* bytes_;
    size_t length_;
    size_t position_ = 0;
};

}  // namespace tuvo
