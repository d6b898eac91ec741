// An audio output presented by a clock instead of a device: the frame
// pump's tick consumes the mixed buffers at 44,100 frames a second of the
// platform clock (the virtual clock of the headless shell, so that every
// run hears the same; the system clock when a desktop's device could not be
// opened), handing what it consumed to a sink (a WAV file, or nothing).
// Buffers are mixed when the presentation reaches them, and accounted as
// played once it has passed them.
#pragma once

#include <cstdint>
#include <memory>

#include "player/sound/SoundMixerCore.h"

namespace tuvo {

// Where a clocked output's frames go: 16-bit stereo at 44.1 kHz.
class PcmSink {
public:
    virtual ~PcmSink() = default;
    virtual void write(const int16_t* frames, int32_t count) = 0;
    // No frame follows.
    virtual void finish() {}
};

class ClockedAudioOutput : public SoundMixerCore {
public:
    // sink: null for the null output. Time starts now on the platform clock.
    ClockedAudioOutput(CoreGlobals* globals, std::unique_ptr<PcmSink> sink);
    ~ClockedAudioOutput() override;

    void presentationTick(uint64_t nowMs) override;
    // Presents everything up to the time (silence while no output runs).
    void advanceTo(uint64_t nowMs);
    // Frames presented since the start.
    int64_t framesPresented() const { return presented_; }
    int64_t streamLeadFrames() override;
    void close() override;

protected:
    void queryFormat(uint32_t& format, int32_t& count, int32_t& bytes) override;
    bool start(uint32_t format) override;
    void stop() override;
    void submit(BufferRecord& record) override { (void)record; }

private:
    void writeSilence(int64_t frames);

    std::unique_ptr<PcmSink> sink_;
    uint64_t epochMs_;
    int64_t presented_ = 0;
    int32_t cursor_ = 0;        // the buffer being presented
    int32_t cursorOffset_ = 0;  // frames of it presented
    bool running_ = false;
    uint64_t lastTickMs_ = 0;
};

}  // namespace tuvo
