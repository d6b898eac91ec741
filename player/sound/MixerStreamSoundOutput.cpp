#include "player/sound/MixerStreamSoundOutput.h"

#include <climits>
#include <memory>

#include "platform/linux/port/PlatformClock.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/sound/MixerChannel.h"
#include "player/sound/PlayerSoundState.h"
#include "player/sound/SoundDecoder.h"
#include "player/sound/SoundMixerCore.h"

namespace tuvo {

namespace {

// The channel's decoder: every frame comes from the stream player, which
// renders silence where it has nothing, so the channel plays until it is
// stopped. The source is cleared under the sound lock when the output
// closes.
class StreamPlayerSource final : public SoundDecoder {
public:
    StreamPlayerSource(StreamSoundPlayer* source, uint32_t rate, int32_t channels)
        : source_(source), rate_(rate), channels_(channels) {}
    int32_t start(const CoreSound* sound, DecoderStart, uint32_t) override {
        sound_ = sound;
        return 1;
    }
    int32_t decompress(void* destination, int32_t frames) override {
        if (frames <= 0)
            return 0;
        if (destination && source_)
            source_->render(static_cast<int16_t*>(destination), frames, getMillisecondTimer());
        return frames;
    }
    SoundFrameLayout layout() const override { return {rate_, channels_, true}; }
    void detach() { source_ = nullptr; }

private:
    StreamSoundPlayer* source_;
    uint32_t rate_;
    int32_t channels_;
};

// What the channel keeps until it is deleted: the sound record it names
// (a channel may be reaped after the output let it go).
class StreamChannelRecord final : public MixerChannelClient {
public:
    explicit StreamChannelRecord(int32_t channels) {
        resetCoreSound(sound);
        // The word only has to name a supported layout: the decoder decides
        // the frames.
        sound.format = 0x3e | (channels == 2 ? 1u : 0u);
        sound.sampleCount = INT_MAX;
        sound.dataLength = INT_MAX;
        sound.complete = true;
    }
    void channelCompleted(MixerChannel*) override {}

    CoreSound sound;
};

}  // namespace

MixerStreamSoundOutput::~MixerStreamSoundOutput() { close(); }

bool MixerStreamSoundOutput::open(StreamSoundPlayer* source, uint32_t rate, int32_t channels) {
    if (channel_ && rate == rate_ && channels == channels_)
        return true;
    close();
    SoundMixerCore* mixer = mixerOf(player_);
    if (!mixer || rate == 0)
        return false;
    auto* c = new MixerChannel(player_, nullptr);
    auto record = std::make_unique<StreamChannelRecord>(channels);
    c->sound = &record->sound;
    c->setClient(std::move(record));
    c->decoderFactory = [source, rate, channels] {
        return std::unique_ptr<SoundDecoder>(new StreamPlayerSource(source, rate, channels));
    };
    if (!mixer->addChannel(c, player_->runningSwfVersion())) {
        c->release();
        return false;
    }
    channel_ = c;
    rate_ = rate;
    channels_ = channels;
    return true;
}

void MixerStreamSoundOutput::close() {
    MixerChannel* c = channel_;
    if (!c)
        return;
    channel_ = nullptr;
    if (SoundMixerCore* mixer = player_->globals() ? player_->globals()->existingAudioOutput() : nullptr) {
        SoundMixerCore::Lock hold(*mixer);
        if (auto* d = static_cast<StreamPlayerSource*>(c->decoder.get()))
            d->detach();
        c->stop();
    }
    c->release();
}

}  // namespace tuvo
