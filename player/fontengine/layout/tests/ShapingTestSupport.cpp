/*
 * Turns one UTF-8 text into two comparable glyph lists, one from the engine and one from the
 * hb-shape command. On the engine side the text becomes UTF-16, then a GlyphRun with its font set
 * on each record, which must be analyzed before it is shaped and read out. The other side writes
 * the text to a temporary file, runs the command and parses its JSON. Both lists are in font units
 * and in text order, so tests can compare them as strings.
 */
#include "player/fontengine/layout/tests/ShapingTestSupport.h"

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include <unistd.h>

#include "player/fontengine/UnicodeProperties.h"
#include "player/fontengine/layout/TextShaper.h"
#include "player/fontengine/layout/tests/UnicodeTestData.h"

namespace tuvo::test {

// Each step runs only if the one before it succeeded, so tests need to check font alone. The
// source is made over the bytes member, which has to stay unchanged while the font is open.
LoadedFont::LoadedFont(const std::string& path) : bytes(readFileBytes(path.c_str())) {
    if (bytes.empty()) return;
    source = createMemoryFontSource(defaultEngineAllocator(), &err, bytes.data(), bytes.size(), kMemoryFontSource,
                                    nullptr);
    if (source) font = openFontFile(defaultEngineAllocator(), &err, &source->base, 0);
}

LoadedFont::~LoadedFont() {
    // The font was opened on the source, so it is closed first.
    if (font) FontFile::close(font);
    if (source) source->base.destroy(&source->base);
}

std::u16string utf16Of(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        uint8_t b = static_cast<uint8_t>(utf8[i]);
        uint32_t c;
        int n;
        if (b < 0x80) c = b, n = 1;
        else if (b < 0xE0) c = b & 0x1F, n = 2;
        else if (b < 0xF0) c = b & 0x0F, n = 3;
        else c = b & 0x07, n = 4;
        // The bound on i + k keeps a sequence cut off at the end of the string from reading past
        // it.
        for (int k = 1; k < n && i + k < utf8.size(); ++k) c = c << 6 | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
        i += n;
        // Code points above the 16-bit range become a surrogate pair: for U+1F600 the rest is
        // 0xF600, which gives 0xD83D and 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// Returns null if the run cannot be created; otherwise the caller destroys it with
// GlyphRun::destroy.
GlyphRun* runOfText(FontFile* font, const std::u16string& text, int32_t direction) {
    int32_t err = 0;
    GlyphRun* run = GlyphRun::create(defaultEngineAllocator(), &err, direction);
    if (!run) return nullptr;
    GlyphRun::appendText(run, reinterpret_cast<const uint16_t*>(text.data()), 0, static_cast<int32_t>(text.size()),
                         nextCodePointUtf16, 0);
    for (uint32_t i = 0; i < run->count; ++i) {
        run->glyphs[i].slotB = font;
        // A size equal to the units per em makes the scale 1, so advances and offsets come out in
        // font units, as hb-shape prints them by default.
        run->glyphs[i].fontSize = static_cast<int32_t>(FontFile::unitsPerEm(font));
    }
    return run;
}

std::vector<ShapedGlyph> shapedGlyphs(const GlyphRun* run) {
    std::vector<ShapedGlyph> out;
    for (uint32_t i = 0; i < run->count; ++i) {
        const GlyphRecord& g = run->glyphs[i];
        uint32_t entry = run->clusters[i].word0;
        // A zero entry means that the record has no source position, reported as -1. The first
        // record is exempt, because position 0 is its true value.
        int32_t cluster = (i == 0 || entry != 0) ? static_cast<int32_t>(entry & kClusterPositionMask) : -1;
        out.push_back({g.code, cluster, g.adjustments->xPlacement, g.adjustments->yPlacement, g.advance,
                       g.adjustments->yAdvance});
    }
    return out;
}

std::vector<ShapedGlyph> shapeWithEngine(FontFile* font, const std::string& utf8, int32_t* err) {
    GlyphRun* run = runOfText(font, utf16Of(utf8), -1);
    analyzeText(run, 0, run->count);
    shapeRun(run, 0, run->count, nullptr, 0);
    *err = run->err;
    std::vector<ShapedGlyph> out = shapedGlyphs(run);
    GlyphRun::destroy(run);
    return out;
}

std::vector<ShapedGlyph> shapeWithHarfBuzz(const std::string& fontPath, const std::string& utf8,
                                           const std::string& features, const std::string& extra) {
    // Passing the text in a file avoids quoting it for the shell. An empty result means that the
    // command could not be run or printed no glyphs.
    char textPath[] = "/tmp/tuvo-hb-text-XXXXXX";
    int fd = mkstemp(textPath);
    if (fd < 0) return {};
    if (write(fd, utf8.data(), utf8.size()) != static_cast<ssize_t>(utf8.size())) {
        close(fd);
        return {};
    }
    close(fd);
    // Glyph ids must be printed as numbers for the pattern below to match. Cluster level 1 lets
    // marks keep their own cluster values instead of taking their base's.
    std::string command = "hb-shape --no-glyph-names --output-format=json --cluster-level=1 --features='" + features +
                          "' " + extra + " --text-file=" + textPath + " '" + fontPath + "' 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        pclose(pipe);
    }
    unlink(textPath);
    static const std::regex item(
        R"(\{"g":(\d+),"cl":(\d+),"dx":(-?\d+),"dy":(-?\d+),"ax":(-?\d+),"ay":(-?\d+)\})");
    std::vector<ShapedGlyph> out;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), item); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        out.push_back({static_cast<uint32_t>(std::stoul(m[1])), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]),
                       std::stoi(m[5]), std::stoi(m[6])});
    }
    // Right-to-left text comes back in visual order with falling clusters, such as 3 2 1 0;
    // reversing it gives the text order of the engine's records.
    if (out.size() > 1 && out.front().cluster > out.back().cluster) std::reverse(out.begin(), out.end());
    return out;
}

// Tells whether our clusters never fall, skipping -1: 0, 1, -1, 3 passes and 0, 2, 1 does not.
// Clusters in both lists are set to 0 either way, so a later comparison covers only glyphs and
// metrics.
bool clearReorderedClusters(std::vector<ShapedGlyph>& ours, std::vector<ShapedGlyph>& expected) {
    bool ascending = true;
    int32_t last = 0;
    for (ShapedGlyph& g : ours) {
        if (g.cluster >= 0) {
            ascending &= g.cluster >= last;
            last = g.cluster;
        }
        g.cluster = 0;
    }
    for (ShapedGlyph& g : expected) g.cluster = 0;
    return ascending;
}

// Writes each glyph as id=cluster@x,y+advance, for example "36=0@0,0+1401 ", with a vertical
// advance added only when it is not zero. A failed comparison then shows both runs in full.
std::string describe(const std::vector<ShapedGlyph>& glyphs) {
    std::ostringstream s;
    for (const ShapedGlyph& g : glyphs)
        s << g.glyph << "=" << g.cluster << "@" << g.xOffset << "," << g.yOffset << "+" << g.xAdvance
          << (g.yAdvance ? "," + std::to_string(g.yAdvance) : "") << " ";
    return s.str();
}

}  // namespace tuvo::test
