// Changes the duration of 16-bit mono audio without changing its pitch, by
// synchronised overlap-add: each step takes M input samples and gives N
// output samples (N a frame length fixed for the rate, M = speed x N),
// dropping or repeating about a pitch period where the signal best matches
// itself (largest cross-correlation) and joining the pieces with
// raised-cosine cross-fades. Used to play streamed audio a little faster
// when too much of it is queued.
#pragma once

#include <cstdint>
#include <vector>

namespace tuvo {

class SolaTimeStretcher {
public:
    static constexpr int32_t kInputCapacity = 3000;
    static constexpr int32_t kHistoryCapacity = 6000;

    SolaTimeStretcher(int32_t rate, double speed);
    // Sets the rate and speed; returns the frame length N. A change of N
    // drops what was carried; the stage is emptied.
    int32_t setRate(int32_t rate, double speed);
    void setSpeed(double speed);
    // One step: M samples in, N out; returns the lag it used (a hint of 0
    // or more gives the lag of a compression).
    int32_t processFrame(const int16_t* in, int16_t* out, int32_t hint);
    // Processes `count` samples into `output`, staging a remainder shorter
    // than M for the next call (with `flush`, the remainder is padded and
    // its share of output written). capacity: in, the room of `output`;
    // out, what was (or would be) produced. False, consuming nothing, when
    // the room is too small. hint: in, a lag for the staged frame; out, the
    // lag the staged frame used (-1 when none).
    bool processStream(const int16_t* samples, int32_t count, int16_t* output, int32_t& capacity, bool flush,
                       int32_t& hint);

    static int32_t frameLengthOf(int32_t rate);
    int32_t outLength() const { return n_; }
    int32_t inLength() const { return m_; }
    int32_t carried() const { return carry_; }
    int32_t staged() const { return staged_; }

private:
    int32_t copyFrame();
    int32_t compressFrame(int32_t hint);
    int32_t expandFrame();
    void writeOutput(int16_t* out) const;
    void moveHistoryDown();
    int32_t bestLag(const double* a, const double* b, int32_t lo, int32_t hi, int32_t length, double start) const;
    int32_t bestSelfLag(int32_t lo, int32_t hi) const;
    void resizeStage();

    int32_t rate_ = 8000;
    int32_t n_ = 0;
    int32_t m_ = 0;
    int32_t carry_ = 0;
    std::vector<double> x_;
    std::vector<double> h_;
    double speed_ = 1;
    int32_t frameLength_ = 0;
    std::vector<int16_t> stage_;
    int32_t staged_ = 0;
};

}  // namespace tuvo
