/*
 * Ties a script sound channel to the mixer channel that plays it. start() builds a MixerChannel,
 * gives it a SoundChannelLink as its client and offers it to the mixer; from then on channel_
 * holds the channel and the link holds the object. A refusal and stopChannel() go through
 * detachChannel(), which cuts both ties, while a natural end comes from the mixer through the link
 * to completed(). position() and transform() copy live values into the object, so they must run
 * before channel_ is cleared. For a generated sound, refillGenerated() runs at the start and on
 * mixer ticks, and queues what the sample handlers write.
 */
#include "player/api/media/SoundChannelObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/media/SoundObject.h"
#include "player/api/media/SoundTransformObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/sound/GeneratedSoundSource.h"
#include "player/sound/MixerChannel.h"
#include "player/sound/PlayerSoundState.h"
#include "player/sound/SoundMixerCore.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/gc/AllocationObserver.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

namespace {

// A handler may write at most this many bytes in one event.
constexpr uint32_t kMaxEventBytes = 65536;
// Refills of one tick (each event delivers at least 2048 frames, and the
// ring holds a second).
constexpr int32_t kMaxEventsPerRefill = 32;

// argv[0] is the receiver. The cast does not check its type, so this is for natives bound to
// SoundChannel.
SoundChannelObject* channelOf(ScriptValue* argv) { return static_cast<SoundChannelObject*>(valuePointer(argv[0])); }

// The sound's code decides whether the cast below is valid. Null comes back for no channel, a
// channel without a sound, another kind of sound, or a decoder not yet there.
GeneratedSoundSource* generatedSourceOf(MixerChannel* c) {
    if (!c || !c->sound || c->sound->code() != kSoundGenerated)
        return nullptr;
    return static_cast<GeneratedSoundSource*>(c->decoder.get());
}

// What the mixer channel holds of its object while it plays: the object
// (counted, and rooted: this link is a root of the player's collector, so
// the pointer keeps it), and the contexts the channel names.
class SoundChannelLink final : public MixerChannelClient, public RootRegion {
public:
    SoundChannelLink(GC* gc, SoundChannelObject* object, SecurityContext* starter, SecurityContext* data)
        : RootRegion(gc), object_(object), starter_(starter), data_(data) {
        object_->incrementRef();
    }
    // The order matters: dropping the count may destroy the object, and its destructor would then
    // look for a link to forget. Clearing object_ and calling linkGone() first keeps it from
    // reaching back into this half-destroyed link.
    ~SoundChannelLink() override {
        if (SoundChannelObject* o = object_) {
            object_ = nullptr;
            o->linkGone();
            o->decrementRef();
        }
    }
    void channelCompleted(MixerChannel*) override {
        if (SoundChannelObject* o = object_)
            o->completed();
    }
    // The object is being destroyed: forgotten without its count.
    void forget() { object_ = nullptr; }
    SoundChannelObject* object() const { return object_; }

private:
    SoundChannelObject* object_;
    // Kept as members so that the collector finds the contexts inside this root region; the
    // channel itself refers to its data context by a plain pointer.
    SecurityContext* starter_;
    SecurityContext* data_;
};

// The refill the mixer asks for on each tick of a generated sound's player.
void refillGeneratedChannel(MixerChannel* c) {
    // The cast relies on start() having given the channel its client. The object is null once it
    // has called forget().
    auto* link = static_cast<SoundChannelLink*>(c->client());
    if (link && link->object())
        link->object()->refillGenerated();
}

}  // namespace

void* SoundChannelObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) SoundChannelObject(it, c->prototype());
}

// The link must forget the object before setClient(nullptr) destroys it, or it would decrement the
// count of an object already being destroyed. The source is marked finished first, so no later
// refill asks for samples.
SoundChannelObject::~SoundChannelObject() {
    if (MixerChannel* c = channel_) {
        channel_ = nullptr;
        if (GeneratedSoundSource* g = generatedSourceOf(c))
            g->markFinished();
        if (linked_)
            if (auto* link = static_cast<SoundChannelLink*>(c->client()))
                link->forget();
        c->stop();
        c->setClient(nullptr);
        c->release();
    }
    transform_ = CoreSoundTransform{0, 0, 0, 0, 0};
    position_ = 0;
}

size_t SoundChannelObject::bytesUsed() { return EventDispatcherObject::bytesUsed() + channelBytes_; }

