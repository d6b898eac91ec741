// The legacy Sound object (native class 500, object kind 9): the volume
// and pan of a clip's sounds (its stream-sound record) or of all sounds
// (the player's global sound transform), attaching an exported sound,
// loading one from a URL, starting and stopping it, its duration, byte
// counts and ID3 tags (version 1 and 2). The mixer, the event-sound channels, the
// definitions and the URL loads are the sound, movie and network
// subsystems'; this file adapts them to legacy values.
//
// A loaded sound is a movie of its own: the MP3 arrives in a sound movie
// (LegacySoundLoad.h), which holds it as the sound character 1 once it is
// complete and tells the object "onLoad" with the outcome.
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/api/display/LegacyClipContext.h"
#include "player/api/display/LegacySoundLoad.h"
#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/movie/StreamSound.h"
#include "player/movie/swf/SwfReader.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/sound/Id3Reader.h"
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
class Raz1SoundData final : public Raz1NativePeer {
public:
    ~Raz1SoundData() override { setChannel(nullptr, 0); }
    // The channel start() made last (counted), which the position reads.
    void setChannel(MixerChannel* c, uint32_t inPoint) {
        if (c)
            c->retain();
        if (channel)
            channel->release();
        channel = c;
        channelInPoint = inPoint;
    }

    std::string target;      // the controlled clip's path; empty: all sounds
    int32_t attachedId = -1;  // the attached sound's character id (1 after a load began)
    bool checkPolicyFile = false;
    LoadedSound loaded;      // the movie of a loaded sound, if any
    MixerChannel* channel = nullptr;
    uint32_t channelInPoint = 0;  // where it started, in 44.1 kHz frames
};

Raz1SoundData* dataOf(Raz1Object* o) {
    return o && o->kind() == kRaz1KindSound && o->nativeData() ? reinterpret_cast<Raz1SoundData*>(o->nativeData())
                                                              : nullptr;
}

// The clip the Sound controls: its path from the calling clip. Null for
// the global Sound; false when the path names nothing any more.
bool targetTimeline(Raz1NativeCall& call, const Raz1SoundData& data, Timeline** out) {
    *out = nullptr;
    if (data.target.empty())
        return true;
    auto* calling = static_cast<const Timeline*>(call.callingClip);
    DisplayNode* base = calling ? static_cast<DisplayNode*>(calling->node) : nullptr;
    DisplayNode* node = findTarget(call.player, base, data.target.c_str());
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
    DisplayNode* root = findTarget(player, nullptr, "_level0");
    Timeline* t = root ? static_cast<Timeline*>(root->timeline) : nullptr;
    return t ? static_cast<SwfMovie*>(t->root) : nullptr;
}

// The movie whose definitions the attached sound comes from: the loaded
// sound's, else the target clip's or the root movie's.
SwfMovie* soundMovieOf(CorePlayer* player, Timeline* target, const Raz1SoundData& data) {
    if (SwfMovie* loaded = data.loaded.movie())
        return loaded;
    return movieOf(player, target);
}

