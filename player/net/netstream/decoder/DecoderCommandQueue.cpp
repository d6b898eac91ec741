/*
 * Holds commands in arrival order and keeps a running byte total beside them, both changed under
 * the same lock. Commands leave singly from the head, by a jump to a time that releases what it
 * passes, or by clearing. The total adds a command's length on entry and subtracts it on exit, so
 * that length must not change while it is queued.
 */
#include "player/net/netstream/decoder/DecoderCommandQueue.h"

#include "player/net/netstream/DecoderCommand.h"

namespace tuvo {

DecoderCommandQueue::~DecoderCommandQueue() { clear(Clear::All); }

void DecoderCommandQueue::push(DecoderCommand* command) {
    if (!command)
        return;
    std::lock_guard<std::mutex> hold(lock_);
    commands_.push_back(command);
    totalBytes_ += command->length();
}

DecoderCommand* DecoderCommandQueue::pop() {
    std::lock_guard<std::mutex> hold(lock_);
    if (commands_.empty())
        return nullptr;
    DecoderCommand* c = commands_.front();
    commands_.pop_front();
    totalBytes_ -= c->length();
    return c;
}

DecoderCommand* DecoderCommandQueue::popFrom(int64_t timeMs, uint32_t& dropped) {
    std::lock_guard<std::mutex> hold(lock_);
    if (commands_.empty())
        return nullptr;
    size_t at = 0;
    // Stops on the last command at the latest, so a time beyond the queue still yields one.
    while (at + 1 < commands_.size() && commands_[at]->frameKind() != kFrameHeader &&
           commands_[at]->presentationTime() < timeMs)
        ++at;
    if (commands_[at]->presentationTime() > timeMs && at > 0)
        --at;
    // Decoding has to restart at a key frame. With a key at 0, a frame at 40, a key at 80 and a
    // frame at 120, time 100 first stops at 120, steps back to 80 and releases two.
    if (commands_[at]->frameKind() != kFrameHeader)
        while (at > 0 && commands_[at]->frameKind() != kFrameKey)
            --at;
    for (size_t i = 0; i < at; ++i) {
        DecoderCommand* gone = commands_.front();
        commands_.pop_front();
        totalBytes_ -= gone->length();
        gone->release();
        ++dropped;
    }
    DecoderCommand* c = commands_.front();
    commands_.pop_front();
    totalBytes_ -= c->length();
    return c;
}

void DecoderCommandQueue::clear(Clear what) {
    std::deque<DecoderCommand*> gone;
    DecoderCommand* kept = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        gone.swap(commands_);
        totalBytes_ = 0;
        // The kept command's slot in gone is nulled so that the loop below skips it; the queue's
        // reference passes back with it.
        if (what == Clear::KeepFormatChange)
            for (auto it = gone.rbegin(); it != gone.rend(); ++it)
                if ((*it)->type() == kCommandAudioFormat || (*it)->type() == kCommandVideoFormat) {
                    kept = *it;
                    *it = nullptr;
                    break;
                }
        if (kept) {
            commands_.push_back(kept);
            totalBytes_ = kept->length();
        }
    }
    // Releases run outside the lock: a command's last release frees its
    // message.
    for (DecoderCommand* c : gone)
        if (c)
            c->release();
}

uint32_t DecoderCommandQueue::totalBytes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return totalBytes_;
}

int64_t DecoderCommandQueue::duration() const {
    std::lock_guard<std::mutex> hold(lock_);
    if (commands_.empty())
        return 0;
    // A single command gives 0, since only the two end stamps are compared.
    return int64_t(commands_.back()->timestamp()) - commands_.front()->timestamp();
}

size_t DecoderCommandQueue::size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return commands_.size();
}

}  // namespace tuvo
