// Source-path folders: the files of the definitions the sources use are
// found by package and name, in the first folder that has them, each once,
// and then the files those use.

#include "tools/as3c/SourcePath.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace tuvo::as3c {
namespace {

class SourcePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/as3c-sourcepath-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }
    // Writes root/rel (making its folders); returns its path.
    std::string put(const std::string& rel, const std::string& text) {
        std::string path = root_ + "/" + rel;
        for (size_t slash = path.find('/', root_.size() + 1); slash != std::string::npos;
             slash = path.find('/', slash + 1))
            mkdir(path.substr(0, slash).c_str(), 0700);
        std::ofstream(path) << text;
        return path;
    }
    static std::vector<std::string> namesOf(const std::vector<SourceFile>& files) {
        std::vector<std::string> out;
        for (const SourceFile& f : files)
            out.push_back(f.name);
        return out;
    }
    std::string root_;
};

TEST_F(SourcePathTest, FindsWhatTheSourcesUseOnceInTheFirstFolder) {
    put("one/a/B.as", "package a { import c.*; public class B { var h:Helper; var k:K; var g:Given; } }");
    put("one/a/Helper.as", "package a { import a.B; internal class Helper { var b:B; } }");
    put("two/a/B.as", "package a { public class B {} }");
    put("two/c/K.as", "package c { public class K {} }");
    put("two/c/d/E.as", "package c.d { public class E {} }");
    put("two/c/Unused.as", "package c { public class Unused {} }");
    std::string given = put("one/a/Given.as", "package a { public class Given {} }");
    std::vector<SourceFile> sources = {
        {given, "package a { public class Given {} }"},
        {root_ + "/main.as", "// import x.Y; in a comment names nothing\n"
                             "import a.B;\nvar e = new c.d.E();\nvar g:Given; var s:String = \"Unused\";\n"},
    };
    std::vector<SourceFile> found = findSourcePathFiles(sources, {root_ + "/one", root_ + "/two/"});
    EXPECT_EQ(namesOf(found), (std::vector<std::string>{
                                  root_ + "/one/a/B.as",     // imported by name; the first folder has it
                                  root_ + "/two/c/d/E.as",   // named by its qualified name
                                  root_ + "/one/a/Helper.as", // used by B in its own package
                                  root_ + "/two/c/K.as",     // used by B from a package it imports whole
                              }));
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].text, "package a { import c.*; public class B { var h:Helper; var k:K; var g:Given; } }");
    EXPECT_TRUE(findSourcePathFiles(sources, {root_ + "/nowhere"}).empty());
}

} // namespace
} // namespace tuvo::as3c