CharacterDef* attachedSound(CorePlayer* player, Timeline* target, const Raz1SoundData& data) {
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
            std::memcpy(parts, streamSoundState(*target_)->transform, sizeof parts);
        } else {
            const CoreSoundTransform& g = soundStateOf(player_).globalTransform;
            int32_t global[5] = {g.volume, g.leftToLeft, g.rightToLeft, g.leftToRight, g.rightToRight};
            std::memcpy(parts, global, sizeof parts);
        }
    }
    void store() {
        if (target_)
            std::memcpy(streamSoundState(*target_)->transform, parts, sizeof parts);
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

// The context of what a Sound's transform and sounds belong to: the
// target clip's legacy object's (its movie's), else the root movie's; none
// for a loaded sound (its movie has no object of its own).
SecurityContext* ownerContext(CorePlayer* player, Timeline* target, const Raz1SoundData& data) {
    if (data.loaded.movie())
        return nullptr;
    Timeline* owner = target;
    if (!owner) {
        DisplayNode* root = findTarget(player, nullptr, "_level0");
        owner = root ? static_cast<Timeline*>(root->timeline) : nullptr;
    }
    return legacyClipContext(owner);
}

// Whether the running content may reach what the Sound controls; a denial
// goes to the debugger.
bool mayControl(CorePlayer* player, Timeline* target, const Raz1SoundData& data) {
    SecurityContext* caller = player->contentContexts().currentContext();
    SecurityContext* owner = ownerContext(player, target, data);
    if (mayAccess(caller, owner))
        return true;
    player->security().notifyDebuggerOfViolation(caller->effectiveUrl().text(), owner->effectiveUrl().text(), 0);
    return false;
}

void construct(Raz1NativeCall& call, Raz1Object* self) {
    if (!call.isConstruct || !self || !self->isPlainObject())
        return;
    auto* data = new Raz1SoundData;
    if (call.argc >= 1 && !call.args[0].isNullOrUndefined()) {
        OwnedCString path(call.player->raz1()->toCString(call.args[0]));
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
        OwnedCString text(player->raz1()->toCString(call.args[0]));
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
        stopStreamSound(*target);
        mixer->stopChannelsOfLegacyOwner(target);
        return;
    }
    SecurityContext* caller = player->contentContexts().currentContext();
    mixer->stopAccessibleChannels(player, [&](const void* starter) { return mayAccess(caller, starter); });
}

void start(Raz1NativeCall& call, Timeline* target, Raz1SoundData& data) {
    CorePlayer* player = call.player;
    CharacterDef* def = attachedSound(player, target, data);
    SoundMixerCore* mixer = mixerOf(player);
    if (!def || !mixer)
        return;
    double offsetSeconds = call.argc >= 1 ? player->raz1()->toNumber(call.args[0]) : 0;
    int32_t loops = call.argc >= 2 ? player->raz1()->toInteger(call.args[1]) : 0;
    SoundInfo info;
    if (offsetSeconds > 0)
        info.inPoint = uint32_t(std::min(offsetSeconds * 44100, 4294967295.0));
    info.loopCount = uint16_t(std::clamp(loops, 0, 65535));
    SwfMovie* movie = soundMovieOf(player, target, data);
    Timeline* owner = target ? target : static_cast<Timeline*>(movie);
    MixerChannel* channel = newEventSoundChannel(player, def, info, owner, owner);
    mixer->addChannel(channel, movie ? movie->swfVersion() : player->runningSwfVersion());
    data.setChannel(channel, info.inPoint);
    channel->release();
}

// A sound definition's samples at 44.1 kHz: its own at the rate of its
// format (codes 0 to 3: 5.5, 11, 22 and 44 kHz).
int64_t samples44(const CharacterDef* def) {
    static const int32_t kShifts[] = {3, 2, 1, 0};
    return int64_t(def->payload.sound.sampleCount) << kShifts[(def->payload.sound.format >> 2) & 3];
}

// Milliseconds of a sound definition, rounded.
double durationOf(const CharacterDef* def) { return double(int64_t(double(samples44(def)) * 1000 / 44100 + 0.5)); }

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

// Milliseconds into an event sound its last start has played: where it
// started and what its channel played since, within one pass of the sound
// (a looping sound starts again), rounded; 0 before a start.
double eventPosition(const CharacterDef* def, const Raz1SoundData& data) {
    if (!data.channel)
        return 0;
    int64_t length = samples44(def);
    int64_t at = int64_t(data.channelInPoint) + data.channel->playedFrames();
    if (length > 0 && at > length)
        at = data.channel->listed() ? at % length : length;
    return double(int64_t(double(at) / 44.1 + 0.5));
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

// Whether the sound is MP3 data of at least 128 bytes (the only kind whose
// tags are read).
bool isTaggableMp3(const CharacterDef* def) {
    constexpr uint32_t kMp3 = 2;
    return def && soundFormatCode(def->payload.sound.format) == kMp3 && def->payload.sound.dataLength >= 128 &&
           def->payload.sound.data;
}

// The ID3 version 1 block of the attached sound (its data's last 128
// bytes), or null.
const uint8_t* id3v1Block(const CharacterDef* def) {
    if (!isTaggableMp3(def))
        return nullptr;
    const uint8_t* tag = def->payload.sound.data + def->payload.sound.dataLength - 128;
    return std::memcmp(tag, "TAG", 3) == 0 ? tag : nullptr;
}

// The members of a version 1 block.
void addId3v1(Raz1Object* o, const uint8_t* tag) {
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
}

// The frames of a version 2 tag (major version 3 or 4) as members: the
// common ones also under their legacy names, every comment in the "COMM"
// array; later frames overwrite earlier ones. False without such a tag.
bool addId3v2(CorePlayer* player, Raz1Object*& o, const uint8_t* data, int32_t length) {
    Id3Header header;
    if (parseId3Header(data, length, &header) <= 10 || header.major < 3)
        return false;
    if (!o && !(o = player->raz1()->newObject()))
        return false;
    static const std::pair<const char*, const char*> kNames[] = {{"TALB", "album"}, {"TCON", "genre"},
                                                                 {"TPE1", "artist"}, {"TIT2", "songname"},
                                                                 {"TYER", "year"}, {"TRCK", "track"}};
    Id3Reader reader(data, length);
    std::string id, text;
    while (reader.next(id, text)) {
        if (id == "COMM") {
            o->setMemberString("comment", text.c_str());
            Raz1Value list;
            if (!player->raz1()->getMemberByName(o, "COMM", &list, 0, nullptr) || !list.isObject()) {
                Raz1Object* array = player->raz1()->newArray();
                if (!array)
                    continue;
                list = Raz1Value::fromObject(array);
                o->setMemberByName("COMM", list, 0);
            }
            list.object()->push(player->raz1()->newString(text.c_str()), 0);
            continue;
        }
        for (auto [frame, name] : kNames)
            if (id == frame)
                o->setMemberString(name, text.c_str());
        o->setMemberString(id.c_str(), text.c_str());
    }
    return true;
}

void id3(Raz1NativeCall& call, Timeline* target, const Raz1SoundData& data) {
    CorePlayer* player = call.player;
    CharacterDef* def = attachedSound(player, target, data);
    const std::vector<uint8_t>* gathered = data.loaded.id3v2Tag();
    if (!def && !gathered)
        return;
    if (!mayControl(player, target, data))
        return;
    Raz1Object* o = nullptr;
    if (const uint8_t* block = id3v1Block(def)) {
        if (!(o = player->raz1()->newObject()))
            return;
        addId3v1(o, block);
    }
    if (isTaggableMp3(def))
        addId3v2(player, o, def->payload.sound.data, def->payload.sound.dataLength);
    if (gathered)
        addId3v2(player, o, gathered->data(), int32_t(gathered->size()));
    if (o)
        call.result = Raz1Value::fromObject(o);
}

void setTransform(Raz1NativeCall& call, TransformAccess& t) {
    CorePlayer* player = call.player;
    Raz1Object* o = call.argc >= 1 ? player->raz1()->toObject(call.args[0]) : nullptr;
    if (!o)
        return;
    const std::pair<const char*, Part> members[] = {{"ll", kLL}, {"lr", kLR}, {"rr", kRR}, {"rl", kRL}};
    for (auto [name, part] : members) {
        Raz1Value v;
        if (player->raz1()->getMemberByName(o, name, &v, 0, nullptr))
            t.parts[part] = player->raz1()->toInteger(v);
    }
    t.store();
}

void dispatch(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    Raz1Object* self = player->raz1()->toObject(call.thisValue);
    if (!self)
        return;
    if (call.methodNumber == kConstruct) {
        construct(call, self);
        return;
    }
    Raz1SoundData* data = dataOf(self);
    if (!data)
        return;
    Timeline* target = nullptr;
    if (!targetTimeline(call, *data, &target))
        return;
    // What the Sound controls may be beyond the running content's reach:
    // the changes are then refused, the reads still answer.
    if (call.methodNumber >= kSetPan && call.methodNumber <= kStop && !mayControl(player, target, *data))
        return;
    switch (call.methodNumber) {
    case kGetPan: {
        TransformAccess t(player, target);
        int32_t ll = t.parts[kLL], rr = t.parts[kRR];
        int32_t pan = ll == 100 ? (rr == 100 ? 0 : std::abs(rr) - 100) : 100 - std::abs(ll);
        call.result = player->raz1()->newNumber(pan);
        return;
    }
    case kGetTransform: {
        TransformAccess t(player, target);
        Raz1Object* o = player->raz1()->newObject();
        if (!o)
            return;
        player->raz1()->attachGlobalClass(o, "Object", Raz1PlayerState::ProtoLink::Visible);
        o->setMemberNumber("ll", t.parts[kLL]);
        o->setMemberNumber("lr", t.parts[kLR]);
        o->setMemberNumber("rr", t.parts[kRR]);
        o->setMemberNumber("rl", t.parts[kRL]);
        call.result = Raz1Value::fromObject(o);
        return;
    }
    case kGetVolume: call.result = player->raz1()->newNumber(TransformAccess(player, target).parts[kVolume]); return;
    case kSetPan: {
        TransformAccess t(player, target);
        t.parts[kLL] = 100;
        t.parts[kLR] = 0;
        t.parts[kRL] = 0;
        t.parts[kRR] = 100;
        if (call.argc >= 1) {
            int32_t pan = player->raz1()->toInteger(call.args[0]);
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
        t.parts[kVolume] = call.argc >= 1 ? player->raz1()->toInteger(call.args[0]) : 0;
        t.store();
        return;
    }
    case kStop: stop(call, target); return;
    case kAttachSound: {
        if (call.argc < 1)
            return;
        SwfMovie* movie = movieOf(player, target);
        OwnedCString name(player->raz1()->toCString(call.args[0]));
        CharacterDef* def = movie ? movie->findExport(name.get()) : nullptr;
        if (def && def->kind == kCharSound)
            data->attachedId = int32_t(def->id);
        return;
    }
    case kStart: start(call, target, *data); return;
    case kGetDuration:
        if (CharacterDef* def = attachedSound(player, target, *data))
            call.result = player->raz1()->newNumber(durationOf(def));
        else if (SwfMovie* movie = data->loaded.movie(); movie && movie->contentKind == kContentMp3Stream)
            call.result = player->raz1()->newNumber(streamedDuration(movie));
        return;
    case kGetPosition:
        if (SwfMovie* movie = data->loaded.movie(); movie && movie->contentKind == kContentMp3Stream)
            call.result = player->raz1()->newNumber(streamedPosition(movie));
        else if (CharacterDef* def = attachedSound(player, target, *data))
            call.result = player->raz1()->newNumber(eventPosition(def, *data));
        return;
    case kLoadSound: {
        if (call.argc < 1)
            return;
        OwnedCString url(player->raz1()->toCString(call.args[0]));
        bool streaming = call.argc == 2 && call.args[1].isBoolean() && call.args[1].booleanValue();
        data->attachedId = 1;
        data->loaded.openSoundRequest(player, self, url.get(), streaming, data->checkPolicyFile);
        return;
    }
    case kGetBytesLoaded:
        if (SwfMovie* movie = data->loaded.movie())
            call.result = player->raz1()->newNumber(double(movie->totalReceived));
        return;
    case kGetBytesTotal:
        if (SwfMovie* movie = data->loaded.movie(); movie && movie->expectedLength > 0)
            call.result = player->raz1()->newNumber(double(movie->expectedLength));
        return;
    case kAreSoundsInaccessible: {
        SoundMixerCore* mixer = mixerOf(player);
        SecurityContext* caller = player->contentContexts().currentContext();
        call.result = Raz1Value::fromBool(
            mixer && mixer->hasInaccessibleChannel([&](const void* starter) { return mayAccess(caller, starter); }));
        return;
    }
    case kGetCheckPolicyFile: call.result = Raz1Value::fromBool(data->checkPolicyFile); return;
    case kSetCheckPolicyFile:
        if (call.argc >= 1)
            data->checkPolicyFile = player->raz1()->toBoolean(call.args[0]);
        return;
    case kGetId3: id3(call, target, *data); return;
    default:
        // The duration and position setters only read.
        return;
    }
}

}  // namespace Raz1SoundNatives

}  // namespace tuvo
