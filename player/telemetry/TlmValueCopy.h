// Copies one self-contained AMF3 value (its own string, class and object
// tables, as the VM's object coder writes it) into a telemetry stream,
// whose tables run for the whole session: strings go through the stream's
// string table, class descriptors are written inline each time (only
// reserving their index) and object references are renumbered to the
// stream's indexes. undefined becomes null, float values and float vectors
// become doubles. The value is checked whole before a byte is written: a
// malformed one, an externalizable object or nesting deeper than kMaxDepth
// is written as null instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tuvo {

class TlmWriter;

constexpr int32_t kTlmCopyMaxDepth = 256;

// True when the value was copied; false when null was written instead.
bool copyAmf3Value(TlmWriter& out, const uint8_t* bytes, size_t length);

// A read position in a run of AMF3 values that share one string, class
// and object table (as one writer wrote them), from which values are
// copied one after another into a telemetry stream. A copy of a cursor
// reads on independently from the same place.
class TlmValueCursor {
public:
    TlmValueCursor(const uint8_t* bytes, size_t length);
    ~TlmValueCursor();
    TlmValueCursor(const TlmValueCursor& other);
    TlmValueCursor& operator=(const TlmValueCursor& other);

    bool atEnd() const;
    // Takes the string value at the cursor (06, or 01 read as the empty
    // string) without writing it anywhere; false (the cursor unmoved) when
    // the next value is no string or runs past the end.
    bool readString(std::string* out);

private:
    friend uint32_t copyValues(TlmValueCursor& in, TlmWriter& out, uint32_t count);
    class Copy;
    std::unique_ptr<Copy> copy_;
};

// Copies up to count values from the cursor to the writer, each checked
// whole before a byte of it is written; stops at the first value that is
// malformed or runs past the end (the cursor stays before it). The number
// copied.
uint32_t copyValues(TlmValueCursor& in, TlmWriter& out, uint32_t count);

}  // namespace tuvo