// The sound is the one reference to mark here; the mixer channel is held by its own count and
// released by hand.
bool SoundChannelObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(sound_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// Sets up the whole channel before addChannel(), since the mixer may use it from then on. On
// refusal both the channel and the sound are let go, so the object is left as if never started,
// apart from channelBytes_.
bool SoundChannelObject::start(SoundObject* sound, bool pending, int32_t loops, SecurityContext* dataContext,
                               double startTimeMs, int32_t version, const void* movie) {
    sound_.set(this, sound);
    PlayerVMCore* core = playerCore();
    CorePlayer* player = core->player();
    SoundMixerCore* mixer = mixerOf(player);
    // What the heap gives the new channel (its link, its decoding as the
    // mixer takes it) is this object's to the allocation traces: measured,
    // not traced apart. No script runs meanwhile.
    AllocationMeasure measure(&channelBytes_);
    auto* c = new MixerChannel(player, securityContext());
    c->dataContext = dataContext;
    c->sound = &sound->coreSound();
    c->setClient(std::make_unique<SoundChannelLink>(player->collector(), this, securityContext(), dataContext));
    linked_ = true;
    c->scriptChannel = true;
    c->ownerMovie = movie;
    c->startPending = pending;
    c->loops = loops;
    // Milliseconds to frames at 44100 a second: 1500 ms gives 66150. A negative start becomes 0
    // and a huge one stops at the largest int32_t, so the conversion cannot overflow.
    double in = startTimeMs * 44.1;
    c->inPoint = int32_t(std::clamp(in, 0.0, 2147483647.0));
    c->setTransform(transform_);
    PlayerSoundState& state = soundStateOf(player);
    bool generated = c->sound->code() == kSoundGenerated;
    // The hook belongs to the player and finds its object through the channel's client, so setting
    // it again for another generated sound changes nothing.
    if (generated)
        state.refillGenerated = refillGeneratedChannel;
    c->mixTransform = composeTransforms(state.globalTransform, transform_);
    channel_ = c;
    // No mixer counts as a refusal. channel_ is set by now because both detachChannel() and
    // refillGenerated() work from it.
    bool added = mixer && mixer->addChannel(c, version);
    // Ends before the first refill, which runs script handlers; their allocations must not be
    // counted as this channel's.
    measure.end();
    if (added) {
        if (generated)
            refillGenerated();
        return true;
    }
    detachChannel();
    sound_.set(this, nullptr);
    return false;
}

// channel_ is cleared first because destroying the link drops a count on this object; code reached
// from there then finds no channel to stop or release a second time.
void SoundChannelObject::detachChannel() {
    MixerChannel* c = channel_;
    if (!c)
        return;
    channel_ = nullptr;
    if (GeneratedSoundSource* g = generatedSourceOf(c))
        g->markFinished();
    c->stop();
    // The link goes with the channel's client (it lets go of this object).
    c->setClient(nullptr);
    c->release();
}

// Played frames plus the in point, in milliseconds: 44100 played from an in point of 22050 gives
// 66150 / 44.1 = 1500. The lock keeps the mixer from moving the count during the read. With a
// channel but no audio output the result is 0; with no channel it is the last value stored.
double SoundChannelObject::position() {
    if (MixerChannel* c = channel_) {
        SoundMixerCore* m = existingAudioOutput();
        int64_t frames = 0;
        if (m) {
            SoundMixerCore::Lock hold(*m);
            frames = c->playedFrames() + c->inPoint;
        }
        position_ = double(frames) / 44.1;
    }
    return position_;
}

double SoundChannelObject::peak(Side side) {
    const bool right = side == Side::Right;
    MixerChannel* c = channel_;
    SoundMixerCore* m = existingAudioOutput();
    if (!c || !m)
        return 0;
    SoundMixerCore::Lock hold(*m);
    c->peaksRequested = true;
    // Peaks are 16.16 fixed point: 32768 reads as 0.5.
    return (right ? c->rightPeak : c->leftPeak) / 65536.0;
}

// Takes over the channel's own transform when it has one, so that the value outlives the channel.
CoreSoundTransform SoundChannelObject::transform() {
    if (MixerChannel* c = channel_)
        if (const CoreSoundTransform* own = c->ownTransform())
            transform_ = *own;
    return transform_;
}

// The value is kept even with no channel playing. With one, its own transform and the mix with the
// player's global transform change under one lock, so the mixer does not see one without the
// other.
void SoundChannelObject::setTransform(const CoreSoundTransform& t) {
    transform_ = t;
    MixerChannel* c = channel_;
    if (!c)
        return;
    auto apply = [&] {
        c->setTransform(t);
        if (c->player)
            c->mixTransform = composeTransforms(c->player->sound().globalTransform, t);
    };
    withSoundLock(apply);
}

void SoundChannelObject::stopChannel() {
    if (!channel_)
        return;
    // Called for their side effect: they store the final position and transform, which can't be
    // read once the channel is detached.
    position();
    transform();
    detachChannel();
    sound_.set(this, nullptr);
}

// Reached through the link, so the channel's client is left in place here. The event goes out
// last: a handler then sees the final position, and a stop() from it finds no channel and returns.
void SoundChannelObject::completed() {
    position();
    transform();
    // The mixer hands its reference back itself; this object's goes now.
    if (MixerChannel* c = channel_) {
        channel_ = nullptr;
        c->release();
    }
    dispatchSimpleEvent(playerCore()->constantString(kPlayerStrSoundComplete), EventBubbles::No, EventCancelable::No);
}

// Asks the Sound's handlers for samples until the source is nearly full, the handlers end the
// sound, or the event limit is reached. Script errors are reported here and do not reach the
// mixer's tick.
void SoundChannelObject::refillGenerated() {
    GeneratedSoundSource* source = generatedSourceOf(channel_);
    SoundObject* sound = sound_.get();
    if (!source || !sound || source->finished())
        return;
    PlayerVMCore* core = playerCore();
    SoundMixerCore* mixer = existingAudioOutput();
    // Frames the output holds across its buffers, handed to append() with the samples; 8192 stands
    // in when there is no output.
    int32_t minimum = mixer ? mixer->framesPerBuffer() * mixer->bufferCount() : 8192;
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        for (int32_t events = 0; events < kMaxEventsPerRefill; ++events) {
            // Stops while there is still room for one event of the largest size, so an append does
            // not outgrow the ring.
            if (source->availableFrames() >= source->capacity() - source->largestEvent())
                break;
            ByteArrayObject* data = sound->sampleData();
            if (!data)
                break;
            // The same array may serve several events; rewinding makes the position after delivery
            // equal to what this event wrote.
            data->bytes().setPosition(0);
            String* type = core->constantString(kPlayerStrSampleData);
            ScriptValue args[6] = {kNullObject,
                                   stringToValue(type),
                                   kFalseValue,
                                   kFalseValue,
                                   core->doubleToValue(double(source->position())),
                                   data->toValue()};
            // args[0] is the receiver's slot, so six values make five arguments. The type is
            // filled in again because delivery chooses the name it passes.
            deliverGuarded(sound, type, DeliveryForm::WithPath, nullptr, [&](String* t) {
                args[1] = stringToValue(t);
                return constructPlayerEvent(sound, kPlayerSampleDataEvent, args, 5);
            });
            // A handler stopped the channel.
            if (!sound_.get() || generatedSourceOf(channel_) != source)
                break;
            uint32_t written = data->bytes().position();
            // A frame is two 4-byte floats, so 16384 bytes are 2048 frames, and 16380 bytes are
            // refused for ending inside a frame. Marking the source finished before raising keeps
            // later ticks from asking the same handler again.
            if (written % 8 != 0 || data->bytes().length() > kMaxEventBytes) {
                source->markFinished();
                core->raisePlayerError(toplevel()->builtinClass(kClassRangeError), kErrorInvalidParameter);
            }
            if (written > 0) {
                std::vector<float> samples(written / 4);
                ByteArrayCore& in = data->bytes();
                in.setPosition(0);
                for (float& s : samples)
                    s = float(in.readFloat());
                source->append(samples.data(), int32_t(written / 8), minimum);
                withSoundLock([&] { sound->coreSound().buffering = false; });
            }
            // A short event is the handler's way to end the sound. What it wrote has been queued
            // above and still counts; writing nothing ends the sound too.
            if (written < uint32_t(GeneratedSoundSource::kMinimumEventFrames) * 8) {
                source->markFinished();
                break;
            }
        }
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        core->reportScriptError(frame.exception());
    }
}

