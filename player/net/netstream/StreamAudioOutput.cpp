#include "player/net/netstream/StreamAudioOutput.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/linux/port/PlatformClock.h"
#include "player/codecs/mp3/Mp3FrameHeader.h"
#include "player/core/CorePlayer.h"
#include "player/media/AacAudioConfig.h"
#include "player/net/netstream/DecoderCommand.h"
#include "player/net/netstream/StreamMediaBuffer.h"
#include "player/net/netstream/decoder/StreamDecoder.h"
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
    decoder->start(&sound, DecoderStart::Continue, 0);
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

StreamAudioOutput::~StreamAudioOutput() {
    releaseDecoder();
    closeSoundChannel();
    if (decoder_)
        decoder_->release();
}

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

void StreamAudioOutput::attachDecoder(StreamDecoder* decoder, StreamDecoderReports* reports) {
    closeSoundChannel();
    releaseDecoder();
    if (decoder_)
        decoder_->release();
    decoder_ = decoder;
    if (decoder_)
        decoder_->addRef();
    reports_ = reports;
    shared_ = decoder_ != nullptr;
}

void StreamAudioOutput::decoderConfigured(int32_t header) {
    configured_ = decoder_ != nullptr;
    configuredHeader_ = header;
}

void StreamAudioOutput::ensureDecoder() {
    if (decoder_ && reports_)
        return;
    if (!decoder_)
        decoder_ = StreamDecoder::create(player_);
    if (!reports_) {
        ownReports_ = std::make_unique<StreamDecoderReports>();
        reports_ = ownReports_.get();
    }
}

void StreamAudioOutput::releaseDecoder() {
    if (decoder_ && configured_)
        decoder_->stop(0);
    configured_ = false;
}

void StreamAudioOutput::enqueue(DecoderCommand* command) {
    // The sound's queue has no limit: the engine feeds at most its lead.
    if (!decoder_->enqueue(command))
        command->release();
}

bool StreamAudioOutput::openSession(const MediaMessage& first) {
    ensureDecoder();
    uint8_t header = first.payload()[0];
    bool aac = soundFormatCode(header) == kSoundAac;
    if (!configured_ && shared_) {
        // The decoder's other track is the stream's: only the sound's
        // format may change, through the command below.
        configured_ = true;
        configuredHeader_ = kNoSoundTrack;
    }
    if (!configured_) {
        StreamTrackInfo track;
        track.audioCodec = header & 0xf0;
        track.audioHeader = header;
        track.sink = reports_;
        track.queueLimitMs = 0;
        StreamOutputFormat output;
        if (!decoder_->configure(track, output))
            return false;
        reports_->reset(kCommandAudio);
        configured_ = true;
        configuredHeader_ = header;
    } else if (configuredHeader_ == kNoSoundTrack ||
               (aac ? soundFormatCode(uint32_t(configuredHeader_)) != kSoundAac : header != configuredHeader_)) {
        // The decoder changes its format at this time; what it decoded
        // before has played out.
        enqueue(DecoderCommand::formatChange(kCommandAudioFormat, int32_t(first.timestamp()), header));
        configuredHeader_ = header;
    }
    open_ = true;
    format_ = channelFormat(first);
    ended_ = false;
    exhausted_ = false;
    aacSamples_ = 0;
    // A session of AAC frames starts with the configuration.
    if (aac)
        resendAacConfig(&first, -1);
    return true;
}

void StreamAudioOutput::resendAacConfig(const MediaMessage* head, int64_t timeMs) {
    if (!decoder_ || !aacConfig_ || (head && isAacConfig(*head)) || (!head && timeMs < 0))
        return;
    std::unique_ptr<MediaMessage> again = aacConfig_->clone();
    again->setTimestamp(uint32_t(timeMs >= 0 ? timeMs : head->timestamp()));
    enqueue(DecoderCommand::fromMessage(std::move(again)));
}

