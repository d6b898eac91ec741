// The pictures of a NetStream: its video messages go to the video thread of
// the stream's decoding pipeline (the one its sound goes through; the sound
// restarts and ends its own track, so the pictures keep their reference
// frames across the sound's sessions), and at each update the pictures due
// at the stream's time are taken from it and handed to the displays. A new
// codec is the pipeline's video format change, a first picture after the
// pipeline was set up without one its late video track. On a virtual clock
// the update waits for the decode threads before each take, so that every
// run shows the same pictures at the same ticks.
#include <algorithm>

#include "platform/linux/port/PlatformClock.h"
#include "player/net/netstream/DecoderCommand.h"
#include "player/net/netstream/NetStreamCore.h"

namespace tuvo {

namespace {

// The longest wait for the decode thread on a virtual clock (ms).
constexpr uint32_t kPictureSettleMs = 5000;
// Pictures taken in one update at most: a seek decodes from its key frame
// on, one picture after another through the one-picture frame queue.
constexpr int32_t kPicturesPerUpdate = 4096;

}  // namespace

bool NetStreamCore::changeVideoCodec(int32_t codec, int32_t timestampMs) {
    if (pictureCodec_ != kNoTrackCodec) {
        // The pipeline's video thread changes its stage at this command:
        // what the old one decoded is shown first.
        DecoderCommand* change = DecoderCommand::formatChange(kCommandVideoFormat, timestampMs, uint8_t(codec));
        if (!decoder_->enqueue(change)) {
            change->release();
            return false;
        }
        pictureCodec_ = codec;
        return true;
    }
    int32_t sound = audio_.configuredHeader();
    if (decoder_->setVideoTrack(trackInfo(codec, sound))) {
        pictureCodec_ = codec;
        return true;
    }
    // The pipeline takes no late video beside this sound (AAC): it is set
    // up again for both tracks, and the sound not yet heard is fed again
    // from where the clock stands, as after a pause.
    int64_t at = currentTimeMs();
    std::vector<std::unique_ptr<MediaMessage>> unheard = audio_.reclaim(at);
    configureDecoder(codec, sound);
    if (clockRunning_)
        startClock(at);
    audio_.startAt(at);
    for (std::unique_ptr<MediaMessage>& m : unheard)
        audio_.queue(std::move(m));
    return pictureCodec_ == codec;
}

void NetStreamCore::feedPicture(std::unique_ptr<MediaMessage> message) {
    if (!message || message->length() == 0 || !decoder_ || !decoderConfigured_)
        return;
    // Info frames (seek markers, commands) carry no picture.
    if (isVideoInfoFrame(*message))
        return;
    if (picturesAwaitKeyFrame_) {
        if (isKeyPicture(*message))
            picturesAwaitKeyFrame_ = false;
        else if (!isAvcSequenceHeader(*message))
            return;
    }
    {
        std::lock_guard<std::recursive_mutex> queue(playQueue_.lock());
        std::lock_guard<std::recursive_mutex> media(buffer_.lock());
        if (handleFormatChange(queuedHead(kKindAudio), message.get(), kKindVideo) != kFormatHandled)
            return;
    }
    // The configuration the pictures after it are decoded with (a decoder
    // built again mid-stream gets it before its first key frame).
    if (isAvcSequenceHeader(*message))
        storeAvcConfig(*message);
    picturesEnded_ = false;
    DecoderCommand* command = DecoderCommand::fromMessage(std::move(message));
    if (!decoder_->enqueue(command))
        command->release();
}

NetStreamCore::DuePictures NetStreamCore::presentDuePictures(int64_t nowMs) {
    DuePictures due;
    if (!decoder_ || !decoderConfigured_ || pictureCodec_ == kNoTrackCodec)
        return due;
    // The Video's deblocking may have changed since the last update.
    int32_t option = client_ ? client_->streamDeblocking() : 0;
    if (option != pictureOption_) {
        pictureOption_ = option;
        decoder_->setDecoderOption(option);
    }
    bool settle = platformClock()->isVirtual();
    int64_t now = std::clamp<int64_t>(nowMs, 0, StreamDecoder::kNoClock - 1);
    // Of the pictures due in one update only the newest is shown: each one
    // before it goes back unshown once the next came.
    VideoFrameRecord newest;
    while (due.count < kPicturesPerUpdate) {
        if (settle)
            decoder_->waitForDecoders(kPictureSettleMs);
        // The frame queue hands out a picture once the clock passes half
        // way from the one shown before to it; the stream shows the newest
        // picture whose own time has come, so it asks at the half way
        // point between the picture taken last and now.
        int32_t clock = int32_t((lastPictureMs_ + now) / 2);
        VideoFrameRecord record;
        if (!decoder_->getFrame(clock, record, StreamDecoder::FrameTake::Due))
            break;
        due.count += 1;
        due.timeMs = record.time;
        lastPictureMs_ = std::max<int64_t>(record.time, 0);
        if (newest.holdsFrame() || newest.stage)
            decoder_->releaseFrame(newest);
        newest = record;
    }
    if (due.count > 0) {
        if (client_) {
            auto [width, height] = client_->streamPresentFrame(decoder_, newest);
            due.width = width;
            due.height = height;
        } else {
            decoder_->releaseFrame(newest);
        }
    }
    // Pictures the pipeline passed over (late ones it skipped to a key
    // frame, outdated ones in its queue) fell due too.
    StreamDecoderStatistics statistics;
    decoder_->statistics(statistics);
    if (statistics.droppedFrames > pictureDropped_) {
        due.count += int32_t(statistics.droppedFrames - pictureDropped_);
        pictureDropped_ = statistics.droppedFrames;
    }
    return due;
}

bool NetStreamCore::renderFrame(int64_t nowMs, uint32_t& shownThisTick) {
    DuePictures due = presentDuePictures(nowMs);
    if (due.count <= 0)
        return false;
    if (due.width > 0 && due.height > 0 && (due.width != videoWidth_ || due.height != videoHeight_))
        dimensionChanged(due.width, due.height);
    // Of the pictures due in one tick only the last is seen: the others
    // count as dropped.
    decodedFrames_ += uint32_t(due.count);
    droppedFrames_ += uint32_t(due.count) - (shownThisTick == 0 ? 1 : 0);
    shownThisTick += uint32_t(due.count);
    frameShown_ = true;
    picturesSinceRestart_ = true;
    lastShownVideoMs_ = due.timeMs;
    // The first picture at or after a step's or seek's target completes it.
    if (stepTarget_ >= 0 && due.timeMs >= stepTarget_) {
        completedTarget_ = stepTarget_;
        stepTarget_ = -1;
        stepCompleted_ = stepIsStep_;
        stepIsStep_ = false;
    }
    return true;
}

void NetStreamCore::dimensionChanged(int32_t width, int32_t height) {
    videoWidth_ = width;
    videoHeight_ = height;
    // Reported ("NetStream.Video.DimensionChange") with what the tick
    // showed.
    dimensionChanged_ = true;
}

void NetStreamCore::restartPictures() {
    picturesSinceRestart_ = false;
    if (!decoder_ || !decoderConfigured_)
        return;
    // The displays keep the picture they show; what the pipeline decoded
    // ahead goes, and it decodes afresh from the next key frame fed.
    decoder_->restartTrack(kCommandVideo, 0);
    picturesEnded_ = false;
    lastPictureMs_ = 0;
}

void NetStreamCore::releaseVideoResources() {
    textureTarget_->clear();
}

void NetStreamCore::endPictures() {
    if (!decoder_ || !decoderConfigured_ || pictureCodec_ == kNoTrackCodec || picturesEnded_)
        return;
    picturesEnded_ = true;
    decoder_->endOfTrack(kCommandVideo);
}

}  // namespace tuvo
