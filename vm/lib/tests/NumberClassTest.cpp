// The natives of the number classes and Math on the builtin block: the
// pseudo-random generator against an independent implementation of its
// formula, the error ids of the digit and radix checks, the two-argument
// min and max under the compatibility switch, and the class objects that
// refuse to be called.
#include <cmath>

#include "vm/builtins/FloatClass.h"
#include "vm/builtins/MathClass.h"
#include "vm/builtins/NumberClass.h"
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

namespace tuvo::test {
namespace {

class NumberClassTest : public BuiltinScriptTest {
protected:
    MathClass* math() {
        MathClass* m = nullptr;
        EXPECT_EQ(thrown([&] { m = MathClass::of(toplevel); }), 0u);
        return m;
    }
    ScriptValue callNative(ScriptValue (*native)(MethodEnv*, int32_t, ScriptValue*), std::vector<ScriptValue> args) {
        return native(toplevel->mainEnv(), int32_t(args.size()) - 1, args.data());
    }
    ScriptValue number(double d) { return core->doubleToValue(d); }

    // The generator's formula written out again in Python, from its
    // description: a Galois shift register (feedback 0x48000000) and an
    // integer scrambling step on wrapping 32-bit words; prints the 31-bit
    // results of each seed, the seeds' runs separated by a "-" line.
    static std::string pythonRandom(const std::vector<uint32_t>& seeds, int count) {
        std::string list;
        for (uint32_t seed : seeds)
            list += std::to_string(seed) + ",";
        return python(
            "def s32(x):\n"
            "    x &= 0xffffffff\n"
            "    return x - (1 << 32) if x >> 31 else x\n"
            "for state in [" + list + "]:\n"
            "    for i in range(" + std::to_string(count) + "):\n"
            "        n = state >> 1\n"
            "        if state & 1:\n"
            "            n ^= 0x48000000\n"
            "        state = n\n"
            "        h = (n * 71) & 0xffffffff\n"
            "        c = (((n * 581632) ^ h) - (s32(h) >> 21)) & 0xffffffff\n"
            "        d = (((c * c * 15731 + 789221) * c) + 1376312589) & 0x7fffffff\n"
            "        e = (d + c) & 0xffffffff\n"
            "        r = ((e ^ (e << 13)) - (s32(e) >> 21)) & 0x7fffffff\n"
            "        print(r)\n"
            "    print(\"-\")\n");
    }
};

TEST_F(NumberClassTest, RandomFollowsTheGeneratorsFormulaFromAFixedSeed) {
    const std::vector<uint32_t> kSeeds = {1u, 12345u, 0x80000001u, 0xFFFFFFFFu};
    std::string want = pythonRandom(kSeeds, 20);
    ASSERT_FALSE(want.empty()) << "python3 did not run";
    std::string got;
    for (uint32_t seed : kSeeds) {
        math()->generator().seedWith(seed);
        // Math, Number and float share the Math class's generator: the three
        // draw one sequence between them.
        got += run(
            "for (var i:int = 0; i < 10; i++) {\n"
            "    p(Math.random() * 2147483648);\n"
            "    p(Number.random() * 2147483648);\n"
            "}\n"
            "p(\"-\");\n");
    }
    EXPECT_EQ(got, want);
}

TEST_F(NumberClassTest, RandomStaysInsideTheUnitIntervalAndMoves) {
    // A seed of 0 reseeds from the tick clock instead of sticking at 0.
    math()->generator().seedWith(0);
    std::string got = run(
        "var last:Number = -1; var moved:int = 0; var outside:int = 0;\n"
        "for (var i:int = 0; i < 2000; i++) {\n"
        "    var r:Number = Math.random(); var f:Number = float.random();\n"
        "    if (r < 0 || r >= 1 || f < 0 || f >= 1) outside++;\n"
        "    if (r != last) moved++;\n"
        "    last = r;\n"
        "}\n"
        "p(outside); p(moved);\n");
    EXPECT_EQ(got, "0\n2000\n");
    // The largest 31-bit draw is within 2^-25 of 1: as a float it would
    // round up to 1, and takes the float below 1 instead.
    MathClass* m = math();
    const uint32_t kSeedOfADrawNextToOne = 76158571;
    m->generator().seedWith(kSeedOfADrawNextToOne);
    RandomGenerator copy = m->generator();
    ASSERT_GE(copy.next(), 0x7FFFFFC0u);
    ScriptValue f = callNative(native_float_random, {toplevel->builtinClass(kClassfloat)->toValue()});
    EXPECT_EQ(floatOf(f), std::nextafter(1.0f, 0.0f));
}

TEST_F(NumberClassTest, DigitAndRadixChecksRaiseTheirErrors) {
    const struct {
        const char* expression;
        const char* error;
    } kCases[] = {
        {"(5).toString(1)", "RangeError 1003"},
        {"(5).toString(37)", "RangeError 1003"},
        {"int(5).toString(0)", "RangeError 1003"},
        {"float(5).toString(-2)", "RangeError 1003"},
        {"(5).toFixed(21)", "RangeError 1002"},
        {"(5).toFixed(-1)", "RangeError 1002"},
        {"(5).toExponential(21)", "RangeError 1002"},
        {"(5).toPrecision(0)", "RangeError 1002"},
        {"(5).toPrecision(22)", "RangeError 1002"},
        {"uint(5).toPrecision(0)", "RangeError 1002"},
        {"float(5).toPrecision(0)", "RangeError 1002"},
        {"float(5).toExponential(-1)", "RangeError 1002"},
        {"float(5).toFixed(21)", "RangeError 1002"},
        {"Math(1)", "TypeError 1075"},
        {"new Math()", "TypeError 1076"},
        {"new (float as Class)(1, 2)", "ArgumentError 1063"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(run(std::string("p(") + c.expression + ");\n"), c.error) << c.expression;
    // At the edges of the ranges the layouts format.
    EXPECT_EQ(run("p((1).toFixed(20)); p((1).toPrecision(21)); p((1).toExponential(20));"
                  "p(float(1).toFixed(0)); p(float(255).toString(16));\n"),
              "1.00000000000000000000\n1.00000000000000000000\n1.00000000000000000000e+0\n1\nff\n");
}

TEST_F(NumberClassTest, TwoArgumentMinAndMaxTellZerosApartOnlyUnderTheSwitch) {
    ScriptValue cls = toplevel->builtinClass(kClassMath)->toValue();
    ScriptValue pz = number(0.0), nz = number(-0.0), nan = number(std::nan("")), one = intToValue(1);
    auto min = [&](ScriptValue a, ScriptValue b) { return numberOf(callNative(native_Math__min, {cls, a, b})); };
    auto max = [&](ScriptValue a, ScriptValue b) { return numberOf(callNative(native_Math__max, {cls, a, b})); };
    EXPECT_TRUE(std::isnan(min(nan, one)));
    EXPECT_TRUE(std::isnan(min(one, nan)));
    EXPECT_TRUE(std::isnan(max(one, nan)));
    EXPECT_EQ(min(one, intToValue(2)), 1);
    EXPECT_EQ(max(one, intToValue(2)), 2);
    // The core's default record (version 37) has the switch on.
    EXPECT_TRUE(std::signbit(min(nz, pz)));
    EXPECT_TRUE(std::signbit(min(pz, nz)));
    EXPECT_FALSE(std::signbit(max(pz, nz)));
    EXPECT_FALSE(std::signbit(max(nz, pz)));
    // Without it the second zero wins.
    CompatibilityFlags* flags = core->defaultCompatibilityFlags();
    uint8_t high = flags->high;
    flags->high = uint8_t(high & ~(1u << (math::kSignedZeroSwitch - 16)));
    ASSERT_FALSE(flags->isSet(math::kSignedZeroSwitch));
    EXPECT_FALSE(std::signbit(min(nz, pz)));
    EXPECT_TRUE(std::signbit(min(pz, nz)));
    EXPECT_TRUE(std::signbit(max(pz, nz)));
    EXPECT_FALSE(std::signbit(max(nz, pz)));
    flags->high = high;
    EXPECT_TRUE(CompatibilityFlags::maskForVersion(6) & (1u << math::kSignedZeroSwitch));
    EXPECT_FALSE(CompatibilityFlags::maskForVersion(5) & (1u << math::kSignedZeroSwitch));
}

TEST_F(NumberClassTest, MinAndMaxConvertTheRestInOrderAndStopAtNaN) {
    EXPECT_EQ(run("var seen:String = \"\";\n"
                  "function v(n:*):Object { return { valueOf: function():* { seen += n; return n; } }; }\n"
                  "p(Math.min(3, 2, v(1), v(NaN), v(0))); p(seen);\n"
                  "seen = \"\"; p(Math.max(NaN, 2, v(1))); p(seen);\n"
                  "seen = \"\"; p(Math.max(1, 2, v(5), v(4))); p(seen);\n"),
              "NaN\n1NaN\nNaN\n\n5\n54\n");
}

TEST_F(NumberClassTest, TheSmallestValuesAreTheSubnormalsWhenTheProcessorKeepsThem) {
    ScriptValue n = callNative(native_Number__minValue, {toplevel->builtinClass(kClassNumber)->toValue()});
    EXPECT_EQ(numberOf(n), 4.9406564584124654e-324);
    ScriptValue f = callNative(native_float__minValue, {toplevel->builtinClass(kClassfloat)->toValue()});
    EXPECT_EQ(floatOf(f), 1.40129846e-45f);
    EXPECT_EQ(run("p(Number.MIN_VALUE == 5e-324); p(float.MIN_VALUE == float(1.401298464324817e-45));"),
              "true\ntrue\n");
}

}  // namespace
}  // namespace tuvo::test
