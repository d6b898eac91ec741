#include "platform/linux/app/SdlMicrophone.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/linux/app/SdlLibrary.h"

namespace tuvo {

namespace {

constexpr int32_t kBytesPerFrame = 2;  // mono, 16-bit
// The capture buffer's frames when the device names no buffer size.
constexpr int32_t kDefaultFramesPerBuffer = 1024;

}  // namespace

bool SdlMicrophoneInput::open(int32_t packetBytes, uint32_t sampleRate) {
    close();
    if (packetBytes <= 0 || sampleRate == 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = int(sampleRate);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = uint16_t(std::min(packetBytes / 2, 4096));
    // No callback: captured audio is queued and read a packet at a time.
    SDL_AudioSpec got{};
    device_ = sdl_->OpenAudioDevice(name_.empty() ? nullptr : name_.c_str(), 1, &want, &got, 0);
    if (device_ == 0)
        return false;
    int32_t frames = got.samples ? int32_t(got.samples) : kDefaultFramesPerBuffer;
    buffer_ = AudioCaptureBuffer::create(frames * kBytesPerFrame);
    buffer_->owner = this;
    sdl_->PauseAudioDevice(device_, 0);
    return true;
}

MicrophoneInput::Read SdlMicrophoneInput::readPacket(int16_t* samples, int32_t count) {
    if (device_ == 0 || !buffer_ || count <= 0)
        return Read::kStop;
    int32_t need = count * kBytesPerFrame;
    if (int64_t(sdl_->GetQueuedAudioSize(device_)) + buffer_->held() < need) {
        // A packet lasts tens of milliseconds: look again soon, so that a
        // stop request is seen.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Read::kNone;
    }
    auto* out = reinterpret_cast<uint8_t*>(samples);
    int32_t got = 0;
    // Each round takes bytes or fills the empty buffer with at least one;
    // the queue held enough for the packet, so it ends.
    while (got < need) {
        if (buffer_->held() == 0) {
            uint32_t filled = sdl_->DequeueAudio(device_, buffer_->writeArea(), uint32_t(buffer_->room()));
            if (filled == 0)
                return Read::kStop;
            buffer_->fills += 1;
            if (int32_t(filled) < buffer_->room())
                buffer_->shortFills += 1;
            buffer_->commit(int32_t(filled));
        }
        got += buffer_->take(out + got, need - got);
    }
    buffer_->packets += 1;
    return Read::kPacket;
}

void SdlMicrophoneInput::close() {
    if (device_ != 0)
        sdl_->CloseAudioDevice(device_);
    device_ = 0;
    buffer_.reset();
}

SdlMicrophoneEnumerator::SdlMicrophoneEnumerator(const SdlLibrary* sdl) : sdl_(sdl) {
    quietSoundLibrary();
    audio_ = sdl_->InitSubSystem(SDL_INIT_AUDIO) == 0;
}

int32_t SdlMicrophoneEnumerator::count() { return audio_ ? std::max(sdl_->GetNumAudioDevices(1), 0) : 0; }

std::string SdlMicrophoneEnumerator::name(int32_t index) {
    const char* n = audio_ ? sdl_->GetAudioDeviceName(index, 1) : nullptr;
    return n ? n : std::string();
}

std::unique_ptr<MicrophoneInput> SdlMicrophoneEnumerator::makeInput(int32_t index) {
    if (index < 0 || index >= count())
        return nullptr;
    return std::make_unique<SdlMicrophoneInput>(sdl_, name(index));
}

}  // namespace tuvo
