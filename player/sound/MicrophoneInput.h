// One audio input of the platform as a microphone device reads it: opened
// for packets of a given size at a given rate, read a packet at a time by
// the device's capture thread, closed when capture ends. The desktop's
// inputs capture through the platform's audio layer; the headless shell
// has SyntheticMicrophoneInput.
#pragma once

#include <cstdint>

namespace tuvo {

class MicrophoneInput {
public:
    enum class Read {
        kPacket,  // a whole packet was read
        kNone,    // nothing yet: the caller tries again
        kStop,    // stop was requested or the input failed
    };

    virtual ~MicrophoneInput() = default;
    // packetBytes: the bytes of one packet of mono 16-bit samples at
    // sampleRate Hz. False when the input cannot be opened.
    virtual bool open(int32_t packetBytes, uint32_t sampleRate) = 0;
    virtual Read readPacket(int16_t* samples, int32_t count) = 0;
    virtual void close() = 0;
    // The mean absolute sample value that counts as full activity (100).
    virtual int32_t silenceReference() const { return 4096; }
    virtual bool usesVoiceProcessing() const { return false; }
    // When the next packet will be ready, in milliseconds of the
    // platform's clock (PlatformClock.h), for an input paced by that clock;
    // −1 for one that is not. Asked by the capture thread.
    virtual int64_t nextPacketDueMs() const { return -1; }
};

}  // namespace tuvo
