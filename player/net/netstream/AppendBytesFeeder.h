// The bytes a script appends to a NetStream in data generation mode: the
// feeder keeps them until its tag reader (FlvTagReader) recognises the
// file and cuts them into tags, rebases the tags' timestamps after a reset
// and hands each complete tag on as a MediaMessage. Unrecognised data ends
// the feeder until the next "resetBegin". Bytes left unread stay here, and
// only those.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "player/media/MediaMessage.h"
#include "player/net/netstream/FlvTagReader.h"

namespace tuvo {

class AppendBytesFeeder {
public:
    // Where complete messages go.
    using Sink = std::function<void(std::unique_ptr<MediaMessage>)>;
    // A seek point: the tag's time in seconds and its byte position.
    using SeekPoint = FlvTagReader::SeekPoint;

    AppendBytesFeeder() : reader_(queue_) {}
    AppendBytesFeeder(const AppendBytesFeeder&) = delete;
    AppendBytesFeeder& operator=(const AppendBytesFeeder&) = delete;

    void setSink(Sink sink) { sink_ = std::move(sink); }
    void setSeekPoint(SeekPoint seekPoint) { reader_.setSeekPoint(std::move(seekPoint)); }

    void append(const uint8_t* bytes, size_t count);
    // Begin: "resetBegin" (a header comes first); Seek: "resetSeek" (tags
    // go on; the next one's time becomes startMs).
    enum class Reset : uint8_t { Seek, Begin };
    void reset(Reset kind, int32_t startMs);
    // "endSequence": an H.264 stream's end of sequence and an empty audio
    // message at the last time, once until the next reset; true when it ran.
    bool endSequence();
    bool ended() const { return ended_; }
    // Bytes consumed since the last new beginning.
    uint64_t consumed() const { return queue_.consumed; }

private:
    // One message, or null when the bytes for one are not all there.
    std::unique_ptr<MediaMessage> readMessage();
    void emit(std::unique_ptr<MediaMessage> m);

    Sink sink_;
    AppendedBytes queue_;
    FlvTagReader reader_;
    bool searching_ = true;
    bool ended_ = false;
    bool busy_ = false;
    int32_t startTime_ = 0;
    int64_t base_ = 0;
    bool firstMessage_ = true;
    uint32_t lastTimestamp_ = 0;
    uint8_t lastVideoCodec_ = 0;
    uint32_t lastVideoStream_ = 0;
    bool endSent_ = false;
};

}  // namespace tuvo
