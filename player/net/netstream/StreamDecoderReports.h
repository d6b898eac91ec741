// What a stream's decoder reports back from its threads: the decode
// threads only store here (and wake whoever waits for the report), the
// player's thread takes each report when it looks. Every field is atomic
// or under the reports' own lock, which is never held while calling out.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "player/net/netstream/decoder/StreamDecoder.h"

namespace tuvo {

class StreamDecoderReports final : public DecoderListener {
public:
    // The PCM layout the sound reads from a time on.
    struct AudioFormat {
        int64_t timestampMs = 0;
        int32_t sampleRate = 0, channels = 0, bytesPerSample = 0;
    };

    void reportSize(int32_t width, int32_t height) override;
    void reportRestart(const uint8_t audioFormat[8], int32_t value) override;
    void reportError(int32_t code) override;
    void reportAudioFormat(int64_t timestampMs, int32_t sampleRate, int32_t channels, int32_t bytesPerSample) override;
    void reportDry(int32_t kind) override;
    void reportState(int32_t state) override;

    // ---- the player's side: each take clears what it took ----
    // The newest PCM layout told since the last take.
    bool takeAudioFormat(AudioFormat* out);
    // Everything queued for the kind (8 sound, 9 video) was decoded after
    // the end of the stream (kept until reset).
    bool dry(int32_t kind) const;
    bool takeError(int32_t* code);
    bool takeSize(int32_t* width, int32_t* height);
    bool takeRestart();
    // A fresh start of the kind's decoding (a configure or a restart):
    // what was told of it before no longer holds.
    void reset(int32_t kind);

private:
    mutable std::mutex lock_;
    AudioFormat audioFormat_;
    bool audioFormatTold_ = false;
    std::atomic<bool> audioDry_{false}, videoDry_{false};
    std::atomic<bool> errorReported_{false};
    std::atomic<int32_t> errorCode_{0};
    bool sizeTold_ = false;
    int32_t width_ = 0, height_ = 0;
    std::atomic<bool> restartRequested_{false};
    std::atomic<int32_t> state_{0};
};

}  // namespace tuvo
