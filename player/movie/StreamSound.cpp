// Event sounds and the stream sound of a timeline. The first
// SoundStreamBlock met while playing starts a mixer channel, which from then
// on asks the timeline for blocks on every tick; the timeline reads ahead in
// the tag stream for them (starting the event sounds it meets on the way),
// one block or one block's silence per frame.

#include "player/movie/StreamSound.h"

#include <algorithm>
#include <cmath>

#include "player/core/CorePlayer.h"
#include "player/movie/PlayerMovieState.h"
#include "player/movie/SwfMovie.h"
#include "player/movie/swf/SwfTags.h"
#include "player/sound/PlayerSoundState.h"
#include "player/sound/SoundMixerCore.h"

namespace tuvo {

namespace {

// The channel's request for blocks.
bool feedTimelineStream(void* context, MixerChannel* channel, int64_t leadFrames44) {
    return static_cast<Timeline*>(context)->feedStreamChannel(channel, leadFrames44);
}

}  // namespace

MixerChannel* newEventSoundChannel(CorePlayer* player, CharacterDef* def, const SoundInfo& info, const void* owner) {
    auto* channel = new MixerChannel(player, nullptr);
    channel->sound = &def->payload.sound;
    channel->timelineOwner = owner;
    channel->ownerMovie = def->owner;
    channel->infoFlags = uint32_t(info.syncFlags) & (MixerChannel::kNoMultiple | MixerChannel::kStopThisSound);
    channel->loops = info.loopCount;
    channel->inPoint = int32_t(std::min<uint32_t>(info.inPoint, INT32_MAX));
    // An out point of 0 is none.
    channel->outPoint = info.outPoint ? int32_t(std::min<uint32_t>(info.outPoint, INT32_MAX)) : INT32_MAX;
    channel->envelopeCount = std::min(info.envelopeCount, MixerChannel::kMaxEnvelopePoints);
    for (int32_t i = 0; i < channel->envelopeCount; ++i)
        channel->envelope[i] = {info.envelope[i].position, info.envelope[i].leftLevel, info.envelope[i].rightLevel};
    // The player's sound work runs each tick from now on.
    soundStateOf(player);
    return channel;
}

void Timeline::soundStreamHead() {
    StreamSoundState* s = streamSoundState();
    SwfMovie* movie = root;
    s->playbackFormat = reader.readU8();
    resetCoreSound(s->descriptor);
    s->limit = 0x7fffffff;
    s->descriptor.format = reader.readU8();
    s->descriptor.sampleCount = reader.readU16();
    s->descriptor.isStream = true;
    s->descriptor.ownerKey = this;
    bool streamedLoad = movie && (movie->loadFlags & kLoadStreamSound);
    s->blockSamples = streamedLoad ? 0 : s->descriptor.sampleCount;
    s->unsynced = streamedLoad ? 1 : 0;
    s->descriptor.samplesPerBlock = int32_t(std::max<uint32_t>(s->blockSamples, 1));
    if (s->descriptor.code() == kSoundMp3)
        s->descriptor.seekSamples = reader.readS16();
}

void Timeline::soundStreamBlock() {
    SwfMovie* movie = root;
    PlayerMovieState& state = movieStateOf(player);
    StreamSoundState* s = streamSound;
    if (!s || !isPlaying() || !state.soundOn || s->descriptor.code() > kSoundNelly)
        return;
    SoundMixerCore* mixer = mixerOf(player);
    if (!mixer)
        return;
    auto* channel = new MixerChannel(player, nullptr);
    channel->sound = &s->descriptor;
    channel->timelineOwner = this;
    channel->ownerMovie = movie;
    channel->streamFeed = feedTimelineStream;
    channel->streamContext = this;
    s->channel = channel;
    s->ended = false;
    s->aheadFrame = currentFrame;
    // The block's first byte: the record start kept by the reader, whichever
    // header form the record has.
    s->aheadPosition = reader.tagStart;
    state.streamSoundTimelines.push_back(this);
    soundStateOf(player);
    if (!mixer->addChannel(channel, movie ? movie->swfVersion() : 51)) {
        channel->release();
        s->channel = nullptr;
        auto& list = state.streamSoundTimelines;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        return;
    }
    // The first blocks now, so that the next buffer mixed has them.
    SoundMixerCore::Lock hold(*mixer);
    feedStreamChannel(channel, mixer->streamLeadFrames());
}

bool Timeline::feedStreamChannel(MixerChannel* channel, int64_t leadFrames44) {
    StreamSoundState* s = streamSound;
    if (!s || s->channel != channel)
        return false;
    channel->setTransform(CoreSoundTransform::fromParts(s->transform));
    // Bounded: each pull reads one frame of the tag stream.
    for (int32_t frames = 0; frames < 1024; ++frames) {
        if (channel->streamBlocks.queuedFrames44() >= leadFrames44 || channel->streamBlocks.full())
            return true;
        if (!pullStreamBlock())
            return !s->ended;
        if (s->ended) {
            channel->endStream();
            return false;
        }
    }
    return true;
}

bool Timeline::pullStreamBlock() {
    StreamSoundState* s = streamSound;
    if (!s || !s->channel || s->ended || !player)
        return false;
    SwfMovie* movie = root;
    bool streamedLoad = movie && (movie->loadFlags & kLoadStreamSound);
    PlayerMovieState& state = movieStateOf(player);
    if (s->waitingForData) {
        // After an underrun the stream waits until its buffer time is there:
        // that many frames ahead of the read-ahead loaded, or (a streamed
        // sound load, which has no frames to count) that much time passed.
        double bufferMs = state.soundBufferSeconds * 1000;
        if (!streamedLoad) {
            double period = movie ? movie->framePeriod : 0;
            int64_t ahead = period > 0 ? std::llround(bufferMs / period) : 100;
            int64_t loaded = movie ? movie->framesLoaded : 0;
            if (loaded < int64_t{s->aheadFrame} + ahead)
                return false;
        } else if (player->currentTimeMs() - s->lastUnderrunMs < bufferMs) {
            return false;
        }
        s->waitingForData = false;
    }
    MixerChannel* c = s->channel;
    uint32_t code = s->descriptor.code();
    SwfReader r;
    r.initShared(reader.block, s->aheadPosition, dataEnd);
    // The frame's block; a frame without one plays a block's silence.
    StreamBlock block;
    block.silence = true;
    block.frames = int32_t(s->blockSamples);
    while (true) {
        int code16 = r.readTagHeader(dataEnd);
        if (code16 == SwfReader::kNotYet) {
            s->lastUnderrunMs = player->currentTimeMs();
            s->waitingForData = true;
            return movie && movie->isComplete();
        }
        if (code16 == SwfReader::kBadHeader) {
            tuvo::failContent(player, -1, r.tagStart + fileOffset);
            return false;
        }
        s->aheadPosition = r.end;
        r.enterRecord();
        switch (code16) {
        case kTagEnd:
            s->ended = true;
            if (!block.silence && block.frames > 0)
                c->pushStreamBlock(block);
            return true;
        case kTagShowFrame:
            ++s->aheadFrame;
            if (block.frames > 0)
                c->pushStreamBlock(block);
            return true;
        case kTagDefineSound:
        case kTagSoundFile:
            defineSound(r);
            break;
        case kTagStartSound:
        case kTagStartSound2:
            s->readAheadDelay44 = c->streamBlocks.queuedFrames44() +
                                  (int64_t(c->blockFramesLeft) << soundRateShift(s->descriptor.format));
            if (code16 == kTagStartSound)
                startSound(r);
            else
                startSound2(r);
            s->readAheadDelay44 = -1;
            break;
        case kTagSoundStreamBlock: {
            int32_t bytes = r.end - r.position;
            block = StreamBlock{};
            if (code >= kSoundNelly16k && code <= kSoundNelly) {
                block.frames = bytes * 4;  // 256 samples a 64-byte block
            } else if (code == kSoundMp3) {
                block.frames = int32_t(r.readU16());
                int32_t seek = r.readS16();
                bytes = r.end - r.position;
                adjustMp3Seek(block, seek);
            } else if (code == kSoundPcmNative || code == kSoundPcmLittleEndian) {
                block.frames = std::max(bytes, 0) / soundBytesPerFrame(s->descriptor.format);
            } else {
                block.frames = int32_t(s->descriptor.sampleCount);
            }
            block.data = r.data() + r.position;
            block.length = std::max(bytes, 0);
            break;
        }
        default:
            break;
        }
        r.leaveRecord();
        r.error = 0;
    }
}

void Timeline::adjustMp3Seek(StreamBlock& block, int32_t seekSamples) {
    if (!hasFlag(kStreamRestart) && !hasFlag(kMp3SeekPending))
        return;
    flags &= static_cast<uint16_t>(~kStreamRestart);
    if (seekSamples < 0 || block.frames == 0) {
        // A negative seek, or no samples to skip in this block: the skip
        // waits for the next.
        flags |= kMp3SeekPending;
        return;
    }
    int32_t skip = std::min(seekSamples, block.frames);
    block.frames -= skip;
    block.drop = skip;
    flags &= static_cast<uint16_t>(~kMp3SeekPending);
}

void Timeline::feedStreamPlayer(const FedSoundBlock& block, const void* source) {
    if (!player)
        return;
    if (streamPlayer && streamPlayerSource != source)
        releaseStreamPlayer();
    if (!streamPlayer) {
        PlayerMovieState& state = movieStateOf(player);
        streamPlayer = state.streamPlayerFactory ? state.streamPlayerFactory(source) : nullptr;
        streamPlayerSource = source;
    }
    if (streamPlayer)
        streamPlayer->feed(block, this);
}

void Timeline::releaseStreamPlayer() {
    delete streamPlayer;
    streamPlayer = nullptr;
    streamPlayerSource = nullptr;
}

void Timeline::stopStreamSound() {
    StreamSoundState* s = streamSound;
    if (!s)
        return;
    if (s->channel) {
        s->channel->stop();
        s->channel->release();
        s->channel = nullptr;
        if (PlayerMovieState* state = existingMovieState(player)) {
            auto& list = state->streamSoundTimelines;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
    }
    SwfMovie* movie = root;
    s->waitingForData = movie == this;
}

namespace {

// Starts an event sound of a definition with the SOUNDINFO that follows.
void startEventSound(Timeline& t, CharacterDef* def, SwfReader& r) {
    SwfMovie* movie = t.root;
    SoundInfo info;
    r.readSoundInfo(&info);
    if (!def || def->kind != kCharSound || !movieStateOf(t.player).soundOn || !movie || r.error)
        return;
    SoundMixerCore* mixer = mixerOf(t.player);
    if (!mixer)
        return;
    MixerChannel* channel = newEventSoundChannel(t.player, def, info, &t);
    // Met by a stream's read-ahead: heard when the stream reaches its frame.
    if (t.streamSound && t.streamSound->readAheadDelay44 > 0)
        channel->startDelay44 = t.streamSound->readAheadDelay44;
    mixer->addChannel(channel, movie->swfVersion());
    channel->release();
}

}  // namespace

void Timeline::startSound(SwfReader& r) {
    SwfMovie* movie = root;
    uint16_t id = static_cast<uint16_t>(r.readU16());
    startEventSound(*this, movie && !r.error ? movie->findCharacter(id) : nullptr, r);
}

void Timeline::startSound2(SwfReader& r) {
    SwfMovie* movie = root;
    if (!movie || !movie->isActionScript3)
        return;
    const char* className = r.readString();
    startEventSound(*this, className ? movie->characterForClass(className) : nullptr, r);
}

void stopPlayerStreamSounds(CorePlayer* player) {
    PlayerMovieState* state = existingMovieState(player);
    if (!state)
        return;
    // A copy: each stop takes its timeline off the list.
    std::vector<Timeline*> timelines = state->streamSoundTimelines;
    for (Timeline* t : timelines)
        t->stopStreamSound();
    state->streamSoundTimelines.clear();
}

}  // namespace tuvo
