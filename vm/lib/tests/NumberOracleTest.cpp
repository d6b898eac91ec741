// The number classes and Math against node: each case is an expression run
// by a script on the builtin block and by node as plain ECMAScript, and the
// two texts must agree. The language's deviations from ECMAScript are cases
// with our own expected text and a comment that says why they differ. int,
// uint and float have no ECMAScript classes; their cases name an equivalent
// expression for node (x | 0, x >>> 0, Math.fround).
#include <cstdio>
#include <fstream>
#include <sstream>

#include "vm/lib/tests/BuiltinScriptTestSupport.h"

namespace tuvo::test {
namespace {

struct Case {
    const char* as3;
    // node's expression when it differs from the ActionScript one.
    const char* node = nullptr;
    // Our text where the language deviates from ECMAScript (the reason is
    // the comment beside the case); null: node's text.
    const char* deviation = nullptr;
};

// Errors print as their class name; nz is -0 computed at run time.
const Case kConversions[] = {
    {"Number()"},
    {"Number(\"  12.5e1 \")"},
    {"Number(\"0x1F\")"},
    {"Number(\"12abc\")"},
    {"Number(null)"},
    {"Number(undefined)"},
    {"Number(true)"},
    {"new Number(\"3.5\")", "Number(\"3.5\")"},
    {"1 / Number(nz)"},
    {"int(4294967295.5)", "4294967295.5 | 0"},
    {"int(-2147483649)", "-2147483649 | 0"},
    {"int(\"12abc\")", "Number(\"12abc\") | 0"},
    {"int(-1.9)", "-1.9 | 0"},
    {"int(1e300)", "1e300 | 0"},
    {"int()", "0"},
    {"new int(7.9)", "7.9 | 0"},
    {"uint(-1)", "-1 >>> 0"},
    {"uint(4294967296.7)", "4294967296.7 >>> 0"},
    {"uint(-0.5)", "-0.5 >>> 0"},
    {"uint()", "0"},
    {"float(0.1)", "Math.fround(0.1)"},
    {"float(16777217)", "Math.fround(16777217)"},
    {"float(3.4028235e38)", "Math.fround(3.4028235e38)",
     // Exponential forms keep at most 15 significant digits (node 17).
     "3.40282346638528e+38"},
    {"float(1e39)", "Math.fround(1e39)"},
    {"float(\"2.5\")", "Math.fround(2.5)"},
    {"float(1.5) + float(0.1)", "Math.fround(Math.fround(1.5) + Math.fround(0.1))"},
    {"int.MAX_VALUE + 1", "2147483648"},
    {"uint.MAX_VALUE", "4294967295"},
    {"int.MIN_VALUE", "-2147483648"},
    {"Number.MIN_VALUE", nullptr,
     // The digit generator sets its margins for a 53-bit mantissa, so
     // subnormals print with more digits than the shortest that read back.
     "4.9406564584124654e-324"},
    {"Number.MIN_VALUE == 5e-324"},
    {"Number.MIN_VALUE / 2"},
    {"Number.MAX_VALUE", nullptr, "1.79769313486231e+308"},
    {"Number.MAX_VALUE == 1.7976931348623157e308"},
    {"float.MIN_VALUE", "Math.fround(1.401298464324817e-45)"},
    {"float.MAX_VALUE == float(3.4028235e38)", "true"},
    {"float.PI", "Math.fround(Math.PI)"},
    {"float.E", "Math.fround(Math.E)"},
    {"float.SQRT1_2", "Math.fround(Math.SQRT1_2)"},
    {"Number.PI == Math.PI && Number.E == Math.E && Number.LN10 == Math.LN10", "true"},
};

const Case kText[] = {
    {"(255).toString(16)"},
    {"(255).toString()"},
    {"(-255).toString(2)"},
    {"(4294967295).toString(36)"},
    {"(1e21).toString(16)"},
    {"(2e22).toString(7)", nullptr,
     // Every digit of the integer part is exact (node approximates).
     "206252160015312114660231341"},
    {"(-0).toString(2)"},
    {"(0.5).toString(2)", nullptr,
     // Radixes other than 10 print the integer part only.
     "0"},
    {"(-255.75).toString(16)", nullptr, "-ff"},
    {"(255).toString(1)"},
    {"(255).toString(37)"},
    {"(NaN).toString(16)"},
    {"(-Infinity).toString(2)"},
    {"(NaN).toString(99)", nullptr,
     // NaN and the infinities print before the radix is checked.
     "NaN"},
    {"(0.1 + 0.2).toString()"},
    {"(1e21).toString()"},
    {"(123e-20).toString()"},
    {"(0.000001).toString()"},
    {"(1.2345678901234567e300).toString()", nullptr,
     // The exponential form keeps 15 significant digits.
     "1.23456789012345e+300"},
    {"(5).toFixed(2)"},
    {"(1.005).toFixed(2)"},
    {"(1.45).toFixed(1)"},
    {"(2.5).toFixed(0)"},
    {"(-1.5).toFixed(0)"},
    {"(0.5).toFixed(0)"},
    {"(0.7).toFixed(0)"},
    {"(0.3).toFixed(0)"},
    {"(0.006).toFixed(2)"},
    {"(0.0006).toFixed(2)"},
    {"(-0.0001).toFixed(2)"},
    {"(123.456).toFixed(20)"},
    {"(1e20).toFixed(2)"},
    {"(1e21).toFixed(2)", nullptr,
     // toFixed keeps the fixed form at any size (node switches to toString
     // from 1e21).
     "1000000000000000000000.00"},
    {"(0).toFixed(3)"},
    {"(1).toFixed(21)", nullptr,
     // Digit counts: 0 to 20 for toFixed and toExponential, 1 to 21 for
     // toPrecision (node allows up to 100).
     "RangeError"},
    {"(1).toFixed(-1)"},
    {"(1).toFixed()"},
    {"(123.456).toPrecision(4)"},
    {"(123.456).toPrecision(1)"},
    {"(0.000001234).toPrecision(2)"},
    {"(1e-7).toPrecision(3)", nullptr,
     // toPrecision writes values below 1 in the "0." form (node switches
     // to the exponential form below 1e-6).
     "0.000000100"},
    {"(123456).toPrecision(2)"},
    {"(1e21).toPrecision(3)"},
    {"(0).toPrecision(5)"},
    {"(-1.5).toPrecision(1)"},
    {"(1).toPrecision(21)"},
    {"(1).toPrecision(22)", nullptr, "RangeError"},
    {"(1).toPrecision(0)"},
    {"(5).toPrecision(undefined)"},
    {"(5.5).toPrecision(null)", nullptr,
     // A digit count loosely equal to undefined prints as toString.
     "5.5"},
    {"(5).toPrecision()", nullptr,
     // The declared default 0 reaches the native, which refuses it.
     "RangeError"},
    {"(123.456).toExponential(2)"},
    {"(0.00001234).toExponential(2)"},
    {"(0).toExponential(2)"},
    {"(-5e-324).toExponential(3)"},
    {"(1.7976931348623157e308).toExponential(20)"},
    {"(1.5).toExponential(0)"},
    {"(2.5).toExponential(0)"},
    {"(1).toExponential(21)", nullptr, "RangeError"},
    {"(123.456).toExponential()", nullptr,
     // The declared default 0 gives no fraction digits.
     "1e+2"},
    {"(Infinity).toFixed(2)"},
    {"(NaN).toPrecision(3)"},
    {"(-Infinity).toExponential(3)"},
    {"int(255).toString(16)", "(255).toString(16)"},
    {"int(-7).toFixed(2)", "(-7).toFixed(2)"},
    {"uint(4294967295).toString(16)", "(4294967295).toString(16)"},
    {"uint(3).toPrecision(3)", "(3).toPrecision(3)"},
    {"float(0.1).toString()", "String(Math.fround(0.1))"},
    {"float(0.1).toFixed(10)", "Math.fround(0.1).toFixed(10)"},
    {"float(255.5).toString(16)", nullptr, "ff"},
    {"float(1.1).toPrecision(10)", "Math.fround(1.1).toPrecision(10)"},
    {"float(1.1).toExponential(12)", "Math.fround(1.1).toExponential(12)"},
    {"float(1).toExponential(-1)", "(1).toExponential(-1)"},
    {"float(1).toString(37)", "(1).toString(37)"},
};

const Case kMath[] = {
    {"Math.min()"},
    {"Math.max()"},
    {"1 / Math.min(0, nz)"},
    {"1 / Math.min(nz, 0)"},
    {"1 / Math.max(nz, 0)"},
    {"1 / Math.max(0, nz)"},
    {"1 / Math.min(0, 0, nz, 0)"},
    {"1 / Math.max(nz, nz, 0, nz)"},
    {"Math.min(1, NaN, 0)"},
    {"Math.max(NaN)"},
    {"Math.min(3)"},
    {"Math.max(-Infinity, 2)"},
    {"Math.min(\"4\", 2, \"1\", 3)"},
    {"Math.max(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, \"11\")"},
    {"Math.min(Infinity, Infinity)"},
    {"Math.abs(-2.5)"},
    {"1 / Math.abs(nz)"},
    {"Math.ceil(-0.5) == 0"},
    {"1 / Math.ceil(-0.5)"},
    {"Math.floor(-0.5)"},
    {"Math.sqrt(-1)"},
    {"Math.sqrt(2)"},
    {"Math.pow(NaN, 0)"},
    {"Math.pow(1, Infinity)"},
    {"Math.pow(-1, Infinity)"},
    {"Math.pow(2, 0.5)"},
    {"Math.pow(-8, 1 / 3)"},
    {"Math.pow(0, -1)"},
    {"Math.pow(nz, -3)"},
    {"Math.pow(2, -1074)", nullptr, "4.9406564584124654e-324"},
    {"Math.pow(10, 21)"},
    {"Math.round(2.5)"},
    {"Math.round(-2.5)"},
    {"Math.round(3.7)"},
    {"Math.round(-3.7)"},
    {"1 / Math.round(-0.5)", nullptr,
     // round is floor(x + 0.5): -0.5 and -0.4 give +0 (ECMAScript -0), and
     // the double just below 0.5 rounds up.
     "Infinity"},
    {"1 / Math.round(-0.4)", nullptr, "Infinity"},
    {"Math.round(0.49999999999999994)", nullptr, "1"},
    {"Math.atan2(1, 1) == Math.PI / 4", "true"},
    {"Math.atan2(nz, -1)"},
    {"Math.atan2(0, nz)"},
    {"Math.acos(2)"},
    {"Math.asin(1) * 2 == Math.PI", "true"},
    {"Math.exp(1) == Math.E"},
    {"Math.log(Math.E)"},
    {"Math.log(0)"},
    {"Math.log(-1)"},
    {"Math.sin(0)"},
    {"Math.cos(Math.PI)"},
    {"Math.tan(0)"},
    {"Math.atan(Infinity) * 2 == Math.PI"},
    {"Math.E"},
    {"Math.LN10"},
    {"Math.LN2"},
    {"Math.LOG10E"},
    {"Math.LOG2E"},
    {"Math.PI"},
    {"Math.SQRT1_2"},
    {"Math.SQRT2"},
    {"Number.abs(-3)", "Math.abs(-3)"},
    {"Number.pow(2, 10)", "Math.pow(2, 10)"},
    {"1 / Number.min(0, nz)", "1 / Math.min(0, nz)"},
    {"Number.max(1, 5, \"9\")", "Math.max(1, 5, 9)"},
    {"Number.round(-2.5)", "Math.round(-2.5)"},
    {"float.sqrt(float(2))", "Math.fround(Math.sqrt(Math.fround(2)))"},
    {"float.abs(float(-2.5))", "2.5"},
    {"float.reciprocal(float(3))", "Math.fround(1 / 3)"},
    {"float.rsqrt(float(4))", "0.5"},
    {"float.pow(float(1.1), float(2))", "Math.fround(Math.pow(Math.fround(1.1), 2))"},
    {"float.floor(float(-1.5))", "-2"},
    {"float.ceil(float(1.25))", "2"},
    {"1 / float.round(float(-0.5))", nullptr, "Infinity"},
    {"float.round(float(2.5))", "3"},
    {"float.round(float(-2.5))", "-2"},
    {"float.min()", "Infinity"},
    {"float.max()", "-Infinity"},
};

// float's min and max are script functions over a rest Array.
const Case kFloatMinMax[] = {
    {"float.min(1, NaN, 0)", "NaN"},
    {"1 / float.min(0, nz)", "-Infinity"},
    {"1 / float.min(nz, 0)", "-Infinity"},
    {"1 / float.max(nz, 0)", "Infinity"},
    {"1 / float.max(0, nz)", "Infinity"},
    {"float.min(3, \"1.1\", 2)", "Math.fround(1.1)"},
    {"float.max(3, 7.1, 2)", "Math.fround(7.1)"},
    {"float.max(1, 2, NaN, 3)", "NaN"},
};

class NumberOracleTest : public BuiltinScriptTest {
protected:
    static std::string readAll(FILE* pipe) {
        std::string out;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        return out;
    }

