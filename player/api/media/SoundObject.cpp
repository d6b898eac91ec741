/*
 * Takes a script sound from URL request to playback. load() vets the request and creates a loader,
 * whose callbacks append the arriving bytes to one growing buffer and dispatch the matching
 * events; play() hands the sound to a new channel. The CoreSound points into that buffer, so the
 * code here changes the bytes, pointer and flags under the sound lock. Loader and sound point at
 * each other: the loader holds a counted reference, the sound a plain pointer that loaderGone()
 * clears. The natives at the end unpack script arguments and forward them.
 */
#include "player/api/media/SoundObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/bitmap/LibraryBitmaps.h"
#include "player/api/events/ErrorDelivery.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/media/SoundChannelObject.h"
#include "player/api/media/SoundTransformObject.h"
#include "player/codecs/mp3/Mp3FrameHeader.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/net/url/LoadRequest.h"
#include "player/net/url/URLRequestObject.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/sound/Id3Reader.h"
#include "player/sound/PlayerSoundState.h"
#include "player/sound/SoundDecoder.h"
#include "player/sound/SoundMixerCore.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

constexpr int32_t kErrorFunctionSequence = 2037;
constexpr int32_t kErrorDigestUnsupported = 2042;
constexpr int32_t kErrorNoStream = 2029;
constexpr int32_t kErrorStreamError = 2032;
constexpr int32_t kErrorInvalidSound = 2068;
// The largest buffer a sound grows to: its length is a 32-bit count.
constexpr int32_t kMaxSoundBytes = 1 << 30;

// argv[0] is the receiver; the script's own arguments start at argv[1].
SoundObject* soundOf(ScriptValue* argv) { return static_cast<SoundObject*>(valuePointer(argv[0])); }

}  // namespace

// ---- loader ----

SoundLoader::SoundLoader(CorePlayer* player, SoundObject* owner) : URLLoaderCore(player), owner_(owner) {
    // The count keeps the sound alive for the whole transfer, even if script drops its last
    // reference. dropOwner() gives it back.
    owner_->incrementRef();
}

SoundLoader::~SoundLoader() { dropOwner(); }

// Can run more than once, for example from onComplete() and again from the destructor: owner_ is
// cleared first, so the count is returned once. loaderGone() must come before decrementRef(),
// which may free the sound.
void SoundLoader::dropOwner() {
    if (SoundObject* o = owner_) {
        owner_ = nullptr;
        o->loaderGone(this);
        o->decrementRef();
    }
}

void SoundLoader::detach() {
    releaseStream();
    dropOwner();
}

// The open event goes out before the first progress event, which transferLength() dispatches.
void SoundLoader::onOpen(int64_t expectedLength) {
    if (released() || !owner_)
        return;
    owner_->transferOpened();
    owner_->transferLength(expectedLength);
}

bool SoundLoader::onFinalURL(const char* text) {
    if (!URLLoaderCore::onFinalURL(text))
        return false;
    if (!released() && owner_)
        owner_->transferFinalURL(text);
    return !released();
}

void SoundLoader::onData(const uint8_t* bytes, int64_t length) {
    if (released() || !owner_ || length <= 0 || player_->reset().isQuitting())
        return;
    // Pieces a 32-bit count can hold.
    while (length > 0 && owner_) {
        int32_t n = int32_t(std::min<int64_t>(length, 1 << 20));
        owner_->transferData(bytes, n);
        bytes += n;
        length -= n;
    }
}

void SoundLoader::onComplete() {
    if (released())
        return;
    // The stream goes first, but the sound stays counted while its complete handlers run, unless
    // one of them closes it. Until dropOwner() the sound still has its loader_, so a load() from
    // such a handler is refused.
    SoundObject* owner = owner_;
    releaseStream();
    if (owner)
        owner->transferComplete();
    dropOwner();
}

void SoundLoader::onError() {
    // The flag stops a second error, raised while the first is being handled, from dispatching
    // another event. While the player is closing the load still ends, but no event is sent.
    if (inErrorHandler_ || released())
        return;
    inErrorHandler_ = true;
    SoundObject* owner = owner_;
    releaseStream();
    if (owner && !player_->isClosing())
        owner->transferFailed();
    dropOwner();
    inErrorHandler_ = false;
}

