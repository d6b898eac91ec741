/*
 * Loads time zones from compiled zone files or from POSIX rule text and tells which offset holds
 * at a given moment. A zone file supplies sorted transitions, a type for the span after each, and
 * optionally a rule that continues beyond the last one; a zone made from text has the rule alone.
 * Both loaders end in finish, which samples the coming year for the summary offsets, so the tables
 * must be complete by then. Lookups work in whole UTC seconds, while the public offsets are in
 * milliseconds. A process-wide override of the local zone sits behind its own lock.
 */
#include "vm/builtins/TimeZoneData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <utility>

#include "vm/builtins/DateMath.h"
#include "vm/builtins/TickClock.h"

namespace tuvo {

namespace {

// Zone files are a few KB; anything far larger is not one.
constexpr size_t kMaxZoneFileBytes = 1 << 20;
// Four samples this far apart, at 0, 91, 182 and 273 days, spread over a year and so meet both
// seasons of an ordinary zone with saving time.
constexpr int64_t kSampleStepSeconds = 7862400;  // 91 days

uint32_t readBig32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

int64_t readBig64(const uint8_t* p) {
    return static_cast<int64_t>((uint64_t(readBig32(p)) << 32) | readBig32(p + 4));
}

bool readFile(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxZoneFileBytes)
        return false;
    out->resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(size));
    return static_cast<size_t>(in.gcount()) == size;
}

// Accepts relative paths of plain parts, because the name is appended to the database folder:
// "Asia/Tokyo" passes, while "/etc/x", "a//b" and "../x" fail.
bool isZoneName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.front() == '/' || name.back() == '/')
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        for (char c : part) {
            bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '+' || c == '.';
            if (!ok)
                return false;
        }
        start = end + 1;
    }
    return true;
}

// Reader of a POSIX TZ rule: std offset [dst [offset] [,start[/time],end[/time]]].
class RuleReader {
public:
    explicit RuleReader(std::string_view text) : s_(text) {}

