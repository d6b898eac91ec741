/*
 * Settles the heap's tunables from three sources, each able to override the one before: the member
 * defaults, two environment variables read by the constructor, and command-line words handed one
 * at a time to parseOption. The parsers accept a text only when they can consume all of it, and
 * they write their result only on success. A bad value therefore leaves the earlier setting in
 * force; it is reported by a warning for the environment and through badValue for an option.
 */
#include "vm/gc/HeapConfig.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/port/VMPlatform.h"

namespace tuvo {

namespace {

// The largest page count a limit may name: 2^52 pages is 16 EiB of memory,
// well past anything addressable, and keeps byte counts in 64 bits.
constexpr uint64_t kMaxPageCount = uint64_t(1) << 52;

void limitFromEnvironment(const char* name, uint64_t minimum, uint64_t* field) {
    const char* text = vmGetEnv(name);
    if (!text)
        return;
    uint64_t value;
    if (parsePageCount(text, minimum, &value)) {
        *field = value;
        return;
    }
    // A malformed limit must neither become 0 nor "no limit": keep the default.
    std::fprintf(stderr,
                 "warning: ignoring %s=\"%s\": expected a page count from %llu to %llu\n",
                 name, text, static_cast<unsigned long long>(minimum),
                 static_cast<unsigned long long>(kMaxPageCount));
}

// The option's value: the next argument when the option stands alone, the
// rest after '=' and ' ' characters when it is longer, else none.
const char* optionValue(const char* argument, const char* name, const char* nextArgument) {
    size_t n = std::strlen(name);
    if (std::strcmp(argument, name) == 0)
        return nextArgument;
    if (std::strncmp(argument, name, n) == 0) {
        // "-memlimit=100", "-memlimit 100" held in one word, and "-memlimit100" all yield "100". A
        // bare "-memlimit=" yields an empty text, which the parsers refuse.
        const char* v = argument + n;
        while (*v == '=' || *v == ' ')
            ++v;
        return v;
    }
    return nullptr;
}

// One whole number: sscanf with %n must consume the entire text.
bool parseWholeDouble(const char* text, double* out) {
    double v;
    // %n is not counted in sscanf's result and stores nothing if scanning stops before it, so -1
    // marks it as not reached. For "1.5x" used becomes 3 and text[3] is 'x', so the text is
    // refused.
    int used = -1;
    if (std::sscanf(text, "%lf%n", &v, &used) != 1 || used < 0 || text[used] != '\0')
        return false;
    *out = v;
    return true;
}

// Reads "factor,threshold" pairs joined by commas; the last threshold may be left out. "2,10,1.5"
// gives factors 2 and 1.5 with thresholds 10 and DBL_MAX. Values collect in local arrays first, so
// an error in a late pair leaves config untouched.
bool parseLoadTable(const char* text, HeapConfig& config) {
    double factors[HeapConfig::kLoadBands];
    double thresholds[HeapConfig::kLoadBands];
    int given = 0;
    const char* p = text;
    for (;;) {
        double l, t;
        int used = -1;
        if (given < HeapConfig::kLoadBands &&
            std::sscanf(p, "%lf,%lf%n", &l, &t, &used) == 2 && used > 0) {
            // The negated comparisons also refuse NaN, which sscanf can read and which would slip
            // past a test such as l <= 1.
            if (!(l > 1) || !(t >= 0))
                return false;
            factors[given] = l;
            thresholds[given] = t;
            ++given;
            p += used;
            if (*p == '\0')
                break;
            if (*p != ',' || given == HeapConfig::kLoadBands)
                return false;  // a comma after a seventh pair is bad too
            ++p;
            continue;
        }
        // The pair scan may have stopped halfway, so the same position is scanned again as a lone
        // factor. That factor must end the text: "2," reads 2 but stops at the comma and is
        // refused.
        used = -1;
        if (given < HeapConfig::kLoadBands && std::sscanf(p, "%lf%n", &l, &used) == 1 &&
            used > 0 && p[used] == '\0') {
            if (!(l > 1))
                return false;
            factors[given] = l;
            thresholds[given] = DBL_MAX;
            ++given;
            break;
        }
        return false;
    }
    if (given == 0)
        return false;
    // The last band is open-ended even when a threshold was given for it: "2,10,1.5,20" stores
    // DBL_MAX in place of 20. Bands beyond the given ones keep their earlier values.
    thresholds[given - 1] = DBL_MAX;
    for (int i = 0; i < given; ++i) {
        config.loadFactors[i] = factors[i];
        config.loadThresholds[i] = thresholds[i];
    }
    return true;
}

}  // namespace

bool parsePageCount(const char* text, uint64_t minimum, uint64_t* out) {
    if (!text)
        return false;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    // Requiring a digit here refuses signs and empty text, which would otherwise get through as 0
    // or wrap around.
    if (*p < '0' || *p > '9')
        return false;
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + uint64_t(*p - '0');
        // Checking after every digit keeps the arithmetic from wrapping: value is at most 2^52
        // before each step, so the next result stays below 2^56.
        if (value > kMaxPageCount)
            return false;
    }
    while (*p == ' ' || *p == '\t' || *p == '\n')
        ++p;
    if (*p != '\0' || value < minimum)
        return false;
    *out = value;
    return true;
}

