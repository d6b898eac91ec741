// The font definition tags: they fill a font definition's payload with what
// text needs before any glyph is drawn (name, style, language, glyph count,
// layout tables, kerning, alignment zones) and enter the font by name and
// style in one of the root movie's two font tables.

#include <cstring>

#include "player/fontengine/EngineBase.h"
#include "player/movie/TimelineTags.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovie.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// Bits of fontFlags as DefineFont2 and DefineFont3 write them. The DefineFontInfo tags and
// DefineFont4 arrange their flag bytes differently, so these names must not be applied to those:
// in DefineFont4, 0x04 says that font data follows.
enum FontFlags : uint8_t {
    kFontBold = 0x01,
    kFontItalic = 0x02,
    kFontWideCodes = 0x04,
    kFontWideOffsets = 0x08,
    kFontShiftJis = 0x40,
    kFontHasLayout = 0x80,
};

// The step shared by the font definition tags: registers the character and remembers the record's
// body from just after the id. Null means a short record or an id already in use. The caller sets
// def->data itself, since the glyph data starts further on.
CharacterDef* defineFont(Timeline& t) {
    SwfMovie* movie = t.root;
    uint16_t id = static_cast<uint16_t>(t.reader.readU16());
    if (t.reader.error || !movie)
        return nullptr;
    CharacterDef* def = movie->newCharacter(id);
    if (!def)
        return nullptr;
    def->kind = kCharFont;
    def->tagCode = static_cast<uint16_t>(t.reader.tagCode);
    // The starting value, kept until a DefineFontAlignZones record supplies its own hint.
    def->payload.font.csmTableHint = 1;
    def->payload.font.bodyData = t.reader.data() + t.reader.position;
    def->payload.font.bodyLength = static_cast<uint32_t>(t.reader.end - t.reader.position);
    return def;
}

// The entry after the last glyph offset: where the code table starts,
// counted from the offset table; -1 when the font's data does not hold it.
int32_t codeTableOffset(const CharacterDef* def) {
    const auto& f = def->payload.font;
    // Offsets are 4 bytes wide or 2. With 3 narrow glyphs the wanted entry is at byte 6, and the
    // data must hold at least 8 bytes.
    int64_t entry = (f.fontFlags & kFontWideOffsets) ? 4 : 2;
    int64_t at = static_cast<int64_t>(f.glyphCount) * entry;
    if (at + entry > def->dataLength)
        return -1;
    const uint8_t* p = def->data + at;
    // Bytes are joined low first. The value itself is not checked against the data: a wide offset
    // with its top bit set comes out negative, so callers must test for below 0 as well as for
    // past the end.
    return entry == 4 ? static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)
                      : static_cast<int32_t>(p[0] | p[1] << 8);
}

}  // namespace

void defineFont1(Timeline& t) {
    CharacterDef* def = defineFont(t);
    if (!def)
        return;
    // This tag states no glyph count, so the check gets 0 for both count and flags. The font has
    // no name yet either; defineFontInfo enters it when the info record comes.
    if (!t.reader.checkGlyphOffsets(0, 0)) {
        t.failContent();
        return;
    }
    def->data = t.reader.data() + t.reader.position;
    def->dataLength = t.reader.end - t.reader.position;
    def->filePosition = t.reader.position + t.fileOffset;
}

// Reads the length-prefixed name at the reader's position and enters the font in the classic
// table. For DefineFont2 and DefineFont3 the caller must have set fontFlags already, as the style
// comes from there; otherwise the flags byte, and for DefineFontInfo2 a language byte, are read
// after the name.
void registerFontName(Timeline& t, CharacterDef* def) {
    SwfMovie* movie = t.root;
    auto& f = def->payload.font;
    if (t.reader.position >= t.reader.end) {
        t.failContent();
        return;
    }
    uint32_t length = t.reader.readU8();
    int32_t nameStart = t.reader.position;
    // The sum is made in 64 bits. On an overrun the reader is moved to the end so that the caller
    // does not take name bytes for the fields that follow.
    if (static_cast<int64_t>(t.reader.position) + length > t.reader.end) {
        t.failContent();
        t.reader.position = t.reader.end;
        return;
    }
    t.reader.skipBytes(static_cast<int32_t>(length));
    const char* name = reinterpret_cast<const char*>(t.reader.data() + nameStart);
    // The name may end with a NUL inside its length.
    size_t nameLength = strnlen(name, length);
    uint8_t style;
    uint16_t code = static_cast<uint16_t>(t.reader.tagCode);
    if (code == kTagDefineFont2 || code == kTagDefineFont3) {
        // Keeps the bold, italic and Shift-JIS bits, 0x01, 0x02 and 0x40, and drops those that
        // describe table layout.
        style = f.fontFlags & 0x43;
    } else {
        // The info flags have bold at 0x02 and italic at 0x04. They are moved to the positions the
        // other branch uses, so that both kinds of font are keyed alike: flags 0x06 give style 3.
        uint32_t flags = t.reader.readU8();
        bool shiftJis = flags & 0x10;
        if (code == kTagDefineFontInfo2)
            f.languageCode = static_cast<uint8_t>(t.reader.readU8());
        else
            f.languageCode = shiftJis ? 2 : 1;
        style = static_cast<uint8_t>(((flags & 0x02) ? 1 : 0) | ((flags & 0x04) ? 2 : 0) | ((flags & 0x20) ? 0x40 : 0));
    }
    if (movie)
        movie->enterFont(SwfMovie::FontTable::Classic, style, name, nameLength, def);
}

