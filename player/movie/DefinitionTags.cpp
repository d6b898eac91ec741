// The definition tags: each reads what must be known at definition time,
// registers a character in the root movie's dictionary, and records where
// the rest of the definition lies in the movie's data.

#include <algorithm>
#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/movie/TimelineTags.h"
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
    // The reader's error state is tested before newCharacter, so a record too short for its id
    // registers nothing. With a duplicate id the first definition stands and callers must return
    // on null.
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
    // The definition points into the reader's buffer and copies nothing, so that buffer has to
    // outlive the character. Positions index this buffer, while filePosition adds the timeline's
    // fileOffset.
    const uint8_t* base = r.data();
    def->data = base + position;
    def->dataLength = r.end - position;
    def->filePosition = position + t.fileOffset;
    // A header that ran past the record gives a negative length: position 120 with end 118 gives
    // -2, which becomes 0 and raises the reader's error. Callers that care must test that error,
    // since nothing is returned.
    if (def->dataLength < 0) {
        def->dataLength = 0;
        r.error = 1;
    }
}

void setBody(Timeline& t, CharacterDef* def, int32_t position) { setBody(t, def, position, t.reader); }

// Finds an already defined character for a record that adds to it. An unknown id, a short record
// or a character of another kind gives null, so such a record has no effect if it comes before its
// definition.
CharacterDef* lookUp(Timeline& t, uint32_t kind) {
    SwfMovie* movie = t.root;
    uint16_t id = static_cast<uint16_t>(t.reader.readU16());
    CharacterDef* def = movie && !t.reader.error ? movie->findCharacter(id) : nullptr;
    return def && def->kind == kind ? def : nullptr;
}

}  // namespace

// The bounds are read now so that the size is known without parsing the shape; styles and edges
// stay unread in the body. Shape records other than DefineShape4 carry no edge bounds, so these
// start as a copy of the bounds and are overwritten just for that tag.
void defineShape(Timeline& t) {
    CharacterDef* def = defineStep(t, kCharShape);
    if (!def)
        return;
    t.reader.readRect(def->bounds);
    def->edgeBounds = def->bounds;
    if (t.reader.tagCode == kTagDefineShape4) {
        t.reader.readRect(def->edgeBounds);
        def->payload.shape.shapeFlags = static_cast<uint8_t>(t.reader.readU8());
    }
    setBody(t, def, t.reader.position);
}

void defineMorphShape(Timeline& t) {
    CharacterDef* def = defineStep(t, kCharMorphShape);
    if (!def)
        return;
    // The read order follows the record: start bounds, end bounds, and for DefineMorphShape2 start
    // edge bounds, end edge bounds and flags. Each edge rectangle falls back to the matching
    // bounds when the tag has none.
    t.reader.readRect(def->bounds);
    def->edgeBounds = def->bounds;
    t.reader.readRect(def->payload.morph.endBounds);
    def->payload.morph.endEdgeBounds = def->payload.morph.endBounds;
    if (t.reader.tagCode == kTagDefineMorphShape2) {
        t.reader.readRect(def->edgeBounds);
        t.reader.readRect(def->payload.morph.endEdgeBounds);
        def->payload.morph.morphFlags = static_cast<uint8_t>(t.reader.readU8());
    }
    setBody(t, def, t.reader.position);
}

void defineBitmap(Timeline& t) {
    CharacterDef* def = defineStep(t, kCharBitmap);
    if (!def)
        return;
    // The decoder reads the whole record, header included: its data starts
    // at the record's first byte, whichever header form it has.
    if (t.reader.end - t.reader.position < 8)
        t.reader.error = 1;
    // The length therefore counts the header as well: with tagStart 100 and end 156 the body is 56
    // bytes. A record that is too short still gets its body set, and the raised error is what
    // marks it.
    setBody(t, def, t.reader.tagStart);
}

void jpegTables(Timeline& t) {
    SwfMovie* movie = t.root;
    // The first tables record wins; a repeated one is ignored. The pointer itself serves as the
    // mark that tables were seen.
    if (!movie || movie->jpegTablesData)
        return;
    movie->jpegTablesData = t.reader.data() + t.reader.position;
    movie->jpegTablesLength = t.reader.end - t.reader.position;
}

void defineButton(Timeline& t) {
    CharacterDef* def = defineStep(t, kCharButton);
    if (!def)
        return;
    // The track flags byte exists in DefineButton2 alone. Reading it for the older tag would take
    // the first byte of the button's records and shift the body by one.
    if (t.reader.tagCode == kTagDefineButton2)
        def->payload.button.trackFlags = static_cast<uint8_t>(t.reader.readU8());
    setBody(t, def, t.reader.position);
}

