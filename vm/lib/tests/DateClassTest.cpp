// Date and TimeZone as script code sees them, on the builtin block: the
// class objects, their AS3 methods, accessors and prototype functions,
// against node (the same oracle lines as the plain date code's tests) in UTC
// and in two zones, one of them with a saving of half an hour, and zone
// offsets against zdump. The zone is pinned and the clock injected.
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/DateClass.h"
#include "vm/builtins/DateMath.h"
#include "vm/builtins/DateParser.h"
#include "vm/builtins/TickClock.h"
#include "vm/builtins/TimeZoneClass.h"
#include "vm/builtins/tests/DateTestSupport.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/tests/ObjectModelTestSupport.h"
#include "tools/tests/TestData.h"

namespace tuvo {
BuiltinBlock builtinBlock();
}

// Named, not anonymous: the folder's tests are built as one unit.
namespace tuvo::test::date_class {

using tuvo::testing::oracleNumber;
using tuvo::testing::oracleNumbers;
using tuvo::testing::sameNumber;

constexpr double kNaN = __builtin_nan("");

// Date on a Toplevel booted from the builtin block.
class DateClassTest : public ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        ScriptValue failure = thrown([&] {
            core->initBuiltinPool(builtinBlock());
            toplevel = hold(core->initToplevel());
            date = toplevel->builtinClass(kClassDate);
            timeZone = toplevel->builtinClass(kClassTimeZone);
        });
        ASSERT_EQ(failure, 0u) << describe(failure);
        // The AS3 namespace as the block's bindings hold it: the one
        // public namespace besides the package's that binds getUTCDay.
        AbcPool* pool = core->builtinPool();
        Traits* dateTraits = date->instanceTraits();
        for (uint32_t i = 0; i < pool->namespaceCount() && !as3; ++i) {
            Namespace* ns = pool->namespaceAt(i);
            if (ns && ns->kind() == kNamespacePublic && ns->uri() && !ns->uri()->isEmpty() &&
                toplevel->findBinding(dateTraits, Multiname(ns, s("getUTCDay"))))
                as3 = ns;
        }
        ASSERT_NE(as3, nullptr);
    }
    void TearDown() override {
        setLocalZoneOverride(nullptr);
        ObjectModelTest::TearDown();
    }

    // "Class id: message" of a thrown error.
    std::string describe(ScriptValue e) {
        if (!isObjectValue(e))
            return errorOf(e);
        ScriptValue m = toplevel->getPublicProperty(e, s("message"));
        return errorOf(e) + ": " + utf8(core->valueToString(m));
    }
    // Runs f inside a catch frame; an escaping error fails the test.
    template <class F>
    void run(F&& f) {
        ScriptValue e = thrown(std::forward<F>(f));
        EXPECT_EQ(e, 0u) << describe(e);
    }

    ScriptValue num(double d) { return core->doubleToValue(d); }
    double number(ScriptValue v) { return core->valueToNumber(v); }
    std::string text(ScriptValue v) { return utf8(core->valueToString(v)); }

    // new Date(args...)
    ScriptValue make(std::vector<ScriptValue> args) {
        args.insert(args.begin(), date->toValue());
        return date->construct(int32_t(args.size()) - 1, args.data());
    }
    ScriptValue makeAt(double t) { return make({num(t)}); }
    ScriptValue call(ScriptValue receiver, const Multiname& name, std::vector<ScriptValue> args) {
        args.insert(args.begin(), receiver);
        return callProperty(toplevel, receiver, name, int32_t(args.size()) - 1, args.data());
    }
    // receiver.AS3::name(args...): what typed code calls.
    ScriptValue callAS3(ScriptValue receiver, const char* name, std::vector<ScriptValue> args = {}) {
        return call(receiver, Multiname(as3, s(name)), std::move(args));
    }
    // receiver.name(args...) through the public names: the prototype
    // functions of plain ECMAScript code, and the static members.
    ScriptValue callPublic(ScriptValue receiver, const char* name, std::vector<ScriptValue> args = {}) {
        return call(receiver, pub(name), std::move(args));
    }
    ScriptValue get(ScriptValue receiver, const char* name) { return toplevel->getPublicProperty(receiver, s(name)); }
    void put(ScriptValue receiver, const char* name, ScriptValue v) { toplevel->setPublicProperty(receiver, s(name), v); }

    ClassClosure* date = nullptr;
    ClassClosure* timeZone = nullptr;
    Namespace* as3 = nullptr;
};

