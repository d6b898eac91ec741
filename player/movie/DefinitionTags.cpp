// The definition tags: each reads what must be known at definition time,
// registers a character in the root movie's dictionary, and records where
// the rest of the definition lies in the movie's data.

#include <algorithm>
#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovie.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// The define step: the id, a new definition in the root movie (null when
// the id is defined already: the record is skipped). The reader is the
// timeline's, or the stream sound's read-ahead.
CharacterDef* defineStep(Timeline& t, uint32_t kind, SwfReader& r) {
    SwfMovie* movie = t.root;
    uint16_t id = static_cast<uint16_t>(r.readU16());
    if (r.error || !movie)
        return nullptr;
    CharacterDef* def = movie->newCharacter(id);
    if (!def)
        return nullptr;
    def->kind = kind;
    def->tagCode = static_cast<uint16_t>(r.tagCode);
    return def;
}

CharacterDef* defineStep(Timeline& t, uint32_t kind) { return defineStep(t, kind, t.reader); }

// The body from `position` to the record's end.
void setBody(Timeline& t, CharacterDef* def, int32_t position, SwfReader& r) {
    const uint8_t* base = r.data();
    def->data = base + position;
    def->dataLength = r.end - position;
    def->filePosition = position + t.fileOffset;
    if (def->dataLength < 0) {
        def->dataLength = 0;
        r.error = 1;
    }
}

void setBody(Timeline& t, CharacterDef* def, int32_t position) { setBody(t, def, position, t.reader); }

CharacterDef* lookUp(Timeline& t, uint32_t kind) {
    SwfMovie* movie = t.root;
    uint16_t id = static_cast<uint16_t>(t.reader.readU16());
    CharacterDef* def = movie && !t.reader.error ? movie->findCharacter(id) : nullptr;
    return def && def->kind == kind ? def : nullptr;
}

}  // namespace

void Timeline::defineShape() {
    CharacterDef* def = defineStep(*this, kCharShape);
    if (!def)
        return;
    reader.readRect(def->bounds);
    def->edgeBounds = def->bounds;
    if (reader.tagCode == kTagDefineShape4) {
        reader.readRect(def->edgeBounds);
        def->payload.shape.shapeFlags = static_cast<uint8_t>(reader.readU8());
    }
    setBody(*this, def, reader.position);
}

void Timeline::defineMorphShape() {
    CharacterDef* def = defineStep(*this, kCharMorphShape);
    if (!def)
        return;
    reader.readRect(def->bounds);
    def->edgeBounds = def->bounds;
    reader.readRect(def->payload.morph.endBounds);
    def->payload.morph.endEdgeBounds = def->payload.morph.endBounds;
    if (reader.tagCode == kTagDefineMorphShape2) {
        reader.readRect(def->edgeBounds);
        reader.readRect(def->payload.morph.endEdgeBounds);
        def->payload.morph.morphFlags = static_cast<uint8_t>(reader.readU8());
    }
    setBody(*this, def, reader.position);
}

void Timeline::defineBitmap() {
    CharacterDef* def = defineStep(*this, kCharBitmap);
    if (!def)
        return;
    // The decoder reads the whole record, header included: its data starts
    // at the record's first byte, whichever header form it has.
    if (reader.end - reader.position < 8)
        reader.error = 1;
    setBody(*this, def, reader.tagStart);
}

void Timeline::jpegTables() {
    SwfMovie* movie = root;
    if (!movie || movie->jpegTablesData)
        return;
    movie->jpegTablesData = reader.data() + reader.position;
    movie->jpegTablesLength = reader.end - reader.position;
}

void Timeline::defineButton() {
    CharacterDef* def = defineStep(*this, kCharButton);
    if (!def)
        return;
    if (reader.tagCode == kTagDefineButton2)
        def->payload.button.trackFlags = static_cast<uint8_t>(reader.readU8());
    setBody(*this, def, reader.position);
}

void Timeline::defineButtonExtra() {
    CharacterDef* def = lookUp(*this, kCharButton);
    if (!def)
        return;
    const uint8_t* rest = reader.data() + reader.position;
    uint32_t length = static_cast<uint32_t>(reader.end - reader.position);
    if (reader.tagCode == kTagDefineButtonSound) {
        if (!def->payload.button.soundData) {
            def->payload.button.soundData = rest;
            def->payload.button.soundLength = length;
        }
    } else if (!def->payload.button.cxformData) {
        def->payload.button.cxformData = rest;
        def->payload.button.cxformLength = length;
    }
}

void Timeline::csmTextSettings() {
    SwfMovie* movie = root;
    uint16_t id = static_cast<uint16_t>(reader.readU16());
    CharacterDef* def = movie && !reader.error ? movie->findCharacter(id) : nullptr;
    if (!def || (def->kind != kCharStaticText && def->kind != kCharEditText))
        return;
    def->payload.text.csmData = reader.data() + reader.position;
    def->payload.text.csmLength = static_cast<uint32_t>(reader.end - reader.position);
}

