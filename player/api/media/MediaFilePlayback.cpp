/*
 * Plays the local file named by a "raw/url" buffer as one mixer channel. take reads the whole
 * file, describe finds its sound format and data range, and a record owned by the channel keeps
 * the bytes alive for the mixer. Outcomes go to the element's worker as platform bits: no audio on
 * failure, complete at the end. A playback has at most one channel, and the record's owner pointer
 * is cleared before the playback lets go of it, so a late completion finds nobody to call. Live
 * playbacks are listed so that forgetPlayer can cut them off from their player.
 */
#include "player/api/media/MediaFilePlayback.h"

#include <climits>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "player/api/media/MediaElementWorker.h"
#include "player/codecs/mp3/Mp3FrameHeader.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/sound/CoreSound.h"
#include "player/sound/Id3Reader.h"
#include "player/sound/MixerChannel.h"
#include "player/sound/PlayerSoundState.h"
#include "player/sound/SoundMixerCore.h"

namespace tuvo {

namespace {

// The lowest byte comes first: 44 AC in hex gives AC44, which is 44100. n may be at most 4.
uint32_t littleEndian(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// The sound format word of a WAV file's linear PCM (0: a layout the
// format word cannot name).
uint32_t wavFormat(const uint8_t* fmt, uint32_t size) {
    // The fields read below end at byte 16, so a shorter chunk is refused before it is touched.
    if (size < 16 || littleEndian(fmt, 2) != 1)
        return 0;
    uint32_t channels = littleEndian(fmt + 2, 2), rate = littleEndian(fmt + 4, 4), bits = littleEndian(fmt + 14, 2);
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16))
        return 0;
    uint32_t index = 0;
    if (rate == 5512 || rate == 5513)
        index = 0;
    else if (rate == 11025)
        index = 1;
    else if (rate == 22050)
        index = 2;
    else if (rate == 44100)
        index = 3;
    else
        return 0;
    // For 44100 Hz, 16 bits and stereo the low four bits are 3 << 2 | 2 | 1 = 15; for 11025 Hz, 8
    // bits and mono they are 4.
    return (kSoundPcmLittleEndian << 4) | (index << 2) | (bits == 16 ? 2u : 0u) | (channels == 2 ? 1u : 0u);
}

bool readFile(const std::string& path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // A failed tellg gives -1 and is refused along with an empty file. The limit is checked before
    // memory is taken.
    if (size <= 0 || size > MediaFilePlayback::kMaxFileBytes)
        return false;
    in.seekg(0, std::ios::beg);
    bytes->resize(size_t(size));
    return bool(in.read(reinterpret_cast<char*>(bytes->data()), size));
}

}  // namespace

// What the channel keeps until it is deleted: the file's bytes and the
// sound record over them (a stopped channel may be reaped after the
// playback let it go), and the playback to tell of the end.
class MediaFileChannelRecord final : public MixerChannelClient {
public:
    void channelCompleted(MixerChannel* channel) override {
        if (owner)
            owner->channelEnded(channel);
    }

    std::vector<uint8_t> bytes;
    CoreSound sound{};
    MediaFilePlayback* owner = nullptr;
};

bool MediaFilePlayback::describe(const std::vector<uint8_t>& b, uint32_t* format, size_t* data, size_t* length) {
    size_t n = b.size();
    if (n >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WAVE", 4) == 0) {
        uint32_t word = 0;
        for (size_t at = 12; at + 8 <= n;) {
            uint32_t size = littleEndian(b.data() + at + 4, 4);
            size_t body = at + 8;
            // The size the chunk claims is cut to what the file holds, so a file that breaks off
            // still plays as far as it goes. body is at most n here, so the subtraction cannot
            // wrap.
            size_t held = std::min<size_t>(size, n - body);
            if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
                word = wavFormat(b.data() + body, uint32_t(held));
            } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
                // A data chunk is refused unless a usable format chunk came before it.
                if (word == 0 || held == 0)
                    return false;
                *format = word;
                *data = body;
                *length = held;
                return true;
            }
            // Chunks are padded to an even length: one at 12 with 16 bytes ends at 36, one with 17
            // bytes at 38.
            at = body + held + (held & 1);
        }
        return false;
    }
    if (n > size_t(INT_MAX))
        return false;
    int32_t tag = n >= 10 ? parseId3Header(b.data(), int32_t(n)) : -1;
    // No tag, or one that cannot be read, means the search starts at the file's first byte.
    size_t start = tag > 0 ? size_t(tag) : 0;
    // The first frame header within the first few kilobytes after the tag.
    for (size_t at = start; at + 4 <= n && at < start + 8192; ++at) {
        Mp3FrameInfo info;
        // The header serves as proof that this is MP3. The data still begins at start, so bytes
        // between the tag and the first frame are kept.
        if (parseMp3FrameHeader(b.data() + at, info) && info.frameBits / 8 > 0) {
            *format = kFormatMp344Stereo16;
            *data = start;
            *length = n - start;
            return true;
        }
    }
    return false;
}

