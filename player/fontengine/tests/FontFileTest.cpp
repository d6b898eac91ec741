// Font files, character maps, metrics and names against FreeType's reading
// of the same installed fonts, and the open rules on fonts made with
// fontTools.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SFNT_NAMES_H
#include FT_ADVANCES_H

#include <gtest/gtest.h>

#include <string>

#include "player/fontengine/tests/FontTestSupport.h"

namespace tuvo {
namespace {

using namespace fonttest;

// The index picks a face inside the file and goes to both readers; it is other than 0 just for the
// second font of the collection.
struct FontCase {
    std::string path;
    long index;
};

// The collection is listed once per face, so every test looping over this list also covers a face
// that does not start at offset 0 of its file. The first call builds the collection file.
std::vector<FontCase> realFonts() {
    return {{kDejaVuSans, 0}, {kLiberationSans, 0}, {kFreeSans, 0}, {kFreeSerifBoldItalic, 0},
            {testCollectionPath(), 0}, {testCollectionPath(), 1}};
}

TEST(FontFile, EveryCodePointMapsToFreeTypesGlyph) {
    for (const FontCase& c : realFonts()) {
        SCOPED_TRACE(c.path + " #" + std::to_string(c.index));
        OpenedFont ours(readWholeFile(c.path), uint32_t(c.index));
        ASSERT_NE(ours.font, nullptr) << std::hex << ours.err;
        FreeTypeFace ft(ours.bytes, c.index);
        ASSERT_NE(ft.face, nullptr);
        // Twice: the second pass answers from the lookups the face keeps.
        int mismatches = 0;
        for (int pass = 0; pass < 2; ++pass) {
            // The range takes in surrogates and unassigned code points, where both sides have to
            // answer 0. The cap of five counts both passes together, so a font that fails badly in
            // the first pass skips the second.
            for (uint32_t cp = 0; cp <= 0x10FFFF && mismatches < 5; cp++) {
                uint32_t want = FT_Get_Char_Index(ft.face, cp);
                uint32_t got = FontFile::glyphForChar(&ours.err, ours.font, cp);
                if (want != got) {
                    ADD_FAILURE() << "pass " << pass << " U+" << std::hex << cp << ": " << got << " instead of "
                                  << want;
                    mismatches++;
                }
            }
        }
        // Checked after all lookups: a code point without a glyph is an answer of 0, not an error.
        EXPECT_EQ(ours.err, 0);
    }
}

TEST(FontFile, MetricsAgreeWithFreeType) {
    for (const FontCase& c : realFonts()) {
        SCOPED_TRACE(c.path + " #" + std::to_string(c.index));
        OpenedFont ours(readWholeFile(c.path), uint32_t(c.index));
        ASSERT_NE(ours.font, nullptr);
        // FreeType reads from ours.bytes without copying them. Locals are destroyed in reverse
        // order, so the face declared here closes before the bytes go.
        FreeTypeFace ft(ours.bytes, c.index);
        FontFile* f = ours.font;
        EXPECT_EQ(FontFile::unitsPerEm(f), ft.face->units_per_EM);
        EXPECT_EQ(FontFile::boundingBox(f).xMin, ft.face->bbox.xMin);
        EXPECT_EQ(f->yMax, ft.face->bbox.yMax);
        // These tables belong to the face and are not freed here; a null means that the font lacks
        // the table.
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft.face, FT_SFNT_OS2));
        auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft.face, FT_SFNT_HHEA));
        auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(ft.face, FT_SFNT_POST));
        ASSERT_TRUE(os2 && hhea && post);
        // The typographic values count only when the ascender lies above the descender. A table
        // with 0 and 0 takes the other branch, where the engine must agree with the pair FreeType
        // settled on.
        if (os2->sTypoAscender > os2->sTypoDescender) {
            EXPECT_EQ(f->ascender, os2->sTypoAscender);
            EXPECT_EQ(f->descender, os2->sTypoDescender);
            EXPECT_EQ(FontFile::lineMetrics(f).lineGap, os2->sTypoLineGap);
        } else {
            EXPECT_EQ(f->ascender, ft.face->ascender);
            EXPECT_EQ(f->descender, ft.face->descender);
        }
        // Compared with the raw hhea field whichever branch was taken above.
        EXPECT_EQ(FontFile::hheaDescender(f), hhea->Descender);
        EXPECT_EQ(FontFile::weightClass(f), os2->usWeightClass);
        EXPECT_EQ(FontFile::underlineMetrics(f).position, post->underlinePosition);
        EXPECT_EQ(FontFile::underlineMetrics(f).size, post->underlineThickness);
        // The post table keeps the angle as 16.16 fixed point and the engine whole degrees. The
        // shift rounds downwards: -11.5 becomes -12.
        EXPECT_EQ(f->italicAngle, int32_t(post->italicAngle >> 16));
        EXPECT_EQ(FontFile::strikeoutMetrics(f).position, os2->yStrikeoutPosition);
        // The x-height field exists in OS/2 tables from version 2 on.
        if (os2->version >= 2) {
            EXPECT_EQ(f->xHeight, os2->sxHeight);
        }
        EXPECT_EQ(FontFile::subscriptMetrics(f).yOffset, os2->ySubscriptYOffset);
        int mismatches = 0;
        // Glyphs in turn, then in reverse from what the face kept.
        for (FT_UInt i = 0; i < 2 * FT_UInt(ft.face->num_glyphs) && mismatches < 5; i++) {
            FT_UInt n = FT_UInt(ft.face->num_glyphs);
            // Walks up and back down: with n = 3, i from 0 to 5 gives glyphs 0, 1, 2, 2, 1, 0.
            FT_UInt g = i < n ? i : 2 * n - 1 - i;
            FT_Fixed advance = 0;
            // Without scaling the advance comes in font units, so the comparison can be exact.
            FT_Get_Advance(ft.face, g, FT_LOAD_NO_SCALE, &advance);
            int32_t got = FontFile::advanceWidth(&ours.err, f, g);
            if (got != advance) {
                ADD_FAILURE() << "glyph " << g << " advance " << got << " instead of " << advance;
                mismatches++;
            }
        }
        EXPECT_EQ(ours.err, 0);
        // The file name serves as the expected answer: the .otf fonts in the list hold CFF
        // outlines, the .ttf fonts and the collection TrueType ones.
        EXPECT_EQ(FontFile::hasCffOutlines(f), c.path.find(".otf") != std::string::npos);
    }
}

