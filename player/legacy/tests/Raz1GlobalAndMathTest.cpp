// The legacy global object as the player builds it (hidden members, the
// Object and Function classes, NaN and Infinity, Date, System with its
// capabilities and private bytes, NetConnection, SharedObject), the Math
// methods against node, and the ColorTransform value class.
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "vm/builtins/tests/DateTestSupport.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

// Checks the legacy runtime inside a live player along two routes: by name, reading members off
// the global object, and by number, building a native function from a class and method number and
// calling it. The first group of tests covers how the global object, its prototype chain and its
// built-in classes are put together. The second covers arithmetic and colour transforms, where a
// call's result depends on the receiver, the argument count and whether it is a plain call or a
// construction. Test bodies run through inPlayer, and those that look up global members first open
// a TargetScope.
class LegacyGlobals : public LegacyPlayer {
protected:
    // Turns a failed lookup into undefined, so a missing member shows up as a failed expectation
    // on the value instead of needing its own check.
    Raz1Value member(Raz1Object* o, const char* n) {
        Raz1Value v;
        if (!player->raz1()->getMember(o, name(n), &v, 0, nullptr))
            return Raz1Value::undefined();
        return v;
    }
    // Makes a fresh function object on each call, so anything that lasts from one call to the next
    // has to live in self or in the player. Constructors need kind passed as Construct; the
    // default is a plain call.
    Raz1Value native(uint32_t cls, uint32_t method, Raz1Value self, std::vector<Raz1Value> argv,
                     Raz1PlayerState::CallKind kind = Raz1PlayerState::CallKind::Call) {
        Raz1Value f;
        player->raz1()->makeNativeFunction(cls, method, Raz1PlayerState::NativeFunctionKind::Plain, &f);
        return player->raz1()->callMethod(f.object(), self, int32_t(argv.size()), argv.data(), kind);
    }
    Raz1Value number(double x) { return player->raz1()->newNumber(x); }
};

TEST_F(LegacyGlobals, TheGlobalObjectHidesItsMembersAndNamesItsClasses) {
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        Raz1Object* global = player->raz1()->currentGlobalObject();
        ASSERT_NE(global, nullptr);
        EXPECT_EQ(player->raz1()->currentGlobalObject(), global) << "built once";
        std::vector<std::string> names;
        // count() spans free slots as well as used ones, so the walk skips the free ones before
        // reading a name.
        for (uint32_t i = 0; i < global->count(); ++i) {
            Raz1Property* p = &global->properties()[i];
            if (p->isFree())
                continue;
            names.push_back(text(p->nameValue()));
            EXPECT_TRUE(p->attributes() & kRaz1DontEnum) << names.back();
        }
        for (const char* expected : {"ASnative", "ASconstructor", "Object", "Function", "NaN", "Infinity", "Date",
                                     "System", "NetConnection", "SharedObject"})
            EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
        EXPECT_EQ(std::find(names.begin(), names.end(), "_global"), names.end());

        Raz1Object* asNative = member(global, "ASnative").object();
        Raz1Object* asConstructor = member(global, "ASconstructor").object();
        ASSERT_TRUE(asNative && asConstructor);
        EXPECT_NE(asNative, asConstructor);
        // The native data tells the two functions apart: 0 for ASnative, 1 for ASconstructor.
        EXPECT_EQ(asNative->nativeData(), 0u);
        EXPECT_EQ(asConstructor->nativeData(), 1u);
        EXPECT_TRUE(std::isnan(member(global, "NaN").numberValue()));
        EXPECT_EQ(member(global, "Infinity").numberValue(), HUGE_VAL);
        for (const char* cls : {"Object", "Function", "Date", "NetConnection", "SharedObject", "System"})
            EXPECT_EQ(text(member(global, cls).object()->className()), cls);
        // "Function" is hidden from version 5 content.
        EXPECT_TRUE(global->findMember(name("Function"), NameCase::Sensitive)->attributes() & kRaz1HiddenBefore6);
    });
}

