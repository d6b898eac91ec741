/*
 * Checks the two opcode tables against each other and against the enumerators in the header, then
 * the choice of table by version and the decoding of numbers and whole instructions. The table
 * tests walk all 256 byte values, and the decoding tests compare both the values and the number of
 * bytes consumed, since a wrong length would misread every instruction after it.
 */
#include "tools/abc/OpcodeTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tuvo {
namespace {

TEST(OpcodeTable, TablesDifferOnlyInTheSevenFloatRows) {
    const uint8_t floatOps[] = {0x0A, 0x0B, 0x22, 0x54, 0x79, 0x7A, 0x7B};
    int differing = 0;
    for (int op = 0; op < 256; op++) {
        bool isFloat = std::find(std::begin(floatOps), std::end(floatOps), op) != std::end(floatOps);
        const OpcodeDescriptor& b = kOpcodeTableBase[op];
        const OpcodeDescriptor& f = kOpcodeTableFloat[op];
        if (isFloat) {
            // An operand count of -1 marks a byte that is no instruction in that table; 0 is a
            // real instruction without operands.
            EXPECT_EQ(b.operandCount, -1) << op;
            EXPECT_GE(f.operandCount, 0) << op;
            EXPECT_EQ(std::string("DISABLED_") + f.name, b.name);
            differing++;
        } else {
            EXPECT_EQ(b.operandCount, f.operandCount) << op;
            EXPECT_STREQ(b.name, f.name) << op;
        }
    }
    EXPECT_EQ(differing, 7);
}

// The enumerators and the table rows are written separately; reading the
// enumerators back from the header catches a name or value that drifted
// (a row moved, an enumerator renumbered) before code emits the wrong byte.
TEST(OpcodeTable, EveryEnumeratorNamesItsRow) {
    std::ifstream in(TUVO_OPCODE_HEADER);
    ASSERT_TRUE(in) << TUVO_OPCODE_HEADER;
    std::stringstream text;
    text << in.rdbuf();
    // Kept in a named string because the regex iterators point into it and would dangle after a
    // temporary.
    std::string header = text.str();
    std::regex enumerator(R"(\bOP_([A-Za-z0-9_]+)\s*=\s*(0x[0-9A-Fa-f]+))");
    std::set<int> values;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), enumerator); it != std::sregex_iterator();
         ++it) {
        std::string name = (*it)[1];
        int value = std::stoi((*it)[2], nullptr, 16);
        // An ASSERT, since the value indexes a table of 256 rows just below.
        ASSERT_LT(value, 256) << name;
        EXPECT_TRUE(values.insert(value).second) << "two enumerators for " << value;
        EXPECT_EQ(kOpcodeTableFloat[value].name, name) << "OP_" << name << " = " << value;
    }
    // Every instruction of the input can be named in code.
    for (int op = 0; op < 256; op++) {
        if (kOpcodeTableFloat[op].operandCount >= 0) {
            EXPECT_TRUE(values.count(op)) << kOpcodeTableFloat[op].name << " has no enumerator";
        }
    }
}

TEST(OpcodeTable, VersionSelectsTable) {
    // The version is the major number shifted left by 16 bits plus the minor: 0x2F000F is 47.15
    // and 0x2F0010 is 47.16. 0x2E0010, 46.16, shows that a minor of 16 is not enough by itself.
    EXPECT_EQ(opcodeTableForVersion(0x2F000F), kOpcodeTableBase);
    EXPECT_EQ(opcodeTableForVersion(0x2E0010), kOpcodeTableBase);
    EXPECT_EQ(opcodeTableForVersion(0x2F0010), kOpcodeTableFloat);
    EXPECT_EQ(opcodeTableForVersion(0x2F000F)[OP_pushfloat].operandCount, -1);
    EXPECT_EQ(opcodeTableForVersion(0x2F0010)[OP_pushfloat].operandCount, 1);
}

TEST(OpcodeTable, ReadVarU30) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t value;
        size_t length;
    } cases[] = {
        {{0x00}, 0, 1},
        {{0x7F}, 127, 1},
        {{0x80, 0x01}, 128, 2},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFFu, 5},
        // The fifth byte ends the value whatever it holds; only its low four bits count.
        {{0x80, 0x80, 0x80, 0x80, 0xF4}, 0x40000000u, 5},
        {{0x80, 0x80, 0x80, 0x80, 0x04}, 0x40000000u, 5},
    };
    for (const Case& c : cases) {
        const uint8_t* p = c.bytes.data();
        // readVarU30 moves p past the number, which is how the length is measured: 0x80 0x01 gives
        // 0 + (1 << 7) = 128 and moves it by 2.
        EXPECT_EQ(readVarU30(p), c.value);
        EXPECT_EQ(size_t(p - c.bytes.data()), c.length);
    }
}

TEST(OpcodeTable, DecodeInstructionLengths) {
    // imm8 is the byte after the opcode, whatever it means there: 0x85 for getscopeobject, though
    // its operand decodes to 133, and 0 when nothing follows. The three bytes of a jump are
    // sign-extended, so FC FF FF is -4. For lookupswitch the length ends with the case count and
    // leaves out the case offsets.
    struct Case {
        std::vector<uint8_t> bytes;
        size_t length;
        uint32_t operand1;
        uint32_t operand2;
        uint8_t imm8;
    } cases[] = {
        {{OP_pushbyte, 0xFE}, 2, 0, 0, 0xFE},
        {{OP_debug, 1, 0x81, 0x01, 7, 0x05}, 6, 129, 7, 1},
        {{OP_getscopeobject, 0x85, 0x01}, 3, 133, 0, 0x85},
        {{OP_jump, 0xFC, 0xFF, 0xFF}, 4, uint32_t(-4), 0, 0xFC},
        {{OP_callproperty, 0x81, 0x01, 0x03}, 4, 129, 3, 0x81},
        {{OP_lookupswitch, 1, 0, 0, 2}, 5, 1, 2, 1},
        {{OP_getlocal0}, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        DecodedInstruction d;
        const uint8_t* end = decodeInstruction(c.bytes.data(), d);
        EXPECT_EQ(size_t(end - c.bytes.data()), c.length) << int(c.bytes[0]);
        EXPECT_EQ(d.operand1, c.operand1) << int(c.bytes[0]);
        EXPECT_EQ(d.operand2, c.operand2) << int(c.bytes[0]);
        EXPECT_EQ(d.imm8, c.imm8) << int(c.bytes[0]);
        // The bounded decoder agrees when everything is there, and refuses every truncation.
        DecodedInstruction e;
        EXPECT_EQ(decodeInstruction(c.bytes.data(), c.bytes.data() + c.bytes.size(), e), end);
        for (size_t cut = 0; cut < c.length; cut++)
            EXPECT_EQ(decodeInstruction(c.bytes.data(), c.bytes.data() + cut, e), nullptr)
                << int(c.bytes[0]) << " cut " << cut;
    }
}

} // namespace
} // namespace tuvo