// ---- object ----

void* SoundObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) SoundObject(it, c->prototype());
}

SoundObject::SoundObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {
    resetCoreSound(sound_);
    // Format 0 means "not known yet": appendBytes() looks for a tag and a first frame while it is
    // 0, and length() reports 0 unless a sample count is set.
    sound_.format = 0;
    sound_.ownerKey = this;
    // appendBytes() moves the bytes to a new block whenever the buffer grows.
    sound_.dataMayMove = true;
}

SoundObject::~SoundObject() {
    // The loader may outlive the sound, so its pointer back is cleared here; otherwise its later
    // dropOwner() would touch a destroyed object.
    if (SoundLoader* l = loader_) {
        loader_ = nullptr;
        l->ownerDestroyed();
    }
    // Nothing decodes the bytes once they go.
    if (SoundMixerCore* m = existingAudioOutput())
        m->stopChannelsOf(&sound_);
    releaseData();
}

// Only buffer_ is freed, never sound_.data: that may point past a tag inside buffer_, or at an
// embedded sound's bytes, in which case buffer_ is null and the free does nothing.
void SoundObject::releaseData() {
    withSoundLock([&] {
        std::free(buffer_);
        buffer_ = nullptr;
        held_ = capacity_ = 0;
        sound_.data = nullptr;
        sound_.dataLength = 0;
    });
}

// The contexts are plain pointers, so they stay reachable only through this marking, and stores to
// them go through writeBarrier().
bool SoundObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(sampleData_.get());
    gc->markObject(creatorContext_);
    gc->markObject(dataContext_);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void SoundObject::loaderGone(SoundLoader* loader) {
    // The comparison keeps a loader that ends late from clearing the pointer to a newer one.
    if (loader_ == loader)
        loader_ = nullptr;
}

// A sound is filled once: a running loader, held bytes, sound data or a sample array each raise
// the sequence error. After a close() that came before any bytes, load() is accepted again; after
// some bytes arrived, it is not.
void SoundObject::load(MethodEnv* env, URLRequestObject* request, bool checkPolicyFile, double bufferTimeMs) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    PlayerVMCore* core = playerCore();
    if (loader_ || held_ > 0 || sound_.data || sampleData_.get())
        core->raisePlayerError(scope->builtinClass(kClassIllegalOperationError), kErrorFunctionSequence);
    SecurityContext* caller = scope->callerSecurityContext();
    // The first caller is recorded as both creator and owner of the data. The data context is
    // replaced further down if the URL has a context of its own.
    if (!creatorContext_) {
        writeBarrier(gcOf(this), this, &creatorContext_, caller);
        writeBarrier(gcOf(this), this, &dataContext_, caller);
    }
    if (!request) {
        // A class the movie binds to an embedded sound plays that sound.
        CharacterDef* def = librarySymbolOf(env, this);
        if (def && def->kind == kCharSound) {
            withSoundLock([&] {
                // The whole description is copied, data pointer included, so the sound shares the
                // symbol's bytes while buffer_ stays null and held_ stays 0.
                sound_ = def->payload.sound;
                sound_.complete = true;
            });
            bytesLoaded_ = bytesTotal_ = uint32_t(std::max(0, sound_.dataLength));
            loadingFromUrl_ = false;
        }
        return;
    }
    // Nothing has arrived yet, so the first buffering target is simply the buffer time itself.
    bufferTimeMs_ = bufferUntilMs_ = bufferTimeMs;
    if (request->digest())
        core->raisePlayerError(scope->builtinClass(kClassIOError), kErrorDigestUnsupported);
    CorePlayer* player = core->player();
    ParsedURL url = request->resolvedURL(scope, caller);
    // The digest and navigation checks come before a loader exists, so a refused request leaves
    // the sound free for another load().
    int32_t verdict =
        player->security().checkUrlNavigation(url.text(), caller, kNavigateConnection, UserGesture::NotNeeded);
    if (verdict != kNavigationAllowed)
        scope->throwSecurityViolation(verdict, "Sound.load", caller->effectiveUrl().text(), url.text());
    checkPolicyFile_ = checkPolicyFile;
    loadingFromUrl_ = true;
    bufferingDistance_ = kBufferingCheckBytes;
    // Playback starts out as buffering; appendBytes() ends that once enough has arrived,
    // completeLoad() at the latest.
    withSoundLock([&] {
        sound_.complete = false;
        sound_.buffering = true;
    });
    auto* loader = new SoundLoader(player, this);
    // Set before loadRequest(), so that a loader which ends during that call can clear it through
    // loaderGone(); the test after the block relies on this.
    loader_ = loader;
    {
        ExecCore* exec = env->core();
        CatchFrame frame(exec);
        try {
            loadRequest(scope, loader, request, kLoadRequestSound, caller);
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            // The failed loader is unhooked and gives back its count on the sound before the
            // exception goes on to script.
            loader_ = nullptr;
            loader->detach();
            exec->throwException(frame.exception());
        }
    }
    if (!loader_)
        core->raisePlayerError(scope->builtinClass(kClassIOError), kErrorNoStream);
    url_ = loader->stream()->requestURL().text();
    // checkDataAccess() and urlInaccessible() judge callers against this context. If the URL has
    // none, the first caller's stays in place.
    if (SecurityContext* data = player->security().contexts().contextForUrl(url, scope->callerSwfVersion()))
        writeBarrier(gcOf(this), this, &dataContext_, data);
    if (request->startImmediately())
        loader->startTransfer();
    else
        queueLoader(player, loader);
}