// Attaches sounds or a color transform to a button defined earlier. The two are kept unparsed in
// separate fields, and for each the first record wins.
void defineButtonExtra(Timeline& t) {
    CharacterDef* def = lookUp(t, kCharButton);
    if (!def)
        return;
    const uint8_t* rest = t.reader.data() + t.reader.position;
    uint32_t length = static_cast<uint32_t>(t.reader.end - t.reader.position);
    if (t.reader.tagCode == kTagDefineButtonSound) {
        if (!def->payload.button.soundData) {
            def->payload.button.soundData = rest;
            def->payload.button.soundLength = length;
        }
    } else if (!def->payload.button.cxformData) {
        def->payload.button.cxformData = rest;
        def->payload.button.cxformLength = length;
    }
}

void csmTextSettings(Timeline& t) {
    SwfMovie* movie = t.root;
    uint16_t id = static_cast<uint16_t>(t.reader.readU16());
    CharacterDef* def = movie && !t.reader.error ? movie->findCharacter(id) : nullptr;
    // Both static and edit text take these settings, which is why lookUp, which matches a single
    // kind, is not used. A later record replaces an earlier one.
    if (!def || (def->kind != kCharStaticText && def->kind != kCharEditText))
        return;
    def->payload.text.csmData = t.reader.data() + t.reader.position;
    def->payload.text.csmLength = static_cast<uint32_t>(t.reader.end - t.reader.position);
}

void defineText(Timeline& t) {
    CharacterDef* def = defineStep(t, kCharStaticText);
    if (!def)
        return;
    t.reader.readRect(def->bounds);
    def->edgeBounds = def->bounds;
    setBody(t, def, t.reader.position);
}

void defineEditText(Timeline& t) {
    CharacterDef* def = defineStep(t, kCharEditText);
    if (!def)
        return;
    t.reader.readRect(def->bounds);
    def->edgeBounds = def->bounds;
    // The body has to be set first, because the device font test below reads the flags from
    // def->data and relies on dataLength to know that two bytes are there.
    setBody(t, def, t.reader.position);
    // The second flags byte's UseOutlines bit clear: device fonts show.
    if (def->dataLength >= 2 && !(def->data[1] & 0x01) && t.displayList)
        t.displayList->markDeviceFontText();
}

// Registers a sound and works out its playable length. The reader is a parameter because a stream
// sound's read-ahead uses its own, so reads, positions and the error state must go through r and
// not t.reader.
void defineSound(Timeline& t, SwfReader& r) {
    CharacterDef* def = defineStep(t, kCharSound, r);
    if (!def)
        return;
    CoreSound& s = def->payload.sound;
    resetCoreSound(s);
    s.ownerKey = def;
    s.format = r.readU8();
    uint32_t count = r.readU32();
    // The unsigned count is clamped to fit the signed field: 0xFFFFFFFF becomes 2147483647 and not
    // -1.
    s.sampleCount = int32_t(std::min<uint32_t>(count, INT32_MAX));
    uint32_t compression = s.code();
    // Compression codes 9, 10 and those from 12 up are refused. The character is already in the
    // dictionary by now, so it is destroyed again, and neither def nor s may be used after that.
    if (compression >= 12 || compression == 9 || compression == 10) {
        t.root->freeCharacter(def->id, SwfMovie::FreeMode::Destroy);
        return;
    }
    // MP3 data starts with a signed 16-bit sample offset. It is taken off before setBody, so the
    // body begins at the MP3 frames.
    if (compression == kSoundMp3)
        s.seekSamples = r.readS16();
    setBody(t, def, r.position, r);
    s.data = def->data;
    s.dataLength = int32_t(def->dataLength);
    s.dataBase = r.data();
    // Length and duration are worked out just for a body that fits. The length comes first because
    // it can change the sample count the duration uses: 22050 samples at 44100 Hz give 500 ms. The
    // factor 1000.0 keeps the product in floating point, where an int32 product would overflow
    // above 2147483 samples.
    if (r.error) {
        tuvo::failContent(t.player, r.tagCode, r.tagStart + t.fileOffset);
    } else {
        // The count never promises frames the data does not hold.
        computeSoundLength(s);
        // Milliseconds of the samples at the format's rate.
        s.duration = s.sampleCount * 1000.0 / soundRate(s.format);
    }
    s.isStream = r.tagCode == kTagSoundFile;
}