// base has to stay the first member: the engine passes back only its address, and collectName
// casts that to the whole struct.
struct CollectedNames {
    FontFile::FamilyNameCallback base;
    std::vector<std::u16string> names;
    int stopAfter = 1000;
};

// Returns 1 to be given more names and 0 to end the walk. With stopAfter = 1 the first name makes
// the size 1, which is not below 1, so the walk ends there. The count is in 16-bit units, not
// bytes.
int collectName(FontFile::FamilyNameCallback* self, const uint16_t* units, int32_t count, int, int) {
    auto* c = reinterpret_cast<CollectedNames*>(self);
    c->names.emplace_back(reinterpret_cast<const char16_t*>(units), size_t(count));
    return int(c->names.size()) < c->stopAfter ? 1 : 0;
}

// Finds the first record matching all four ids and returns an empty string when there is none,
// which then fails the comparison with the engine's name.
std::u16string freeTypeName(FT_Face face, FT_UShort platform, FT_UShort encoding, FT_UShort language,
                            FT_UShort id) {
    for (FT_UInt i = 0; i < FT_Get_Sfnt_Name_Count(face); i++) {
        FT_SfntName n;
        FT_Get_Sfnt_Name(face, i, &n);
        if (n.platform_id == platform && n.encoding_id == encoding && n.language_id == language && n.name_id == id) {
            std::u16string s;
            // Windows names are big-endian UTF-16: bytes 0x00 0x41 make 'A'. Testing k + 1 keeps
            // an odd last byte from being paired with one past the end.
            for (FT_UInt k = 0; k + 1 < n.string_len; k += 2) s += char16_t(n.string[k] << 8 | n.string[k + 1]);
            return s;
        }
    }
    return {};
}