    bool read(TimeZoneData::Rule* rule) {
        // "EST5EDT,M3.2.0,M11.1.0" gives standard -18000, saving -14400, a start on March's second
        // Sunday and an end on November's first, both at 7200 seconds. On failure the rule may be
        // partly filled, so the callers drop the zone.
        if (!name() || !offset(&rule->standard.offset, 24))
            return false;
        rule->standard.offset = -rule->standard.offset;  // the rule counts west as positive
        rule->standard.dst = false;
        rule->hasSaving = false;
        if (atEnd())
            return true;
        if (!name())
            return false;
        rule->hasSaving = true;
        rule->saving.dst = true;
        rule->saving.offset = rule->standard.offset + 3600;
        if (!atEnd() && peek() != ',') {
            int32_t west;
            if (!offset(&west, 24))
                return false;
            rule->saving.offset = -west;
        }
        if (atEnd()) {
            // No dates: the customary United States rule.
            rule->start = {TimeZoneData::RuleDate::Kind::MonthWeekDay, 0, 3, 2, 0, 7200};
            rule->end = {TimeZoneData::RuleDate::Kind::MonthWeekDay, 0, 11, 1, 0, 7200};
            return true;
        }
        if (peek() != ',')
            return false;
        ++pos_;
        if (!date(&rule->start) || atEnd() || peek() != ',')
            return false;
        ++pos_;
        return date(&rule->end) && atEnd();
    }

private:
    bool atEnd() const { return pos_ >= s_.size(); }
    char peek() const { return s_[pos_]; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

    bool name() {
        if (atEnd())
            return false;
        if (peek() == '<') {
            size_t close = s_.find('>', pos_);
            // The distance includes the opening bracket, so 4 means at least three characters
            // inside: "<-03>" just passes.
            if (close == std::string_view::npos || close - pos_ < 4)
                return false;
            pos_ = close + 1;
            return true;
        }
        size_t start = pos_;
        while (!atEnd() && isAlpha(peek()))
            ++pos_;
        return pos_ - start >= 3;
    }

    // Stops after maxDigits and leaves further digits unread, so a field that is too long fails at
    // the separator or end expected next. The cap also keeps the sum far from overflow.
    bool number(int* value, int maxDigits) {
        int digits = 0;
        int v = 0;
        while (!atEnd() && isDigit(peek()) && digits < maxDigits) {
            v = v * 10 + (peek() - '0');
            ++pos_;
            ++digits;
        }
        *value = v;
        return digits > 0;
    }

    // [+-]hh[:mm[:ss]] in seconds, hours at most maxHours.
    bool offset(int32_t* seconds, int maxHours) {
        // The sign covers minutes and seconds too: "-3:30" gives -(10800 + 1800) = -12600.
        int sign = 1;
        if (!atEnd() && (peek() == '+' || peek() == '-')) {
            sign = peek() == '-' ? -1 : 1;
            ++pos_;
        }
        int h, m = 0, sec = 0;
        if (!number(&h, 3) || h > maxHours)
            return false;
        if (!atEnd() && peek() == ':') {
            ++pos_;
            if (!number(&m, 2) || m > 59)
                return false;
            if (!atEnd() && peek() == ':') {
                ++pos_;
                if (!number(&sec, 2) || sec > 59)
                    return false;
            }
        }
        *seconds = sign * (h * 3600 + m * 60 + sec);
        return true;
    }

    bool date(TimeZoneData::RuleDate* d) {
        using Kind = TimeZoneData::RuleDate::Kind;
        if (atEnd())
            return false;
        if (peek() == 'M') {
            ++pos_;
            d->kind = Kind::MonthWeekDay;
            if (!number(&d->month, 2) || d->month < 1 || d->month > 12 || atEnd() || peek() != '.')
                return false;
            ++pos_;
            // Week 5 stands for the last such weekday of the month, even when there are only four.
            if (!number(&d->week, 1) || d->week < 1 || d->week > 5 || atEnd() || peek() != '.')
                return false;
            ++pos_;
            if (!number(&d->weekDay, 1) || d->weekDay > 6)
                return false;
        } else if (peek() == 'J') {
            ++pos_;
            d->kind = Kind::Julian1;
            if (!number(&d->day, 3) || d->day < 1 || d->day > 365)
                return false;
        } else {
            d->kind = Kind::Julian0;
            if (!number(&d->day, 3) || d->day > 365)
                return false;
        }
        d->time = 7200;
        if (!atEnd() && peek() == '/') {
            ++pos_;
            // Times beyond a day and negative ones are allowed in rules.
            if (!offset(&d->time, 167))
                return false;
        }
        return true;
    }

    std::string_view s_;
    size_t pos_ = 0;
};

// Seconds since 1970 UTC of the rule date in `year`, as a local wall-clock
// reading (the caller subtracts the offset in force).
int64_t ruleDateLocalSeconds(const TimeZoneData::RuleDate& d, double year) {
    using Kind = TimeZoneData::RuleDate::Kind;
    double day = dayFromYear(year);
    bool leap = isLeapYear(year);
    switch (d.kind) {
    case Kind::Julian1:
        // This form never counts February 29, so from day 60 on a leap year needs one more day:
        // day 60 gives 59 + 1 = 60, past January's 31 and February's 29 days, which is March 1.
        day += d.day - 1 + (leap && d.day >= 60 ? 1 : 0);
        break;
    case Kind::Julian0:
        day += d.day;
        break;
    case Kind::MonthWeekDay: {
        double first = makeDay(year, d.month - 1, 1);
        // Day 0, 1970-01-01, was a Thursday, hence the 4 with Sunday as 0. The second fmod lifts
        // the negative remainders of days before 1970 into 0 to 6.
        int firstWeekDay = static_cast<int>(std::fmod(std::fmod(first + 4, 7) + 7, 7));
        // For M3.2.0 in 2024, March 1 is a Friday (5), so the first Sunday is 1 + 2 = 3 and the
        // second week makes it March 10.
        int date = 1 + (d.weekDay - firstWeekDay + 7) % 7 + (d.week - 1) * 7;
        double monthDays = makeDay(year, d.month, 1) - first;
        // Week 5 can overshoot the month: M10.5.0 in 2024 first gives 34, and one step back gives
        // October 27.
        while (date > monthDays)
            date -= 7;
        day = first + date - 1;
        break;
    }
    }
    return static_cast<int64_t>(day) * 86400 + d.time;
}

TimeZoneData::LocalType ruleTypeAt(const TimeZoneData::Rule& rule, int64_t seconds) {
    if (!rule.hasSaving)
        return rule.standard;
    // The year is taken on the standard clock, since around New Year the UTC year can differ from
    // the local one.
    double year = yearFromTime((static_cast<double>(seconds) + rule.standard.offset) * 1000.0);
    // The start is read on the standard clock, the end on the saving clock.
    int64_t start = ruleDateLocalSeconds(rule.start, year) - rule.standard.offset;
    int64_t end = ruleDateLocalSeconds(rule.end, year) - rule.saving.offset;
    // With the start after the end, as in the southern hemisphere, saving time wraps round New
    // Year, so the times outside end..start count. Both forms include the start second and exclude
    // the end second.
    bool saving = start < end ? (seconds >= start && seconds < end) : (seconds < end || seconds >= start);
    return saving ? rule.saving : rule.standard;
}

// The override and the lock that makes taking a reference to it atomic with
// reading it: a zone replaced on another thread is released only after
// every reader that saw it has its own reference.
std::mutex gOverrideLock;
TimeZoneData::Ref gOverride;
// Lets readers skip the lock when no override is installed (the common
// case, on every local-time conversion).
std::atomic<bool> gHasOverride{false};

}  // namespace

