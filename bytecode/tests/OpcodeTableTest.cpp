/*
 * Checks the two opcode tables, the stack-effect arithmetic and the byte decoders against
 * hand-written expectations. The table tests compare the base and float tables with each other and
 * with the text of the instruction list, whose path comes from testDataPath. The later tests run
 * small case arrays through stackEffectOf, readVarU30 and both forms of decodeInstruction. No test
 * leaves state for another, so they can run in any order.
 */
#include "bytecode/OpcodeTable.h"
#include "tools/tests/TestData.h"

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

// In the base table a float row has operand count -1 and its float-table name behind a DISABLED_
// prefix. The other rows are compared by operand count and name alone.
TEST(OpcodeTable, TablesDifferOnlyInTheSevenFloatRows) {
    const uint8_t floatOps[] = {0x0A, 0x0B, 0x22, 0x54, 0x79, 0x7A, 0x7B};
    int differing = 0;
    for (int op = 0; op < 256; op++) {
        bool isFloat = std::find(std::begin(floatOps), std::end(floatOps), op) != std::end(floatOps);
        const OpcodeDescriptor& b = kOpcodeTableBase[op];
        const OpcodeDescriptor& f = kOpcodeTableFloat[op];
        if (isFloat) {
            EXPECT_EQ(b.operandCount, -1) << op;
            EXPECT_GE(f.operandCount, 0) << op;
            EXPECT_EQ(std::string("DISABLED_") + f.name, b.name);
            differing++;
        } else {
            EXPECT_EQ(b.operandCount, f.operandCount) << op;
            EXPECT_STREQ(b.name, f.name) << op;
        }
    }
    // Counts the listed values the loop met, so a value entered twice in floatOps would bring this
    // below 7.
    EXPECT_EQ(differing, 7);
}

// The enum and the tables are made from one list; reading the list back
// checks what the compiler would not: every row has its own value and name
// (a second row for a value would silently replace the first in the table),
// and each row reaches the table under its name and operand count.
TEST(OpcodeTable, EveryListedRowHasItsOwnValueAndName) {
    const std::string list = test::testDataPath("TUVO_OPCODE_LIST");
    std::ifstream in(list);
    // Stops here with the path in the message; going on would report every instruction as having
    // no row.
    ASSERT_TRUE(in) << list;
    // Takes only lines that begin with OPCODE( and have two upper-case hex digits. The groups are
    // the value, the name and the operand count, which may be negative.
    std::regex row(R"(^OPCODE\((0x[0-9A-F]{2}),\s*(\w+),\s*(-?\d+),)");
    std::set<int> values;
    std::set<std::string> names;
    int previous = -1;
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, row))
            continue;
        // Base 16 accepts the 0x prefix, so "0x1B" gives 27.
        int value = std::stoi(m[1], nullptr, 16);
        std::string name = m[2];
        int operands = std::stoi(m[3]);
        // Starting previous at -1 lets opcode 0 come first. The comparison is strict, so a
        // repeated value fails here as well as at the insert.
        EXPECT_GT(value, previous) << name << ": rows are in opcode order";
        previous = value;
        EXPECT_TRUE(values.insert(value).second) << "two rows for " << value;
        EXPECT_TRUE(names.insert(name).second) << "two rows named " << name;
        EXPECT_EQ(kOpcodeTableFloat[value].name, name);
        EXPECT_EQ(kOpcodeTableFloat[value].operandCount, operands) << name;
    }
    // A floor that fails if the pattern stops matching the list's layout, when the checks inside
    // the loop would hardly run.
    EXPECT_GT(values.size(), 150u);
    // Every instruction of the input has a row (and so an enumerator).
    for (int op = 0; op < 256; op++) {
        // Values with count -1 may be absent from the list; only real instructions need a row.
        if (kOpcodeTableFloat[op].operandCount >= 0) {
            EXPECT_TRUE(values.count(op)) << kOpcodeTableFloat[op].name << " has no row";
        }
    }
}

