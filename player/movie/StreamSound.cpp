// Event sounds and the stream sound of a timeline. The first
// SoundStreamBlock met while playing starts a mixer channel, which from then
// on pulls the following blocks by reading ahead in the tag stream.

#include "player/movie/StreamSound.h"

#include <algorithm>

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
    if (!s || !s->channel || s->ended)
        return false;
    SwfMovie* movie = root;
    SwfReader r;
    r.initShared(reader.block, s->aheadPosition, dataEnd);
    while (true) {
        int code = r.readTagHeader(dataEnd);
        if (code == SwfReader::kNotYet) {
            s->waitingForData = true;
            return false;
        }
        if (code == SwfReader::kBadHeader) {
            failContent();
            return false;
        }
        s->aheadPosition = r.end;
        r.enterRecord();
        if (code == kTagEnd) {
            s->ended = true;
            return true;
        }
        if (code == kTagShowFrame) {
            ++s->aheadFrame;
            return true;
        }
        if (code == kTagSoundStreamBlock) {
            MixerChannel* c = s->channel;
            uint32_t compression = s->descriptor.compression();
            int32_t bytes = r.end - r.position;
            if (compression >= 4 && compression <= 6) {
                c->blockSamples = static_cast<uint32_t>(bytes) * 4;
            } else if (compression == 2) {
                c->blockSamples = r.readU16();
                c->seekSamples = r.readS16();
                bytes = r.end - r.position;
            } else {
                c->blockSamples = s->descriptor.sampleCount;
            }
            s->descriptor.samples = r.data() + r.position;
            s->descriptor.samplesLength = static_cast<uint32_t>(bytes);
            c->decodePosition = 0;
        }
        r.leaveRecord();
        r.error = 0;
        (void)movie;
    }
}

void Timeline::stopStreamSound() {
    StreamSoundState* s = streamSound;
    if (!s)
        return;
    if (s->channel) {
        s->channel->stop();
        s->channel->release();
        s->channel = nullptr;
        if (player) {
            auto& list = movieStateOf(player).streamSoundTimelines;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
    }
    SwfMovie* movie = root;
    s->waitingForData = movie == this;
}

void Timeline::startSound() {
    SwfMovie* movie = root;
    uint16_t id = static_cast<uint16_t>(reader.readU16());
    CharacterDef* def = movie && !reader.error ? movie->findCharacter(id) : nullptr;
    if (!def || def->kind != kCharSound || !movieStateOf(player).soundOn)
        return;
    auto* channel = new MixerChannel();
    channel->sound = &def->payload.sound;
    channel->definition = def;
    channel->owner = this;
    reader.readSoundInfo(&channel->info);
    channel->loops = channel->info.loopCount;
    mixerOf(player)->addChannel(channel, movie->swfVersion());
    channel->release();
}

void Timeline::startSound2() {
    SwfMovie* movie = root;
    if (!movie || !movie->isActionScript3)
        return;
    const char* className = reader.readString();
    CharacterDef* def = className ? movie->characterForClass(className) : nullptr;
    if (!def || def->kind != kCharSound || !movieStateOf(player).soundOn)
        return;
    auto* channel = new MixerChannel();
    channel->sound = &def->payload.sound;
    channel->definition = def;
    channel->owner = this;
    reader.readSoundInfo(&channel->info);
    channel->loops = channel->info.loopCount;
    mixerOf(player)->addChannel(channel, movie->swfVersion());
    channel->release();
}

}  // namespace tuvo