std::string TimeZoneData::databaseFolder() {
    const char* dir = std::getenv("TZDIR");
    return dir && *dir ? std::string(dir) : std::string("/usr/share/zoneinfo");
}

// Needs transitions, types and rule in place, since it calls typeAt. A later sample overwrites an
// earlier one of the same kind, so if an offset changes within the year the last sampled value
// stays. When no sample falls in saving time, the saving fields are not touched.
TimeZoneData::Ref TimeZoneData::finish(std::unique_ptr<TimeZoneData> zone) {
    double now = std::floor(TickClock::currentTimeMillis() / 1000.0);
    for (int i = 0; i < 4; ++i) {
        double t = (now + static_cast<double>(i * kSampleStepSeconds)) * 1000.0;
        LocalType type = zone->typeAt(static_cast<int64_t>(t / 1000.0));
        if (type.dst) {
            zone->usesDaylightSaving_ = true;
            zone->daylightSavingOffset_ = type.offset * 1000;
        } else {
            zone->rawOffset_ = type.offset * 1000;
        }
    }
    return Ref(zone.release());
}

TimeZoneData::Ref TimeZoneData::fromRule(std::string name, std::string_view text) {
    std::unique_ptr<TimeZoneData> zone(new TimeZoneData);
    if (!RuleReader(text).read(&zone->rule_))
        return nullptr;
    zone->hasRule_ = true;
    zone->name_ = std::move(name);
    return finish(std::move(zone));
}

