#include "platform/linux/app/SdlMicrophone.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <thread>

#include "platform/linux/app/SdlLibrary.h"

namespace tuvo {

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
    sdl_->PauseAudioDevice(device_, 0);
    return true;
}

MicrophoneInput::Read SdlMicrophoneInput::readPacket(int16_t* samples, int32_t count) {
    if (device_ == 0)
        return Read::kStop;
    uint32_t bytes = uint32_t(count) * 2;
    if (sdl_->GetQueuedAudioSize(device_) < bytes) {
        // A packet lasts tens of milliseconds: look again soon, so that a
        // stop request is seen.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Read::kNone;
    }
    return sdl_->DequeueAudio(device_, samples, bytes) == bytes ? Read::kPacket : Read::kStop;
}

void SdlMicrophoneInput::close() {
    if (device_ != 0)
        sdl_->CloseAudioDevice(device_);
    device_ = 0;
}

SdlMicrophoneEnumerator::SdlMicrophoneEnumerator(const SdlLibrary* sdl) : sdl_(sdl) {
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
