#include "platform/linux/app/SdlAudioOutput.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace tuvo {

namespace {

void warnOnStandardError(const char* line) { std::fprintf(stderr, "%s\n", line); }

std::atomic<void (*)(const char*)> gWarningSink{warnOnStandardError};

// How long the decode thread waits for the sound lock before it looks at
// its stop flag again.
constexpr std::chrono::milliseconds kLockPatience{20};

// How far the frames handed to the device may run ahead of the system
// clock: more than a real device's buffers hold (SDL asks for two periods
// of kQueueBufferBytes), so only a device without a clock ever waits.
constexpr int64_t kDeviceLeadFrames = 44100 / 5;

}  // namespace

void SdlAudioOutput::setWarningSink(void (*sink)(const char* line)) {
    gWarningSink.store(sink ? sink : warnOnStandardError);
}

void SdlAudioOutput::Event::signal() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        signalled_ = true;
    }
    ready_.notify_one();
}

void SdlAudioOutput::Event::wait(const std::atomic<bool>& stop) {
    std::unique_lock<std::mutex> hold(lock_);
    ready_.wait(hold, [&] { return signalled_ || stop.load(std::memory_order_acquire); });
    signalled_ = false;
}

SdlAudioOutput::SdlAudioOutput(CoreGlobals* globals, const SdlLibrary* sdl)
    : ClockedAudioOutput(globals, nullptr), sdl_(sdl) {
    initialiseFormat();
}

SdlAudioOutput::~SdlAudioOutput() { close(); }

void SdlAudioOutput::queryFormat(uint32_t& format, int32_t& count, int32_t& bytes) {
    format = kFormatPcm44Stereo16;
    count = kQueueBuffers;
    bytes = kQueueBufferBytes;
}

int64_t SdlAudioOutput::streamLeadFrames() {
    if (clocked_)
        return ClockedAudioOutput::streamLeadFrames();
    // The device's queue, the mixer's buffers, and a tick's worth more.
    return int64_t(framesPerBuffer()) * (2 * kQueueBuffers + 4);
}

void SdlAudioOutput::presentationTick(uint64_t nowMs) {
    if (clocked_)
        ClockedAudioOutput::presentationTick(nowMs);
}

