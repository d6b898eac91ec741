#include "player/codecs/g711/G711Concealer.h"

#include <algorithm>
#include <cstring>

namespace tuvo {

namespace {

int16_t saturate(double v)
{
    if (v > 32767.0) {
        return 32767;
    }
    if (v < -32768.0) {
        return -32768;
    }
    return static_cast<int16_t>(v);  // truncates toward zero
}

}  // namespace

void g711OverlapAdd(const int16_t* left, const int16_t* right, int16_t* out, int n)
{
    for (int k = 0; k < n; k++) {
        double w = static_cast<double>(k + 1) / n;
        out[k] = saturate((1.0 - w) * left[k] + w * right[k]);
    }
}

void G711Concealer::init(int frameLength)
{
    frameLength = std::clamp(frameLength, 1, kMaxFrameLength);
    eraseCount_ = 0;
    overlapLength_ = 0;
    readOffset_ = 0;
    pitch_ = 0;
    periodLength_ = 0;
    pitchStart_ = kHistoryLength;
    std::memset(pitchBuffer_, 0, sizeof pitchBuffer_);
    std::memset(lastQuarter_, 0, sizeof lastQuarter_);
    std::memset(history_, 0, sizeof history_);
    frameLength_ = frameLength;
    attenuationStep_ = 0.2 / (2.0 * frameLength);
}

void G711Concealer::readPitchBuffer(int16_t* out, int count)
{
    while (count > 0) {
        int n = std::min(periodLength_ - readOffset_, count);
        std::memcpy(out, pitchBuffer_ + pitchStart_ + readOffset_, n * sizeof(int16_t));
        readOffset_ += n;
        if (readOffset_ == periodLength_) {
            readOffset_ = 0;
        }
        out += n;
        count -= n;
    }
}

void G711Concealer::keepHistory(int16_t* frame)
{
    int f = frameLength_;
    std::memmove(history_, history_ + f, (kHistoryLength - f) * sizeof(int16_t));
    std::memcpy(history_ + kHistoryLength - f, frame, f * sizeof(int16_t));
    std::memcpy(frame, history_ + kHistoryLength - kDelay - f, f * sizeof(int16_t));
}

void G711Concealer::attenuate(int16_t* frame) const
{
    double gain = 1.0 - 0.2 * (eraseCount_ - 1);
    for (int i = 0; i < frameLength_; i++) {
        frame[i] = static_cast<int16_t>(frame[i] * gain);
        gain -= attenuationStep_;
    }
}

void G711Concealer::addToHistory(int16_t* frame)
{
    if (eraseCount_ != 0) {
        int n = std::min((eraseCount_ - 1) * kOverlapGrowth + overlapLength_, frameLength_);
        if (n > 0) {
            int16_t synthetic[kMaxFrameLength];
            readPitchBuffer(synthetic, n);
            double g = std::max(0.0, 1.0 - 0.2 * (eraseCount_ - 1));
            for (int k = 0; k < n; k++) {
                double w = static_cast<double>(k + 1) / n;
                frame[k] = saturate(g * (1.0 - w) * synthetic[k] + w * frame[k]);
            }
        }
        eraseCount_ = 0;
    }
    keepHistory(frame);
}

void G711Concealer::conceal(int16_t* frame)
{
    int f = frameLength_;
    const int end = kHistoryLength;
    if (eraseCount_ == 0) {
        std::memcpy(pitchBuffer_, history_, sizeof pitchBuffer_);
        pitch_ = findPitch();
        overlapLength_ = pitch_ >> 2;
        std::memcpy(lastQuarter_, pitchBuffer_ + end - overlapLength_, overlapLength_ * sizeof(int16_t));
        readOffset_ = 0;
        periodLength_ = pitch_;
        pitchStart_ = end - pitch_;
        g711OverlapAdd(lastQuarter_, pitchBuffer_ + pitchStart_ - overlapLength_,
                       pitchBuffer_ + end - overlapLength_, overlapLength_);
        std::memcpy(history_ + kHistoryLength - overlapLength_, pitchBuffer_ + end - overlapLength_,
                    overlapLength_ * sizeof(int16_t));
        readPitchBuffer(frame, f);
    } else if (eraseCount_ == 1 || eraseCount_ == 2) {
        int16_t scratch[kMaxOverlap];
        int saved = readOffset_;
        readPitchBuffer(scratch, overlapLength_);
        readOffset_ = saved;
        while (readOffset_ > pitch_) {
            readOffset_ -= pitch_;
        }
        periodLength_ += pitch_;
        pitchStart_ = end - periodLength_;
        g711OverlapAdd(lastQuarter_, pitchBuffer_ + pitchStart_ - overlapLength_,
                       pitchBuffer_ + end - overlapLength_, overlapLength_);
        readPitchBuffer(frame, f);
        g711OverlapAdd(scratch, frame, frame, std::min(overlapLength_, f));
        attenuate(frame);
    } else if (eraseCount_ <= 5) {
        readPitchBuffer(frame, f);
        attenuate(frame);
    } else {
        std::memset(frame, 0, f * sizeof(int16_t));
    }
    if (eraseCount_ < 6) {
        eraseCount_++;
    }
    keepHistory(frame);
}

int G711Concealer::findPitch() const
{
    // Correlates the newest kCorrelationLength samples with candidates that
    // start kCorrelationBufferLength - lag samples before the end. Scores
    // square the correlation, so strongly negative matches count too.
    const int16_t* target = pitchBuffer_ + kHistoryLength - kCorrelationLength;
    const int16_t* base = pitchBuffer_ + kHistoryLength - kCorrelationBufferLength;
    auto score = [](double corr, double energy) { return corr * corr / std::max(energy, 250.0); };

    const int16_t* c = base;
    double energy = 0;
    double corr = 0;
    for (int i = 0; i < kCorrelationLength; i += 2) {
        energy += static_cast<double>(c[i]) * c[i];
        corr += static_cast<double>(c[i]) * target[i];
    }
    double best = score(corr, energy);
    int bestLag = 0;
    for (int lag = 2; lag <= kPitchSearchRange; lag += 2) {
        energy -= static_cast<double>(c[0]) * c[0];
        energy += static_cast<double>(c[kCorrelationLength]) * c[kCorrelationLength];
        c += 2;
        corr = 0;
        for (int i = 0; i < kCorrelationLength; i += 2) {
            corr += static_cast<double>(c[i]) * target[i];
        }
        double s = score(corr, energy);
        if (s >= best) {
            best = s;
            bestLag = lag;
        }
    }

    int first = std::max(bestLag - 1, 0);
    int last = std::min(bestLag + 1, static_cast<int>(kPitchSearchRange));
    c = base + first;
    energy = 0;
    corr = 0;
    for (int i = 0; i < kCorrelationLength; i++) {
        energy += static_cast<double>(c[i]) * c[i];
        corr += static_cast<double>(c[i]) * target[i];
    }
    best = score(corr, energy);
    bestLag = first;
    for (int lag = first + 1; lag <= last; lag++) {
        energy -= static_cast<double>(c[0]) * c[0];
        energy += static_cast<double>(c[kCorrelationLength]) * c[kCorrelationLength];
        c++;
        corr = 0;
        for (int i = 0; i < kCorrelationLength; i++) {
            corr += static_cast<double>(c[i]) * target[i];
        }
        double s = score(corr, energy);
        if (s > best) {
            best = s;
            bestLag = lag;
        }
    }
    return kMaxPitch - bestLag;
}

}  // namespace tuvo