bool StreamAudioOutput::openMixerChannel() {
    SoundMixerCore* mixer = mixerOf(player_);
    if (!mixer || pcmWord_ == 0)
        return false;
    resetCoreSound(descriptor_);
    descriptor_.format = pcmWord_;
    descriptor_.isStream = true;
    descriptor_.ownerKey = this;
    descriptor_.samplesPerBlock = 1;
    auto* channel = new MixerChannel(player_, nullptr);
    channel->sound = &descriptor_;
    channel->streamFeed = feedStreamAudio;
    channel->streamContext = this;
    channel->samplesSealed = !readable_;
    if (hasTransform_ || targetTransform_)
        channel->setTransform(channelTransform());
    soundStateOf(player_);
    if (!mixer->addChannel(channel, player_->runningSwfVersion())) {
        channel->release();
        return false;
    }
    channel_ = channel;
    queued44_ = 0;
    clockStarted_ = false;
    pulled44_ = 0;
    return true;
}

void StreamAudioOutput::closeMixerChannel() {
    if (channel_) {
        channel_->stop();
        channel_->release();
        channel_ = nullptr;
    }
    blocks_.clear();
    queued44_ = 0;
}

bool StreamAudioOutput::queue(std::unique_ptr<MediaMessage> message) {
    if (!message || !playable(*message))
        return false;
    uint32_t format = channelFormat(*message);
    bool aac = soundFormatCode(format) == kSoundAac;
    if (open_ && format != format_) {
        // A format change: the old sound plays out no further.
        closeSoundChannel();
    }
    if (!open_ && !openSession(*message))
        return false;
    int64_t frames44 = 0;
    if (aac) {
        if (!aacBlockFrames(*message, &frames44))
            return false;
        if (message->payload()[1] == 0)
            aacConfig_ = message->clone();
    } else {
        int32_t frames = blockFrames(format, message->payload() + 1, int32_t(message->length() - 1));
        frames44 = int64_t(frames) << soundRateShift(format);
    }
    // The sound before an MP4 track's presentation is decoded, not heard
    // (the decoder drops it).
    if (uint32_t skip = message->leadingSkipUs())
        frames44 -= std::min<int64_t>(frames44, std::llround(double(skip) * 44100 / 1e6));
    int64_t timeMs = message->timestamp();
    if (nextMs_ >= 0 && timeMs - nextMs_ >= kGapMs)
        enqueue(DecoderCommand::audioGap(int32_t(nextMs_)));
    lastQueued_ = timeMs;
    nextMs_ = timeMs + frames44 * 10 / 441;
    bufferedBytes_ += message->length();
    enqueue(DecoderCommand::fromMessage(message->clone()));
    fed_.push_back(Fed{std::move(message), nextMs_});
    return true;
}

void StreamAudioOutput::startAt(int64_t ms) {
    if (fed_.empty() && blocks_.empty())
        nextMs_ = ms;
}

int64_t StreamAudioOutput::playedFrames44() const {
    if (!channel_)
        return 0;
    if (SoundMixerCore* mixer = channel_->mixer) {
        SoundMixerCore::Lock hold(*mixer);
        return channel_->playedFrames();
    }
    return channel_->playedFrames();
}

void StreamAudioOutput::addBlock(const uint8_t* pcm, int32_t bytes, int64_t timestampMs) {
    int32_t bpf = soundBytesPerFrame(pcmWord_);
    int32_t shift = int32_t(soundRateShift(pcmWord_));
    int64_t frames = bytes / bpf;
    if (frames <= 0)
        return;
    Block b;
    int64_t skipFrames = 0;
    // What a catch-up owes comes off this block's start; the block keeps
    // one frame at least.
    if (owedSkip44_ > 0) {
        skipFrames = std::min(owedSkip44_ >> shift, frames - 1);
        b.skip44 = skipFrames << shift;
        owedSkip44_ -= b.skip44;
    }
    b.pcm.assign(pcm + skipFrames * bpf, pcm + frames * bpf);
    b.timeMs = timestampMs;
    b.frames44 = (frames - skipFrames) << shift;
    b.start44 = queued44_;
    queued44_ += b.frames44;
    SoundMixerCore::Lock hold(*channel_->mixer);
    blocks_.push_back(std::move(b));
}

