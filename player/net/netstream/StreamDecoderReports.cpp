/*
 * Keeps the latest value of a report beside a flag saying it was told, so several reports between
 * two looks collapse into one. The report methods fill these slots, and the take methods hand a
 * value out once and lower its flag, while the dry marks stay up until reset. Values made of
 * several fields go under the mutex so that they are read as one set.
 */
#include "player/net/netstream/StreamDecoderReports.h"

#include "player/net/netstream/DecoderCommand.h"

namespace tuvo {

void StreamDecoderReports::reportSize(int32_t width, int32_t height) {
    std::lock_guard<std::mutex> hold(lock_);
    width_ = width;
    height_ = height;
    sizeTold_ = true;
}

void StreamDecoderReports::reportRestart(const uint8_t audioFormat[8], int32_t value) {
    (void)audioFormat;
    (void)value;
    restartRequested_ = true;
}

void StreamDecoderReports::reportError(int32_t code) {
    // The code is stored before the flag is raised: takeError tests the flag first, so a raised
    // flag means a code is already there.
    errorCode_ = code;
    errorReported_ = true;
}

void StreamDecoderReports::reportAudioFormat(int64_t timestampMs, int32_t sampleRate, int32_t channels,
                                             int32_t bytesPerSample) {
    std::lock_guard<std::mutex> hold(lock_);
    audioFormat_ = AudioFormat{timestampMs, sampleRate, channels, bytesPerSample};
    audioFormatTold_ = true;
}

void StreamDecoderReports::reportDry(int32_t kind) {
    // A kind other than kCommandAudio counts as video, here as in dry and reset.
    if (kind == kCommandAudio)
        audioDry_ = true;
    else
        videoDry_ = true;
}

void StreamDecoderReports::reportState(int32_t state) { state_ = state; }

bool StreamDecoderReports::takeAudioFormat(AudioFormat* out) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!audioFormatTold_)
        return false;
    *out = audioFormat_;
    audioFormatTold_ = false;
    return true;
}

bool StreamDecoderReports::dry(int32_t kind) const { return kind == kCommandAudio ? audioDry_.load() : videoDry_.load(); }

bool StreamDecoderReports::takeError(int32_t* code) {
    if (!errorReported_.exchange(false))
        return false;
    *code = errorCode_;
    return true;
}

bool StreamDecoderReports::takeSize(int32_t* width, int32_t* height) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!sizeTold_)
        return false;
    *width = width_;
    *height = height_;
    sizeTold_ = false;
    return true;
}

bool StreamDecoderReports::takeRestart() { return restartRequested_.exchange(false); }

void StreamDecoderReports::reset(int32_t kind) {
    if (kind == kCommandAudio) {
        audioDry_ = false;
        std::lock_guard<std::mutex> hold(lock_);
        audioFormatTold_ = false;
    } else {
        videoDry_ = false;
        // A pending error is dropped only with the video side; an audio reset leaves it, and
        // neither branch touches a restart request.
        errorReported_ = false;
        std::lock_guard<std::mutex> hold(lock_);
        sizeTold_ = false;
    }
}

}  // namespace tuvo
