// Turns one voice block of a stream (Nellymoser at 8 or 16 kHz, A-law,
// mu-law, Speex) into a block of 16-bit mono PCM at the nearest rate a
// stream's PCM can have: 11025 Hz for the 8 kHz codecs, 22050 Hz for the
// 16 kHz ones. A stream sound player whose voice output could not be had
// plays its voice blocks so, through its ordinary PCM path.
//
// The block's timestamp, type and stream id carry over. One thread at a
// time (the one that adds a stream's blocks).
#pragma once

#include <cstdint>
#include <memory>

namespace tuvo {

class MediaMessage;
class SoundDecoder;

class VoiceBlockConverter {
public:
    VoiceBlockConverter();
    ~VoiceBlockConverter();
    VoiceBlockConverter(const VoiceBlockConverter&) = delete;
    VoiceBlockConverter& operator=(const VoiceBlockConverter&) = delete;

    // The PCM block of a voice block (*converted set), else the block as it
    // came: another format, an empty one, one no decoder takes.
    std::unique_ptr<MediaMessage> convert(std::unique_ptr<MediaMessage> block, bool* converted);

private:
    std::unique_ptr<SoundDecoder> decoder_;
    uint32_t decoderCode_ = 0;
};

// Stretches the first n of `samples` to m > n frames in place by linear
// interpolation: the last input frame becomes the last output frame, the
// first two keep their values. Nothing happens when n or m is below 1, or
// m is not above n.
void resampleLinearInPlace(int16_t* samples, int32_t n, int32_t m);

}  // namespace tuvo
