/*
 * Runs the channel list and the life of the output buffers under one recursive lock. A channel
 * enters through addChannel, which starts the output if needed, opens the decoder and links the
 * channel with a reference held. Stopping only sets a flag; reapStoppedChannels then unlinks the
 * channel and either releases it or parks it in ended_ for its player. A buffer goes round through
 * fillOutputBuffer, which fills and submits it, markBufferFree, which stamps its hand-over, and
 * accountBuffer, which credits its frames to the channels.
 */
#include "player/sound/SoundMixerCore.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <thread>

#include "platform/linux/port/PlatformClock.h"
#include "player/base/FloorHook.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/sound/EchoReference.h"
#include "player/sound/GeneratedSoundSource.h"

namespace tuvo {

// Runs destroy while the object is still whole: stopOutput calls the subclass's stop, which the
// base destructor could no longer reach.
void closeAudioOutput(SoundMixerCore* mixer) {
    mixer->destroy();
    mixer->close();
    delete mixer;
}

SoundMixerCore* existingAudioOutput() {
    CoreGlobals* g = processGlobals();
    return g ? g->existingAudioOutput() : nullptr;
}

void stopSoundsOfOwner(const void* ownerKey) {
    if (SoundMixerCore* m = existingAudioOutput())
        m->stopChannelsOfSoundOwner(ownerKey);
}

SoundMixerCore::SoundMixerCore(CoreGlobals* globals) : globals_(globals) {}

SoundMixerCore::~SoundMixerCore() {
    // What the subclass left: nothing plays any more.
    stopAllChannels();
    // stopAllChannels reaps with a null caller, which parks every channel that has a player in
    // ended_. Those still hold the list's reference, dropped here.
    releaseEndedChannels();
    freeBuffers();
}

uint64_t SoundMixerCore::nowMs() { return platformClock()->monotonicMillis(); }

void SoundMixerCore::queryFormat(uint32_t& format, int32_t& count, int32_t& bytes) {
    format = kFormatPcm44Stereo16;
    count = 4;
    bytes = 4096;
}

void SoundMixerCore::initialiseFormat() {
    uint32_t format = kFormatPcm44Stereo16;
    int32_t count = 4, bytes = 4096;
    queryFormat(format, count, bytes);
    outputFormat_ = format;
    // The per-buffer arrays have kMaxBuffers entries, so a larger count would index past them.
    bufferCount_ = std::clamp(count, 1, kMaxBuffers);
    bytesPerBuffer_ = std::max(bytes, 4);
    // Counts 44.1 kHz frames whatever the output's rate. 4096 bytes of 16-bit stereo are 1024
    // frames at 44.1 kHz, but 2048 at 22.05 kHz, where the shift is 1.
    framesPerBuffer_ =
        std::clamp((bytesPerBuffer_ / soundBytesPerFrame(format)) << soundRateShift(format), 1, kMaxFramesPerBuffer);
}

// Two buffers more than the output holds: with 4 buffers of 1024 frames, 6144 frames or about 139
// ms.
int64_t SoundMixerCore::streamLeadFrames() { return int64_t(framesPerBuffer_) * (bufferCount_ + 2); }

bool SoundMixerCore::tryLockFor(std::chrono::milliseconds wait) {
#if defined(__SANITIZE_THREAD__)
    // The timed wait goes through pthread_mutex_clocklock, which this
    // toolchain's thread sanitizer does not intercept: it would miss the
    // acquisition and report the unlock as one of a lock not held. The
    // sanitized build polls the plain try instead (out of line, so that the
    // callers in folders that build unsanitized take this form too).
    auto until = std::chrono::steady_clock::now() + wait;
    while (!mutex_.try_lock()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::yield();
    }
    return true;
#else
    return mutex_.try_lock_for(wait);
#endif
}

// ---- channels ----

bool SoundMixerCore::addChannel(MixerChannel* c, int32_t version) {
    Lock hold(*this);
    c->inPoint = std::max(c->inPoint, 0);
    c->outPoint = std::max(c->outPoint, 0);
    int32_t all = 0, old = 0;
    // Channels already marked stopped but not yet reaped do not count against the limits. Content
    // of version 7 or lower is refused at 8 such channels, newer content only at 32 in all.
    for (MixerChannel* m = channels_; m; m = m->next) {
        if (m->stopped)
            continue;
        all += 1;
        old += m->version <= 7;
    }
    bool refused = all >= kMaxChannels || (version <= 7 && old >= kMaxOldContentChannels);
    if (!refused && !outputStarted_) {
        startOutput();
        // When the platform's start fails, startOutput has already gone through stopOutput, so the
        // flag is false again and tells the failure.
        if (!outputStarted_) {
            stopMatching([](MixerChannel*) { return true; }, c->player);
            refused = true;
        }
    }
    if (refused) {
        // A refused stop-this-sound request still stops its sound.
        if (!c->isStreamed() && (c->infoFlags & MixerChannel::kStopThisSound) && c->sound)
            stopChannelsOfSoundLocked(c->sound);
        return false;
    }
    if (c->scriptChannel)
        spectrumEnabled_ = true;
    c->version = version;
    // A pending channel is listed without a decoder; serviceChannels opens it once its sound has a
    // format.
    if (!c->startPending && !startChannelDecoder(c))
        return false;
    c->seeded = false;
    reapStoppedChannels(c->player);
    // This reference belongs to the list. The reap drops it, or hands it on with the ended_ entry.
    c->retain();
    c->mixer = this;
    c->next = nullptr;
    MixerChannel** tail = &channels_;
    while (*tail)
        tail = &(*tail)->next;
    *tail = c;
    if (c->player)
        c->player->lifecycle().soundActivityChanged(Activity::Started);
    return true;
}

// Opens the decoder and sets the range to play; false means the channel does not play. Streamed
// channels return early, as they have no in and out points to resolve and get their data block by
// block.
bool SoundMixerCore::startChannelDecoder(MixerChannel* c) {
    Lock hold(*this);
    const CoreSound* s = c->sound;
    if (!s)
        return false;
    if (c->decoderFactory)
        c->decoder = c->decoderFactory();
    else
        c->decoder.reset(createSoundDecoder(s->format & 0xfff0));
    if (!c->decoder)
        return false;
    std::fill(std::begin(c->counters), std::end(c->counters), 0);
    c->lastAccounted = 0;
    SoundFrameLayout layout = c->decoder->layout();
    uint32_t rate = layout.rate;
    bool tableRate = rate == 5512 || rate == 11025 || rate == 22050 || rate == 44100;
    // The four table rates reach 44.1 kHz by a power-of-two shift. Any other, such as 16000 Hz,
    // needs a converter, and its presence decides below which unit the positions are in.
    if (!tableRate)
        c->rateConverter = std::make_unique<SampleRateConverter>();
    if (c->isStreamed()) {
        c->startTime = c->lastAccountedTime = nowMs();
        // SoundDecoder::start stores the address it is given, so the decoder must get a copy that
        // lives in the channel. Data and length are cleared because no block has arrived yet.
        c->blockSound = *s;
        c->blockSound.data = nullptr;
        c->blockSound.dataLength = 0;
        c->blockSound.complete = false;
        c->blockSound.samplesPerBlock = std::max(1, s->samplesPerBlock);
        c->streamBlocks.rateShift = int32_t(soundRateShift(s->format));
        c->decoder->start(&c->blockSound, DecoderStart::Restart, s->streamStartOptions);
        return true;
    }
    // Such a request never plays: it marks the channels of its sound stopped and ends itself.
    if (c->infoFlags & MixerChannel::kStopThisSound) {
        stopChannelsOfSoundLocked(s);
        c->stopped = true;
        return false;
    }
    if ((c->infoFlags & MixerChannel::kNoMultiple) && isPlaying(s)) {
        c->stopped = true;
        return false;
    }
    if (c->rateConverter) {
        // Positions count the converted 44.1 kHz frames.
        c->playPosition = c->inPoint;
        // 32000 samples at 16000 Hz end at frame 88200. The product needs 64 bits, since it passes
        // the 32-bit range from 48696 samples on.
        int64_t end = int64_t(s->sampleCount) * 44100 / std::max<uint32_t>(rate, 1);
        c->endPosition = int32_t(std::min<int64_t>(c->outPoint, end));
    } else {
        // The points are in 44.1 kHz frames and the positions in the sound's own: at 22.05 kHz an
        // in point of 44100 becomes frame 22050.
        uint32_t shift = soundRateShift(s->format);
        c->playPosition = c->inPoint >> shift;
        c->endPosition = std::min(c->outPoint >> shift, s->sampleCount);
    }
    if (c->playPosition >= c->endPosition) {
        c->stopped = true;
        return false;
    }
    restartChannelDecoder(c);
    return true;
}

// Codecs are started from the first byte and then run forward to the play position with a null
// destination, so the cost of a restart grows with that position.
void SoundMixerCore::restartChannelDecoder(MixerChannel* c) {
    c->decoder->start(c->sound, DecoderStart::Restart, 0);
    if (c->rateConverter)
        c->rateConverter->reset();
    if (c->playPosition <= 0)
        return;
    // The skip counts the decoder's own frames.
    int64_t skip = c->playPosition;
    // At 16000 Hz, position 44100 means skipping 16000 decoder frames.
    if (c->rateConverter)
        skip = skip * c->decoder->layout().rate / SampleRateConverter::kOutputRate;
    c->decoder->decompress(nullptr, int32_t(skip));
}

// Marks every match before reaping, because the reap unlinks nodes and would disturb this walk.
// Both happen under one hold of the lock.
void SoundMixerCore::stopMatching(const std::function<bool(MixerChannel*)>& match, CorePlayer* caller) {
    Lock hold(*this);
    for (MixerChannel* c = channels_; c; c = c->next)
        if (match(c))
            c->stopped = true;
    reapNeeded_ = true;
    reapStoppedChannels(caller);
}

// Takes the player of the first match as the caller of the reap, which relies on an owner
// belonging to a single player. With no match the caller is null, and the reap still runs for
// channels stopped earlier.
void SoundMixerCore::stopOwnedBy(const std::function<bool(MixerChannel*)>& match) {
    Lock hold(*this);
    CorePlayer* owner = nullptr;
    for (MixerChannel* c = channels_; c; c = c->next) {
        if (match(c)) {
            owner = c->player;
            break;
        }
    }
    stopMatching(match, owner);
}

// Leaves the unlinking to a later reap: startChannelDecoder can get here from inside
// serviceChannels' walk of the list, where removing the current node would break the loop.
void SoundMixerCore::stopChannelsOfSoundLocked(const CoreSound* sound) {
    for (MixerChannel* c = channels_; c; c = c->next)
        if (c->sound == sound)
            c->stopped = true;
    reapNeeded_ = true;
}

void SoundMixerCore::stopChannelsOf(const CoreSound* sound) {
    stopOwnedBy([&](MixerChannel* c) { return c->sound == sound; });
}

void SoundMixerCore::stopChannelsOfSoundOwner(const void* owner) {
    stopOwnedBy([&](MixerChannel* c) { return c->sound && c->sound->ownerKey == owner; });
}

void SoundMixerCore::stopChannelsOfLegacyOwner(const void* owner) {
    stopOwnedBy([&](MixerChannel* c) { return c->timelineOwner == owner; });
}

void SoundMixerCore::stopChannelsOfPlayer(CorePlayer* player) {
    stopMatching([&](MixerChannel* c) { return c->player == player; }, player);
}

void SoundMixerCore::stopChannelsOfMovie(const void* movie) {
    // Without this check, null would match every channel that has no owner movie.
    if (movie)
        stopOwnedBy([&](MixerChannel* c) { return c->ownerMovie == movie; });
}

void SoundMixerCore::stopAccessibleChannels(CorePlayer* player, const std::function<bool(const void*)>& accessible) {
    stopMatching([&](MixerChannel* c) { return c->player == player && accessible(c->starterContext); }, player);
}

void SoundMixerCore::stopAllChannels() {
    stopMatching([](MixerChannel*) { return true; }, nullptr);
}

bool SoundMixerCore::isPlaying(const CoreSound* sound) {
    Lock hold(*this);
    for (MixerChannel* c = channels_; c; c = c->next)
        if (c->sound == sound && !c->stopped)
            return true;
    return false;
}

bool SoundMixerCore::hasInaccessibleChannel(const std::function<bool(const void*)>& accessible) {
    Lock hold(*this);
    for (MixerChannel* c = channels_; c; c = c->next)
        if (!accessible(c->starterContext))
            return true;
    return false;
}

// For a 22.05 kHz sound with 1000 samples per block, played = 44100 gives 22050 frames; 50 ms
// since the last accounting add (50 * 44) >> 1 = 1100. Adding half a block and dividing, 23650 /
// 1000, gives block 23.
int32_t SoundMixerCore::streamFrame(const MixerChannel* c) {
    Lock hold(*this);
    if (!c || c->mixer != this || !c->sound || c->sound->samplesPerBlock <= 0)
        return 0;
    int64_t perBlock = c->sound->samplesPerBlock;
    uint32_t shift = soundRateShift(c->sound->format);
    int64_t heard = c->played >> shift;
    // stopOutput zeroes lastAccountedTime, so the estimate stands still while no output runs.
    if (!c->finished && c->lastAccountedTime) {
        int64_t since = std::min<int64_t>(int64_t(nowMs()) - int64_t(c->lastAccountedTime), 63);
        if (since > 0)
            heard += (since * 44) >> shift;
    }
    return int32_t(std::min<int64_t>((heard + perBlock / 2) / perBlock, INT32_MAX));
}

void SoundMixerCore::forEachChannel(const std::function<void(MixerChannel*)>& fn) {
    Lock hold(*this);
    for (MixerChannel* c = channels_; c; c = c->next)
        fn(c);
}

int32_t SoundMixerCore::channelCount() {
    int32_t n = 0;
    forEachChannel([&](MixerChannel* c) { n += !c->stopped; });
    return n;
}

// Does nothing unless reapNeeded_ was set, so marking a channel stopped is not enough by itself.
// The walk holds a pointer to the link rather than to the node, which makes removing the head no
// special case.
void SoundMixerCore::reapStoppedChannels(CorePlayer* caller) {
    Lock hold(*this);
    if (!reapNeeded_)
        return;
    reapNeeded_ = false;
    MixerChannel** link = &channels_;
    while (MixerChannel* c = *link) {
        if (!c->stopped) {
            link = &c->next;
            continue;
        }
        // For version 10 and up, frames mixed but not yet accounted are credited now, since
        // accountBuffer no longer finds the channel once it is unlisted. Lower versions keep only
        // what was already accounted.
        if (c->version >= 10) {
            for (int32_t& n : c->counters) {
                c->played += n;
                n = 0;
            }
            c->lastAccounted = 0;
        }
        *link = c->next;
        c->next = nullptr;
        c->mixer = nullptr;
        c->stopped = false;
        // A null caller differs from every player, so then each channel that has a player is
        // parked here with its stop uncounted.
        if (c->player && c->player != caller) {
            // Another player's: its own thread counts the stop and lets
            // go of the channel.
            ended_.push_back({c, false});
            continue;
        }
        if (c->player)
            c->player->lifecycle().soundActivityChanged(Activity::Stopped);
        if (c->completion && c->client() && c->player) {
            // The player dispatches "soundComplete" on its tick and
            // releases the channel then.
            ended_.push_back({c, true});
            continue;
        }
        c->setClient(nullptr);
        c->release();
    }
}

// Keeps the order in both vectors. Each entry carries the list's reference, which passes to the
// caller along with it.
void SoundMixerCore::takeEndedChannels(CorePlayer* player, std::vector<EndedChannel>& out) {
    Lock hold(*this);
    auto theirs = [player](const EndedChannel& e) { return e.channel->player == player; };
    std::copy_if(ended_.begin(), ended_.end(), std::back_inserter(out), theirs);
    ended_.erase(std::remove_if(ended_.begin(), ended_.end(), theirs), ended_.end());
}

void SoundMixerCore::releaseEndedChannels() {
    std::vector<EndedChannel> ended;
    {
        Lock hold(*this);
        // Emptied under the lock, then released after this hold ends, so that the release of
        // channels does not extend it.
        ended.swap(ended_);
    }
    for (const EndedChannel& e : ended) {
        e.channel->setClient(nullptr);
        e.channel->release();
    }
}

void SoundMixerCore::clearTimelineOwner(const void* owner, const void* parent) {
    Lock hold(*this);
    // A timeline that is its own parent would otherwise leave its dying pointer in the channels.
    if (owner == parent)
        parent = nullptr;
    for (MixerChannel* c = channels_; c; c = c->next) {
        if (c->timelineOwner == owner)
            c->timelineOwner = parent;
        if (c->transformOwner == owner)
            c->transformOwner = parent;
    }
}

void SoundMixerCore::serviceChannels(CorePlayer* player, const CoreSoundTransform& global,
                                     const std::function<void(MixerChannel*)>& refill,
                                     const std::function<CoreSoundTransform(const void* timeline)>& clipChain) {
    Lock hold(*this);
    bool paused = player->lifecycle().isPaused();
    int64_t lead = streamLeadFrames();
    for (MixerChannel* c = channels_; c; c = c->next) {
        if (c->player != player || c->stopped)
            continue;
        c->playerPaused = paused;
        if (c->ownTransform())
            c->mixTransform = composeTransforms(global, *c->ownTransform());
        else if (c->transformOwner && clipChain)
            c->mixTransform = composeTransforms(clipChain(c->transformOwner), global);
        else
            c->mixTransform = global;
        // startPending is cleared only on success. A sound whose format word is still 0 is passed
        // over and looked at again on the next call.
        if (c->startPending && c->sound && c->sound->format != 0 && startChannelDecoder(c))
            c->startPending = false;
        // Feeds only when the queue has dropped below the lead. A false from streamFeed is final:
        // the channel is not asked again.
        if (c->isStreamed() && !c->streamEnded && c->streamBlocks.queuedFrames44() < lead)
            if (!c->streamFeed(c->streamContext, c, lead))
                c->streamEnded = true;
        if (c->sound && c->sound->code() == kSoundGenerated && refill)
            refill(c);
    }
    // Reaped after the loop, as unlinking inside it would cut off the walk through c->next.
    reapStoppedChannels(player);
}

// ---- output ----

bool SoundMixerCore::allocateBuffers() {
    // Back from 44.1 kHz frames to the output's rate: 1024 frames of 16-bit stereo at 44.1 kHz
    // make 2048 samples, 4096 bytes per buffer.
    int32_t frames = framesPerBuffer_ >> soundRateShift(outputFormat_);
    int32_t samples = frames * (soundBytesPerFrame(outputFormat_) / 2);
    // A restart with the same size keeps the memory, so the data pointers in the records stay
    // valid.
    if (bufferMemory_ && records_[0].bytes == samples * 2)
        return true;
    freeBuffers();
    bufferMemory_.reset(new int16_t[size_t(samples) * size_t(bufferCount_)]());
    for (int32_t i = 0; i < bufferCount_; ++i) {
        records_[i].data = bufferMemory_.get() + size_t(samples) * size_t(i);
        records_[i].bytes = samples * 2;
        records_[i].index = i;
        records_[i].ready = false;
    }
    // Sized in 44.1 kHz stereo frames, even when the output's own rate is lower or it is mono.
    accumulator_.reset(new int32_t[size_t(framesPerBuffer_) * 2]());
    return true;
}

void SoundMixerCore::freeBuffers() {
    bufferMemory_.reset();
    for (BufferRecord& r : records_)
        r = BufferRecord{};
}

void SoundMixerCore::startOutput() {
    Lock hold(*this);
    if (outputStarted_)
        return;
    // Set before the platform's start is called, because stopOutput returns at once while the flag
    // is false and could not undo a failed start.
    outputStarted_ = true;
    idleBuffers_ = 0;
    allocateBuffers();
    std::fill(std::begin(handedOver_), std::end(handedOver_), false);
    if (!bufferMemory_ || !start(outputFormat_))
        stopOutput();
}

void SoundMixerCore::stopOutput() {
    Lock hold(*this);
    if (!outputStarted_)
        return;
    // Cleared before stop, so a nested stopOutput on this thread returns at once.
    outputStarted_ = false;
    stop();
    for (BufferRecord& r : records_)
        r.ready = false;
    std::fill(std::begin(handedOver_), std::end(handedOver_), false);
    for (MixerChannel* c = channels_; c; c = c->next)
        c->lastAccountedTime = 0;
}

// One listed channel of another player, or of none, keeps the output running.
void SoundMixerCore::pauseOutputFor(CorePlayer* player) {
    Lock hold(*this);
    if (!outputStarted_)
        return;
    for (MixerChannel* c = channels_; c; c = c->next)
        if (c->player != player)
            return;
    stopOutput();
}

void SoundMixerCore::resumeOutputFor(CorePlayer* player) {
    Lock hold(*this);
    if (outputStarted_)
        return;
    for (MixerChannel* c = channels_; c; c = c->next) {
        if (c->player == player) {
            c->fadeIn = true;
            break;
        }
    }
    startOutput();
}

// The handedOver_ flag makes each hand-over count once, so a second call for the same buffer
// changes nothing.
void SoundMixerCore::accountBuffer(int32_t index) {
    Lock hold(*this);
    if (index < 0 || index >= bufferCount_ || !handedOver_[index])
        return;
    handedOver_[index] = false;
    for (MixerChannel* c = channels_; c; c = c->next)
        c->accountPlayed(index, handOver_[index]);
}

void SoundMixerCore::fillOutputBuffer(int32_t index, BufferFill fill) {
    Lock hold(*this);
    // Settles the buffer's previous round before its index is used again; after a prior
    // accountBuffer this has no effect.
    accountBuffer(index);
    if (index < 0 || index >= bufferCount_ || !records_[index].data)
        return;
    beforeFill();
    BufferRecord& r = records_[index];
    if (fill == BufferFill::Silence)
        std::memset(r.data, 0, size_t(r.bytes));
    else
        mix(index);
    // Voice processing cancels the echo of what is played here.
    EchoReference& played = EchoReference::instance();
    if (played.active())
        played.append(r.data, framesPerBuffer_, soundIsStereo(outputFormat_) ? 2 : 1);
    r.ready = true;
    submit(r);
}

void SoundMixerCore::markBufferFree(int32_t index, uint32_t latencyMs) {
    Lock hold(*this);
    if (index < 0 || index >= bufferCount_)
        return;
    records_[index].ready = false;
    // The time stamp includes the latency still ahead of the buffer, and accountPlayed receives it
    // with the index.
    handOver_[index] = nowMs() + latencyMs;
    handedOver_[index] = true;
}

void SoundMixerCore::idleCheck() {
    // With 1024 frames per buffer the limit is passed at the 431st idle buffer (441344 frames). An
    // output that does not override acceptIdleStop never stops this way.
    if (idleBuffers_ * framesPerBuffer_ > kIdleStopFrames && acceptIdleStop())
        stopOutput();
}

void SoundMixerCore::copySnapshot(int16_t out[1024]) {
    Lock hold(*this);
    std::memcpy(out, snapshot_, sizeof snapshot_);
}

void SoundMixerCore::setPlaybackMode(int32_t mode) {
    Lock hold(*this);
    bool changed = mode != playbackMode_;
    playbackMode_ = mode;
    if (changed)
        applySessionCategory();
}

// Channels go first, then the output, and the buffers only after stopOutput, since a running
// output may still read them. Each of these calls takes the lock itself.
void SoundMixerCore::destroy() {
    stopAllChannels();
    releaseEndedChannels();
    stopOutput();
    Lock hold(*this);
    freeBuffers();
    for (auto& s : scratch_)
        s.reset();
    std::memset(snapshot_, 0, sizeof snapshot_);
}

namespace {

// Ties closeAudioOutput to the destroyAudioOutput hook during static initialisation.
const FloorHookProvider provideAudioOutputTeardown(destroyAudioOutput, &closeAudioOutput);

}  // namespace

}  // namespace tuvo
