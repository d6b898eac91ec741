/*
 * Changes the speed of 16-bit samples by turning each step of m_ input samples into n_ output
 * samples, cutting or repeating stretches where the waveform matches itself and cross-fading the
 * joins. processStream splits its input into steps, keeping a partial one in stage_; processFrame
 * picks the method from m_ and n_. The output is built in h_: its first n_ samples go out, and the
 * carry_ samples after them open the next step. The speed is thus met on average, not by each
 * splice.
 */
#include "player/sound/SolaTimeStretcher.h"

#include <algorithm>
#include <cmath>

namespace tuvo {

namespace {

constexpr double kSolaPi = 3.14159265358979323846;

}  // namespace

SolaTimeStretcher::SolaTimeStretcher(int32_t rate, double speed)
    : x_(kInputCapacity, 0.0), h_(kHistoryCapacity, 0.0) {
    setRate(rate, speed);
}

int32_t SolaTimeStretcher::frameLengthOf(int32_t rate) {
    switch (rate) {
    case 8000:
    case 10000:
        return 270;
    case 11000:
    case 11025:
        return 360;
    case 12000:
        return 370;
    case 16000:
        return 510;
    case 22000:
    case 22050:
        return 730;
    case 44000:
        return 1200;
    case 44100:
        return 1480;
    default:
        // Truncated: 32000 Hz gives 1044.
        return int32_t(rate / 30.625);
    }
}

void SolaTimeStretcher::resizeStage() {
    if (int32_t(stage_.size()) < m_ + 512)
        stage_.assign(size_t(m_ + 512), 0);
    // Staged samples were gathered for the former step length, so a change of rate or speed drops
    // them.
    staged_ = 0;
}

int32_t SolaTimeStretcher::setRate(int32_t rate, double speed) {
    rate_ = rate;
    frameLength_ = std::clamp(frameLengthOf(rate), 1, kInputCapacity / 2);
    speed_ = speed;
    if (frameLength_ != n_)
        carry_ = 0;
    n_ = frameLength_;
    // Input and history bound the step's lengths.
    m_ = std::clamp(int32_t(speed * n_), 1, kInputCapacity);
    resizeStage();
    carry_ = 0;
    return frameLength_;
}

void SolaTimeStretcher::setSpeed(double speed) {
    speed_ = speed;
    int32_t n = frameLength_;
    if (n != n_)
        carry_ = 0;
    n_ = n;
    m_ = std::clamp(int32_t(frameLength_ * speed), 1, kInputCapacity);
    // Unlike setRate, this keeps the carry while the frame length is unchanged, so the output runs
    // on across a change of speed.
    resizeStage();
}

void SolaTimeStretcher::writeOutput(int16_t* out) const {
    // Fractions are cut towards zero, and the lower limit mirrors the upper one, so -32768 is not
    // produced.
    for (int32_t i = 0; i < n_; ++i)
        out[i] = int16_t(std::clamp(std::trunc(h_[size_t(i)]), -32767.0, 32767.0));
}

void SolaTimeStretcher::moveHistoryDown() {
    // Source and target may overlap; copying upwards is right because the target lies lower.
    for (int32_t i = 0; i < carry_; ++i)
        h_[size_t(i)] = h_[size_t(n_ + i)];
}

// The j in [lo, hi) with the largest correlation of a + j and b over
// `length` (the first of equal ones).
int32_t SolaTimeStretcher::bestLag(const double* a, const double* b, int32_t lo, int32_t hi, int32_t length,
                                   double start) const {
    int32_t best = lo;
    double top = start;
    for (int32_t j = lo; j < hi; ++j) {
        double sum = 0;
        for (int32_t i = 0; i < length; ++i)
            sum += a[j + i] * b[i];
        // Strictly greater, so among equal sums the smallest lag wins; an empty range returns lo.
        if (sum > top) {
            top = sum;
            best = j;
        }
    }
    return best;
}

// The j in [lo, hi) with the largest correlation of X and X + j over M - j.
int32_t SolaTimeStretcher::bestSelfLag(int32_t lo, int32_t hi) const {
    int32_t best = lo;
    double top = -1e300;
    const double* x = x_.data();
    for (int32_t j = std::max(lo, 1); j < hi; ++j) {
        double sum = 0;
        for (int32_t i = 0; i < m_ - j; ++i)
            sum += x[i] * x[i + j];
        if (sum > top) {
            top = sum;
            best = j;
        }
    }
    return best;
}

int32_t SolaTimeStretcher::copyFrame() {
    if (carry_ == 0) {
        for (int32_t i = 0; i < n_; ++i)
            h_[size_t(i)] = x_[size_t(i)];
        return 0;
    }
    // The carry leads and the input follows. As m_ equals n_, just as many samples are left over,
    // so carry_ keeps its value.
    moveHistoryDown();
    for (int32_t i = 0; i < m_; ++i)
        h_[size_t(carry_ + i)] = x_[size_t(i)];
    return 0;
}

int32_t SolaTimeStretcher::compressFrame(int32_t hint) {
    // While carry and input fit in two output frames, nothing is cut and the surplus piles up.
    // With n_ 1480 and m_ 2220 the carry grows 0, 740, 1480; the third step has 3700 samples
    // against 2960 and must cut.
    if (2 * n_ >= m_ + carry_) {
        moveHistoryDown();
        for (int32_t i = 0; i < m_; ++i)
            h_[size_t(carry_ + i)] = x_[size_t(i)];
        carry_ = m_ - n_ + carry_;
        return 0;
    }
    int32_t lag = 0;
    // A hint of 0 or more replaces the search. Either way the lag stays below m_ - n_, so more
    // than n_ samples remain from it on and the output frame is filled.
    if (hint >= 0)
        lag = std::min(hint, m_ - n_ - 1);
    else if (m_ - n_ >= 1)
        lag = bestLag(x_.data(), h_.data() + n_, 0, m_ - n_, carry_, -1e37);
    lag = std::max(lag, 0);
    for (int32_t i = 0; i < carry_; ++i) {
        // The weight starts at 1 on the old tail and falls towards 0, so the output moves over to
        // the input at the lag without a jump.
        double w = (std::cos(i * kSolaPi / carry_) + 1) / 2;
        h_[size_t(i)] = (1 - w) * x_[size_t(lag + i)] + w * h_[size_t(n_ + i)];
    }
    for (int32_t i = lag + carry_; i < m_; ++i)
        h_[size_t(i - lag)] = x_[size_t(i)];
    // In the example above a lag of 300 leaves 2220 - 300 - 1480 = 440.
    carry_ = m_ - lag - n_;
    return lag;
}

int32_t SolaTimeStretcher::expandFrame() {
    if (carry_ > 0)
        moveHistoryDown();
    // The ratio sets the shortest repeat distance to search from. At 0.8 (m_ 1184, n_ 1480) with
    // no carry, k is 296, just the shortfall; at 0.5 (m_ 740) it is 179, and further copies make
    // up the rest.
    double r = double(m_) / n_;
    int32_t k;
    if (r >= 0.66)
        k = n_ - m_ - carry_;
    else if (r >= 0.61)
        k = (2 * m_ - n_) / 2;
    else if (r >= 0.55)
        k = int32_t((2.3 * m_ - n_) / 3.0);
    else
        k = int32_t((2.8 * m_ - n_) / 3.3);
    // Carry and input already fill the frame, so nothing is repeated.
    if (n_ - m_ - carry_ < 1) {
        for (int32_t i = 0; i < m_; ++i)
            h_[size_t(carry_ + i)] = x_[size_t(i)];
        carry_ += m_ - n_;
        return 0;
    }
    k = std::clamp(k, 1, std::max(m_ - 1, 1));
    int32_t k0 = k;
    int32_t found = bestSelfLag(k, m_);
    // A match is taken only up to about 1/60 second: at 44100 Hz a lag of 735 passes and 736 does
    // not, leaving k at its starting value.
    if (found > 0 && rate_ / found >= 60)
        k = found;
    // The first copy of the input, then a second one k samples after its
    // start, the overlap cross-faded.
    int32_t base = carry_;
    for (int32_t i = 0; i < k; ++i)
        h_[size_t(base + i)] = x_[size_t(i)];
    auto insert = [&](int32_t start, int32_t lag) {
        // The copy before starts `lag` samples before this one.
        for (int32_t i = std::max(0, m_ - lag); i < m_; ++i)
            h_[size_t(start + i)] = x_[size_t(i)];
        // With an overlap of one sample the cosine weight would be 1 and take only the old copy,
        // so the two are averaged instead.
        if (lag == m_ - 1) {
            h_[size_t(start)] = (x_[size_t(lag)] + x_[0]) / 2;
            return;
        }
        int32_t overlap = m_ - lag;
        for (int32_t i = 0; i < overlap; ++i) {
            double w = (std::cos(i * kSolaPi / overlap) + 1) / 2;
            h_[size_t(start + i)] = (1 - w) * x_[size_t(i)] + w * x_[size_t(lag + i)];
        }
    };
    insert(base + k, k);
    // Negative while the frame is still short: m_ 740, n_ 1480 and k 300 give -440, which the
    // copies below reduce by their lags.
    carry_ += k + m_ - n_;
    int32_t previous = base + k;
    int32_t lagBefore = k;
    // Up to two more copies while the output is still short.
    for (int32_t more = 0; more < 2 && carry_ < 0; ++more) {
        int32_t start;
        if (more == 0)
            start = r >= 0.55 ? int32_t(k0 + k0 / 2.2) : int32_t(k0 + 0.3 * k0);
        else
            start = r >= 0.55 ? 2 * lagBefore : int32_t(lagBefore + 0.9 * lagBefore);
        start = std::clamp(start, 1, std::max(m_ - 1, 1));
        int32_t lag = bestSelfLag(start, m_);
        // A lag longer than 1/60 second is searched for again in a narrower range near the start.
        if (more == 0 && (lag <= 0 || rate_ / lag < 60) && m_ > 1)
            lag = bestSelfLag(start, std::min(m_, start + m_ / 2));
        lag = std::clamp(lag, 1, std::max(m_ - 1, 1));
        // The copy would end past the history buffer.
        if (previous + lag + m_ > kHistoryCapacity)
            break;
        insert(previous + lag, lag);
        previous += lag;
        lagBefore = lag;
        carry_ += lag;
    }
    return k;
}

int32_t SolaTimeStretcher::processFrame(const int16_t* in, int16_t* out, int32_t hint) {
    // Reads exactly m_ samples and later writes exactly n_; both buffers must hold that much.
    for (int32_t i = 0; i < m_; ++i)
        x_[size_t(i)] = in[i];
    int32_t lag;
    if (m_ < n_)
        lag = expandFrame();
    else if (m_ > n_)
        lag = compressFrame(hint);
    else
        lag = copyFrame();
    writeOutput(out);
    return lag;
}

bool SolaTimeStretcher::processStream(const int16_t* samples, int32_t count, int16_t* output, int32_t& capacity,
                                      bool flush, int32_t& hint) {
    // With m_ 2220, n_ 1480, 500 samples staged and 5000 given, two whole steps make 2960 frames.
    // The 1060 samples left are staged, or on a flush at speed 1.5 add 706 frames.
    int64_t total = int64_t(count) + staged_;
    int64_t produce = int64_t(n_) * (total / m_);
    int32_t extra = 0;
    if (flush) {
        extra = int32_t(double(total % m_) / speed_);
        produce += extra;
    }
    if (capacity < produce) {
        // Nothing has been consumed yet: the caller learns the size needed and can call again with
        // the same samples.
        capacity = int32_t(produce);
        return false;
    }
    int32_t used = 0;
    int32_t written = 0;
    int32_t stagedLag = -1;
    if (staged_ > 0) {
        int32_t take = std::min(count, m_ - staged_);
        std::copy(samples, samples + take, stage_.begin() + staged_);
        staged_ += take;
        used = take;
        if (staged_ == m_) {
            // Only this step uses the caller's hint; the steps below search for themselves.
            stagedLag = processFrame(stage_.data(), output, hint);
            written += n_;
            staged_ = 0;
        }
    }
    while (count - used >= m_) {
        processFrame(samples + used, output + written, -1);
        used += m_;
        written += n_;
    }
    // Less than one step is left here, and stage_ is empty unless the input is used up, so the
    // rest fits.
    if (count - used > 0) {
        std::copy(samples + used, samples + count, stage_.begin() + staged_);
        staged_ += count - used;
    }
    if (flush && staged_ > 0) {
        std::fill(stage_.begin() + staged_, stage_.begin() + m_, 0);
        // The padded step makes n_ samples, but the output has room reserved for only `extra`, so
        // it goes through a buffer of its own.
        std::vector<int16_t> frame(static_cast<size_t>(n_));
        processFrame(stage_.data(), frame.data(), -1);
        std::copy(frame.begin(), frame.begin() + std::min(extra, n_), output + written);
        staged_ = 0;
    }
    capacity = int32_t(produce);
    // Reports the lag of the step completed from staged input, or -1 when there was none.
    hint = stagedLag;
    return true;
}

}  // namespace tuvo
