// A sink of 44.1 kHz 16-bit stereo frames that writes a WAV file: the
// header first (its lengths patched when the sink finishes), then the
// frames as they come. The headless shell's --wav writes what the mixer
// produced through it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "player/sound/ClockedAudioOutput.h"

namespace tuvo {

class WavFileSink final : public PcmSink {
public:
    // Null, with the reason in *error, when the file cannot be made.
    static std::unique_ptr<WavFileSink> create(const std::string& path, std::string* error);
    ~WavFileSink() override;

    void write(const int16_t* frames, int32_t count) override;
    void finish() override;
    int64_t framesWritten() const { return frames_; }

private:
    explicit WavFileSink(std::FILE* file) : file_(file) {}
    void writeHeader();

    std::FILE* file_;
    int64_t frames_ = 0;
};

}  // namespace tuvo
