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

namespace tuvo {

class TlmWriter;

constexpr int32_t kTlmCopyMaxDepth = 256;

// True when the value was copied; false when null was written instead.
bool copyAmf3Value(TlmWriter& out, const uint8_t* bytes, size_t length);

}  // namespace tuvo
