#include "player/api/display/LegacySoundLoad.h"

#include <algorithm>
#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/xml/Raz1LoadedData.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/StreamSound.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/sound/Id3Reader.h"
#include "player/sound/PlayerSoundState.h"
#include "player/sound/SoundMixerCore.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

// Keeps the sound movie alive while the object has it (a conservatively
// scanned root: the object's native record is not scanned).
class LoadedSound::Hold final : public RootRegion {
public:
    Hold(GC* gc, SwfMovie* movie) : RootRegion(gc), movie(movie) {}
    SwfMovie* movie;
};

namespace {

// The load of a sound movie: the base loader fills the movie. A streamed
// sound plays as it arrives: its movie starts once the first block is
// there, and its stream pulls the blocks that follow as the mixer needs
// them. At the end an event sound's definition is read before the movie
// completes, so that the object's "onLoad" may start it at once.
class LegacySoundLoader final : public URLLoaderCore {
public:
    LegacySoundLoader(CorePlayer* player, SwfMovie* movie, std::shared_ptr<LoadedSound::TagGather> tag)
        : URLLoaderCore(player), tag_(std::move(tag)) {
        setTargetMovie(movie);
    }

    void onData(const uint8_t* bytes, int64_t length) override {
        if (!released() && !accessPending() && length > 0)
            tag_->add(bytes, length);
        URLLoaderCore::onData(bytes, length);
        SwfMovie* movie = targetMovie_;
        if (started_ || released() || !movie || !(movie->loadFlags & kLoadStreamSound) || !movie->headerRead)
            return;
        // The movie's first frame: the stream's head and its first block,
        // which start its channel.
        started_ = seekFrame(*movie, 0, SeekKind::Goto) >= 0 && movie->currentFrame >= 0;
    }

    void onComplete() override {
        SwfMovie* movie = targetMovie_;
        if (released() || accessPending() || !movie)
            return URLLoaderCore::onComplete();
        movie->endOfData();
        if (!(movie->loadFlags & kLoadStreamSound))
            parseToFrame(*movie, movie->frameCount);
        movie->loadComplete(true);
        releaseStream();
    }

private:
    std::shared_ptr<LoadedSound::TagGather> tag_;
    bool started_ = false;
};

// A tag larger than this is not kept (its frames are never read).
constexpr int32_t kMaxGatheredTag = 16 << 20;

}  // namespace

void LoadedSound::TagGather::add(const uint8_t* data, int64_t length) {
    if (complete || size < 0)
        return;
    int64_t wanted = size > 0 ? size - int64_t(bytes.size()) : std::max<int64_t>(0, 10 - int64_t(bytes.size()));
    bytes.insert(bytes.end(), data, data + std::min(length, wanted));
    if (size == 0) {
        if (bytes.size() < 10)
            return;
        // The size the header declares (four 7-bit bytes), known before
        // the tag is whole; parseId3Header judges the whole tag.
        const uint8_t* h = bytes.data();
        bool tagged = std::memcmp(h, "ID3", 3) == 0 && !((h[6] | h[7] | h[8] | h[9]) & 0x80);
        int64_t declared = (int64_t(h[6]) << 21 | int64_t(h[7]) << 14 | int64_t(h[8]) << 7 | h[9]) + 10;
        if (!tagged || declared > kMaxGatheredTag) {
            size = -1;
            bytes.clear();
            return;
        }
        size = int32_t(declared);
        return add(data + wanted, length - wanted);
    }
    if (int64_t(bytes.size()) < size)
        return;
    complete = parseId3Header(bytes.data(), size) > 0;
    if (!complete) {
        size = -1;
        bytes.clear();
    }
}

const std::vector<uint8_t>* LoadedSound::id3v2Tag() const {
    return tag_ && tag_->complete ? &tag_->bytes : nullptr;
}

LoadedSound::LoadedSound() = default;

LoadedSound::~LoadedSound() { unload(); }

SwfMovie* LoadedSound::movie() const { return hold_ ? hold_->movie : nullptr; }

void LoadedSound::unload() {
    SwfMovie* movie = this->movie();
    if (!movie)
        return;
    // A player going away takes its movies and channels itself.
    CorePlayer* player = movie->player;
    if (player && !player->isClosing() && !player->isShutDown()) {
        if (SoundMixerCore* mixer = mixerOf(player))
            mixer->stopChannelsOfLegacyOwner(movie);
        stopStreamSound(*movie);
        movie->unload();
    }
    hold_.reset();
    tag_.reset();
}

void LoadedSound::openSoundRequest(CorePlayer* player, Raz1Object* object, const char* url, bool streaming,
                                   bool checkPolicyFile) {
    unload();
    SecurityContext* context = player->contentContexts().currentContext();
    if (player->security().checkUrlNavigation(url, context, kStreamRequestPlayerMovie, UserGesture::NotNeeded) !=
        kNavigationAllowed) {
        callWithOneArgument(player, object, "onLoad", Raz1Value::fromBool(false));
        return;
    }
    SwfMovie* movie = newSoundMovie(player, streaming ? kLoadStreamSound : kLoadOneSound, object->targetRef());
    hold_.reset(new Hold(player->collector(), movie));
    tag_ = std::make_shared<TagGather>();
    startPlayerLoad(new LegacySoundLoader(player, movie, tag_), url, context, checkPolicyFile);
}

}  // namespace tuvo