// Fails when no load is running: never started, already finished or already closed. Bytes received
// so far stay in the buffer and remain playable if a format was found.
void SoundObject::close(MethodEnv* env) {
    if (!loader_)
        playerCore()->raisePlayerError(env->toplevel()->builtinClass(kClassIOError), kErrorNoStream);
    SoundLoader* l = loader_;
    loader_ = nullptr;
    l->detach();
}

ScriptValue SoundObject::play(MethodEnv* env, double startTimeMs, int32_t loops, ScriptValue transform) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    PlayerVMCore* core = playerCore();
    // With no loader, data or sample array the sound can only be generated by script, which needs
    // a sampleData listener; without one the call raises an error.
    if (!loader_ && !sound_.data && !sampleData_.get()) {
        if (!hasListenerFor(core->constantString(kPlayerStrSampleData), OwnerCheck::Off))
            core->raisePlayerError(scope->builtinClass(kClassArgumentError), kErrorInvalidSound);
        // A sound its handlers write: the array they fill.
        ScriptValue none[1] = {scope->builtinClass(kClassByteArray)->toValue()};
        ScriptValue array = scope->builtinClass(kClassByteArray)->construct(0, none);
        sampleData_.set(this, static_cast<ByteArrayObject*>(valuePointer(array)));
        withSoundLock([&] {
            // Generated sound has no bytes of its own. The INT_MAX length stands for "no end", and
            // the samples come through sampleData_ instead of data.
            sound_.format = kFormatGenerated44Stereo16;
            sound_.data = nullptr;
            sound_.dataLength = INT_MAX;
            sound_.complete = true;
            sound_.buffering = true;
        });
    }
    // A generated sound has no fixed end to loop back from.
    if (sampleData_.get())
        loops = 0;
    ClassClosure* c = scope->playerClass(kPlayerSoundChannel);
    ScriptValue argv[1] = {c->toValue()};
    ScriptValue made = c->construct(0, argv);
    auto* channel = static_cast<SoundChannelObject*>(valuePointer(made));
    // The second argument tells the channel that the bytes come from a URL and no MP3 frame has
    // been recognised yet. If the channel cannot start, script gets null instead of a channel.
    if (!channel->start(this, loadingFromUrl_ && sound_.format == 0, loops, dataContext_, startTimeMs,
                        scope->callerSwfVersion(), scope->callerRootObject()))
        return kNullObject;
    if (isObjectValue(transform) && valuePointer(transform))
        channel->setTransform(static_cast<SoundTransformObject*>(valuePointer(transform))->toCoreTransform());
    return made;
}

