/*
 * Finds an installed font by exact name through a private fontconfig configuration and serves its
 * sfnt tables from the font file. openSystemFont resolves the request to a path and face index,
 * reads the table directory, and fills the function table in base through which callers reach the
 * source. systemTableBytes then loads tables one by one on demand, reopening the file by its path
 * and linking each copy into a list the source owns. Failures are recorded in the caller's error
 * word, and a word that is already set stops further opening and loading. The alias lookup stands
 * apart: it turns family names into PostScript names and touches no font file.
 */
#include "player/fontengine/SystemFontSource.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tuvo {

namespace {

// The serial tells which place failed: 10 to 15 come from openSystemFont, 40 to 42 from loading a
// table.
int32_t systemError(int32_t serial, int32_t kind) { return engineErrorCode(serial, kSystemFontModule, kind); }

// One family with its PostScript name per style. An empty entry means that there is no mapping for
// that style; the lookup does not fall back to the regular name.
struct AliasRow {
    const char* family;
    // findSystemFontName computes the index as bold plus twice italic, so this order is fixed:
    // bold italic is 1 + 2 = 3.
    const char* styles[4];  // regular, bold, italic, bold italic
};

// Sorted by family for a binary search with strcmp.
const AliasRow kAliases[] = {
    {"American Typewriter", {"AmericanTypewriter", "AmericanTypewriter-Bold", "", ""}},
    {"Arial", {"ArialMT", "Arial-BoldMT", "Arial-ItalicMT", "Arial-BoldItalicMT"}},
    {"Arial Hebrew", {"ArialHebrew", "ArialHebrew-Bold", "", ""}},
    {"Arial Rounded MT Bold", {"ArialRoundedMTBold", "", "", ""}},
    {"Arial Unicode MS", {"ArialUnicodeMS", "", "", ""}},
    {"Courier", {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}},
    {"Courier New", {"CourierNewPSMT", "CourierNewPS-BoldMT", "CourierNewPS-ItalicMT", "CourierNewPS-BoldItalicMT"}},
    {"DB LCD Temp", {"DBLCDTempBlack", "", "", ""}},
    {"Geeza Pro", {"GeezaPro", "GeezaPro-Bold", "", ""}},
    {"Georgia", {"Georgia", "Georgia-Bold", "Georgia-Italic", "Georgia-BoldItalic"}},
    {"Heiti J", {"STHeitiJ-Light", "STHeitiJ-Medium", "", ""}},
    {"Heiti K", {"STHeitiK-Light", "STHeitiK-Medium", "", ""}},
    {"Heiti SC", {"STHeitiSC-Light", "STHeitiSC-Medium", "", ""}},
    {"Heiti TC", {"STHeitiTC-Light", "STHeitiTC-Medium", "", ""}},
    {"Helvetica", {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"}},
    {"Helvetica Neue", {"HelveticaNeue", "HelveticaNeue-Bold", "", ""}},
    {"Hiragino Kaku Gothic ProN", {"HiraKakuProN-W3", "HiraKakuProN-W6", "", ""}},
    {"Marker Felt", {"MarkerFelt-Thin", "MarkerFelt-Wide", "", ""}},
    {"SFUIText", {".SFUIText-Regular", ".SFUIText-Bold", ".SFUIText-Italic", ".SFUIText-BoldItalic"}},
    {"Thonburi", {"Thonburi", "Thonburi-Bold", "", ""}},
    {"Times New Roman",
     {"TimesNewRomanPSMT", "TimesNewRomanPS-BoldMT", "TimesNewRomanPS-ItalicMT", "TimesNewRomanPS-BoldItalicMT"}},
    {"Trebuchet MS", {"TrebuchetMS", "TrebuchetMS-Bold", "TrebuchetMS-Italic", "Trebuchet-BoldItalic"}},
    {"Verdana", {"Verdana", "Verdana-Bold", "Verdana-Italic", "Verdana-BoldItalic"}},
};

// True only when all the bytes arrive. A seek beyond the end of the file can succeed, so it is the
// short read that reveals a bad offset. A length of 0 succeeds once the seek does.
bool readExactly(std::FILE* file, uint64_t offset, void* into, uint64_t length) {
    if (std::fseek(file, long(offset), SEEK_SET) != 0) return false;
    return std::fread(into, 1, length, file) == length;
}

// Reads the face's table directory (plain sfnt or collection).
bool readDirectory(SystemFontSource* s, std::FILE* file) {
    // Twelve bytes cover both possible headers: the plain sfnt header and the fixed part of a
    // collection header, whose face count is at byte 8.
    uint8_t head[12];
    if (!readExactly(file, 0, head, 12)) return false;
    uint64_t directory = 0;
    if (loadU32(head) == fontTag('t', 't', 'c', 'f')) {
        uint32_t count = loadU32(head + 8);
        // faceIndex must be set before this call. For a plain sfnt it is not looked at.
        if (s->faceIndex >= count) return false;
        uint8_t offset[4];
        // The offsets of the faces follow the 12-byte collection header, four bytes each, so face
        // 2 has its offset at 12 + 4 * 2 = 20.
        if (!readExactly(file, 12 + 4ull * s->faceIndex, offset, 4)) return false;
        directory = loadU32(offset);
        // Replaces the collection header with the face's own, so that the table count below is
        // read from the same place in both cases.
        if (!readExactly(file, directory, head, 12)) return false;
    }
    uint32_t count = loadU16(head + 4);
    // The extra record keeps the size above zero for a face without tables, so a null result can
    // only mean that the allocation failed.
    s->tables = static_cast<SystemTableRecord*>(engineAllocateZeroed(s->base.allocator, sizeof(SystemTableRecord) * (count + 1)));
    if (!s->tables) return false;
    for (uint32_t i = 0; i < count; i++) {
        uint8_t record[16];
        // An early return leaves the array attached to the source with tableCount still 0; the
        // caller frees it through systemDestroy.
        if (!readExactly(file, directory + 12 + 16ull * i, record, 16)) return false;
        // Bytes 4 to 7 of a record are the checksum, which is not kept. Table offsets count from
        // the start of the file even inside a collection, so they are stored without adding the
        // directory's position.
        s->tables[i] = {loadU32(record), loadU32(record + 8), loadU32(record + 12)};
    }
    s->tableCount = count;
    return true;
}

// A linear scan in directory order; if a tag occurs twice, the first record wins.
const SystemTableRecord* findRecord(const SystemFontSource* s, uint32_t tag) {
    for (uint32_t i = 0; i < s->tableCount; i++)
        if (s->tables[i].tag == tag) return &s->tables[i];
    return nullptr;
}

// Looks in the cache, then in the directory, and opens the file last. A tag missing from the
// directory gives null and length 0 without an error, while a failed load also sets the error
// word. The bytes belong to the source: they stay valid until systemReleaseTables or, for cmap,
// until systemDestroy.
const uint8_t* systemTableBytes(int32_t* err, FontDataSource* source, uint32_t, uint32_t tag, uint64_t* length) {
    *length = 0;
    if (*err) return nullptr;
    // The cast works because base is the first member of SystemFontSource, so both have the same
    // address.
    auto* s = reinterpret_cast<SystemFontSource*>(source);
    for (SystemTableCopy* c = s->cache; c; c = c->next)
        if (c->tag == tag) {
            *length = c->length;
            return c->bytes;
        }
    const SystemTableRecord* r = findRecord(s, tag);
    if (!r) return nullptr;
    std::FILE* file = std::fopen(s->path, "rb");
    if (!file) {
        recordEngineError(err, systemError(40, kEngineNoSuchFont));
        return nullptr;
    }
    // The list node and the bytes are separate allocations. Nothing is linked into the cache until
    // the read has succeeded, so each failure path can free both without touching the list.
    auto* copy = static_cast<SystemTableCopy*>(engineAllocateZeroed(source->allocator, sizeof(SystemTableCopy)));
    // An empty table still gets one byte, so that its pointer is not null and it can be told apart
    // from a table that is absent.
    uint8_t* bytes = copy ? static_cast<uint8_t*>(engineAllocate(source->allocator, r->length ? r->length : 1))
                          : nullptr;
    if (!copy || !bytes) {
        engineFree(source->allocator, copy);
        std::fclose(file);
        recordEngineError(err, systemError(41, kEngineOutOfMemory));
        return nullptr;
    }
    if (!readExactly(file, r->offset, bytes, r->length)) {
        // A table outside the file: as a memory font would report it.
        engineFree(source->allocator, bytes);
        engineFree(source->allocator, copy);
        std::fclose(file);
        recordEngineError(err, systemError(42, kEngineMissingTable));
        return nullptr;
    }
    std::fclose(file);
    *copy = {tag, bytes, r->length, s->cache};
    s->cache = copy;
    *length = copy->length;
    return copy->bytes;
}

// Answers from the directory alone, without opening the file. A table reported here can therefore
// still fail to load later.
bool systemHasTable(int32_t*, FontDataSource* source, uint32_t, uint32_t tag) {
    return findRecord(reinterpret_cast<SystemFontSource*>(source), tag) != nullptr;
}

// Loads and caches the whole table to learn its length, so a record pointing outside the file
// yields 0 and an error instead of the length the directory claims. A following request for the
// bytes is served from the cache.
uint64_t systemTableLength(int32_t* err, FontDataSource* source, uint32_t index, uint32_t tag) {
    uint64_t length = 0;
    systemTableBytes(err, source, index, tag, &length);
    return length;
}

// Frees every cached copy but cmap's: the open character map reads through
// ranges pinned in it.
void systemReleaseTables(FontDataSource* source) {
    auto* s = reinterpret_cast<SystemFontSource*>(source);
    // link points at the pointer that leads to the current node, so unlinking needs no special
    // case for the head. With the list glyf, cmap, head, glyf is removed through s->cache, link
    // moves into cmap's next, and head is removed through that, leaving cmap alone.
    SystemTableCopy** link = &s->cache;
    while (*link) {
        SystemTableCopy* c = *link;
        if (c->tag == fontTag('c', 'm', 'a', 'p')) {
            link = &c->next;
            continue;
        }
        *link = c->next;
        engineFree(source->allocator, c->bytes);
        engineFree(source->allocator, c);
    }
}

// Frees everything the source owns, cmap included, so no pointer from systemTableBytes survives
// it. It also serves openSystemFont for a source whose directory was only partly read.
void systemDestroy(FontDataSource* source) {
    auto* s = reinterpret_cast<SystemFontSource*>(source);
    while (s->cache) {
        SystemTableCopy* c = s->cache;
        s->cache = c->next;
        engineFree(source->allocator, c->bytes);
        engineFree(source->allocator, c);
    }
    engineFree(source->allocator, s->tables);
    engineFree(source->allocator, s->path);
    // Must come last: the paths to the tables, the path string and the allocator are all read
    // through this block.
    engineFree(source->allocator, s);
}

// Appends to out and returns false for a lone surrogate or a zero unit; out may then hold the part
// converted so far, so callers must check the result before using it.
bool utf16ToUtf8(const uint16_t* units, int32_t count, std::string* out) {
    for (int32_t i = 0; i < count; i++) {
        uint32_t c = units[i];
        // A valid pair is joined and the second unit skipped: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600, which is written below as four bytes.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return false;
        }
        // The result is handed to fontconfig through c_str(), where an embedded zero would cut the
        // name short and let a different, shorter name match.
        if (c == 0) return false;
        if (c < 0x80) *out += char(c);
        else if (c < 0x800) {
            *out += char(0xC0 | (c >> 6));
            *out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out += char(0xE0 | (c >> 12));
            *out += char(0x80 | ((c >> 6) & 0x3F));
            *out += char(0x80 | (c & 0x3F));
        } else {
            *out += char(0xF0 | (c >> 18));
            *out += char(0x80 | ((c >> 12) & 0x3F));
            *out += char(0x80 | ((c >> 6) & 0x3F));
            *out += char(0x80 | (c & 0x3F));
        }
    }
    return true;
}

// The engine's own fontconfig configuration (the system's font list),
// loaded on first use and released when the process exits (the leak
// checker of sanitizer builds sees what is never released). It is not
// fontconfig's default configuration, which other users of fontconfig in
// the process may set up and tear down as they please.
class FontConfiguration {
public:
    static FcConfig* get() {
        // A function-local static is built once even when several threads arrive together. A
        // failed load is not tried again: get() then returns null each time, which callers have to
        // check.
        static FontConfiguration instance;
        return instance.config_;
    }

private:
    FontConfiguration() : config_(FcInitLoadConfigAndFonts()) {}
    ~FontConfiguration() {
        if (config_) FcConfigDestroy(config_);
    }
    FcConfig* config_;
};

// fontconfig always answers with some font; only a font that really carries
// the asked name (a family name or its PostScript name, exactly) counts.
bool carriesName(FcPattern* font, const std::string& name) {
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &value) == FcResultMatch; i++)
        if (name == reinterpret_cast<const char*>(value)) return true;
    if (FcPatternGetString(font, FC_POSTSCRIPT_NAME, 0, &value) == FcResultMatch &&
        name == reinterpret_cast<const char*>(value))
        return true;
    return false;
}

}  // namespace