bool StreamAudioOutput::takeFormat() {
    StreamDecoderReports::AudioFormat f;
    if (!reports_->takeAudioFormat(&f))
        return false;
    // The sound stage gives only rates the channel plays as they stand
    // (it converts the voice codecs' 8 and 16 kHz); another cannot be
    // heard (word 0).
    uint32_t word = 0;
    for (uint32_t index = 0; index < 4; ++index)
        if (int32_t(soundRateOfIndex(index)) == f.sampleRate)
            word = (uint32_t(kSoundPcmLittleEndian) << 4) | (index << 2) | (f.bytesPerSample == 2 ? 2u : 0u) |
                   (f.channels == 2 ? 1u : 0u);
    if (channel_ && word != pcmWord_)
        closeMixerChannel();
    pcmWord_ = word;
    return true;
}

bool StreamAudioOutput::readOnce() {
    if (takeFormat())
        return true;
    uint8_t pcm[kReadBytes];
    int32_t bpf = pcmWord_ ? soundBytesPerFrame(pcmWord_) : 4;
    AudioReadRequest r;
    r.destination = pcm;
    r.wantedBytes = kReadBytes / bpf * bpf;
    // Every gap queued here has its sound queued after it: its silence
    // waits for that sound's first decoded byte.
    r.silenceNeedsEnd = true;
    decoder_->readAudio(r);
    if (r.producedBytes <= 0)
        return takeFormat();  // the layout changes from here on
    if (pcmWord_ == 0)
        return true;  // no layout the channel plays: nothing can be heard of it
    if (!channel_ && !openMixerChannel())
        return true;  // no mixer: the sound goes unheard
    addBlock(pcm, r.producedBytes, r.timestampMs);
    return true;
}

void StreamAudioOutput::pullDecoded() {
    if (!open_ || !configured_)
        return;
    // On a virtual clock every read waits until the decoder has done all
    // it can (a read makes room, which wakes it): what a read gets then
    // never depends on how fast its thread ran, nor does a silence read
    // before the sound that ends it was decoded.
    bool settle = platformClock()->isVirtual();
    for (;;) {
        if (queued44_ - playedFrames44() >= kLeadFrames44 && channel_)
            break;
        if (settle)
            decoder_->waitForDecoders(kDecoderSettleMs);
        // Dry before the read: a read that then gives nothing was the last.
        bool dry = reports_->dry(kCommandAudio);
        if (readOnce())
            continue;
        if (dry && ended_)
            exhausted_ = true;
        break;
    }
}

bool StreamAudioOutput::feed(MixerChannel* channel, int64_t leadFrames44) {
    if (channel != channel_)
        return false;
    int32_t shift = int32_t(soundRateShift(pcmWord_));
    for (Block& b : blocks_) {
        if (channel->streamBlocks.queuedFrames44() >= std::max(leadFrames44, kLeadFrames44) || channel->streamBlocks.full())
            return true;
        if (b.handed)
            continue;
        StreamBlock block;
        block.data = b.pcm.data();
        block.length = int32_t(b.pcm.size());
        block.frames = int32_t(b.frames44 >> shift);
        if (!channel->pushStreamBlock(block))
            return true;
        b.handed = true;
    }
    if (ended_ && exhausted_) {
        channel->endStream();
        return false;
    }
    return true;
}

void StreamAudioOutput::service() {
    pullDecoded();
    if (!channel_ || !channel_->mixer)
        return;
    int64_t clock = clockMs();
    SoundMixerCore::Lock hold(*channel_->mixer);
    feed(channel_, kLeadFrames44);
    // Played blocks go once the clock has pulled past them (the last
    // stays: the clock reads it).
    int64_t played = std::min(channel_->playedFrames(), pulled44_);
    while (blocks_.size() > 1 && blocks_.front().handed &&
           blocks_.front().start44 + blocks_.front().frames44 < played)
        blocks_.pop_front();
    // So do the messages the clock has passed, a second after.
    while (clock >= 0 && !fed_.empty() && fed_.front().endMs + kKeepMs < clock) {
        bufferedBytes_ -= fed_.front().message->length();
        fed_.pop_front();
    }
}

