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

// A sink that writes to a WAV sink shared with its maker (a factory that
// may be asked again hands the same file on).
class SharedPcmSink final : public PcmSink {
public:
    explicit SharedPcmSink(std::shared_ptr<WavFileSink> sink) : sink_(std::move(sink)) {}
    void write(const int16_t* frames, int32_t count) override { sink_->write(frames, count); }
    void finish() override { sink_->finish(); }

private:
    std::shared_ptr<WavFileSink> sink_;
};

}  // namespace tuvo
