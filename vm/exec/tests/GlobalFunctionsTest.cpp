// The global functions against node's: the same inputs go through both and
// the results must agree, except for the VM's own deviations, which are
// listed with the reason.
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "vm/core/String.h"
#include "vm/core/TextToNumber.h"
#include "vm/exec/GlobalFunctions.h"
#include "vm/exec/tests/ObjectModelTestSupport.h"

namespace tuvo::test {
namespace {

// Writes each code unit as lower-case hex with a comma after it, so u"ab" gives "61,62," and an
// empty text gives "". The trailing comma is part of the form: the node script ends its non-empty
// results with one too, and the two texts are compared as they stand.
std::string hexUnits(const std::u16string& s) {
    std::string out;
    // A code unit is at most ffff, so five characters and the terminator fit.
    char buf[8];
    for (char16_t c : s) {
        std::snprintf(buf, sizeof buf, "%x,", unsigned(c));
        out += buf;
    }
    return out;
}

// Copies unit by unit without decoding, so a lone surrogate arrives unchanged. The string must not
// be null.
std::u16string units(String* s) {
    std::u16string out;
    for (int32_t i = 0; i < s->length(); ++i)
        out += char16_t(s->charAt(i));
    return out;
}

// Runs node over the inputs: one line per input, the results of the named
// functions separated by "|" (code units in hex, or "ERR" for a URIError).
std::vector<std::string> nodeResults(const std::vector<std::u16string>& inputs, const char* functions) {
    // The script reads its inputs from standard input and drops blank lines, which is why "-"
    // stands for the empty string. Numbers go through Object.is because String(-0) would print "0"
    // and lose the sign.
    std::string script =
        "const fs=require('fs');const lines=fs.readFileSync(0,'utf8').split('\\n').filter(l=>l.length);"
        "const fns=[" + std::string(functions) + "];"
        "for(const l of lines){const s=l==='-'?'':String.fromCharCode(...l.split(',').filter(x=>x).map(x=>parseInt(x,16)));"
        "const r=fns.map(f=>{try{const v=f(s);if(typeof v==='number')return Object.is(v,-0)?'-0':String(v);"
        "return v.split('').map(c=>c.charCodeAt(0).toString(16)).join(',')+(v.length?',':'')}"
        "catch(e){return 'ERR'}});console.log(r.join('|'))}";
    // Files of this process alone: ctest runs the tests side by side.
    std::string stem = ::testing::TempDir() + "globals_" + std::to_string(getpid());
    std::string inputFile = stem + "_inputs.txt";
    FILE* f = std::fopen(inputFile.c_str(), "w");
    // An empty input written as a blank line would be dropped by the script, and each later result
    // would then be matched with the wrong input.
    for (const auto& in : inputs)
        std::fprintf(f, "%s\n", in.empty() ? "-" : hexUnits(in).c_str());
    std::fclose(f);
    std::string scriptFile = stem + "_oracle.js";
    f = std::fopen(scriptFile.c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    std::string cmd = "node " + scriptFile + " < " + inputFile;
    FILE* p = popen(cmd.c_str(), "r");
    std::vector<std::string> lines;
    // A result line must fit here: fgets hands out a longer one in pieces, and each piece would
    // count as a line.
    char line[65536];
    // When the pipe can't be opened the loop is skipped and the list stays empty; the callers
    // notice that by comparing its size with the number of inputs.
    while (p && std::fgets(line, sizeof line, p)) {
        std::string l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.pop_back();
        lines.push_back(l);
    }
    if (p)
        pclose(p);
    std::remove(inputFile.c_str());
    std::remove(scriptFile.c_str());
    return lines;
}

// Starts with one empty part and adds one at each separator, so empty fields survive: "a||" gives
// "a", "" and "". Results that are empty strings rely on this to keep their column.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

class GlobalFunctionsTest : public ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        tb = makeBlock(kBuiltinClassCount);
        boot(*tb);
    }
    String* str(const std::u16string& s) { return core->newStringUTF16(s.data(), int32_t(s.size())); }
    // The VM's result in node's form.
    std::string run(String* (*f)(Toplevel*, String*), const std::u16string& in) {
        // Stays empty if the function throws, since the assignment inside the lambda is then not
        // reached. An error other than URIError 1052 is reported as a test failure, yet still
        // returns "ERR" so that the comparison goes on.
        std::string out;
        ScriptValue e = thrown([&] { out = hexUnits(units(f(toplevel, str(in)))); });
        if (e) {
            EXPECT_EQ(errorOf(e), "URIError 1052");
            return "ERR";
        }
        return out;
    }
    std::unique_ptr<TestBlock> tb;
};

TEST_F(GlobalFunctionsTest, UriCodingAndEscapeAgreeWithNode) {
    // The percent sequences include truncated ones, an overlong form (%C0%80), an encoded
    // surrogate (%ED%A0%80) and a code point past U+10FFFF (%F4%90%80%80). %3B separates the two
    // decoders: decodeURI keeps it because ";" is reserved, decodeURIComponent turns it into ";".
    std::vector<std::u16string> inputs = {
        u"", u"a b#c", u"http://x.org/a?b=c&d=e;f", u"%3B", u"%3b%2F%41", u"%E0%A4%A", u"%E0%A4%A4", u"%",
        u"%G0", u"%C0%80", u"%ED%A0%80", u"%F0%9F%98%80", u"%F4%90%80%80", u"%FF", u"%80",
        u"\u00e9\u20ac", u"\U0001F600", u"\xD800", u"\xDC00", u"\xD800x", u"-_.!~*'()", u";/?:@&=+$,#",
        u"%zz%41", u"%u20AC%u20a", u"%u12", u"x%", u"%4", u"\x7F\x80\xFF\x100", u"@*_+-./ ",
    };
    // The order of these names must match fns and names below, because column k of a node line is
    // compared with fns[k].
    auto expected = nodeResults(inputs, "encodeURI,encodeURIComponent,decodeURI,decodeURIComponent,escape,unescape");
    ASSERT_EQ(expected.size(), inputs.size()) << "node did not run";
    String* (*const fns[])(Toplevel*, String*) = {globals::encodeURI, globals::encodeURIComponent, globals::decodeURI,
                                                   globals::decodeURIComponent, globals::escape, globals::unescape};
    const char* names[] = {"encodeURI", "encodeURIComponent", "decodeURI", "decodeURIComponent", "escape", "unescape"};
    for (size_t i = 0; i < inputs.size(); ++i) {
        auto want = split(expected[i], '|');
        ASSERT_EQ(want.size(), 6u);
        for (size_t k = 0; k < 6; ++k) {
            std::string w = want[k] == "," ? "" : want[k];
            EXPECT_EQ(run(fns[k], inputs[i]), w) << names[k] << " of input " << i << " (" << hexUnits(inputs[i]) << ")";
        }
    }
    // A null argument reads as "null".
    EXPECT_EQ(units(globals::encodeURI(toplevel, nullptr)), u"null");
}

TEST_F(GlobalFunctionsTest, ParseIntAndParseFloatAgreeWithNodeButForTheTaggedDeviations) {
    std::vector<std::u16string> inputs = {
        u"42", u"  -17xyz", u"0x1A", u"0X1a", u"-0x10", u"1e3", u"3.75", u"-.5", u".", u"Infinity", u"-Infinity",
        u"Infinityx", u"", u"   ", u"abc", u"1.2.3", u"0b101", u"077", u"+12", u"- 1", u"1e", u"1e+", u"5e-324",
        u"1.7976931348623157e309", u"123456789012345678901234567890", u"\u00a01", u"\ufeff7", u"\u20001",
    };
    // 0 lets the prefix choose the base, while 37 and 1 lie outside 2 to 36 and give NaN. The
    // radix changes what "0x1A" means: 26 in base 16, 0 in base 8, and 42814 in base 36, where x
    // is a digit.
    std::vector<int32_t> radixes = {0, 2, 8, 16, 36, 37, 1};
    std::string fns = "parseFloat";
    for (int32_t r : radixes)
        fns += ",s=>parseInt(s," + std::to_string(r) + ")";
    auto expected = nodeResults(inputs, fns.c_str());
    ASSERT_EQ(expected.size(), inputs.size()) << "node did not run";
    // Compares as text because NaN is unequal to itself and -0 equals 0. Seventeen significant
    // digits tell any two different doubles apart, and both sides pass through this function, so
    // node's own number format doesn't matter.
    auto text = [](double d) {
        if (std::isnan(d))
            return std::string("NaN");
        if (std::isinf(d))
            return std::string(d > 0 ? "Infinity" : "-Infinity");
        if (d == 0 && std::signbit(d))
            return std::string("-0");
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", d);
        return std::string(buf);
    };
    // Deviations of the VM, tagged:
    // - U+00A0 and U+FEFF are no white space to its number parser (they are
    //   to node's): NaN.
    auto deviates = [](const std::u16string& in) { return !in.empty() && (in[0] == 0xA0 || in[0] == 0xFEFF); };
    // - parseFloat takes "Infinity" only as a whole number, not as the
    //   prefix of a longer text: NaN.
    const std::u16string infinityPrefix = u"Infinityx";
    // - parseInt accumulates digits in double arithmetic: beyond 2^53 the
    //   result may be a few units in the last place off the exact rounding.
    const std::u16string manyDigits = u"123456789012345678901234567890";
    for (size_t i = 0; i < inputs.size(); ++i) {
        auto want = split(expected[i], '|');
        ASSERT_EQ(want.size(), 1 + radixes.size());
        // Column 0 is parseFloat and column k is parseInt with radixes[k - 1], the order in which
        // fns was built.
        std::vector<double> got = {globals::parseFloat(toplevel, str(inputs[i]))};
        for (int32_t r : radixes)
            got.push_back(globals::parseInt(toplevel, str(inputs[i]), r));
        for (size_t k = 0; k < got.size(); ++k) {
            double w = want[k] == "NaN" ? NAN : std::strtod(want[k].c_str(), nullptr);
            // NaN is demanded here, so a VM that starts to agree with node fails too and the list
            // has to be updated. "Infinityx" is exempt only for parseFloat; in base 36 all its
            // letters are digits and parseInt is compared as usual.
            if (deviates(inputs[i]) || (k == 0 && inputs[i] == infinityPrefix)) {
                EXPECT_TRUE(std::isnan(got[k])) << "input " << i;
                continue;
            }
            // The tolerance is relative, about four units in the last place. parseFloat, column 0,
            // must still match exactly, and so must the NaN of the invalid radixes.
            if (inputs[i] == manyDigits && k > 0 && !std::isnan(w)) {
                EXPECT_NEAR(got[k] / w, 1.0, 1e-15) << "function " << k;
                continue;
            }
            EXPECT_EQ(text(got[k]), text(w)) << "function " << k << " of input " << i;
        }
    }
    EXPECT_TRUE(std::isnan(globals::parseInt(toplevel, nullptr, 0)));
    EXPECT_FALSE(globals::isFinite(INFINITY));
    EXPECT_TRUE(globals::isNaN(NAN));
    EXPECT_TRUE(globals::isFinite(-1.5));
}

}  // namespace
}  // namespace tuvo::test