TimeZoneData::Ref TimeZoneData::fromZoneFile(std::string name, const uint8_t* bytes, size_t size) {
    constexpr size_t kHeader = 44;
    if (size < kHeader || std::string_view(reinterpret_cast<const char*>(bytes), 4) != "TZif")
        return nullptr;
    auto counts = [&](const uint8_t* h, uint32_t c[6]) {
        for (int i = 0; i < 6; ++i)
            c[i] = readBig32(h + 20 + 4 * i);
    };
    // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
    uint32_t c[6];
    counts(bytes, c);
    // Sums in 64 bits: six counts of up to 2^32 - 1 cannot overflow it, so the comparison with the
    // remaining bytes holds even for a corrupt header.
    auto blockSize = [](const uint32_t c[6], uint64_t timeSize) {
        return uint64_t(c[3]) * timeSize + c[3] + uint64_t(c[4]) * 6 + c[5] + uint64_t(c[2]) * (timeSize + 4) + c[1] +
               c[0];
    };
    const uint8_t* block = bytes + kHeader;
    uint64_t timeSize = 4;
    uint64_t v1 = blockSize(c, 4);
    if (v1 > size - kHeader)
        return nullptr;
    size_t end = kHeader + static_cast<size_t>(v1);
    bool version2 = bytes[4] >= '2';
    // From version 2 on, the first block only serves to find the second header. The counts, block
    // and timeSize are then replaced together, so the checks and reads below see the 64-bit data
    // alone.
    if (version2) {
        // The second header and its 64-bit block follow the first.
        if (size - end < kHeader || std::string_view(reinterpret_cast<const char*>(bytes + end), 4) != "TZif")
            return nullptr;
        counts(bytes + end, c);
        block = bytes + end + kHeader;
        timeSize = 8;
        uint64_t v2 = blockSize(c, 8);
        if (v2 > size - end - kHeader)
            return nullptr;
        end = end + kHeader + static_cast<size_t>(v2);
    }
    uint32_t timeCount = c[3], typeCount = c[4], charCount = c[5];
    // Transitions name their type by one byte, hence at most 256 types. At least one must exist
    // because typeAt returns types_[0] for times before the first transition.
    if (typeCount == 0 || typeCount > 256 || (c[0] != 0 && c[0] != typeCount) || (c[1] != 0 && c[1] != typeCount))
        return nullptr;
    std::unique_ptr<TimeZoneData> zone(new TimeZoneData);
    zone->name_ = std::move(name);
    // p walks the block in its stored order of times, type indexes and six-byte type records, so
    // the loops must keep this order. The size check above bounds all three.
    const uint8_t* p = block;
    zone->transitions_.reserve(timeCount);
    for (uint32_t i = 0; i < timeCount; ++i, p += timeSize) {
        // The 32-bit form goes through int32_t so that times before 1970 stay negative: 0xFFFFFFFF
        // becomes -1, not 4294967295.
        int64_t t = timeSize == 8 ? readBig64(p) : static_cast<int32_t>(readBig32(p));
        // typeAt uses a binary search, so times that are not strictly ascending are refused.
        if (i > 0 && t <= zone->transitions_.back())
            return nullptr;
        zone->transitions_.push_back(t);
    }
    zone->transitionTypes_.assign(p, p + timeCount);
    // typeAt uses these as indexes without a check of its own.
    for (uint8_t type : zone->transitionTypes_)
        if (type >= typeCount)
            return nullptr;
    p += timeCount;
    for (uint32_t i = 0; i < typeCount; ++i, p += 6) {
        int32_t offset = static_cast<int32_t>(readBig32(p));
        // Real offsets lie within a day of UTC.
        if (offset <= -89999 || offset >= 93600 || p[4] > 1 || p[5] >= charCount)
            return nullptr;
        zone->types_.push_back({offset, p[4] == 1});
    }
    // The rule text stands between two newlines after the last block. An opening newline without a
    // closing one is refused; an empty rule is accepted, and the last transition's type then holds
    // on without end.
    if (version2 && end < size && bytes[end] == '\n') {
        const char* footer = reinterpret_cast<const char*>(bytes + end + 1);
        const char* stop = static_cast<const char*>(std::memchr(footer, '\n', size - end - 1));
        if (!stop)
            return nullptr;
        std::string_view rule(footer, static_cast<size_t>(stop - footer));
        if (!rule.empty()) {
            if (!RuleReader(rule).read(&zone->rule_))
                return nullptr;
            zone->hasRule_ = true;
        }
    }
    return finish(std::move(zone));
}

TimeZoneData::LocalType TimeZoneData::typeAt(int64_t seconds) const {
    // Before the first transition the file's first type holds. With no transitions at all the
    // rule, if there is one, answers for any time.
    if (transitions_.empty() || seconds < transitions_.front()) {
        if (transitions_.empty() && hasRule_)
            return ruleTypeAt(rule_, seconds);
        return types_.empty() ? rule_.standard : types_[0];
    }
    // The rule takes over at the last transition itself, not one second later.
    if (seconds >= transitions_.back() && hasRule_)
        return ruleTypeAt(rule_, seconds);
    // upper_bound finds the first later transition, so the one before it is in force. With
    // transitions 100 and 200, second 100 finds position 1 and gives index 0; the test against
    // front() above keeps the index from going below 0.
    auto it = std::upper_bound(transitions_.begin(), transitions_.end(), seconds);
    size_t index = static_cast<size_t>(it - transitions_.begin()) - 1;
    return types_[transitionTypes_[index]];
}

int32_t TimeZoneData::offsetAt(double t) const {
    if (std::isnan(t))
        t = 0;
    // Zone rules repeat yearly: far times are clamped to a range whose
    // seconds an int64 holds and whose years a double counts exactly.
    t = std::clamp(t, -1e17, 1e17);
    // Uses floor, not truncation: -1 ms belongs to second -1, and a plain cast would put it in
    // second 0.
    return typeAt(static_cast<int64_t>(std::floor(t / 1000.0))).offset * 1000;
}

bool TimeZoneData::isDaylightSavingAt(double t) const {
    if (std::isnan(t))
        t = 0;
    t = std::clamp(t, -1e17, 1e17);
    return typeAt(static_cast<int64_t>(std::floor(t / 1000.0))).dst;
}

