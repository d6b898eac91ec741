// The sound stage of a stream's decoding pipeline: it takes one sound
// command at a time, decodes it with the player's sound decoder of its
// format and hands out the PCM on request. Codecs that decode at 8 or
// 16 kHz (G.711, Speex, Nellymoser 8 and 16 kHz) come out at 11025 and
// 22050 Hz (n frames become (int)(n x 1.378125)), so that every rate the
// stage gives is one the sound channel plays as it stands.
//
// Used by the audio decode thread only (the pipeline serialises it).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "player/net/netstream/decoder/StreamDecoder.h"
#include "player/sound/CoreSound.h"
#include "player/sound/SoundDecoder.h"

namespace tuvo {

class DecoderCommand;

// The stage's decoders, one per format family, made on first use.
using SoundDecoderSet = SoundDecoderCache;

class StreamAudioDecoder {
public:
    // 8000 to 11025 Hz and 16000 to 22050 Hz.
    static constexpr double kResampleFactor = 1.378125;

    explicit StreamAudioDecoder(DecoderListener* listener = nullptr);
    ~StreamAudioDecoder();
    StreamAudioDecoder(const StreamAudioDecoder&) = delete;
    StreamAudioDecoder& operator=(const StreamAudioDecoder&) = delete;

    // Takes the FLV sound header byte of the stream's sound; the PCM it
    // will give comes back in output. False when no decoder serves it.
    bool configure(uint8_t headerByte, StreamOutputFormat& output);
    // A change of the sound's format from the next command on: sound of
    // the header byte the stage decodes already keeps its codec's state
    // and the output format it gives (output comes back as it is); any
    // other is configured afresh (false when no decoder serves it).
    bool reconfigure(uint8_t headerByte, StreamOutputFormat& output);
    uint8_t headerByte() const { return header_; }
    // Takes one command (the caller's reference) unless one is being
    // decoded (false, the caller keeps it). AAC frames before the first
    // configuration are dropped (true).
    bool queue(DecoderCommand* command);
    // Decoded PCM into the request; false when nothing was produced (the
    // current command is then done and the stage idle).
    bool readSamples(AudioReadRequest& request);
    // The end of the stream: what the codec holds back is dropped, the
    // stage ends idle.
    void finish();
    // The listener hears that the sound drained.
    void signalDrained();
    bool busy() const { return current_ != nullptr; }
    bool configured() const { return configured_; }
    const StreamOutputFormat& output() const { return output_; }

private:
    // Decodes the current command into the work buffer (once a command).
    void decodeCurrent();
    // The current command is done: released, or kept among the recent
    // ones while the codec may still read its bytes.
    void retireCurrent();
    // WithRecent: the kept ones go too (the codec starts afresh).
    enum class Drop : uint8_t { CurrentOnly, WithRecent };
    void dropCurrent(Drop what = Drop::WithRecent);
    static constexpr size_t kKeptPackets = 8;

    DecoderListener* listener_;
    SoundDecoderSet set_;
    // AAC has no decoder in the set: the platform's, owned here.
    std::unique_ptr<SoundDecoder> aac_;
    SoundDecoder* decoder_ = nullptr;
    CoreSound sound_{};
    uint8_t header_ = 0;
    bool configured_ = false;
    bool resample_ = false;
    bool started_ = false;
    bool aacConfigSeen_ = false;
    StreamOutputFormat output_;
    DecoderCommand* current_ = nullptr;
    std::deque<DecoderCommand*> recent_;
    bool decoded_ = false;
    std::vector<uint8_t> work_;
    std::vector<uint8_t> scratch_;
    int32_t handedOut_ = 0;
};

}  // namespace tuvo
