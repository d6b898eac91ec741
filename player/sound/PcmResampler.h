// The conversion of PCM samples a script hands a Sound
// (loadPCMFromByteArray) to 44.1 kHz 16-bit stereo: a polyphase
// windowed-sinc filter of 32 taps per phase (4 phases for 11025, 22050 and
// 88200 Hz, 64 for any other rate), no filter at 44.1 kHz.
#pragma once

#include <cstdint>
#include <vector>

namespace tuvo {

class PcmResampler {
public:
    static constexpr int32_t kTaps = 32;

    explicit PcmResampler(double inputRate);
    // Output frames of `inputFrames` frames at the input rate.
    static int64_t outputFrames(int64_t inputFrames, double inputRate);
    // `input`: left and right samples in 16-bit units (a float sample times
    // 32767, or a short as read); frames past its end are silence. `out`
    // receives outputFrames(...) frames, interleaved.
    void convert(const std::vector<float>& input, int64_t inputFrames, int16_t* out, int64_t outFrames) const;
    bool filtered() const { return phases_ > 0; }
    // Tap `tap` of phase `phase` (tests).
    double tap(int32_t phase, int32_t tap) const { return rows_[size_t(phase) * kTaps + size_t(tap)]; }
    int32_t phases() const { return phases_; }

private:
    double rate_;
    int32_t phases_ = 0;  // 0: no filter
    std::vector<double> rows_;  // phases + 1 rows of kTaps
};

}  // namespace tuvo
