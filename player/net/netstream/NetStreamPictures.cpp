// The pictures of a NetStream: its video messages go to the video thread of
// a decoding pipeline of their own (the sound's pipeline restarts with each
// session of sound, which must not cost the pictures their reference
// frames), and at each update the pictures due at the stream's time are
// taken from it and handed to the displays. On a virtual clock the update
// waits for the decode thread before each take, so that every run shows the
// same pictures at the same ticks.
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

void NetStreamCore::feedPicture(std::unique_ptr<MediaMessage> message) {
    if (!message || message->length() == 0)
        return;
    uint8_t first = message->payload()[0];
    // Info frames (seek markers, commands) carry no picture.
    if ((first >> 4) == 5)
        return;
    int32_t codec = first & 0x0f;
    if (!pictureDecoder_ || codec != pictureCodec_) {
        releasePictures();
        pictureDecoder_ = StreamDecoder::create(player_);
        StreamTrackInfo track;
        track.videoCodec = codec;
        // The engine feeds at most its lead: the queue needs no limit.
        track.queueLimitMs = 0;
        pictureOption_ = client_ ? client_->streamDeblocking() : 0;
        track.decoderOption = pictureOption_;
        StreamOutputFormat output;
        if (!pictureDecoder_->configure(track, output)) {
            pictureDecoder_->release();
            pictureDecoder_ = nullptr;
            return;
        }
        pictureCodec_ = codec;
        pictureDropped_ = 0;
        lastPictureMs_ = 0;
    }
    picturesEnded_ = false;
    DecoderCommand* command = DecoderCommand::fromMessage(std::move(message));
    if (!pictureDecoder_->enqueue(command))
        command->release();
}

NetStreamCore::DuePictures NetStreamCore::presentDuePictures(int64_t nowMs) {
    DuePictures due;
    if (!pictureDecoder_)
        return due;
    // The Video's deblocking may have changed since the last update.
    int32_t option = client_ ? client_->streamDeblocking() : 0;
    if (option != pictureOption_) {
        pictureOption_ = option;
        pictureDecoder_->setDecoderOption(option);
    }
    bool settle = platformClock()->isVirtual();
    int64_t now = std::clamp<int64_t>(nowMs, 0, StreamDecoder::kNoClock - 1);
    while (due.count < kPicturesPerUpdate) {
        if (settle)
            pictureDecoder_->waitForDecoders(kPictureSettleMs);
        // The frame queue hands out a picture once the clock passes half
        // way from the one shown before to it; the stream shows the newest
        // picture whose own time has come, so it asks at the half way
        // point between the picture shown and now.
        int32_t clock = int32_t((lastPictureMs_ + now) / 2);
        VideoFrameRecord record;
        if (!pictureDecoder_->getFrame(clock, record, false))
            break;
        due.count += 1;
        due.timeMs = record.time;
        lastPictureMs_ = std::max<int64_t>(record.time, 0);
        if (client_) {
            auto [width, height] = client_->streamPresentFrame(pictureDecoder_, record);
            if (width > 0 && height > 0) {
                due.width = width;
                due.height = height;
            }
        } else {
            pictureDecoder_->releaseFrame(record);
        }
        if (!pictureDecoder_)
            return due;  // a display's listener closed the stream
    }
    // Pictures the pipeline passed over (late ones it skipped to a key
    // frame, outdated ones in its queue) fell due too.
    StreamDecoderStatistics statistics;
    pictureDecoder_->statistics(statistics);
    if (statistics.droppedFrames > pictureDropped_) {
        due.count += int32_t(statistics.droppedFrames - pictureDropped_);
        pictureDropped_ = statistics.droppedFrames;
    }
    return due;
}

void NetStreamCore::restartPictures() {
    if (!pictureDecoder_)
        return;
    // The displays keep the picture they show; what the pipeline decoded
    // ahead goes, and it decodes afresh from the next key frame fed.
    pictureDecoder_->restartAt(0);
    picturesEnded_ = false;
    lastPictureMs_ = 0;
}

void NetStreamCore::endPictures() {
    if (!pictureDecoder_ || picturesEnded_)
        return;
    picturesEnded_ = true;
    pictureDecoder_->endOfStream();
}

void NetStreamCore::releasePictures() {
    if (!pictureDecoder_)
        return;
    // The record shown goes back before its decoder does.
    if (client_)
        client_->streamDetachFrames();
    StreamDecoder* decoder = pictureDecoder_;
    pictureDecoder_ = nullptr;
    pictureCodec_ = kNoTrackCodec;
    decoder->stop(0);
    decoder->release();
}

}  // namespace tuvo
