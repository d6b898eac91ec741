#pragma once

#include <cstdint>

namespace tuvo {

// Fills the gaps of a G.711 stream: when a frame is lost the last pitch
// period of the history is repeated (cross-faded at its seam), the repeated
// stretch grows over the second and third lost frames, the gain falls from
// the second lost frame on and the seventh is silent. The first good frame
// after a loss is blended with the continuation of the synthetic signal.
// Output is delayed by kDelay samples against the input, so that the start
// of a loss can be cross-faded into samples not yet played.
class G711Concealer {
public:
    static constexpr int kHistoryLength = 990;
    static constexpr int kDelay = 30;
    static constexpr int kMaxFrameLength = kHistoryLength - kDelay;

    // frameLength must lie in 1..kMaxFrameLength; other values are clamped.
    void init(int frameLength);
    int frameLength() const { return frameLength_; }

    // A decoded frame of frameLength() samples; replaced in place by the
    // delayed output.
    void addToHistory(int16_t* frame);
    // Synthesises frameLength() samples for a frame that did not arrive.
    void conceal(int16_t* frame);

    int eraseCount() const { return eraseCount_; }
    int pitch() const { return pitch_; }

private:
    static constexpr int kCorrelationLength = 640;
    static constexpr int kCorrelationBufferLength = 700;
    static constexpr int kPitchSearchRange = 40;
    static constexpr int kMaxPitch = 60;
    static constexpr int kOverlapGrowth = 16;
    static constexpr int kMaxOverlap = kMaxPitch / 2;

    void readPitchBuffer(int16_t* out, int count);
    void keepHistory(int16_t* frame);
    void attenuate(int16_t* frame) const;
    int findPitch() const;

    int eraseCount_ = 0;
    int overlapLength_ = 0;
    int readOffset_ = 0;
    int pitch_ = 0;
    int periodLength_ = 0;
    int pitchStart_ = 0;  // index into pitchBuffer_; the end is always its length
    int frameLength_ = 0;
    double attenuationStep_ = 0;
    int16_t pitchBuffer_[kHistoryLength] = {};
    int16_t lastQuarter_[kMaxOverlap] = {};
    int16_t history_[kHistoryLength] = {};
};

// out[k] = (1 - (k+1)/n) * left[k] + ((k+1)/n) * right[k], saturated to 16
// bits and truncated; out may be right.
void g711OverlapAdd(const int16_t* left, const int16_t* right, int16_t* out, int n);

}  // namespace tuvo
