// A media message in the layout of an FLV tag: the type (8 audio, 9 video,
// 18 AMF0 data, 15 AMF3 data, ...), a 24-bit payload length, a timestamp
// in milliseconds (24 bits and an extension byte holding bits 24 to 31), a
// 24-bit stream id, and the payload (an audio payload starts with its
// sound header, a video payload with its frame type and codec).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace tuvo {

// Message types.
enum MediaMessageType : uint8_t {
    kMessageAudio = 8,
    kMessageVideo = 9,
    kMessageDataAmf3 = 15,
    kMessageDataAmf0 = 18,
    kMessageAudioAggregate = 40,  // the encrypted forms of FLV tags
    kMessageVideoAggregate = 41,
    kMessageDataAggregate = 50,
};

class MediaMessage {
public:
    static constexpr int32_t kHeaderBytes = 11;
    static constexpr uint32_t kMaxPayload = 0xffffff;

    explicit MediaMessage(uint8_t type = 0, uint32_t capacity = 0) : type_(type) { payload_.reserve(capacity); }
    virtual ~MediaMessage() = default;

    // A message of the 11 bytes of an FLV tag header (type, length,
    // timestamp, extension, stream id); the payload is added after.
    static std::unique_ptr<MediaMessage> fromTagHeader(const uint8_t header[kHeaderBytes]);
    std::unique_ptr<MediaMessage> clone() const { return std::make_unique<MediaMessage>(*this); }

    uint8_t type() const { return type_; }
    void setType(uint8_t type) { type_ = type; }
    uint32_t timestamp() const { return timestamp_; }
    void setTimestamp(uint32_t ms) { timestamp_ = ms; }
    // The start of a sound message's sound that is decoded but not heard
    // (it comes before its MP4 track's presentation), in microseconds.
    uint32_t leadingSkipUs() const { return leadingSkipUs_; }
    // A copy a seek inside a stream's buffer put before where it landed
    // (a configuration or metadata, at the seek's time).
    bool movedBySeek() const { return movedBySeek_; }
    void setMovedBySeek(bool moved) { movedBySeek_ = moved; }
    void setLeadingSkipUs(uint32_t us) { leadingSkipUs_ = us; }
    uint32_t streamId() const { return streamId_ & 0xffffff; }
    void setStreamId(uint32_t id) { streamId_ = id & 0xffffff; }

    const uint8_t* payload() const { return payload_.data(); }
    uint8_t* payload() { return payload_.data(); }
    uint32_t length() const { return uint32_t(payload_.size()); }
    // Grows (zero-filled) or cuts the payload; false past the 24-bit
    // length.
    bool setLength(uint32_t length);
    bool append(const uint8_t* bytes, size_t count);
    // The 11 header bytes of the message as an FLV tag.
    void tagHeader(uint8_t out[kHeaderBytes]) const;

    bool isAudio() const { return type_ == kMessageAudio || type_ == kMessageAudioAggregate; }
    bool isVideo() const { return type_ == kMessageVideo || type_ == kMessageVideoAggregate; }
    bool isData() const { return type_ == kMessageDataAmf0 || type_ == kMessageDataAmf3 || type_ == kMessageDataAggregate; }

    MediaMessage(const MediaMessage&) = default;
    MediaMessage& operator=(const MediaMessage&) = default;

private:
    uint8_t type_;
    uint32_t timestamp_ = 0;
    uint32_t streamId_ = 0;
    uint32_t leadingSkipUs_ = 0;
    bool movedBySeek_ = false;
    std::vector<uint8_t> payload_;
};

}  // namespace tuvo
