// The desktop's audio output: the mixer's 44.1 kHz 16-bit stereo buffers
// played through an SDL2 audio device. Two threads move them: "AudioDecode"
// mixes a buffer whenever more than a buffer's worth of the eight queue
// buffers is free, "AudioPresent" hands filled queue buffers to the device
// queue; the device's callback only copies from the head of that queue,
// returns used-up queue buffers to the free list and signals. When no
// device opens, one line on standard error says so and the output runs
// clocked on the system clock instead (the sound is mixed, positions move,
// nothing is heard). A device that takes sound faster than it plays it
// (ALSA's null device, a sink without a clock) is paced by the callback on
// the system clock, since the audio clock drives every stream's time.
//
// Locks: the sound lock, then the list lock (the decode thread takes the
// list lock in submit, under the sound lock); the callback and the present
// thread take the list lock only. The threads are stopped cooperatively and
// joined: the decode thread never waits for the sound lock without looking
// at its stop flag.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/linux/app/SdlLibrary.h"
#include "player/sound/ClockedAudioOutput.h"

namespace tuvo {

class SdlAudioOutput final : public ClockedAudioOutput {
public:
    static constexpr int32_t kQueueBuffers = 8;
    static constexpr int32_t kQueueBufferBytes = 4096;

    // sdl: the loaded library (SDL's audio is initialised on the first start).
    SdlAudioOutput(CoreGlobals* globals, const SdlLibrary* sdl);
    ~SdlAudioOutput() override;

    void presentationTick(uint64_t nowMs) override;
    int64_t streamLeadFrames() override;
    void close() override;
    // True once a device failed to open: the output runs clocked.
    bool clocked() const { return clocked_; }
    // Frames the device has taken from the queue since the start.
    int64_t framesDelivered() const { return delivered_.load(std::memory_order_acquire); }
    // Where the line that says no device opened goes (standard error by
    // default).
    static void setWarningSink(void (*sink)(const char* line));

protected:
    void queryFormat(uint32_t& format, int32_t& count, int32_t& bytes) override;
    bool start(uint32_t format) override;
    void stop() override;
    void submit(BufferRecord& record) override;

private:
    struct QueueBuffer {
        uint8_t bytes[kQueueBufferBytes];
        int32_t size = 0;
        int32_t consumed = 0;
    };
    // An auto-reset event that keeps a signal sent before anyone waits.
    class Event {
    public:
        void signal();
        // Waits for a signal or the stop flag.
        void wait(const std::atomic<bool>& stop);

    private:
        std::mutex lock_;
        std::condition_variable ready_;
        bool signalled_ = false;
    };

    static void deviceCallback(void* self, uint8_t* stream, int length);
    void fill(uint8_t* stream, int length);
    // Waits in the device's callback until frames more frames are due.
    void pace(int64_t frames);
    void decodeLoop();
    void presentLoop();
    bool openDevice(std::string& why);
    void closeDevice();
    int32_t freeBytes() const;

    const SdlLibrary* sdl_;
    SDL_AudioDeviceID device_ = 0;
    bool audioInitialised_ = false;
    bool clocked_ = false;
    bool warned_ = false;
    QueueBuffer buffers_[kQueueBuffers];
    // Indices of queue buffers: free, filled and waiting for the present
    // thread, and in the device's queue (the head being played).
    std::deque<int32_t> free_;
    std::deque<int32_t> ready_;
    std::deque<int32_t> device_queue_;
    mutable std::mutex listLock_;
    Event decodeEvent_;
    Event presentEvent_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> running_{false};
    std::atomic<int64_t> delivered_{0};
    // The callback's pacing: frames handed to the device since paceStart_
    // (the device's thread only).
    std::chrono::steady_clock::time_point paceStart_{};
    int64_t paced_ = 0;
    std::thread decodeThread_;
    std::thread presentThread_;
};

}  // namespace tuvo