TEST(FontFile, FamilyNameComesFromTheEnglishWindowsRecordFirst) {
    for (const FontCase& c : realFonts()) {
        SCOPED_TRACE(c.path);
        OpenedFont ours(readWholeFile(c.path), uint32_t(c.index));
        ASSERT_NE(ours.font, nullptr);
        FreeTypeFace ft(ours.bytes, c.index);
        // The inner braces fill the callback; stopAfter keeps its default of 1000, so the first
        // walk is meant to run to its end and return 1.
        CollectedNames collected{{collectName}, {}};
        EXPECT_EQ(FontFile::familyName(&ours.err, ours.font, &collected.base), 1);
        ASSERT_FALSE(collected.names.empty());
        // Platform 3, encoding 1, language 0x409 and name 1 select the Windows Unicode record of
        // the US English family name.
        EXPECT_EQ(collected.names[0], freeTypeName(ft.face, 3, 1, 0x409, 1));
        // Emptied first because collectName counts the names held, and the size check below must
        // see just those of the second walk.
        collected.names.clear();
        collected.stopAfter = 1;
        EXPECT_EQ(FontFile::familyName(&ours.err, ours.font, &collected.base), 0);
        EXPECT_EQ(collected.names.size(), 1u);
        EXPECT_EQ(ours.err, 0);
    }
}

TEST(FontFile, CollectionFontsOpenByIndex) {
    std::vector<uint8_t> bytes = readWholeFile(testCollectionPath());
    int32_t err = 0;
    uint32_t count = 0;
    MemoryFontSource* source =
        createMemoryFontSource(defaultEngineAllocator(), &err, bytes.data(), bytes.size(), 0, &count);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(source->isCollection);
    // Both faces share one source, in the order the script put them: Liberation Mono at 0, DejaVu
    // Serif Bold at 1.
    FontFile* mono = openFontFile(defaultEngineAllocator(), &err, &source->base, 0);
    FontFile* serif = openFontFile(defaultEngineAllocator(), &err, &source->base, 1);
    ASSERT_TRUE(mono && serif);
    EXPECT_EQ(FontFile::unitsPerEm(mono), 2048u);
    EXPECT_EQ(FontFile::weightClass(serif), 700);
    // The faces are closed before the source they were opened on is destroyed.
    FontFile::close(mono);
    FontFile::close(serif);
    source->base.destroy(&source->base);
}

TEST(FontFile, SyntheticStylesAreAskedOnlyWhenTheFaceLacksThem) {
    FontRequest bold = {nullptr, 0, 1, 1};
    OpenedFont regular(readWholeFile(kDejaVuSans), 0, &bold);
    ASSERT_NE(regular.font, nullptr);
    EXPECT_TRUE(FontFile::synthesizesBold(regular.font));
    EXPECT_TRUE(FontFile::synthesizesItalic(regular.font));
    // Integer division drops the fraction: 6144 / 100 gives 61 units of extra advance, and 4096 /
    // 100 below gives 40 units of strength.
    EXPECT_EQ(FontFile::boldAdvanceExtra(regular.font), 2048 * 3 / 100);
    EXPECT_EQ(FontFile::boldStrength(regular.font), 2048 * 2 / 100);
    // The same request on a face that is already bold must add no weight, or its strokes would be
    // thickened twice.
    OpenedFont boldFace(readWholeFile(kDejaVuSerifBold), 0, &bold);
    ASSERT_NE(boldFace.font, nullptr);
    EXPECT_FALSE(FontFile::synthesizesBold(boldFace.font));
    EXPECT_EQ(FontFile::boldStrength(boldFace.font), 0);
}

TEST(FontFile, BaselinesWithoutBaseTable) {
    OpenedFont ours(readWholeFile(kDejaVuSans));
    ASSERT_NE(ours.font, nullptr);
    FontFile* f = ours.font;
    EXPECT_EQ(FontFile::baseline(&ours.err, f, kRoman, LineAxis::Horizontal), 0);
    EXPECT_EQ(FontFile::baseline(&ours.err, f, kIdeographicTop, LineAxis::Horizontal), f->ascender);
    EXPECT_EQ(FontFile::baseline(&ours.err, f, kIdeographicBottom, LineAxis::Horizontal), f->descender);
    // On a vertical line the roman baseline is the descender with its sign turned: a descender of
    // -200 gives 200.
    EXPECT_EQ(FontFile::baseline(&ours.err, f, kRoman, LineAxis::Vertical), -f->descender);
    EXPECT_EQ(ours.err, 0);
    // The number 6 is no known baseline. The result 0 equals the valid roman answer above, so only
    // err tells them apart.
    EXPECT_EQ(FontFile::baseline(&ours.err, f, 6, LineAxis::Horizontal), 0);
    EXPECT_EQ(ours.err, 0x5C00603);
}