// The stack effects of the list, against what the instructions do: a
// table of instructions with operands whose effect is known.
TEST(OpcodeTable, StackEffectsCountOperandsAndRuntimeNames) {
    // Pops add the fixed count, the counted arguments and the run-time name parts. For
    // callproperty with 3 arguments and 2 name parts that is 1 + 3 + 2 = 6; newobject with 3 pairs
    // takes 6. callmethod and call are given nameParts 2 to show that rows without a name ignore
    // it.
    struct Case {
        uint8_t op;
        uint32_t operand1, operand2;
        int32_t nameParts;
        int32_t pops, pushes;
    } cases[] = {
        {OP_pushbyte, 7, 0, 0, 0, 1},
        {OP_dup, 0, 0, 0, 1, 2},
        {OP_swap, 0, 0, 0, 2, 2},
        {OP_getproperty, 5, 0, 0, 1, 1},
        {OP_getproperty, 5, 0, 2, 3, 1},
        {OP_setproperty, 5, 0, 1, 3, 0},
        {OP_findpropstrict, 5, 0, 1, 1, 1},
        {OP_callproperty, 5, 3, 0, 4, 1},
        {OP_callproperty, 5, 3, 2, 6, 1},
        {OP_callpropvoid, 5, 2, 1, 4, 0},
        {OP_callmethod, 9, 2, 2, 3, 1},  // a dispatch id, no name
        {OP_call, 2, 0, 2, 4, 1},
        {OP_construct, 2, 0, 0, 3, 1},
        {OP_constructsuper, 1, 0, 0, 2, 0},
        {OP_newobject, 3, 0, 0, 6, 1},
        {OP_newarray, 4, 0, 0, 4, 1},
        {OP_iftrue, 12, 0, 0, 1, 0},
        {OP_ifstrictne, 12, 0, 0, 2, 0},
        {OP_lookupswitch, 0, 2, 0, 1, 0},
        {OP_returnvalue, 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        StackEffect e;
        // A refused row ends the test, since e would hold no effect worth comparing.
        ASSERT_TRUE(stackEffectOf(kOpcodeTableFloat[c.op], c.operand1, c.operand2, c.nameParts, e))
            << kOpcodeTableFloat[c.op].name;
        EXPECT_EQ(e.pops, c.pops) << kOpcodeTableFloat[c.op].name;
        EXPECT_EQ(e.pushes, c.pushes) << kOpcodeTableFloat[c.op].name;
    }
    StackEffect e;
    // 0x10000000 is 2^28, the first count refused. newobject has its count in operand 1 and
    // callproperty in operand 2, so both places are tried.
    EXPECT_FALSE(stackEffectOf(kOpcodeTableFloat[OP_newobject], 0x10000000u, 0, 0, e));
    EXPECT_FALSE(stackEffectOf(kOpcodeTableFloat[OP_callproperty], 1, 0x10000000u, 0, e));
    // Refused because the base row is no instruction, however small the operand.
    EXPECT_FALSE(stackEffectOf(kOpcodeTableBase[OP_pushfloat], 1, 0, 0, e));
    EXPECT_EQ(kOpcodeTableFloat[OP_pushscope].scopeChange, 1);
    EXPECT_EQ(kOpcodeTableFloat[OP_popscope].scopeChange, -1);
    EXPECT_FALSE(fallsThrough(kOpcodeTableFloat[OP_jump].flow));
    EXPECT_FALSE(fallsThrough(kOpcodeTableFloat[OP_lookupswitch].flow));
    EXPECT_TRUE(fallsThrough(kOpcodeTableFloat[OP_iffalse].flow));
    EXPECT_FALSE(fallsThrough(kOpcodeTableFloat[OP_throw].flow));
}

TEST(OpcodeTable, VersionSelectsTable) {
    // 0x2F000F is 47 * 65536 + 15, the last word that still selects the base table.
    EXPECT_EQ(opcodeTableForVersion(0x2F000F), kOpcodeTableBase);
    // Version 46.16 has a minor above 15 but a smaller whole word, so the major part decides.
    EXPECT_EQ(opcodeTableForVersion(0x2E0010), kOpcodeTableBase);
    EXPECT_EQ(opcodeTableForVersion(0x2F0010), kOpcodeTableFloat);
    EXPECT_EQ(opcodeTableForVersion(0x2F000F)[OP_pushfloat].operandCount, -1);
    EXPECT_EQ(opcodeTableForVersion(0x2F0010)[OP_pushfloat].operandCount, 1);
}

// Each byte gives seven bits, low group first: 0x80 0x01 is 0 + (1 << 7) = 128. In the fifth byte
// 0xF4 keeps only 4, and 4 << 28 is 0x40000000. Results may use all 32 bits, as the 0xFFFFFFFF
// case shows.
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
        // The reader advances the pointer it is given, so p is a separate copy and its distance
        // from the start is the encoded length.
        const uint8_t* p = c.bytes.data();
        EXPECT_EQ(readVarU30(p), c.value);
        EXPECT_EQ(size_t(p - c.bytes.data()), c.length);
    }
}

TEST(OpcodeTable, DecodeInstructionLengths) {
    // imm8 is the raw byte after the opcode even when a longer operand starts there:
    // getscopeobject with 0x85 0x01 has imm8 0x85 and operand1 5 + 128 = 133. The jump offset FC
    // FF FF is low byte first and sign-extends to -4. lookupswitch ends after its case count, so
    // its length of 5 leaves out the case offsets.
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
        // Left uninitialized, so the fields expected to be 0, as for getlocal0, must be written by
        // the decoder itself.
        DecodedInstruction d;
        const uint8_t* end = decodeInstruction(c.bytes.data(), d);
        EXPECT_EQ(size_t(end - c.bytes.data()), c.length) << int(c.bytes[0]);
        EXPECT_EQ(d.operand1, c.operand1) << int(c.bytes[0]);
        EXPECT_EQ(d.operand2, c.operand2) << int(c.bytes[0]);
        EXPECT_EQ(d.imm8, c.imm8) << int(c.bytes[0]);
        // The bounded decoder agrees when everything is there, and refuses every truncation.
        DecodedInstruction e;
        EXPECT_EQ(decodeInstruction(c.bytes.data(), c.bytes.data() + c.bytes.size(), e), end);
        // Cut 0 is an empty range, where not even the opcode may be read.
        for (size_t cut = 0; cut < c.length; cut++)
            EXPECT_EQ(decodeInstruction(c.bytes.data(), c.bytes.data() + cut, e), nullptr)
                << int(c.bytes[0]) << " cut " << cut;
    }
}

} // namespace
} // namespace tuvo
