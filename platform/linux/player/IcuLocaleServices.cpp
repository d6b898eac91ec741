// The platform's locale services over ICU (PlatformLocale.h): locales,
// the available list, case mapping and collation.
#include <unicode/ucal.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/base/PlatformLocale.h"

namespace tuvo {

namespace {

constexpr int32_t kStatusPlatformFailed = 11;
constexpr int32_t kStatusBufferTooSmall = 13;

class IcuLocale final : public PlatformLocaleObject {
public:
    explicit IcuLocale(std::string id) : id_(std::move(id)) {}
    std::unique_ptr<PlatformLocaleObject> copy() const override { return std::make_unique<IcuLocale>(id_); }
    const std::string& identifier() const override { return id_; }

private:
    std::string id_;
};

const char* idOf(const PlatformLocaleObject* locale) { return locale ? locale->identifier().c_str() : ""; }

// The width variants of ASCII (U+FF01 to U+FF5E) and the ideographic space
// as their ASCII forms: what a width-insensitive comparison ignores.
std::u16string foldWidth(const char16_t* text, int32_t length) {
    std::u16string out(text, size_t(length));
    for (char16_t& c : out) {
        if (c >= 0xFF01 && c <= 0xFF5E)
            c = char16_t(c - 0xFEE0);
        else if (c == 0x3000)
            c = u' ';
    }
    return out;
}

}  // namespace

std::unique_ptr<PlatformLocaleObject> createPlatformLocale(const std::string& identifier) {
    return std::make_unique<IcuLocale>(identifier);
}

const std::vector<std::string>& platformAvailableLocaleIds() {
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out;
        int32_t count = uloc_countAvailable();
        for (int32_t i = 0; i < count; ++i)
            if (const char* id = uloc_getAvailable(i))
                out.emplace_back(id);
        return out;
    }();
    return ids;
}

// The user's locale as the environment names it (LC_ALL, LC_MESSAGES,
// LANG), else ICU's default; "C" and "POSIX" mean English of the US.
std::string platformCurrentLocaleId() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        std::string id(value);
        id = id.substr(0, id.find_first_of(".@"));
        if (id == "C" || id == "POSIX")
            return "en_US";
        return id;
    }
    return uloc_getDefault();
}

bool platformKnowsCalendar(const std::string& value) {
    UErrorCode status = U_ZERO_ERROR;
    UEnumeration* calendars = ucal_getKeywordValuesForLocale("calendar", "", 0, &status);
    if (U_FAILURE(status))
        return false;
    bool known = false;
    while (const char* name = uenum_next(calendars, nullptr, &status)) {
        if (U_FAILURE(status))
            break;
        if (value == name) {
            known = true;
            break;
        }
    }
    uenum_close(calendars);
    return known;
}

int32_t platformCaseMap(const PlatformLocaleObject* locale, const char16_t* text, int32_t length, char16_t* out,
                        int32_t capacity, bool toLower, int32_t* status) {
    UErrorCode error = U_ZERO_ERROR;
    auto* dest = reinterpret_cast<UChar*>(out);
    auto* src = reinterpret_cast<const UChar*>(text);
    int32_t n = toLower ? u_strToLower(dest, capacity, src, length, idOf(locale), &error)
                        : u_strToUpper(dest, capacity, src, length, idOf(locale), &error);
    if (error == U_BUFFER_OVERFLOW_ERROR || error == U_STRING_NOT_TERMINATED_WARNING) {
        if (capacity > 0 && error == U_BUFFER_OVERFLOW_ERROR)
            *status = kStatusBufferTooSmall;
    } else if (U_FAILURE(error)) {
        *status = kStatusPlatformFailed;
    }
    return n;
}

namespace {

// The comparison options become collator attributes: ignoring case keeps
// accents (secondary strength), ignoring accents keeps case (primary with
// the case level), both give primary strength; numbers compare by value;
// width differences are folded away before the comparison. The attributes
// are set again only when the options change.
class IcuCollator final : public PlatformCollator {
public:
    explicit IcuCollator(UCollator* c) : collator_(c) {}
    ~IcuCollator() override { ucol_close(collator_); }
    int32_t compare(uint32_t options, const char16_t* a, int32_t aLength, const char16_t* b, int32_t bLength,
                    int32_t* status) override {
        UErrorCode error = U_ZERO_ERROR;
        if (options != options_) {
            bool noCase = options & kCompareCaseInsensitive;
            bool noAccents = options & kCompareDiacriticInsensitive;
            // Without either option the locale's own strength and case
            // level stand (Japanese tells kana apart by its case level).
            ucol_setAttribute(collator_, UCOL_STRENGTH,
                              noAccents ? UCOL_PRIMARY : noCase ? UCOL_SECONDARY : UCOL_DEFAULT, &error);
            ucol_setAttribute(collator_, UCOL_CASE_LEVEL, noAccents && !noCase ? UCOL_ON : UCOL_DEFAULT, &error);
            ucol_setAttribute(collator_, UCOL_NUMERIC_COLLATION, (options & kCompareNumerically) ? UCOL_ON : UCOL_OFF,
                              &error);
            options_ = options;
        }
        UCollationResult result;
        if (options & kCompareWidthInsensitive) {
            std::u16string fa = foldWidth(a, aLength), fb = foldWidth(b, bLength);
            result = ucol_strcoll(collator_, reinterpret_cast<const UChar*>(fa.data()), int32_t(fa.size()),
                                  reinterpret_cast<const UChar*>(fb.data()), int32_t(fb.size()));
        } else {
            result = ucol_strcoll(collator_, reinterpret_cast<const UChar*>(a), aLength,
                                  reinterpret_cast<const UChar*>(b), bLength);
        }
        if (U_FAILURE(error)) {
            *status = kStatusPlatformFailed;
            options_ = ~0u;
        }
        return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
    }

private:
    UCollator* collator_;
    uint32_t options_ = ~0u;
};

}  // namespace

std::unique_ptr<PlatformCollator> createPlatformCollator(const PlatformLocaleObject* locale) {
    UErrorCode error = U_ZERO_ERROR;
    UCollator* collator = ucol_open(idOf(locale), &error);
    if (U_FAILURE(error))
        return nullptr;
    return std::make_unique<IcuCollator>(collator);
}

}  // namespace tuvo