void defineFont2(Timeline& t) {
    CharacterDef* def = defineFont(t);
    if (!def)
        return;
    auto& f = def->payload.font;
    if (t.reader.end - t.reader.position < 2) {
        tuvo::failContent(t.player, t.reader.tagCode, t.reader.tagStart + t.fileOffset);
        return;
    }
    f.fontFlags = static_cast<uint8_t>(t.reader.readU8());
    f.languageCode = static_cast<uint8_t>(t.reader.readU8());
    SwfMovie* movie = t.root;
    // For movies up to SWF 5 the language byte is not used; the language follows from the
    // Shift-JIS flag, 2 when set and 1 otherwise. In later movies a language of 0 becomes 1.
    if (movie && movie->swfVersion() <= 5)
        f.languageCode = (f.fontFlags & kFontShiftJis) ? 2 : 1;
    if (f.languageCode == 0)
        f.languageCode = 1;
    int32_t nameStart = t.reader.position;
    registerFontName(t, def);
    f.glyphCount = static_cast<uint16_t>(t.reader.readU16());
    // Distance from the name's length byte to the glyph offset table. A 5-byte name gives 1 + 5 +
    // 2 = 8, the last 2 being the glyph count.
    f.nameToTable = static_cast<uint32_t>(t.reader.position - nameStart);
    if (t.reader.error || !t.reader.checkGlyphOffsets(f.glyphCount, f.fontFlags)) {
        t.failContent();
        return;
    }
    // The data starts at the offset table because the glyph and code table offsets are counted
    // from there.
    def->data = t.reader.data() + t.reader.position;
    def->dataLength = t.reader.end - t.reader.position;
    def->filePosition = t.reader.position + t.fileOffset;
    if (!(f.fontFlags & kFontHasLayout))
        return;
    int32_t codes = codeTableOffset(def);
    if (codes < 0 || codes > def->dataLength) {
        t.failContent();
        return;
    }
    SwfReader layout;
    // Walks the layout part with a reader of its own, starting at the code table, so the
    // timeline's reader stays at the offset table. With 100 glyphs and wide codes, the bounds
    // begin 200 + 6 + 200 = 406 bytes after the code table's start.
    layout.init(def->data, codes, def->dataLength);
    layout.skipBytes(static_cast<int32_t>(f.glyphCount) * ((f.fontFlags & kFontWideCodes) ? 2 : 1));
    layout.skipBytes(6);  // ascent, descent, leading
    layout.skipBytes(static_cast<int32_t>(f.glyphCount) * 2);  // advances
    if (layout.error) {
        t.failContent();
        return;
    }
    // At least one element is allocated, so a font without glyphs still gets an array. Zeroing
    // leaves empty rectangles for glyphs the loop does not reach when the data ends early.
    f.glyphBounds = static_cast<SRECT*>(systemMalloc(checkedSizeMultiply(f.glyphCount ? f.glyphCount : 1, sizeof(SRECT)), SystemZero));
    for (uint32_t i = 0; i < f.glyphCount && layout.position < layout.end; ++i)
        layout.readRect(f.glyphBounds[i]);
    uint32_t kerningCount = layout.readU16();
    if (layout.error) {
        t.failContent();
        return;
    }
    // The map is made just when there are pairs, so a null pointer means no kerning.
    if (kerningCount) {
        f.kerning = new std::unordered_map<uint32_t, int16_t>();
        f.kerning->reserve(kerningCount);
        bool wide = f.fontFlags & kFontWideCodes;
        // A pair takes 6 bytes with wide codes and 4 with narrow ones. The list may be shorter
        // than its count: 20 narrow bytes hold 5 pairs even if 10 are announced, and that does not
        // fail the content.
        for (uint32_t i = 0; i < kerningCount && layout.end - layout.position >= (wide ? 6 : 4); ++i) {
            uint32_t a = wide ? layout.readU16() : layout.readU8();
            uint32_t b = wide ? layout.readU16() : layout.readU8();
            // The key joins both codes, the first in the upper half: 0x41 and 0x56 give
            // 0x00410056. A repeated pair keeps its last adjustment.
            int16_t adjustment = static_cast<int16_t>(layout.readS16());
            (*f.kerning)[a << 16 | b] = adjustment;
        }
    }
}

