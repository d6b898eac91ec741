// Bad input never crashes the compiler: truncations and byte changes of the
// corpus programs, and pathological nesting, all end in a result or in
// diagnostics; whatever compiles is a consistent block.

#include "tools/abc/AbcChecker.h"
#include "tools/abc/AbcText.h"
#include "tools/as3c/Compiler.h"
#include "tools/tests/TestData.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <random>
#include <sstream>

namespace tuvo::as3c {
namespace {

std::vector<std::string> corpusSources() {
    std::vector<std::string> out;
    std::string dir = tuvo::test::testDataPath("TUVO_AS3C_CORPUS");
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 3 && n.compare(n.size() - 3, 3, ".as") == 0) {
                std::ifstream in(dir + "/" + n);
                std::ostringstream ss;
                ss << in.rdbuf();
                out.push_back(ss.str());
            }
        }
        closedir(d);
    }
    return out;
}

// Compiles and, when that succeeds, checks the block.
void compileAndCheck(const std::string& text) {
    Diagnostics diags;
    std::vector<uint8_t> out;
    bool ok = compileProgram({{"fuzz.as", text}}, {}, out, diags);
    if (ok) {
        abc::AbcFile f = abc::readAbc(out);
        auto problems = abc::checkAbc(f);
        EXPECT_TRUE(problems.empty()) << problems[0] << "\n--- source:\n" << text;
    } else {
        EXPECT_FALSE(diags.messages().empty());
    }
}

TEST(Robustness, TruncatedPrograms) {
    for (const std::string& src : corpusSources())
        for (size_t n = 0; n < src.size(); n += 5)
            compileAndCheck(src.substr(0, n));
}

TEST(Robustness, ChangedBytes) {
    std::mt19937 rng(12345);
    const char replacements[] = "{}()[];:,.<>/*+-=!&|\"'@x1 \n";
    for (const std::string& src : corpusSources()) {
        for (int round = 0; round < 60; round++) {
            std::string t = src;
            int edits = 1 + int(rng() % 3);
            for (int k = 0; k < edits && !t.empty(); k++)
                t[rng() % t.size()] = replacements[rng() % (sizeof replacements - 1)];
            compileAndCheck(t);
        }
    }
}

TEST(Robustness, DeepNestingIsAnError) {
    struct Case {
        std::string text;
        const char* expect;
    } cases[] = {
        {"var a = " + std::string(5000, '(') + "1" + std::string(5000, ')') + ";", "nesting too deep"},
        {"var a = " + std::string(5000, '[') + std::string(5000, ']') + ";", "nesting too deep"},
        {std::string(3000, '{') + std::string(3000, '}'), "nesting too deep"},
        {"var x = <a>" + std::string(3000, ' ') + [] {
             std::string s;
             for (int i = 0; i < 2000; i++)
                 s += "<b>";
             return s;
         }() + ";",
         "XML nesting too deep"},
    };
    for (const Case& c : cases) {
        Diagnostics diags;
        std::vector<uint8_t> out;
        EXPECT_FALSE(compileProgram({{"deep.as", c.text}}, {}, out, diags));
        ASSERT_FALSE(diags.messages().empty());
        EXPECT_NE(diags.messages()[0].find(c.expect), std::string::npos) << diags.messages()[0];
    }
}

TEST(Robustness, LongChainsCompile) {
    // Long but legal: a sum of 900 terms and 900 member accesses.
    std::string sum = "var s = 0";
    for (int i = 0; i < 900; i++)
        sum += " + " + std::to_string(i);
    sum += ";\nvar o = {}; var t = o";
    for (int i = 0; i < 900; i++)
        sum += ".p";
    sum += ";\n";
    compileAndCheck(sum);
    std::string tooLong = "var s = 0";
    for (int i = 0; i < 3000; i++)
        tooLong += "+1";
    Diagnostics diags;
    std::vector<uint8_t> out;
    EXPECT_FALSE(compileProgram({{"long.as", tooLong}}, {}, out, diags));
    ASSERT_FALSE(diags.messages().empty());
    EXPECT_NE(diags.messages()[0].find("expression too long"), std::string::npos);
}

} // namespace
} // namespace tuvo::as3c

namespace tuvo::as3c {
namespace {

// Ten megabytes of numbers in one expression: the lexer once searched the
// rest of the file for a decimal point or an exponent at every number, and
// this file did not finish compiling. Now it is read in one pass: the
// expression is refused as too long, and recovery reads the rest of it to
// report the error on the next line too.
TEST(Robustness, ManyNumbersAreReadInOnePass) {
    std::string src = "var s = ";
    src.reserve(10u << 20);
    while (src.size() < (10u << 20))
        src += "1+";
    src += "1;\nvar after:int = ;\n";
    Diagnostics diags;
    std::vector<uint8_t> out;
    EXPECT_FALSE(compileProgram({{"numbers.as", src}}, {}, out, diags));
    ASSERT_EQ(diags.messages().size(), 2u);
    EXPECT_EQ(diags.messages()[0], "numbers.as:1:2012: error: expression too long");
    EXPECT_EQ(diags.messages()[1], "numbers.as:2:17: error: expected an expression but found ';'");
    // Numbers of every form among many lines keep their values.
    std::string lines = "var n:Number = 0;\n";
    for (int i = 0; i < 20000; i++)
        lines += "n = n + 1 + 2.5 + 0x1E + 3e2 + .5;\n";
    lines += "trace(n);\n";
    Diagnostics linesDiags;
    ASSERT_TRUE(compileProgram({{"lines.as", lines}}, {}, out, linesDiags));
    std::string text = abc::disassembleAbc(abc::readAbc(out));
    for (const char* literal : {"pushbyte 1\n", "; 2.5\n", "pushbyte 30\n", "; 300\n", "; 0.5\n"})
        EXPECT_NE(text.find(literal), std::string::npos) << literal;
}

TEST(Robustness, ManyErrorsStopAtTheLimit) {
    std::string src;
    for (int i = 0; i < 300; i++)
        src += "var a" + std::to_string(i) + ":int = ;\n";
    Diagnostics diags;
    std::vector<uint8_t> out;
    EXPECT_FALSE(compileProgram({{"many.as", src}}, {}, out, diags));
    // The errors up to the limit, then a note that says the run stopped there.
    ASSERT_EQ(diags.messages().size(), Diagnostics::kMaxErrors + 1);
    EXPECT_EQ(diags.messages()[0], "many.as:1:14: error: expected an expression but found ';'");
    EXPECT_EQ(diags.messages()[99], "many.as:100:15: error: expected an expression but found ';'");
    EXPECT_EQ(diags.messages()[100], "as3c: note: stopped after 100 errors; there may be more");
}

} // namespace
} // namespace tuvo::as3c
