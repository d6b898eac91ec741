// Choosing locales: the score of one locale against another, the pair of
// the requested and the actual locale a service opens, the order of
// preferred locales, and the platform's available locales (parsed once per
// process, each with its platform locale object).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/core/locale/ParsedLocale.h"

namespace tuvo {

// The score of a requested locale r against a candidate c for a service or
// keyword: 0 for other languages; the bands 0x8100 (script and region
// differ), 0xa100 (same region), 0xc100 (same script), 0xe100 (both) with
// the additions for named and likely regions, equal variants and the
// keywords. Two absent locales score 0xfe00.
int32_t localeMatchScore(const ParsedLocale* r, const ParsedLocale* c, const std::string& keyword);

// The available locales of the platform, parsed (built on first use).
const std::vector<std::unique_ptr<ParsedLocale>>& availableLocales();

// The platform's current locale; for "collation" without a platform locale
// object (comparisons then follow the rules of no locale).
std::unique_ptr<ParsedLocale> currentLocale(const std::string& service);

// The best available locale for a request (status -127 for a match of
// another region, -126 when the current locale stands in for none).
std::unique_ptr<ParsedLocale> resolveLocale(const ParsedLocale& requested, const std::string& service, int32_t& status);

// The requested and the actual locale of one service.
class ServiceLocale {
public:
    // Merges the warnings of the choice into status.
    static std::unique_ptr<ServiceLocale> open(const ParsedLocale& requested, const std::string& service,
                                               int32_t& status);
    const ParsedLocale& actual() const { return *actual_; }
    const ParsedLocale& requested() const { return *requested_; }

private:
    std::unique_ptr<ParsedLocale> actual_;
    std::unique_ptr<ParsedLocale> requested_;
};

// Reorders have so that, for each run of wanted locales (those scoring at
// least 0xc000 against the run's first), the best matches come first in
// three passes (0xfe00, 0xe400, 0xc000); answers how many were placed.
size_t orderPreferredLocales(const std::vector<std::string>& want, std::vector<std::string>& have,
                             const std::string& keyword);

// The names of the available locales that are their own best match for the
// service.
std::vector<std::string> availableLocaleNames(const std::string& service);

}  // namespace tuvo