std::vector<std::string> installedFontFamilies() {
    std::vector<std::string> names;
    FcConfig* config = FontConfiguration::get();
    if (!config) return names;
    FcPattern* scalable = FcPatternCreate();
    FcPatternAddBool(scalable, FC_SCALABLE, FcTrue);
    // The listed patterns carry nothing but the properties named here, so the loop below can read
    // FC_FAMILY and nothing else.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(config, scalable, objects);
    for (int i = 0; fonts && i < fonts->nfont; i++) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family && family[0] != '.')
            names.emplace_back(reinterpret_cast<const char*>(family));
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(scalable);
    // std::unique drops only neighbouring repeats, so the sort has to come first. Repeats are
    // normal, as each style of a family is a font of its own.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Weight and slant merely influence the ranking; a covering font of another style is still
// accepted. Without a configuration, or for a code point above 0x10FFFF, the result is empty.
std::string systemFamilyCovering(uint32_t codePoint, bool bold, bool italic) {
    std::string family;
    FcConfig* config = FontConfiguration::get();
    if (!config || codePoint > 0x10FFFF) return family;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, codePoint);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // The configuration's rules must run before the defaults, which fill in what is still unset;
    // both must precede sorting or matching.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    // FcFalse turns trimming off, so fonts that add no new characters to those ranked before them
    // stay in the list.
    FcFontSet* fonts = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    // The ranking puts covering fonts first, but only a font whose own set
    // holds the character counts.
    for (int i = 0; fonts && i < fonts->nfont && family.empty(); i++) {
        FcCharSet* set = nullptr;
        FcChar8* name = nullptr;
        FcBool scalable = FcFalse;
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &set) != FcResultMatch || !set ||
            !FcCharSetHasChar(set, codePoint))
            continue;
        // A font that does not state whether it is scalable is accepted; one that says it is not
        // is passed over.
        if (FcPatternGetBool(fonts->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch && name && name[0] != '.')
            family = reinterpret_cast<const char*>(name);
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return family;
}