// ---------------------------------------------------------------------------
// Against node, in three zones

const char* const kGetters[] = {"getUTCFullYear", "getUTCMonth", "getUTCDate",    "getUTCDay",
                                "getUTCHours",    "getUTCMinutes", "getUTCSeconds", "getUTCMilliseconds",
                                "getFullYear",    "getMonth",    "getDate",       "getDay",
                                "getHours",       "getMinutes",  "getSeconds",    "getMilliseconds"};
const char* const kAccessors[] = {"fullYearUTC", "monthUTC", "dateUTC", "dayUTC", "hoursUTC", "minutesUTC",
                                  "secondsUTC",  "millisecondsUTC", "fullYear", "month", "date", "day",
                                  "hours",       "minutes",  "seconds", "milliseconds"};
const char* const kTexts[] = {"toString",       "toDateString",       "toTimeString", "toLocaleString",
                              "toLocaleDateString", "toLocaleTimeString", "toUTCString"};
const char* const kSetterFields[] = {"FullYear", "Month", "Date", "Hours", "Minutes", "Seconds", "Milliseconds"};

class DateClassOracle : public DateClassTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        DateClassTest::SetUp();
        zone_ = std::make_unique<tuvo::testing::ZoneScope>(GetParam());
        // node runs once per zone for the whole suite.
        static std::map<std::string, std::shared_ptr<tuvo::testing::DateOracleLines>> cache;
        auto& lines = cache[GetParam()];
        if (!lines)
            lines = std::make_shared<tuvo::testing::DateOracleLines>(tuvo::test::testDataPath("TUVO_DATE_ORACLE_SCRIPTS"), GetParam());
        oracle_ = lines;
        ASSERT_TRUE(oracle_->ran()) << "node did not run";
    }
    bool comparable(double t) const { return oracle_->comparable(t); }

    std::unique_ptr<tuvo::testing::ZoneScope> zone_;
    std::shared_ptr<tuvo::testing::DateOracleLines> oracle_;
};

TEST_P(DateClassOracle, FieldsThroughMethodsPrototypeFunctionsAndAccessors) {
    run([&] {
        for (const auto& f : oracle_->section('F')) {
            double t = oracleNumber(f[1]);
            auto expected = oracleNumbers(f[2]);
            auto local = oracleNumbers(f[3]);
            expected.insert(expected.end(), local.begin(), local.end());
            // Hours are read from t + 0.5 ms; far from 1970 a double cannot
            // hold the half and an odd t just before a full hour reads the
            // next hour (see the plain date tests).
            if (std::floor((t + 0.5) / kMsPerHour) != std::floor(t / kMsPerHour)) {
                expected[4] = std::fmod(expected[4] + 1, 24);
                expected[12] = std::fmod(expected[12] + 1, 24);
            }
            ScriptValue d = makeAt(t);
            int fields = comparable(t) ? 16 : 8;
            for (int k = 0; k < fields; ++k) {
                EXPECT_EQ(number(callAS3(d, kGetters[k])), expected[k]) << "t=" << f[1] << " " << kGetters[k];
                EXPECT_EQ(number(callPublic(d, kGetters[k])), expected[k]) << "t=" << f[1] << " " << kGetters[k];
                EXPECT_EQ(number(get(d, kAccessors[k])), expected[k]) << "t=" << f[1] << " " << kAccessors[k];
            }
            EXPECT_EQ(number(callPublic(d, "getTime")), t);
            EXPECT_EQ(number(get(d, "time")), t);
            EXPECT_EQ(number(callPublic(d, "valueOf")), t);
            if (comparable(t)) {
                EXPECT_EQ(number(callPublic(d, "getTimezoneOffset")), oracleNumber(f[4])) << "t=" << f[1];
                EXPECT_EQ(number(get(d, "timezoneOffset")), oracleNumber(f[4])) << "t=" << f[1];
            }
        }
    });
}

