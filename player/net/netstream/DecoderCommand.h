// What a stream hands its decoders: one sound or video message, a gap in
// the sound, or a change of format, as a reference-counted record; and the
// list the stream keeps them in: the commands the decoders have not taken
// yet (`pendingCommands`, list A only, in decoder order) and, as a back
// buffer, copies of the commands already fed, so that a seek inside what
// was fed can replay them into a fresh decoder (sound and gaps in list A,
// everything else in list B with the positions of its key frames).
//
// A command is shared between the lists and the thread that decodes it:
// addRef and release are atomic, and the command goes with its last
// reference (its message with it). The lists themselves are guarded by
// their owner's locks. Times are milliseconds.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "player/media/MediaMessage.h"

namespace tuvo {

enum DecoderCommandType : uint32_t {
    kCommandAudio = 8,
    kCommandVideo = 9,
    kCommandAudioGap = 10,
    kCommandAudioFormat = 11,
    kCommandVideoFormat = 12,
};

// The frame kinds: an FLV frame type of 1, 2 and 3 keeps its number, a
// generated key frame (4) and anything unknown is plain, and a sequence
// header or an H.264 end of sequence is a header.
enum DecoderFrameKind : uint32_t {
    kFramePlain = 0,
    kFrameKey = 1,
    kFrameInter = 2,
    kFrameDisposable = 3,
    kFrameHeader = 4,
};

// The command classes: how many header bytes of the payload a video
// decoder stage skips (1 plain, 5 H.264), and which audio needs a decoder
// of its own (2: AAC and format 13).
enum DecoderCommandClass : uint8_t {
    kClassAudioGap = 0,
    kClassPlain = 1,
    kClassAacAudio = 2,
    kClassAvcVideo = 5,
};

class DecoderCommand {
public:
    // A command of a message (type from the message, frame kind and class
    // from its first bytes); an empty sound message is an audio gap. The
    // command owns the message; its reference count is 1.
    static DecoderCommand* fromMessage(std::unique_ptr<MediaMessage> message);
    // A gap in the sound at a time (silence until sound comes again).
    static DecoderCommand* audioGap(int32_t timestampMs);
    // A change of format from a time on (kCommandAudioFormat or
    // kCommandVideoFormat): its one payload byte is the FLV header byte of
    // the new format (the sound header, or the video codec in the low
    // four bits).
    static DecoderCommand* formatChange(uint32_t type, int32_t timestampMs, uint8_t headerByte);

    DecoderCommand(const DecoderCommand&) = delete;
    DecoderCommand& operator=(const DecoderCommand&) = delete;

    void addRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
    // The last release deletes the command and its message.
    void release();
    int32_t refCount() const { return refCount_.load(std::memory_order_acquire); }

    uint32_t type() const { return type_; }
    int32_t timestamp() const { return timestamp_; }
    void setTimestamp(int32_t ms) { timestamp_ = ms; }
    uint32_t length() const { return length_; }
    uint32_t frameKind() const { return frameKind_; }
    uint8_t commandClass() const { return commandClass_; }
    bool ownsPayload() const { return ownsPayload_; }
    const uint8_t* payload() const { return payload_; }
    bool isKeyFrame() const { return frameKind_ == kFrameKey; }
    bool isSoundKind() const { return type_ == kCommandAudio || type_ == kCommandAudioGap; }
    // When the command's picture shows: its message's presentation time
    // (an H.264 picture's composition offset after its timestamp), else
    // its timestamp.
    int64_t presentationTime() const;

    // The message the command carries (null for a gap), and handing it
    // over to the decoder that keeps it: the command keeps its time,
    // kind and length, but no payload.
    const MediaMessage* message() const { return message_.get(); }
    std::unique_ptr<MediaMessage> takeMessage();

    // The frame kind and class of a message.
    static uint32_t frameKindOf(const MediaMessage& m);
    static uint8_t classOf(const MediaMessage& m);

private:
    DecoderCommand() = default;
    ~DecoderCommand() = default;

    uint32_t type_ = 0;
    int32_t timestamp_ = 0;
    uint32_t length_ = 0;
    uint32_t frameKind_ = kFramePlain;
    const uint8_t* payload_ = nullptr;
    uint8_t commandClass_ = kClassPlain;
    bool ownsPayload_ = false;
    std::atomic<int32_t> refCount_{1};
    std::unique_ptr<MediaMessage> message_;
};

class DecoderCommandList {
public:
    // The back buffer's byte bounds: past the soft one it drops what it can
    // before it takes more, past the hard one it takes nothing but key
    // frames.
    static constexpr uint32_t kSoftLimitBytes = 3u << 20;
    static constexpr uint32_t kHardLimitBytes = 4u << 20;

    DecoderCommandList();
    ~DecoderCommandList();
    DecoderCommandList(const DecoderCommandList&) = delete;
    DecoderCommandList& operator=(const DecoderCommandList&) = delete;
    DecoderCommandList(DecoderCommandList&& other) noexcept;
    DecoderCommandList& operator=(DecoderCommandList&& other) noexcept;

    // ---- list A, in decoder order (pendingCommands): the list takes the
    // caller's reference on insertion and hands it back on removal ----
    void insertAt(size_t index, DecoderCommand* command);
    void append(DecoderCommand* command) { insertAt(listA_.size(), command); }
    DecoderCommand* removeAt(size_t index);
    DecoderCommand* at(size_t index) const { return listA_[index]; }
    size_t size() const { return listA_.size(); }
    bool empty() const { return listA_.empty() && listB_.empty() && latestHeader_ == nullptr; }

    // ---- the back buffer ----
    // Keeps a reference to a command fed (force: past the byte bounds
    // too); false when the bounds refused it.
    bool record(DecoderCommand* command, bool force = false);
    // Drops what lies behind a time: the sound before the last sound
    // command at or before it, the first group of pictures when the time
    // reached the second key frame, and disposable frames shown before it.
    void trimTo(int64_t timeMs);
    // The pictures before the second key frame (a sequence header among
    // them is kept as latestHeader).
    void dropFirstGroup();
    void dropDisposableBefore(int64_t timeMs);
    void clearVideo();
    void clear();
    // Appends, with a reference of their own, latestHeader, the commands
    // of list B and then those of list A to the target's list A.
    void copyTo(DecoderCommandList& target) const;

    const std::vector<DecoderCommand*>& soundCommands() const { return listA_; }
    const std::vector<DecoderCommand*>& videoCommands() const { return listB_; }
    const std::vector<uint32_t>& keyFrameIndex() const { return keyFrameIndex_; }
    const DecoderCommand* latestHeader() const { return latestHeader_; }
    uint32_t heldBytes() const { return heldBytes_; }

private:
    void releaseHeld(DecoderCommand* command);

    std::vector<DecoderCommand*> listA_, listB_;
    DecoderCommand* latestHeader_ = nullptr;
    std::vector<uint32_t> keyFrameIndex_;
    uint32_t heldBytes_ = 0;
};

}  // namespace tuvo
