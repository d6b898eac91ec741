#include "player/net/netstream/StreamAudioOutput.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "player/codecs/mp3/Mp3FrameHeader.h"
#include "player/core/CorePlayer.h"
#include "player/media/AacAudioConfig.h"
#include "player/sound/MixerChannel.h"
#include "player/sound/PlayerSoundState.h"
#include "player/sound/SoundDecoder.h"
#include "player/sound/SoundMixerCore.h"

namespace tuvo {

namespace {

bool feedStreamAudio(void* context, MixerChannel* channel, int64_t leadFrames44) {
    return static_cast<StreamAudioOutput*>(context)->feed(channel, leadFrames44);
}

// Frames of a block by decoding it once without output (the codecs that
// start afresh on every block: ADPCM, Nellymoser, G.711, Speex).
int32_t countDecodedFrames(uint32_t format, const uint8_t* data, int32_t length) {
    std::unique_ptr<SoundDecoder> decoder(createSoundDecoder(format & 0xfff0));
    if (!decoder)
        return 0;
    CoreSound sound;
    resetCoreSound(sound);
    sound.format = format;
    sound.data = data;
    sound.dataLength = length;
    sound.sampleCount = INT_MAX;
    sound.complete = true;
    decoder->start(&sound, false, 0);
    int64_t frames = 0;
    // Bounded: a block's payload is at most 16 MiB, and each pass moves on.
    for (int32_t pass = 0; pass < 1 << 20; ++pass) {
        int32_t n = decoder->decompress(nullptr, 4096);
        if (n <= 0)
            break;
        frames += n;
    }
    // Codecs that decode at their own rate (8 or 16 kHz) count their frames
    // at that rate; the channel converts them, and its blocks count frames
    // of the codec's layout.
    return int32_t(std::min<int64_t>(frames, INT32_MAX));
}

}  // namespace

StreamAudioOutput::StreamAudioOutput(CorePlayer* player) : player_(player) { resetCoreSound(descriptor_); }

StreamAudioOutput::~StreamAudioOutput() { closeSoundChannel(); }

bool StreamAudioOutput::playable(const MediaMessage& m) {
    if (m.length() < 2)
        return false;
    uint32_t format = m.payload()[0];
    if (soundFormatCode(format) == kSoundAac) {
        std::unique_ptr<SoundDecoder> decoder(createSoundDecoder(format & 0xfff0));
        return decoder != nullptr;
    }
    return isSupportedSoundFormat(format);
}

uint32_t StreamAudioOutput::channelFormat(const MediaMessage& m) {
    uint32_t format = m.length() > 0 ? m.payload()[0] : 0;
    // AAC decodes to 44.1 kHz 16-bit stereo, whatever the header byte says.
    if (soundFormatCode(format) == kSoundAac)
        format = (uint32_t(kSoundAac) << 4) | 0xf;
    return format;
}

bool StreamAudioOutput::aacBlockFrames(const MediaMessage& m, int64_t* frames44) {
    *frames44 = 0;
    const uint8_t* block = m.payload() + 1;
    int32_t length = int32_t(m.length() - 1);
    if (block[0] == 0) {
        AacAudioConfig config;
        if (!parseAacAudioConfig(block + 1, length - 1, &config))
            return false;
        aacConfig_.assign(block, block + length);
        aacRate_ = config.sampleRate;
        aacFrameLength_ = config.frameLength;
        return true;
    }
    if (aacRate_ == 0)
        return false;
    // Rounded from the running total, so the blocks' frames sum to the
    // stream's duration exactly.
    int64_t before = aacSamples_ * 44100 / aacRate_;
    aacSamples_ += aacFrameLength_;
    *frames44 = aacSamples_ * 44100 / aacRate_ - before;
    return true;
}

int32_t StreamAudioOutput::blockFrames(uint32_t format, const uint8_t* data, int32_t length) {
    if (length <= 0)
        return 0;
    switch (soundFormatCode(format)) {
    case kSoundPcmNative:
    case kSoundPcmLittleEndian:
        return length / soundBytesPerFrame(format);
    case kSoundMp3: {
        int64_t frames = 0;
        int32_t at = 0;
        // Whole frames, header by header; a block ends at the last one
        // that fits.
        while (at + 4 <= length) {
            Mp3FrameInfo info;
            if (!parseMp3FrameHeader(data + at, info) || info.frameBits <= 0)
                break;
            frames += info.samplesPerFrame;
            at += info.frameBits / 8;
        }
        return int32_t(std::min<int64_t>(frames, INT32_MAX));
    }
    default:
        return countDecodedFrames(format, data, length);
    }
}

void StreamAudioOutput::setReadable(bool readable) {
    readable_ = readable;
    if (channel_)
        channel_->samplesSealed = !readable;
}

bool StreamAudioOutput::openSoundChannel(uint32_t format) {
    SoundMixerCore* mixer = mixerOf(player_);
    if (!mixer)
        return false;
    resetCoreSound(descriptor_);
    descriptor_.format = format;
    descriptor_.isStream = true;
    descriptor_.ownerKey = this;
    descriptor_.samplesPerBlock = 1;
    auto* channel = new MixerChannel(player_, nullptr);
    channel->sound = &descriptor_;
    channel->streamFeed = feedStreamAudio;
    channel->streamContext = this;
    channel->samplesSealed = !readable_;
    if (hasTransform_)
        channel->setTransform(transform_);
    soundStateOf(player_);
    if (!mixer->addChannel(channel, player_->currentSwfVersion())) {
        channel->release();
        return false;
    }
    channel_ = channel;
    queued44_ = 0;
    aacSamples_ = 0;
    aacConfigHanded_ = false;
    return true;
}

bool StreamAudioOutput::queue(std::unique_ptr<MediaMessage> message) {
    if (!message || !playable(*message))
        return false;
    uint32_t format = channelFormat(*message);
    bool aac = soundFormatCode(format) == kSoundAac;
    if (channel_ && format != descriptor_.format) {
        // A format change: the old sound plays out no further.
        closeSoundChannel();
    }
    if (!channel_ && !openSoundChannel(format))
        return false;
    Block b;
    if (aac) {
        if (!aacBlockFrames(*message, &b.frames44))
            return false;
    } else {
        int32_t frames = blockFrames(format, message->payload() + 1, int32_t(message->length() - 1));
        b.frames44 = int64_t(frames) << soundRateShift(format);
    }
    // The sound before an MP4 track's presentation is decoded, not heard.
    if (uint32_t skip = message->leadingSkipUs()) {
        b.drop44 = std::min<int64_t>(b.frames44, std::llround(double(skip) * 44100 / 1e6));
        b.frames44 -= b.drop44;
    }
    // What a catch-up owes comes off this block's start, in whole frames
    // of its rate; the block keeps one frame at least.
    if (owedSkip44_ > 0) {
        int32_t shift = soundRateShift(format);
        int64_t take = std::min(owedSkip44_, b.frames44 - (int64_t(1) << shift)) >> shift << shift;
        if (take > 0) {
            b.skip44 = take;
            b.drop44 += take;
            b.frames44 -= take;
            owedSkip44_ -= take;
        }
    }
    fillGap(message->timestamp());
    b.timeMs = message->timestamp();
    b.start44 = queued44_;
    queued44_ += b.frames44;
    lastQueued_ = message->timestamp();
    // What a catch-up skipped counts as played past: it leaves no gap.
    nextMs_ = b.timeMs + (b.frames44 + b.skip44) * 10 / 441;
    b.message = std::move(message);
    SoundMixerCore::Lock hold(*channel_->mixer);
    bufferedBytes_ += b.message->length();
    blocks_.push_back(std::move(b));
    return true;
}

void StreamAudioOutput::startAt(int64_t ms) {
    if (blocks_.empty())
        nextMs_ = ms;
}

void StreamAudioOutput::fillGap(int64_t untilMs) {
    if (nextMs_ < 0 || untilMs - nextMs_ < kGapMs)
        return;
    // Whole frames of the channel's rate.
    int32_t shift = soundRateShift(descriptor_.format);
    Block gap;
    gap.timeMs = nextMs_;
    gap.frames44 = ((untilMs - nextMs_) * 441 / 10) >> shift << shift;
    gap.start44 = queued44_;
    queued44_ += gap.frames44;
    nextMs_ = untilMs;
    SoundMixerCore::Lock hold(*channel_->mixer);
    blocks_.push_back(std::move(gap));
}

bool StreamAudioOutput::feed(MixerChannel* channel, int64_t leadFrames44) {
    if (channel != channel_)
        return false;
    if (!aacConfig_.empty() && !aacConfigHanded_ && soundFormatCode(descriptor_.format) == kSoundAac) {
        StreamBlock config;
        config.data = aacConfig_.data();
        config.length = int32_t(aacConfig_.size());
        if (!channel->pushStreamBlock(config))
            return true;
        aacConfigHanded_ = true;
    }
    for (Block& b : blocks_) {
        if (channel->streamBlocks.queuedFrames44() >= std::max(leadFrames44, kLeadFrames44) || channel->streamBlocks.full())
            return true;
        if (b.handed)
            continue;
        StreamBlock block;
        if (b.message) {
            block.data = b.message->payload() + 1;
            block.length = int32_t(b.message->length() - 1);
        } else {
            block.silence = true;
        }
        block.frames = int32_t(b.frames44 >> soundRateShift(descriptor_.format));
        block.drop = int32_t(b.drop44 >> soundRateShift(descriptor_.format));
        if (!channel->pushStreamBlock(block))
            return true;
        b.handed = true;
    }
    if (ended_) {
        channel->endStream();
        return false;
    }
    return true;
}

void StreamAudioOutput::service() {
    if (!channel_ || !channel_->mixer)
        return;
    SoundMixerCore::Lock hold(*channel_->mixer);
    feed(channel_, kLeadFrames44);
    int64_t played = channel_->playedFrames();
    while (!blocks_.empty() && blocks_.front().handed &&
           blocks_.front().start44 + blocks_.front().frames44 + kKeepFrames44 < played) {
        if (blocks_.front().message)
            bufferedBytes_ -= blocks_.front().message->length();
        blocks_.pop_front();
    }
}

void StreamAudioOutput::endOfInput() {
    ended_ = true;
    if (channel_ && channel_->mixer) {
        SoundMixerCore::Lock hold(*channel_->mixer);
        feed(channel_, kLeadFrames44);
    }
}

bool StreamAudioOutput::drained() const { return !channel_ || (channel_->finished && channel_->drained); }

int64_t StreamAudioOutput::clockMs() const {
    if (!channel_ || blocks_.empty())
        return -1;
    int64_t played;
    {
        SoundMixerCore* mixer = channel_->mixer;
        if (mixer) {
            SoundMixerCore::Lock hold(*mixer);
            played = channel_->playedFrames();
        } else {
            played = channel_->playedFrames();
        }
    }
    // The block that plays now, or the last one when all have played.
    const Block* at = &blocks_.front();
    for (const Block& b : blocks_) {
        if (b.start44 > played)
            break;
        at = &b;
    }
    int64_t into = std::clamp<int64_t>(played - at->start44, 0, at->frames44);
    return at->timeMs + int64_t(std::floor(double(into + at->skip44) / 44.1));
}

void StreamAudioOutput::closeSoundChannel() {
    if (channel_) {
        channel_->stop();
        channel_->release();
        channel_ = nullptr;
    }
    blocks_.clear();
    bufferedBytes_ = 0;
    queued44_ = 0;
    lastQueued_ = -1;
    nextMs_ = -1;
    ended_ = false;
    owedSkip44_ = 0;
}

void StreamAudioOutput::skipAhead(int64_t ms) {
    if (ms > 0)
        owedSkip44_ += ms * 441 / 10;
}

std::vector<std::unique_ptr<MediaMessage>> StreamAudioOutput::reclaim(int64_t fromMs) {
    if (channel_)
        channel_->stop();
    std::vector<std::unique_ptr<MediaMessage>> unheard;
    for (Block& b : blocks_)
        if (b.message && int64_t(b.message->timestamp()) >= fromMs)
            unheard.push_back(std::move(b.message));
    closeSoundChannel();
    return unheard;
}

void StreamAudioOutput::setTransform(const CoreSoundTransform& t) {
    transform_ = t;
    hasTransform_ = true;
    if (channel_ && channel_->mixer) {
        SoundMixerCore::Lock hold(*channel_->mixer);
        channel_->setTransform(t);
    }
}

}  // namespace tuvo
