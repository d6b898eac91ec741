#include "player/sound/MixerChannel.h"

#include "player/sound/SoundMixerCore.h"

namespace tuvo {

void StreamBlockQueue::push(const StreamBlock& b) {
    blocks_[(head_ + count_) % kCapacity] = b;
    count_ += 1;
    queued44_ += int64_t(b.frames) << rateShift;
}

StreamBlock StreamBlockQueue::pop() {
    StreamBlock b = blocks_[head_];
    head_ = (head_ + 1) % kCapacity;
    count_ -= 1;
    queued44_ -= int64_t(b.frames) << rateShift;
    return b;
}

MixerChannel::MixerChannel(CorePlayer* p, const void* starter) : player(p), starterContext(starter) {
    resetCoreSound(blockSound);
}

// A listed channel holds the mixer's reference: it is never deleted while
// listed.
MixerChannel::~MixerChannel() = default;

void MixerChannel::release() {
    if (--refs_ <= 0)
        delete this;
}

void MixerChannel::stop() {
    SoundMixerCore* m = mixer;
    if (!m)
        return;
    SoundMixerCore::Lock hold(*m);
    stopped = true;
    m->requestReap();
    m->reapStoppedChannels(player);
}

void MixerChannel::setTransform(const CoreSoundTransform& t) {
    if (!transform_)
        transform_ = std::make_unique<CoreSoundTransform>();
    *transform_ = t;
}

void MixerChannel::accountPlayed(int32_t buffer, uint64_t handOverMs) {
    int32_t& c = counters[buffer & (kBufferSlots - 1)];
    played += c;
    lastAccounted = c;
    if (c != 0)
        lastAccountedTime = handOverMs;
    else if (finished)
        drained = true;
    c = 0;
}

void MixerChannel::setClient(std::unique_ptr<MixerChannelClient> c) { client_ = std::move(c); }

std::unique_ptr<MixerChannelClient> MixerChannel::takeClient() { return std::move(client_); }

bool MixerChannel::pushStreamBlock(const StreamBlock& b) {
    if (streamBlocks.full())
        return false;
    streamBlocks.push(b);
    // A codec that reads across blocks takes the block's bytes at once (a
    // block of silence is a gap in its frames).
    if (decoder && decoder->readsAcrossBlocks())
        decoder->queueBlock(b.silence ? nullptr : b.data, b.silence ? 0 : b.length);
    return true;
}

}  // namespace tuvo
