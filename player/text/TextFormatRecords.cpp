/*
 * Stores font names in one of two encodings chosen by the content's version, and gives character
 * and paragraph formats an equality and a hash. setFontName encodes a UTF-16 name for the version,
 * and fontNameUnits turns whichever name is held back into UTF-16. What sameFormat ignores must
 * stay out of hash or be folded the same way, otherwise two equal formats could hash apart.
 */
#include "player/text/TextFormatRecords.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>

#include "player/base/CStringHelpers.h"
#include "player/base/PlatformText.h"
#include "player/text/Utf16Buffer.h"
#include "vm/core/UtfConversions.h"

namespace tuvo {

namespace {

bool equalIgnoringAsciiCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (lowerAscii(*a) != lowerAscii(*b))
            return false;
        if (*a == 0)
            return true;
    }
}

// The result depends on the order of the calls, so tab stops 100, 200 and 200, 100 normally hash
// differently.
void mix(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }

// Extra margins count as absent where they are 0, so that a table that grew
// and one that did not compare equal when their entries do.
bool sameExtras(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        uint16_t x = i < a.size() ? a[i] : 0;
        uint16_t y = i < b.size() ? b[i] : 0;
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

void EFont::setName(const char* text, int32_t swfVersion) {
    // All three are emptied first because fontNameUnits takes a non-empty name8_ as the sign of a
    // legacy name; one left over from an earlier call would win over a new UTF-8 name.
    name8_.clear();
    nameUtf8_.clear();
    name8AsUtf8_.clear();
    std::string& target = swfVersion < 6 ? name8_ : nameUtf8_;
    target = text ? text : "";
    if (target.size() > 127)
        target.resize(127);
    if (name8_.empty())
        return;
    // The converted buffer has to go back through systemFree. If the conversion returns null,
    // name8AsUtf8_ stays empty.
    if (char* utf8 = convertToUtf8(reinterpret_cast<const uint8_t*>(name8_.data()), name8_.size(), kCodePageSystem)) {
        name8AsUtf8_ = utf8;
        systemFree(utf8);
    }
}

void ECharFormat::setFontName(const std::u16string& units, int32_t swfVersion) {
    std::string bytes;
    if (swfVersion < 6) {
        // This buffer is released with free, unlike the one in setName. It is copied up to its
        // first zero byte, and on null the name becomes empty.
        if (uint8_t* legacy = utf16ToLegacyBytes(units.data(), 0, int64_t(units.size()))) {
            bytes = reinterpret_cast<const char*>(legacy);
            std::free(legacy);
        }
    } else {
        int64_t n = utf16ToUtf8(units.data(), units.size(), nullptr, 0);
        bytes.assign(size_t(std::max<int64_t>(n, 0)), '\0');
        if (n > 0)
            utf16ToUtf8(units.data(), units.size(), reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    }
    setFontName(bytes, swfVersion);
}

std::u16string ECharFormat::fontNameUnits() const {
    if (!font.name8().empty()) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(font.name8().data());
        std::u16string out;
        if (char16_t* units = legacyBytesToUtf16(bytes, 0, int64_t(font.name8().size()))) {
            out = units;
            std::free(units);
        }
        return out;
    }
    Utf16Buffer buffer;
    buffer.fromUtf8(reinterpret_cast<const uint8_t*>(font.nameUtf8().data()), font.nameUtf8().size());
    return std::u16string(buffer.units ? buffer.units : u"", size_t(buffer.length));
}

void ECharFormat::setTarget(const char* text) {
    // Clearing the whole array and copying at most one byte less than its size keeps the last byte
    // zero, so a longer target is cut but still terminated. text must not point into target, which
    // is wiped before the copy.
    std::memset(target, 0, sizeof target);
    if (text)
        std::strncpy(target, text, sizeof target - 1);
}

// kCharMetricsValid is masked out, so a format already measured still equals the same format not
// yet measured.
bool ECharFormat::sameFormat(const ECharFormat& o) const {
    return font == o.font && equalIgnoringAsciiCase(target, o.target) && url == o.url && linkExtra == o.linkExtra &&
           size == o.size && (flags & ~uint32_t(kCharMetricsValid)) == (o.flags & ~uint32_t(kCharMetricsValid)) &&
           color == o.color && letterSpacing == o.letterSpacing;
}

size_t ECharFormat::hash() const {
    size_t seed = std::hash<std::string>()(font.name8());
    mix(seed, std::hash<std::string>()(font.nameUtf8()));
    mix(seed, font.fontId);
    // The target is folded to lower case because sameFormat ignores its case: _Blank and _blank
    // must give the same hash.
    size_t t = 0;
    for (const char* p = target; *p; ++p)
        t = t * 31 + size_t(uint8_t(lowerAscii(*p)));
    mix(seed, t);
    mix(seed, std::hash<std::string>()(url));
    mix(seed, std::hash<std::string>()(linkExtra));
    mix(seed, uint32_t(size));
    mix(seed, flags & ~uint32_t(kCharMetricsValid));
    mix(seed, color);
    mix(seed, uint32_t(letterSpacing));
    return seed;
}

bool EParaFormat::sameFormat(const EParaFormat& o) const {
    return tabStops == o.tabStops && sameExtras(leftExtra, o.leftExtra) && sameExtras(rightExtra, o.rightExtra) &&
           leftMargin == o.leftMargin && rightMargin == o.rightMargin && align == o.align && indent == o.indent &&
           leading == o.leading && blockIndent == o.blockIndent && bullet == o.bullet;
}

size_t EParaFormat::hash() const {
    size_t seed = size_t(align);
    for (int32_t stop : tabStops)
        mix(seed, uint32_t(stop));
    mix(seed, uint32_t(leftMargin));
    mix(seed, uint32_t(rightMargin));
    mix(seed, uint32_t(indent));
    mix(seed, uint32_t(leading));
    mix(seed, blockIndent);
    mix(seed, bullet);
    // Extra margins are rare and per line; they are left out of the hash
    // (equal formats still hash equally) and compared by sameFormat.
    return seed;
}

// Alignment and bullet are not looked at, so a centred paragraph with nothing else set still
// returns true. Extra margins that are all 0 count as absent, as in sameExtras.
bool EParaFormat::isDefault() const {
    for (uint16_t e : leftExtra)
        if (e)
            return false;
    for (uint16_t e : rightExtra)
        if (e)
            return false;
    return leftMargin == 0 && rightMargin == 0 && indent == 0 && blockIndent == 0 && leading == 0 && tabStops.empty();
}

}  // namespace tuvo
