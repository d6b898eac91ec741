/*
 * Cuts appended FLV bytes into messages, keeping its place between calls so that input may break
 * off anywhere. A matching probe leaves a skip count, which readMessage works off before gathering
 * a tag over as many calls as it needs. Both advance the shared queue, whose consumed count gives
 * seek points their positions.
 */
#include "player/net/netstream/FlvTagReader.h"

#include <algorithm>
#include <cstring>

#include "player/media/FlvTags.h"

namespace tuvo {

namespace {

uint32_t readU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

// Pointers taken from next() are invalid afterwards; consumed stays, so seek positions hold.
void AppendedBytes::compact() {
    bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(read));
    bytes.shrink_to_fit();
    read = 0;
}

void FlvTagReader::probe(bool* enough, bool* matches) {
    *enough = queue_.available() >= kFlvHeaderBytes;
    *matches = false;
    if (!*enough)
        return;
    const uint8_t* h = queue_.next();
    uint32_t dataOffset = readU32(h + 5);
    // An offset inside the header itself is not an FLV file: taken as it
    // stands it would skip most of the address space.
    if (std::memcmp(h, "FLV", 3) != 0 || dataOffset < kFlvHeaderBytes)
        return;
    *matches = true;
    queue_.take(kFlvHeaderBytes);
    // A data offset of 9 gives 0 + 4: only the size field before the first tag.
    skip_ = uint64_t(dataOffset) - kFlvHeaderBytes + kPreviousTagSizeBytes;
}

std::unique_ptr<MediaMessage> FlvTagReader::readMessage() {
    if (skip_ > 0) {
        // All or nothing, as the format's readers do.
        if (queue_.available() < skip_)
            return nullptr;
        queue_.take(size_t(skip_));
        skip_ = 0;
    }
    if (!assembling_) {
        if (queue_.available() < size_t(MediaMessage::kHeaderBytes))
            return nullptr;
        tagPosition_ = queue_.consumed;
        const uint8_t* h = queue_.next();
        assembling_ = MediaMessage::fromTagHeader(h);
        payloadWanted_ = uint32_t(h[1]) << 16 | uint32_t(h[2]) << 8 | h[3];
        queue_.take(MediaMessage::kHeaderBytes);
    }
    size_t take = std::min<size_t>(queue_.available(), payloadWanted_ - assembling_->length());
    if (take > 0) {
        assembling_->append(queue_.next(), take);
        queue_.take(take);
    }
    if (assembling_->length() < payloadWanted_)
        return nullptr;
    // Left to the next call, so a finished tag need not wait for its trailing size field.
    skip_ = kPreviousTagSizeBytes;
    std::unique_ptr<MediaMessage> m = std::move(assembling_);
    if (seekPoint_) {
        bool video = m->type() == kMessageVideo;
        bool key = video && m->length() > 0 && (m->payload()[0] >> 4) == kFlvKeyFrame;
        // seenVideo_ changes only afterwards, so the first video tag is reported even if not a key
        // frame.
        if (!seenVideo_ || key)
            seekPoint_(m->timestamp() / 1000.0, double(tagPosition_));
        seenVideo_ = seenVideo_ || video;
    }
    return m;
}

// Drops a half-read tag but keeps seenVideo_.
void FlvTagReader::reset() {
    skip_ = 0;
    assembling_.reset();
    payloadWanted_ = 0;
}

}  // namespace tuvo