TEST_F(LegacyGlobals, ObjectAndFunctionFormOnePrototypeChain) {
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        Raz1Object* global = player->raz1()->currentGlobalObject();
        Raz1Object* object = member(global, "Object").object();
        Raz1Object* function = member(global, "Function").object();
        ASSERT_TRUE(object && function);
        EXPECT_TRUE(object->isCallable());
        Raz1Object* objectProto = member(object, "prototype").object();
        Raz1Object* functionProto = member(function, "prototype").object();
        ASSERT_TRUE(objectProto && functionProto);
        // Object is itself a function, so its prototype link goes to Function.prototype, and
        // Function links to its own prototype in the same way. From there the chain runs to
        // Object.prototype and ends at null.
        EXPECT_EQ(object->getProto(), functionProto);
        EXPECT_EQ(function->getProto(), functionProto);
        EXPECT_EQ(functionProto->getProto(), objectProto);
        EXPECT_EQ(objectProto->getProto(), nullptr);
        EXPECT_EQ(member(object, "constructor").object(), function);
        EXPECT_EQ(member(objectProto, "constructor").object(), object);
        // A Date is made by the Date class's constructor (its method 256).
        Raz1Object* date = member(global, "Date").object();
        ASSERT_NE(date, nullptr);
        // The temporary vector lives until the end of the full expression, so the pointer from
        // data() stays valid for the whole call.
        Raz1Value made =
            player->raz1()->callMethod(date, Raz1Value::fromObject(player->raz1()->newObject()), 1,
                                       std::vector<Raz1Value>{number(0)}.data(), Raz1PlayerState::CallKind::Construct);
        ASSERT_TRUE(made.isObject());
        EXPECT_EQ(made.object()->kind(), kRaz1KindDate);
    });
}

TEST_F(LegacyGlobals, SystemAndNetConnection) {
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        Raz1Object* global = player->raz1()->currentGlobalObject();
        Raz1Object* system = member(global, "System").object();
        ASSERT_NE(system, nullptr);
        Raz1Object* capabilities = member(system, "capabilities").object();
        ASSERT_NE(capabilities, nullptr);
        EXPECT_EQ(capabilities->findMember(name("Query"), NameCase::Sensitive), nullptr);
        EXPECT_EQ(text(member(capabilities, "playerType")), "Desktop");
        double bytes = member(system, "privateBytes").numberValue();
        EXPECT_GT(bytes, 0);
        // The byte count must be a whole multiple of 4096: 8192 passes, while 8193 would leave 1.
        // This also means that 1 can never be a genuine reading, which is why it serves as the
        // value written next.
        EXPECT_EQ(std::fmod(bytes, 4096), 0);
        system->setMember(name("privateBytes"), number(1), 0);
        EXPECT_NE(member(system, "privateBytes").numberValue(), 1);

        Raz1Object* net = member(global, "NetConnection").object();
        ASSERT_NE(net, nullptr);
        Raz1Value made = player->raz1()->callMethod(net, Raz1Value::fromObject(player->raz1()->newObject()), 0, nullptr,
                                                    Raz1PlayerState::CallKind::Construct);
        Raz1Object* connection = made.object();
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(connection->kind(), kRaz1KindConnection);
        EXPECT_EQ(member(connection, "isConnected"), Raz1Value::fromBool(false));
        EXPECT_EQ(text(member(connection, "contentType")), "application/x-vtx");
        // The null result from setMember is what signals the refusal here; the value is not read
        // back afterwards.
        EXPECT_EQ(connection->setMember(name("isConnected"), Raz1Value::fromBool(true), 0), nullptr) << "read-only";
        // The methods wait on the prototype, which instances reach through
        // the class.
        Raz1Object* proto = member(net, "prototype").object();
        ASSERT_NE(proto, nullptr);
        EXPECT_EQ(text(member(proto, "proxyType")), "none");
        // Order matters: each name's index must equal the native data of its function, from 0 for
        // connect to 10 for farNonce. An entry inserted in the middle shifts the expected number
        // of every later one.
        const char* methods[] = {"connect", "close",    "call",   "addHeader", "connectedProxyType", "usingTLS",
                                 "protocol", "nearID",  "farID",  "nearNonce", "farNonce"};
        for (uintptr_t i = 0; i < std::size(methods); ++i) {
            Raz1Object* f = member(proto, methods[i]).object();
            ASSERT_NE(f, nullptr) << methods[i];
            EXPECT_EQ(f->nativeData(), i) << methods[i];
            // One handler serves all these methods, so the native data checked above is what
            // distinguishes them.
            EXPECT_EQ(f->callHandler(), &raz1DispatchNetConnection) << methods[i];
        }
    });
}