void StreamAudioOutput::endOfInput() {
    if (!ended_ && open_ && configured_)
        decoder_->endOfTrack(kCommandAudio);
    ended_ = true;
    pullDecoded();
    if (channel_ && channel_->mixer) {
        SoundMixerCore::Lock hold(*channel_->mixer);
        feed(channel_, kLeadFrames44);
    }
}

bool StreamAudioOutput::drained() const {
    if (!open_)
        return true;
    if (!ended_ || !exhausted_)
        return false;
    return !channel_ || (channel_->finished && channel_->drained);
}

int64_t StreamAudioOutput::stampedMs(int64_t played44) const {
    // The block that plays there, or the last one when all have played.
    const Block* at = &blocks_.front();
    for (const Block& b : blocks_) {
        if (b.start44 > played44)
            break;
        at = &b;
    }
    int64_t into = std::clamp<int64_t>(played44 - at->start44, 0, at->frames44);
    return at->timeMs + int64_t(std::floor(double(into + at->skip44) / 44.1));
}

int64_t StreamAudioOutput::pullAudio() const {
    if (!channel_ || blocks_.empty())
        return -1;
    if (!clockStarted_) {
        sampleClock_.reset(stampedMs(0));
        pulled44_ = 0;
        clockStarted_ = true;
    }
    // What the mixer played since the last pull, of the sound handed to
    // it (an underrun plays silence the clock does not count), at the
    // channel's rate; stamped with the time of its first frame.
    int64_t played = std::min(playedFrames44(), queued44_);
    uint32_t shift = soundRateShift(pcmWord_);
    int64_t frames = (played - pulled44_) >> shift;
    if (frames > 0) {
        sampleClock_.pull(frames, shift, stampedMs(pulled44_));
        pulled44_ += frames << shift;
    }
    return sampleClock_.timeMs();
}

int64_t StreamAudioOutput::clockMs() const { return pullAudio(); }

void StreamAudioOutput::closeSoundChannel() {
    closeMixerChannel();
    fed_.clear();
    bufferedBytes_ = 0;
    lastQueued_ = -1;
    nextMs_ = -1;
    ended_ = false;
    exhausted_ = false;
    owedSkip44_ = 0;
    if (open_ && configured_) {
        // What the decoder holds of this sound goes with it.
        decoder_->restartTrack(kCommandAudio, 0);
        reports_->reset(kCommandAudio);
    }
    open_ = false;
}

void StreamAudioOutput::skipAhead(int64_t ms) {
    if (ms > 0)
        owedSkip44_ += ms * 441 / 10;
}

std::vector<std::unique_ptr<MediaMessage>> StreamAudioOutput::reclaim(int64_t fromMs) {
    if (channel_)
        channel_->stop();
    std::vector<std::unique_ptr<MediaMessage>> unheard;
    for (Fed& f : fed_)
        if (int64_t(f.message->timestamp()) >= fromMs)
            unheard.push_back(std::move(f.message));
    closeSoundChannel();
    return unheard;
}

void StreamAudioOutput::setTransform(const CoreSoundTransform& t) {
    transform_ = t;
    hasTransform_ = true;
    applyTransform();
}

void StreamAudioOutput::setTargetTransform(const std::optional<CoreSoundTransform>& t) {
    if (t == targetTransform_)
        return;
    targetTransform_ = t;
    applyTransform();
}

CoreSoundTransform StreamAudioOutput::channelTransform() const {
    return targetTransform_ ? composeTransforms(transform_, *targetTransform_) : transform_;
}

void StreamAudioOutput::applyTransform() {
    if (channel_ && channel_->mixer) {
        SoundMixerCore::Lock hold(*channel_->mixer);
        channel_->setTransform(channelTransform());
    }
}

}  // namespace tuvo