void defineFont4(Timeline& t) {
    CharacterDef* def = defineFont(t);
    if (!def)
        return;
    auto& f = def->payload.font;
    f.isFontFile = true;
    f.fontFlags = static_cast<uint8_t>(t.reader.readU8());
    const char* name = t.reader.readString();
    f.fontFileName = name;
    SwfMovie* movie = t.root;
    // Must come before strlen, which needs a real string. The movie needs no test below, since
    // defineFont returns null without one.
    if (!name || t.reader.error) {
        t.failContent();
        return;
    }
    movie->enterFont(SwfMovie::FontTable::FontFile, f.fontFlags & 3, name, std::strlen(name), def);
    // Without this bit the record just names a font and def->data is not set here.
    if (f.fontFlags & 0x04) {
        def->data = t.reader.data() + t.reader.position;
        def->dataLength = t.reader.end - t.reader.position;
        def->filePosition = t.reader.position + t.fileOffset;
    }
    // The face itself is opened when a text first draws with it.
    f.engineAllocator = defaultEngineAllocator();
}

void defineFontInfo(Timeline& t) {
    SwfMovie* movie = t.root;
    uint16_t id = static_cast<uint16_t>(t.reader.readU16());
    CharacterDef* def = movie && !t.reader.error ? movie->findCharacter(id) : nullptr;
    if (!def || def->kind != kCharFont)
        return;
    auto& f = def->payload.font;
    // Taken before registerFontName moves the reader, so the stored data begins at the name's
    // length byte. A repeated info record does not replace it, though its name is still entered.
    if (!f.infoData) {
        f.infoData = t.reader.data() + t.reader.position;
        f.infoLength = static_cast<uint32_t>(t.reader.end - t.reader.position);
    }
    f.infoTagCode = static_cast<uint16_t>(t.reader.tagCode);
    registerFontName(t, def);
}

void defineFontAlignZones(Timeline& t) {
    SwfMovie* movie = t.root;
    uint16_t id = static_cast<uint16_t>(t.reader.readU16());
    CharacterDef* def = movie && !t.reader.error ? movie->findCharacter(id) : nullptr;
    if (!def || def->kind != kCharFont)
        return;
    auto& f = def->payload.font;
    // The hint is the top two bits: 0x80 gives 2. It is read before the early return, so a
    // repeated record still updates it while the first zones stay.
    f.csmTableHint = t.reader.readU8() >> 6;
    if (f.alignZones || f.glyphCount == 0)
        return;
    int32_t codes = codeTableOffset(def);
    bool wide = f.fontFlags & kFontWideCodes;
    // Checks the whole code table once, so the loop below can index it freely: 300 wide codes need
    // 600 bytes after its start.
    if (codes < 0 || static_cast<int64_t>(codes) + f.glyphCount * (wide ? 2 : 1) > def->dataLength) {
        t.failContent();
        return;
    }
    auto* zones = new std::unordered_map<uint32_t, GlyphAlignZone>();
    zones->reserve(f.glyphCount);
    const uint8_t* codeTable = def->data + codes;
    for (uint32_t i = 0; i < f.glyphCount && !t.reader.error; ++i) {
        // Zones are keyed by character code and not by glyph index. If two glyphs share a code,
        // the later one's zone is kept.
        uint32_t code = wide ? codeTable[2 * i] | codeTable[2 * i + 1] << 8 : codeTable[i];
        GlyphAlignZone zone{0, 0, 0};
        uint32_t count = t.reader.readU8();
        // Each zone takes 4 bytes and the first two are kept. A count of 3 reads 8 bytes and skips
        // 4; a count of 1 skips 4 and leaves both zones 0. The skips keep the reader on the mask
        // byte that follows.
        if (count < 2) {
            t.reader.skipBytes(static_cast<int32_t>(count) * 4);
        } else {
            zone.zone0 = t.reader.readU32();
            zone.zone1 = t.reader.readU32();
            t.reader.skipBytes(static_cast<int32_t>(count - 2) * 4);
        }
        zone.mask = static_cast<uint8_t>(t.reader.readU8());
        (*zones)[code] = zone;
    }
    // Zones cut short take the font's glyphs with them. The glyph count of 0 also makes a further
    // zones record return early, before codeTableOffset would read through the null data.
    if (t.reader.error) {
        delete zones;
        def->data = nullptr;
        f.glyphCount = 0;
        t.failContent();
        return;
    }
    // Stored at the very end, so the font never holds a half-filled map; from here on the
    // definition holds the pointer.
    f.alignZones = zones;
}

}  // namespace tuvo
