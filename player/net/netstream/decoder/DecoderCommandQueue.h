// One kind's queue of DecoderCommands inside the decoding pipeline: the
// stream's feeder pushes, a decode thread pops. Every operation takes the
// queue's own lock and nothing else; the queue holds one reference to each
// command it keeps and hands it to whoever takes the command off.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

namespace tuvo {

class DecoderCommand;

class DecoderCommandQueue {
public:
    DecoderCommandQueue() = default;
    ~DecoderCommandQueue();  // releases what it still holds
    DecoderCommandQueue(const DecoderCommandQueue&) = delete;
    DecoderCommandQueue& operator=(const DecoderCommandQueue&) = delete;

    // Appends, taking the caller's reference.
    void push(DecoderCommand* command);
    // The head, null when empty (the caller gets the reference).
    DecoderCommand* pop();
    // Skipping ahead to a time: from the head, the first command that is
    // the last one, a header (frame kind 4) or shows at or after timeMs;
    // one back when it shows after timeMs; then, unless it is a header,
    // back to the nearest key frame (or the head). What lies before it is
    // released and counted in dropped; it is taken off and handed out.
    DecoderCommand* popFrom(int64_t timeMs, uint32_t& dropped);
    // Releases everything; with KeepFormatChange the first format change
    // (type 11 or 12) met from the tail stays as the only command.
    enum class Clear : uint8_t { All, KeepFormatChange };
    void clear(Clear what);
    uint32_t totalBytes() const;
    // Tail timestamp minus head timestamp (0 when empty).
    int64_t duration() const;
    size_t size() const;
    bool empty() const { return size() == 0; }

private:
    mutable std::mutex lock_;
    std::deque<DecoderCommand*> commands_;
    uint32_t totalBytes_ = 0;
};

// The pipeline's queues of media messages are queues of commands.
using MediaMessageQueue = DecoderCommandQueue;

}  // namespace tuvo
