// The AAC decoder of stream sound (format code 10) on Linux: the player has
// no AAC decoder of its own, so FFmpeg's libavcodec decodes the frames and
// libswresample turns them into 16-bit stereo at 44.1 kHz, the layout the
// FLV AAC sound header (0xaf) always states, whatever the stream's own
// rate and channels (mono on both channels at its own level).
//
// Blocks are the FLV form after the header byte: the AAC packet type (0 the
// AudioSpecificConfig, 1 one raw frame) and its bytes. The codec reads
// across blocks: each is decoded when the mixer is given it (queueBlock),
// and its samples wait in a queue until they are played. A frame that
// does not decode gives no samples (the mixer plays silence for it); the
// configuration outlives a restart (a seek sends only frames).
//
// Runs where the mixer's decoders run: one thread at a time, under the
// sound lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/sound/SoundDecoder.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace tuvo {

class AacSoundDecoder final : public SoundDecoder {
public:
    static constexpr uint32_t kFormatCode16 = uint32_t(kSoundAac) << 4;
    enum PacketType : uint8_t { kSequenceHeader = 0, kRawFrame = 1 };
    static constexpr uint32_t kOutputRate = 44100;

    AacSoundDecoder();
    ~AacSoundDecoder() override;
    AacSoundDecoder(const AacSoundDecoder&) = delete;
    AacSoundDecoder& operator=(const AacSoundDecoder&) = delete;

    int32_t decompress(void* destination, int32_t frames) override;
    int32_t status() const override { return pendingFrames() > 0 ? kDecoderOk : kDecoderWaiting; }
    SoundFrameLayout layout() const override { return {kOutputRate, 2, true}; }
    bool readsAcrossBlocks() const override { return true; }
    void queueBlock(const uint8_t* data, int32_t length) override;

    // Whether a configuration was read (and the codec opened).
    bool configured() const { return context_ != nullptr; }
    // Decoded frames not yet handed out.
    int32_t pendingFrames() const { return int32_t((pcm_.size() - read_) / 2); }

protected:
    // Drops the samples not yet played and the codec's state (a restart);
    // the configuration stays.
    void resetCodec(const CoreSound* sound, uint32_t options) override;

private:
    bool configure(const uint8_t* config, int32_t length);
    void closeCodec();
    void decodeFrame(const uint8_t* data, int32_t length);
    // Resamples the decoded frame onto the queue.
    void takeFrame();

    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwrContext* resampler_ = nullptr;
    // The input the resampler was set up for.
    int32_t inputRate_ = 0;
    int32_t inputFormat_ = -1;
    int32_t inputChannels_ = 0;
    std::vector<uint8_t> config_;
    std::vector<uint8_t> packetBytes_;
    // Interleaved stereo samples; those before read_ were handed out.
    std::vector<int16_t> pcm_;
    size_t read_ = 0;
};

}  // namespace tuvo