// Resumes at scanPosition_, so repeated calls during a download look only at new data. It needs
// the format to be known and does nothing for sounds without a buffer of their own.
void SoundObject::measureMp3() {
    if (soundFormatCode(sound_.format) != kSoundMp3 || !buffer_)
        return;
    double rate = soundRate(sound_.format);
    while (scanPosition_ + 4 <= held_) {
        Mp3FrameInfo info;
        int32_t bytes = parseMp3FrameHeader(buffer_ + scanPosition_, info) ? info.frameBits / 8 : 0;
        if (bytes <= 0) {
            // No usable frame header here: move one byte and try again, which steps over stray
            // data between frames.
            scanPosition_ += 1;
            continue;
        }
        // scanPosition_ stays at the start of the partial frame, so the next call measures it
        // whole.
        if (scanPosition_ + bytes > held_)
            break;  // the frame is not all there yet
        // Converts the frame's samples to the sound's rate. At a rate of 44100, a frame of 1152
        // samples at 48000 Hz adds 1152 * 44100 / 48000 = 1058.4, rounded to 1058.
        measuredFrames_ += std::llround(info.samplesPerFrame * rate / info.sampleRate);
        scanPosition_ += bytes;
    }
}

// A sampleCount of INT_MAX means the length is not known yet. In that case the answer is what has
// been measured of the bytes so far, so it grows during a download.
double SoundObject::length() {
    if (sound_.sampleCount != INT_MAX) {
        // firstFrameRate_ is set when appendBytes() found MP3 frames, whose count is already in
        // 44.1 kHz frames: 441,000 gives 10,000 ms.
        if (firstFrameRate_ > 0)
            return double(sound_.sampleCount) * 1000 / 44100;
        // Here the count is in the sound's own rate and is shifted up to 44.1 kHz: 22,050 samples
        // with a shift of 1 become 44,100, or 1000 ms. The 64-bit cast keeps the shift from
        // overflowing.
        return double(int64_t(sound_.sampleCount) << soundRateShift(sound_.format)) / 44.1;
    }
    // Complete but still without a count means no frame was ever measured.
    if (sound_.format == 0 || sound_.complete)
        return 0;
    measureMp3();
    return double(measuredFrames_) / 44.1;
}

bool SoundObject::appendBytes(const uint8_t* bytes, int32_t n) {
    bool announceTag = false;
    if (n <= 0)
        return false;
    // Added in 64 bits, because the sum could overflow before the test; past it, held_ + n fits an
    // int32_t.
    if (int64_t(held_) + n > kMaxSoundBytes) {
        // More than a sound holds: the load ends here.
        if (loader_)
            loader_->cancel();
        return false;
    }
    withSoundLock([&] {
        if (held_ + n > capacity_) {
            // Capacity doubles until the new bytes fit: with 4000 bytes held in 4096 and 4096 more
            // arriving, 8096 are needed and 8192 allocated.
            int32_t grown = std::max(capacity_, 1024);
            while (grown < held_ + n)
                grown *= 2;
            auto* fresh = static_cast<uint8_t*>(std::malloc(size_t(grown)));
            if (!fresh)
                return;
            if (held_ > 0)
                std::memcpy(fresh, buffer_, size_t(held_));
            std::free(buffer_);
            buffer_ = fresh;
            capacity_ = grown;
            // The old block is gone, so the mixer's pointer must follow in the same locked
            // section.
            if (sound_.data)
                sound_.data = buffer_ + id3Size_;
        }
        std::memcpy(buffer_ + held_, bytes, size_t(n));
        held_ += n;
        bufferingDistance_ -= n;
        // Runs on each append until a format is set. A positive result from parseId3Header() is
        // the tag's size, and the audio starts right after it.
        if (sound_.format == 0 && held_ >= 13) {
            int32_t tag = parseId3Header(buffer_, held_);
            if (tag == 0)
                return;  // the tag is not all there yet
            // Recorded once, even if the first frame only turns up in a later append. Tags of a
            // major version below 3 are skipped like the others but not announced.
            if (tag > 0 && id3Size_ == 0) {
                Id3Header header;
                parseId3Header(buffer_, held_, &header);
                id3Size_ = tag;
                scanPosition_ = tag;
                measuredFrames_ = 0;
                announceTag = header.major >= 3;
            }
            // The first valid frame header decides that this is MP3. If none is found the format
            // stays 0, and the next append searches again from the same place.
            for (int32_t at = std::max(scanPosition_, id3Size_); at + 4 <= held_; ++at) {
                Mp3FrameInfo info;
                if (parseMp3FrameHeader(buffer_ + at, info) && info.frameBits / 8 > 0) {
                    firstFrameRate_ = info.sampleRate;
                    sound_.format = kFormatMp344Stereo16;
                    break;
                }
            }
        }
        if (sound_.format != 0) {
            // The decoder sees only what follows the tag: with a 2048-byte tag and 10,000 bytes
            // held, dataLength is 7952.
            sound_.data = buffer_ + id3Size_;
            sound_.dataLength = held_ - id3Size_;
        }
    });
    // Buffering: the mixer sets the flag on an underrun; it ends once the
    // buffer time's worth arrived.
    double soFar = length();
    withSoundLock([&] {
        // While playing, the target moves along with the data. With a buffer time of 1000 ms and
        // 4000 ms measured it stands at 5000; after an underrun, buffering ends once 5000 ms are
        // there and at least kBufferingCheckBytes more have come in.
        if (!sound_.buffering) {
            bufferingDistance_ = kBufferingCheckBytes;
            bufferUntilMs_ = soFar + bufferTimeMs_;
        } else if (bufferingDistance_ <= 0 && soFar >= bufferUntilMs_) {
            sound_.buffering = false;
            bufferingDistance_ = kBufferingCheckBytes;
            bufferUntilMs_ = soFar + bufferTimeMs_;
        }
    });
    return announceTag;
}