// Returns a source the caller owns, or null with the error word set. The font is looked for by
// family first and by PostScript name second. The allocator is kept in the source for later loads
// and frees, so it must outlive it.
SystemFontSource* openSystemFont(const EngineAllocator* allocator, int32_t* err, const FontRequest& request) {
    if (*err) return nullptr;
    std::string name;
    if (!request.name || request.nameLength <= 0 || !utf16ToUtf8(request.name, request.nameLength, &name)) {
        recordEngineError(err, systemError(10, kEngineNoSuchFont));
        return nullptr;
    }
    FcConfig* config = FontConfiguration::get();
    if (!config) {
        recordEngineError(err, systemError(11, kEngineNoSuchFont));
        return nullptr;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    // The best match may be a substitute of another name, which is why carriesName decides whether
    // it counts.
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match || !carriesName(match, name)) {
        // Perhaps a PostScript name: look for a font that has it.
        if (match) FcPatternDestroy(match);
        // Cleared after the free so that the checks below see either the new result or null, and
        // never the destroyed pattern.
        match = nullptr;
        FcPattern* byName = FcPatternCreate();
        FcPatternAddString(byName, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()));
        // FC_FILE and FC_INDEX are needed to open the font, the two names by carriesName; a
        // property left out here would be absent from the result. Weight and slant play no part in
        // this search, since a PostScript name already denotes one style.
        FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_POSTSCRIPT_NAME, nullptr);
        FcFontSet* fonts = FcFontList(config, byName, objects);
        // The set owns its patterns and is destroyed next, so the chosen one has to be duplicated.
        if (fonts && fonts->nfont > 0) match = FcPatternDuplicate(fonts->fonts[0]);
        if (fonts) FcFontSetDestroy(fonts);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(byName);
        if (!match || !carriesName(match, name)) {
            if (match) FcPatternDestroy(match);
            recordEngineError(err, systemError(12, kEngineNoSuchFont));
            return nullptr;
        }
    }
    FcChar8* file = nullptr;
    int index = 0;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    // file points into the pattern, so the path is copied before the pattern is destroyed.
    std::string path = file ? reinterpret_cast<const char*>(file) : "";
    FcPatternDestroy(match);

    auto* s = static_cast<SystemFontSource*>(engineAllocateZeroed(allocator, sizeof(SystemFontSource)));
    char* pathCopy = static_cast<char*>(engineAllocate(allocator, path.size() + 1));
    if (!s || !pathCopy) {
        engineFree(allocator, s);
        engineFree(allocator, pathCopy);
        recordEngineError(err, systemError(13, kEngineOutOfMemory));
        return nullptr;
    }
    std::memcpy(pathCopy, path.c_str(), path.size() + 1);
    // The entries are positional and must follow the member order of FontDataSource. base has to
    // be complete before readDirectory, which allocates through base.allocator, and before
    // systemDestroy can be used.
    s->base = {kSystemFontSource, 0,        systemTableBytes, systemHasTable, systemTableLength, openSourceTable,
               systemReleaseTables, systemDestroy, allocator};
    s->path = pathCopy;
    // fontconfig keeps a variable font's named instance in the upper 16 bits of the index; the
    // face is in the lower ones. An index of 0x20001 therefore gives face 1.
    s->faceIndex = uint32_t(index & 0xFFFF);
    std::FILE* f = std::fopen(pathCopy, "rb");
    bool ok = f && readDirectory(s, f);
    if (f) std::fclose(f);
    // From here on the source owns the path and any table array, so one systemDestroy call cleans
    // up.
    if (!ok) {
        systemDestroy(&s->base);
        recordEngineError(err, systemError(14, kEngineMissingTable));
        return nullptr;
    }
    if (!findRecord(s, fontTag('C', 'F', 'F', ' ')) && !findRecord(s, fontTag('g', 'l', 'y', 'f')) &&
        !findRecord(s, fontTag('h', 'v', 'g', 'l'))) {
        systemDestroy(&s->base);
        recordEngineError(err, systemError(15, kEngineMissingTable));
        return nullptr;
    }
    return s;
}

