// The bytes a script appends to a NetStream in data generation mode: the
// feeder finds the FLV header, cuts the bytes that follow into tags (a tag
// split across appends is completed by later ones), rebases their
// timestamps after a reset and hands each complete tag on as a
// MediaMessage. Unrecognised data ends the feeder until the next
// "resetBegin". Bytes left unread stay here, and only those.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "player/media/MediaMessage.h"

namespace tuvo {

class AppendBytesFeeder {
public:
    static constexpr uint32_t kFlvHeaderBytes = 9;
    static constexpr uint32_t kPreviousTagSizeBytes = 4;

    // Where complete messages go.
    using Sink = std::function<void(std::unique_ptr<MediaMessage>)>;
    // A seek point: the tag's time in seconds and its byte position.
    using SeekPoint = std::function<void(double seconds, double position)>;

    void setSink(Sink sink) { sink_ = std::move(sink); }
    void setSeekPoint(SeekPoint seekPoint) { seekPoint_ = std::move(seekPoint); }

    void append(const uint8_t* bytes, size_t count);
    // newBeginning: "resetBegin" (a header comes first); otherwise
    // "resetSeek" (tags go on; the next one's time becomes startMs).
    void reset(bool newBeginning, int32_t startMs);
    // "endSequence": an H.264 stream's end of sequence and an empty audio
    // message at the last time, once until the next reset; true when it ran.
    bool endSequence();
    bool ended() const { return ended_; }
    // Bytes consumed since the last new beginning.
    uint64_t consumed() const { return consumed_; }

private:
    // One message, or null when the bytes for one are not all there.
    std::unique_ptr<MediaMessage> readMessage();
    void emit(std::unique_ptr<MediaMessage> m);
    size_t available() const { return bytes_.size() - read_; }

    Sink sink_;
    SeekPoint seekPoint_;
    std::vector<uint8_t> bytes_;
    size_t read_ = 0;
    uint64_t consumed_ = 0;
    bool searching_ = true;
    bool ended_ = false;
    bool busy_ = false;
    uint64_t skip_ = 0;
    std::unique_ptr<MediaMessage> assembling_;
    uint32_t payloadWanted_ = 0;
    uint64_t tagPosition_ = 0;
    bool seenVideo_ = false;
    int32_t startTime_ = 0;
    int64_t base_ = 0;
    bool firstMessage_ = true;
    uint32_t lastTimestamp_ = 0;
    uint8_t lastVideoCodec_ = 0;
    uint32_t lastVideoStream_ = 0;
    bool endSent_ = false;
};

}  // namespace tuvo