void SoundObject::completeLoad() {
    // The last frames are measured before the count is fixed; from then on length() uses
    // sampleCount.
    measureMp3();
    withSoundLock([&] {
        sound_.complete = true;
        sound_.buffering = false;
        // Capped at INT_MAX - 1, because INT_MAX would read as "unknown" in length().
        if (measuredFrames_ > 0)
            sound_.sampleCount = int32_t(std::min<int64_t>(measuredFrames_, INT_MAX - 1));
    });
    Id3v1Tag tag;
    // An ID3v1 tag sits at the very end of the data, so it can be looked for only now.
    if (buffer_ && readId3v1(buffer_, held_, tag))
        dispatchId3();
}

void SoundObject::dispatchProgress() {
    PlayerVMCore* core = playerCore();
    String* type = core->constantString(kPlayerStrProgress);
    dispatchProgressEvent(this, type, bytesLoaded_, bytesTotal_);
}

void SoundObject::dispatchId3() {
    dispatchSimpleEvent(playerCore()->constantString(kPlayerStrId3), EventBubbles::No, EventCancelable::No);
}

void SoundObject::transferOpened() {
    dispatchSimpleEvent(playerCore()->constantString(kPlayerStrOpen), EventBubbles::No, EventCancelable::No);
}

void SoundObject::transferLength(int64_t length) {
    // An unknown (negative) length is reported as 0, and one beyond 32 bits as UINT32_MAX.
    bytesTotal_ = length < 0 ? 0 : uint32_t(std::min<int64_t>(length, UINT32_MAX));
    dispatchProgress();
}

void SoundObject::transferData(const uint8_t* bytes, int32_t length) {
    // The bytes go in before any event, so a progress handler already sees the new length. The tag
    // is announced after the progress event.
    bool tag = appendBytes(bytes, length);
    bytesLoaded_ += uint32_t(length);
    dispatchProgress();
    if (tag)
        dispatchId3();
}

void SoundObject::transferFinalURL(const char* text) {
    if (!text)
        return;
    std::string final = text;
    // The requested URL's query stays the one reported.
    size_t query = url_.find('?');
    // If "a.mp3?x=1" was requested and "b.mp3?y=2" is the final URL, "b.mp3?x=1" is reported.
    // Without a query in the request, the final URL is taken as it is.
    if (query != std::string::npos)
        final = final.substr(0, final.find('?')) + url_.substr(query);
    url_ = final;
}

void SoundObject::transferComplete() {
    // Done first, so complete handlers read the final length; an ID3v1 tag is therefore announced
    // before the complete event.
    completeLoad();
    dispatchSimpleEvent(playerCore()->constantString(kPlayerStrComplete), EventBubbles::No, EventCancelable::No);
}

