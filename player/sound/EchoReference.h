// What the process's mixer played lately, for cancelling its echo from
// what a microphone captures while voice processing is on (the platform
// has no voice-processing audio unit, so the player does the unit's work
// with speexdsp). The mixer appends every buffer it fills while some
// reader is open; each reader takes the mono samples that followed those
// it took before, at its own rate.
//
// A buffer is heard its output latency after it is mixed, and what the
// microphone hears reaches its reader later still: the echo in a packet
// trails the newest mixed samples by both latencies. A reader keeps
// kLeadMs behind the newest sample (the mixer writes whole buffers, so
// the samples it takes are there), which makes the echo trail what it
// hands out by both latencies less kLeadMs; where the mixer has not
// written far enough the reader waits with silence, which only makes the
// echo trail less. A canceller whose filter spans kTailMs finds an echo
// that trails by up to that.
//
// append runs on the mixer's thread, the readers on capture threads: the
// ring is guarded by its lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

struct SpeexResamplerState_;

namespace tuvo {

class EchoReference {
public:
    // Mono 44.1 kHz samples kept (two seconds).
    static constexpr int64_t kCapacity = 88200;
    static constexpr uint32_t kRate = 44100;
    static constexpr int32_t kLeadMs = 50;
    // How far the echo may trail what a reader hands out.
    static constexpr int32_t kTailMs = 300;

    static EchoReference& instance();

    // Whether a reader is open (the mixer appends only then).
    bool active() const;
    // One mixed buffer: `frames` interleaved 16-bit frames of `channels`.
    void append(const int16_t* samples, int32_t frames, int32_t channels);

    // A reader from what is appended after it is made.
    class Reader {
    public:
        Reader(EchoReference& from, uint32_t rate);
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        // `count` samples at the reader's rate: what played since the last
        // read, and silence where too little has played.
        void read(int16_t* out, int32_t count);

    private:
        EchoReference& from_;
        uint32_t rate_;
        SpeexResamplerState_* resampler_ = nullptr;
        int64_t position_;  // the next sample of the ring to take
        int64_t owed_ = 0;  // input samples owed, in units of 1/rate_
        std::vector<int16_t> taken_;
        std::vector<int16_t> ready_;  // converted, not yet handed out
    };

private:
    EchoReference() : ring_(size_t(kCapacity)) {}
    // Copies `count` samples from `position` (moved past those written)
    // into out, silence for what is not written yet; a position that fell
    // more than the tail behind goes to kLeadMs behind first.
    void take(int64_t* position, int16_t* out, int32_t count);

    mutable std::mutex lock_;
    std::vector<int16_t> ring_;
    int64_t written_ = 0;
    int32_t readers_ = 0;
};

}  // namespace tuvo
