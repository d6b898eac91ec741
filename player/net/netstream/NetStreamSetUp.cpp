// The decoder of a NetStream: which codecs the player can decode, the one
// decoding pipeline both tracks go through (set up from the first sound and
// picture the stream holds), and the end of a playback whose media it
// cannot decode.
#include "player/net/netstream/NetStreamCore.h"

#include "player/core/CorePlayer.h"
#include "player/core/StageAccess.h"
#include "player/display/VideoDecoder.h"
#include "player/net/netstream/DecoderCommand.h"
#include "player/net/netstream/decoder/StreamAudioDecoder.h"
#include "player/net/netstream/decoder/StreamDecoder.h"

namespace tuvo {

// ---- decoder set-up ----

bool NetStreamCore::videoDecodable(uint8_t codec) {
    // Asked once per codec: the player's decoders, else the platform's.
    uint8_t& known = videoDecodable_[codec & 0x0f];
    if (known == 0)
        known = VideoDecoder::create(codec & 0x0f) ? 1 : 2;
    return known == 1;
}

bool NetStreamCore::decodable(const MediaMessage& m) {
    if (m.length() == 0 || !m.isVideo())
        return true;
    uint8_t first = m.payload()[0];
    // Info frames (seek markers, commands) carry no picture.
    return (first >> 4) == 5 || videoDecodable(first & 0x0f);
}

int32_t NetStreamCore::chooseAudioFormat(StreamMediaBuffer& buffer, int64_t* gapAtMs) {
    std::lock_guard<std::recursive_mutex> media(buffer.lock());
    return chooseAudioFormat([&](StreamKind kind, size_t index) { return buffer.peek(kind, index); }, gapAtMs);
}

int32_t NetStreamCore::chooseAudioFormat(const HeadReader& head, int64_t* gapAtMs) {
    *gapAtMs = -1;
    // The first sound, past empty messages that have one after them.
    size_t at = 0;
    const MediaMessage* sound = head(kKindAudio, 0);
    while (sound && sound->length() == 0 && head(kKindAudio, at + 1))
        sound = head(kKindAudio, ++at);
    if (!sound)
        return kNoTrackCodec;
    const MediaMessage* picture = head(kKindVideo, 0);
    int64_t d = picture ? int64_t(sound->timestamp()) - int64_t(picture->timestamp()) : 0;
    // Sound a little after the first picture: silence from the picture's
    // time until it begins, so that the sound's clock runs from there.
    if (picture && d > 0 && d < kLateSoundMs && at == 0)
        *gapAtMs = picture->timestamp();
    if (sound->length() > 0 && (!picture || d < kLateSoundMs))
        return StreamAudioOutput::playable(*sound) ? sound->payload()[0] : kNoTrackCodec;
    // Sound well after the pictures is set up when it comes (the sound's
    // format change); an empty one alone stands for sound to come.
    return picture && d > 0 ? kNoTrackCodec : kPlaceholderSound;
}

bool NetStreamCore::prepareMediaFormat() {
    int32_t codec = kNoTrackCodec;
    {
        std::lock_guard<std::recursive_mutex> queue(playQueue_.lock());
        std::lock_guard<std::recursive_mutex> media(buffer_.lock());
        // The codec of the first picture (info frames carry none).
        for (size_t i = 0; const MediaMessage* m = queuedHead(kKindVideo, i); ++i)
            if (m->length() > 0 && !isVideoInfoFrame(*m)) {
                if ((m->payload()[0] & 0x0f) != 0)
                    codec = m->payload()[0] & 0x0f;
                break;
            }
    }
    videoCodecId_ = codec;
    int64_t gapAtMs = -1;
    {
        // A stream without a buffer sets its decoder up from its play queue.
        std::lock_guard<std::recursive_mutex> queue(playQueue_.lock());
        std::lock_guard<std::recursive_mutex> media(buffer_.lock());
        audioHeaderByte_ = chooseAudioFormat(
            [this](StreamKind kind, size_t index) { return queuedHead(kind, index); }, &gapAtMs);
    }
    if (gapAtMs >= 0)
        dataFeeder_.addPendingCommand(DecoderCommand::audioGap(int32_t(gapAtMs)));
    return true;
}

StreamTrackInfo NetStreamCore::trackInfo(int32_t videoCodec, int32_t audioHeader) {
    StreamTrackInfo track;
    track.videoCodec = videoCodec;
    if (audioHeader != StreamAudioOutput::kNoSoundTrack) {
        track.audioCodec = audioHeader & 0xf0;
        track.audioHeader = uint8_t(audioHeader);
    }
    track.sink = &decoderReports_;
    // The engine feeds at most its leads: the queues need no limit.
    track.queueLimitMs = 0;
    track.decoderOption = pictureOption_;
    track.mode = int32_t(decodeMode_);
    track.textureTarget = textureTarget_;
    if (!videoDisplay_) {
        if (StageAccess* stage = player_->mainStage())
            videoDisplay_ = stage->createVideoDisplay();
    }
    track.videoDisplay = videoDisplay_;
    return track;
}

void NetStreamCore::configureDecoder(int32_t videoCodec, int32_t audioHeader) {
    pictureOption_ = client_ ? client_->streamDeblocking() : 0;
    // Both tracks; when the decoder refuses that, the pictures alone, then
    // the sound alone (a track it cannot decode is dropped, the other
    // plays).
    const int32_t none = StreamAudioOutput::kNoSoundTrack;
    const std::pair<int32_t, int32_t> tries[] = {
        {videoCodec, audioHeader}, {videoCodec, none}, {kNoTrackCodec, audioHeader}, {kNoTrackCodec, none}};
    StreamCapabilities capabilities;
    decoder_->capabilities(capabilities);
    decodeMode_ = (capabilities.flags & 4) ? 4 : 2;
    pictureCodec_ = kNoTrackCodec;
    int32_t sound = none;
    for (auto [video, header] : tries) {
        StreamOutputFormat output;
        bool configured = decoder_->configure(trackInfo(video, header), output);
        if (!configured && decodeMode_ == 4) {
            // A decoder on probation that refuses: plain software decoding.
            decodeMode_ = 2;
            configured = decoder_->configure(trackInfo(video, header), output);
        }
        if (configured) {
            pictureCodec_ = video;
            sound = header;
            break;
        }
    }
    decoderReports_.reset(kCommandAudio);
    decoderReports_.reset(kCommandVideo);
    audio_.decoderConfigured(sound);
    decoderConfigured_ = true;
    picturesEnded_ = false;
    lastPictureMs_ = 0;
    picturesSinceRestart_ = false;
    pictureDropped_ = 0;
}

void NetStreamCore::setUpDecoder() {
    if (formatChanged_) {
        // A change the decoder could not follow: it is set up again for
        // what the stream holds now.
        formatChanged_ = false;
        tearDownDecoder();
    }
    if (!decoder_) {
        decoder_ = StreamDecoder::create(player_);
        audio_.attachDecoder(decoder_, &decoderReports_);
    }
    if (decoderConfigured_ || !prepareMediaFormat())
        return;
    // Neither sound nor pictures: nothing to decode (the stream's source
    // reports its end, "NetStream.Play.Stop", as for any stream).
    if (videoCodecId_ == kNoTrackCodec && audioHeaderByte_ == kNoTrackCodec)
        return;
    StreamCapabilities capabilities;
    decoder_->capabilities(capabilities);
    bool separate = false;
    codecsSupported(capabilities, videoCodecId_, audioFormatOf(), &separate);
    separateAudio_ = false;
    audioDecoder_.reset();
    int32_t header = audioHeaderByte_;
    if (separate && header != kNoTrackCodec) {
        // The decoder takes only PCM beside the pictures: the sound is
        // decoded on its own and handed to it as PCM.
        auto sound = std::make_unique<StreamAudioDecoder>(&decoderReports_);
        StreamOutputFormat output;
        if (sound->configure(uint8_t(header), output) && pcmHeaderByte(output) >= 0) {
            header = pcmHeaderByte(output);
            audioDecoder_ = std::move(sound);
            separateAudio_ = true;
        }
    }
    configureDecoder(videoCodecId_, header == kNoTrackCodec ? StreamAudioOutput::kNoSoundTrack : header);
    if (videoCodecId_ != kNoTrackCodec)
        resendVideoHeaders();
    if (header != kNoTrackCodec) {
        resendAacConfig(-1);
        applyVolume();
    }
}

void NetStreamCore::queueSound(std::unique_ptr<MediaMessage> message) {
    if (!separateAudio_ || !audioDecoder_ || !message || message->length() == 0) {
        audio_.queue(std::move(message));
        return;
    }
    // Sound of another format: the separate decoder changes its format
    // (the PCM it gives says its own layout to the sound output).
    StreamOutputFormat output;
    if (!audioDecoder_->reconfigure(message->payload()[0], output) || pcmHeaderByte(output) < 0)
        return;
    DecoderCommandList pcm;
    DecoderCommand* command = DecoderCommand::fromMessage(std::move(message));
    if (!feedSeparateAudio(command, pcm))
        command->release();
    while (pcm.size() > 0) {
        DecoderCommand* c = pcm.removeAt(0);
        if (std::unique_ptr<MediaMessage> m = c->takeMessage())
            audio_.queue(std::move(m));
        c->release();
    }
}

void NetStreamCore::tearDownDecoder() {
    dataFeeder_.stopDataFeeder();
    if (decoder_ && decoderConfigured_) {
        // The record shown goes back before the decoder's stages stop (the
        // displays keep a copy of its picture).
        if (client_)
            client_->streamDetachFrames();
        decoder_->stop(0);
    }
    decoderConfigured_ = false;
    decodeMode_ = 2;
    pictureCodec_ = kNoTrackCodec;
    separateAudio_ = false;
    audioDecoder_.reset();
    audio_.releaseDecoder();
    releaseMediaSound();
}

void NetStreamCore::releaseMediaSound() { audio_.closeSoundChannel(); }

void NetStreamCore::restartAtKeyFrame() {
    if (native_ || source_ == Source::None || !decoderConfigured_ || pictureCodec_ == kNoTrackCodec)
        return;
    // The sound handed to the mixer and not yet heard goes back to the
    // buffer; the clock starts again from it at the next update.
    if (clockRunning_ && !paused_)
        standStill();
    tearDownDecoder();
    displaysToAnnounce_ = true;
    if (!skipToKeyFrame() && source_ == Source::Server)
        seekToCurrentTime();
}

bool NetStreamCore::skipToKeyFrame() {
    std::lock_guard<std::recursive_mutex> media(buffer_.lock());
    // The pictures before the next key frame are differences from ones
    // the new decoders never saw.
    std::unique_ptr<MediaMessage> config = storedAvcConfig_ ? storedAvcConfig_->clone() : nullptr;
    while (const MediaMessage* m = buffer_.peek(kKindVideo)) {
        if (isKeyPicture(*m))
            break;
        std::unique_ptr<MediaMessage> dropped = buffer_.popDue(kKindVideo, UINT32_MAX);
        if (dropped && isAvcSequenceHeader(*dropped))
            config = std::move(dropped);
    }
    MediaMessage* key = buffer_.mutableHead(kKindVideo);
    picturesAwaitKeyFrame_ = key == nullptr;
    if (!key)
        return false;
    // The key frame shows as soon as the sound plays again.
    const MediaMessage* sound = buffer_.peek(kKindAudio);
    uint32_t at = sound ? std::min(sound->timestamp(), key->timestamp()) : key->timestamp();
    key->setTimestamp(at);
    if (config && isAvcMessage(*key)) {
        config->setTimestamp(at);
        std::vector<std::unique_ptr<MediaMessage>> front;
        front.push_back(std::move(config));
        buffer_.unshift(kKindVideo, std::move(front));
    }
    return true;
}

bool NetStreamCore::isKeyPicture(const MediaMessage& m) {
    return m.isVideo() && m.length() > 1 && (m.payload()[0] >> 4) == 1 && !isAvcSequenceHeader(m);
}

void NetStreamCore::failDecoding() {
    // The stream's picture, or its only media, is of a codec the player
    // cannot decode: it ends.
    close();
    uint64_t generation = generation_;
    if (sendStatus("NetStream.Play.Failed", std::string()) && generation == generation_)
        sendStatus("NetStream.Play.Stop", std::string());
}

}  // namespace tuvo
