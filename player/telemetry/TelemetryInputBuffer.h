// What the profiler sent a session and it has not read yet: the bytes as
// they arrived, and the reader that numbers their strings and class
// descriptors for the session's whole life. Values are taken one at a
// time; a value that is not all there yet waits for its rest, and input
// that cannot be read (malformed, or more waiting than kMaxPendingInput)
// breaks the buffer for good: nothing more is read from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "player/telemetry/TlmReader.h"

namespace tuvo {

class TelemetryInputBuffer {
public:
    static constexpr size_t kMaxPendingInput = 1u << 20;

    // Keeps the bytes; false when they do not fit beside what waits (the
    // caller may read what is complete and try again).
    bool append(const uint8_t* bytes, size_t length);
    // The next top-level value; false when none is complete (or the
    // buffer is broken).
    bool readRequest(std::shared_ptr<TlmReadValue>* out);
    // The bytes waiting to be read.
    size_t bytesWaiting() const { return bytes_.size() - readPos_; }
    bool broken() const { return broken_; }
    // Drops what waits and reads nothing more.
    void breakInput();

private:
    TlmReader reader_;
    std::vector<uint8_t> bytes_;
    size_t readPos_ = 0;
    bool broken_ = false;
};

}  // namespace tuvo