TEST_P(DateClassOracle, SevenTextLayouts) {
    run([&] {
        for (const auto& f : oracle_->section('T')) {
            double t = oracleNumber(f[1]);
            if (!comparable(t))
                continue;
            ScriptValue d = makeAt(t);
            for (int kind = 0; kind < 7; ++kind) {
                EXPECT_EQ(text(callPublic(d, kTexts[kind])), f[2 + kind]) << "t=" << f[1] << " " << kTexts[kind];
                EXPECT_EQ(text(callAS3(d, kTexts[kind])), f[2 + kind]) << "t=" << f[1] << " " << kTexts[kind];
            }
            // JSON's view of a Date is its toString text.
            EXPECT_EQ(text(callPublic(d, "toJSON", {s("key")->toValue()})), f[2]);
        }
    });
}

TEST_P(DateClassOracle, ConstructorFromFieldsAndDateUTC) {
    run([&] {
        for (const auto& f : oracle_->section('C')) {
            auto c = oracleNumbers(f[2]);
            std::vector<ScriptValue> args;
            for (double x : c)
                args.push_back(num(x));
            // node clips, values made from fields are not clipped here.
            double utc = timeClip(number(callPublic(date->toValue(), "UTC", args)));
            EXPECT_TRUE(sameNumber(utc, oracleNumber(f[4]))) << f[2] << ": " << utc;
            double expected = oracleNumber(f[3]);
            if (f[1] == "1" || (!std::isnan(expected) && !comparable(expected)))
                continue;  // a repeated or skipped local hour
            double local = timeClip(number(callAS3(make(args), "getTime")));
            EXPECT_TRUE(sameNumber(local, expected)) << f[2] << ": " << local;
        }
    });
}

TEST_P(DateClassOracle, SettersSeeExactlyTheArgumentsGiven) {
    run([&] {
        for (const auto& f : oracle_->section('S')) {
            double t = oracleNumber(f[2]);
            if (f[1] == "1" || (!std::isnan(t) && !comparable(t)))
                continue;
            int code = std::atoi(f[3].c_str());
            double expected = oracleNumber(f[5]);
            if (!std::isnan(expected) && !comparable(expected) && code > 0)
                continue;
            std::string name = std::string(code < 0 ? "setUTC" : "set") + kSetterFields[std::abs(code) - 1];
            std::vector<ScriptValue> args;
            for (double x : oracleNumbers(f[4]))
                args.push_back(num(x));
            ScriptValue d = makeAt(t);
            double result = number(callAS3(d, name.c_str(), args));
            EXPECT_TRUE(sameNumber(result, expected)) << "t=" << f[2] << " " << name << "(" << f[4] << "): " << result;
            EXPECT_TRUE(sameNumber(number(callAS3(d, "getTime")), expected)) << "t=" << f[2] << " " << name;
        }
    });
}

