/*
 * Cuts a locale name into parts by running its tokens through a table-driven state machine, fixing
 * separators and letter case in the same string as it goes. The parts are kept as offsets into
 * that string, so the accessors hand out views that last only as long as the locale and its name.
 * Parsing also looks up the likely script and region, which the fallback accessors and the
 * orientation use when the name gives none. Keyword values are not stored apart; each request
 * searches the keyword text for them.
 */
#include "player/core/locale/ParsedLocale.h"

#include <cstring>

#include "player/core/locale/LikelySubtags.h"
#include "player/core/locale/LocaleStatus.h"

namespace tuvo {

namespace {

// The kinds are bits, so the kinds met in a token can be gathered in one mask and tested against
// those a row allows. Other has no bit, which is why parse marks such characters with 0x80.
enum CharKind : uint8_t { kKindOther = 0, kKindLetter = 1, kKindDigit = 2 };

uint8_t kindOf(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return kKindLetter;
    if (c >= '0' && c <= '9')
        return kKindDigit;
    return kKindOther;
}

bool isSeparator(char c) { return c == '-' || c == '@' || c == ';' || c == '='; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

enum class Action : uint8_t { Language, Script, Region, Variant, KeywordName, KeywordValue };

// A row of the grammar: tried in order; it applies when its state is at
// least the current one and separator, length and kinds match.
struct GrammarRow {
    // The progress through the name: 1 after the language, 2 after a script, 3 after a region or
    // variant, 5 after a keyword's name and 4 after its value.
    int32_t state;
    char separator;  // 0: the start
    int32_t minLength, maxLength;
    uint8_t first;
    uint8_t rest;  // the kinds the rest may hold
    Action action;
    int32_t next;
};

constexpr uint8_t kLetters = kKindLetter;
constexpr uint8_t kDigits = kKindDigit;
constexpr uint8_t kMixed = kKindLetter | kKindDigit;

// A row serves each state up to its own, so optional parts can be skipped: after "zh" the state is
// 1, and the region row of state 2 still takes "TW". Four letters are a script right after the
// language ("sr-Latn") but a variant after a region, where the state is 3. The script row must
// stand before the last variant row, which takes any 1 to 20 letters.
const GrammarRow kGrammar[] = {
    {0, 0, 2, 8, kKindLetter, kLetters, Action::Language, 1},
    {1, '-', 4, 4, kKindLetter, kLetters, Action::Script, 2},
    {2, '-', 2, 2, kKindLetter, kLetters, Action::Region, 3},
    {2, '-', 3, 3, kKindDigit, kDigits, Action::Region, 3},
    {3, '-', 5, 8, kKindLetter, kLetters, Action::Variant, 3},
    {3, '-', 4, 4, kKindDigit, kLetters, Action::Variant, 3},
    {3, '-', 1, 20, kKindLetter, kLetters, Action::Variant, 3},
    {3, '@', 1, 20, kKindLetter, kLetters, Action::KeywordName, 5},
    {4, ';', 1, 20, kKindLetter, kLetters, Action::KeywordName, 5},
    {5, '=', 1, 20, kKindLetter, kLetters, Action::KeywordValue, 4},
    {5, '=', 1, 20, kKindDigit, kDigits, Action::KeywordValue, 4},
    {5, '=', 1, 20, kKindLetter, kMixed, Action::KeywordValue, 4},
};

// Scripts written from right to left, and the one written top to bottom.
const char* const kRightToLeftScripts[] = {"Arab", "Hebr", "Syrc", "Syre", "Syrj", "Syrn", "Thaa"};

}  // namespace

// The result has no platform object yet: a caller that wants one makes it from the finished name
// and attaches it with setPlatformLocale.
std::unique_ptr<ParsedLocale> ParsedLocale::parse(const char* name) {
    auto locale = std::make_unique<ParsedLocale>();
    std::string& n = locale->name_;
    n = name ? name : "i-default";
    // A name that is too long is emptied, not cut. The token loop is then skipped and the language
    // span gets length 0, which reads as empty.
    if (n.size() >= kMaxNameBytes)
        n.clear();
    for (char& c : n) {
        if (c == ',')
            c = ';';
        else if (c == '_')
            c = '-';
    }
    int32_t state = 0;
    bool matchedAll = true;
    size_t at = 0;
    // Only the language row has separator 0, so the first token must be a language.
    char separator = 0;
    while (at < n.size()) {
        size_t start = at;
        while (at < n.size() && !isSeparator(n[at]))
            ++at;
        int32_t length = int32_t(at - start);
        uint8_t first = length > 0 ? uint8_t(kindOf(n[start])) : uint8_t(kKindOther);
        uint8_t rest = 0;
        // A token of one character leaves rest at 0 and passes this part of the test. The 0x80 bit
        // is in no row's mask, so one foreign character, such as a dot, makes the token fit no
        // row.
        for (size_t i = start + 1; i < at; ++i)
            rest |= kindOf(n[i]) == kKindOther ? 0x80 : kindOf(n[i]);
        const GrammarRow* row = nullptr;
        for (const GrammarRow& r : kGrammar) {
            if (r.state >= state && r.separator == separator && length >= r.minLength && length <= r.maxLength &&
                first == r.first && (rest & ~r.rest) == 0) {
                row = &r;
                break;
            }
        }
        if (!row) {
            matchedAll = false;
            break;
        }
        // The cases below change letter case but never the length, so offsets stored earlier stay
        // right.
        Span span{int32_t(start), length};
        switch (row->action) {
        case Action::Language:
            for (size_t i = start; i < at; ++i)
                n[i] = lower(n[i]);
            locale->language_ = span;
            break;
        case Action::Script:
            n[start] = upper(n[start]);
            for (size_t i = start + 1; i < at; ++i)
                n[i] = lower(n[i]);
            locale->script_ = span;
            break;
        case Action::Region:
            for (size_t i = start; i < at; ++i)
                n[i] = upper(n[i]);
            locale->region_ = span;
            break;
        case Action::Variant:
            for (size_t i = start; i < at; ++i)
                n[i] = upper(n[i]);
            // Later variants stretch the span from the first one: in "ca-ES-valencia-abc" it
            // starts at 6 and ends at 18, giving the 12 characters "VALENCIA-ABC".
            if (locale->variants_.offset < 0)
                locale->variants_ = span;
            else
                locale->variants_.length = int32_t(at) - locale->variants_.offset;
            break;
        case Action::KeywordName:
            for (size_t i = start; i < at; ++i)
                n[i] = lower(n[i]);
            // The first keyword's span starts one character early to take in the "@", which
            // keywordValue counts on.
            if (locale->keywords_.offset < 0)
                locale->keywords_ = Span{int32_t(start) - 1, length + 1};
            else
                locale->keywords_.length = int32_t(at) - locale->keywords_.offset;
            locale->keywordNames_.emplace_back(n.substr(start, size_t(length)));
            break;
        case Action::KeywordValue:
            // The value keeps its letter case. Until a value is read the span ends with the
            // keyword's name, so "de@collation=" leaves "@collation", a keyword without a value.
            locale->keywords_.length = int32_t(at) - locale->keywords_.offset;
            break;
        }
        state = row->next;
        if (at >= n.size())
            break;
        separator = n[at];
        ++at;
        if (at >= n.size()) {
            // A name that ends in a separator has a last, empty token.
            matchedAll = false;
            break;
        }
    }
    if (n.empty())
        matchedAll = false;
    // Past state 3 a keyword's name has been taken, and the parts found so far are kept. Up to
    // state 3 they are all given up: "de-DE-1901x-posix" fails at "1901x" and becomes one
    // lower-case language. "i-default" ends here too, as its first token has one letter and a
    // language needs two.
    if (!matchedAll && state <= 3) {
        // A name the grammar does not take is a language as a whole.
        for (char& c : n)
            c = lower(c);
        locale->language_ = Span{0, int32_t(n.size())};
        locale->script_ = locale->region_ = locale->variants_ = locale->keywords_ = Span{};
        locale->keywordNames_.clear();
    }
    std::string_view language = locale->part(LocalePart::Language);
    // The region helps to choose the likely script but is not passed on for the likely region:
    // "zh-TW" gets Hant, yet its likely region is CN.
    locale->likelyScript_ = likelyScript(language, locale->part(LocalePart::Script), locale->part(LocalePart::Region));
    locale->likelyRegion_ = likelyRegion(language, locale->part(LocalePart::Script));
    return locale;
}

// The spans are offsets and not pointers, so they fit the copied name as they are. The platform
// object has a single owner and is therefore duplicated.
std::unique_ptr<ParsedLocale> ParsedLocale::copy() const {
    auto c = std::make_unique<ParsedLocale>();
    c->name_ = name_;
    c->likelyScript_ = likelyScript_;
    c->likelyRegion_ = likelyRegion_;
    c->language_ = language_;
    c->script_ = script_;
    c->region_ = region_;
    c->variants_ = variants_;
    c->keywords_ = keywords_;
    c->keywordNames_ = keywordNames_;
    if (platform_)
        c->platform_ = platform_->copy();
    return c;
}

std::string_view ParsedLocale::spanText(Span s) const {
    // An offset of -1 marks a part the name does not have.
    if (s.offset < 0 || s.length <= 0)
        return {};
    return std::string_view(name_).substr(size_t(s.offset), size_t(s.length));
}

std::string_view ParsedLocale::part(LocalePart which) const {
    switch (which) {
    case LocalePart::Name: return name_;
    case LocalePart::Language: return spanText(language_);
    case LocalePart::Script: return spanText(script_);
    case LocalePart::LikelyScript: return likelyScript_;
    case LocalePart::Region: return spanText(region_);
    case LocalePart::LikelyRegion: return likelyRegion_;
    case LocalePart::Variants: return spanText(variants_);
    }
    return {};
}

// Status is touched only when the likely script stands in; an explicit script leaves it as the
// caller passed it.
std::string_view ParsedLocale::scriptOrLikely(int32_t& status) const {
    if (script_.length > 0)
        return spanText(script_);
    statusMerge(status, kLocaleUsingFallback);
    return likelyScript_;
}

std::string_view ParsedLocale::regionOrLikely(int32_t& status) const {
    if (region_.length > 0)
        return spanText(region_);
    statusMerge(status, kLocaleUsingFallback);
    return likelyRegion_;
}

std::string_view ParsedLocale::keywordPart() const { return spanText(keywords_); }

// The keyword must be in lower case, as parse stores the names so, and the first of two equal
// names wins. For "calendar" in "@collation=phonebook;calendar=gregorian" the first round ends at
// the ";" at 20, and the second finds the name at 21 and the value from 30 to 39. Status is
// overwritten here, not merged.
std::string ParsedLocale::keywordValue(std::string_view keyword, int32_t& status) const {
    std::string_view keywords = keywordPart();
    size_t at = 0;
    while (at < keywords.size()) {
        // Each keyword: a separator ("@" or ";"), its name, "=" and a value.
        size_t nameStart = at + 1;
        size_t nameEnd = nameStart;
        while (nameEnd < keywords.size() && keywords[nameEnd] != '=' && keywords[nameEnd] != ';')
            ++nameEnd;
        size_t next = keywords.find(';', nameEnd);
        if (next == std::string_view::npos)
            next = keywords.size();
        if (keywords.substr(nameStart, nameEnd - nameStart) == keyword) {
            if (nameEnd >= keywords.size() || keywords[nameEnd] != '=') {
                status = kLocaleKeywordWithoutValue;
                return {};
            }
            size_t v = nameEnd + 1, end = v;
            while (end < keywords.size() && (kindOf(keywords[end]) != kKindOther || keywords[end] == '-'))
                ++end;
            status = kLocaleNoError;
            return std::string(keywords.substr(v, end - v));
        }
        at = next;
    }
    status = kLocaleNotFound;
    return {};
}

std::string ParsedLocale::platformIdentifier() const {
    std::string id = name_;
    size_t at = id.find('@');
    // Hyphens after the "@" belong to the keywords and stay.
    for (size_t i = 0; i < (at == std::string::npos ? id.size() : at); ++i)
        if (id[i] == '-')
            id[i] = '_';
    return id;
}

int32_t ParsedLocale::characterOrientation() const {
    std::string_view script = script_.length > 0 ? spanText(script_) : std::string_view(likelyScript_);
    for (const char* rtl : kRightToLeftScripts)
        if (script == rtl)
            return 2;
    return script == "Mong" ? 4 : 1;
}

}  // namespace tuvo