TimeZoneData::Ref TimeZoneData::forName(std::string_view name) {
    if (!isZoneName(name))
        return nullptr;
    std::vector<uint8_t> bytes;
    if (!readFile(databaseFolder() + "/" + std::string(name), &bytes))
        return nullptr;
    return fromZoneFile(std::string(name), bytes.data(), bytes.size());
}

TimeZoneData::Ref TimeZoneData::systemZone() {
    const char* tz = std::getenv("TZ");
    // TZ, if set, decides alone: /etc/localtime is not consulted even when TZ cannot be
    // understood, and the answer is then UTC.
    if (tz) {
        std::string_view zoneText(tz);
        if (!zoneText.empty() && zoneText.front() == ':')
            zoneText.remove_prefix(1);
        if (zoneText.empty())
            return fromRule("UTC", "UTC0");
        if (zoneText.front() == '/') {
            std::vector<uint8_t> bytes;
            std::string folder = databaseFolder() + "/";
            std::string path(zoneText);
            std::string name = path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path;
            if (readFile(path, &bytes))
                if (auto zone = fromZoneFile(name, bytes.data(), bytes.size()))
                    return zone;
        } else if (auto zone = forName(zoneText)) {
            return zone;
        }
        // Text that names no zone file is tried as a rule: "JST-9" gives +32400 seconds. A path
        // that failed above fails here too, as a rule's name cannot begin with a slash.
        if (auto zone = fromRule(std::string(zoneText), zoneText))
            return zone;
        return fromRule("UTC", "UTC0");
    }
    std::error_code ec;
    std::string name = "UTC";
    auto target = std::filesystem::read_symlink("/etc/localtime", ec);
    if (!ec) {
        std::string s = target.string();
        size_t at = s.find("zoneinfo/");
        if (at != std::string::npos)
            name = s.substr(at + 9);
    }
    std::vector<uint8_t> bytes;
    if (readFile("/etc/localtime", &bytes))
        if (auto zone = fromZoneFile(name, bytes.data(), bytes.size()))
            return zone;
    // "UTC0" always parses, so systemZone never returns null.
    return fromRule("UTC", "UTC0");
}

std::vector<std::string> TimeZoneData::knownNames() {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    fs::path root = databaseFolder();
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::follow_directory_symlink, ec), done;
    // A missing folder gives an empty list; an error part way ends the walk and keeps the names
    // found so far.
    for (; !ec && it != done; it.increment(ec)) {
        std::string relative = it->path().lexically_relative(root).generic_string();
        // The leap-second and POSIX copies repeat every zone under a prefix.
        if (it->is_directory(ec)) {
            if (relative == "posix" || relative == "right")
                it.disable_recursion_pending();
            continue;
        }
        // The isZoneName test keeps the list to names that forName does not turn away by their
        // form.
        if (relative == "localtime" || relative == "posixrules" || !isZoneName(relative))
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        char magic[4] = {};
        if (in.read(magic, 4) && std::string_view(magic, 4) == "TZif")
            names.push_back(std::move(relative));
    }
    auto lower = [](unsigned char ch) { return ch >= 'A' && ch <= 'Z' ? ch + 32 : ch; };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                 [&](char x, char y) { return lower(x) < lower(y); });
        bool greater = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                    [&](char x, char y) { return lower(x) < lower(y); });
        // Names equal but for case fall back to byte order, so "GMT" precedes "gmt"; without this
        // their order would be left to the sort.
        return less || (!greater && a < b);
    });
    return names;
}

void setLocalZoneOverride(TimeZoneData::Ref zone) {
    TimeZoneData::Ref previous;
    {
        std::lock_guard<std::mutex> lock(gOverrideLock);
        gHasOverride.store(zone != nullptr, std::memory_order_release);
        previous = std::exchange(gOverride, std::move(zone));
    }
    // The old zone's last reference, if this is it, goes outside the lock.
}

TimeZoneData::Ref localZoneOverride() {
    if (!gHasOverride.load(std::memory_order_acquire))
        return nullptr;
    std::lock_guard<std::mutex> lock(gOverrideLock);
    // The copy is made before the lock is released. It is null if the override was removed after
    // the flag was read.
    return gOverride;
}

}  // namespace tuvo
