/*
 * Maps locale names such as "zh-Hant-TW" to fixed records holding a language tag and flags for
 * casing and direction. findLocaleRecord cuts the name into language and region, and
 * lookupLocaleRecord searches the table with them, falling back from region to language to the
 * root record, so a lookup does not return null. parentLocaleRecord climbs the same steps one at a
 * time. The records are constants that live as long as the program: callers hold plain pointers,
 * free nothing, and may compare them by address.
 */
#include "player/fontengine/layout/LocaleRecord.h"

namespace tuvo {

namespace {

// Packs four characters with the first in the highest byte, as OpenType tags are ordered: "ENG "
// becomes 0x454E4720. The array reference accepts exactly four characters plus the terminator, so
// a tag that lacks its padding space does not compile. The uint8_t casts stop a negative char from
// spreading its sign over the higher bytes.
constexpr uint32_t tag(const char (&text)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) | static_cast<uint8_t>(text[3]);
}

// Record 0 is the root. A language's record without region comes before
// its records with a region, which the backward lookup relies on.
constexpr LocaleRecord kRecords[] = {
    {"", "", 0, tag("dflt")},
    {"af", "", 0, tag("AFK ")},
    {"am", "", 0, tag("AMH ")},
    {"ar", "", 1, tag("ARA ")},
    {"arn", "", 0, tag("MAP ")},
    {"as", "", 0, tag("ASM ")},
    {"az", "", 2, tag("AZE ")},
    {"ba", "", 0, tag("BSH ")},
    {"be", "", 0, tag("BEL ")},
    {"bg", "", 0, tag("BGR ")},
    {"bin", "", 0, tag("EDO ")},
    {"bn", "", 0, tag("BEN ")},
    {"bo", "", 0, tag("TIB ")},
    {"br", "", 0, tag("BRE ")},
    {"bs", "", 0, tag("BOS ")},
    {"ca", "", 0, tag("CAT ")},
    {"chr", "", 0, tag("CHR ")},
    {"co", "", 0, tag("COS ")},
    {"cs", "", 0, tag("CSY ")},
    {"cy", "", 0, tag("WEL ")},
    {"da", "", 0, tag("DAN ")},
    {"de", "", 0, tag("DEU ")},
    {"dsb", "", 0, tag("SOR ")},
    {"dv", "", 1, tag("DHV ")},
    {"dz", "", 0, tag("DZN ")},
    {"el", "", 0, tag("ELL ")},
    {"en", "", 0, tag("ENG ")},
    {"es", "", 0, tag("ESP ")},
    {"et", "", 0, tag("ETI ")},
    {"eu", "", 0, tag("EUQ ")},
    {"fa", "", 0, tag("FAR ")},
    {"fi", "", 0, tag("FIN ")},
    {"fil", "", 0, tag("PIL ")},
    {"fo", "", 0, tag("FOS ")},
    {"fr", "", 0, tag("FRA ")},
    {"fy", "", 0, tag("FRI ")},
    {"ga", "", 0, tag("GAE ")},
    {"gd", "", 0, tag("GAE ")},
    {"gl", "", 0, tag("GAL ")},
    {"gn", "", 0, tag("GUA ")},
    {"gu", "", 0, tag("GUJ ")},
    {"ha", "", 0, tag("HAU ")},
    {"haw", "", 0, tag("HAW ")},
    {"he", "", 1, tag("IWR ")},
    {"hi", "", 0, tag("HIN ")},
    {"hr", "", 0, tag("HRV ")},
    {"hsb", "", 0, tag("SOR ")},
    {"hu", "", 0, tag("HUN ")},
    {"hy", "", 0, tag("HYE ")},
    {"id", "", 0, tag("IND ")},
    {"ig", "", 0, tag("IBO ")},
    {"ii", "", 0, tag("MYI ")},
    {"is", "", 0, tag("ISL ")},
    {"it", "", 0, tag("ITA ")},
    {"iu", "", 0, tag("INU ")},
    {"iw", "", 1, tag("IWR ")},
    {"ja", "", 0, tag("JAN ")},
    {"ji", "", 0, tag("JII ")},
    {"ka", "", 0, tag("KAT ")},
    {"kk", "", 0, tag("KAZ ")},
    {"kl", "", 0, tag("GRN ")},
    {"km", "", 0, tag("KHM ")},
    {"kn", "", 0, tag("KAN ")},
    {"ko", "", 0, tag("KOR ")},
    {"kok", "", 0, tag("KOK ")},
    {"kr", "", 0, tag("KNR ")},
    {"ks", "", 0, tag("KSH ")},
    {"ky", "", 0, tag("KIR ")},
    {"la", "", 0, tag("LAT ")},
    {"lb", "", 0, tag("LTZ ")},
    {"lo", "", 0, tag("LAO ")},
    {"lt", "", 0, tag("LTH ")},
    {"lv", "", 0, tag("LVI ")},
    {"mg", "", 0, tag("MLG ")},
    {"mi", "", 0, tag("MRI ")},
    {"mk", "", 0, tag("MKD ")},
    {"ml", "", 0, tag("MAL ")},
    {"mn", "", 0, tag("MNG ")},
    {"mni", "", 0, tag("MNI ")},
    {"mo", "", 0, tag("MOL ")},
    {"mr", "", 0, tag("MAR ")},
    {"ms", "", 0, tag("MLY ")},
    {"mt", "", 0, tag("MTS ")},
    {"my", "", 0, tag("BRM ")},
    {"ne", "", 0, tag("NEP ")},
    {"nl", "", 0, tag("NLD ")},
    {"no", "", 0, tag("NOR ")},
    {"nso", "", 0, tag("SOT ")},
    {"oc", "", 0, tag("OCI ")},
    {"om", "", 0, tag("ORO ")},
    {"or", "", 0, tag("ORI ")},
    {"pa", "", 0, tag("PAN ")},
    {"pap", "", 0, tag("PAP ")},
    {"pl", "", 0, tag("PLK ")},
    {"ps", "", 0, tag("PAS ")},
    {"pt", "", 0, tag("PTG ")},
    {"qu", "", 0, tag("QUB ")},
    {"rm", "", 0, tag("RMS ")},
    {"ro", "", 0, tag("ROM ")},
    {"ru", "", 0, tag("RUS ")},
    {"rw", "", 0, tag("KIN ")},
    {"sa", "", 0, tag("SAN ")},
    {"sah", "", 0, tag("YAK ")},
    {"sd", "", 0, tag("SND ")},
    {"se", "", 0, tag("NSM ")},
    {"si", "", 0, tag("SNH ")},
    {"sk", "", 0, tag("SKY ")},
    {"sl", "", 0, tag("SLV ")},
    {"sma", "", 0, tag("SSM ")},
    {"smj", "", 0, tag("LSM ")},
    {"smn", "", 0, tag("ISM ")},
    {"sms", "", 0, tag("SKS ")},
    {"so", "", 0, tag("SML ")},
    {"sq", "", 0, tag("SQI ")},
    {"sr", "", 0, tag("SRB ")},
    {"st", "", 0, tag("SXT ")},
    {"sv", "", 0, tag("SVE ")},
    {"sw", "", 0, tag("SWK ")},
    {"syr", "", 1, tag("SYR ")},
    {"ta", "", 0, tag("TAM ")},
    {"te", "", 0, tag("TEL ")},
    {"tg", "", 0, tag("TAJ ")},
    {"th", "", 0, tag("THA ")},
    {"ti", "", 0, tag("TGY ")},
    {"tk", "", 0, tag("TKM ")},
    {"tn", "", 0, tag("TNA ")},
    {"tr", "", 2, tag("TRK ")},
    {"ts", "", 0, tag("TSG ")},
    {"tt", "", 0, tag("TAT ")},
    {"ug", "", 0, tag("UYG ")},
    {"uk", "", 0, tag("UKR ")},
    {"ur", "", 1, tag("URD ")},
    {"uz", "", 0, tag("UZB ")},
    {"ve", "", 0, tag("VEN ")},
    {"vi", "", 0, tag("VIT ")},
    {"wo", "", 0, tag("WLF ")},
    {"xh", "", 0, tag("XHS ")},
    {"yo", "", 0, tag("YBA ")},
    {"zh", "", 0, tag("ZHS ")},
    {"zh", "CN", 0, tag("ZHS ")},
    {"zh", "HK", 0, tag("ZHS ")},
    {"zh", "MO", 0, tag("ZHS ")},
    {"zh", "TW", 0, tag("ZHT ")},
    {"zu", "", 0, tag("ZUL ")},
};
// The lookup starts at kLocaleRecordCount - 1, so a larger count would read past the table and a
// smaller one would miss its last records. Adding a record means changing the count too.
static_assert(sizeof(kRecords) / sizeof(kRecords[0]) == kLocaleRecordCount, "the locale table has 144 records");

// Stops at capacity, so a field that fills its whole array needs no terminator.
size_t fieldLength(const char* field, size_t capacity) {
    size_t n = 0;
    while (n < capacity && field[n] != '\0') ++n;
    return n;
}

// The text is delimited by length alone, which lets findLocaleRecord pass slices of the locale
// string without copying them. Comparing lengths first keeps "ar" from matching "arn". Case
// matters: "EN" is not "en".
bool sameText(const char* field, size_t capacity, const char* text, size_t length) {
    if (fieldLength(field, capacity) != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (field[i] != text[i]) return false;
    return true;
}

bool isSeparator(char c) { return c == '-' || c == '_'; }

}  // namespace

const LocaleRecord* rootLocaleRecord() { return &kRecords[0]; }

const LocaleRecord* lookupLocaleRecord(const char* language, size_t languageLength, const char* region,
                                       size_t regionLength) {
    if (!language) return rootLocaleRecord();
    // Going backward meets a language's regional records before its plain one, so the plain one
    // acts as the fallback. "zh" with "TW" stops at the ZHT record; "zh" with "SG" passes TW, MO,
    // HK and CN and ends at plain "zh". The root at index 0 is left out of the scan and returned
    // when nothing matches.
    for (int32_t i = kLocaleRecordCount - 1; i > 0; --i) {
        const LocaleRecord& r = kRecords[i];
        if (!sameText(r.language, sizeof r.language, language, languageLength)) continue;
        // Accepts any region, known or not: "en" with "US" gives the "en" record. A regional
        // record placed before its plain one would therefore not be reached.
        if (r.region[0] == '\0') return &r;
        if (region && sameText(r.region, sizeof r.region, region, regionLength)) return &r;
    }
    return rootLocaleRecord();
}

const LocaleRecord* findLocaleRecord(const char* locale, size_t length) {
    if (!locale) return rootLocaleRecord();
    // The name ends at length or at the first terminator, whichever comes first, so both counted
    // and terminated strings work.
    size_t end = 0;
    while (end < length && locale[end] != '\0') ++end;
    size_t languageLength = 0;
    while (languageLength < end && !isSeparator(locale[languageLength])) ++languageLength;
    const char* region = nullptr;
    size_t regionLength = 0;
    size_t at = languageLength;
    if (at < end) {
        size_t start = at + 1, stop = start;
        while (stop < end && !isSeparator(locale[stop])) ++stop;
        // Recognised by its length of four alone, and skipped rather than used. In "zh-Hant-TW"
        // the script spans 3 to 7, so at becomes 7 and the region is read from 8 to 10. "zh-Hant"
        // has no region and gives the plain "zh" record.
        if (stop - start == 4) {  // a script subtag such as "Hant"
            at = stop;
            start = at + 1;
            stop = start;
            while (stop < end && !isSeparator(locale[stop])) ++stop;
        }
        // After a script that ends the name, start is one past end; testing at < end first keeps
        // locale[at] within the name. Two characters fit regions such as "TW", three fit numeric
        // ones such as "419"; other lengths leave the region null.
        if (at < end && isSeparator(locale[at]) && (stop - start == 2 || stop - start == 3)) {
            region = locale + start;
            regionLength = stop - start;
        }
    }
    return lookupLocaleRecord(locale, languageLength, region, regionLength);
}

// Repeated calls go from "zh" with "TW" to plain "zh", then to the root, then to null, so a loop
// over parents ends.
const LocaleRecord* parentLocaleRecord(const LocaleRecord* record) {
    if (!record || record == rootLocaleRecord()) return nullptr;
    if (record->region[0] == '\0') return rootLocaleRecord();
    // With a null region the lookup passes over the regional records and settles on the plain one.
    return lookupLocaleRecord(record->language, fieldLength(record->language, sizeof record->language), nullptr, 0);
}

// Hands back its argument as it is, null included.
const LocaleRecord* localeRecordOf(const LocaleRecord* record) { return record; }

// Null counts as the root and yields its "dflt" tag. A tag does not identify one record: "he" and
// "iw" share "IWR ", and "ga" and "gd" share "GAE ".
uint32_t localeLanguageTag(const LocaleRecord* record) { return record ? record->tag : kRecords[0].tag; }

// A null record answers false here and in localeIsRightToLeft. Flags are read from the record
// itself, not from its parents, so a new regional record must repeat its language's flags.
bool localeUsesTurkicCasing(const LocaleRecord* record) {
    return record && (record->flags & kLocaleTurkicCasing) != 0;
}

bool localeIsRightToLeft(const LocaleRecord* record) { return record && (record->flags & kLocaleRightToLeft) != 0; }

}  // namespace tuvo
