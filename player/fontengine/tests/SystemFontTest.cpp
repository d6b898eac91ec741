/*
 * Checks how fonts installed on the machine are found, opened, renamed and cached, using the real
 * fontconfig setup, so DejaVu Sans and at least one face holding U+0915 must be installed. A
 * request made from a name and style flags goes either to openSystemFont, whose source a FontFile
 * then reads tables through, or to a FontContext, which hands out cached FontFile objects.
 * Failures arrive as a null result plus a code in the caller's err, which the tests set back to
 * zero before checking a later call.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "player/fontengine/FontContext.h"
#include "player/fontengine/SystemFontSource.h"
#include "player/fontengine/tests/FontTestSupport.h"

namespace tuvo {
namespace {

using namespace fonttest;

// Widens byte by byte without decoding UTF-8, so it suits ASCII names only.
std::u16string u16(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// The request points into name's own storage, so the string must outlive every use of the request
// and stay unmodified meanwhile. Pass a named string if the request is kept beyond the full
// expression.
FontRequest requestFor(const std::u16string& name, int bold = 0, int italic = 0) {
    return {reinterpret_cast<const uint16_t*>(name.data()), int32_t(name.size()), bold, italic};
}

TEST(SystemFont, OpensAnInstalledFamilyAndReadsItsTables) {
    int32_t err = 0;
    std::u16string name = u16("DejaVu Sans");
    SystemFontSource* source = openSystemFont(defaultEngineAllocator(), &err, requestFor(name));
    ASSERT_NE(source, nullptr) << std::hex << err;
    EXPECT_EQ(source->base.kind, uint32_t(kSystemFontSource));
    FontFile* font = FontFile::open(defaultEngineAllocator(), &err, &source->base, 0, nullptr);
    ASSERT_NE(font, nullptr) << std::hex << err;
    // The same answers as the file opened in memory.
    OpenedFont file(readWholeFile(kDejaVuSans));
    ASSERT_NE(file.font, nullptr);
    // A Latin letter, a Cyrillic letter and a symbol, so the character lookup is compared in three
    // distant Unicode ranges.
    for (uint32_t c : {0x41u, 0x416u, 0x263Au}) {
        uint32_t g = FontFile::glyphForChar(&err, font, c);
        EXPECT_EQ(g, FontFile::glyphForChar(&err, file.font, c));
        EXPECT_EQ(FontFile::advanceWidth(&err, font, g), FontFile::advanceWidth(&err, file.font, g));
    }
    // A table is copied once; after a purge it is read again.
    uint64_t length = 0;
    const uint8_t* hmtx = source->base.tableBytes(&err, &source->base, 0, fontTag('h', 'm', 't', 'x'), &length);
    // Equal addresses, not just equal bytes, show that the second call made no new copy.
    EXPECT_EQ(source->base.tableBytes(&err, &source->base, 0, fontTag('h', 'm', 't', 'x'), &length), hmtx);
    int32_t before = FontFile::advanceWidth(&err, font, 36);
    FontFile::purgeTableData(font);
    EXPECT_EQ(FontFile::advanceWidth(&err, font, 36), before);
    EXPECT_EQ(FontFile::glyphForChar(&err, font, 0x416), FontFile::glyphForChar(&err, file.font, 0x416));
    EXPECT_EQ(err, 0);
    // The font was opened on source->base, so it is closed while the source still exists. The
    // source is then destroyed separately by the test.
    FontFile::close(font);
    source->base.destroy(&source->base);
}

TEST(SystemFont, NoSuchFamilyIsKindSixteen) {
    int32_t err = 0;
    std::u16string name = u16("No Such Family Anywhere");
    EXPECT_EQ(openSystemFont(defaultEngineAllocator(), &err, requestFor(name)), nullptr);
    EXPECT_EQ(engineErrorModule(err), kSystemFontModule);
    EXPECT_EQ(engineErrorKind(err), kEngineNoSuchFont);
    // A near miss is no match either: family names compare exactly.
    err = 0;
    // This is a prefix of an installed family. With err cleared just above, the kind checked below
    // can only come from this second lookup.
    name = u16("DejaVu San");
    EXPECT_EQ(openSystemFont(defaultEngineAllocator(), &err, requestFor(name)), nullptr);
    EXPECT_EQ(engineErrorKind(err), kEngineNoSuchFont);
}

// The face for a character is one fontconfig lists as holding it; a code
// point no installed face holds (the last private-use point) has none.
TEST(SystemFont, FamilyCoveringACharacterHoldsIt) {
    std::set<std::string> holding;
    // fontconfig reads charset values as hexadecimal, so 915 here is the 0x915 asked for below.
    FILE* pipe = popen("fc-list ':charset=915' family", "r");
    ASSERT_NE(pipe, nullptr);
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string family(line);
        // One face may list several family names separated by commas; only the first is kept, so
        // "A,B" is stored as "A".
        family = family.substr(0, family.find_first_of(",\n"));
        holding.insert(family);
    }
    pclose(pipe);
    ASSERT_FALSE(holding.empty());
    std::string family = systemFamilyCovering(0x915, false, false);
    EXPECT_EQ(holding.count(family), 1u) << family;
    EXPECT_EQ(systemFamilyCovering(0x10FFFD, false, false), "");
    // One past U+10FFFF, the last Unicode code point.
    EXPECT_EQ(systemFamilyCovering(0x110000, false, false), "");
}

TEST(SystemFont, AliasTableMapsStyles) {
    struct Case {
        const char* name;
        bool bold, italic;
        const char* want;
    } cases[] = {
        {"Arial", true, true, "Arial-BoldItalicMT"},
        {"Arial", false, false, "ArialMT"},
        {"Geeza Pro", false, true, "Geeza Pro"},
        {"Verdana", true, false, "Verdana-Bold"},
        {"Unknown", false, false, "Unknown"},
    };
    for (const Case& c : cases) EXPECT_STREQ(mapSystemFontName(c.name, c.bold, c.italic), c.want) << c.name;
    int32_t err = 0;
    FontNameAlias* alias = FontNameAlias::create(defaultEngineAllocator(), &err);
    std::u16string arial = u16("Arial");
    FontRequest mapped = FontNameAlias::mapName(alias, requestFor(arial, 1, 0));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(mapped.name), size_t(mapped.nameLength)),
              u16("Arial-BoldMT"));
    std::u16string longName = u16("Arial") + std::u16string(27, u' ');  // 32 units: never mapped
    FontRequest kept = FontNameAlias::mapName(alias, requestFor(longName));
    // The same pointer comes back, so the request passed through without its name being replaced.
    EXPECT_EQ(kept.name, reinterpret_cast<const uint16_t*>(longName.data()));
    FontNameAlias::destroy(alias);
}

TEST(FontContext, CachesByNameAndStyle) {
    int32_t err = 0;
    FontContext* context = FontContext::create(defaultEngineAllocator(), &err);
    ASSERT_NE(context, nullptr);
    std::u16string name = u16("DejaVu Sans");
    FontFile* regular = FontContext::openFont(&err, context, requestFor(name));
    ASSERT_NE(regular, nullptr) << std::hex << err;
    // Pointer equality proves a cache hit; a second open of the same file would give a different
    // object.
    EXPECT_EQ(FontContext::openFont(&err, context, requestFor(name)), regular);
    FontFile* italic = FontContext::openFont(&err, context, requestFor(name, 0, 1));
    ASSERT_NE(italic, nullptr);
    EXPECT_NE(italic, regular);
    EXPECT_EQ(err, 0);
    std::u16string missing = u16("No Such Family Anywhere");
    EXPECT_EQ(FontContext::openFont(&err, context, requestFor(missing)), nullptr);
    EXPECT_EQ(engineErrorKind(err), kEngineNoSuchFont);
    int cached = 0;
    // Four requests were made: two new styles, one repeat and one failure, which leaves two
    // entries.
    for (CachedFont* c = context->fonts; c; c = c->next) cached++;
    EXPECT_EQ(cached, 2);  // failures are not cached
    FontContext::purge(context);
    err = 0;
    // The purge keeps the FontFile itself valid, so a pointer obtained earlier can still answer.
    EXPECT_GT(FontFile::advanceWidth(&err, regular, 36), 0);
    // The test never closes regular or italic itself: they came from the context, and neither is
    // used after this call.
    FontContext::destroy(context);
}

}  // namespace
}  // namespace tuvo