TEST_F(LegacyGlobals, MathAgreesWithNode) {
    // Pairs a native method number with the name node knows it by. A method may appear several
    // times, for ordinary input and for edge cases such as pow(-8, 1/3), which is NaN. Halves
    // round upwards: 2.5 gives floor(3.0) = 3 and -2.5 gives floor(-2.0) = -2.
    struct Case {
        uint32_t method;
        const char* name;
        std::vector<double> args;
    } cases[] = {
        {0, "abs", {-3.5}},       {1, "min", {2, -1}},    {2, "max", {2, -1}},      {3, "sin", {1.25}},
        {4, "cos", {1.25}},       {5, "atan2", {1, -2}},  {6, "tan", {0.7}},        {7, "exp", {2.5}},
        {8, "log", {10}},         {9, "sqrt", {2}},       {12, "floor", {-1.5}},    {13, "ceil", {-1.5}},
        {14, "atan", {3}},        {15, "asin", {0.5}},    {16, "acos", {0.5}},      {17, "pow", {2, 0.5}},
        {17, "pow", {-8, 1.0 / 3}}, {8, "log", {-1}},      {9, "sqrt", {-1}},        {1, "min", {NAN, 1}},
        {2, "max", {1, NAN}},     {10, "round", {2.5}},   {10, "round", {-2.5}},    {10, "round", {-0.4}},
    };
    std::string script;
    for (const Case& c : cases) {
        script += std::string("console.log(Math.") + c.name + "(";
        for (size_t i = 0; i < c.args.size(); ++i) {
            char b[64];
            // Seventeen significant digits let node read back exactly the same double. NaN is
            // spelled out separately because printf's form of it is not a JavaScript name.
            std::snprintf(b, sizeof b, "%s%.17g", i ? "," : "", c.args[i]);
            script += std::isnan(c.args[i]) ? std::string(i ? "," : "") + "NaN" : b;
        }
        script += "));";
    }
    std::vector<std::string> want = testing::commandLines("node -e '" + script + "'");
    // Each case prints one line, and answers are matched to cases by index. A different line count
    // would pair them wrongly or read past the end, so the test stops here.
    ASSERT_EQ(want.size(), std::size(cases));
    inPlayer([&] {
        for (size_t i = 0; i < std::size(cases); ++i) {
            std::vector<Raz1Value> argv;
            for (double a : cases[i].args)
                argv.push_back(number(a));
            double got = native(200, cases[i].method, Raz1Value::undefined(), argv).numberValue();
            double expect = testing::oracleNumber(want[i]);
            // NaN fails every comparison, so it needs its own check. For numbers the tolerance
            // scales with the expected value: log(10), about 2.3026, allows roughly 9.2e-16, two
            // steps of a double at that size. An expected zero allows no difference, though 0 and
            // -0 still match, as for round(-0.4).
            if (std::isnan(expect)) {
                EXPECT_TRUE(std::isnan(got)) << cases[i].name;
                continue;
            }
            // The C library and node may differ in the last place.
            EXPECT_NEAR(got, expect, std::fabs(expect) * 4e-16) << cases[i].name;
        }
    });
}

TEST_F(LegacyGlobals, MathLegacyAnswers) {
    inPlayer([&] {
        Raz1Value u = Raz1Value::undefined();
        // With no arguments, min gives positive infinity and max negative infinity. A single
        // argument gives NaN, not the argument itself.
        EXPECT_EQ(native(200, 1, u, {}).numberValue(), HUGE_VAL);
        EXPECT_EQ(native(200, 2, u, {}).numberValue(), -HUGE_VAL);
        EXPECT_TRUE(std::isnan(native(200, 1, u, {number(1)}).numberValue()));
        // Rounding is floor(x + 0.5): node rounds the largest double below
        // one half to 0.
        EXPECT_EQ(native(200, 10, u, {number(0.49999999999999994)}).numberValue(), 1);
        EXPECT_EQ(native(200, 19, u, {number(HUGE_VAL)}), Raz1Value::fromBool(false));
        EXPECT_EQ(native(200, 19, u, {number(1e308)}), Raz1Value::fromBool(true));
        // Method 18 answers whether its argument is not a number, and the string "x" counts as
        // such.
        EXPECT_EQ(native(200, 18, u, {player->raz1()->newString("x")}), Raz1Value::fromBool(true));
        EXPECT_EQ(native(200, 18, u, {number(1)}), Raz1Value::fromBool(false));
        EXPECT_TRUE(native(200, 20, u, {number(1)}).isUndefined());
        double low = 1, high = 0;
        // With uniform draws, the chance that 20000 of them all miss the lowest hundredth is 0.99
        // to the power 20000, far too small to make the bounds below flaky. Zero is an allowed
        // result, one is not.
        for (int i = 0; i < 20000; ++i) {
            double r = native(200, 11, u, {}).numberValue();
            ASSERT_GE(r, 0);
            ASSERT_LT(r, 1);
            low = std::min(low, r);
            high = std::max(high, r);
        }
        EXPECT_LT(low, 0.01);
        EXPECT_GT(high, 0.99);
    });
}

