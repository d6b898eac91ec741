// An AMF0 buffer as the VM's data sink or source, so that the AMF3 coders
// (and the typed operations of DataWriter and DataReader) write into and
// read from the same bytes as the AMF0 coder around them (marker 17, the
// AMF3 members of a shared-object file).
#pragma once

#include <cstring>

#include "player/net/amf0/AMF0OutputBuffer.h"
#include "vm/builtins/DataReader.h"

namespace tuvo {

class Amf0BufferSink final : public DataWriter {
public:
    Amf0BufferSink(Toplevel* toplevel, AMF0OutputBuffer& buffer) : toplevel_(toplevel), buffer_(buffer) {}
    Toplevel* toplevel() const override { return toplevel_; }
    void write(const void* source, uint32_t n) override { buffer_.pushBytes(source, n); }

private:
    Toplevel* toplevel_;
    AMF0OutputBuffer& buffer_;
};

// Reads at the buffer's position; a read past the end raises EOFError 2030
// (the AMF3 reader's own rule) without moving.
class Amf0BufferSource final : public DataReader {
public:
    Amf0BufferSource(Toplevel* toplevel, AMF0OutputBuffer& buffer) : toplevel_(toplevel), buffer_(buffer) {}
    Toplevel* toplevel() const override { return toplevel_; }
    uint32_t available() override {
        size_t n = buffer_.error() ? 0 : buffer_.remaining();
        return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n);
    }
    void read(void* destination, uint32_t n) override {
        if (n > available())
            throwEndOfFile();
        std::memcpy(destination, buffer_.bytes() + buffer_.position(), n);
        buffer_.seek(buffer_.position() + n);
    }
    bool rewindable() const override { return true; }
    void rewind(uint32_t n) override { buffer_.seek(buffer_.position() - n); }

private:
    Toplevel* toplevel_;
    AMF0OutputBuffer& buffer_;
};

}  // namespace tuvo
