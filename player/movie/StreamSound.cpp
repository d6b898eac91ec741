// Event sounds and the stream sound of a timeline. The first
// SoundStreamBlock met while playing starts a mixer channel, which from then
// on asks the timeline for blocks on every tick; the timeline reads ahead in
// the tag stream for them (starting the event sounds it meets on the way),
// one block or one block's silence per frame.

#include "player/movie/StreamSound.h"
#include "player/core/PlatformFactory.h"

#include <algorithm>
#include <cmath>

#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameContent.h"
#include "player/core/PlayerSteps.h"
#include "player/display/DisplayNode.h"
#include "player/movie/TimelineTags.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/sound/PlayerSoundState.h"
#include "player/sound/SoundMixerCore.h"

namespace tuvo {

namespace {

// The channel's request for blocks.
bool feedTimelineStream(void* context, MixerChannel* channel, int64_t leadFrames44) {
    return feedStreamChannel(*static_cast<Timeline*>(context), channel, leadFrames44);
}

}  // namespace

CoreSoundTransform clipSoundTransform(const Timeline* timeline) {
    CoreSoundTransform chain;
    auto take = [&](const Timeline* clip) {
        if (clip && clip->streamSound)
            chain = composeTransforms(chain, CoreSoundTransform::fromParts(clip->streamSound->transform));
    };
    take(timeline);
    for (DisplayNode* n = timeline->node ? timeline->node->parent.get() : nullptr; n; n = n->parent) {
        Timeline* clip = n->timeline.get();
        if (clip && clip->node.get() == n)
            take(clip);
    }
    return chain;
}

namespace {

// The player's sound work composes the clips' transforms of the channels
// timelines started.
void installClipTransforms(CorePlayer* player) {
    PlayerSoundState& state = soundStateOf(player);
    if (!state.clipTransform)
        state.clipTransform = [](const void* timeline) {
            return clipSoundTransform(static_cast<const Timeline*>(timeline));
        };
}

}  // namespace

void leaveSoundChannels(Timeline& t) {
    // A timeline goes with its node when the collector finds both dead (the
    // node and the player may be gone already): the sounds it started keep
    // playing, owned by no clip.
    if (SoundMixerCore* mixer = existingAudioOutput())
        mixer->clearTimelineOwner(&t, nullptr);
}

MixerChannel* newEventSoundChannel(CorePlayer* player, CharacterDef* def, const SoundInfo& info, const void* owner,
                                   Timeline* clip) {
    auto* channel = new MixerChannel(player, nullptr);
    channel->sound = &def->payload.sound;
    channel->timelineOwner = owner;
    if (clip) {
        channel->transformOwner = clip;
        installClipTransforms(player);
    }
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

void soundStreamHead(Timeline& t) {
    StreamSoundState* s = streamSoundState(t);
    SwfMovie* movie = t.root;
    s->playbackFormat = t.reader.readU8();
    resetCoreSound(s->descriptor);
    s->limit = 0x7fffffff;
    s->descriptor.format = t.reader.readU8();
    s->descriptor.sampleCount = t.reader.readU16();
    s->descriptor.isStream = true;
    s->descriptor.ownerKey = &t;
    bool streamedLoad = movie && (movie->loadFlags & kLoadStreamSound);
    s->blockSamples = streamedLoad ? 0 : s->descriptor.sampleCount;
    s->unsynced = streamedLoad ? 1 : 0;
    s->descriptor.samplesPerBlock = int32_t(std::max<uint32_t>(s->blockSamples, 1));
    if (s->descriptor.code() == kSoundMp3)
        s->descriptor.seekSamples = t.reader.readS16();
}

void soundStreamBlock(Timeline& t) {
    SwfMovie* movie = t.root;
    PlayerMovieState& state = movieStateOf(t.player);
    StreamSoundState* s = t.streamSound;
    if (!s || !t.isPlaying() || !state.soundOn || s->descriptor.code() > kSoundNelly)
        return;
    SoundMixerCore* mixer = mixerOf(t.player);
    if (!mixer)
        return;
    auto* channel = new MixerChannel(t.player, nullptr);
    channel->sound = &s->descriptor;
    channel->timelineOwner = &t;
    channel->transformOwner = &t;
    channel->ownerMovie = movie;
    channel->streamFeed = feedTimelineStream;
    channel->streamContext = &t;
    s->channel = channel;
    s->ended = false;
    s->aheadFrame = t.currentFrame;
    s->firstBlockFrame = t.currentFrame;
    // The block's first byte: the record start kept by the reader, whichever
    // header form the record has.
    s->aheadPosition = t.reader.tagStart;
    state.streamSoundTimelines.push_back(&t);
    installClipTransforms(t.player);
    if (!mixer->addChannel(channel, movie ? movie->swfVersion() : 51)) {
        channel->release();
        s->channel = nullptr;
        auto& list = state.streamSoundTimelines;
        list.erase(std::remove(list.begin(), list.end(), &t), list.end());
        return;
    }
    // The first blocks now, so that the next buffer mixed has them.
    SoundMixerCore::Lock hold(*mixer);
    feedStreamChannel(t, channel, mixer->streamLeadFrames());
}

bool feedStreamChannel(Timeline& t, MixerChannel* channel, int64_t leadFrames44) {
    StreamSoundState* s = t.streamSound;
    if (!s || s->channel != channel)
        return false;
    // Bounded: each pull reads one frame of the tag stream.
    for (int32_t frames = 0; frames < 1024; ++frames) {
        if (channel->streamBlocks.queuedFrames44() >= leadFrames44 || channel->streamBlocks.full())
            return true;
        if (!pullStreamBlock(t))
            return !s->ended;
        if (s->ended) {
            channel->endStream();
            return false;
        }
    }
    return true;
}

bool pullStreamBlock(Timeline& t) {
    StreamSoundState* s = t.streamSound;
    if (!s || !s->channel || s->ended || !t.player)
        return false;
    SwfMovie* movie = t.root;
    bool streamedLoad = movie && (movie->loadFlags & kLoadStreamSound);
    PlayerMovieState& state = movieStateOf(t.player);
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
        } else if (t.player->platform().currentTimeMs() - s->lastUnderrunMs < bufferMs) {
            return false;
        }
        s->waitingForData = false;
    }
    MixerChannel* c = s->channel;
    uint32_t code = s->descriptor.code();
    SwfReader r;
    r.initShared(t.reader.block, s->aheadPosition, t.dataEnd);
    // The frame's block; a frame without one plays a block's silence.
    StreamBlock block;
    block.silence = true;
    block.frames = int32_t(s->blockSamples);
    while (true) {
        int code16 = r.readTagHeader(t.dataEnd);
        if (code16 == SwfReader::kNotYet) {
            s->lastUnderrunMs = t.player->platform().currentTimeMs();
            s->waitingForData = true;
            return movie && movie->isComplete();
        }
        if (code16 == SwfReader::kBadHeader) {
            tuvo::failContent(t.player, -1, r.tagStart + t.fileOffset);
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
        case kTagSoundFile: defineSound(t, r); break;
        case kTagStartSound:
        case kTagStartSound2:
            s->readAheadDelay44 = c->streamBlocks.queuedFrames44() +
                                  (int64_t(c->blockFramesLeft) << soundRateShift(s->descriptor.format));
            if (code16 == kTagStartSound)
                startSound(t, r);
            else
                startSound2(t, r);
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
                adjustMp3Seek(t, block, seek);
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

void adjustMp3Seek(Timeline& t, StreamBlock& block, int32_t seekSamples) {
    if (!t.hasFlag(Timeline::kStreamRestart) && !t.hasFlag(Timeline::kMp3SeekPending))
        return;
    t.flags &= static_cast<uint16_t>(~Timeline::kStreamRestart);
    if (seekSamples < 0 || block.frames == 0) {
        // A negative seek, or no samples to skip in &t block: the skip
        // waits for the next.
        t.flags |= Timeline::kMp3SeekPending;
        return;
    }
    int32_t skip = std::min(seekSamples, block.frames);
    block.frames -= skip;
    block.drop = skip;
    t.flags &= static_cast<uint16_t>(~Timeline::kMp3SeekPending);
}

void feedStreamPlayer(Timeline& t, const FedSoundBlock& block, const void* source) {
    if (!t.player)
        return;
    if (t.streamPlayer && t.streamPlayerSource != source)
        releaseStreamPlayer(t);
    if (!t.streamPlayer) {
        PlayerMovieState& state = movieStateOf(t.player);
        t.streamPlayer = state.streamPlayerFactory ? state.streamPlayerFactory(source) : nullptr;
        t.streamPlayerSource = source;
    }
    if (t.streamPlayer)
        t.streamPlayer->feed(block, &t);
}

void releaseStreamPlayer(Timeline& t) {
    delete t.streamPlayer;
    t.streamPlayer = nullptr;
    t.streamPlayerSource = nullptr;
}

void stopStreamSound(Timeline& t) {
    StreamSoundState* s = t.streamSound;
    if (!s)
        return;
    if (s->channel) {
        s->channel->stop();
        s->channel->release();
        s->channel = nullptr;
        if (PlayerMovieState* state = existingMovieState(t.player)) {
            auto& list = state->streamSoundTimelines;
            list.erase(std::remove(list.begin(), list.end(), &t), list.end());
        }
    }
    SwfMovie* movie = t.root;
    s->waitingForData = movie == &t;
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
    MixerChannel* channel = newEventSoundChannel(t.player, def, info, &t, &t);
    // Met by a stream's read-ahead: heard when the stream reaches its frame.
    if (t.streamSound && t.streamSound->readAheadDelay44 > 0)
        channel->startDelay44 = t.streamSound->readAheadDelay44;
    mixer->addChannel(channel, movie->swfVersion());
    channel->release();
}

}  // namespace

void startSound(Timeline& t, SwfReader& r) {
    SwfMovie* movie = t.root;
    uint16_t id = static_cast<uint16_t>(r.readU16());
    startEventSound(t, movie && !r.error ? movie->findCharacter(id) : nullptr, r);
}

void startSound2(Timeline& t, SwfReader& r) {
    SwfMovie* movie = t.root;
    if (!movie || !movie->isActionScript3)
        return;
    const char* className = r.readString();
    startEventSound(t, className ? movie->characterForClass(className) : nullptr, r);
}

namespace {

// The stream sound of a timeline that goes with its timeline: its channel
// plays, listed and not finished, while the timeline plays; a sound of a
// movie loaded to stream (legacy loadSound) runs free.
const StreamSoundState* pacingStream(const Timeline* t) {
    const StreamSoundState* s = t->streamSound;
    const MixerChannel* c = s ? s->channel : nullptr;
    if (!c || !c->listed() || c->stopped || c->finished || !t->isPlaying())
        return nullptr;
    const SwfMovie* movie = t->root;
    if (movie && (movie->loadFlags & kLoadStreamSound))
        return nullptr;
    return s;
}

// The frame of the timeline whose block is heard.
int32_t heardFrame(SoundMixerCore* mixer, const StreamSoundState* s) {
    return s->firstBlockFrame + mixer->streamFrame(s->channel);
}

}  // namespace

bool streamSoundPace(CorePlayer* player, StreamSoundPace& pace, Timeline** sync) {
    *sync = nullptr;
    SoundMixerCore* mixer = player->globals() ? player->globals()->existingAudioOutput() : nullptr;
    PlayerMovieState* state = existingMovieState(player);
    if (!mixer || !mixer->outputStarted() || !state)
        return false;
    for (Timeline* t : state->streamSoundTimelines) {
        const StreamSoundState* s = t ? pacingStream(t) : nullptr;
        // Not one whose read-ahead waits for data, nor one of no block size.
        if (!s || s->waitingForData || s->blockSamples == 0)
            continue;
        pace.framesDue = heardFrame(mixer, s) - t->currentFrame;
        pace.samplesPerFrame = s->blockSamples;
        pace.rateCode = int32_t((s->descriptor.format >> 2) & 3);
        *sync = t;
        return true;
    }
    return false;
}

bool heldByStreamSound(const Timeline& t, const Timeline* sync) {
    if (&t == sync || !t.player || t.player->lifecycle().isSystemSleeping())
        return false;
    const StreamSoundState* s = pacingStream(&t);
    if (!s)
        return false;
    if (s->blockSamples == 0)
        return true;
    SoundMixerCore* mixer = t.player->globals() ? t.player->globals()->existingAudioOutput() : nullptr;
    return mixer && !s->unsynced && heardFrame(mixer, s) < t.currentFrame;
}

void stopPlayerStreamSounds(CorePlayer* player) {
    PlayerMovieState* state = existingMovieState(player);
    if (!state)
        return;
    // A copy: each stop takes its timeline off the list.
    std::vector<Timeline*> timelines = state->streamSoundTimelines;
    for (Timeline* t : timelines)
        stopStreamSound(*t);
    state->streamSoundTimelines.clear();
}

namespace {

const PlayerStepRegistration stopPlayerStreamSoundsStep(PlayerMoment::StopSounds, 10, &stopPlayerStreamSounds);

}  // namespace

}  // namespace tuvo
