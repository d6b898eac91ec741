// ByteArray run by scripts on the builtin block.
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

namespace tuvo::test {
namespace {

class ByteArrayScriptTest : public BuiltinScriptTest {};

TEST_F(ByteArrayScriptTest, Smoke) {
    EXPECT_EQ(run("import zarvel.utils.ByteArray;\n"
                  "var b:ByteArray = new ByteArray();\n"
                  "b.writeShort(0x1234);\n"
                  "p(b.length); p(b.position); b.position = 0; p(b.readUnsignedShort());\n"),
              "2\n2\n4660\n");
}

}  // namespace
}  // namespace tuvo::test