// ---- class and natives ----

void* SoundChannelClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) SoundChannelClass(t);
}

SoundChannelClass::SoundChannelClass(DispatchTable* vt) : ClassClosure(vt, &SoundChannelObject::create) {
    createPrototype();
}

// The sizes make the allocator leave room for the C++ objects, with script slots starting right
// after them. They must follow the classes named here.
void nativeClass_SoundChannelClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&SoundChannelClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(SoundChannelClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(SoundChannelObject));
}

ScriptValue native_SoundChannel_get_position(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(channelOf(argv)->position());
}

ScriptValue native_SoundChannel_get_leftPeak(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(channelOf(argv)->peak(SoundChannelObject::Side::Left));
}

ScriptValue native_SoundChannel_get_rightPeak(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(channelOf(argv)->peak(SoundChannelObject::Side::Right));
}

// Script gets an object built from a copy, so changing its fields does not affect the channel
// until it is assigned back.
ScriptValue native_SoundChannel_get_soundTransform(MethodEnv* env, int32_t, ScriptValue* argv) {
    return newSoundTransform(env->toplevel(), channelOf(argv)->transform());
}

ScriptValue native_SoundChannel_set_soundTransform(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* t = isObjectValue(argv[1]) ? static_cast<SoundTransformObject*>(valuePointer(argv[1])) : nullptr;
    // Must come before t is used: a value that is not an object arrives here as null.
    static_cast<PlayerTopScope*>(env->toplevel())->checkNull(t, "soundChannel");
    channelOf(argv)->setTransform(t->toCoreTransform());
    return kUndefinedValue;
}

ScriptValue native_SoundChannel_stop(MethodEnv*, int32_t, ScriptValue* argv) {
    channelOf(argv)->stopChannel();
    return kUndefinedValue;
}

}  // namespace tuvo