TEST_F(LegacyGlobals, ColorTransformValues) {
    inPlayer([&] {
        // Constructs on a new plain object. The tests pass eight numbers (four multipliers, then
        // four offsets, each in red, green, blue, alpha order), nothing for the identity, or an
        // existing transform to copy.
        auto make = [&](std::vector<Raz1Value> argv) {
            return native(1105, 0, Raz1Value::fromObject(player->raz1()->newObject()), std::move(argv),
                          Raz1PlayerState::CallKind::Construct);
        };
        auto get = [&](Raz1Value t, uint32_t method) { return native(1105, method, t, {}).numberValue(); };
        Raz1Value t = make({number(1), number(1), number(1), number(1), number(10), number(20), number(30), number(0)});
        ASSERT_EQ(t.object()->kind(), kRaz1KindColorTransform);
        // The offsets pack into one number with red highest: 655360 + 5120 + 30 = 660510.
        EXPECT_EQ(get(t, 117), 10 * 65536 + 20 * 256 + 30);
        EXPECT_EQ(get(t, 111), 10);  // redOffset
        EXPECT_EQ(get(t, 113), 20);  // greenOffset
        EXPECT_EQ(get(t, 115), 30);  // blueOffset
        Raz1Value identity = make({});
        // Concatenating the identity changes nothing: the red offset becomes 1 * 0 + 10 = 10.
        native(1105, 1, t, {identity});
        EXPECT_EQ(get(t, 117), 10 * 65536 + 20 * 256 + 30);
        // rgb set: multipliers 0, the offsets the bytes, alpha kept.
        native(1105, 118, t, {number(0xFF0000)});
        // Method 103 reads the red multiplier and 104 sets it; 117 and 118 do the same for the
        // packed colour.
        EXPECT_EQ(get(t, 103), 0);
        EXPECT_EQ(get(t, 111), 255);
        EXPECT_EQ(get(t, 113), 0);
        EXPECT_EQ(get(t, 101), 1);
        // Setters store unclamped; without an argument they do nothing.
        native(1105, 104, t, {number(2.5)});
        native(1105, 104, t, {});
        EXPECT_EQ(get(t, 103), 2.5);
        // Concatenation: m * m2 and m * o2 + o per channel.
        Raz1Value a = make({number(2), number(1), number(1), number(1), number(5), number(0), number(0), number(0)});
        Raz1Value b = make({number(3), number(1), number(1), number(1), number(7), number(0), number(0), number(0)});
        // The receiver is updated in place and its multiplier scales the argument's offset. Red
        // becomes 2 * 3 = 6 with offset 2 * 7 + 5 = 19; the opposite order would give 3 * 5 + 7 =
        // 22.
        native(1105, 1, a, {b});
        EXPECT_EQ(get(a, 103), 6);
        EXPECT_EQ(get(a, 111), 2 * 7 + 5);
        // A copy, and construction on another kind of receiver.
        Raz1Value copy = make({a});
        EXPECT_EQ(get(copy, 111), 19);
        Raz1Value array = Raz1Value::fromObject(player->raz1()->newArray());
        native(1105, 0, array, {}, Raz1PlayerState::CallKind::Construct);
        // Construction leaves an array's kind as it was, and the packed-colour getter then answers
        // undefined for it.
        EXPECT_EQ(array.object()->kind(), kRaz1KindArray);
        EXPECT_TRUE(native(1105, 117, array, {}).isUndefined());
    });
}

}  // namespace
}  // namespace tuvo
