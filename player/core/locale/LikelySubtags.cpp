// The built-in likely-subtag tables: the script and region a language
// most likely has, with the exceptions where a region or a script decides.
#include "player/core/locale/LikelySubtags.h"

#include <cstring>

namespace tuvo {

namespace {

struct LanguageRow {
    const char* language;
    const char* script;
    const char* region;
};

// Searched in order by exact comparison.
const LanguageRow kLanguages[] = {
    {"aa", "Latn", "ET"},
    {"ab", "Cyrl", "GE"},
    {"ady", "Cyrl", "RU"},
    {"af", "Latn", "ZA"},
    {"ak", "Latn", "GH"},
    {"am", "Ethi", "ET"},
    {"ar", "Arab", "SA"},
    {"arn", "Latn", "CL"},
    {"as", "Beng", "IN"},
    {"ast", "Latn", "ES"},
    {"av", "Cyrl", "RU"},
    {"ay", "Latn", "BO"},
    {"az", "Latn", "AZ"},
    {"ba", "Cyrl", "RU"},
    {"be", "Cyrl", "BY"},
    {"bg", "Cyrl", "BG"},
    {"bi", "Latn", "VU"},
    {"bn", "Beng", "BD"},
    {"bo", "Tibt", "CN"},
    {"br", "Latn", "FR"},
    {"bs", "Latn", "BA"},
    {"ca", "Latn", "ES"},
    {"ce", "Cyrl", "RU"},
    {"ceb", "Latn", "PH"},
    {"ch", "Latn", "GU"},
    {"chk", "Latn", "FM"},
    {"co", "Latn", "FR"},
    {"cpe", "Latn", ""},
    {"crk", "Cans", "CA"},
    {"cs", "Latn", "CZ"},
    {"cwd", "Cans", "CA"},
    {"cy", "Latn", "GB"},
    {"da", "Latn", "DK"},
    {"de", "Latn", "DE"},
    {"dsb", "Latn", "DE"},
    {"dv", "Thaa", "MV"},
    {"dz", "Tibt", "BT"},
    {"ee", "Latn", "GH"},
    {"efi", "Latn", "NG"},
    {"el", "Grek", "GR"},
    {"en", "Latn", "US"},
    {"eo", "Latn", ""},
    {"es", "Latn", "ES"},
    {"et", "Latn", "EE"},
    {"eu", "Latn", "ES"},
    {"fa", "Arab", "IR"},
    {"fi", "Latn", "FI"},
    {"fil", "Latn", "PH"},
    {"fj", "Latn", "FJ"},
    {"fo", "Latn", "FO"},
    {"fr", "Latn", "FR"},
    {"frr", "Latn", "DE"},
    {"frs", "Latn", "DE"},
    {"fur", "Latn", "IT"},
    {"fy", "Latn", "NL"},
    {"ga", "Latn", "IE"},
    {"gaa", "Latn", "GH"},
    {"gd", "Latn", "GB"},
    {"gil", "Latn", "KI"},
    {"gl", "Latn", "ES"},
    {"gn", "Latn", "PY"},
    {"gsw", "Latn", "CH"},
    {"gu", "Gujr", "IN"},
    {"gv", "Latn", "GB"},
    {"ha", "Latn", "NG"},
    {"haw", "Latn", "US"},
    {"he", "Hebr", "IL"},
    {"hi", "Deva", "IN"},
    {"hil", "Latn", "PH"},
    {"ho", "Latn", "PG"},
    {"hr", "Latn", "HR"},
    {"hsb", "Latn", "DE"},
    {"ht", "Latn", "HT"},
    {"hu", "Latn", "HU"},
    {"hy", "Armn", "AM"},
    {"id", "Latn", "ID"},
    {"ig", "Latn", "NG"},
    {"ii", "Yiii", "CN"},
    {"ilo", "Latn", "PH"},
    {"in", "Latn", "ID"},
    {"inh", "Cyrl", "RU"},
    {"is", "Latn", "IS"},
    {"it", "Latn", "IT"},
    {"iu", "Cans", "CA"},
    {"iw", "Hebr", "IL"},
    {"ja", "Jpan", "JP"},
    {"jv", "Latn", "ID"},
    {"ka", "Geor", "GE"},
    {"kaj", "Latn", "NG"},
    {"kam", "Latn", "KE"},
    {"kbd", "Cyrl", "RU"},
    {"kha", "Latn", "IN"},
    {"kk", "Cyrl", "KZ"},
    {"kl", "Latn", "GL"},
    {"km", "Khmr", "KH"},
    {"kn", "Knda", "IN"},
    {"ko", "Kore", "KR"},
    {"koi", "Cyrl", "RU"},
    {"kok", "Deva", "IN"},
    {"kos", "Latn", "FM"},
    {"kpe", "Latn", "LR"},
    {"kpv", "Cyrl", "RU"},
    {"krc", "Cyrl", "RU"},
    {"ks", "Arab", "IN"},
    {"ku", "Arab", "IQ"},
    {"kum", "Cyrl", "RU"},
    {"kw", "Latn", "GB"},
    {"ky", "Cyrl", "KG"},
    {"la", "Latn", "VA"},
    {"lah", "Arab", "PK"},
    {"lb", "Latn", "LU"},
    {"lbe", "Cyrl", "RU"},
    {"lez", "Cyrl", "RU"},
    {"ln", "Latn", "CD"},
    {"lo", "Laoo", "LA"},
    {"lt", "Latn", "LT"},
    {"lv", "Latn", "LV"},
    {"mai", "Deva", "IN"},
    {"mdf", "Cyrl", "RU"},
    {"mdh", "Latn", "PH"},
    {"men", "Latn", "SL"},
    {"mg", "Latn", "MG"},
    {"mh", "Latn", "MH"},
    {"mi", "Latn", "NZ"},
    {"mk", "Cyrl", "MK"},
    {"ml", "Mlym", "IN"},
    {"mn", "Cyrl", "MN"},
    {"mo", "Latn", "MD"},
    {"moh", "Latn", "CA"},
    {"mr", "Deva", "IN"},
    {"ms", "Latn", "MY"},
    {"mt", "Latn", "MT"},
    {"my", "Mymr", "MM"},
    {"myv", "Cyrl", "RU"},
    {"na", "Latn", "NR"},
    {"nb", "Latn", "NO"},
    {"nd", "Latn", "ZW"},
    {"nds", "Latn", "DE"},
    {"ne", "Deva", "NP"},
    {"niu", "Latn", "NU"},
    {"nl", "Latn", "NL"},
    {"nn", "Latn", "NO"},
    {"no", "Latn", "NO"},
    {"nqo", "Nkoo", ""},
    {"nr", "Latn", "ZA"},
    {"nso", "Latn", "ZA"},
    {"ny", "Latn", "MW"},
    {"oc", "Latn", "FR"},
    {"om", "Latn", "ET"},
    {"or", "Orya", "IN"},
    {"os", "Cyrl", "GE"},
    {"pa", "Guru", "IN"},
    {"pag", "Latn", "PH"},
    {"pap", "Latn", "AN"},
    {"pau", "Latn", "PW"},
    {"pl", "Latn", "PL"},
    {"pon", "Latn", "FM"},
    {"prs", "Arab", "AF"},
    {"ps", "Arab", "AF"},
    {"pt", "Latn", "BR"},
    {"qu", "Latn", "PE"},
    {"qut", "Latn", "GT"},
    {"quz", "Latn", "BO"},
    {"rm", "Latn", "CH"},
    {"rn", "Latn", "BI"},
    {"ro", "Latn", "RO"},
    {"ru", "Cyrl", "RU"},
    {"rw", "Latn", "RW"},
    {"sa", "Deva", "IN"},
    {"sah", "Cyrl", "RU"},
    {"sat", "Latn", "IN"},
    {"sd", "Arab", "IN"},
    {"se", "Latn", "NO"},
    {"sg", "Latn", "CF"},
    {"si", "Sinh", "LK"},
    {"sid", "Latn", "ET"},
    {"sk", "Latn", "SK"},
    {"sl", "Latn", "SI"},
    {"sm", "Latn", "WS"},
    {"sma", "Latn", "SE"},
    {"smj", "Latn", "SE"},
    {"smn", "Latn", "FI"},
    {"sms", "Latn", "FI"},
    {"sn", "Latn", "ZW"},
    {"so", "Latn", "SO"},
    {"son", "Latn", ""},
    {"sq", "Latn", "AL"},
    {"sr", "Cyrl", "RS"},
    {"ss", "Latn", "ZA"},
    {"st", "Latn", "ZA"},
    {"su", "Latn", "ID"},
    {"sv", "Latn", "SE"},
    {"sw", "Latn", "TZ"},
    {"swb", "Arab", "KM"},
    {"syr", "Syrc", "SY"},
    {"ta", "Taml", "IN"},
    {"te", "Telu", "IN"},
    {"tem", "Latn", "SL"},
    {"tet", "Latn", "TL"},
    {"tg", "Cyrl", "TJ"},
    {"th", "Thai", "TH"},
    {"ti", "Ethi", "ET"},
    {"tig", "Ethi", "ER"},
    {"tk", "Latn", "TM"},
    {"tkl", "Latn", "TK"},
    {"tl", "Latn", "PH"},
    {"tmh", "Latn", "NE"},
    {"tn", "Latn", "ZA"},
    {"to", "Latn", "TO"},
    {"tpi", "Latn", "PG"},
    {"tr", "Latn", "TR"},
    {"trv", "Latn", "TW"},
    {"ts", "Latn", "ZA"},
    {"tsg", "Latn", "PH"},
    {"tt", "Cyrl", "RU"},
    {"tts", "Thai", "TH"},
    {"tvl", "Latn", "TV"},
    {"tw", "Latn", "GH"},
    {"ty", "Latn", "PF"},
    {"tyv", "Cyrl", "RU"},
    {"tzm", "Latn", "MA"},
    {"udm", "Cyrl", "RU"},
    {"ug", "Arab", "CN"},
    {"uk", "Cyrl", "UA"},
    {"uli", "Latn", "FM"},
    {"ur", "Arab", "PK"},
    {"uz", "Cyrl", "UZ"},
    {"ve", "Latn", "ZA"},
    {"vi", "Latn", "VN"},
    {"wal", "Ethi", "ET"},
    {"war", "Latn", "PH"},
    {"wo", "Latn", "SN"},
    {"xh", "Latn", "ZA"},
    {"yap", "Latn", "FM"},
    {"yi", "Hebr", ""},
    {"yo", "Latn", "NG"},
    {"za", "Latn", "CN"},
    {"zbl", "Blis", ""},
    {"zh", "Hans", "CN"},
    {"zu", "Latn", "ZA"},
};

struct PairRow {
    const char* language;
    const char* key;
    const char* value;
};

// Language and region to script.
const PairRow kRegionScripts[] = {
    {"az", "IR", "Arab"}, {"ha", "SD", "Arab"}, {"ku", "TR", "Latn"}, {"mn", "CN", "Mong"}, {"pa", "PK", "Arab"},
    {"uz", "AF", "Arab"}, {"zh", "HK", "Hant"}, {"zh", "MO", "Hant"}, {"zh", "TW", "Hant"},
};

// Language and script to region.
const PairRow kScriptRegions[] = {
    {"az", "Arab", "IR"}, {"ku", "Latn", "TR"}, {"mn", "Mong", "CN"}, {"pa", "Arab", "PK"},
    {"uz", "Arab", "AF"}, {"zh", "Hani", "CN"}, {"zh", "Hans", "CN"}, {"zh", "Hant", "TW"},
};

bool equals(std::string_view a, const char* b) { return a.size() == std::strlen(b) && a.compare(b) == 0; }

const LanguageRow* languageRow(std::string_view language) {
    for (const LanguageRow& r : kLanguages)
        if (equals(language, r.language))
            return &r;
    return nullptr;
}

template <size_t N>
const char* pairValue(const PairRow (&table)[N], std::string_view language, std::string_view key) {
    for (const PairRow& r : table)
        if (equals(language, r.language) && equals(key, r.key))
            return r.value;
    return nullptr;
}

}  // namespace

std::string likelyScript(std::string_view language, std::string_view script, std::string_view region) {
    if (!region.empty()) {
        if (const char* s = pairValue(kRegionScripts, language, region))
            return s;
    } else if (!script.empty()) {
        return std::string(script);
    }
    const LanguageRow* row = languageRow(language);
    return row ? row->script : "";
}

std::string likelyRegion(std::string_view language, std::string_view script) {
    if (!script.empty())
        if (const char* r = pairValue(kScriptRegions, language, script))
            return r;
    const LanguageRow* row = languageRow(language);
    return row ? row->region : "";
}

}  // namespace tuvo
