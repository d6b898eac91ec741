// OpenType layout over arbitrary tables: GDEF, GSUB and GPOS from the input
// in a fixed base font (head, hhea, hmtx, maxp and a cmap of the Latin,
// combining, Hebrew, Arabic, Devanagari, Bengali, Thai and Tibetan blocks),
// and a text from the input analysed and shaped through the whole pipeline
// (script runs, the Indic shaper's reordering, substitution and positioning
// lookups). fuzz/make-opentype-layout-seeds.py writes the seeds. Besides
// memory safety and termination: the run keeps within its length limit,
// and shaping ends in an error or in records that each stand for a place in
// the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "player/fontengine/FontFile.h"
#include "player/fontengine/layout/GlyphRun.h"
#include "player/fontengine/layout/TextShaper.h"
#include "player/fontengine/layout/tests/ShapingTestSupport.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

// Keep in step with RANGES in make-opentype-layout-seeds.py: each range maps
// to consecutive glyphs, the first from glyph 1.
struct Range {
    uint32_t first, last;
};
constexpr Range kRanges[] = {{0x20, 0x7E},   {0x300, 0x36F},   {0x590, 0x6FF},   {0x900, 0x97F},  {0x980, 0x9FF},
                             {0xE00, 0xE7F}, {0xF00, 0xFFF},   {0x200C, 0x200D}, {0x25CC, 0x25CC}};

void put16(std::string& out, uint32_t v) {
    out.push_back(char(v >> 8));
    out.push_back(char(v));
}
void put32(std::string& out, uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

uint32_t glyphCount() {
    uint32_t n = 1;
    for (const Range& r : kRanges)
        n += r.last - r.first + 1;
    return n;
}

std::string cmapTable() {
    std::string groups;
    uint32_t glyph = 1;
    for (const Range& r : kRanges) {
        put32(groups, r.first);
        put32(groups, r.last);
        put32(groups, glyph);
        glyph += r.last - r.first + 1;
    }
    std::string t;
    put16(t, 0);  // version
    put16(t, 1);  // one encoding record: Windows, full Unicode
    put16(t, 3);
    put16(t, 10);
    put32(t, 12);
    put16(t, 12);  // format 12
    put16(t, 0);
    put32(t, uint32_t(16 + groups.size()));
    put32(t, 0);
    put32(t, uint32_t(std::size(kRanges)));
    return t + groups;
}

std::string headTable() {
    std::string t;
    put32(t, 0x00010000);  // version
    put32(t, 0x00010000);  // font revision
    put32(t, 0);           // checksum adjustment
    put32(t, 0x5F0F3CF5);
    put16(t, 0x000B);  // flags
    put16(t, 1000);    // units per em
    for (int i = 0; i < 4; ++i)
        put32(t, 0);  // created, modified
    put16(t, 0);
    put16(t, uint16_t(-200));
    put16(t, 1000);
    put16(t, 800);  // bounds
    put16(t, 0);    // mac style
    put16(t, 8);    // lowest readable size
    put16(t, 2);    // direction hint
    put16(t, 0);    // index to loca format
    put16(t, 0);    // glyph data format
    return t;
}

std::string hheaTable(uint32_t glyphs) {
    std::string t;
    put32(t, 0x00010000);
    put16(t, 800);
    put16(t, uint16_t(-200));
    put16(t, 0);
    put16(t, 1000);  // advance width max
    for (int i = 0; i < 11; ++i)
        put16(t, 0);
    put16(t, glyphs);  // long metrics
    return t;
}

std::string hmtxTable(uint32_t glyphs) {
    std::string t;
    for (uint32_t g = 0; g < glyphs; ++g) {
        put16(t, 500 + 10 * (g % 7));
        put16(t, 20);
    }
    return t;
}

std::string maxpTable(uint32_t glyphs) {
    std::string t;
    put32(t, 0x00005000);
    put16(t, glyphs);
    return t;
}

// The font of the base tables and the input's layout tables (empty ones
// left out), tables in tag order, each at a four-byte boundary.
std::vector<uint8_t> fontWith(const std::string& gdef, const std::string& gsub, const std::string& gpos) {
    uint32_t glyphs = glyphCount();
    std::vector<std::pair<const char*, std::string>> tables = {
        {"GDEF", gdef}, {"GPOS", gpos}, {"GSUB", gsub}, {"cmap", cmapTable()}, {"head", headTable()},
        {"hhea", hheaTable(glyphs)}, {"hmtx", hmtxTable(glyphs)}, {"maxp", maxpTable(glyphs)}};
    std::erase_if(tables, [](const auto& t) { return t.second.empty(); });
    std::string out;
    put32(out, 0x00010000);
    put16(out, uint32_t(tables.size()));
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    uint32_t offset = uint32_t(12 + 16 * tables.size());
    std::string body;
    for (const auto& [tag, bytes] : tables) {
        out.append(tag, 4);
        put32(out, 0);
        put32(out, offset + uint32_t(body.size()));
        put32(out, uint32_t(bytes.size()));
        body += bytes;
        body.resize((body.size() + 3) & ~size_t(3), '\0');
    }
    out += body;
    return std::vector<uint8_t>(out.begin(), out.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Byte 0: the base direction (0 left to right, 1 right to left, else
    // from the text); byte 1: the text's length in UTF-16 units (at most 48:
    // the lookups' work grows with it, and a syllable or two reach every
    // path); the text (little-endian units); then the three tables' lengths
    // and bytes.
    if (size < 8)
        return 0;
    int32_t direction = data[0] % 3 == 2 ? -1 : data[0] % 3;
    size_t units = data[1] % 49;
    size_t at = 2;
    if (size - at < units * 2 + 6)
        return 0;
    std::u16string text;
    for (size_t i = 0; i < units; ++i, at += 2)
        text.push_back(char16_t(data[at] | data[at + 1] << 8));
    size_t lengths[3];
    for (size_t& n : lengths) {
        n = size_t(data[at] | data[at + 1] << 8);
        at += 2;
    }
    std::string tables[3];
    for (int i = 0; i < 3; ++i) {
        size_t n = std::min(lengths[i], size - at);
        tables[i].assign(reinterpret_cast<const char*>(data + at), n);
        at += n;
    }
    std::vector<uint8_t> bytes = fontWith(tables[0], tables[1], tables[2]);
    int32_t err = 0;
    MemoryFontSource* source = createMemoryFontSource(defaultEngineAllocator(), &err, bytes.data(), bytes.size(),
                                                      kMemoryFontSource, nullptr);
    check(source != nullptr);
    FontFile* font = openFontFile(defaultEngineAllocator(), &err, &source->base, 0);
    if (font) {
        GlyphRun* run = test::runOfText(font, text, direction);
        if (run) {
            run->lengthLimit = 4096;
            analyzeText(run, 0, run->count);
            shapeRun(run, 0, run->count, nullptr, 0);
            check(run->count <= 4096);
            if (run->err == 0) {
                for (uint32_t i = 0; i < run->count; ++i)
                    check((run->clusters[i].word0 & kClusterPositionMask) <= text.size());
            }
            GlyphRun::destroy(run);
        }
        FontFile::close(font);
    }
    source->base.destroy(&source->base);
    return 0;
}
