/*
 * Turns elapsed clock time into frames owed and pays them from the mixer's buffers, or with
 * silence while nothing plays. advanceTo() does this work for ticks, start, stop and close alike,
 * with presented_ as the running total.
 */
#include "player/sound/ClockedAudioOutput.h"

#include <algorithm>

#include "platform/linux/port/PlatformClock.h"

namespace tuvo {

ClockedAudioOutput::ClockedAudioOutput(CoreGlobals* globals, std::unique_ptr<PcmSink> sink)
    : SoundMixerCore(globals), sink_(std::move(sink)), epochMs_(platformClock()->monotonicMillis()) {
    initialiseFormat();
    lastTickMs_ = epochMs_;
}

ClockedAudioOutput::~ClockedAudioOutput() { close(); }

void ClockedAudioOutput::queryFormat(uint32_t& format, int32_t& count, int32_t& bytes) {
    format = kFormatPcm44Stereo16;
    count = 8;
    bytes = 4096;
}

int64_t ClockedAudioOutput::streamLeadFrames() {
    // What the next tick presents (about as much as the last one), and the
    // buffer under way.
    uint64_t now = platformClock()->monotonicMillis();
    // The max keeps the unsigned subtraction from wrapping when the clock reads earlier than the
    // last tick.
    int64_t since = int64_t(std::max<uint64_t>(now, lastTickMs_) - lastTickMs_);
    return since * 441 / 10 + 2 * int64_t(framesPerBuffer());
}

void ClockedAudioOutput::writeSilence(int64_t frames) {
    static const int16_t kZeros[2048] = {};
    // Counted even without a sink, since advanceTo() measures its progress by this total.
    presented_ += frames;
    while (sink_ && frames > 0) {
        int32_t n = int32_t(std::min<int64_t>(frames, 1024));
        sink_->write(kZeros, n);
        frames -= n;
    }
}

void ClockedAudioOutput::advanceTo(uint64_t nowMs) {
    Lock hold(*this);
    lastTickMs_ = std::max(lastTickMs_, nowMs);
    // Computed from the epoch rather than per tick, so rounding does not build up: 1 ms is 44.1
    // frames, 1000 ms exactly 44100. A time already presented owes nothing.
    int64_t target = int64_t(nowMs > epochMs_ ? nowMs - epochMs_ : 0) * 441 / 10;
    while (presented_ < target) {
        if (!running_ || !outputStarted()) {
            writeSilence(target - presented_);
            break;
        }
        if (!bufferReady(cursor_))
            fillOutputBuffer(cursor_, BufferFill::Mixed);
        int32_t frames = framesPerBuffer();
        // Stops at the buffer's end or at the target, whichever is nearer; cursorOffset_ lets the
        // next call resume inside the buffer.
        int32_t n = int32_t(std::min<int64_t>(frames - cursorOffset_, target - presented_));
        if (sink_)
            sink_->write(bufferData(cursor_) + 2 * cursorOffset_, n);
        presented_ += n;
        cursorOffset_ += n;
        if (cursorOffset_ == frames) {
            // Heard: the buffer's frames count as played now.
            markBufferFree(cursor_, 0);
            accountBuffer(cursor_);
            cursor_ = (cursor_ + 1) % bufferCount();
            cursorOffset_ = 0;
        }
    }
}

void ClockedAudioOutput::presentationTick(uint64_t nowMs) { advanceTo(nowMs); }

bool ClockedAudioOutput::start(uint32_t) {
    // What came before the start was silence.
    uint64_t now = platformClock()->monotonicMillis();
    // Cleared first so that advanceTo() fills the time up to now with silence instead of mixing
    // buffers.
    running_ = false;
    advanceTo(now);
    running_ = true;
    cursor_ = 0;
    cursorOffset_ = 0;
    return true;
}

void ClockedAudioOutput::stop() {
    // Runs while running_ is still set, so that sound due before the stop is presented from the
    // buffers.
    if (running_)
        advanceTo(platformClock()->monotonicMillis());
    running_ = false;
    cursor_ = 0;
    cursorOffset_ = 0;
}

void ClockedAudioOutput::close() {
    // advanceTo() takes the same lock again, so it has to allow nesting on one thread. A second
    // close finds no sink and returns.
    Lock hold(*this);
    if (!sink_)
        return;
    advanceTo(platformClock()->monotonicMillis());
    sink_->finish();
    sink_.reset();
}

}  // namespace tuvo
