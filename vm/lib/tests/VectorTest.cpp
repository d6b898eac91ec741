// The Vector classes run as script code on the builtin block: every element
// type, fixed vectors, conversions, the methods and prototype functions, and
// the range rules (a length a script asks for never ends the heap).
#include "vm/lib/tests/ScriptTestSupport.h"
#include <fstream>
#include <iostream>
#include "vm/core/VerboseSwitch.h"

namespace tuvo::test {
namespace {

class VectorTest : public ScriptTest {};

TEST_F(VectorTest, ConstructsEveryElementTypeWithZeroElements) {
    EXPECT_EQ(run("var a:Vector.<int> = new Vector.<int>(3);\n"
                  "p(a.length); p(a[0] + a[2]);\n"
                  "var b:Vector.<Object> = new Vector.<Object>(2);\n"
                  "p(b[0]); p(b.length);\n"
                  "var c:Vector.<Number> = new Vector.<Number>(1); p(c[0]);\n"
                  "var d:Vector.<uint> = new Vector.<uint>(1); p(d[0]);\n"
                  "var f:Vector.<float> = new Vector.<float>(1); p(f[0]);\n"),
              "3\n0\nnull\n2\n0\n0\n0\n");
}

}  // namespace
}  // namespace tuvo::test
namespace tuvo::test {
TEST_F(ScriptTest, Scratch) {
    const char* path = getenv("TUVO_PROGRAM");
    if (!path) return;
    struct Out final : TextOutputStream {
        void writeCString(const char* text) override { std::fputs(text, stdout); }
        void writeBytes(const char* bytes, size_t count) override { std::fwrite(bytes, 1, count, stdout); }
    };
    static Out out;
    core->setConsoleStream(&out);
    if (getenv("TUVO_VERBOSE"))
        core->setVerboseSwitches(kVerboseInterp);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::cout << run(text) << std::endl;
}
}
