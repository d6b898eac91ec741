#pragma once
// The TrueType instruction set: one row per instruction, the one list the
// hinting interpreter dispatches by and the tests check against fontTools'
// table. An instruction may span several opcodes; its low bits then choose
// a variant (MDRP's five flag bits, SVTCA's axis).

#include <cstdint>

namespace tuvo {

// How the interpreter groups the instructions, one routine per family.
enum class TrueTypeInstructionFamily : uint8_t {
    Undefined,      // no instruction: a font's own definition (IDEF) or an error
    GraphicsState,  // vectors, reference points, zones, rounding and the other settings
    Stack,          // pushes, stack shuffling, arithmetic, logic and comparisons
    ControlFlow,    // conditionals, jumps, function and instruction definitions and calls
    Storage,        // storage area, control value table, measurements and queries
    PointMove,      // moves of single points to distances, positions and each other
    PointShift,     // moves of many points: shifts, interpolation and deltas
};

// X(name, first opcode, opcodes spanned, family)
#define TUVO_TRUETYPE_INSTRUCTIONS(X)          \
    X(SVTCA, 0x00, 2, GraphicsState)           \
    X(SPVTCA, 0x02, 2, GraphicsState)          \
    X(SFVTCA, 0x04, 2, GraphicsState)          \
    X(SPVTL, 0x06, 2, GraphicsState)           \
    X(SFVTL, 0x08, 2, GraphicsState)           \
    X(SPVFS, 0x0A, 1, GraphicsState)           \
    X(SFVFS, 0x0B, 1, GraphicsState)           \
    X(GPV, 0x0C, 1, GraphicsState)             \
    X(GFV, 0x0D, 1, GraphicsState)             \
    X(SFVTPV, 0x0E, 1, GraphicsState)          \
    X(ISECT, 0x0F, 1, PointMove)               \
    X(SRP0, 0x10, 1, GraphicsState)            \
    X(SRP1, 0x11, 1, GraphicsState)            \
    X(SRP2, 0x12, 1, GraphicsState)            \
    X(SZP0, 0x13, 1, GraphicsState)            \
    X(SZP1, 0x14, 1, GraphicsState)            \
    X(SZP2, 0x15, 1, GraphicsState)            \
    X(SZPS, 0x16, 1, GraphicsState)            \
    X(SLOOP, 0x17, 1, GraphicsState)           \
    X(RTG, 0x18, 1, GraphicsState)             \
    X(RTHG, 0x19, 1, GraphicsState)            \
    X(SMD, 0x1A, 1, GraphicsState)             \
    X(ELSE, 0x1B, 1, ControlFlow)              \
    X(JMPR, 0x1C, 1, ControlFlow)              \
    X(SCVTCI, 0x1D, 1, GraphicsState)          \
    X(SSWCI, 0x1E, 1, GraphicsState)           \
    X(SSW, 0x1F, 1, GraphicsState)             \
    X(DUP, 0x20, 1, Stack)                     \
    X(POP, 0x21, 1, Stack)                     \
    X(CLEAR, 0x22, 1, Stack)                   \
    X(SWAP, 0x23, 1, Stack)                    \
    X(DEPTH, 0x24, 1, Stack)                   \
    X(CINDEX, 0x25, 1, Stack)                  \
    X(MINDEX, 0x26, 1, Stack)                  \
    X(ALIGNPTS, 0x27, 1, PointMove)            \
    X(UTP, 0x29, 1, PointMove)                 \
    X(LOOPCALL, 0x2A, 1, ControlFlow)          \
    X(CALL, 0x2B, 1, ControlFlow)              \
    X(FDEF, 0x2C, 1, ControlFlow)              \
    X(ENDF, 0x2D, 1, ControlFlow)              \
    X(MDAP, 0x2E, 2, PointMove)                \
    X(IUP, 0x30, 2, PointShift)                \
    X(SHP, 0x32, 2, PointShift)                \
    X(SHC, 0x34, 2, PointShift)                \
    X(SHZ, 0x36, 2, PointShift)                \
    X(SHPIX, 0x38, 1, PointShift)              \
    X(IP, 0x39, 1, PointShift)                 \
    X(MSIRP, 0x3A, 2, PointMove)               \
    X(ALIGNRP, 0x3C, 1, PointMove)             \
    X(RTDG, 0x3D, 1, GraphicsState)            \
    X(MIAP, 0x3E, 2, PointMove)                \
    X(NPUSHB, 0x40, 1, Stack)                  \
    X(NPUSHW, 0x41, 1, Stack)                  \
    X(WS, 0x42, 1, Storage)                    \
    X(RS, 0x43, 1, Storage)                    \
    X(WCVTP, 0x44, 1, Storage)                 \
    X(RCVT, 0x45, 1, Storage)                  \
    X(GC, 0x46, 2, Storage)                    \
    X(SCFS, 0x48, 1, PointMove)                \
    X(MD, 0x49, 2, Storage)                    \
    X(MPPEM, 0x4B, 1, Storage)                 \
    X(MPS, 0x4C, 1, Storage)                   \
    X(FLIPON, 0x4D, 1, GraphicsState)          \
    X(FLIPOFF, 0x4E, 1, GraphicsState)         \
    X(DEBUG, 0x4F, 1, Stack)                   \
    X(LT, 0x50, 1, Stack)                      \
    X(LTEQ, 0x51, 1, Stack)                    \
    X(GT, 0x52, 1, Stack)                      \
    X(GTEQ, 0x53, 1, Stack)                    \
    X(EQ, 0x54, 1, Stack)                      \
    X(NEQ, 0x55, 1, Stack)                     \
    X(ODD, 0x56, 1, Stack)                     \
    X(EVEN, 0x57, 1, Stack)                    \
    X(IF, 0x58, 1, ControlFlow)                \
    X(EIF, 0x59, 1, ControlFlow)               \
    X(AND, 0x5A, 1, Stack)                     \
    X(OR, 0x5B, 1, Stack)                      \
    X(NOT, 0x5C, 1, Stack)                     \
    X(DELTAP1, 0x5D, 1, PointShift)            \
    X(SDB, 0x5E, 1, GraphicsState)             \
    X(SDS, 0x5F, 1, GraphicsState)             \
    X(ADD, 0x60, 1, Stack)                     \
    X(SUB, 0x61, 1, Stack)                     \
    X(DIV, 0x62, 1, Stack)                     \
    X(MUL, 0x63, 1, Stack)                     \
    X(ABS, 0x64, 1, Stack)                     \
    X(NEG, 0x65, 1, Stack)                     \
    X(FLOOR, 0x66, 1, Stack)                   \
    X(CEILING, 0x67, 1, Stack)                 \
    X(ROUND, 0x68, 4, Stack)                   \
    X(NROUND, 0x6C, 4, Stack)                  \
    X(WCVTF, 0x70, 1, Storage)                 \
    X(DELTAP2, 0x71, 1, PointShift)            \
    X(DELTAP3, 0x72, 1, PointShift)            \
    X(DELTAC1, 0x73, 1, Storage)               \
    X(DELTAC2, 0x74, 1, Storage)               \
    X(DELTAC3, 0x75, 1, Storage)               \
    X(SROUND, 0x76, 1, GraphicsState)          \
    X(S45ROUND, 0x77, 1, GraphicsState)        \
    X(JROT, 0x78, 1, ControlFlow)              \
    X(JROF, 0x79, 1, ControlFlow)              \
    X(ROFF, 0x7A, 1, GraphicsState)            \
    X(RUTG, 0x7C, 1, GraphicsState)            \
    X(RDTG, 0x7D, 1, GraphicsState)            \
    X(SANGW, 0x7E, 1, GraphicsState)           \
    X(AA, 0x7F, 1, GraphicsState)              \
    X(FLIPPT, 0x80, 1, PointMove)              \
    X(FLIPRGON, 0x81, 1, PointMove)            \
    X(FLIPRGOFF, 0x82, 1, PointMove)           \
    X(SCANCTRL, 0x85, 1, GraphicsState)        \
    X(SDPVTL, 0x86, 2, GraphicsState)          \
    X(GETINFO, 0x88, 1, Storage)               \
    X(IDEF, 0x89, 1, ControlFlow)              \
    X(ROLL, 0x8A, 1, Stack)                    \
    X(MAX, 0x8B, 1, Stack)                     \
    X(MIN, 0x8C, 1, Stack)                     \
    X(SCANTYPE, 0x8D, 1, GraphicsState)        \
    X(INSTCTRL, 0x8E, 1, GraphicsState)        \
    X(PUSHB, 0xB0, 8, Stack)                   \
    X(PUSHW, 0xB8, 8, Stack)                   \
    X(MDRP, 0xC0, 32, PointMove)               \
    X(MIRP, 0xE0, 32, PointMove)

// The first opcode of each instruction: kOpMDRP is 0xC0, and MDRP's
// variants are kOpMDRP + flags.
enum TrueTypeOpcode : uint8_t {
#define TUVO_TRUETYPE_OPCODE(name, first, count, family) kOp##name = first,
    TUVO_TRUETYPE_INSTRUCTIONS(TUVO_TRUETYPE_OPCODE)
#undef TUVO_TRUETYPE_OPCODE
};

// What the list says of one opcode value.
struct TrueTypeInstructionInfo {
    const char* name;  // null for an opcode that is no instruction
    uint8_t first;     // the instruction's first opcode (the value itself when undefined)
    TrueTypeInstructionFamily family;
};

// The list as a table by opcode value, made at compile time; inline, so
// that the interpreter's dispatch reads it without a call.
struct TrueTypeInstructionTable {
    TrueTypeInstructionInfo rows[256];
    constexpr TrueTypeInstructionTable() : rows() {
        for (int op = 0; op < 256; op++) rows[op] = {nullptr, uint8_t(op), TrueTypeInstructionFamily::Undefined};
#define TUVO_TRUETYPE_ROW(name, first, count, family) \
    for (int i = 0; i < (count); i++) rows[(first) + i] = {#name, uint8_t(first), TrueTypeInstructionFamily::family};
        TUVO_TRUETYPE_INSTRUCTIONS(TUVO_TRUETYPE_ROW)
#undef TUVO_TRUETYPE_ROW
    }
};

inline constexpr TrueTypeInstructionTable kTrueTypeInstructionTable;

inline const TrueTypeInstructionInfo& trueTypeInstruction(uint8_t opcode) {
    return kTrueTypeInstructionTable.rows[opcode];
}

}  // namespace tuvo