void Timeline::defineText() {
    CharacterDef* def = defineStep(*this, kCharStaticText);
    if (!def)
        return;
    reader.readRect(def->bounds);
    def->edgeBounds = def->bounds;
    setBody(*this, def, reader.position);
}

void Timeline::defineEditText() {
    CharacterDef* def = defineStep(*this, kCharEditText);
    if (!def)
        return;
    reader.readRect(def->bounds);
    def->edgeBounds = def->bounds;
    setBody(*this, def, reader.position);
    // The second flags byte's UseOutlines bit clear: device fonts show.
    if (def->dataLength >= 2 && !(def->data[1] & 0x01) && displayList)
        displayList->markDeviceFontText();
}

void Timeline::defineSound(SwfReader& r) {
    CharacterDef* def = defineStep(*this, kCharSound, r);
    if (!def)
        return;
    CoreSound& s = def->payload.sound;
    resetCoreSound(s);
    s.ownerKey = def;
    s.format = r.readU8();
    uint32_t count = r.readU32();
    s.sampleCount = int32_t(std::min<uint32_t>(count, INT32_MAX));
    uint32_t compression = s.code();
    if (compression >= 12 || compression == 9 || compression == 10) {
        root->freeCharacter(def->id, SwfMovie::FreeMode::Destroy);
        return;
    }
    if (compression == kSoundMp3)
        s.seekSamples = r.readS16();
    setBody(*this, def, r.position, r);
    s.data = def->data;
    s.dataLength = int32_t(def->dataLength);
    s.dataBase = r.data();
    if (r.error) {
        tuvo::failContent(player, r.tagCode, r.tagStart + fileOffset);
    } else {
        // The count never promises frames the data does not hold.
        computeSoundLength(s);
        // Milliseconds of the samples at the format's rate.
        s.duration = s.sampleCount * 1000.0 / soundRate(s.format);
    }
    s.isStream = r.tagCode == kTagSoundFile;
}

void Timeline::defineSprite() {
    CharacterDef* def = defineStep(*this, kCharSprite);
    if (!def)
        return;
    def->payload.sprite.frameCount = static_cast<uint16_t>(reader.readU16());
    setBody(*this, def, reader.position);
    def->payload.sprite.bodyLength = static_cast<uint32_t>(def->dataLength);
    def->payload.sprite.initActionsDone = 0;
}

void Timeline::defineVideoStream() {
    CharacterDef* def = defineStep(*this, kCharVideo);
    if (!def)
        return;
    def->bounds = {0, 0, 0, 0};
    uint16_t frames = static_cast<uint16_t>(reader.readU16());
    def->payload.video.frameCount = frames;
    def->payload.video.lastDecodedFrame = 0xffff;
    def->bounds.xmax = static_cast<int32_t>(reader.readU16()) * 20;
    def->bounds.ymax = static_cast<int32_t>(reader.readU16()) * 20;
    def->payload.video.videoFlags = static_cast<uint8_t>(reader.readU8() & ~1u);
    def->payload.video.codec = static_cast<uint8_t>(reader.readU8());
    def->edgeBounds = def->bounds;
    if (frames) {
        def->payload.video.frameData =
            static_cast<const uint8_t**>(systemMalloc(checkedSizeMultiply(frames, sizeof(uint8_t*)), SystemZero));
        def->payload.video.frameLengths =
            static_cast<uint32_t*>(systemMalloc(checkedSizeMultiply(frames, sizeof(uint32_t)), SystemZero));
    }
    setBody(*this, def, reader.position);
}

void Timeline::videoFrame() {
    SwfMovie* movie = root;
    uint16_t id = static_cast<uint16_t>(reader.readU16());
    CharacterDef* def = movie && !reader.error ? movie->findCharacter(id) : nullptr;
    if (!def || def->kind != kCharVideo || def->payload.video.frameCount == 0 || !def->payload.video.frameData)
        return;
    uint32_t frame = reader.readU16() % def->payload.video.frameCount;
    def->payload.video.frameData[frame] = reader.data() + reader.position;
    def->payload.video.frameLengths[frame] = static_cast<uint32_t>(reader.end - reader.position);
}

void Timeline::defineBinaryData() {
    SwfMovie* movie = root;
    uint16_t id = static_cast<uint16_t>(reader.readU16());
    reader.skipBytes(4);
    if (reader.error || !movie)
        return;
    CharacterDef* def = movie->newCharacter(id);
    if (!def)
        return;
    def->kind = kCharBinaryData;
    def->tagCode = static_cast<uint16_t>(reader.tagCode);
    setBody(*this, def, reader.position);
}

void Timeline::defineScalingGrid() {
    SwfMovie* movie = root;
    uint16_t id = static_cast<uint16_t>(reader.readU16());
    CharacterDef* def = movie && !reader.error ? movie->findCharacter(id) : nullptr;
    if (!def)
        return;
    def->scalingGrid = reader.data() + reader.position;
    def->scalingGridLength = static_cast<uint32_t>(reader.end - reader.position);
}

}  // namespace tuvo
