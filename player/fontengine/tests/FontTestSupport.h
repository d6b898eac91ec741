#pragma once
// Shared by the font engine's tests: the installed fonts they read, whole-file
// loading, FreeType faces (the independent oracle), and fontTools (the maker
// of malformed fonts) run at test time.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "player/fontengine/FontFile.h"
#include "player/fontengine/PathSink.h"

namespace tuvo::fonttest {

inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kDejaVuSerifBold = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
inline const char* const kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline const char* const kLiberationMono = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";
inline const char* const kFreeSans = "/usr/share/fonts/opentype/freefont/FreeSans.otf";
inline const char* const kFreeSerifBoldItalic = "/usr/share/fonts/opentype/freefont/FreeSerifBoldItalic.otf";
// A hinted TrueType font of Japanese ideographs.
inline const char* const kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

std::vector<uint8_t> readWholeFile(const std::string& path);

// Runs the fontTools script text with /usr/bin/python3; the script gets the
// output path as sys.argv[1]. Returns the bytes it wrote (empty on failure).
std::vector<uint8_t> makeFontWithFontTools(const std::string& script);

// A CFF font of one glyph 'A' (glyph 1, 1000 units per em) made with
// fontTools: program is the Python list of its Type 2 charstring (width
// first), privateDict the Python dict of its Private DICT; the Python text
// before it may define helpers.
std::vector<uint8_t> makeOneGlyphCffFont(const std::string& helpers, const std::string& program,
                                         const std::string& privateDict);

// A TrueType collection of two fonts, made with fontTools.
const std::string& testCollectionPath();

struct FreeTypeFace {
    FT_Face face = nullptr;
    explicit FreeTypeFace(const std::vector<uint8_t>& bytes, long index = 0);
    ~FreeTypeFace();
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;
};

// A font opened by the engine over bytes the struct keeps alive.
struct OpenedFont {
    std::vector<uint8_t> bytes;
    MemoryFontSource* source = nullptr;
    FontFile* font = nullptr;
    int32_t err = 0;
    explicit OpenedFont(std::vector<uint8_t> data, uint32_t index = 0, const FontRequest* request = nullptr);
    ~OpenedFont();
    OpenedFont(const OpenedFont&) = delete;
    OpenedFont& operator=(const OpenedFont&) = delete;
};

// The on-curve points of an outline in pixels, in order: ours (with the
// closing points the engine adds) and FreeType's.
using PointList = std::vector<std::pair<double, double>>;
PointList onCurvePoints(const GlyphOutline& outline);
PointList onCurvePoints(const FT_Outline& outline);
// The largest distance (per axis, the larger of the two) from one of
// FreeType's points to the nearest of ours.
double worstDistance(const PointList& ours, const PointList& theirs);

}  // namespace tuvo::fonttest
