#pragma once
// Locale records: the engine's table of 144 languages (and four Chinese
// regions) with their OpenType language system tags, a right-to-left flag
// and a Turkic casing flag. Records are looked up from locale strings such
// as "zh-TW", "en_US" or "sr-Latn-RS", and chain from a language-and-region
// record to its language record to the root record, which font fallback
// walks.

#include <cstddef>
#include <cstdint>

namespace tuvo {

enum LocaleFlags : uint8_t { kLocaleRightToLeft = 1, kLocaleTurkicCasing = 2 };

struct LocaleRecord {
    char language[4];  // ASCII, NUL-padded (2 or 3 letters; empty for the root)
    char region[3];    // ASCII, NUL-padded; empty for most records
    uint8_t flags;     // LocaleFlags
    uint32_t tag;      // OpenType language system tag, first character in the top byte
};
static_assert(sizeof(LocaleRecord) == 12, "locale records are 12 bytes");

constexpr int32_t kLocaleRecordCount = 144;

// The record for a locale string read up to length or its first NUL: the
// language before the first "-" or "_", a four-letter script subtag skipped,
// then a region of 2 or 3 letters. Never null; the root when nothing matches.
const LocaleRecord* findLocaleRecord(const char* locale, size_t length);
// Exact, case-sensitive matching: a language-and-region record before its
// language record, the root when the language is unknown. region may be null.
const LocaleRecord* lookupLocaleRecord(const char* language, size_t languageLength, const char* region,
                                       size_t regionLength);
// The language record for a record with a region, the root for a language
// record, null for the root or null.
const LocaleRecord* parentLocaleRecord(const LocaleRecord* record);
const LocaleRecord* localeRecordOf(const LocaleRecord* record);
// The record's tag; "dflt" for null.
uint32_t localeLanguageTag(const LocaleRecord* record);
bool localeUsesTurkicCasing(const LocaleRecord* record);
bool localeIsRightToLeft(const LocaleRecord* record);
// The root record (empty language, tag "dflt").
const LocaleRecord* rootLocaleRecord();

}  // namespace tuvo