FontNameAlias* FontNameAlias::create(const EngineAllocator* allocator, int32_t* err) {
    if (*err) return nullptr;
    auto* a = static_cast<FontNameAlias*>(engineAllocateZeroed(allocator, sizeof(FontNameAlias)));
    if (!a) {
        recordEngineError(err, engineErrorCode(1, kFontAliasModule, kEngineOutOfMemory));
        return nullptr;
    }
    a->allocator = allocator;
    return a;
}

void FontNameAlias::destroy(FontNameAlias* a) {
    if (a) engineFree(a->allocator, a);
}

// A case-sensitive binary search over the half-open range from lo to hi, which relies on the table
// staying in strcmp order. The result is a string literal that nobody frees, or null for an
// unknown family or a style without a name. "Georgia" in bold italic uses index 3 and gives
// "Georgia-BoldItalic".
const char* findSystemFontName(const char* name, bool bold, bool italic) {
    size_t lo = 0, hi = sizeof(kAliases) / sizeof(kAliases[0]);
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int c = std::strcmp(name, kAliases[mid].family);
        if (c == 0) {
            const char* mapped = kAliases[mid].styles[(bold ? 1 : 0) + (italic ? 2 : 0)];
            return mapped[0] ? mapped : nullptr;
        }
        if (c < 0) hi = mid;
        else lo = mid + 1;
    }
    return nullptr;
}

