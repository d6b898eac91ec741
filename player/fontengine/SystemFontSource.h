#pragma once
// Fonts installed on the machine, found through fontconfig (the platform's
// font service on Linux). A SystemFontSource is a FontDataSource of kind 1:
// its tables are read from the font file on first use and kept until the
// FontFile releases its table data. Beside it stands the alias record that
// maps family names content often asks for to the PostScript names of the
// platform's fonts.

#include <cstdint>
#include <string>
#include <vector>

#include "player/fontengine/FontDataSource.h"
#include "player/fontengine/FontFile.h"

namespace tuvo {

struct SystemTableCopy {
    uint32_t tag;
    uint8_t* bytes;
    uint64_t length;
    SystemTableCopy* next;
};

struct SystemTableRecord {
    uint32_t tag, offset, length;
};

struct SystemFontSource {
    FontDataSource base;
    char* path;            // the font file, owned
    uint32_t faceIndex;    // the face inside a collection
    uint32_t tableCount;
    SystemTableRecord* tables;
    SystemTableCopy* cache;  // newest first
};

constexpr int kSystemFontModule = 60;
constexpr int kFontAliasModule = 61;

// The font whose family (or PostScript) name is exactly the request's name;
// kind 16 of module 60 when no installed font has it, kind 7 when the font
// has no outlines ("CFF ", "glyf" or "hvgl").
SystemFontSource* openSystemFont(const EngineAllocator* allocator, int32_t* err, const FontRequest& request);

struct FontNameAlias {
    const EngineAllocator* allocator;
    uint16_t buffer[32];

    static FontNameAlias* create(const EngineAllocator* allocator, int32_t* err);
    static void destroy(FontNameAlias* alias);
    // The request itself, or a copy naming the mapped PostScript name (held
    // in the record's buffer).
    static FontRequest mapName(FontNameAlias* alias, const FontRequest& request);
};

// The family names of the installed scalable fonts (each font's first
// family name), sorted and without repeats; names beginning with "." are
// the platform's private faces and are left out.
std::vector<std::string> installedFontFamilies();

// The family name of the installed scalable font fontconfig ranks first
// among those whose character set holds the code point (in the weight and
// slant asked for where it can); empty when no font has it.
std::string systemFamilyCovering(uint32_t codePoint, bool bold, bool italic);

const char* findSystemFontName(const char* name, bool bold, bool italic);
const char* mapSystemFontName(const char* name, bool bold, bool italic);

}  // namespace tuvo
