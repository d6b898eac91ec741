// Sound.id3: the ID3Info of the loaded bytes, from their ID3v1 tag and then
// the text frames of their ID3v2 tag (which replace what the ID3v1 tag
// set); every frame is also a property named by its id, and the texts of
// all COMM frames an Array "COMM".
#include <string>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/media/SoundObject.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/sound/Id3Reader.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

ScriptValue SoundObject::id3(MethodEnv* env) {
    // Comes before any tag is read, so a refused caller learns nothing from the bytes.
    checkDataAccess(env, "Sound.id3");
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    PlayerVMCore* core = playerCore();
    ClassClosure* c = scope->playerClass(kPlayerID3Info);
    ScriptValue argv[1] = {c->toValue()};
    ScriptValue info = c->construct(0, argv);
    // With no bytes loaded the caller still gets an ID3Info, with nothing filled in, and not null.
    if (!buffer_ || held_ <= 0)
        return info;
    auto set = [&](const char* name, const std::string& text) {
        scope->setPublicProperty(info, core->internStringLatin1(name),
                                 stringToValue(core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()))));
    };
    Id3v1Tag v1;
    // An ID3v1 tag is the last 128 bytes of an MP3 file, so it can be looked for only when the
    // whole file is there.
    if (sound_.complete && soundFormatCode(sound_.format) == kSoundMp3 && readId3v1(buffer_, held_, v1)) {
        set("songName", v1.songName);
        set("artist", v1.artist);
        set("album", v1.album);
        set("year", v1.year);
        set("comment", v1.comment);
        // Older ID3v1 tags have no track number; the property is then left as the class made it.
        if (!v1.track.empty())
            set("track", v1.track);
        set("genre", v1.genre);
    }
    struct Named {
        const char* id;
        const char* property;
    };
    // Frames that also have a friendly name. A TIT2 frame sets both "songName" and "TIT2".
    static const Named kNamed[] = {{"TALB", "album"},   {"TCON", "genre"}, {"TPE1", "artist"}, {"TIT2", "songName"},
                                   {"TYER", "year"},    {"TRCK", "track"}, {"COMM", "comment"}};
    Id3Reader reader(buffer_, held_);
    ArrayObject* comments = nullptr;
    std::string id, text;
    // Frames are taken in tag order, so a repeated id leaves its last text. Two COMM frames "a"
    // and "b" give comment "b" and the array ["a", "b"].
    while (reader.next(id, text)) {
        for (const Named& n : kNamed)
            if (id == n.id)
                set(n.property, text);
        if (id == "COMM") {
            if (!comments)
                comments = ArrayClass::of(scope)->createArray();
            comments->push(stringToValue(core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()))));
        } else {
            set(id.c_str(), text);
        }
    }
    // Set once after the loop, when the array is complete; without a COMM frame the property is
    // not set.
    if (comments)
        scope->setPublicProperty(info, core->internStringLatin1("COMM"), comments->toValue());
    return info;
}

ScriptValue native_Sound_get_id3(MethodEnv* env, int32_t, ScriptValue* argv) {
    return static_cast<SoundObject*>(valuePointer(argv[0]))->id3(env);
}

}  // namespace tuvo