namespace {

// Every live playback, of every player (players of workers run on threads
// of their own).
std::mutex liveLock;
std::vector<MediaFilePlayback*> live;

}  // namespace

MediaFilePlayback::MediaFilePlayback(CorePlayer* player, MediaElementWorker* worker)
    : player_(player), worker_(worker) {
    std::lock_guard<std::mutex> hold(liveLock);
    live.push_back(this);
}

MediaFilePlayback::~MediaFilePlayback() {
    // Stopping comes first, as the channel's record still points at this object.
    stop();
    std::lock_guard<std::mutex> hold(liveLock);
    std::erase(live, this);
}

void MediaFilePlayback::forgetPlayer(CorePlayer* player) {
    std::vector<MediaFilePlayback*> ours;
    {
        std::lock_guard<std::mutex> hold(liveLock);
        // The list is copied under the lock and the playbacks are stopped after it is released, so
        // the list lock is not held while stop takes the mixer's.
        for (MediaFilePlayback* p : live)
            if (p->player_ == player)
                ours.push_back(p);
    }
    // On the player's own thread, as its playbacks are used: none of them
    // is destroyed meanwhile.
    for (MediaFilePlayback* p : ours) {
        p->stop();
        // Cleared after stop, which needs the player to reach the mixer. From then on take plays
        // nothing.
        p->player_ = nullptr;
    }
}

bool MediaFilePlayback::take(const std::string& format, const std::string& text) {
    if (format != "raw/url" || text.empty())
        return true;
    // A new path ends the current sound even if its own file then fails to play. Other formats and
    // empty text leave it playing.
    stop();
    if (!player_)
        return true;
    auto record = std::make_unique<MediaFileChannelRecord>();
    uint32_t word = 0;
    size_t data = 0, length = 0;
    SoundMixerCore* mixer = mixerOf(player_);
    // The player's sound service mixes and reaps the channel each tick.
    soundStateOf(player_);
    if (!mixer || !readFile(text, &record->bytes) || !describe(record->bytes, &word, &data, &length)) {
        worker_->raisePlatformBits(MediaElementWorker::kNoAudio);
        return true;
    }
    CoreSound& s = record->sound;
    resetCoreSound(s);
    s.format = word;
    s.ownerKey = record.get();
    // Points into the record's own vector, which must not be resized from here on.
    s.data = record->bytes.data() + data;
    s.dataLength = int32_t(length);
    s.sampleCount = INT_MAX;
    s.complete = true;
    computeSoundLength(s);
    record->owner = this;
    auto* c = new MixerChannel(player_, nullptr);
    c->sound = &record->sound;
    // The record passes to the channel here and the local pointer becomes empty, so everything
    // taken from it is set up before. The sound's address stays valid, since the record itself
    // does not move.
    c->setClient(std::move(record));
    if (!mixer->addChannel(c, player_->runningSwfVersion())) {
        // Clearing the owner first keeps the release from reporting an end for a sound that did
        // not start.
        static_cast<MediaFileChannelRecord*>(c->client())->owner = nullptr;
        c->release();
        worker_->raisePlatformBits(MediaElementWorker::kNoAudio);
        return true;
    }
    channel_ = c;
    return true;
}

void MediaFilePlayback::stop() {
    MixerChannel* c = channel_;
    if (!c)
        return;
    // The member and the record's owner are cleared before the channel stops, so stopping raises
    // no kComplete and a repeated stop does nothing.
    channel_ = nullptr;
    if (auto* record = static_cast<MediaFileChannelRecord*>(c->client()))
        record->owner = nullptr;
    if (SoundMixerCore* mixer = player_ && player_->globals() ? player_->globals()->existingAudioOutput() : nullptr) {
        SoundMixerCore::Lock hold(*mixer);
        c->stop();
    }
    c->release();
}

void MediaFilePlayback::channelEnded(MixerChannel* channel) {
    // A channel that was already replaced or stopped must not end the current one.
    if (channel != channel_)
        return;
    channel_ = nullptr;
    channel->release();
    worker_->raisePlatformBits(MediaElementWorker::kComplete);
}

}  // namespace tuvo