bool SdlAudioOutput::openDevice(std::string& why) {
    if (!sdl_) {
        why = "SDL2 is not loaded";
        return false;
    }
    if (!audioInitialised_) {
        quietSoundLibrary();
        if (sdl_->InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = sdl_->GetError();
            return false;
        }
        audioInitialised_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = uint16_t(kQueueBufferBytes / 4);
    want.callback = &SdlAudioOutput::deviceCallback;
    want.userdata = this;
    SDL_AudioSpec got{};
    device_ = sdl_->OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (device_ == 0) {
        why = sdl_->GetError();
        return false;
    }
    return true;
}

void SdlAudioOutput::closeDevice() {
    if (device_ != 0) {
        sdl_->CloseAudioDevice(device_);
        device_ = 0;
    }
}

bool SdlAudioOutput::start(uint32_t format) {
    if (clocked_)
        return ClockedAudioOutput::start(format);
    std::string why;
    if (!openDevice(why)) {
        // Played on in silence: the clocked output keeps the sound's time.
        clocked_ = true;
        if (!warned_) {
            warned_ = true;
            std::string line = "tuvo-player: no sound device (" + why + "); sound plays on unheard";
            gWarningSink.load()(line.c_str());
        }
        return ClockedAudioOutput::start(format);
    }
    {
        std::lock_guard<std::mutex> hold(listLock_);
        free_.clear();
        ready_.clear();
        device_queue_.clear();
        for (int32_t i = 0; i < kQueueBuffers; ++i)
            free_.push_back(i);
    }
    stopping_.store(false, std::memory_order_release);
    running_.store(true, std::memory_order_release);
    // The device's thread starts with the first callback, after this.
    paceStart_ = std::chrono::steady_clock::time_point{};
    paced_ = 0;
    decodeThread_ = std::thread([this] { decodeLoop(); });
    presentThread_ = std::thread([this] { presentLoop(); });
    sdl_->PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioOutput::stop() {
    if (clocked_) {
        ClockedAudioOutput::stop();
        return;
    }
    if (!running_.exchange(false))
        return;
    // The threads see the flag at their next look (the decode thread
    // within kLockPatience, even while this thread holds the sound lock).
    stopping_.store(true, std::memory_order_release);
    decodeEvent_.signal();
    presentEvent_.signal();
    if (decodeThread_.joinable())
        decodeThread_.join();
    if (presentThread_.joinable())
        presentThread_.join();
    sdl_->PauseAudioDevice(device_, 1);
    closeDevice();
}

void SdlAudioOutput::close() {
    {
        Lock hold(*this);
        if (outputStarted())
            stopOutput();
    }
    stop();
    if (audioInitialised_) {
        sdl_->QuitSubSystem(SDL_INIT_AUDIO);
        audioInitialised_ = false;
    }
    ClockedAudioOutput::close();
}

int32_t SdlAudioOutput::freeBytes() const { return int32_t(free_.size()) * kQueueBufferBytes; }

void SdlAudioOutput::submit(BufferRecord& record) {
    if (clocked_)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.data);
    int32_t left = record.bytes;
    {
        std::lock_guard<std::mutex> hold(listLock_);
        while (left > 0 && !free_.empty()) {
            int32_t i = free_.front();
            free_.pop_front();
            QueueBuffer& q = buffers_[i];
            q.size = std::min(left, kQueueBufferBytes);
            q.consumed = 0;
            std::memcpy(q.bytes, bytes, size_t(q.size));
            bytes += q.size;
            left -= q.size;
            ready_.push_back(i);
        }
    }
    // Copied: the mixer's buffer is free again at once.
    markBufferFree(record.index, 0);
    presentEvent_.signal();
}

void SdlAudioOutput::decodeLoop() {
    pthread_setname_np(pthread_self(), "AudioDecode");
    bool primed = false;
    while (!stopping_.load(std::memory_order_acquire)) {
        bool room;
        {
            std::lock_guard<std::mutex> hold(listLock_);
            room = freeBytes() > bytesPerBuffer();
        }
        if (!room && primed) {
            decodeEvent_.wait(stopping_);
            continue;
        }
        if (!tryLockFor(kLockPatience))
            continue;
        // The first buffer is silence, so that the device starts at once.
        int32_t index = -1;
        for (int32_t i = 0; i < bufferCount() && index < 0; ++i)
            if (!bufferReady(i))
                index = i;
        if (index >= 0 && outputStarted())
            fillOutputBuffer(index, primed ? BufferFill::Mixed : BufferFill::Silence);
        primed = true;
        unlock();
        if (index < 0)
            decodeEvent_.wait(stopping_);
    }
}

void SdlAudioOutput::presentLoop() {
    pthread_setname_np(pthread_self(), "AudioPresent");
    while (!stopping_.load(std::memory_order_acquire)) {
        bool moved = false;
        {
            std::lock_guard<std::mutex> hold(listLock_);
            while (!ready_.empty()) {
                device_queue_.push_back(ready_.front());
                ready_.pop_front();
                moved = true;
            }
        }
        if (!moved)
            presentEvent_.wait(stopping_);
    }
}

void SdlAudioOutput::deviceCallback(void* self, uint8_t* stream, int length) {
    static_cast<SdlAudioOutput*>(self)->fill(stream, length);
}

void SdlAudioOutput::pace(int64_t frames) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point now = Clock::now();
    if (paceStart_ == Clock::time_point{})
        paceStart_ = now;
    auto framesAt = [&](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::microseconds>(t - paceStart_).count() * 441 / 10000;
    };
    int64_t elapsed = framesAt(now);
    // A device that fell behind (a stall, a suspend) gets no credit for it.
    if (paced_ + kDeviceLeadFrames < elapsed)
        paced_ = elapsed - kDeviceLeadFrames;
    paced_ += frames;
    int64_t early = paced_ - kDeviceLeadFrames - elapsed;
    if (early > 0 && !stopping_.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::microseconds(early * 10000 / 441));
}

// The device's thread: copies only, signals, and waits when the device
// asks for more than has played.
void SdlAudioOutput::fill(uint8_t* stream, int length) {
    pace(length / 4);
    int32_t returned = 0;
    int32_t copied = 0;
    {
        std::lock_guard<std::mutex> hold(listLock_);
        while (copied < length && !device_queue_.empty()) {
            QueueBuffer& q = buffers_[device_queue_.front()];
            int32_t n = std::min(length - copied, q.size - q.consumed);
            std::memcpy(stream + copied, q.bytes + q.consumed, size_t(n));
            q.consumed += n;
            copied += n;
            if (q.consumed == q.size) {
                free_.push_back(device_queue_.front());
                device_queue_.pop_front();
                returned += 1;
            }
        }
    }
    // An underrun is silence.
    if (copied < length)
        std::memset(stream + copied, 0, size_t(length - copied));
    delivered_.fetch_add(copied / 4, std::memory_order_acq_rel);
    if (returned > 0) {
        presentEvent_.signal();
        decodeEvent_.signal();
    }
}

}  // namespace tuvo