    // node's text of each expression, one line each.
    static std::vector<std::string> node(const std::vector<const Case*>& cases) {
        std::string program =
            "let out = \"\"; function p(v) { out += v + \"\\n\"; }\n"
            "function t(f) { try { p(f()); } catch (e) { p(e.name); } }\n"
            "var zero = 0; var nz = -zero;\n";
        for (const Case* c : cases)
            program += std::string("t(function() { return ") + (c->node ? c->node : c->as3) + "; });\n";
        program += "process.stdout.write(out);\n";
        char path[] = "/tmp/tuvo-number-oracle-XXXXXX.js";
        int fd = mkstemps(path, 3);
        if (fd < 0)
            return {};
        std::ofstream(path) << program;
        close(fd);
        FILE* pipe = popen((std::string("node ") + path).c_str(), "r");
        std::string out = pipe ? readAll(pipe) : "";
        if (pipe)
            pclose(pipe);
        std::remove(path);
        return textLines(out);
    }

    std::vector<std::string> ours(const std::vector<const Case*>& cases) {
        std::string program =
            "function t(f:Function):void { try { p(f()); } catch (e:*) { p(e.name); } }\n"
            "var zero:Number = 0; var nz:Number = -zero;\n";
        for (const Case* c : cases)
            program += std::string("t(function():* { return ") + c->as3 + "; });\n";
        return textLines(run(program));
    }

    template <size_t N>
    void check(const Case (&table)[N]) {
        std::vector<const Case*> cases;
        for (const Case& c : table)
            cases.push_back(&c);
        std::vector<std::string> expected = node(cases);
        std::vector<std::string> got = ours(cases);
        ASSERT_EQ(expected.size(), N) << "node did not run every case";
        ASSERT_EQ(got.size(), N) << "the script did not run every case";
        for (size_t i = 0; i < N; ++i) {
            if (table[i].deviation)
                EXPECT_EQ(got[i], table[i].deviation) << table[i].as3 << " (node: " << expected[i] << ")";
            else
                EXPECT_EQ(got[i], expected[i]) << table[i].as3;
        }
    }
};

TEST_F(NumberOracleTest, ConversionsAndConstants) { check(kConversions); }

TEST_F(NumberOracleTest, TextInRadixesAndDigitLayouts) { check(kText); }

TEST_F(NumberOracleTest, MathFunctionsWithSignedZerosAndNaN) { check(kMath); }

TEST_F(NumberOracleTest, FloatMinAndMaxWithSignedZerosAndNaN) { check(kFloatMinMax); }

}  // namespace
}  // namespace tuvo::test