void SoundObject::transferFailed() {
    PlayerVMCore* core = playerCore();
    EventKind kind;
    kind.type = core->constantString(kPlayerStrIoError);
    dispatchIOErrorEvent(this, kind, kErrorStreamError, core->newStringFromUTF8CString(url_.c_str()));
}

void SoundObject::checkDataAccess(MethodEnv* env, const char* operation) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    SecurityContext* caller = scope->callerSecurityContext();
    // A missing context on either side passes here, whereas urlInaccessible() answers true in that
    // case.
    if (!caller || !dataContext_ || caller == dataContext_ || SecurityContext::accessLevelTo(caller, dataContext_) == 1)
        return;
    PlayerVMCore* core = playerCore();
    core->raisePlayerError(scope->builtinClass(kClassSecurityError), 2121, core->newStringFromUTF8CString(operation),
                           core->newStringFromUTF8CString(caller->effectiveUrl().text()),
                           core->newStringFromUTF8CString(dataContext_->effectiveUrl().text()));
}

bool SoundObject::urlInaccessible(MethodEnv* env) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    SecurityContext* caller = scope->callerSecurityContext();
    if (!caller || !dataContext_)
        return true;
    return caller != dataContext_ && SecurityContext::accessLevelTo(caller, dataContext_) != 1;
}

// ---- class and natives ----

void* SoundClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) SoundClass(t);
}

SoundClass::SoundClass(DispatchTable* vt) : ClassClosure(vt, &SoundObject::create) { createPrototype(); }

void nativeClass_SoundClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&SoundClass::createClass);
    // Script slots begin where the C++ object ends, so size and slot offset are the same number.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(SoundClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(SoundObject));
}

ScriptValue native_Sound__load(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Anything but an object becomes null, which sends load() down its embedded-sound path.
    auto* request = isObjectValue(argv[1]) ? static_cast<URLRequestObject*>(valuePointer(argv[1])) : nullptr;
    soundOf(argv)->load(env, request, booleanOf(argv[2]), env->core()->valueToNumber(argv[3]));
    return kUndefinedValue;
}

ScriptValue native_Sound_close(MethodEnv* env, int32_t, ScriptValue* argv) {
    soundOf(argv)->close(env);
    return kUndefinedValue;
}

ScriptValue native_Sound_play(MethodEnv* env, int32_t, ScriptValue* argv) {
    double start = env->core()->valueToNumber(argv[1]);
    // Only an integer value counts as a loop count; other values mean 0. A NaN or infinite start
    // time plays from the beginning.
    int32_t loops = isIntegerValue(argv[2]) ? int32_t(integerPayload(argv[2])) : 0;
    return soundOf(argv)->play(env, std::isfinite(start) ? start : 0, loops, argv[3]);
}

ScriptValue native_Sound_get_length(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(soundOf(argv)->length());
}

ScriptValue native_Sound_get_isBuffering(MethodEnv*, int32_t, ScriptValue* argv) {
    // The mixer's thread sets the flag on an underrun.
    bool buffering = false;
    withSoundLock([&] { buffering = soundOf(argv)->coreSound().buffering; });
    return boolToValue(buffering);
}

// Null until a load has recorded a URL; a caller without access to the data gets an empty string
// instead of the URL.
ScriptValue native_Sound_get_url(MethodEnv* env, int32_t, ScriptValue* argv) {
    SoundObject* s = soundOf(argv);
    if (s->url().empty())
        return kNullObject;
    if (s->urlInaccessible(env))
        return stringToValue(static_cast<PlayerVMCore*>(env->core())->constantString(kPlayerStrEmpty));
    return stringToValue(static_cast<PlayerVMCore*>(env->core())->newStringFromUTF8CString(s->url().c_str()));
}

ScriptValue native_Sound_get_isURLInaccessible(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boolToValue(soundOf(argv)->urlInaccessible(env));
}

ScriptValue native_Sound_get_bytesLoaded(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(soundOf(argv)->bytesLoaded());
}

ScriptValue native_Sound_get_bytesTotal(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(soundOf(argv)->bytesTotal());
}

}  // namespace tuvo
