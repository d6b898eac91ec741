// The corpus: every program under corpus/ compiles (to the same bytes each
// time), its block reads back
// identical (also through the text form), every method body passes the
// stack and scope simulation, and the disassembly holds what NAME.dis lists
// (one line each: the namespace that name resolution must have picked).
// Programs under corpus/errors/ must fail with exactly the diagnostics of
// NAME.err. NAME.out holds the trace output a program prints when run; each
// one is listed in outputs.txt with what checks it, so none sits unread.

#include "tools/abc/AbcChecker.h"
#include "tools/abc/AbcText.h"
#include "tools/as3c/Compiler.h"
#include "tools/tests/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>

namespace tuvo::as3c {
namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

std::vector<std::string> listPrograms(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 3 && n.compare(n.size() - 3, 3, ".as") == 0 &&
                !(n.size() > 7 && n.compare(n.size() - 7, 7, ".lib.as") == 0))
                out.push_back(n.substr(0, n.size() - 3));
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        if (!l.empty())
            out.push_back(l);
    return out;
}

const std::string kCorpus = tuvo::test::testDataPath("TUVO_AS3C_CORPUS");

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, CompilesAndChecks) {
    const std::string name = GetParam();
    const std::string base = kCorpus + "/" + name;
    std::vector<SourceFile> sources;
    // NAME.as, with NAME.lib.as compiled before it when present.
    if (exists(base + ".lib.as"))
        sources.push_back({name + ".lib.as", readText(base + ".lib.as")});
    sources.push_back({name + ".as", readText(base + ".as")});
    Diagnostics diags;
    std::vector<uint8_t> bytes;
    bool ok = compileProgram(sources, {}, bytes, diags);
    std::string all;
    for (auto& m : diags.messages())
        all += m + "\n";
    ASSERT_TRUE(ok) << all;
    // The same sources give the same bytes.
    {
        Diagnostics again;
        std::vector<uint8_t> second;
        ASSERT_TRUE(compileProgram(sources, {}, second, again));
        EXPECT_EQ(second, bytes);
    }
    abc::AbcFile f = abc::readAbc(bytes);
    EXPECT_EQ(abc::writeAbc(f), bytes);
    std::string text = abc::disassembleAbc(f);
    EXPECT_EQ(abc::assembleAbc(text), bytes);
    auto problems = abc::checkAbc(f);
    std::string p;
    for (auto& x : problems)
        p += x + "\n";
    EXPECT_TRUE(problems.empty()) << p << text;
    if (exists(base + ".out")) {
        std::vector<std::string> listed = lines(readText(kCorpus + "/outputs.txt"));
        bool checked = std::find(listed.begin(), listed.end(), name + " node") != listed.end() ||
                       std::find(listed.begin(), listed.end(), name + " interpreter") != listed.end();
        EXPECT_TRUE(checked) << name << ".out is checked by nothing: list it in outputs.txt";
    }
    if (exists(base + ".dis")) {
        for (const std::string& want : lines(readText(base + ".dis")))
            EXPECT_NE(text.find(want), std::string::npos) << "missing in the disassembly: " << want << "\n" << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Corpus, ::testing::ValuesIn(listPrograms(kCorpus)),
                         [](const auto& info) {
                             std::string n = info.param;
                             std::replace_if(n.begin(), n.end(), [](char c) { return !isalnum(uint8_t(c)); }, '_');
                             return n;
                         });

class BadSource : public ::testing::TestWithParam<std::string> {};

TEST_P(BadSource, GivesTheExpectedDiagnostics) {
    const std::string name = GetParam();
    const std::string base = kCorpus + "/errors/" + name;
    Diagnostics diags;
    std::vector<uint8_t> bytes;
    bool ok = compileProgram({{name + ".as", readText(base + ".as")}}, {}, bytes, diags);
    EXPECT_FALSE(ok);
    std::vector<std::string> want = lines(readText(base + ".err"));
    EXPECT_EQ(diags.messages(), want);
}

INSTANTIATE_TEST_SUITE_P(Programs, BadSource, ::testing::ValuesIn(listPrograms(kCorpus + "/errors")),
                         [](const auto& info) {
                             std::string n = info.param;
                             std::replace_if(n.begin(), n.end(), [](char c) { return !isalnum(uint8_t(c)); }, '_');
                             return n;
                         });

} // namespace
} // namespace tuvo::as3c
