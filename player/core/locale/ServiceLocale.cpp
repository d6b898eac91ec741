/*
 * Scores locales against each other and uses the scores to pick an available locale for a request
 * or to sort a list by preference. A request goes through open to resolveLocale, which scores it
 * against the shared list of available locales and takes the first with the highest score, or the
 * current locale when none shares both language and script. The chosen locale comes back as a copy
 * or a new parse, so the shared entries stay untouched. The thresholds rely on the score bands
 * staying apart.
 */
#include "player/core/locale/ServiceLocale.h"

#include <mutex>

#include "player/core/locale/LocaleStatus.h"

namespace tuvo {

namespace {

// Calendar names of other platforms and the names they go by here.
const char* calendarAlias(const std::string& value) {
    if (value == "arabic")
        return "islamic";
    if (value == "civil-arabic")
        return "islamic-civil";
    if (value == "thai-buddhist")
        return "buddhist";
    // Null means there is no alias, and the caller then asks the platform about the value as it
    // stands.
    return nullptr;
}

// Unlike scriptOrLikely this reports no fallback, since scoring treats a likely script like a
// named one.
std::string_view explicitOrLikelyScript(const ParsedLocale* l) {
    std::string_view s = l->part(LocalePart::Script);
    return s.empty() ? l->part(LocalePart::LikelyScript) : s;
}

std::string_view explicitOrLikelyRegion(const ParsedLocale* l) {
    std::string_view s = l->part(LocalePart::Region);
    return s.empty() ? l->part(LocalePart::LikelyRegion) : s;
}

// Must run on a finished parse, because the object is made from the normalised name, keywords
// included.
std::unique_ptr<ParsedLocale> withPlatformLocale(std::unique_ptr<ParsedLocale> l) {
    l->setPlatformLocale(createPlatformLocale(l->platformIdentifier()));
    return l;
}

// The winner's name with the request's keywords: the calendar named as the
// platform knows it, or dropped when it knows none by that name.
std::unique_ptr<ParsedLocale> withRequestedKeywords(const ParsedLocale& winner, const ParsedLocale& requested) {
    std::string name(winner.part(LocalePart::Name));
    size_t at = name.find('@');
    // The winner's own keywords go; only those of the request are added below.
    if (at != std::string::npos)
        name.resize(at);
    std::string keywords;
    for (size_t i = 0; i < requested.keywordCount(); ++i) {
        const std::string& key = requested.keywordName(i);
        int32_t status = 0;
        std::string value = requested.keywordValue(key, status);
        // A keyword without a value is left out.
        if (status != 0)
            continue;
        // An alias is taken without asking the platform: "arabic" becomes "islamic". A value with
        // neither an alias nor a calendar on the platform, such as "martian", drops the whole
        // keyword.
        if (key == "calendar") {
            if (const char* alias = calendarAlias(value))
                value = alias;
            else if (!platformKnowsCalendar(value))
                continue;
        }
        keywords += (keywords.empty() ? "@" : ";") + key + "=" + value;
    }
    // Parsing the joined text again gives spans and keyword names that fit it.
    return withPlatformLocale(ParsedLocale::parse((name + keywords).c_str()));
}

}  // namespace

// The order of the arguments matters: outside "userinterface" the region bonuses look at the
// candidate c alone. "en-ZZ" against "en-US" for "collation" gives 0xC100 for the script, 0x1000
// for the named region, 0x800 because US is the likely region of "en", and 0x400 for equal
// variants, 0xDD00 in all.
int32_t localeMatchScore(const ParsedLocale* r, const ParsedLocale* c, const std::string& keyword) {
    if (!r && !c)
        return 0xFE00;
    if (!r || !c || r->part(LocalePart::Language) != c->part(LocalePart::Language))
        return 0;
    bool sameScript = explicitOrLikelyScript(r) == explicitOrLikelyScript(c);
    bool sameRegion = explicitOrLikelyRegion(r) == explicitOrLikelyRegion(c);
    int32_t score = sameScript && sameRegion ? 0xE100 : sameRegion ? 0xA100 : sameScript ? 0xC100 : 0x8100;
    if (keyword != "userinterface") {
        if (c->hasRegion())
            score += 0x1000;
        // This also holds for a candidate that names no region, as its likely region is then
        // compared with itself.
        if (c->part(LocalePart::LikelyRegion) == explicitOrLikelyRegion(c))
            score += 0x800;
        if (!keyword.empty()) {
            int32_t rs = 0, cs = 0;
            std::string rv = r->keywordValue(keyword, rs), cv = c->keywordValue(keyword, cs);
            // Both must have the keyword with a value; two locales that lack it get nothing.
            if (rs == 0 && cs == 0 && rv == cv)
                score += 0x200;
        }
    } else if (r->hasRegion() == c->hasRegion()) {
        score += 0x800;
    }
    if (r->part(LocalePart::Variants) == c->part(LocalePart::Variants))
        score += 0x400;
    // Both lists are walked, so a keyword with the same value in both adds 2, and one found in a
    // single locale takes 1 off. Names stay under 200 bytes, so these steps sort near equals
    // without reaching another band.
    for (const ParsedLocale* l : {r, c}) {
        for (size_t i = 0; i < l->keywordCount(); ++i) {
            const std::string& key = l->keywordName(i);
            int32_t rs = 0, cs = 0;
            std::string rv = r->keywordValue(key, rs), cv = c->keywordValue(key, cs);
            score += rs == 0 && cs == 0 && rv == cv ? 1 : -1;
        }
    }
    return score;
}

const std::vector<std::unique_ptr<ParsedLocale>>& availableLocales() {
    static std::vector<std::unique_ptr<ParsedLocale>> list;
    static std::once_flag built;
    // Threads that come during the first build wait for it. Afterwards the list does not change
    // here, so pointers to its entries stay good.
    std::call_once(built, [] {
        for (const std::string& id : platformAvailableLocaleIds()) {
            if (id.size() > 1024)
                continue;
            list.push_back(withPlatformLocale(ParsedLocale::parse(id.c_str())));
        }
    });
    return list;
}

std::unique_ptr<ParsedLocale> currentLocale(const std::string& service) {
    std::unique_ptr<ParsedLocale> l = ParsedLocale::parse(platformCurrentLocaleId().c_str());
    if (service != "collation")
        l->setPlatformLocale(createPlatformLocale(l->platformIdentifier()));
    return l;
}

std::unique_ptr<ParsedLocale> resolveLocale(const ParsedLocale& requested, const std::string& service,
                                            int32_t& status) {
    // An empty name asks for the current locale, so status gets no warning.
    if (requested.name().empty())
        return currentLocale(service);
    const ParsedLocale* best = nullptr;
    int32_t bestScore = -1;
    for (const std::unique_ptr<ParsedLocale>& candidate : availableLocales()) {
        int32_t score = localeMatchScore(&requested, candidate.get(), service);
        // Only a higher score replaces the best, so among equals the first in the platform's list
        // wins.
        if (score > bestScore) {
            bestScore = score;
            best = candidate.get();
        }
    }
    // This asks for the same script. A match on region alone reaches at most 0xA100 + 0x1E00 =
    // 0xBF00, while one on script starts at 0xC100.
    if (best && bestScore > 0xBFFF) {
        if (!requested.hasKeywords()) {
            // Without requested keywords a match on script alone gets no further than 0xDD00 and
            // is reported as a fallback.
            if (bestScore < 0xE400)
                statusMerge(status, kLocaleUsingFallback);
            return best->copy();
        }
        return withRequestedKeywords(*best, requested);
    }
    // A failure already in status is kept and not covered by the warning.
    if (!statusIsFailure(status))
        statusMerge(status, kLocaleUsingDefault);
    return currentLocale(service);
}

std::unique_ptr<ServiceLocale> ServiceLocale::open(const ParsedLocale& requested, const std::string& service,
                                                   int32_t& status) {
    auto pair = std::make_unique<ServiceLocale>();
    pair->requested_ = requested.copy();
    // "i-default" is what parse makes of a null name. It fits no ordinary language, so it goes
    // straight to the current locale, without the warning a failed search would give.
    pair->actual_ = requested.name() == "i-default" ? currentLocale(service) : resolveLocale(requested, service, status);
    return pair;
}

size_t orderPreferredLocales(const std::vector<std::string>& want, std::vector<std::string>& have,
                             const std::string& keyword) {
    std::vector<std::unique_ptr<ParsedLocale>> wanted, had;
    for (const std::string& w : want)
        wanted.push_back(ParsedLocale::parse(w.c_str()));
    for (const std::string& h : have)
        had.push_back(ParsedLocale::parse(h.c_str()));
    // Holds indexes into have. Those before placed are settled, and the rest keep their original
    // order.
    std::vector<size_t> order(have.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    size_t placed = 0;
    size_t group = 0;
    while (group < wanted.size()) {
        size_t end = group + 1;
        // Each member is compared with the first of the run, not with its neighbour. "en" joins
        // "en-US" with 0xE500, while "de" scores 0 and starts a new run.
        while (end < wanted.size() && localeMatchScore(wanted[end].get(), wanted[group].get(), keyword) >= 0xC000)
            ++end;
        // The thresholds form the outer loop, so a close match for a later member of the run comes
        // before a loose match for the first. Outside "userinterface" 0xFE00 needs an equal value
        // of the named keyword too, since all else adds up to 0xFD00.
        for (int32_t threshold : {0xFE00, 0xE400, 0xC000}) {
            for (size_t w = group; w < end; ++w) {
                for (;;) {
                    size_t best = placed;
                    int32_t bestScore = -1;
                    for (size_t k = placed; k < order.size(); ++k) {
                        int32_t s = localeMatchScore(wanted[w].get(), had[order[k]].get(), keyword);
                        if (s > bestScore) {
                            bestScore = s;
                            best = k;
                        }
                    }
                    // Each round places one locale, so the loop ends when none is left or the best
                    // is below the threshold.
                    if (placed >= order.size() || bestScore < threshold)
                        break;
                    // Moves it to the front, the others keeping their order.
                    size_t taken = order[best];
                    order.erase(order.begin() + std::ptrdiff_t(best));
                    order.insert(order.begin() + std::ptrdiff_t(placed), taken);
                    ++placed;
                }
            }
        }
        group = end;
    }
    // The texts are taken from have itself, so the caller gets its own spelling back and not the
    // normalised names.
    std::vector<std::string> reordered;
    for (size_t i : order)
        reordered.push_back(have[i]);
    have = std::move(reordered);
    return placed;
}

std::vector<std::string> availableLocaleNames(const std::string& service) {
    std::vector<std::string> names;
    for (const std::unique_ptr<ParsedLocale>& candidate : availableLocales()) {
        int32_t status = 0;
        std::unique_ptr<ParsedLocale> resolved = resolveLocale(*candidate, service, status);
        // A candidate drops out when another one, or an equal one earlier in the list, is chosen
        // for it.
        if (resolved->name() == candidate->name())
            names.push_back(candidate->name());
    }
    return names;
}

}  // namespace tuvo