void defineSprite(Timeline& t) {
    CharacterDef* def = defineStep(t, kCharSprite);
    if (!def)
        return;
    def->payload.sprite.frameCount = static_cast<uint16_t>(t.reader.readU16());
    setBody(t, def, t.reader.position);
    // Copied after setBody, so it holds the clamped length and is 0, not a huge unsigned number,
    // when the record is cut short.
    def->payload.sprite.bodyLength = static_cast<uint32_t>(def->dataLength);
    def->payload.sprite.initActionsDone = 0;
}

void defineVideoStream(Timeline& t) {
    CharacterDef* def = defineStep(t, kCharVideo);
    if (!def)
        return;
    def->bounds = {0, 0, 0, 0};
    uint16_t frames = static_cast<uint16_t>(t.reader.readU16());
    def->payload.video.frameCount = frames;
    // No frame has this index: the count is at most 65535, so the highest index is 65534.
    def->payload.video.lastDecodedFrame = 0xffff;
    // The record gives the size in pixels and bounds are in twips, 20 to a pixel: a width of 320
    // becomes 6400. The largest width, 65535, gives 1310700, which fits easily.
    def->bounds.xmax = static_cast<int32_t>(t.reader.readU16()) * 20;
    def->bounds.ymax = static_cast<int32_t>(t.reader.readU16()) * 20;
    // The lowest flag bit is stored as 0 whatever the record says, so 0x0B is kept as 0x0A.
    def->payload.video.videoFlags = static_cast<uint8_t>(t.reader.readU8() & ~1u);
    def->payload.video.codec = static_cast<uint8_t>(t.reader.readU8());
    def->edgeBounds = def->bounds;
    // One data pointer and one length per frame, zeroed so that a frame whose record has not
    // arrived has a null pointer. A stream of 0 frames gets no tables, and videoFrame then ignores
    // records for it.
    if (frames) {
        def->payload.video.frameData =
            static_cast<const uint8_t**>(systemMalloc(checkedSizeMultiply(frames, sizeof(uint8_t*)), SystemZero));
        def->payload.video.frameLengths =
            static_cast<uint32_t*>(systemMalloc(checkedSizeMultiply(frames, sizeof(uint32_t)), SystemZero));
    }
    setBody(t, def, t.reader.position);
}

void videoFrame(Timeline& t) {
    SwfMovie* movie = t.root;
    uint16_t id = static_cast<uint16_t>(t.reader.readU16());
    CharacterDef* def = movie && !t.reader.error ? movie->findCharacter(id) : nullptr;
    if (!def || def->kind != kCharVideo || def->payload.video.frameCount == 0 || !def->payload.video.frameData)
        return;
    // The remainder keeps the index inside the tables: frame 12 of a 10-frame stream lands in slot
    // 2. The zero count is ruled out above, as it would divide by zero. A second record for a slot
    // replaces the first.
    uint32_t frame = t.reader.readU16() % def->payload.video.frameCount;
    def->payload.video.frameData[frame] = t.reader.data() + t.reader.position;
    def->payload.video.frameLengths[frame] = static_cast<uint32_t>(t.reader.end - t.reader.position);
}

void defineBinaryData(Timeline& t) {
    SwfMovie* movie = t.root;
    uint16_t id = static_cast<uint16_t>(t.reader.readU16());
    // Four reserved bytes lie between the id and the data, so defineStep does not fit here. They
    // are skipped before registration: a record too short for them defines no character. A 10-byte
    // record body leaves 4 bytes of data.
    t.reader.skipBytes(4);
    if (t.reader.error || !movie)
        return;
    CharacterDef* def = movie->newCharacter(id);
    if (!def)
        return;
    def->kind = kCharBinaryData;
    def->tagCode = static_cast<uint16_t>(t.reader.tagCode);
    setBody(t, def, t.reader.position);
}

void defineScalingGrid(Timeline& t) {
    SwfMovie* movie = t.root;
    uint16_t id = static_cast<uint16_t>(t.reader.readU16());
    // The kind is not checked, so the grid is stored on whatever character has the id. The
    // rectangle stays unparsed, and a later record replaces it.
    CharacterDef* def = movie && !t.reader.error ? movie->findCharacter(id) : nullptr;
    if (!def)
        return;
    def->scalingGrid = t.reader.data() + t.reader.position;
    def->scalingGridLength = static_cast<uint32_t>(t.reader.end - t.reader.position);
}

}  // namespace tuvo