TEST(FontFile, DeviceAdvanceUsesHdmxOrScales) {
    OpenedFont ours(readWholeFile(kLiberationSans));
    ASSERT_NE(ours.font, nullptr);
    FreeTypeFace ft(ours.bytes);
    uint32_t g = FontFile::glyphForChar(&ours.err, ours.font, 'W');
    for (int ppem : {9, 12, 16, 40}) {
        // A width of 0 means the same as the height. The size must be set before the glyph is
        // loaded, since hinting depends on it.
        FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(ppem));
        FT_Load_Glyph(ft.face, g, FT_LOAD_DEFAULT);  // hinted advance: hdmx when present
        int32_t got = FontFile::deviceAdvanceWidth(&ours.err, ours.font, g, ppem);
        // FreeType's advance is in 1/64 pixel: 960 is 15 pixels. One pixel of difference is
        // allowed for rounding.
        EXPECT_NEAR(got, ft.face->glyph->advance.x / 64, 1) << ppem;
    }
}

TEST(FontFile, FallbackFontHasOnlyTheNotdefGlyph) {
    int32_t err = 0;
    MemoryFontSource* source = createFallbackFontSource(defaultEngineAllocator(), &err);
    ASSERT_NE(source, nullptr);
    FontFile* f = openFontFile(defaultEngineAllocator(), &err, &source->base, 0);
    ASSERT_NE(f, nullptr) << std::hex << err;
    EXPECT_TRUE(FontFile::hasCffOutlines(f));
    EXPECT_EQ(FontFile::unitsPerEm(f), 1000u);
    EXPECT_EQ(FontFile::glyphForChar(&err, f, 'A'), 0u);
    EXPECT_EQ(FontFile::glyphForChar(&err, f, 0x4E00), 0u);
    // Ascender and descender span the whole em: 678 + 322 = 1000.
    EXPECT_EQ(f->ascender, 678);
    EXPECT_EQ(f->descender, -322);
    EXPECT_EQ(f->xHeight, 395);
    EXPECT_EQ(f->capHeight, 615);
    EXPECT_EQ(FontFile::advanceWidth(&err, f, 0), 500);
    EXPECT_EQ(FontFile::advanceHeight(&err, f, 0), 700);
    EXPECT_EQ(FontFile::verticalOriginY(&err, f, 0), 700);
    EXPECT_EQ(err, 0);
    FontFile::close(f);
    source->base.destroy(&source->base);
}

TEST(FontDataSource, TinyFileAndTableRanges) {
    const uint8_t tiny[3] = {0, 1, 0};
    int32_t err = 0;
    uint32_t count = 0;
    // Three bytes cannot hold even a four-byte signature, yet a source comes back, counting one
    // font. A caller has to read err as well as the pointer, and still destroy the source.
    MemoryFontSource* s = createMemoryFontSource(defaultEngineAllocator(), &err, tiny, 3, 0, &count);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(err, 0x460A06);
    EXPECT_EQ(count, 1u);
    s->base.destroy(&s->base);

    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    err = 0;
    FontTableReader* r = createBytesTableReader(defaultEngineAllocator(), &err, bytes, 5);
    EXPECT_EQ(r->readU32(&err, 0), 0x01020304u);
    // Bytes 2 to 4 end exactly at the end of the table. The 16-bit read at 4 would need byte 5, so
    // it gives 0 and sets err.
    EXPECT_EQ(r->readU24(&err, 2), 0x030405u);
    EXPECT_EQ(r->readU16(&err, 4), 0u);
    EXPECT_EQ(err, 0x940206);
    err = 0;
    // A range, unlike a read, is clipped without an error: 100 bytes from offset 2 of 5 leave 3.
    TableRange range = {nullptr, 100, 2, nullptr};
    r->getRange(&err, &range);
    EXPECT_EQ(range.length, 3u);
    EXPECT_EQ(r->pinCount, 1u);
    // Starting exactly at the end is allowed and yields an empty range that holds no pin.
    range.offset = 5;
    range.length = kWholeTable;
    r->getRange(&err, &range);  // reused: the old pin goes
    EXPECT_EQ(range.length, 0u);
    EXPECT_EQ(range.pin, nullptr);
    EXPECT_EQ(r->pinCount, 0u);
    EXPECT_EQ(err, 0);
    r->release();
    err = 0;
    // A negative length gives no reader at all, so there is nothing to release.
    EXPECT_EQ(createBytesTableReader(defaultEngineAllocator(), &err, bytes, -1), nullptr);
    EXPECT_EQ(err, 0x1C70203);
}

}  // namespace
}  // namespace tuvo
