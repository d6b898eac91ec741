// A server's stream that does not buffer (buffer time 0): its messages go
// to the play queue as they arrive instead of the media buffer, the data
// feeder hands them on from there, its sound plays through a stream sound
// player of its own (which keeps a live stream's jitter cushion and catches
// up when too much is queued) and its clock is that player's. A change of
// the buffer time moves what waits from one queue to the other, so the
// stream plays on without losing what arrived.
#include <algorithm>
#include <vector>

#include "player/net/netstream/NetStreamCore.h"
#include "player/sound/CoreSound.h"
#include "player/sound/MixerStreamSoundOutput.h"
#include "player/sound/PlayerSoundState.h"
#include "player/sound/SoundDecoder.h"
#include "player/sound/StreamSoundPlayer.h"

namespace tuvo {

namespace {

// Sound the stream sound player decodes: every format the player (or the
// platform, AAC) has a decoder of.
bool soundPlayerDecodes(const MediaMessage& m) {
    if (m.length() < 2)
        return false;
    std::unique_ptr<SoundDecoder> decoder(createSoundDecoder(m.payload()[0] & 0xf0));
    return decoder != nullptr;
}

}  // namespace

void NetStreamCore::pushToPlayQueue(std::unique_ptr<MediaMessage> message) {
    playQueue_.setActive(true);
    if (message)
        playQueue_.push(std::move(message));
}

void NetStreamCore::deliverToSoundTargets(std::unique_ptr<MediaMessage> message) {
    if (!message)
        return;
    // The clips have no sound player of their own: the stream's plays the
    // sound, with the first clip's transform (routeSoundTarget).
    if (message->length() > 0 && !soundPlayerDecodes(*message) && !StreamAudioOutput::playable(*message))
        return;
    pushToPlayQueue(std::move(message));
}

bool NetStreamCore::takesLegacySound(const MediaMessage& m) const {
    if (!m.isAudio() || !playQueue_.active() || !soundPlayerFor() || decodeMode_ != 2)
        return false;
    return m.length() == 0 || soundPlayerDecodes(m);
}

void NetStreamCore::playLegacySound(std::unique_ptr<MediaMessage> m) {
    int64_t at = m->timestamp();
    newestFed_ = std::max<int64_t>(newestFed_, at);
    // An empty message: the sound stopped, the pictures keep the clock.
    if (m->length() > 0)
        countPlayed(m->length(), m->timestamp(), m->type());
    audioClockMs_ = m->length() > 0 ? at : -1;
    CoreSoundTransform transform = audio_.channelTransform();
    soundPlayerFor()->addBlock(std::move(m), playerMilliseconds(), &transform);
}

bool NetStreamCore::zeroBufferSoundPlays() const { return audio_.open() || (soundPlayer_ && audioClockMs_ >= 0); }

int64_t NetStreamCore::zeroBufferClockMs() {
    int64_t t = lastShownVideoMs_;
    if (audio_.open())
        t = audio_.clockMs();
    else if (soundPlayer_ && audioClockMs_ >= 0)
        t = soundPlayer_->isPlaying() ? int64_t(soundPlayer_->currentTime(playerMilliseconds())) : audioClockMs_;
    return std::max<int64_t>(t, 0);
}

const MediaMessage* NetStreamCore::queuedHead(StreamKind kind, size_t index) const {
    return playQueue_.active() ? playQueue_.peek(StreamPlayQueue::Kind(kind), index) : buffer_.peek(kind, index);
}

bool NetStreamCore::queueEmpty() const {
    if (playQueue_.active()) {
        std::lock_guard<std::recursive_mutex> queue(playQueue_.lock());
        return !playQueue_.peek(StreamPlayQueue::kAudio) && !playQueue_.peek(StreamPlayQueue::kVideo) &&
               !playQueue_.peek(StreamPlayQueue::kData);
    }
    return buffer_.count() == 0;
}

void NetStreamCore::releaseSoundPlayer() {
    soundPlayerReleased_ = true;
    soundPlayer_.reset();
}

void NetStreamCore::syncSoundPlayer() {
    if (!zeroBuffer_ || soundPlayerReleased_) {
        soundPlayer_.reset();
        return;
    }
    if (soundPlayer_)
        return;
    // The mixer and the player's sound service (which advances a clocked
    // output every tick) exist before the player's output opens; the
    // player-wide transform is the mixer's to apply.
    soundStateOf(player_);
    mixerOf(player_);
    CorePlayer* player = player_;
    soundPlayer_ = std::make_unique<StreamSoundPlayer>(
        [player]() -> std::unique_ptr<StreamSoundOutput> { return std::make_unique<MixerStreamSoundOutput>(player); },
        nullptr);
    soundPlayer_->setUseJitterBuffer(audio_.useJitterBuffer());
}

void NetStreamCore::setUseJitterBuffer(bool on) {
    audio_.setUseJitterBuffer(on);
    if (soundPlayer_)
        soundPlayer_->setUseJitterBuffer(on);
}

void NetStreamCore::applyBufferTime(uint32_t ms) {
    buffer_.setBufferTime(ms);
    bool zero = source_ == Source::Server && ms == 0;
    if (zero && !zeroBuffer_)
        stopBuffering();
    else if (!zero && zeroBuffer_)
        startBuffering();
    syncSoundPlayer();
}

void NetStreamCore::stopBuffering() {
    // Where the clock stands, with the sound the mixer has not played yet
    // taken back: it plays again, through the sound player, from there.
    int64_t at = currentTimeMs();
    std::vector<std::unique_ptr<MediaMessage>> unheard = audio_.reclaim(at);
    audio_.closeSoundChannel();
    zeroBuffer_ = true;
    {
        std::lock_guard<std::recursive_mutex> queue(playQueue_.lock());
        std::lock_guard<std::recursive_mutex> media(buffer_.lock());
        buffer_.unshift(kKindAudio, std::move(unheard));
        playQueue_.setActive(true);
        for (StreamKind kind : {kKindAudio, kKindVideo, kKindData})
            while (std::unique_ptr<MediaMessage> m = buffer_.popDue(kind, StreamMediaBuffer::kNone))
                playQueue_.push(std::move(m));
        buffer_.flush();
    }
    playhead_ = at;
    audioClockMs_ = at;
    newestFed_ = std::min(newestFed_, at);
}

void NetStreamCore::startBuffering() {
    int64_t at = currentTimeMs();
    zeroBuffer_ = false;
    {
        std::lock_guard<std::recursive_mutex> queue(playQueue_.lock());
        std::lock_guard<std::recursive_mutex> media(buffer_.lock());
        for (StreamPlayQueue::Kind kind : {StreamPlayQueue::kAudio, StreamPlayQueue::kVideo, StreamPlayQueue::kData}) {
            std::deque<std::unique_ptr<MediaMessage>> all = playQueue_.takeAll(kind);
            std::vector<std::unique_ptr<MediaMessage>> moved;
            for (std::unique_ptr<MediaMessage>& m : all)
                moved.push_back(std::move(m));
            buffer_.unshift(StreamKind(kind), std::move(moved));
        }
        playQueue_.clear();
        playQueue_.setActive(false);
    }
    // The buffer fills to its time from here; the clock stands where it
    // was until it is full (what the sound player still held goes with it).
    playhead_ = at;
    clockRunning_ = false;
    audioClockMs_ = -1;
}

}  // namespace tuvo