// Never null for a non-null name: without a mapping it returns the caller's own pointer, so the
// result may live only as long as the argument.
const char* mapSystemFontName(const char* name, bool bold, bool italic) {
    const char* mapped = findSystemFontName(name, bold, italic);
    return mapped ? mapped : name;
}

// A mapped result points into the record's buffer, so it is valid until the next mapping with the
// same record overwrites it or the record is destroyed.
FontRequest FontNameAlias::mapName(FontNameAlias* a, const FontRequest& request) {
    // 31 characters and the terminator just fill narrow. A longer or empty name is passed on
    // unchanged.
    if (request.nameLength > 31 || request.nameLength <= 0) return request;
    char narrow[32];
    for (int32_t i = 0; i < request.nameLength; i++) {
        // The families in the table are plain ASCII, so a name with another character cannot
        // match.
        if (request.name[i] >= 128) return request;
        narrow[i] = char(request.name[i]);
    }
    narrow[request.nameLength] = 0;
    const char* mapped = findSystemFontName(narrow, request.bold != 0, request.italic != 0);
    if (!mapped) return request;
    // The buffer holds 32 units and the copy below does not check, so a name added to the alias
    // table must not be longer. No terminator is written; nameLength carries the size.
    int32_t length = int32_t(std::strlen(mapped));
    for (int32_t i = 0; i < length; i++) a->buffer[i] = uint16_t(uint8_t(mapped[i]));
    FontRequest out = request;
    out.name = a->buffer;
    out.nameLength = length;
    return out;
}

}  // namespace tuvo
