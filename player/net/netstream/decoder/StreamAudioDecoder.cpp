#include "player/net/netstream/decoder/StreamAudioDecoder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "player/net/netstream/DecoderCommand.h"
#include "player/net/netstream/StreamAudioOutput.h"

namespace tuvo {

namespace {

// The most frames one packet decodes to (two seconds at 44.1 kHz).
constexpr int32_t kMaxPacketFrames = 88200;

bool decodesAtVoiceRate(uint32_t code) {
    return code == kSoundNelly16k || code == kSoundNelly8k || code == kSoundAlaw || code == kSoundUlaw ||
           code == kSoundSpeex;
}

// Frames of 16-bit samples from n to (int)(n x factor), by linear
// interpolation between neighbours.
std::vector<uint8_t> resample16(const std::vector<uint8_t>& in, int32_t channels, double factor) {
    int32_t frames = int32_t(in.size() / size_t(2 * channels));
    int32_t outFrames = int32_t(frames * factor);
    std::vector<uint8_t> out(size_t(outFrames) * size_t(2 * channels));
    const int16_t* src = reinterpret_cast<const int16_t*>(in.data());
    int16_t* dst = reinterpret_cast<int16_t*>(out.data());
    for (int32_t i = 0; i < outFrames; ++i) {
        double at = i / factor;
        int32_t a = int32_t(at);
        int32_t b = std::min(a + 1, frames - 1);
        double t = at - a;
        for (int32_t c = 0; c < channels; ++c) {
            double v = src[a * channels + c] * (1 - t) + src[b * channels + c] * t;
            dst[i * channels + c] = int16_t(std::lround(v));
        }
    }
    return out;
}

}  // namespace

StreamAudioDecoder::StreamAudioDecoder(DecoderListener* listener) : listener_(listener) {}

StreamAudioDecoder::~StreamAudioDecoder() {
    dropCurrent();
    set_.releaseAll();
}

bool StreamAudioDecoder::configure(uint8_t headerByte, StreamOutputFormat& output) {
    dropCurrent();
    configured_ = false;
    started_ = false;
    aacConfigSeen_ = false;
    header_ = headerByte;
    uint32_t code = soundFormatCode(headerByte);
    if (code == kSoundAac) {
        if (!aac_)
            aac_.reset(createSoundDecoder(uint32_t(kSoundAac) << 4));
        decoder_ = aac_.get();
    } else {
        decoder_ = set_.lookup(uint32_t(headerByte) & 0xfff0, true);
    }
    if (!decoder_)
        return false;
    sound_ = CoreSound{};
    sound_.format = headerByte;
    sound_.sampleCount = INT_MAX;
    sound_.isStream = true;
    // A stream's blocks: codecs that read across blocks keep their state.
    sound_.samplesPerBlock = 1;
    sound_.ownerKey = this;
    // The decoder learns the format (and its layout) from the sound.
    decoder_->start(&sound_, DecoderStart::Continue, 0);
    started_ = true;
    SoundFrameLayout layout = decoder_->layout();
    resample_ = decodesAtVoiceRate(code);
    output.sampleRate = resample_ ? (layout.rate > 8000 ? 22050 : 11025) : int32_t(layout.rate);
    output.channels = uint8_t(layout.channels);
    output.bytesPerSample = layout.sixteenBit ? 2 : 1;
    output_ = output;
    configured_ = true;
    return true;
}

bool StreamAudioDecoder::reconfigure(uint8_t headerByte, StreamOutputFormat& output) {
    if (configured_ && headerByte == header_) {
        output = output_;
        return true;
    }
    return configure(headerByte, output);
}

void StreamAudioDecoder::retireCurrent() {
    // A codec that reads across packets may still point into this one's
    // bytes (the last frame of a packet completes with the next): the
    // packet stays alive for a few more.
    if (current_ && decoder_ && decoder_->readsAcrossBlocks()) {
        recent_.push_back(current_);
        current_ = nullptr;
        if (recent_.size() > kKeptPackets) {
            recent_.front()->release();
            recent_.pop_front();
        }
    }
    dropCurrent(Drop::CurrentOnly);
}

void StreamAudioDecoder::dropCurrent(Drop what) {
    if (what == Drop::WithRecent) {
        for (DecoderCommand* c : recent_)
            c->release();
        recent_.clear();
    }
    if (current_)
        current_->release();
    current_ = nullptr;
    decoded_ = false;
    work_.clear();
    handedOut_ = 0;
}

bool StreamAudioDecoder::queue(DecoderCommand* command) {
    if (current_ || !decoder_)
        return false;
    if (command->type() == kCommandAudioFormat) {
        command->release();
        return true;
    }
    const MediaMessage* m = command->message();
    if (!m || m->length() < 2) {
        command->release();
        return true;
    }
    if (soundFormatCode(header_) == kSoundAac) {
        // Frames before the first configuration cannot be decoded.
        if (m->payload()[1] == 0)
            aacConfigSeen_ = true;
        else if (!aacConfigSeen_) {
            command->release();
            return true;
        }
    }
    current_ = command;
    sound_.data = m->payload() + 1;
    sound_.dataLength = int32_t(m->length() - 1);
    if (!started_) {
        decoder_->start(&sound_, DecoderStart::Continue, 0);
        started_ = true;
    }
    if (decoder_->readsAcrossBlocks())
        decoder_->queueBlock(sound_.data, sound_.dataLength);
    else
        decoder_->continueWith(&sound_);
    return true;
}

void StreamAudioDecoder::decodeCurrent() {
    decoded_ = true;
    SoundFrameLayout layout = decoder_->layout();
    int32_t bpf = layout.bytesPerFrame();
    // A codec that reads across packets gives this packet's frames and
    // keeps what the next packet completes; the others end at the packet.
    int32_t expected = kMaxPacketFrames;
    if (soundFormatCode(header_) == kSoundMp3)
        expected = std::min(expected, StreamAudioOutput::blockFrames(header_, sound_.data, sound_.dataLength));
    // Decoded into a buffer kept across packets: a packet's bound (two
    // seconds) is far more than it decodes to, and a fresh buffer of that
    // size for every packet costs its allocation and zeroing each time.
    size_t bound = size_t(expected) * size_t(bpf);
    if (scratch_.size() < bound)
        scratch_.resize(bound);
    int32_t got = 0;
    while (got < expected) {
        int32_t n = decoder_->decompress(scratch_.data() + size_t(got) * size_t(bpf), expected - got);
        if (n <= 0)
            break;
        got += n;
    }
    std::vector<uint8_t> pcm(scratch_.data(), scratch_.data() + size_t(got) * size_t(bpf));
    work_ = resample_ && layout.sixteenBit ? resample16(pcm, layout.channels, kResampleFactor) : std::move(pcm);
    handedOut_ = 0;
    // The sound before an MP4 track's presentation is decoded, not heard:
    // what is handed out starts at the message's time. Counted in 44.1 kHz
    // frames first, so that every rate drops the same span.
    const MediaMessage* m = current_->message();
    if (m && m->leadingSkipUs() > 0 && output_.sampleRate > 0) {
        int64_t drop44 = std::llround(double(m->leadingSkipUs()) * 44100 / 1e6);
        int64_t outBpf = int64_t(output_.channels) * output_.bytesPerSample;
        int64_t bytes = std::min<int64_t>(drop44 * output_.sampleRate / 44100 * outBpf, int64_t(work_.size()));
        work_.erase(work_.begin(), work_.begin() + bytes);
    }
}

bool StreamAudioDecoder::readSamples(AudioReadRequest& request) {
    request.producedBytes = 0;
    if (!configured_ || !current_ || !decoder_)
        return false;
    if (!decoded_)
        decodeCurrent();
    int32_t left = int32_t(work_.size()) - handedOut_;
    int32_t bpf = output_.channels * output_.bytesPerSample;
    int32_t n = std::min(left, request.wantedBytes / bpf * bpf);
    if (n > 0) {
        std::memcpy(request.destination, work_.data() + handedOut_, size_t(n));
        // Each piece carries the time of its own first byte, so that the
        // clock the channel reads keeps going forward within a packet.
        request.timestampMs = current_->timestamp() + int64_t(handedOut_ / bpf) * 1000 / output_.sampleRate;
        request.producedBytes = n;
        handedOut_ += n;
    }
    if (handedOut_ >= int32_t(work_.size()))
        retireCurrent();
    return n > 0;
}

void StreamAudioDecoder::finish() {
    // What a codec with a delay (MP3, AAC) still holds is flushed out and
    // dropped, so that nothing of the old sound comes after a restart.
    if (decoder_ && started_) {
        uint8_t scratch[512];
        int32_t frameBytes = std::max(1, decoder_->layout().bytesPerFrame());
        // Bounded: two seconds of 44.1 kHz stereo at the most.
        for (int32_t step = 0; step < 1400; ++step)
            if (decoder_->decompress(scratch, int32_t(sizeof scratch) / frameBytes) <= 0)
                break;
    }
    dropCurrent();
    started_ = false;
}

void StreamAudioDecoder::signalDrained() {
    if (listener_)
        listener_->reportDry(kCommandAudio);
}

}  // namespace tuvo
