// Time zones from the system's zone database (the compiled zoneinfo files
// under /usr/share/zoneinfo, or $TZDIR): the known zone names, a zone by
// name or the system's own zone, and a zone's offset from UTC at any time.
// Plain C++: the TimeZone class wraps these, and one zone can be installed
// process-wide as Date's local zone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tuvo {

class TimeZoneData {
public:
    // Zones are immutable once made and shared between threads by reference.
    using Ref = std::shared_ptr<const TimeZoneData>;

    // A zone by its database name ("Europe/Berlin"); null when the database
    // has no such zone or the name is not a plain zone name (no absolute
    // paths, no "." or ".." components: names come from script code).
    static Ref forName(std::string_view name);
    // The system's zone: $TZ (a zone name or a POSIX rule), else the zone
    // /etc/localtime names, else UTC. Named by its database name where known.
    static Ref systemZone();
    // A zone from the bytes of a compiled zone file; null when malformed.
    static Ref fromZoneFile(std::string name, const uint8_t* bytes, size_t size);
    // A zone from a POSIX TZ rule ("CET-1CEST,M3.5.0,M10.5.0/3"); null when
    // the rule does not parse.
    static Ref fromRule(std::string name, std::string_view rule);
    // Every zone name of the database, sorted ascending without regard to
    // case.
    static std::vector<std::string> knownNames();
    // The database's folder: $TZDIR or /usr/share/zoneinfo.
    static std::string databaseFolder();

    const std::string& name() const { return name_; }
    // Offset from UTC in ms at time value t (ms since 1970 UTC), east of
    // Greenwich positive. NaN reads as the epoch.
    int32_t offsetAt(double t) const;
    bool isDaylightSavingAt(double t) const;

    // Sampled when the zone is made, four times from now at steps of 91
    // days: whether one sample was in daylight saving, the whole offset of
    // such a sample, and the offset of the others.
    bool usesDaylightSaving() const { return usesDaylightSaving_; }
    int32_t rawOffset() const { return rawOffset_; }
    int32_t daylightSavingOffset() const { return daylightSavingOffset_; }

    struct LocalType {
        int32_t offset;  // seconds east of UTC
        bool dst;
    };
    // A POSIX rule's transition date: Jn (day 1..365, February 29 never
    // counted), n (day 0..365) or Mm.w.d; `time` is seconds after local
    // midnight (may be negative or past a day).
    struct RuleDate {
        enum class Kind { Julian1, Julian0, MonthWeekDay } kind;
        int day;
        int month;
        int week;
        int weekDay;
        int32_t time;
    };
    struct Rule {
        LocalType standard;
        LocalType saving;
        bool hasSaving;
        RuleDate start;
        RuleDate end;
    };

private:
    TimeZoneData() = default;
    static Ref finish(std::unique_ptr<TimeZoneData> zone);
    LocalType typeAt(int64_t seconds) const;

    std::string name_;
    std::vector<int64_t> transitions_;   // UTC seconds, ascending
    std::vector<uint8_t> transitionTypes_;
    std::vector<LocalType> types_;
    bool hasRule_ = false;
    Rule rule_{};
    bool usesDaylightSaving_ = false;
    int32_t rawOffset_ = 0;
    int32_t daylightSavingOffset_ = 0;
};

// The process-wide local zone of Date: while one is installed, every
// conversion between UTC and local time in every VM uses it instead of the
// platform's local zone. Installing null removes it. Readers take their own
// reference, so a zone replaced on another thread stays alive while in use.
void setLocalZoneOverride(TimeZoneData::Ref zone);
TimeZoneData::Ref localZoneOverride();

}  // namespace tuvo
