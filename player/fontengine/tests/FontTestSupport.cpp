/*
 * Supplies the tests with font bytes and with two readings of them to compare. Bytes come from
 * installed files or from Python scripts run in a temporary directory; the engine and FreeType
 * then open them in memory, so the buffer must outlive both. Outlines from either side are reduced
 * to on-curve points in pixels, which worstDistance matches up. The FreeType library and the
 * collection file are made on first use and shared by later calls.
 */
#include "player/fontengine/tests/FontTestSupport.h"

#include <algorithm>
#include <cmath>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tuvo::fonttest {

namespace {
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return lib;
}
}  // namespace

// Stream buffer iterators keep whitespace bytes, which formatted reading would skip. A file that
// cannot be opened gives an empty vector.
std::vector<uint8_t> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> makeFontWithFontTools(const std::string& script) {
    // A writable array, because mkdtemp puts the chosen name over the X's.
    char dir[] = "/tmp/tuvo-fonttools-XXXXXX";
    if (!mkdtemp(dir)) return {};
    std::string base(dir);
    std::string scriptPath = base + "/make.py", outPath = base + "/out.font";
    {
        std::ofstream out(scriptPath);
        // The import comes first so that a script may use sys.argv without its own, as the
        // collection's does.
        out << "import sys\n" << script;
    }
    std::string command = "/usr/bin/python3 " + scriptPath + " " + outPath + " 2>" + base + "/stderr";
    int status = std::system(command.c_str());
    std::vector<uint8_t> bytes;
    if (status == 0) bytes = readWholeFile(outPath);
    else {
        // Python's messages were sent to a file so that the test failure can show them.
        std::vector<uint8_t> errors = readWholeFile(base + "/stderr");
        ADD_FAILURE() << "fontTools script failed: " << std::string(errors.begin(), errors.end());
    }
    // rmdir removes only an empty directory, so the files go first.
    std::remove(scriptPath.c_str());
    std::remove(outPath.c_str());
    std::remove((base + "/stderr").c_str());
    rmdir(dir);
    return bytes;
}

std::vector<uint8_t> makeOneGlyphCffFont(const std::string& helpers, const std::string& program,
                                         const std::string& privateDict) {
    // The helpers stand before the prog line, so the program may call them. The text after
    // privateDict begins with the parenthesis that closes the setupCFF call.
    return makeFontWithFontTools(R"(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.misc.psCharStrings import T2CharString
)" + helpers + "\nprog = " + program + R"(
fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder(['.notdef', 'A'])
fb.setupCharacterMap({65: 'A'})
cs = {'.notdef': T2CharString(program=[500, 'endchar']), 'A': T2CharString(program=prog)}
fb.setupCFF('Test', {'FullName': 'Test'}, cs, )" + privateDict + R"()
fb.setupHorizontalMetrics({'.notdef': (500, 0), 'A': (500, 50)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Test', 'styleName': 'Regular'})
fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
fb.setupPost()
fb.save(sys.argv[1])
)");
}

const std::string& testCollectionPath() {
    static std::string path = [] {
        std::vector<uint8_t> bytes = makeFontWithFontTools(std::string(R"(
from fontTools.ttLib import TTFont, TTCollection
c = TTCollection()
c.fonts = [TTFont(")") + kLiberationMono + R"("), TTFont(")" + kDejaVuSerifBold + R"(")]
c.save(sys.argv[1])
)");
        // The process id keeps test processes running at once from writing over each other's file.
        // The stream closes when the lambda returns, so the file is complete before a caller gets
        // the path.
        std::string p = "/tmp/tuvo-fontengine-test-" + std::to_string(getpid()) + ".ttc";
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }();
    return path;
}

FreeTypeFace::FreeTypeFace(const std::vector<uint8_t>& bytes, long index) {
    // On failure face stays null, which the tests check for.
    FT_New_Memory_Face(library(), bytes.data(), FT_Long(bytes.size()), index, &face);
}

FreeTypeFace::~FreeTypeFace() {
    if (face) FT_Done_Face(face);
}

OpenedFont::OpenedFont(std::vector<uint8_t> data, uint32_t index, const FontRequest* request)
    : bytes(std::move(data)) {
    // Uses the member, not data, which was emptied by the move.
    source = createMemoryFontSource(defaultEngineAllocator(), &err, bytes.data(), bytes.size(), kMemoryFontSource,
                                    nullptr);
    if (source) font = FontFile::open(defaultEngineAllocator(), &err, &source->base, index, request);
}

OpenedFont::~OpenedFont() {
    // The font goes before its source, and the bytes last, as a member.
    FontFile::close(font);
    if (source) source->base.destroy(&source->base);
}

PointList onCurvePoints(const GlyphOutline& outline) {
    PointList points;
    for (int32_t i = 0; i < outline.wordCount;) {
        int kind = outline.words[i++];
        int n = kind == kSegmentCubic ? 3 : (kind == kSegmentQuad ? 2 : 1);
        // i is already past the kind word, and the segment's end is its last pair. For a cubic, n
        // = 3: the end lies at i + 4 and i + 5, and the next segment starts at i + 6. Coordinates
        // are 16.16 fixed point.
        points.push_back({outline.words[i + 2 * n - 2] / 65536.0, outline.words[i + 2 * n - 1] / 65536.0});
        i += 2 * n;
    }
    return points;
}

PointList onCurvePoints(const FT_Outline& o) {
    PointList points;
    for (int i = 0; i < o.n_points; i++)
        if (FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_ON) points.push_back({o.points[i].x / 64.0, o.points[i].y / 64.0});
    return points;
}

// Runs one way only: extra points of ours cost nothing, while a missing one shows. For (10, 10)
// against (10.5, 9.75) and (12, 10) the nearest is 0.5 away. No points of theirs gives 0; none of
// ours gives 1e9.
double worstDistance(const PointList& ours, const PointList& theirs) {
    double worst = 0;
    for (auto [x, y] : theirs) {
        double best = 1e9;
        for (auto [u, v] : ours) best = std::min(best, std::max(std::fabs(u - x), std::fabs(v - y)));
        worst = std::max(worst, best);
    }
    return worst;
}

}  // namespace tuvo::fonttest
