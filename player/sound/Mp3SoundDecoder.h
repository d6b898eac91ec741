// MP3 sound (format code 2) over the MP3 codec: frames come out in the
// format word's layout (its rate and channels, 16-bit); frames decoded at
// another rate or channel count pass a sample-and-hold converter. The last
// frame of complete data is decoded too (the codec is told the data ended),
// a frame without samples is silence for that request, and a frame the
// codec cannot decode costs a bounded search, never an endless retry.
#pragma once

#include <deque>

#include "player/codecs/mp3/Mp3Decoder.h"
#include "player/sound/SoundDecoder.h"

namespace tuvo {

class Mp3SoundDecoder final : public SoundDecoder {
public:
    // Frames within this distance of a skip target are decoded (and
    // dropped) rather than stepped over by their headers, so that the bit
    // reservoir is filled when output starts: nine frames of 1152.
    static constexpr int64_t kDecodedSkipMargin = 10368;

    // options bit 0: scan every frame and set the sound's sample count to
    // the frames found, in the format word's rate.
    int32_t start(const CoreSound* sound, DecoderStart how, uint32_t options) override;
    void restart(const CoreSound* sound) override { start(sound, DecoderStart::Restart, 0); }
    void continueWith(const CoreSound* sound) override { queueBlock(sound->data, sound->dataLength); }
    bool readsAcrossBlocks() const override { return true; }
    // A block of no data marks a gap in the stream.
    void queueBlock(const uint8_t* data, int32_t length) override;
    int32_t decompress(void* destination, int32_t frames) override;
    int32_t status() const override { return status_; }
    SoundFrameLayout layout() const override;
    // Whether the codec's input lies within the range (a loading sound's
    // buffer about to move).
    bool inputLiesIn(const uint8_t* base, int32_t length) const { return codec_.inputLiesIn(base, length) != 0; }

private:
    struct Block {
        const uint8_t* data;
        int32_t length;
    };
    void scan(uint32_t options);
    void skipByHeaders();
    // Decodes one more frame into the PCM buffer; false when none comes now.
    bool decodeFrame();
    bool feedCodec();
    // One output frame in the format word's layout from the PCM buffer;
    // false when the buffer is used up.
    bool nextOutputFrame(int16_t out[2]);

    Mp3Decoder codec_;
    bool codecAlive_ = true;
    bool streamed_ = false;
    // The sound's data as last seen, for a moved buffer.
    const uint8_t* seenData_ = nullptr;
    int32_t seenLength_ = 0;
    // Bytes of the data (or of the current block) fed to the codec.
    int32_t fed_ = 0;
    std::deque<Block> blocks_;
    Block current_{nullptr, 0};
    bool endSignalled_ = false;
    int32_t status_ = kDecoderOk;
    int64_t framesToDrop_ = 0;
    // Decoded frames not yet handed out.
    int16_t pcm_[5120];
    int32_t pcmFrames_ = 0;
    int32_t pcmPosition_ = 0;
    int32_t decodedRate_ = 0;
    int32_t decodedChannels_ = 0;
    // The sample-and-hold converter: the phase, and the newest frame taken.
    double phase_ = 0;
    int16_t held_[2] = {};
    bool silenceRequested_ = false;
};

}  // namespace tuvo
