/*
 * Keeps a mono ring of mixed sound and hands each reader its own run of it at the reader's rate.
 * written_ counts the samples stored so far and a reader's position is on the same scale; only the
 * index into the ring is taken modulo its capacity. The shared state is changed under lock_, while
 * resampling runs outside it.
 */
#include "player/sound/EchoReference.h"

#include <algorithm>

#include <speex/speex_resampler.h>

namespace tuvo {

EchoReference& EchoReference::instance() {
    // Never deleted, so threads still running at process exit can go on using it.
    static auto* reference = new EchoReference();
    return *reference;
}

bool EchoReference::active() const {
    std::lock_guard<std::mutex> hold(lock_);
    return readers_ > 0;
}

void EchoReference::append(const int16_t* samples, int32_t frames, int32_t channels) {
    if (frames <= 0 || channels <= 0)
        return;
    std::lock_guard<std::mutex> hold(lock_);
    if (readers_ == 0)
        return;
    for (int32_t f = 0; f < frames; ++f) {
        int32_t sum = 0;
        for (int32_t c = 0; c < channels; ++c)
            sum += samples[size_t(f) * size_t(channels) + size_t(c)];
        ring_[size_t(written_ % kCapacity)] = int16_t(sum / channels);
        ++written_;
    }
}

void EchoReference::take(int64_t* position, int16_t* out, int32_t count) {
    std::lock_guard<std::mutex> hold(lock_);
    // The lead is 2205 samples and the tail 13230, far below the ring's 88200, so what a reader
    // takes has not been overwritten.
    constexpr int64_t kLead = int64_t(kLeadMs) * kRate / 1000;
    if (written_ - *position > int64_t(kTailMs) * kRate / 1000)
        *position = written_ - kLead;
    int32_t n = int32_t(std::clamp<int64_t>(written_ - *position, 0, count));
    for (int32_t i = 0; i < n; ++i) {
        int64_t at = *position + i;
        // A reader opened before 2205 samples were written starts below zero; that stretch is
        // silence.
        out[i] = at >= 0 ? ring_[size_t(at % kCapacity)] : int16_t(0);
    }
    std::fill(out + n, out + count, int16_t(0));
    *position += n;
}

EchoReference::Reader::Reader(EchoReference& from, uint32_t rate) : from_(from), rate_(rate) {
    {
        // Counted and placed under one lock, so no buffer is appended between the two.
        std::lock_guard<std::mutex> hold(from.lock_);
        from.readers_ += 1;
        position_ = from.written_ - int64_t(kLeadMs) * kRate / 1000;
    }
    if (rate_ != kRate) {
        int error = 0;
        resampler_ = speex_resampler_init(1, kRate, rate_, SPEEX_RESAMPLER_QUALITY_VOIP, &error);
    }
}

EchoReference::Reader::~Reader() {
    {
        std::lock_guard<std::mutex> hold(from_.lock_);
        from_.readers_ -= 1;
    }
    if (resampler_)
        speex_resampler_destroy(resampler_);
}

void EchoReference::Reader::read(int16_t* out, int32_t count) {
    if (count <= 0)
        return;
    // The input samples these `count` stand for (the fraction carried to
    // the next read), converted; the converter keeps its history.
    owed_ += int64_t(count) * kRate;
    // At 8000 Hz one sample is owed 44100 / 8000 = 5 input samples with 4100 left over; the next
    // then gets 6.
    int64_t wanted = owed_ / rate_;
    owed_ -= wanted * rate_;
    taken_.resize(size_t(wanted));
    from_.take(&position_, taken_.data(), int32_t(wanted));
    if (!resampler_) {
        ready_.insert(ready_.end(), taken_.begin(), taken_.end());
    } else if (wanted > 0) {
        size_t at = ready_.size();
        // Room for the expected output and 16 spare; the size is then cut to what was made.
        ready_.resize(at + size_t(wanted) * rate_ / kRate + 16);
        spx_uint32_t in = spx_uint32_t(wanted), made = spx_uint32_t(ready_.size() - at);
        speex_resampler_process_int(resampler_, 0, taken_.data(), &in, ready_.data() + at, &made);
        ready_.resize(at + made);
    }
    int32_t n = int32_t(std::min<size_t>(size_t(count), ready_.size()));
    // The converter's own delay: its first outputs come short, as silence.
    std::fill(out, out + (count - n), int16_t(0));
    std::copy(ready_.begin(), ready_.begin() + n, out + (count - n));
    ready_.erase(ready_.begin(), ready_.begin() + n);
}

}  // namespace tuvo
