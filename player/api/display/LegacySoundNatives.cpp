// The legacy Sound object (native class 500, object kind 9): the volume
// and pan of a clip's sounds (its stream-sound record) or of all sounds
// (the player's global sound transform), attaching an exported sound,
// loading one from a URL, starting and stopping it, its duration, byte
// counts and ID3 version 1 tags. The mixer, the event-sound channels, the
// definitions and the URL loads are the sound, movie and network
// subsystems'; this file adapts them to legacy values.
//
// A loaded sound is a movie of its own: the MP3 arrives in a sound movie
// (LegacySoundLoad.h), which holds it as the sound character 1 once it is
// complete and tells the object "onLoad" with the outcome.
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/movie/StreamSound.h"
#include "player/movie/SwfMovie.h"
#include "player/movie/Timeline.h"
#include "player/movie/swf/SwfReader.h"
#include "player/api/display/LegacySoundLoad.h"
#include "player/security/SecurityContext.h"
#include "player/sound/MixerChannel.h"
#include "player/sound/PlayerSoundState.h"
#include "player/sound/SoundMixerCore.h"

namespace tuvo {

namespace Raz1SoundNatives {

enum SoundMethod : uintptr_t {
    kGetPan = 0,
    kGetTransform = 1,
    kGetVolume = 2,
    kSetPan = 3,
    kSetTransform = 4,
    kSetVolume = 5,
    kStop = 6,
    kAttachSound = 7,
    kStart = 8,
    kGetDuration = 9,
    kSetDuration = 10,
    kGetPosition = 11,
    kSetPosition = 12,
    kLoadSound = 13,
    kGetBytesLoaded = 14,
    kGetBytesTotal = 15,
    kAreSoundsInaccessible = 16,
    kConstruct = 17,
    kGetCheckPolicyFile = 18,
    kSetCheckPolicyFile = 19,
    kGetId3 = 32,
};

// The five parts of a sound transform, in the mixer's order.
enum Part : int32_t { kVolume = 0, kLL = 1, kLR = 2, kRL = 3, kRR = 4 };

// The native data of a Sound object.
class SoundData final : public Raz1NativePeer {
public:
    std::string target;      // the controlled clip's path; empty: all sounds
    int32_t attachedId = -1;  // the attached sound's character id (1 after a load began)
    bool checkPolicyFile = false;
    LoadedSound loaded;      // the movie of a loaded sound, if any
};

SoundData* dataOf(Raz1Object* o) {
    return o && o->kind() == kRaz1KindSound && o->nativeData() ? reinterpret_cast<SoundData*>(o->nativeData())
                                                              : nullptr;
}

// The clip the Sound controls: its path from the calling clip. Null for
// the global Sound; false when the path names nothing any more.
bool targetTimeline(Raz1NativeCall& call, const SoundData& data, Timeline** out) {
    *out = nullptr;
    if (data.target.empty())
        return true;
    auto* calling = static_cast<const Timeline*>(call.callingClip);
    DisplayNode* base = calling ? static_cast<DisplayNode*>(calling->node) : nullptr;
    DisplayNode* node = resolveClipPath(call.player, base, data.target.c_str());
    Timeline* t = node ? static_cast<Timeline*>(node->timeline) : nullptr;
    if (!t || t->node != node)
        return false;
    *out = t;
    return true;
}

// The movie whose definitions the Sound uses: the target clip's, else the
// root movie's.
SwfMovie* movieOf(CorePlayer* player, Timeline* target) {
    if (target && target->root)
        return target->root;
    DisplayNode* root = resolveClipPath(player, nullptr, "_level0");
    Timeline* t = root ? static_cast<Timeline*>(root->timeline) : nullptr;
    return t ? static_cast<SwfMovie*>(t->root) : nullptr;
}

// The movie whose definitions the attached sound comes from: the loaded
// sound's, else the target clip's or the root movie's.
SwfMovie* soundMovieOf(CorePlayer* player, Timeline* target, const SoundData& data) {
    if (SwfMovie* loaded = data.loaded.movie())
        return loaded;
    return movieOf(player, target);
}

CharacterDef* attachedSound(CorePlayer* player, Timeline* target, const SoundData& data) {
    SwfMovie* movie = data.attachedId >= 0 ? soundMovieOf(player, target, data) : nullptr;
    CharacterDef* def = movie ? movie->findCharacter(uint16_t(data.attachedId)) : nullptr;
    return def && def->kind == kCharSound ? def : nullptr;
}

// The transform a call reads and writes: the target clip's stream-sound
// record or the player's global transform, copied in and out.
class TransformAccess {
public:
    TransformAccess(CorePlayer* player, Timeline* target) : player_(player), target_(target) {
        if (target_) {
            std::memcpy(parts, target_->streamSoundState()->transform, sizeof parts);
        } else {
            const CoreSoundTransform& g = soundStateOf(player_).globalTransform;
            int32_t global[5] = {g.volume, g.leftToLeft, g.rightToLeft, g.leftToRight, g.rightToRight};
            std::memcpy(parts, global, sizeof parts);
        }
    }
    void store() {
        if (target_)
            std::memcpy(target_->streamSoundState()->transform, parts, sizeof parts);
        else
            soundStateOf(player_).globalTransform = CoreSoundTransform::fromParts(parts);
    }
    int32_t parts[5];

private:
    CorePlayer* player_;
    Timeline* target_;
};

bool mayAccess(SecurityContext* caller, const void* other) {
    auto* o = static_cast<SecurityContext*>(const_cast<void*>(other));
    return !o || !caller || o == caller || SecurityContext::accessLevelTo(caller, o) == 1;
}

void construct(Raz1NativeCall& call, Raz1Object* self) {
    if (!call.isConstruct || !self || !self->isPlainObject())
        return;
    auto* data = new SoundData;
    if (call.argc >= 1 && !call.args[0].isNullOrUndefined()) {
        OwnedCString path(call.player->toCString(call.args[0]));
        data->target = path.get();
    }
    self->setKind(kRaz1KindSound);
    self->setNativeData(reinterpret_cast<uintptr_t>(data));
    self->setNativeHandler(&releaseNativePeer);
}

void stop(Raz1NativeCall& call, Timeline* target) {
    CorePlayer* player = call.player;
    SoundMixerCore* mixer = mixerOf(player);
    if (!mixer)
        return;
    std::string name;
    if (call.argc >= 1) {
        OwnedCString text(player->toCString(call.args[0]));
        name = text.get();
    }
    if (!name.empty()) {
        // The channels of the sound exported under that name.
        SwfMovie* movie = movieOf(player, target);
        CharacterDef* def = movie ? movie->findExport(name.c_str()) : nullptr;
        if (def && def->kind == kCharSound)
            mixer->stopChannelsOf(&def->payload.sound);
        return;
    }
    if (target) {
        target->stopStreamSound();
        mixer->stopChannelsOfTimelineOwner(target);
        return;
    }
    SecurityContext* caller = player->currentContext();
    mixer->stopAllAccessible(player, [&](const void* starter) { return mayAccess(caller, starter); });
}

void start(Raz1NativeCall& call, Timeline* target, const SoundData& data) {
    CorePlayer* player = call.player;
    CharacterDef* def = attachedSound(player, target, data);
    SoundMixerCore* mixer = mixerOf(player);
    if (!def || !mixer)
        return;
    double offsetSeconds = call.argc >= 1 ? player->toNumber(call.args[0]) : 0;
    int32_t loops = call.argc >= 2 ? player->toInteger(call.args[1]) : 0;
    SoundInfo info;
    if (offsetSeconds > 0)
        info.inPoint = uint32_t(std::min(offsetSeconds * 44100, 4294967295.0));
    info.loopCount = uint16_t(std::clamp(loops, 0, 65535));
    SwfMovie* movie = soundMovieOf(player, target, data);
    Timeline* owner = target ? target : static_cast<Timeline*>(movie);
    MixerChannel* channel = newEventSoundChannel(player, def, info, owner);
    mixer->addChannel(channel, movie ? movie->swfVersion() : player->currentSwfVersion());
    channel->release();
}

// Milliseconds of a sound definition: its samples at the rate of its
// format (codes 0 to 3: 5.5, 11, 22 and 44 kHz), rounded.
double durationOf(const CharacterDef* def) {
    static const int32_t kShifts[] = {3, 2, 1, 0};
    int32_t shift = kShifts[(def->payload.sound.format >> 2) & 3];
    return double(int64_t(double(int64_t(def->payload.sound.sampleCount) << shift) * 1000 / 44100 + 0.5));
}

// Milliseconds of a streamed sound's MPEG frames so far, rounded.
double streamedDuration(const SwfMovie* movie) {
    return double(int64_t(double(movie->streamSamples44) * 1000 / 44100 + 0.5));
}

// Milliseconds of a streamed sound played: its channel's frames while it
// plays, all of it once its stream ended; never past its duration.
double streamedPosition(const SwfMovie* movie) {
    const StreamSoundState* s = movie->streamSound;
    double duration = streamedDuration(movie);
    if (!s || (!s->channel && !s->ended))
        return 0;
    if (!s->channel)
        return duration;
    double played = double(int64_t(double(s->channel->playedFrames()) * 1000 / 44100 + 0.5));
    return duration > 0 && duration < played ? duration : played;
}

// A text of an ID3 version 1 field: cut at its first zero byte, trailing
// spaces, tabs and line ends removed.
std::string id3Text(const uint8_t* bytes, size_t length) {
    size_t end = 0;
    while (end < length && bytes[end])
        ++end;
    while (end > 0 && std::strchr(" \t\n\r", bytes[end - 1]))
        --end;
    return std::string(reinterpret_cast<const char*>(bytes), end);
}

void id3(Raz1NativeCall& call, Timeline* target, const SoundData& data) {
    CorePlayer* player = call.player;
    CharacterDef* def = attachedSound(player, target, data);
    constexpr uint32_t kMp3 = 2;
    if (!def || soundFormatCode(def->payload.sound.format) != kMp3 || def->payload.sound.dataLength < 128 || !def->payload.sound.data)
        return;
    const uint8_t* tag = def->payload.sound.data + def->payload.sound.dataLength - 128;
    if (std::memcmp(tag, "TAG", 3) != 0)
        return;
    Raz1Object* o = player->newObject();
    if (!o)
        return;
    auto text = [&](const char* name, size_t from, size_t length) {
        o->setMemberString(name, id3Text(tag + from, length).c_str());
    };
    text("songname", 3, 30);
    text("artist", 33, 30);
    text("album", 63, 30);
    text("year", 93, 4);
    if (tag[125] != 0) {
        text("comment", 97, 30);
    } else {
        text("comment", 97, 28);
        o->setMemberString("track", std::to_string(tag[126]).c_str());
    }
    o->setMemberString("genre", std::to_string(tag[127]).c_str());
    call.result = Raz1Value::fromObject(o);
}

void setTransform(Raz1NativeCall& call, TransformAccess& t) {
    CorePlayer* player = call.player;
    Raz1Object* o = call.argc >= 1 ? player->toObject(call.args[0]) : nullptr;
    if (!o)
        return;
    const std::pair<const char*, Part> members[] = {{"ll", kLL}, {"lr", kLR}, {"rr", kRR}, {"rl", kRL}};
    for (auto [name, part] : members) {
        Raz1Value v;
        if (player->getMemberByName(o, name, &v, 0, nullptr))
            t.parts[part] = player->toInteger(v);
    }
    t.store();
}

}  // namespace Raz1SoundNatives

void raz1DispatchSound(Raz1NativeCall& call) {
    using namespace Raz1SoundNatives;
    CorePlayer* player = call.player;
    Raz1Object* self = player->toObject(call.thisValue);
    if (!self)
        return;
    if (call.methodNumber == kConstruct) {
        construct(call, self);
        return;
    }
    SoundData* data = dataOf(self);
    if (!data)
        return;
    Timeline* target = nullptr;
    if (!targetTimeline(call, *data, &target))
        return;
    switch (call.methodNumber) {
    case kGetPan: {
        TransformAccess t(player, target);
        int32_t ll = t.parts[kLL], rr = t.parts[kRR];
        int32_t pan = ll == 100 ? (rr == 100 ? 0 : std::abs(rr) - 100) : 100 - std::abs(ll);
        call.result = player->newNumber(pan);
        return;
    }
    case kGetTransform: {
        TransformAccess t(player, target);
        Raz1Object* o = player->newObject();
        if (!o)
            return;
        player->attachGlobalClass(o, "Object", CorePlayer::ProtoLink::Visible);
        o->setMemberNumber("ll", t.parts[kLL]);
        o->setMemberNumber("lr", t.parts[kLR]);
        o->setMemberNumber("rr", t.parts[kRR]);
        o->setMemberNumber("rl", t.parts[kRL]);
        call.result = Raz1Value::fromObject(o);
        return;
    }
    case kGetVolume: call.result = player->newNumber(TransformAccess(player, target).parts[kVolume]); return;
    case kSetPan: {
        TransformAccess t(player, target);
        t.parts[kLL] = 100;
        t.parts[kLR] = 0;
        t.parts[kRL] = 0;
        t.parts[kRR] = 100;
        if (call.argc >= 1) {
            int32_t pan = player->toInteger(call.args[0]);
            if (pan > 0)
                t.parts[kLL] = 100 - pan;
            else if (pan < 0)
                t.parts[kRR] = 100 + pan;
        }
        t.store();
        return;
    }
    case kSetTransform: {
        TransformAccess t(player, target);
        setTransform(call, t);
        return;
    }
    case kSetVolume: {
        TransformAccess t(player, target);
        t.parts[kVolume] = call.argc >= 1 ? player->toInteger(call.args[0]) : 0;
        t.store();
        return;
    }
    case kStop: stop(call, target); return;
    case kAttachSound: {
        if (call.argc < 1)
            return;
        SwfMovie* movie = movieOf(player, target);
        OwnedCString name(player->toCString(call.args[0]));
        CharacterDef* def = movie ? movie->findExport(name.get()) : nullptr;
        if (def && def->kind == kCharSound)
            data->attachedId = int32_t(def->id);
        return;
    }
    case kStart: start(call, target, *data); return;
    case kGetDuration:
        if (CharacterDef* def = attachedSound(player, target, *data))
            call.result = player->newNumber(durationOf(def));
        else if (SwfMovie* movie = data->loaded.movie(); movie && movie->contentKind == kContentMp3Stream)
            call.result = player->newNumber(streamedDuration(movie));
        return;
    case kGetPosition:
        if (SwfMovie* movie = data->loaded.movie(); movie && movie->contentKind == kContentMp3Stream)
            call.result = player->newNumber(streamedPosition(movie));
        return;
    case kLoadSound: {
        if (call.argc < 1)
            return;
        OwnedCString url(player->toCString(call.args[0]));
        bool streaming = call.argc == 2 && call.args[1].isBoolean() && call.args[1].booleanValue();
        data->attachedId = 1;
        data->loaded.start(player, self, url.get(), streaming, data->checkPolicyFile);
        return;
    }
    case kGetBytesLoaded:
        if (SwfMovie* movie = data->loaded.movie())
            call.result = player->newNumber(double(movie->totalReceived));
        return;
    case kGetBytesTotal:
        if (SwfMovie* movie = data->loaded.movie(); movie && movie->expectedLength > 0)
            call.result = player->newNumber(double(movie->expectedLength));
        return;
    case kAreSoundsInaccessible: {
        SoundMixerCore* mixer = mixerOf(player);
        SecurityContext* caller = player->currentContext();
        call.result = Raz1Value::fromBool(
            mixer && mixer->areSoundsInaccessible([&](const void* starter) { return mayAccess(caller, starter); }));
        return;
    }
    case kGetCheckPolicyFile: call.result = Raz1Value::fromBool(data->checkPolicyFile); return;
    case kSetCheckPolicyFile:
        if (call.argc >= 1)
            data->checkPolicyFile = player->toBoolean(call.args[0]);
        return;
    case kGetId3: id3(call, target, *data); return;
    default:
        // The duration and position setters only read.
        return;
    }
}

}  // namespace tuvo
