/*
 * Turns a font name, style, pixel size and text colour into the pair of cutoffs for the
 * distance-field rasterizer. The constant lists are copied into the registry, with sizes changed
 * from points to pixels, while its single instance is built. The colour type from csmColorTypeOf
 * goes into findRecords, whose two result pointers feed computeCsmCutoffs; both may be null there.
 * That last step also applies the text's thickness and sharpness, which fromDefinitionData unpacks
 * from the definition's bytes. The two effective...Type methods settle separately which
 * anti-aliasing and grid fit a text ends up with.
 */
#include "player/text/CsmSettingsRegistry.h"

#include <algorithm>
#include <cstring>
#include "player/base/FloorHook.h"
#include "player/core/FrameLoop.h"

namespace tuvo {

namespace {

// A built-in row: size in points, colour type, inside and outside cutoff.
struct BuiltinRecord {
    // Must be above 0 in a real row, because loadBuiltinTables stops at the first row that is not.
    float points;
    int32_t colorType;
    float inside, outside;
};

// The built-in record lists; each ends with a size of 0.
const BuiltinRecord kListA[] = {{16, 1, 0.5f, -0.56f}, {32, 1, 0.8f, -0.8f}, {16, 1, 0.5f, -0.56f}, {32, 1, 0.8f, -0.8f},
                                {16, 0, 0.5f, -0.56f}, {32, 0, 0.8f, -0.8f}, {16, 0, 0.5f, -0.56f}, {32, 0, 0.8f, -0.8f},
                                {0, 0, 0, 0}};
// The type 0 rows of 9 and 13 points hold equal cutoffs, so interpolating between them gives the
// same pair for every size from 12 to about 17.3 pixels.
const BuiltinRecord kListB[] = {{6, 0, 0.304f, -0.405f}, {8, 0, 0.373f, -0.407f}, {9, 0, 0.56f, -0.42f},
                                {13, 0, 0.56f, -0.42f},  {20, 0, 0.61f, -0.47f},  {6, 1, 0.075f, -0.675f},
                                {9, 1, 0.255f, -0.595f}, {12, 1, 0.4f, -0.54f},   {20, 1, 0.65f, -0.55f},
                                {0, 0, 0, 0}};
const BuiltinRecord kListC[] = {{6, 0, 0.436f, -0.44f},  {8, 0, 0.494f, -0.43f}, {9, 0, 0.56f, -0.42f},
                                {13, 0, 0.56f, -0.42f},  {20, 0, 0.61f, -0.47f}, {6, 1, 0.075f, -0.675f},
                                {9, 1, 0.305f, -0.545f}, {12, 1, 0.44f, -0.5f},  {20, 1, 0.65f, -0.55f},
                                {0, 0, 0, 0}};
const BuiltinRecord kListD[] = {{6, 0, 0.316f, -0.416f}, {12, 0, 0.516f, -0.416f}, {20, 0, 0.65f, -0.55f},
                                {6, 1, 0.065f, -0.685f}, {9, 1, 0.155f, -0.695f},  {12, 1, 0.32f, -0.62f},
                                {20, 1, 0.55f, -0.65f},  {0, 0, 0, 0}};
const BuiltinRecord kListE[] = {{6, 0, 0.56f, -0.42f},   {12, 0, 0.56f, -0.42f}, {20, 0, 0.61f, -0.47f},
                                {6, 1, 0.175f, -0.575f}, {9, 1, 0.455f, -0.395f}, {12, 1, 0.52f, -0.42f},
                                {20, 1, 0.65f, -0.55f},  {0, 0, 0, 0}};
const BuiltinRecord kListF[] = {{6, 0, 0.77f, -0.29f},    {12, 0, 0.54f, -0.44f},   {20, 0, 0.65f, -0.55f},
                                {6, 1, 0.393f, -0.473f}, {12, 1, 0.498f, -0.443f}, {20, 1, 0.695f, -0.637f},
                                {0, 0, 0, 0}};
const BuiltinRecord kListG[] = {{6, 0, 0.336f, -0.485f}, {12, 0, 0.54f, -0.44f}, {20, 0, 0.65f, -0.55f},
                                {6, 1, 0.105f, -0.765f}, {9, 1, 0.195f, -0.835f}, {12, 1, 0.32f, -0.76f},
                                {20, 1, 0.4f, -0.8f},    {0, 0, 0, 0}};
const BuiltinRecord kListH[] = {{6, 0, 0.25f, -0.53f},   {9, 0, 0.2f, -0.44f},    {10, 0, 0.238f, -0.438f},
                                {20, 0, 0.4f, -0.6f},    {6, 1, 0.075f, -0.825f}, {9, 1, 0.025f, -0.825f},
                                {12, 1, 0.12f, -0.82f},  {20, 1, 0.34f, -0.86f},  {0, 0, 0, 0}};
const BuiltinRecord kListI[] = {{6, 0, 0.33f, -0.45f},   {12, 0, 0.53f, -0.43f},  {20, 0, 0.65f, -0.55f},
                                {6, 1, 0.035f, -0.715f}, {9, 1, 0.115f, -0.735f}, {12, 1, 0.29f, -0.65f},
                                {20, 1, 0.54f, -0.66f},  {0, 0, 0, 0}};
const BuiltinRecord kListJ[] = {{6, 0, 0.365f, -0.415f}, {12, 0, 0.53f, -0.43f},  {20, 0, 0.65f, -0.55f},
                                {6, 1, 0.075f, -0.675f}, {9, 1, 0.305f, -0.545f}, {12, 1, 0.44f, -0.5f},
                                {20, 1, 0.65f, -0.55f},  {0, 0, 0, 0}};
const BuiltinRecord kListK[] = {{6, 0, 0.336f, -0.485f}, {10, 0, 0.238f, -0.438f}, {20, 0, 0.4f, -0.6f},
                                {6, 1, 0.01f, -0.781f},  {10, 1, 0.059f, -0.824f}, {20, 1, 0.34f, -0.86f},
                                {0, 0, 0, 0}};
const BuiltinRecord kListL[] = {{6, 0, 0.56f, -0.5f},    {8, 0, 0.56f, -0.5f},     {9, 0, 0.55f, -0.48f},
                                {10, 0, 0.575f, -0.475f}, {20, 0, 0.65f, -0.55f},  {6, 1, 0.025f, -0.725f},
                                {9, 1, 0.155f, -0.895f}, {12, 1, 0.235f, -0.815f}, {20, 1, 0.41f, -0.79f},
                                {0, 0, 0, 0}};
const BuiltinRecord kListM[] = {{6, 0, 0.315f, -0.465f}, {12, 0, 0.53f, -0.43f},  {20, 0, 0.65f, -0.55f},
                                {6, 1, 0.025f, -0.725f}, {6, 1, 0.105f, -0.745f}, {12, 1, 0.18f, -0.76f},
                                {20, 1, 0.41f, -0.79f},  {0, 0, 0, 0}};
const BuiltinRecord kListN[] = {{6, 0, 0.373f, -0.407f}, {8, 0, 0.49f, -0.39f},   {9, 0, 0.56f, -0.42f},
                                {13, 0, 0.56f, -0.42f},  {20, 0, 0.61f, -0.47f},  {6, 1, 0.075f, -0.675f},
                                {9, 1, 0.255f, -0.595f}, {12, 1, 0.39f, -0.55f},  {20, 1, 0.65f, -0.55f},
                                {0, 0, 0, 0}};
const BuiltinRecord kListO[] = {{6, 0, 0.77f, -0.29f},   {20, 0, 0.77f, -0.29f}, {6, 1, 0.075f, -0.675f},
                                {9, 1, 0.45f, -0.405f},  {12, 1, 0.57f, -0.37f}, {20, 1, 0.7f, -0.5f},
                                {0, 0, 0, 0}};
const BuiltinRecord kListP[] = {{6, 0, 0.337f, -0.437f}, {12, 0, 0.53f, -0.43f},  {20, 0, 0.65f, -0.55f},
                                {6, 1, 0.015f, -0.735f}, {9, 1, 0.065f, -0.785f}, {12, 1, 0.21f, -0.73f},
                                {20, 1, 0.32f, -0.88f},  {0, 0, 0, 0}};
const BuiltinRecord kListQ[] = {{6, 0, 0.42f, -0.36f},   {8, 0, 0.49f, -0.39f},   {9, 0, 0.56f, -0.42f},
                                {13, 0, 0.56f, -0.42f},  {20, 0, 0.61f, -0.47f},  {6, 1, 0.075f, -0.675f},
                                {9, 1, 0.255f, -0.595f}, {12, 1, 0.44f, -0.5f},   {20, 1, 0.65f, -0.55f},
                                {0, 0, 0, 0}};

// Ties a font name and style to a list. Several fonts may point at one list, so editing kListC,
// for example, changes Arial, Tahoma and Rockwell together.
struct BuiltinFont {
    const BuiltinRecord* records;
    const char* name;
    // Numbered as in CsmFace: the table uses 0 (regular) and 2 (italic).
    int32_t style;
};

// In table order (the first match of a name and style wins).
const BuiltinFont kBuiltinFonts[] = {
    {kListA, "default", 0},
    {kListB, "Andale Mono IPA", 0},
    {kListC, "Arial", 0},
    {kListC, "Arial Italic", 0},
    {kListD, "Arial", 2},
    {kListE, "Arial Black", 0},
    {kListB, "Bell MT", 0},
    {kListF, "Bernard MT Condensed", 0},
    {kListG, "Bodoni MT", 0},
    {kListC, "Bookman OS", 0},
    {kListB, "Calisto MT", 0},
    {kListH, "Castellar", 0},
    {kListG, "Centaur", 0},
    {kListI, "Century Gothic", 0},
    {kListC, "Century Schoolbook", 0},
    {kListB, "Colona MT", 0},
    {kListJ, "Comic Sans MS", 0},
    {kListH, "Courier New", 0},
    {kListK, "Curlz MT", 0},
    {kListG, "Engravers MT", 0},
    {kListG, "Felix Titling", 0},
    {kListG, "Footlight MT Light", 0},
    {kListE, "Forte", 0},
    {kListG, "Garamond", 0},
    {kListL, "Georgia", 0},
    {kListM, "Georgia", 2},
    {kListC, "Gill Sans MT", 0},
    {kListN, "Helvetica", 0},
    {kListO, "Impact", 0},
    {kListG, "Imprint MT Shadow", 0},
    {kListC, "Lucida Console", 0},
    {kListC, "Lucida Sans Regular", 0},
    {kListE, "Matura MT Script Capitals", 0},
    {kListC, "OCR A Extended", 0},
    {kListC, "Old English Text MT", 0},
    {kListC, "Onyx", 0},
    {kListG, "Palace Script MT", 0},
    {kListG, "Perpetua", 0},
    {kListH, "Perpetua Titling MT Light", 0},
    {kListC, "Rockwell", 0},
    {kListE, "Script MT Bold", 0},
    {kListC, "Tahoma", 0},
    {kListG, "Times New Roman", 0},
    {kListP, "Times New Roman", 2},
    {kListQ, "Trebuchet MS", 0},
    {kListC, "Tw Cen MT", 0},
    {kListB, "Verdana", 0},
    {kListE, "Webdings", 0},
    {kListE, "Windgdings", 0},
};

// Builds the value from single bytes, so neither the alignment of p nor the byte order of the
// machine matters. Four bytes must be readable at p.
float readFloatLE(const uint8_t* p) {
    uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

// Built on the first call, with the constructor filling the tables, so a caller gets a registry
// whose built-in fonts are already loaded.
CsmSettingsRegistry& CsmSettingsRegistry::instance() {
    static CsmSettingsRegistry registry;
    return registry;
}

CsmSettingsRegistry::CsmSettingsRegistry() { loadBuiltinTables(); }

void CsmSettingsRegistry::loadBuiltinTables() {
    // Loading again would append a second copy of each font.
    if (!builtin_.entries.empty())
        return;
    for (const BuiltinFont& f : kBuiltinFonts) {
        auto entry = std::make_unique<CsmFontEntry>();
        entry->name = f.name;
        entry->style = f.style;
        // The closing row of size 0 is the only end mark; a list without it would be read past its
        // end.
        for (const BuiltinRecord* r = f.records; r->points > 0; ++r) {
            CsmRecord record;
            // Points become pixels at 96 per inch: 9 points give 12 pixels and 12 points give 16.
            // Lookups therefore have to pass their size in pixels.
            record.fontSize = r->points * 1.3333334f;
            record.colorType = r->colorType;
            record.insideCutoff = r->inside;
            record.outsideCutoff = r->outside;
            entry->records.push_back(record);
        }
        builtin_.entries.push_back(std::move(entry));
    }
}

// Leaves both pointers null when neither the movie nor the built-in tables have a record to offer;
// computeCsmCutoffs accepts that. One of them alone may be set, when the size has a record on one
// side only.
void CsmSettingsRegistry::findRecords(const CsmFontList* movieTables, const std::string& name, int32_t style,
                                      int32_t colorType, float size, const CsmRecord** lower,
                                      const CsmRecord** upper) const {
    *lower = *upper = nullptr;
    if (CsmFontEntry* e = movieTables ? movieTables->findEntry(name, style) : nullptr) {
        e->findBracket(colorType, size, lower, upper);
        // A single neighbour is enough to settle on the movie's table. An entry of the movie that
        // yields no record for this colour type does not block the built-in ones.
        if (*lower || *upper)
            return;
    }
    if (CsmFontEntry* e = builtin_.findEntry(name, style))
        e->findBracket(colorType, size, lower, upper);
}

// The weights add up to 100, so white reaches 25500. Yellow (255, 255, 0) gives 22695 and is
// light, pure green gives 15045 and is dark, and a gray of 200 gives exactly 20000, which still
// counts as dark. Bits above the low 24 are ignored.
int32_t csmColorTypeOf(uint32_t rgb) {
    int32_t r = int32_t((rgb >> 16) & 0xFF), g = int32_t((rgb >> 8) & 0xFF), b = int32_t(rgb & 0xFF);
    return 30 * r + 59 * g + 11 * b > 20000 ? kCsmLightText : kCsmDarkText;
}

// Absent data and empty data differ: both give normal anti-aliasing, but null keeps the default
// grid fit while a length of 0 turns fitting off. Shorter bodies leave the fields they do not
// reach at their defaults.
CsmTextSettings CsmTextSettings::fromDefinitionData(const uint8_t* data, uint32_t length) {
    CsmTextSettings s;
    if (!data) {
        s.antiAliasType = kNormal;
        return s;
    }
    if (length < 1) {
        s.antiAliasType = kNormal;
        s.gridFitType = kGridNone;
        return s;
    }
    // The top two bits hold the type and the next three the grid fit; the low three are ignored.
    // 0x48, for example, gives type 1 (advanced) and grid fit 1 (pixel).
    s.antiAliasType = data[0] >> 6;
    s.gridFitType = (data[0] >> 3) & 7;
    // Thickness takes bytes 1 to 4 and sharpness bytes 5 to 8, so a body of 5 to 8 bytes sets
    // thickness alone.
    if (length >= 5) {
        s.thickness = readFloatLE(data + 1);
        if (length >= 9)
            s.sharpness = readFloatLE(data + 5);
    }
    return s;
}

// With the switch at 999 and the type at kBySwfVersion, version 8 gives advanced and version 7
// normal.
int32_t CsmTextSettings::effectiveAntiAliasType(int32_t movieSwitch, int32_t swfVersion) const {
    if (movieSwitch != 999)
        return movieSwitch;
    if (antiAliasType != kBySwfVersion)
        return antiAliasType;
    return swfVersion > 7 ? kAdvanced : kNormal;
}

// Here the text's own choice comes first, unlike the anti-aliasing type, where the movie's switch
// does. The registry's override only replaces the default.
int32_t CsmTextSettings::effectiveGridFitType(const CsmSettingsRegistry& registry) const {
    if (gridFitType != kGridDefault)
        return gridFitType;
    return registry.gridFitOverride == 999 ? kGridPixel : registry.gridFitOverride;
}

// Returns a copy, so the table records stay untouched. The plain cutoffs remain in insideCutoff
// and outsideCutoff, and the ones moved by the settings go into finalInside and finalOutside. With
// one record its cutoffs are taken as they are, without extrapolating to the size.
CsmRecord computeCsmCutoffs(const CsmTextSettings& settings, const CsmRecord* lower, const CsmRecord* upper, float size) {
    static const CsmRecord kFallback;
    if (!lower && !upper)
        lower = &kFallback;
    CsmRecord out = lower ? *lower : *upper;
    if (lower && upper) {
        // The two records must differ in size, as their distance is the divisor. For Arial's type
        // 1 rows of 12 and 16 pixels, a size of 14 gives t = 0.5, hence 0.3725 inside and -0.5225
        // outside.
        float t = (size - lower->fontSize) / (upper->fontSize - lower->fontSize);
        out.insideCutoff = lower->insideCutoff + (upper->insideCutoff - lower->insideCutoff) * t;
        out.outsideCutoff = lower->outsideCutoff + (upper->outsideCutoff - lower->outsideCutoff) * t;
    }
    // Sharpness takes effect up to 400 either way and thickness up to 200; larger values are cut
    // to these limits.
    float s = std::clamp(settings.sharpness / 10000, -0.04f, 0.04f);
    float k = -std::clamp(settings.thickness / 10000, -0.02f, 0.02f);
    // Thickness moves both cutoffs the same way, down when positive, while positive sharpness
    // brings them closer together. At 16 pixels, thickness 100 and sharpness 200 give k = -0.01
    // and s = 0.02: the inside cutoff drops by 0.32 and the outside one stays.
    out.finalInside = out.insideCutoff + (k - s / 2) * size;
    out.finalOutside = out.outsideCutoff + (k + s / 2) * size;
    return out;
}

void ageCsmGlyphCaches(double nowMs) { CsmSettingsRegistry::instance().glyphCaches().ageForFrame(nowMs); }

namespace {

// Nothing here refers to this object by name; constructing it is what hands the ageing function to
// the hook.
const FloorHookProvider provideGlyphCacheAgeing(ageGlyphCaches, &ageCsmGlyphCaches);

}  // namespace

}  // namespace tuvo
