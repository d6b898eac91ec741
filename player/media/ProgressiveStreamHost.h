// What the progressive file stream asks of the NetStream that plays it:
// status events, its data encoding, its media buffer (the messages waiting
// to be decoded, with their time span and the length still to play), its
// data queue, and its native playback for what the stream hands over. The
// NetStream engine implements it; the stream calls it on the main thread,
// except where a method says otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tuvo {

class MediaMessage;

// Where a buffer's length still to play starts: at its oldest message, or
// at the play position when that is earlier (what the decoders were given
// still plays).
enum class LengthFrom : uint8_t { Oldest, PlayPosition };

class ProgressiveStreamHost {
public:
    virtual ~ProgressiveStreamHost() = default;

    // A "netStatus" event (code, level, details text: empty for none).
    // False when a listener closed the stream meanwhile: the stream sends
    // nothing more this frame and its owner destroys it.
    virtual bool dispatchStatus(const char* code, const char* level, const std::string& details) = 0;
    // Whether data messages are AMF3 (type 15) rather than AMF0 (18); asked
    // once, at construction.
    virtual bool amf3DataMessages() = 0;
    // A write into, or size query of, the byte source failed while data
    // arrived: the NetStream closes.
    virtual void close() = 0;

    // The NetStream's buffer time and its second buffer limit (ms).
    virtual uint32_t bufferTimeMs() = 0;
    virtual uint32_t secondBufferLimitMs() = 0;

    // The media buffer, under its lock (taken before the stream's own).
    virtual void lockMediaBuffer() = 0;
    virtual void unlockMediaBuffer() = 0;
    virtual int32_t bufferedMessages() = 0;
    // The span between the timestamps of its oldest and newest messages
    // (ms; 1 when they are equal or unknown).
    virtual uint32_t bufferedSpanMs() = 0;
    // The length still to play (ms); -1 when unknown.
    virtual int64_t bufferLengthMs(LengthFrom from) = 0;
    // Refilling before play-out resumes.
    virtual bool buffering() = 0;
    // Adds a message to the media buffer (and wakes the decoders).
    virtual void queueMedia(std::unique_ptr<MediaMessage> message) = 0;
    // Adds a data message to the data queue (metadata-only playback).
    virtual void queueData(std::unique_ptr<MediaMessage> message) = 0;
    // The stream has no more messages; the buffer plays out what it holds.
    virtual void markEnd() = 0;
    virtual void resume() = 0;
    // The reader starts reading the file again from its start (a seek to
    // 0), on the reader's thread: what the host holds of the reading
    // before goes.
    virtual void restartFileSource() = 0;

    // Whether a stage video that plays natively shows this stream, and the
    // hand-over of the media URL to the platform's native player.
    virtual bool playsNatively() = 0;
    virtual void playNatively(const std::string& url) = 0;
    // Called with every wake of the stream's worker (from the thread that
    // wakes it): the NetStream's decoder threads wake with it.
    virtual void wakeDecoders() {}
};

}  // namespace tuvo
