// The desktop's microphones: SDL's capture devices (the sound server's
// inputs, PulseAudio or PipeWire behind it), each read as mono 16-bit
// packets at the rate the microphone asks for (SDL converts). What the
// device captured passes through a capture buffer of the device's buffer
// size, so a packet may be made of several of the device's buffers and a
// buffer may feed two packets; nothing is dropped between them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/sound/AudioCaptureBuffer.h"
#include "player/sound/MicrophoneDeviceRegistry.h"
#include "player/sound/MicrophoneInput.h"

namespace tuvo {

struct SdlLibrary;

class SdlMicrophoneInput final : public MicrophoneInput {
public:
    SdlMicrophoneInput(const SdlLibrary* sdl, std::string name) : sdl_(sdl), name_(std::move(name)) {}
    ~SdlMicrophoneInput() override { close(); }

    bool open(int32_t packetBytes, uint32_t sampleRate) override;
    Read readPacket(int16_t* samples, int32_t count) override;
    void close() override;

    // The buffer between the device and the packets while open (null when
    // closed).
    const AudioCaptureBuffer* captureBuffer() const { return buffer_.get(); }

private:
    const SdlLibrary* sdl_;
    std::string name_;
    uint32_t device_ = 0;
    std::unique_ptr<AudioCaptureBuffer> buffer_;
};

class SdlMicrophoneEnumerator final : public MicrophoneEnumerator {
public:
    explicit SdlMicrophoneEnumerator(const SdlLibrary* sdl);
    int32_t count() override;
    int32_t defaultIndex() override { return 0; }
    std::string name(int32_t index) override;
    std::unique_ptr<MicrophoneInput> makeInput(int32_t index) override;

private:
    const SdlLibrary* sdl_;
    bool audio_ = false;
};

}  // namespace tuvo
