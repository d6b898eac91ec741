// The reader of FLV bytes a script appends: it recognises the file header,
// then cuts the bytes that follow into tags, one MediaMessage each (a tag
// split across appends is completed by later ones). The bytes live in the
// feeder's queue; the reader only consumes them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "player/media/MediaMessage.h"

namespace tuvo {

// The bytes appended and not yet read, and how many were read since the
// last new beginning (the byte positions of seek points).
struct AppendedBytes {
    std::vector<uint8_t> bytes;
    size_t read = 0;
    uint64_t consumed = 0;

    size_t available() const { return bytes.size() - read; }
    const uint8_t* next() const { return bytes.data() + read; }
    void take(size_t count) {
        read += count;
        consumed += count;
    }
    // Keeps only the unread bytes.
    void compact();
    void clear() {
        bytes.clear();
        read = 0;
    }
};

class FlvTagReader {
public:
    static constexpr uint32_t kFlvHeaderBytes = 9;
    static constexpr uint32_t kPreviousTagSizeBytes = 4;

    // A seek point: the tag's time in seconds and its byte position.
    using SeekPoint = std::function<void(double seconds, double position)>;

    explicit FlvTagReader(AppendedBytes& queue) : queue_(queue) {}
    void setSeekPoint(SeekPoint seekPoint) { seekPoint_ = std::move(seekPoint); }

    // enough: the header's bytes are there; matches: they begin an FLV file
    // whose data offset lies beyond the header. A matching header is
    // consumed and the bytes up to the first tag are skipped next.
    void probe(bool* enough, bool* matches);
    // The next complete tag, or null when its bytes are not all there.
    // Until the first video tag every tag is a seek point, after it every
    // key frame.
    std::unique_ptr<MediaMessage> readMessage();
    // The next bytes begin a tag.
    void reset();
    // Forgets the file: the next one's seek points start again.
    void restart() {
        reset();
        seenVideo_ = false;
    }

private:
    AppendedBytes& queue_;
    SeekPoint seekPoint_;
    uint64_t skip_ = 0;
    std::unique_ptr<MediaMessage> assembling_;
    uint32_t payloadWanted_ = 0;
    uint64_t tagPosition_ = 0;
    bool seenVideo_ = false;
};

}  // namespace tuvo