TEST_P(DateClassOracle, LenientParserThroughParseAndTheConstructor) {
    const auto& deviations = tuvo::testing::parserDeviations();
    run([&] {
        for (const auto& f : oracle_->section('P')) {
            const std::string& source = f[1];
            ScriptValue textValue = core->newStringLatin1(source.c_str())->toValue();
            double parsed = number(callPublic(date->toValue(), "parse", {textValue}));
            double constructed = number(callAS3(make({textValue}), "getTime"));
            // The constructor clips what the parser gives.
            EXPECT_TRUE(sameNumber(constructed, timeClip(parsed))) << source;
            auto deviation = deviations.find(source);
            if (deviation == deviations.end()) {
                double expected = oracleNumber(f[2]);
                if (!std::isnan(expected) && !comparable(expected))
                    continue;
                EXPECT_TRUE(sameNumber(parsed, expected)) << "'" << source << "': " << parsed << " vs " << f[2];
            } else if (deviation->second == "NaN") {
                EXPECT_TRUE(std::isnan(parsed)) << source;
            } else if (deviation->second == "far") {
                EXPECT_GT(parsed, kMaxTimeValue) << source;
                EXPECT_TRUE(std::isnan(constructed)) << source;
            } else {
                EXPECT_EQ(parsed, DateParser::parse(std::string_view(deviation->second))) << source;
            }
        }
        // Texts the class writes read back: kind 0 through its offset, kind
        // 6 through "UTC".
        for (double t : {0.0, 1616823000000.0, 1649000000000.0, -2208988800000.0}) {
            ScriptValue d = makeAt(t);
            for (const char* kind : {"toString", "toUTCString"}) {
                ScriptValue written = callAS3(d, kind);
                EXPECT_EQ(number(callPublic(date->toValue(), "parse", {written})), t) << text(written);
            }
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Zones, DateClassOracle, ::testing::Values("UTC", "America/New_York", "Australia/Lord_Howe"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '/')
                                     c = '_';
                             return name;
                         });

// ---------------------------------------------------------------------------
// The class object, its prototype and construction

TEST_F(DateClassTest, ClassPrototypeAndPrototypeFunctions) {
    tuvo::testing::ZoneScope zone("UTC");
    run([&] {
        EXPECT_EQ(number(get(date->toValue(), "length")), 7);
        // The prototype is an invalid Date; its functions are not enumerable.
        ScriptObject* proto = date->prototype();
        EXPECT_TRUE(date->isInstance(proto->toValue()));
        EXPECT_TRUE(std::isnan(number(callPublic(proto->toValue(), "getTime"))));
        EXPECT_EQ(text(callPublic(proto->toValue(), "toString")), "Invalid Date");
        // for-in over the prototype sees nothing.
        EXPECT_EQ(proto->nextNameIndex(0), 0);
        for (const char* name : {"setTime", "valueOf", "toString", "toJSON", "getUTCFullYear", "getTime",
                                 "setFullYear", "setUTCMilliseconds"}) {
            EXPECT_TRUE(isObjectValue(proto->getKeyProperty(key(name)))) << name;
            EXPECT_FALSE(proto->isKeyEnumerable(key(name))) << name;
        }
    });
    // A prototype function on something that is not a Date.
    ScriptValue getTime = date->prototype()->getKeyProperty(key("getTime"));
    ScriptObject* plain = hold(ScriptObject::create(toplevel->objectInstanceTable(), toplevel->objectPrototype()));
    ScriptValue args[1] = {plain->toValue()};
    EXPECT_EQ(errorOf([&] { objectOf(getTime)->call(0, args); }), "TypeError 1034");
}

TEST_F(DateClassTest, ConstructionForms) {
    tuvo::testing::ZoneScope zone("Europe/Berlin");
    run([&] {
        // Two-digit years are 1900 + year, negative ones too.
        EXPECT_EQ(number(callAS3(make({num(99), num(0)}), "getFullYear")), 1999);
        EXPECT_EQ(number(callAS3(make({num(-1), num(0)}), "getFullYear")), 1899);
        ScriptValue d = make({num(2000), num(12)});
        EXPECT_EQ(number(callAS3(d, "getFullYear")), 2001);
        EXPECT_EQ(number(callAS3(d, "getMonth")), 0);
        EXPECT_EQ(number(callAS3(d, "getDate")), 1);
        EXPECT_EQ(number(callAS3(d, "getHours")), 0);
        // Arguments past the seventh are ignored.
        ScriptValue many = make({num(2020), num(1), num(2), num(3), num(4), num(5), num(6), num(7), num(8)});
        EXPECT_EQ(number(callAS3(many, "getMilliseconds")), 6);
        // One Number is clipped; -0 becomes +0.
        EXPECT_TRUE(std::isnan(number(callAS3(makeAt(8.64e15 + 1), "getTime"))));
        EXPECT_EQ(number(callAS3(makeAt(8.64e15), "getTime")), 8.64e15);
        double zero = number(callAS3(makeAt(-0.0), "getTime"));
        EXPECT_EQ(zero, 0);
        EXPECT_FALSE(std::signbit(zero));
        EXPECT_EQ(number(callAS3(makeAt(1.9), "getTime")), 1);
        // Other values go through ToNumber, strings through the parser.
        EXPECT_EQ(number(callAS3(make({kNullObject}), "getTime")), 0);
        EXPECT_TRUE(std::isnan(number(callAS3(make({kUndefinedValue}), "getTime"))));
        EXPECT_EQ(number(callAS3(make({key("Thu Jan 1 00:00:00 1970 UTC")}), "getTime")), 0);
        EXPECT_EQ(number(callAS3(make({key("1/2/2000")}), "getTime")), 946767600000);  // local midnight
        // A Date as the argument: its number.
        EXPECT_EQ(number(callAS3(make({makeAt(12345)}), "getTime")), 12345);
        // Date.UTC needs year and month; the rest default.
        EXPECT_EQ(number(callPublic(date->toValue(), "UTC", {num(1970), num(0)})), 0);
        EXPECT_EQ(number(callPublic(date->toValue(), "UTC", {num(70), num(0), num(2)})), 86400000);
    });
    EXPECT_EQ(errorOf([&] { callPublic(date->toValue(), "UTC", {num(1970)}); }), "ArgumentError 1063");
}

// Pins the wall clock and counts the tick clock: every read advances it by
// one tick, at 1e6 ticks per second.
struct PinnedClock {
    static inline uint64_t ticks = 1;
    static inline uint64_t readAt = 0;
    static uint64_t tick() { return ++ticks; }
    static uint64_t rate() { return 1000000; }
    static double wallClock() {
        readAt = ticks;
        return 1616823000123.0;  // 2021-03-27 05:30:00.123 UTC
    }
};
const ClockSources kPinnedClock = {&PinnedClock::tick, &PinnedClock::rate, &PinnedClock::wallClock};

TEST_F(DateClassTest, CurrentTimeComesFromTheInjectedClock) {
    tuvo::testing::ZoneScope zone("Australia/Lord_Howe");
    TickClock::setSources(&kPinnedClock);
    run([&] {
        uint64_t state = TickClock::generatorState();
        uint64_t start = PinnedClock::ticks;
        EXPECT_EQ(number(callAS3(make({}), "getTime")), 1616823000123.0);
        // Without a budget nothing waits and the generator is not touched.
        EXPECT_EQ(TickClock::generatorState(), state);
        EXPECT_LT(PinnedClock::ticks - start, 3u);
        // Date called as a function: the current time's text (Lord Howe is
        // on daylight saving, half an hour of it, in March).
        ScriptValue none[1] = {date->toValue()};
        EXPECT_EQ(text(date->call(0, none)), "Sat Mar 27 16:30:00 GMT+1100 2021");
        EXPECT_EQ(text(date->call(1, none)), "Sat Mar 27 16:30:00 GMT+1100 2021");
    });
    TickClock::setSources(nullptr);
}

TEST_F(DateClassTest, ClockJitterWaitsAroundTheClockRead) {
    tuvo::testing::ZoneScope zone("UTC");
    TickClock::setSources(&kPinnedClock);
    // 1000 us at 1e6 ticks per second: 1000 ticks split into two waits.
    core->clockJitterMicros = 1000;
    run([&] {
        for (int i = 0; i < 20; ++i) {
            uint64_t start = PinnedClock::ticks;
            make({});
            uint64_t before = PinnedClock::readAt - start;
            uint64_t total = PinnedClock::ticks - start;
            // Each wait reads the clock once more than it waits.
            EXPECT_GE(total, 1000u);
            EXPECT_LE(total, 1000u + 8);
            EXPECT_LE(before, total);
            start = PinnedClock::ticks;
            ScriptValue none[1] = {date->toValue()};
            date->call(0, none);
            EXPECT_GE(PinnedClock::ticks - start, 1000u);
        }
        // Arguments mean no clock read and no wait.
        uint64_t start = PinnedClock::ticks;
        makeAt(5);
        EXPECT_LT(PinnedClock::ticks - start, 3u);
    });
    core->clockJitterMicros = 0;
    TickClock::setSources(nullptr);
}

// Calls made for native code wait the first part of a split of the event
// budget, then call; the other part is not waited.
TEST_F(DateClassTest, EventJitterWaitsBeforeTheCall) {
    tuvo::testing::ZoneScope zone("UTC");
    TickClock::setSources(&kPinnedClock);
    run([&] {
        ScriptValue receiver[1] = {kNullObject};
        // Without a budget: no wait, the generator untouched.
        uint64_t state = TickClock::generatorState();
        uint64_t start = PinnedClock::ticks;
        EXPECT_EQ(text(callFunctionWithJitter(date, 0, receiver)).substr(0, 3), "Sat");
        EXPECT_EQ(TickClock::generatorState(), state);
        EXPECT_LT(PinnedClock::ticks - start, 3u);

        // 1000 us at 1e6 ticks per second: the wait is the generator's next
        // value below the rejection limit, mod 1000.
        core->eventJitterMicros = 1000;
        TickClock::seedGenerator(987654321);
        for (int i = 0; i < 20; ++i) {
            uint64_t s = TickClock::generatorState();
            const uint64_t n = 1000, limit = (TickClock::kGeneratorModulus / n) * n;
            do {
                s = TickClock::nextGeneratorState(s);
            } while (s >= limit);
            start = PinnedClock::ticks;
            if (i % 3 == 0)
                callFunctionNoArgsWithJitter(date);
            else if (i % 3 == 1)
                callFunctionWithJitter(date, 0, receiver);
            else
                callAtomWithJitter(toplevel, date->toValue(), 0, receiver);
            EXPECT_EQ(TickClock::generatorState(), s);
            // The wait reads the clock once more than it waits.
            EXPECT_GE(PinnedClock::ticks - start, s % n);
            EXPECT_LE(PinnedClock::ticks - start, s % n + 3);
        }
        core->eventJitterMicros = 0;
    });
    EXPECT_EQ(errorOf([&] { callAtomWithJitter(toplevel, kUndefinedValue, 0, nullptr); }), "TypeError 1006");
    TickClock::setSources(nullptr);
}

// ---------------------------------------------------------------------------
// Setters and accessors

TEST_F(DateClassTest, SetterArgumentCountsAndInvalidDates) {
    tuvo::testing::ZoneScope zone("Europe/Berlin");
    run([&] {
        // 2021-01-31 10:00 local
        double base = 1612083600000;
        ScriptValue d = makeAt(base);
        // One argument keeps the day, two set it too; February 31 in a
        // common year is March 3.
        EXPECT_EQ(number(callAS3(d, "setMonth", {num(1)})), number(callAS3(make({num(2021), num(2), num(3), num(10)}), "getTime")));
        d = makeAt(base);
        callAS3(d, "setMonth", {num(1), num(31)});
        EXPECT_EQ(number(callAS3(d, "getMonth")), 2);
        EXPECT_EQ(number(callAS3(d, "getDate")), 3);
        d = makeAt(base);
        callAS3(d, "setMonth", {num(5), num(15)});
        EXPECT_EQ(number(callAS3(d, "getMonth")), 5);
        EXPECT_EQ(number(callAS3(d, "getDate")), 15);
        // An undefined argument makes the date invalid; a missing one not.
        d = makeAt(base);
        EXPECT_TRUE(std::isnan(number(callAS3(d, "setMonth", {num(1), kUndefinedValue}))));
        EXPECT_TRUE(std::isnan(number(callAS3(d, "getTime"))));
        d = makeAt(base);
        EXPECT_EQ(number(callAS3(d, "setHours", {})), base);
        // Arguments past the milliseconds are not read.
        d = makeAt(base);
        callAS3(d, "setSeconds", {num(1), num(2), num(3), num(4)});
        EXPECT_EQ(number(callAS3(d, "getSeconds")), 1);
        EXPECT_EQ(number(callAS3(d, "getMilliseconds")), 2);
        // setUTCHours with 25 moves to the next day.
        d = makeAt(0);
        EXPECT_EQ(number(callAS3(d, "setUTCHours", {num(25)})), 90000000);
        // On an invalid date: a year makes January 1 at local midnight,
        // other fields leave it invalid.
        d = makeAt(kNaN);
        EXPECT_TRUE(std::isnan(number(callAS3(d, "setHours", {num(1)}))));
        EXPECT_TRUE(std::isnan(number(callAS3(d, "setMonth", {num(1)}))));
        EXPECT_EQ(number(callAS3(d, "setFullYear", {num(2000)})), 946681200000);
        // setTime clips and converts.
        EXPECT_TRUE(std::isnan(number(callAS3(d, "setTime", {num(9e15)}))));
        EXPECT_EQ(number(callAS3(d, "setTime", {key("42")})), 42);
        EXPECT_TRUE(std::isnan(number(callAS3(d, "setTime", {}))));
        EXPECT_EQ(number(callPublic(d, "setTime", {num(7.5)})), 7);
    });
}

TEST_F(DateClassTest, AccessorSetters) {
    tuvo::testing::ZoneScope zone("America/New_York");
    run([&] {
        ScriptValue d = makeAt(0);  // Dec 31 1969 19:00 local
        put(d, "fullYear", num(2020));
        put(d, "month", num(6));
        put(d, "date", num(4));
        put(d, "hours", num(12));
        put(d, "minutes", num(30));
        put(d, "seconds", num(15));
        put(d, "milliseconds", num(250));
        EXPECT_EQ(text(callAS3(d, "toString")), "Sat Jul 4 12:30:15 GMT-0400 2020");
        EXPECT_EQ(number(get(d, "milliseconds")), 250);
        put(d, "hoursUTC", num(0));
        put(d, "dateUTC", num(1));
        put(d, "monthUTC", num(0));
        put(d, "fullYearUTC", num(2001));
        put(d, "minutesUTC", num(1));
        put(d, "secondsUTC", num(2));
        put(d, "millisecondsUTC", num(3));
        EXPECT_EQ(text(callAS3(d, "toUTCString")), "Mon Jan 1 00:01:02 2001 UTC");
        put(d, "time", num(86400000));
        EXPECT_EQ(number(get(d, "dayUTC")), 5);
    });
    // Read-only ones.
    ScriptValue d = makeAt(0);
    EXPECT_EQ(errorOf([&] { put(d, "day", num(1)); }), "ReferenceError 1074");
    EXPECT_EQ(errorOf([&] { put(d, "timezoneOffset", num(1)); }), "ReferenceError 1074");
}

// ---------------------------------------------------------------------------
// TimeZone and the process-wide local zone

TEST_F(DateClassTest, TimeZoneByName) {
    tuvo::testing::ZoneScope zone("Europe/Berlin");
    run([&] {
        ScriptValue cls = timeZone->toValue();
        ScriptValue system = callPublic(cls, "getTimeZone", {kNullObject});
        ASSERT_TRUE(isObjectValue(system));
        EXPECT_EQ(text(get(system, "displayName")), "Europe/Berlin");
        EXPECT_EQ(callPublic(cls, "getTimeZone", {key("Mars/Olympus_Mons")}), kNullObject);
        EXPECT_EQ(callPublic(cls, "getTimeZone", {key("../../etc/passwd")}), kNullObject);
        EXPECT_EQ(callPublic(cls, "getTimeZone", {key("")}), kNullObject);

        ScriptValue lordHowe = callPublic(cls, "getTimeZone", {key("Australia/Lord_Howe")});
        ASSERT_TRUE(isObjectValue(lordHowe));
        EXPECT_TRUE(timeZone->isInstance(lordHowe));
        EXPECT_EQ(text(get(lordHowe, "displayName")), "Australia/Lord_Howe");
        EXPECT_EQ(get(lordHowe, "usesDaylightSavings"), kTrueValue);
        EXPECT_EQ(number(get(lordHowe, "rawOffset")), 37800000);
        EXPECT_EQ(number(get(lordHowe, "daylightSavingsOffset")), 39600000);
        ScriptValue berlin = callPublic(cls, "getTimeZone", {key("Europe/Berlin")});
        EXPECT_EQ(number(get(berlin, "rawOffset")), 3600000);
        EXPECT_EQ(number(get(berlin, "daylightSavingsOffset")), 7200000);
        ScriptValue kolkata = callPublic(cls, "getTimeZone", {key("Asia/Kolkata")});
        EXPECT_EQ(get(kolkata, "usesDaylightSavings"), kFalseValue);
        EXPECT_EQ(number(get(kolkata, "rawOffset")), 19800000);

        // One made by script code has no zone.
        ScriptValue args[1] = {cls};
        ScriptValue empty = timeZone->construct(0, args);
        EXPECT_EQ(get(empty, "displayName"), kNullObject);
        EXPECT_EQ(get(empty, "usesDaylightSavings"), kFalseValue);
        EXPECT_EQ(number(get(empty, "rawOffset")), 0);
        EXPECT_EQ(number(get(empty, "daylightSavingsOffset")), 0);
        EXPECT_EQ(number(callPublic(empty, "getOffset", {makeAt(0)})), 0);
    });
    ScriptValue berlin = callPublic(timeZone->toValue(), "getTimeZone", {key("Europe/Berlin")});
    EXPECT_EQ(errorOf([&] { callPublic(berlin, "getOffset", {kNullObject}); }), "ArgumentError 2007");
    EXPECT_EQ(errorOf([&] { callPublic(berlin, "getOffset", {intToValue(5)}); }), "TypeError 1034");
}

TEST_F(DateClassTest, TimeZoneOffsetsMatchZdump) {
    tuvo::testing::ZoneScope zone("UTC");
    run([&] {
        for (const char* name : {"Australia/Lord_Howe", "Europe/Berlin", "America/St_Johns", "Pacific/Chatham"}) {
            ScriptValue z = callPublic(timeZone->toValue(), "getTimeZone", {key(name)});
            ASSERT_TRUE(isObjectValue(z)) << name;
            int checked = 0;
            for (const auto& r : tuvo::testing::zdumpReadings(name, 1970, 2040)) {
                EXPECT_EQ(number(callPublic(z, "getOffset", {makeAt(r.time)})), r.offsetSeconds * 1000.0)
                    << name << " " << r.time;
                ++checked;
            }
            EXPECT_GT(checked, 20) << name;
        }
    });
}

TEST_F(DateClassTest, LocalTimeZoneReplacesTheSystemZone) {
    tuvo::testing::ZoneScope zone("UTC");
    run([&] {
        ScriptValue cls = date->toValue();
        EXPECT_EQ(get(cls, "localTimeZone"), kNullObject);
        ScriptValue d = makeAt(1616823000000);  // 2021-03-27 05:30 UTC
        EXPECT_EQ(number(callAS3(d, "getTimezoneOffset")), 0);
        ScriptValue lordHowe = callPublic(timeZone->toValue(), "getTimeZone", {key("Australia/Lord_Howe")});
        put(cls, "localTimeZone", lordHowe);
        EXPECT_EQ(get(cls, "localTimeZone"), lordHowe);
        // Half an hour of daylight saving on top of +10:30, positive west.
        EXPECT_EQ(number(callAS3(d, "getTimezoneOffset")), -660);
        EXPECT_EQ(text(callAS3(d, "toString")), "Sat Mar 27 16:30:00 GMT+1100 2021");
        EXPECT_EQ(number(callAS3(make({num(2021), num(2), num(27), num(16), num(30)}), "getTime")), 1616823000000);
        // In winter the offset is +10:30.
        EXPECT_EQ(number(callAS3(makeAt(1625097600000), "getTimezoneOffset")), -630);
        // A TimeZone without a zone puts the system zone back, and so does
        // null.
        ScriptValue args[1] = {timeZone->toValue()};
        ScriptValue empty = timeZone->construct(0, args);
        put(cls, "localTimeZone", empty);
        EXPECT_EQ(get(cls, "localTimeZone"), empty);
        EXPECT_EQ(number(callAS3(d, "getTimezoneOffset")), 0);
        put(cls, "localTimeZone", lordHowe);
        put(cls, "localTimeZone", kNullObject);
        EXPECT_EQ(get(cls, "localTimeZone"), kNullObject);
        EXPECT_EQ(number(callAS3(d, "getTimezoneOffset")), 0);
        EXPECT_EQ(localZoneOverride(), nullptr);
    });
}

}  // namespace tuvo::test::date_class