HeapConfig::HeapConfig() {
    const double thresholds[kLoadBands] = {10, 25, 50, 75, 150, 300, DBL_MAX};
    std::memcpy(loadThresholds, thresholds, sizeof thresholds);
    // A hard limit of 0 pages would make every allocation fail: refuse it.
    limitFromEnvironment("KVGC_HEAP_LIMIT", 1, &heapLimit);
    // A minimum of 0 is right here, since 0 stands for no soft limit.
    limitFromEnvironment("KVGC_HEAP_SOFT_LIMIT", 0, &heapSoftLimit);
}

bool HeapConfig::parseOption(HeapConfig& config, const char* argument, bool* badValue,
                             const char* nextArgument) {
    *badValue = false;
    if (!argument)
        return false;
    if (std::strcmp(argument, "-memstats") == 0) {
        config.gcStats = 1;
        return true;
    }
    if (std::strcmp(argument, "-memstats-verbose") == 0) {
        config.gcStats = 1;
        config.verbose = 1;
        return true;
    }
    if (const char* v = optionValue(argument, "-memlimit", nextArgument)) {
        uint64_t pages;
        if (parsePageCount(v, 1, &pages))
            config.heapLimit = pages;
        else
            *badValue = true;
        return true;
    }
    // optionValue also returns null for a bare "-memlimit" with no word after it, so that case is
    // caught here and not passed on as an unknown option.
    if (std::strncmp(argument, "-memlimit", 9) == 0) {
        *badValue = true;  // recognised, but no value
        return true;
    }
    if (std::strcmp(argument, "-eagersweep") == 0) {
        config.eagerSweep = 1;
        return true;
    }
    // "-loadCeiling" begins with "-load" too; without the exclusion its value would be read as a
    // load table and refused.
    if (std::strncmp(argument, "-load", 5) == 0 && std::strncmp(argument, "-loadCeiling", 12) != 0) {
        const char* v = optionValue(argument, "-load", nextArgument);
        if (!v || !parseLoadTable(v, config))
            *badValue = true;
        return true;
    }
    if (std::strncmp(argument, "-loadCeiling", 12) == 0) {
        const char* v = optionValue(argument, "-loadCeiling", nextArgument);
        double d;
        if (v && parseWholeDouble(v, &d) && d >= 1)
            config.loadCeiling = d;
        else
            *badValue = true;
        return true;
    }
    if (std::strncmp(argument, "-gcwork", 7) == 0) {
        const char* v = optionValue(argument, "-gcwork", nextArgument);
        double d;
        if (v && parseWholeDouble(v, &d) && d > 0 && d <= 1)
            config.gcWork = d;
        else
            *badValue = true;
        return true;
    }
    return false;
}

}  // namespace tuvo
