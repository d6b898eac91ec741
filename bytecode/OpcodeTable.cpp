// The opcode tables, rows indexed by opcode value, made from Opcodes.def.

#include "bytecode/OpcodeTable.h"

#include <array>
#include <cstddef>
#include <utility>

namespace tuvo {

namespace {

// Two tables of 256 opcode rows are built at compile time, then used to decode instructions and
// work out their stack effect. Opcodes.def supplies the rows through the OPCODE macro, and an
// operandCount of -1 marks a row that is no instruction. decode looks up the operand count and
// reads the operands; stackEffectOf combines a row with such operands. Decoding comes in a form
// that checks an end pointer and one that trusts the bytes to be complete.
enum class OpcodeVersions : uint8_t { Every, Float };

struct HexNames {
    char text[256][5];
};

constexpr HexNames makeHexNames() {
    HexNames names{};
    const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 256; i++) {
        names.text[i][0] = '0';
        names.text[i][1] = 'x';
        // The high four bits come first: 167 gives 10 and 7, so "0xA7".
        names.text[i][2] = digits[i >> 4];
        names.text[i][3] = digits[i & 15];
        names.text[i][4] = 0;
    }
    return names;
}

// Has static lifetime because the table rows keep pointers into it.
constexpr HexNames kHexNames = makeHexNames();

// The table of the instructions of `enabled` (Every: without the float
// ones). A float row in a table without float is no instruction; its name
// says what it would be.
constexpr std::array<OpcodeDescriptor, 256> makeTable(OpcodeVersions enabled) {
    std::array<OpcodeDescriptor, 256> table{};
    // Every row starts as no instruction, named by its hex value, so opcodes the list leaves out
    // still have a usable row.
    for (std::size_t i = 0; i < 256; i++)
        table[i] = {-1, 0, 0, StackCount::None, 0, 0, InstructionFlow::Next, kHexNames.text[i]};
// Each entry of the list becomes one if/else statement here that overwrites the default row.
#define OPCODE(value, name, operands, canThrow, pops, counted, pushes, scope, flow, versions)                 \
    if (OpcodeVersions::versions == OpcodeVersions::Every || enabled == OpcodeVersions::Float)             \
        table[value] = {operands, canThrow, pops, StackCount::counted, pushes, scope, InstructionFlow::flow, \
                        #name};                                                                            \
    else                                                                                                   \
        table[value] = {-1, 0, 0, StackCount::None, 0, 0, InstructionFlow::Next, "DISABLED_" #name};
#include "bytecode/Opcodes.def"
#undef OPCODE
    return table;
}

constexpr std::array<OpcodeDescriptor, 256> kBaseTable = makeTable(OpcodeVersions::Every);
constexpr std::array<OpcodeDescriptor, 256> kFloatTable = makeTable(OpcodeVersions::Float);

// No body holds this many values; counts at or above it are refused before
// they are added up.
constexpr uint32_t kCountLimit = 0x10000000u;

}  // namespace

const OpcodeDescriptor* const kOpcodeTableBase = kBaseTable.data();
const OpcodeDescriptor* const kOpcodeTableFloat = kFloatTable.data();

// Adds the row's fixed pops to a count taken from the operands or from nameParts. When it returns
// false, out is left unchanged.
bool stackEffectOf(const OpcodeDescriptor& d, uint32_t operand1, uint32_t operand2, int32_t nameParts,
                   StackEffect& out) {
    if (d.operandCount < 0)
        return false;
    int32_t counted = 0;
    switch (d.counted) {
    case StackCount::None: break;
    case StackCount::Name: counted = nameParts; break;
    case StackCount::Operand1:
        if (operand1 >= kCountLimit)
            return false;
        counted = int32_t(operand1);
        break;
    case StackCount::Operand2:
        if (operand2 >= kCountLimit)
            return false;
        counted = int32_t(operand2);
        break;
    case StackCount::Operand2Name:
        if (operand2 >= kCountLimit)
            return false;
        counted = int32_t(operand2) + nameParts;
        break;
    case StackCount::Pairs1:
        if (operand1 >= kCountLimit)
            return false;
        // A pair is two values, so operand1 = 3 adds 6 pops. The limit also keeps the doubling
        // within int32_t.
        counted = 2 * int32_t(operand1);
        break;
    }
    out.pops = d.pops + counted;
    out.pushes = d.pushes;
    return true;
}

// Reads seven bits per byte, lowest first, and moves pos past them. It checks no end, so the
// caller must know that the bytes are there. 0xAC 0x02 gives 0x2C + (2 << 7) = 300.
uint32_t readVarU30(const uint8_t*& pos) {
    const uint8_t* p = pos;
    uint32_t result = p[0];
    if (!(result & 0x80)) {
        pos = p + 1;
        return result;
    }
    result = (result & 0x7F) | (uint32_t(p[1]) << 7);
    // Shifted by 7, the second byte has its continuation bit at 0x4000. The third byte starts at
    // that same bit, so the mask must clear it first.
    if (!(result & 0x4000)) {
        pos = p + 2;
        return result;
    }
    result = (result & 0x3FFF) | (uint32_t(p[2]) << 14);
    if (!(result & 0x200000)) {
        pos = p + 3;
        return result;
    }
    result = (result & 0x1FFFFF) | (uint32_t(p[3]) << 21);
    if (!(result & 0x10000000)) {
        pos = p + 4;
        return result;
    }
    // Only four bits of the fifth byte still fit into 32; the rest, its continuation bit included,
    // is dropped.
    result = (result & 0x0FFFFFFF) | (uint32_t(p[4] & 0x0F) << 28);
    pos = p + 5;
    return result;
}

namespace {

// Length of the u30 at p, looking no further than end; 0 when it does not end there.
int boundedU30Length(const uint8_t* p, const uint8_t* end) {
    // Must agree with readVarU30 on the length: the fifth byte ends the number whatever its top
    // bit says.
    for (int i = 0; i < 5; i++) {
        if (p + i >= end)
            return 0;
        if (i == 4 || !(p[i] & 0x80))
            return i + 1;
    }
    return 0;
}

int32_t readS24(const uint8_t* p) {
    int32_t v = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
    // Moving bit 23 up to the sign bit and back extends the sign: FE FF FF gives -2.
    return (v << 8) >> 8;
}

// Returns the position after the instruction, or nullptr if it would run past end; out may then be
// partly filled. With Bounded false the checks drop out and end is not used.
template <bool Bounded>
const uint8_t* decode(const uint8_t* pc, const uint8_t* end, DecodedInstruction& out) {
    if (Bounded && pc >= end)
        return nullptr;
    uint8_t op = *pc++;
    out.opcode = op;
    out.operand1 = out.operand2 = out.operand3 = 0;
    out.imm8 = 0;
    // The float table is a superset, so float opcodes are decoded with their operands as well. An
    // unknown opcode counts as having none and takes one byte.
    int count = kOpcodeTableFloat[op].operandCount;
    if (count < 0)
        count = 0;
    if (count > 0) {
        if (Bounded && pc >= end)
            return nullptr;
        out.imm8 = *pc;
    }
    // The byte already copied to imm8 is consumed here, so operandCount covers only the operands
    // after it.
    if (op == OP_debug || op == OP_pushbyte) {
        pc++;
        count--;
    }
    out.operandCount = count;
    auto u30 = [&](uint32_t& dst) -> bool {
        if (Bounded && boundedU30Length(pc, end) == 0)
            return false;
        dst = readVarU30(pc);
        return true;
    };
    if (count > 0) {
        if (isBranchOpcode(op)) {
            if (Bounded && end - pc < 3)
                return nullptr;
            // The signed offset sits in an unsigned field, so -2 is stored as 0xFFFFFFFE and has
            // to be cast back by the reader.
            out.operand1 = uint32_t(readS24(pc));
            pc += 3;
        } else if (!u30(out.operand1)) {
            return nullptr;
        }
        if (op == OP_debug) {
            if (Bounded && pc >= end)
                return nullptr;
            out.operand2 = *pc++;
            if (!u30(out.operand3))
                return nullptr;
        } else if (count == 2) {
            if (!u30(out.operand2))
                return nullptr;
        }
    }
    return pc;
}

} // namespace

const uint8_t* decodeInstruction(const uint8_t* pc, DecodedInstruction& out) {
    return decode<false>(pc, nullptr, out);
}

const uint8_t* decodeInstruction(const uint8_t* pc, const uint8_t* end, DecodedInstruction& out) {
    return decode<true>(pc, end, out);
}

} // namespace tuvo
