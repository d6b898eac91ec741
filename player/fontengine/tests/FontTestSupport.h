#pragma once
// Shared by the font engine's tests: the installed fonts they read, whole-file
// loading, FreeType faces (the independent oracle), and fontTools (the maker
// of malformed fonts) run at test time.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player/fontengine/FontFile.h"

namespace tuvo::fonttest {

inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kDejaVuSerifBold = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
inline const char* const kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline const char* const kLiberationMono = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";
inline const char* const kFreeSans = "/usr/share/fonts/opentype/freefont/FreeSans.otf";
inline const char* const kFreeSerifBoldItalic = "/usr/share/fonts/opentype/freefont/FreeSerifBoldItalic.otf";

std::vector<uint8_t> readWholeFile(const std::string& path);

// Runs the fontTools script text with /usr/bin/python3; the script gets the
// output path as sys.argv[1]. Returns the bytes it wrote (empty on failure).
std::vector<uint8_t> makeFontWithFontTools(const std::string& script);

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

}  // namespace tuvo::fonttest
