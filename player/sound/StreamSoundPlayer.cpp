#include "player/sound/StreamSoundPlayer.h"

#include <speex/speex_jitter.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/media/MediaMessage.h"
#include "player/sound/CatchUpProcessor.h"
#include "player/sound/SoundDecoder.h"
#include "player/sound/StreamSoundPlayerRegistry.h"

namespace tuvo {

namespace {

constexpr uint32_t kInitialHeader = 0x52;  // Nellymoser 8 kHz, 16-bit, mono
constexpr int32_t kTransformBytes = 20;
// Room a decoded buffer keeps beyond one packet's frames.
constexpr int32_t kBufferSlackBytes = 2960;
// What the AAC decoder gives (Hz).
constexpr uint32_t kAacOutputRate = 44100;

bool isSpeexCode(uint32_t code) { return code == kSoundSpeex; }
bool isG711Code(uint32_t code) { return code == kSoundAlaw || code == kSoundUlaw; }

int32_t framesToMs(int64_t frames, uint32_t rate) { return rate ? int32_t(frames * 1000 / rate) : 0; }

}  // namespace

StreamSoundPlayer::StreamSoundPlayer(OutputFactory createOutput, const CoreSoundTransform* globalTransform)
    : outputFactory_(std::move(createOutput)), globalTransform_(globalTransform) {
    output_ = this->createOutput();
    resetCoreSound(format_);
    setStreamFormat(format_, kInitialHeader, 0, true, 2, 16);
    resetCoreSound(voiceSound_);
    makeJitterBuffer(20);
    StreamSoundPlayerRegistry::instance().add(this);
}

StreamSoundPlayer::~StreamSoundPlayer() {
    StreamSoundPlayerRegistry::instance().remove(this);
    std::lock_guard<std::mutex> hold(blockLock_);
    resetLocked(QueuedBlocks::Dropped);
    std::lock_guard<std::mutex> jitter(jitterLock_);
    if (jitter_)
        jitter_buffer_destroy(jitter_);
    jitter_ = nullptr;
}

std::unique_ptr<StreamSoundOutput> StreamSoundPlayer::createOutput() const {
    return outputFactory_ ? outputFactory_() : nullptr;
}

void StreamSoundPlayer::makeJitterBuffer(int32_t step) {
    std::lock_guard<std::mutex> hold(jitterLock_);
    if (jitter_)
        jitter_buffer_destroy(jitter_);
    jitter_ = jitter_buffer_init(step);
}

bool StreamSoundPlayer::isVoiceFormat() const {
    uint32_t code = format_.code();
    return isSpeexCode(code) || isG711Code(code) || useJitterBuffer_;
}

bool StreamSoundPlayer::usesJitterBuffer() const { return isVoiceFormat(); }

void StreamSoundPlayer::setUseJitterBuffer(bool use) {
    std::lock_guard<std::mutex> hold(blockLock_);
    if (use != useJitterBuffer_) {
        resetLocked(QueuedBlocks::Dropped);
        useJitterBuffer_ = use;
    }
}

int32_t StreamSoundPlayer::queuedMs() const {
    std::lock_guard<std::mutex> hold(stateLock_);
    return queuedMs_;
}

bool StreamSoundPlayer::starving() const {
    std::lock_guard<std::mutex> hold(stateLock_);
    return starving_;
}

bool StreamSoundPlayer::empty() const {
    std::lock_guard<std::mutex> hold(stateLock_);
    return empty_;
}

bool StreamSoundPlayer::isPlaying() const {
    std::lock_guard<std::mutex> hold(stateLock_);
    return !empty_ && queuedMs_ > 0;
}

int32_t StreamSoundPlayer::targetDelay() const {
    std::lock_guard<std::mutex> hold(stateLock_);
    return estimator_.targetDelay();
}

int32_t StreamSoundPlayer::blockFrames(uint8_t header, const uint8_t* payload, int32_t bytes) const {
    switch (soundFormatCode(header)) {
    case kSoundMp3: {
        // A block holds any number of frames (the FLV muxer's one, a
        // server's several), each of its header's samples at its own rate;
        // the decoder gives them at the header byte's.
        return int32_t(std::lround(mp3FramesIn(payload, bytes, soundRate(header))));
    }
    case kSoundAac: {
        // A configuration holds no samples; a raw frame its frame length
        // at the core rate (what SBR adds doubles rate and samples alike),
        // which the decoder gives at 44.1 kHz.
        if (bytes < 1 || payload[0] == 0)
            return 0;
        uint32_t core = aacFormat_.sampleRate ? aacFormat_.sampleRate : kAacOutputRate;
        return int32_t(int64_t(aacFormat_.frameLength) * kAacOutputRate / core);
    }
    default: {
        CoreSound probe;
        resetCoreSound(probe);
        setStreamFormat(probe, header, bytes, true, 2, 16);
        return probe.sampleCount;
    }
    }
}

void StreamSoundPlayer::describeBlock(CoreSound& s, uint8_t header, const uint8_t* payload, int32_t bytes,
                                      bool reinit) const {
    uint32_t code = soundFormatCode(header);
    // AAC always decodes to 44.1 kHz 16-bit stereo, whatever the low bits
    // of its header say.
    if (code == kSoundAac)
        header = uint8_t(header | 0x0f);
    setStreamFormat(s, header, bytes, reinit, 2, 16);
    if (code != kSoundMp3 && code != kSoundAac)
        return;
    s.sampleCount = blockFrames(header, payload, bytes);
    // Streamed: the decoder takes each block as it comes and carries its
    // state (MP3's bit reservoir, the frame a block ends with) on.
    s.samplesPerBlock = std::max(s.sampleCount, 1);
    s.complete = false;
}

int32_t StreamSoundPlayer::blockDuration(const MediaMessage& block) const {
    if (block.length() < 1)
        return 0;
    CoreSound probe;
    resetCoreSound(probe);
    describeBlock(probe, block.payload()[0], block.payload() + 1, int32_t(block.length()) - 1, true);
    return framesToMs(probe.sampleCount, soundCodecRate(probe.format));
}

bool StreamSoundPlayer::takeAacConfig(const MediaMessage& block) {
    if (block.length() < 3 || soundFormatCode(block.payload()[0]) != kSoundAac || block.payload()[1] != 0)
        return false;
    AacAudioConfig config;
    if (parseAacAudioConfig(block.payload() + 2, int32_t(block.length()) - 2, &config))
        aacFormat_ = config;
    aacConfig_.assign(block.payload() + 1, block.payload() + block.length());
    return true;
}

uint32_t StreamSoundPlayer::addBlock(std::unique_ptr<MediaMessage> block, uint32_t nowMs,
                                     const CoreSoundTransform* explicitTransform) {
    std::lock_guard<std::mutex> hold(blockLock_);
    if (!active_) {
        // The outputs are being replaced: the block is dropped.
        return uint32_t(framesToMs(format_.sampleCount, outputRate()));
    }
    // A loop-back block carries its microphone's transform after the codec
    // data: it is cut off before any decoder or the jitter buffer sees the
    // payload, whatever the codec.
    CoreSoundTransform transform;
    if (explicitTransform) {
        transform = *explicitTransform;
    } else if (block->streamId() == kTransformStreamId && block->length() >= uint32_t(kTransformBytes) + 1) {
        int32_t parts[5];
        std::memcpy(parts, block->payload() + block->length() - kTransformBytes, sizeof(parts));
        transform = CoreSoundTransform::fromParts(parts);
        block->setLength(block->length() - kTransformBytes);
    }
    uint32_t length = block->length();
    bool voice = isVoiceFormat();
    int32_t queued;
    bool wasStarving;
    {
        std::lock_guard<std::mutex> state(stateLock_);
        empty_ = length == 0;
        queued = queuedMs_;
        wasStarving = starving_;
    }
    if (length == 0) {
        holdMs_ = 0;
        std::lock_guard<std::mutex> state(stateLock_);
        estimator_.rebase();
        if (starving_ && queuedMs_ > 0) {
            starving_ = false;
            paused_ = false;
        }
        catchUp_.reset();
        return 0;
    }
    if (holdMs_ > 0) {
        holdMs_ -= blockDuration(*block);
        return 0;
    }
    if (!voice && queued >= ArrivalJitterEstimator::kCeilingMs) {
        // Far too much queued: throw incoming sound away until the queue
        // is back at the target.
        holdMs_ = ArrivalJitterEstimator::kCeilingMs - targetDelay() - blockDuration(*block);
        return 0;
    }
    if (!passVoiceBlocks_) {
        bool converted = false;
        block = voiceConverter_.convert(std::move(block), &converted);
        length = block->length();
    }
    uint8_t header = block->payload()[0];
    bool aacConfig = takeAacConfig(*block);
    if (soundFormatCode(header) != kSoundAac)
        aacConfig_.clear();
    // AAC's header is taken as its decoder's layout.
    uint8_t known = soundFormatCode(header) == kSoundAac ? uint8_t(header | 0x0f) : header;
    if (formatKnown_ && known == format_.format) {
        describeBlock(format_, header, block->payload() + 1, int32_t(length) - 1, false);
    } else {
        // A short block of these headers is a codec's configuration, not
        // a change of stream.
        if ((header == 0x0B || header == 0x0F) && length == 5)
            return 0;
        uint32_t oldCode = format_.code(), newCode = uint32_t(header) >> 4;
        resetLocked(QueuedBlocks::Dropped);
        if ((isSpeexCode(oldCode) && isG711Code(newCode)) || (isG711Code(oldCode) && isSpeexCode(newCode)))
            makeJitterBuffer(isSpeexCode(newCode) ? 10 : 20);
        describeBlock(format_, header, block->payload() + 1, int32_t(length) - 1, true);
        formatKnown_ = true;
        voice = isVoiceFormat();
        // Decided for the format's whole run: its buffers keep one layout.
        widened_ = !voice && !soundIsStereo(format_.format) && explicitTransform != nullptr;
        std::lock_guard<std::mutex> state(stateLock_);
        estimator_.restartWindow();
        catchUp_.reset();
    }
    {
        std::lock_guard<std::mutex> state(stateLock_);
        estimator_.recordArrival(nowMs, block->timestamp(), framesToMs(format_.sampleCount, outputRate()));
        // A starving output plays silence until the cushion is queued (after
        // the format's reset, which would resume it).
        if (wasStarving && !voice)
            paused_ = true;
    }
    if (voice) {
        std::lock_guard<std::mutex> jitter(jitterLock_);
        if (!voiceDecoder_) {
            voiceDecoder_.reset(createSoundDecoder(format_.format & 0xfff0));
            voiceSound_ = format_;
            voiceSound_.data = nullptr;
            voiceSound_.dataLength = 0;
            if (voiceDecoder_) {
                voiceDecoder_->start(&voiceSound_, DecoderStart::Restart, 0);
                if (!aacConfig_.empty())
                    voiceDecoder_->queueBlock(aacConfig_.data(), int32_t(aacConfig_.size()));
            }
        } else if (aacConfig) {
            voiceDecoder_->queueBlock(aacConfig_.data(), int32_t(aacConfig_.size()));
        }
    }
    // A configuration is no packet of sound.
    if (voice && aacConfig)
        return 0;
    voiceOutput_ = voice;
    renderChannels_ = outputChannels();
    if (!output_ || !output_->open(this, outputRate(), outputChannels())) {
        passVoiceBlocks_ = false;
        holdMs_ = 0;
        std::lock_guard<std::mutex> state(stateLock_);
        empty_ = true;
        estimator_.rebase();
        return 0;
    }
    if (voice) {
        putVoicePacket(*block, length);
        return 0;
    }
    format_.data = block->payload() + 1;
    format_.dataLength = int32_t(length) - 1;
    if (!decoder_) {
        decoder_.reset(createSoundDecoder(format_.format & 0xfff0));
        decoderStarted_ = false;
        heldBlocks_.clear();
    }
    if (!decoder_)
        return 0;
    bool across = decoder_->readsAcrossBlocks();
    if (!decoderStarted_) {
        decoder_->start(&format_, DecoderStart::Restart, 0);
        decoderStarted_ = true;
        if (across && !aacConfig && !aacConfig_.empty())
            decoder_->queueBlock(aacConfig_.data(), int32_t(aacConfig_.size()));
    } else if (!across) {
        decoder_->continueWith(&format_);
    }
    const MediaMessage* decoded = block.get();
    if (across) {
        // The codec reads the block in place until it asks for more: the
        // block lives on with the player.
        decoder_->queueBlock(format_.data, format_.dataLength);
        heldBlocks_.push_back(std::move(block));
    }
    int32_t total = decodeBuffer(*decoded, transform, queued);
    // One block of these codecs may give several buffers.
    if (across || format_.code() == kSoundMp3)
        for (int32_t more = total, rounds = 0; more > 0 && rounds < 64; ++rounds) {
            more = decodeBuffer(*decoded, transform, queued);
            total += more;
        }
    format_.data = nullptr;
    format_.dataLength = 0;
    if (across) {
        if (decoder_->status() == kDecoderWaiting) {
            // Everything queued was read (what a frame left over is the
            // codec's own copy).
            heldBlocks_.clear();
        } else if (heldBlocks_.size() > kHeldBlocks) {
            // A codec that keeps reading none of them (damaged data): it
            // starts afresh on the next block.
            decoder_.reset();
            decoderStarted_ = false;
            heldBlocks_.clear();
        }
    }
    if (total == 0)
        return uint32_t(std::max(format_.sampleCount, 0)) << soundRateShift(format_.format);
    return uint32_t(total);
}

int32_t StreamSoundPlayer::decodeBuffer(const MediaMessage& block, const CoreSoundTransform& transform,
                                        int32_t queuedSnapshot) {
    // The decoder's channels, and the output's (a mono stream with a
    // transform of its own plays in stereo, so that its pan has channels
    // to go to).
    int32_t decoded = soundIsStereo(format_.format) ? 2 : 1;
    int32_t channels = outputChannels();
    int32_t perPacket = std::max(format_.sampleCount, 1);
    int32_t capacityBytes = perPacket * channels * 2 + kBufferSlackBytes;
    StreamAudioBuffer b;
    b.samples.assign(size_t(capacityBytes / 2), 0);
    int32_t frames = decoder_->decompress(b.samples.data(), perPacket);
    if (frames < 1)
        return 0;
    if (!soundIs16Bit(format_.format)) {
        // 8-bit PCM stays 8-bit in the decoder: widened here, from the end.
        auto* bytes = reinterpret_cast<uint8_t*>(b.samples.data());
        for (int32_t i = frames * decoded - 1; i >= 0; --i)
            b.samples[size_t(i)] = int16_t((int32_t(bytes[i]) - 128) << 8);
    }

    int32_t target = targetDelay();
    if (queuedSnapshot > target * 1.2) {
        int32_t level = queuedSnapshot > target + 1200  ? 16
                        : queuedSnapshot > target + 600 ? 32
                        : queuedSnapshot > target + 300 ? 64
                                                        : 128;
        if (!catchUp_) {
            if (decoded == 2)
                catchUp_ = std::make_unique<FrameDropper>();
            else
                catchUp_ = std::make_unique<SolaCompressor>();
        }
        frames = catchUp_->process(b.samples.data(), frames, level, capacityBytes, format_.format);
    } else if (catchUp_) {
        frames = catchUp_->process(b.samples.data(), frames, 0, capacityBytes, format_.format);
    }
    if (decoded == 1 && channels == 2) {
        // From the end: each frame becomes a pair at or after it.
        for (int32_t i = frames - 1; i >= 0; --i)
            b.samples[size_t(2 * i)] = b.samples[size_t(2 * i + 1)] = b.samples[size_t(i)];
    }
    applySoundTransforms(transform, b, frames, channels);
    int32_t ms = framesToMs(frames, outputRate());
    b.samples.resize(size_t(std::max(frames, 0) * channels));
    b.endStamp = block.timestamp() + uint32_t(ms);
    b.durationMs = ms;
    std::lock_guard<std::mutex> state(stateLock_);
    if (ms > 0) {
        queuedMs_ += ms;
        queue_.push_back(std::move(b));
    }
    if (starving_ && queuedMs_ >= target) {
        starving_ = false;
        paused_ = false;
    }
    return ms;
}

void StreamSoundPlayer::applySoundTransforms(const CoreSoundTransform& blockTransform, StreamAudioBuffer& buffer,
                                             int32_t frames, int32_t channels) const {
    CoreSoundTransform t = globalTransform_ ? composeTransforms(blockTransform, *globalTransform_) : blockTransform;
    applyTransform(t, buffer.samples.data(), frames, channels);
}

void StreamSoundPlayer::putVoicePacket(const MediaMessage& block, uint32_t length) {
    {
        std::lock_guard<std::mutex> jitter(jitterLock_);
        if (!jitter_)
            return;
        JitterBufferPacket p{};
        p.data = const_cast<char*>(reinterpret_cast<const char*>(block.payload() + 1));
        p.len = length - 1;
        p.timestamp = block.timestamp();
        // The block's own length: the span learnt from the last packet
        // decoded is a guess for the first ones, and a span too long makes
        // the buffer take packets for overlapping ones and drop them.
        int32_t span = blockDuration(block);
        p.span = uint32_t(span > 0 ? span : packetSpan_);
        jitter_buffer_put(jitter_, &p);
    }
    std::lock_guard<std::mutex> state(stateLock_);
    paused_ = false;
    starving_ = false;
}

int32_t StreamSoundPlayer::requestFrames() const {
    switch (voiceSound_.code()) {
    case kSoundAlaw:
    case kSoundUlaw:
        return 80;
    case kSoundSpeex:
        return 320;
    case kSoundMp3:
    case kSoundAac:
        return int32_t(soundCodecRate(voiceSound_.format) / 50);
    case kSoundNelly:
    case kSoundNelly8k:
    case kSoundNelly16k:
        return voiceSound_.sampleCount;
    case kSoundPcmNative:
    case kSoundPcmLittleEndian:
    case kSoundAdpcm:
        return int32_t(soundCodecRate(voiceSound_.format) / 50);
    default:
        return 0;
    }
}

int32_t StreamSoundPlayer::requestMs() const {
    return framesToMs(requestFrames(), soundCodecRate(voiceSound_.format));
}

int32_t StreamSoundPlayer::pullVoiceBuffer(int16_t* out, int32_t capacity, uint32_t* endStamp) {
    std::lock_guard<std::mutex> jitter(jitterLock_);
    if (!jitter_)
        return 0;
    if (!voiceDecoder_ || !out)
        return -1;
    int32_t request = requestFrames(), requestMsValue = requestMs();
    uint32_t rate = soundCodecRate(voiceSound_.format);
    if (request < 1 || capacity < request)
        return -1;
    // The last packet is used up: the decoder synthesises from its history.
    auto conceal = [&]() { return voiceDecoder_->decompressOrConceal(out, request); };
    // What is left of the last packet. G.711's concealer learns from the
    // frames it decodes, so its packets are decoded through the concealing
    // entry, exactly as far as they go.
    bool g711 = isG711Code(voiceSound_.code());
    auto decode = [&]() -> int32_t {
        if (voiceFramesLeft_ <= 0)
            return 0;
        int32_t n = g711 ? voiceDecoder_->decompressOrConceal(out, std::min(request, voiceFramesLeft_))
                         : voiceDecoder_->decompress(out, request);
        if (n < 1)
            voiceFramesLeft_ = 0;
        else if (g711)
            voiceFramesLeft_ -= n;
        return std::max(n, 0);
    };
    uint32_t stamp = 0;
    int32_t frames = decode();
    if (frames < 1) {
        frames = 0;
        if (nextStamp_ > 0)
            packetSpan_ = nextStamp_;
        if (pendingSpanMs_ < 1) {
            char area[4096];
            JitterBufferPacket p{};
            p.data = area;
            p.len = sizeof(area);
            spx_int32_t offset = 0;
            int got = jitter_buffer_get(jitter_, &p, requestMsValue, &offset);
            if (got == JITTER_BUFFER_OK) {
                voicePacket_.assign(area, area + p.len);
                voiceSound_.data = voicePacket_.data();
                voiceSound_.dataLength = int32_t(voicePacket_.size());
                // Each packet is whole: its bits start afresh, the codec's
                // state carries on. A codec that reads across packets
                // (MP3's bit reservoir, AAC) is given it instead; it is
                // read before the next one replaces it (the codec keeps
                // what it holds back of a frame).
                if (voiceDecoder_->readsAcrossBlocks())
                    voiceDecoder_->queueBlock(voicePacket_.data(), voiceSound_.dataLength);
                else
                    voiceDecoder_->start(&voiceSound_, DecoderStart::Continue, 0);
                voiceFramesLeft_ = g711 ? int32_t(p.len) : INT32_MAX;
                lastPacketStamp_ = p.timestamp;
                concealCount_ = 0;
                frames = decode();
                nextStamp_ = framesToMs(std::max(frames, 0), rate);
                stamp = uint32_t(requestMsValue) + p.timestamp;
                // A packet longer than the request is still partly in the
                // decoder: the buffer counts it as buffered, or it takes
                // its reader for late by that much.
                if (int32_t(p.span) > requestMsValue)
                    jitter_buffer_remaining_span(jitter_, p.span - uint32_t(requestMsValue));
            } else if (got == JITTER_BUFFER_MISSING) {
                if (concealCount_ < kMaxConcealed) {
                    frames = conceal();
                    ++concealCount_;
                }
                stamp = uint32_t(requestMsValue) + p.timestamp;
            } else if (got == JITTER_BUFFER_INSERTION) {
                frames = conceal();
                pendingSpanMs_ = int32_t(p.span) - requestMsValue;
                stamp = concealStamp_ = uint32_t(requestMsValue) + p.timestamp;
            }
            // Quiet frames let the buffer's delay follow the network.
            if (voiceDecoder_->activity() <= 29)
                jitter_buffer_update_delay(jitter_, &p, nullptr);
            jitter_buffer_tick(jitter_);
        } else {
            if (concealCount_ < kMaxConcealed) {
                frames = conceal();
                ++concealCount_;
            }
            pendingSpanMs_ -= requestMsValue;
            concealStamp_ += uint32_t(requestMsValue);
            stamp = concealStamp_;
        }
        if (frames < 1)
            return frames;
    } else {
        jitter_buffer_tick(jitter_);
        nextStamp_ += framesToMs(frames, rate);
        stamp = uint32_t(nextStamp_) + lastPacketStamp_;
    }
    if (endStamp)
        *endStamp = stamp;
    return frames;
}

void StreamSoundPlayer::render(int16_t* out, int32_t frames, uint32_t nowMs) {
    int32_t channels = renderChannels_;
    int32_t filled = 0;
    if (voiceOutput_) {
        int32_t request = 1;
        uint32_t rate = 0;
        {
            std::lock_guard<std::mutex> jitter(jitterLock_);
            request = std::max(requestFrames(), 1);
            rate = soundCodecRate(voiceSound_.format);
        }
        // Each request pulled from the jitter buffer is queued on the
        // output like a decoded buffer on the other road (its ms counted
        // in queuedMs_) until it has been played. A request used up is
        // followed at once by the next one, even when this call is full:
        // while the stream sounds the output always holds one, so the
        // player is playing and its time is that of the sound heard.
        // Bounded: every pull plays at least one request's worth.
        StreamAudioBuffer& b = voiceBuffer_;
        while (true) {
            if (b.read < b.samples.size()) {
                if (filled >= frames)
                    break;
                size_t n = std::min(b.samples.size() - b.read, size_t(frames - filled) * size_t(channels));
                std::memcpy(out + size_t(filled) * channels, b.samples.data() + b.read, n * 2);
                b.read += n;
                filled += int32_t(n / size_t(channels));
                continue;
            }
            if (b.durationMs > 0) {
                std::lock_guard<std::mutex> state(stateLock_);
                bufferPlayed(b, nowMs);
                b.durationMs = 0;
            }
            b.samples.assign(size_t(request) * size_t(channels), 0);
            b.read = 0;
            uint32_t stamp = 0;
            int32_t n = pullVoiceBuffer(b.samples.data(), request, &stamp);
            if (n < 0) {
                b.samples.clear();
                break;
            }
            // Nothing to conceal any more: a request of silence, which
            // is no sound of the stream's.
            if (n == 0)
                n = request;
            b.samples.resize(size_t(n) * size_t(channels));
            b.endStamp = stamp;
            b.durationMs = stamp ? framesToMs(n, rate) : 0;
            if (b.durationMs > 0) {
                std::lock_guard<std::mutex> state(stateLock_);
                queuedMs_ += b.durationMs;
            }
        }
    } else {
        std::lock_guard<std::mutex> state(stateLock_);
        while (!paused_ && filled < frames && !queue_.empty()) {
            StreamAudioBuffer& b = queue_.front();
            size_t n = std::min(b.samples.size() - b.read, size_t(frames - filled) * size_t(channels));
            std::memcpy(out + size_t(filled) * channels, b.samples.data() + b.read, n * 2);
            b.read += n;
            filled += int32_t(n / size_t(channels));
            if (b.read >= b.samples.size()) {
                bufferPlayed(b, nowMs);
                queue_.pop_front();
            }
        }
    }
    if (filled < frames)
        std::memset(out + size_t(filled) * channels, 0, size_t(frames - filled) * size_t(channels) * 2);
}

// Under the state lock.
void StreamSoundPlayer::bufferPlayed(const StreamAudioBuffer& b, uint32_t nowMs) {
    queuedMs_ -= b.durationMs;
    lastEndStamp_ = playheadStamp_ = b.endStamp;
    lastPlayedClock_ = nowMs;
    if (queuedMs_ <= 0 && !voiceOutput_) {
        starving_ = true;
        paused_ = true;
        lastEndStamp_ = 0;
    }
}

int32_t StreamSoundPlayer::currentTime(uint32_t nowMs) {
    std::lock_guard<std::mutex> hold(blockLock_);
    std::lock_guard<std::mutex> state(stateLock_);
    if (empty_ || queuedMs_ < 1 || paused_ || lastPlayedClock_ == 0)
        return int32_t(playheadStamp_);
    playheadStamp_ = lastEndStamp_ + (nowMs - lastPlayedClock_);
    return int32_t(playheadStamp_);
}

void StreamSoundPlayer::reset(QueuedBlocks queued) {
    std::lock_guard<std::mutex> hold(blockLock_);
    resetLocked(queued);
}

// Under the block lock.
void StreamSoundPlayer::resetLocked(QueuedBlocks queued) {
    // Closed first: the output's thread renders nothing from here on.
    if (output_)
        output_->close();
    {
        std::lock_guard<std::mutex> state(stateLock_);
        if (queued == QueuedBlocks::Dropped)
            queue_.clear();
        queuedMs_ = 0;
        starving_ = empty_ = true;
        paused_ = false;
        lastEndStamp_ = playheadStamp_ = lastPlayedClock_ = 0;
    }
    decoder_.reset();
    decoderStarted_ = false;
    heldBlocks_.clear();
    catchUp_.reset();
    std::lock_guard<std::mutex> jitter(jitterLock_);
    if (jitter_)
        jitter_buffer_reset(jitter_);
    voiceDecoder_.reset();
    voicePacket_.clear();
    voiceBuffer_ = StreamAudioBuffer();
    voiceFramesLeft_ = 0;
    pendingSpanMs_ = concealCount_ = 0;
    nextStamp_ = 0;
    lastPacketStamp_ = 0;
}

}  // namespace tuvo
