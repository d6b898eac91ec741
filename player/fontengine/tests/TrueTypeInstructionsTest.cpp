// The hinter's instruction list against fontTools' table of the TrueType
// instruction set (mnemonic, first opcode and the bits of its variants).

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "player/fontengine/TrueTypeInstructions.h"
#include "player/fontengine/tests/FontTestSupport.h"

namespace tuvo {
namespace {

using namespace fonttest;

TEST(TrueTypeInstructions, EveryOpcodeIsNamedAsFontToolsNamesIt) {
    // fontTools lists the pushes apart from the other instructions.
    std::vector<uint8_t> listing = makeFontWithFontTools(R"(
from fontTools.ttLib.tables import ttProgram
rows = [(op, name, bits) for op, name, bits, *_ in ttProgram.instructions]
rows += [(0x40, 'NPUSHB', 0), (0x41, 'NPUSHW', 0), (0xB0, 'PUSHB', 3), (0xB8, 'PUSHW', 3)]
with open(sys.argv[1], 'w') as out:
    for op, name, bits in rows:
        out.write('%d %s %d\n' % (op, name, bits))
)");
    ASSERT_FALSE(listing.empty());
    std::istringstream in(std::string(listing.begin(), listing.end()));
    std::string expected[256];
    int first[256] = {};
    int op, bits;
    std::string name;
    while (in >> op >> name >> bits) {
        // The variation-font instructions are not part of this hinter.
        if (name == "GETVARIATION" || name == "GETDATA") continue;
        for (int i = 0; i < (1 << bits); i++) {
            expected[op + i] = name;
            first[op + i] = op;
        }
    }
    int named = 0;
    for (int opcode = 0; opcode < 256; opcode++) {
        const TrueTypeInstructionInfo& info = trueTypeInstruction(uint8_t(opcode));
        SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << opcode);
        if (expected[opcode].empty()) {
            EXPECT_EQ(info.name, nullptr);
            EXPECT_EQ(info.family, TrueTypeInstructionFamily::Undefined);
            continue;
        }
        named++;
        ASSERT_NE(info.name, nullptr);
        EXPECT_EQ(std::string(info.name), expected[opcode]);
        EXPECT_EQ(info.first, first[opcode]);
        EXPECT_NE(info.family, TrueTypeInstructionFamily::Undefined);
    }
    EXPECT_GT(named, 200);
}

}  // namespace
}  // namespace tuvo
