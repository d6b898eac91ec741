// The stream clock of a NetStream: the playhead, the clock that moves it
// (the sound the mixer played, else the player's clock since the start),
// the catch-up of a stream fed faster than it plays, seeks and steps inside
// the buffer, and the buffer time with the rebuffer minimum.
#include "player/net/netstream/NetStreamCore.h"

#include <algorithm>
#include <cmath>

#include "player/media/ProgressiveFileStream.h"

namespace tuvo {

// ---- the clock ----

void NetStreamCore::startClock(int64_t atMs) {
    clockRunning_ = true;
    clockStart_ = playerMilliseconds();
    clockBase_ = atMs;
    lastCatchUp_ = clockStart_;
}

void NetStreamCore::startPlayback() {
    // The feeder fixes the start (and the silence before a later sound)
    // before it feeds anything of this playback.
    NetStreamDataFeeder::FeedLimits limits;
    if (restartFromHeads_) {
        // After a reset of the server's: where its first message is.
        std::lock_guard<std::recursive_mutex> queue(playQueue_.lock());
        std::lock_guard<std::recursive_mutex> media(buffer_.lock());
        const MediaMessage* sound = queuedHead(kKindAudio);
        const MediaMessage* picture = queuedHead(kKindVideo);
        if (sound || picture) {
            playhead_ = std::min<int64_t>(sound ? sound->timestamp() : INT64_MAX,
                                          picture ? picture->timestamp() : INT64_MAX);
            restartFromHeads_ = false;
        }
    }
    limits.restartFromMs = playhead_;
    feedNowMs_ = playhead_;
    playhead_ = dataFeeder_.feedThrough(limits).startTime;
    startClock(playhead_);
}

void NetStreamCore::setBufferTimeMax(uint32_t ms) {
    bool started = clockRunning_ || newestFed_ >= 0;
    if (bufferTime() > 0 && (source_ == Source::DataGeneration || (!file_ && source_ != Source::File && !started)))
        bufferTimeMax_ = ms;
}

uint32_t NetStreamCore::catchUpInterval() const {
    if ((source_ != Source::DataGeneration && source_ != Source::Server) || bufferTimeMax_ == 0)
        return 0;
    // The playhead as last computed: the clock asks while computing it.
    int64_t length = buffer_.length(LengthFrom::PlayPosition, playhead_, newestFed_);
    if (length <= int64_t(bufferTimeMax_))
        return 0;
    int64_t excess = length - int64_t(bufferTimeMax_);
    int64_t margin = std::max<int64_t>(0, int64_t(bufferTimeMax_) - int64_t(bufferTime()));
    return excess > 2 * margin ? 16 : excess > margin ? 32 : 64;
}

bool NetStreamCore::inBufferSeekEligible() const {
    // Only a server's streams are let (their source is the server's, or
    // none before they play).
    return serverSteps_ && inBufferSeek_ && bufferTime() > 0 && source_ != Source::File &&
           source_ != Source::DataGeneration;
}

double NetStreamCore::backBufferLengthMs() const {
    return inBufferSeekEligible() ? double(backBuffer_.length()) : 0;
}

bool NetStreamCore::replayFromBackBuffer(int64_t targetMs) {
    // The media buffer seeks over copies of what is kept behind; what it
    // passed over becomes the back buffer, what follows plays again.
    StreamMediaBuffer::SeekReplay behind = backBuffer_.replay();
    if (!buffer_.seekInBuffer(targetMs, behind))
        return false;
    backBuffer_.takeBack(std::move(behind));
    return true;
}

bool NetStreamCore::seekInBuffer(double ms) {
    if (!inBufferSeekEligible() || !std::isfinite(ms))
        return false;
    int64_t target = std::max<int64_t>(0, int64_t(std::llround(ms)));
    if (!replayFromBackBuffer(target))
        return false;
    // The sound starts again from the target; the clock stands there until
    // the buffer plays.
    audio_.closeSoundChannel();
    restartPictures();
    clockRunning_ = false;
    playhead_ = target;
    newestFed_ = target;
    stepIsStep_ = false;
    stepBase_ = -1;
    stepTarget_ = target;
    buffer_.markSeekNotify(uint32_t(std::min<int64_t>(target, UINT32_MAX)));
    return true;
}

int64_t NetStreamCore::step(int32_t frames) {
    if (!inBufferSeekEligible() || stepIsStep_ || frames == 0)
        return -1;
    // The back buffer must hold the pictures a step back goes over.
    size_t kept = backBuffer_.backBufferCount();
    if (kept == 0 || (frames < 0 && kept < size_t(-int64_t(frames))))
        return -1;
    int64_t base = stepBase_ >= 0 ? stepBase_ : currentTimeMs();
    bool hasVideo = videoCodec_ != 0;
    int64_t target = buffer_.stepTarget(frames, base, hasVideo, backBuffer_.kept(hasVideo ? kKindVideo : kKindAudio));
    if (target < 0 || !replayFromBackBuffer(target))
        return -1;
    audio_.closeSoundChannel();
    restartPictures();
    clockRunning_ = false;
    playhead_ = target;
    newestFed_ = target;
    stepIsStep_ = true;
    stepBase_ = target;
    stepTarget_ = target;
    buffer_.markStepNotify();
    return target;
}

void NetStreamCore::catchUp() {
    uint32_t now = playerMilliseconds();
    // A stream with sound gains by skipping sound (its clock is the frames
    // the mixer played); one whose sound cannot play does not catch up.
    bool sound = audio_.open();
    uint32_t interval = sound || audioCodec_ == 0 ? catchUpInterval() : 0;
    if (interval == 0) {
        lastCatchUp_ = now;
        return;
    }
    uint32_t steps = (now - lastCatchUp_) / interval;
    if (sound)
        audio_.skipAhead(steps);
    else
        clockBase_ += steps;
    lastCatchUp_ += steps * interval;
}

void NetStreamCore::stopClock() {
    playhead_ = currentTimeMs();
    clockRunning_ = false;
}

int64_t NetStreamCore::currentTimeMs() {
    if (native_)
        return native_->timeMs();
    if (paused_)
        return playhead_;
    // Without a buffer the clock follows what was heard and shown; it
    // never goes back.
    if (playQueue_.active()) {
        playhead_ = std::max(playhead_, zeroBufferClockMs());
        return playhead_;
    }
    if (!clockRunning_)
        return playhead_;
    catchUp();
    int64_t t = audio_.open() ? audio_.clockMs() : -1;
    if (t < 0 || audio_.drained())
        t = std::max<int64_t>(t, clockBase_ + int64_t(playerMilliseconds() - clockStart_));
    playhead_ = std::max(playhead_, t);
    return playhead_;
}

double NetStreamCore::timeMs() { return publishClock_ ? double(publishedMs_) : double(currentTimeMs()); }

void NetStreamCore::startPublishClock() {
    publishClock_ = true;
    streamTimeBase_.set(StreamTimeBase::kRunning);
    publishedMs_ = 0;
}

void NetStreamCore::stopPublishClock() {
    if (publishClock_)
        streamTimeBase_.set(0);
    publishClock_ = false;
}

void NetStreamCore::markClock(ClockMark mark) {
    if (!publishClock_)
        return;
    publishedMs_ = streamTimeBase_.elapsedMs();
    if (mark == ClockMark::Picture)
        countFrame(true);
}

double NetStreamCore::bufferLengthMs() { return double(bufferLengthMs(LengthFrom::Oldest)); }

double NetStreamCore::bufferedAheadMs() {
    int64_t newest = buffer_.newestBuffered();
    return newest < 0 ? 0 : double(std::max<int64_t>(0, newest - currentTimeMs()));
}

int64_t NetStreamCore::bufferLengthMs(LengthFrom from) {
    if (playQueue_.active())
        return playQueue_.length();
    return buffer_.length(from, currentTimeMs(), newestFed_);
}

void NetStreamCore::setBufferTime(uint32_t ms) {
    if (ms == bufferTime())
        return;
    applyBufferTime(ms);
    buffer_.checkFull(playerMilliseconds(), currentTimeMs());
    if (client_)
        client_->streamBufferTimeChanged();
}

uint32_t NetStreamCore::raiseMinimumBufferTime() {
    rebufferCount_ += 1;
    return rebufferCount_ == 1 ? kFirstRebufferMs : kLaterRebufferMs;
}

void NetStreamCore::bufferRanEmpty() {
    if (!buffer_.onEmpty(playerMilliseconds()))
        return;
    uint32_t least = raiseMinimumBufferTime();
    if (bufferTime() < least)
        setBufferTime(least);
}

uint32_t NetStreamCore::secondBufferLimitMs() {
    return buffer_.bytes() < kSecondBufferBytes ? buffer_.bufferTime() + kSecondBufferLimitMs : buffer_.bufferTime();
}

double NetStreamCore::readAheadBytes() const { return file_ ? double(file_->queuedBytes()) : 0; }

double NetStreamCore::bytesLoaded() const {
    if (native_)
        return native_->bytesTotal();
    if (file_)
        return double(std::max<int64_t>(file_->bytesAvailable(), 0));
    return appended_;
}

double NetStreamCore::bytesTotal() const {
    if (native_)
        return native_->bytesTotal();
    if (file_) {
        int64_t total = file_->totalLength();
        return double(total >= 0 ? total : std::max<int64_t>(file_->bytesAvailable(), 0));
    }
    return appended_;
}

}  // namespace tuvo
