// What a playing stream does when its media changes format: a new video
// codec or AVC configuration, a new sound format; the headers a decoder set
// up again needs before the stream's next message (the AVC configuration,
// the last key frame, the AAC configuration); the test of which codecs a
// decoder takes; and the road of sound through a sound decoder of its own
// when the stream's decoder takes only PCM.
#include <algorithm>
#include <cstring>

#include "player/media/FlvTags.h"
#include "player/net/netstream/DecoderCommand.h"
#include "player/net/netstream/NetStreamCore.h"
#include "player/net/netstream/decoder/StreamAudioDecoder.h"

namespace tuvo {

namespace {

constexpr int32_t kAvcCodec = 7;

}  // namespace

uint32_t NetStreamCore::decodeAheadLimit(uint32_t bufferTimeMs) {
    if (bufferTimeMs == 0)
        return 0;
    return uint32_t(std::clamp<int64_t>(int64_t(bufferTimeMs) - 350, 100, 2000));
}

bool NetStreamCore::codecsSupported(const StreamCapabilities& c, int32_t videoCodec, int32_t audioFormat,
                                    bool* separateAudio) {
    bool audio = true;
    if (!c.audio.empty()) {
        bool listed = std::find(c.audio.begin(), c.audio.end(), audioFormat) != c.audio.end();
        bool generic = std::find(c.audio.begin(), c.audio.end(), 0) != c.audio.end();
        bool withVideo = videoCodec != kNoTrackCodec;
        audio = listed || (generic && withVideo);
        if (separateAudio && !listed && audio)
            *separateAudio = true;
    }
    return audio && std::find(c.video.begin(), c.video.end(), videoCodec) != c.video.end();
}

int32_t NetStreamCore::pcmHeaderByte(const StreamOutputFormat& f) {
    int32_t rateCode;
    switch (f.sampleRate) {
    case 5512: rateCode = 0; break;
    case 11025: rateCode = 1; break;
    case 22050: rateCode = 2; break;
    case 44100: rateCode = 3; break;
    default: return -1;
    }
    if ((f.channels != 1 && f.channels != 2) || (f.bytesPerSample != 1 && f.bytesPerSample != 2))
        return -1;
    // Format 0 (linear PCM in the machine's order: little-endian here).
    return rateCode << 2 | (f.bytesPerSample - 1) << 1 | (f.channels - 1);
}

// ---- the AVC configuration ----

void NetStreamCore::storeAvcConfig(const MediaMessage& m) { storedAvcConfig_ = m.clone(); }

bool NetStreamCore::isStoredAvcConfig(const MediaMessage& m) const {
    if (!storedAvcConfig_)
        return true;
    return storedAvcConfig_->length() == m.length() &&
           std::memcmp(storedAvcConfig_->payload(), m.payload(), m.length()) == 0;
}

// ---- format changes ----

int32_t NetStreamCore::handleFormatChange(const MediaMessage* audioHead, const MediaMessage* videoHead,
                                          StreamKind kind) {
    if (kind == kKindVideo) {
        const MediaMessage* m = videoHead;
        if (!m || m->length() == 0 || isVideoInfoFrame(*m))
            return kFormatHandled;
        int32_t codec = m->payload()[0] & 0x0f;
        bool header = isAvcSequenceHeader(*m);
        if (codec == pictureCodec_) {
            if (!header || isStoredAvcConfig(*m))
                return kFormatHandled;
            // A new configuration of the same codec: the video stage gives
            // up the pictures it holds and opens its codec anew with the
            // header that follows.
            storeAvcConfig(*m);
            return kFormatHandled;
        }
        StreamCapabilities c;
        bool separate = false;
        if (decoder_ && decoderConfigured_ && decoder_->capabilities(c) &&
            codecsSupported(c, codec, audioFormatOf(), &separate)) {
            if (!changeVideoCodec(codec, int32_t(m->timestamp())))
                return kFormatWait;
            videoCodecId_ = codec;
            if (header)
                storeAvcConfig(*m);
            return kFormatHandled;
        }
        // The decoder cannot follow: it is set up again for the new codec
        // once the sound before the change was fed.
        if (audioHead && (audioHead->timestamp() < m->timestamp() ||
                          (audioHead->timestamp() == m->timestamp() && audioHead->length() > 0 &&
                           audioHead->payload()[0] == audioHeaderByte_)))
            return kFormatWait;
        if (header)
            storedAvcConfig_.reset();
        formatChanged_ = true;
        return kFormatWait;
    }
    const MediaMessage* m = audioHead;
    if (!m || m->length() == 0 || int32_t(m->payload()[0]) == audioHeaderByte_)
        return kFormatHandled;
    // Sound of another format plays on a channel of its own once the old
    // one played out; until then it waits (the pictures after it too).
    if (audio_.open() && !audio_.playsOnChannel(*m))
        return kFormatWait;
    // The sound output sends the decoder the format change with the new
    // session's first message (and the AAC configuration before frames).
    audioHeaderByte_ = m->payload()[0];
    applyVolume();
    return kFormatHandled;
}

int32_t NetStreamCore::audioFormatOf() const {
    if (separateAudio_)
        return 0;
    return audioHeaderByte_ == kNoTrackCodec ? kNoTrackCodec : (audioHeaderByte_ & 0xf0);
}

// ---- headers for a decoder set up again ----

bool NetStreamCore::isPictureKeyFrame(const MediaMessage& m) {
    // An H.264 end of sequence carries frame type 1 too, but no picture.
    bool avcEnd = (m.payload()[0] & 0x0f) == kAvcCodec && m.length() > 1 && m.payload()[1] == kFlvAvcEndOfSequence;
    return isKeyPicture(m) && !avcEnd;
}

void NetStreamCore::storeKeyFrame(const MediaMessage& m) {
    // The back buffer keeps the pictures itself while it fills.
    if (!isPictureKeyFrame(m) || inBufferSeekEligible())
        return;
    storedKeyFrame_ = m.clone();
}

void NetStreamCore::resendVideoHeaders(DecoderCommandList* into) {
    std::unique_ptr<MediaMessage> sent[2];
    {
        std::lock_guard<std::recursive_mutex> media(buffer_.lock());
        const MediaMessage* head = buffer_.peek(kKindVideo);
        uint32_t playheadMs = uint32_t(std::max<int64_t>(playhead_, 0));
        if (videoCodecId_ == kAvcCodec && storedAvcConfig_ && !(head && isAvcSequenceHeader(*head))) {
            sent[0] = storedAvcConfig_->clone();
            sent[0]->setTimestamp(head ? head->timestamp() : playheadMs);
        }
        // The next picture (after a configuration) is no key frame (a server
        // that seeks inside the group of pictures the player holds sends the
        // ones after its key frame): the decoder set up again decodes the
        // last key frame first, at the playhead, and the pictures that follow
        // it decode from it. No end of sequence follows it: the H.264 codec
        // hands over what it holds back only by draining, after which it must
        // start afresh and forgets the key frame those pictures refer to. A
        // decoder rebuilt to wait for the next key frame (none was buffered)
        // keeps the picture shown until then instead: the pictures it passes
        // over do not follow this key frame.
        const MediaMessage* next = head && isAvcSequenceHeader(*head) ? buffer_.peek(kKindVideo, 1) : head;
        if (storedKeyFrame_ && !picturesAwaitKeyFrame_ && !(next && next->length() > 0 && isPictureKeyFrame(*next))) {
            sent[1] = storedKeyFrame_->clone();
            sent[1]->setTimestamp(playheadMs);
        }
    }
    // Outside the media lock: the feeder's lock comes first.
    for (std::unique_ptr<MediaMessage>& m : sent) {
        if (!m)
            continue;
        DecoderCommand* command = DecoderCommand::fromMessage(std::move(m));
        if (into)
            into->append(command);
        else
            dataFeeder_.addPendingCommand(command);
    }
}

void NetStreamCore::resendAacConfig(int64_t timeMs) {
    if (audioHeaderByte_ == kNoTrackCodec || (audioHeaderByte_ & 0xf0) != 0xa0)
        return;
    std::lock_guard<std::recursive_mutex> media(buffer_.lock());
    audio_.resendAacConfig(buffer_.peek(kKindAudio), timeMs);
}

void NetStreamCore::applyVolume() {
    // The mixer's channel applies it, after the stream's transform the
    // sound target's (which routeSoundTarget reads again each update), and
    // the player's global volume after both.
    if (hasSoundTransform_)
        audio_.setTransform(soundTransform_);
    routeSoundTarget();
}

// ---- the separate sound decoder ----

bool NetStreamCore::feedSeparateAudio(StreamAudioDecoder& decoder, DecoderCommand* command,
                                      DecoderCommandList& pending) {
    if (!command)
        return true;
    if (command->type() != kCommandAudio) {
        // A gap is silence the stream's decoder makes itself; a format
        // change was the separate decoder's (set up again by the stream).
        pending.append(command);
        return true;
    }
    int32_t header = pcmHeaderByte(decoder.output());
    if (header < 0)
        return false;
    std::vector<uint8_t> pcm(static_cast<size_t>(kSeparatePcmBytes));
    bool queued = false;
    // Bounded: a packet decodes to at most two seconds of sound.
    for (int32_t reads = 0; reads < 1 << 12; ++reads) {
        AudioReadRequest r;
        r.destination = pcm.data();
        r.wantedBytes = kSeparatePcmBytes;
        if (decoder.readSamples(r) && r.producedBytes > 0) {
            auto m = std::make_unique<MediaMessage>(kMessageAudio, uint32_t(r.producedBytes) + 1);
            m->setTimestamp(uint32_t(std::max<int64_t>(r.timestampMs, 0)));
            uint8_t first = uint8_t(header);
            m->append(&first, 1);
            m->append(pcm.data(), uint32_t(r.producedBytes));
            pending.append(DecoderCommand::fromMessage(std::move(m)));
            continue;
        }
        if (queued)
            return true;
        if (!decoder.queue(command))
            return false;
        queued = true;
    }
    return queued;
}

bool NetStreamCore::feedSeparateAudio(DecoderCommand* command, DecoderCommandList& pending) {
    return audioDecoder_ && feedSeparateAudio(*audioDecoder_, command, pending);
}

}  // namespace tuvo
