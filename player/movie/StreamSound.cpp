// Event sounds and the stream sound of a timeline. The first
// SoundStreamBlock met while playing starts a mixer channel, which from then
// on pulls the following blocks by reading ahead in the tag stream.

#include "player/movie/StreamSound.h"

#include <algorithm>
#include <cmath>

#include "player/core/CorePlayer.h"
#include "player/movie/PlayerMovieState.h"
#include "player/movie/SwfMovie.h"
#include "player/movie/swf/SwfTags.h"

namespace tuvo {

NullMixer::~NullMixer() {
    for (MixerChannel* c : channels_)
        c->release();
}

bool NullMixer::addChannel(MixerChannel* channel, int swfVersion) {
    (void)swfVersion;
    reap();
    if (static_cast<int>(channels_.size()) >= kMaxChannels)
        return false;
    channel->retain();
    channels_.push_back(channel);
    return true;
}

void NullMixer::stopChannelsOf(const CharacterDef* sound) {
    for (MixerChannel* c : channels_) {
        if (c->definition == sound)
            c->stop();
    }
    reap();
}

void NullMixer::reap() {
    auto keep = std::stable_partition(channels_.begin(), channels_.end(), [](MixerChannel* c) { return !c->stopped; });
    for (auto it = keep; it != channels_.end(); ++it)
        (*it)->release();
    channels_.erase(keep, channels_.end());
}

SoundMixer* mixerOf(CorePlayer* player) {
    PlayerMovieState& state = movieStateOf(player);
    if (!state.mixer) {
        state.ownedMixer = std::make_unique<NullMixer>();
        state.mixer = state.ownedMixer.get();
    }
    return state.mixer;
}

void Timeline::soundStreamHead() {
    StreamSoundState* s = streamSoundState();
    SwfMovie* movie = root;
    s->playbackFormat = reader.readU8();
    s->descriptor = SoundDescriptor{};
    s->limit = 0x7fffffff;
    s->descriptor.format = reader.readU8();
    s->descriptor.sampleCount = reader.readU16();
    s->descriptor.isStream = true;
    bool streamedLoad = movie && (movie->loadFlags & kLoadStreamSound);
    s->blockSamples = streamedLoad ? 0 : s->descriptor.sampleCount;
    s->unsynced = streamedLoad ? 1 : 0;
    if (s->descriptor.compression() == 2)
        s->descriptor.seekSamples = static_cast<uint16_t>(reader.readS16());
}

void Timeline::soundStreamBlock() {
    SwfMovie* movie = root;
    PlayerMovieState& state = movieStateOf(player);
    StreamSoundState* s = streamSound;
    if (!s || !isPlaying() || !state.soundOn || s->descriptor.compression() > 6)
        return;
    auto* channel = new MixerChannel();
    channel->sound = &s->descriptor;
    channel->owner = this;
    uint32_t rateShift = 3 - ((s->descriptor.format >> 2) & 3);
    channel->startOffset = currentFrame > 0 ? static_cast<uint64_t>(currentFrame) * (s->blockSamples << rateShift) : 0;
    channel->pullTimeline = this;
    s->channel = channel;
    s->ended = false;
    s->aheadFrame = currentFrame;
    // The block's first byte: the record start kept by the reader, whichever
    // header form the record has.
    s->aheadPosition = reader.tagStart;
    state.streamSoundTimelines.push_back(this);
    if (!mixerOf(player)->addChannel(channel, movie ? movie->swfVersion() : 51)) {
        channel->release();
        s->channel = nullptr;
        auto& list = state.streamSoundTimelines;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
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
    SwfReader r;
    r.initShared(reader.block, s->aheadPosition, dataEnd);
    while (true) {
        int code = r.readTagHeader(dataEnd);
        if (code == SwfReader::kNotYet) {
            s->lastUnderrunMs = player->currentTimeMs();
            s->waitingForData = true;
            return movie && movie->isComplete();
        }
        if (code == SwfReader::kBadHeader) {
            tuvo::failContent(player, -1, r.tagStart + fileOffset);
            return false;
        }
        s->aheadPosition = r.end;
        r.enterRecord();
        switch (code) {
        case kTagEnd:
            s->ended = true;
            return true;
        case kTagShowFrame:
            ++s->aheadFrame;
            return true;
        case kTagDefineSound:
        case kTagSoundFile:
            defineSound(r);
            break;
        case kTagStartSound:
            startSound(r);
            break;
        case kTagStartSound2:
            startSound2(r);
            break;
        case kTagSoundStreamBlock: {
            MixerChannel* c = s->channel;
            uint32_t compression = s->descriptor.compression();
            int32_t bytes = r.end - r.position;
            if (compression >= 4 && compression <= 6) {
                c->blockSamples = static_cast<uint32_t>(bytes) * 4;  // Nellymoser
            } else if (compression == 2) {
                c->blockSamples = r.readU16();
                c->seekSamples = r.readS16();
                c->mp3FramePending = true;
                bytes = r.end - r.position;
            } else {
                c->blockSamples = s->descriptor.sampleCount;
            }
            s->descriptor.samples = r.data() + r.position;
            s->descriptor.samplesLength = static_cast<uint32_t>(bytes < 0 ? 0 : bytes);
            // The null mixer decodes nothing: its decode position restarts.
            c->decodePosition = 0;
            if (compression == 2)
                adjustMp3Seek(c);
            break;
        }
        default:
            break;
        }
        r.leaveRecord();
        r.error = 0;
    }
}

void Timeline::adjustMp3Seek(MixerChannel* c) {
    if (!hasFlag(kStreamRestart) && !hasFlag(kMp3SeekPending))
        return;
    flags &= static_cast<uint16_t>(~kStreamRestart);
    if (c->seekSamples < 0) {
        flags |= kMp3SeekPending;
        return;
    }
    if (c->blockSamples == 0) {
        // No samples to skip in this block: the skip waits for the next.
        flags |= kMp3SeekPending;
        return;
    }
    uint32_t skip = std::min(static_cast<uint32_t>(c->seekSamples), c->blockSamples);
    c->blockSamples -= skip;
    c->dropSamples = skip;
    flags &= static_cast<uint16_t>(~kMp3SeekPending);
}

void Timeline::feedStreamPlayer(const FedSoundBlock& block, const void* source) {
    if (!player)
        return;
    if (streamPlayer && streamPlayerSource != source)
        releaseStreamPlayer();
    if (!streamPlayer) {
        streamPlayer = mixerOf(player)->createStreamPlayer(source);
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
    if (!def || def->kind != kCharSound || !movieStateOf(t.player).soundOn || !movie)
        return;
    auto* channel = new MixerChannel();
    channel->sound = &def->payload.sound;
    channel->definition = def;
    channel->owner = &t;
    r.readSoundInfo(&channel->info);
    channel->loops = channel->info.loopCount;
    mixerOf(t.player)->addChannel(channel, movie->swfVersion());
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

}  // namespace tuvo
