// What the data feeder's passes hand a NetStream's decoders, one command at
// a time: sound to the sound output (which feeds the pipeline's audio
// track and plays what it decodes), pictures to the pipeline's video
// track, the feeder's audio-gap commands as the silence before a later
// sound. Each message fed is kept in the back buffer for seeks and steps
// inside what was played.
//
// These run on the feeder's thread while the stream's update waits for
// the pass (or on the update's own thread): one thread at a time is at the
// stream's decoding state. Nothing here reaches a script; a message the
// stream cannot decode is refused and the update ends the playback once
// the pass is over.
#include "player/net/netstream/NetStreamCore.h"

#include <algorithm>

namespace tuvo {

bool NetStreamCore::offer(DecoderCommand* command, bool wait, DecoderCommandList& pending) {
    // The pipeline's queues take whatever the leads let through: a pass
    // never waits for room. Nothing here makes commands of its own.
    (void)wait;
    (void)pending;
    if (feedFailed_)
        return false;
    // Silence before the sound (a (re)start's, a late sound's, an empty
    // sound message): the clock runs through it from its time on.
    if (command->type() == kCommandAudioGap)
        soundStartMs_ = command->timestamp();
    const MediaMessage* peeked = command->message();
    if (!peeked) {
        if (command->type() == kCommandAudioGap)
            audio_.startAt(soundStartMs_);
        command->release();
        return true;
    }
    if (peeked->isAudio()) {
        // Sound the player cannot decode (AAC) is dropped while there is a
        // picture to show; a stream of nothing else cannot play.
        if (peeked->length() > 0 && !StreamAudioOutput::playable(*peeked) && videoCodec_ == 0) {
            feedFailed_ = true;
            return false;
        }
    } else if (!decodable(*peeked)) {
        feedFailed_ = true;
        return false;
    }
    std::unique_ptr<MediaMessage> m = command->takeMessage();
    command->release();
    // What is handed out is kept behind the playhead for seeks and steps.
    if (inBufferSeekEligible())
        backBuffer_.record(*m);
    if (m->isAudio()) {
        newestFed_ = std::max<int64_t>(newestFed_, m->timestamp());
        if (m->length() > 0) {
            countPlayed(m->length(), m->timestamp(), m->type());
            // Sound that comes again after it was played out begins
            // where the clock stands (silence until its time).
            if (audio_.open() && audio_.drained())
                audio_.closeSoundChannel();
            if (!audio_.open())
                audio_.startAt(soundStartMs_);
            queueSound(std::move(m));
        }
        return true;
    }
    newestFed_ = std::max<int64_t>(newestFed_, std::max<int64_t>(m->timestamp(), presentationTime(*m)));
    if (m->length() > 0)
        countPlayed(m->length(), m->timestamp(), m->type());
    storeKeyFrame(*m);
    feedPicture(std::move(m));
    return true;
}

void NetStreamCore::restartDecoder(int64_t atMs, DecoderCommandList& pending) {
    (void)atMs;
    restartPictures();
    // The pictures after the restart are decoded with the stream's
    // configurations: the pipeline's video track starts from nothing.
    resendVideoHeaders(&pending);
    resendAacConfig(-1);
}

bool NetStreamCore::hasSound() const {
    return audioHeaderByte_ != kNoTrackCodec;
}

void NetStreamCore::endOfInput(StreamKind kind) {
    // The sound's end is the update's, after the mixer's service of the
    // tick, so that its last sound is read in the same tick.
    if (kind == kKindVideo)
        endPictures();
}

}  // namespace tuvo
