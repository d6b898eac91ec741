// The KGAL shader byte code: a 7-byte header (magic 0xA0, a 32-bit
// version, the type identifier 0xA1, the shader type) followed by 24-byte
// tokens (opcode, destination, two sources), all little-endian. This file
// holds the layout, the register and opcode tables and the decoding of
// operands; the validator, the normalizer and the translators read tokens
// only through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tuvo {

constexpr uint8_t kKgalMagic = 0xA0;
constexpr uint8_t kKgalTypeIdentifier = 0xA1;
constexpr size_t kKgalHeaderBytes = 7;
constexpr size_t kKgalTokenBytes = 24;
constexpr uint32_t kKgalHighestVersion = 4;

enum KgalShaderType : uint8_t { kKgalVertex = 0, kKgalFragment = 1 };

enum KgalRegisterType : uint8_t {
    kKgalAttribute = 0,
    kKgalConstant = 1,
    kKgalTemporary = 2,
    kKgalOutput = 3,
    kKgalVarying = 4,
    kKgalSampler = 5,
    kKgalDepthOutput = 6,
    kKgalInstanceId = 7,
    // Only in the normalizer's output:
    kKgalLiteral = 17,
    kKgalInternalTemporary = 18,
    kKgalInlineTemporary = 19,
    kKgalIndexRegister = 22,
};

enum KgalOpcode : uint32_t {
    kKgalMov = 0, kKgalAdd, kKgalSub, kKgalMul, kKgalDiv, kKgalRcp, kKgalMin, kKgalMax, kKgalFrc, kKgalSqt,
    kKgalRsq, kKgalPow, kKgalLog, kKgalExp, kKgalNrm, kKgalSin, kKgalCos, kKgalCrs, kKgalDp3, kKgalDp4,
    kKgalAbs, kKgalNeg, kKgalSat, kKgalM33, kKgalM44, kKgalM43, kKgalDdx, kKgalDdy, kKgalIfe, kKgalIne,
    kKgalIfg, kKgalIfl, kKgalEls, kKgalEif, kKgalTed = 38, kKgalKil = 39, kKgalTex = 40, kKgalSge = 41,
    kKgalSlt = 42, kKgalSgn = 43, kKgalSeq = 44, kKgalSne = 45, kKgalTld = 46,
    kKgalOpcodeCount = 47,
};

// Operand kinds as bit sets.
enum KgalOperandKind : uint8_t {
    kKgalOperandNone = 0,
    kKgalOperandScalar = 0x01,
    kKgalOperandRegister = 0x02,
    kKgalOperandSampler = 0x08,
    kKgalOperandThreeRows = 0x10,
    kKgalOperandFourRows = 0x20,
    kKgalOperandNoIndirect = 0x40,
};

// Rules of an opcode.
enum KgalOpcodeRule : uint16_t {
    kKgalLevel2 = 0x01,         // refused on the limits rows 0 and 1
    kKgalNoDestination = 0x02,  // the destination must be all zero
    kKgalMaskXyz = 0x04,        // the write mask must be exactly xyz
    kKgalSource2Xyzw = 0x08,    // source 2 must not be swizzled
    kKgalFragmentOnly = 0x10,
    kKgalVertexOnly = 0x20,
    kKgalOpensBlock = 0x40,
    kKgalClosesBlock = 0x80,
    kKgalNotImplemented = 0x100,
};

struct KgalOpcodeInfo {
    const char* name;
    uint8_t source1;
    uint8_t source2;
    uint16_t rules;
};

// The row of an opcode below kKgalOpcodeCount.
const KgalOpcodeInfo& kgalOpcodeInfo(uint32_t opcode);

inline uint32_t kgalRead32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t kgalRead64(const uint8_t* p) { return uint64_t(kgalRead32(p)) | uint64_t(kgalRead32(p + 4)) << 32; }
inline void kgalWrite32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void kgalWrite64(uint8_t* p, uint64_t v) {
    kgalWrite32(p, uint32_t(v));
    kgalWrite32(p + 4, uint32_t(v >> 32));
}

struct KgalDestination {
    uint16_t number = 0;
    uint8_t mask = 0;  // bit 0 x .. bit 3 w
    uint8_t type = 0;

    static KgalDestination decode(uint32_t word) {
        return {uint16_t(word), uint8_t(word >> 16), uint8_t(word >> 24)};
    }
    uint32_t encode() const { return uint32_t(number) | uint32_t(mask) << 16 | uint32_t(type) << 24; }
    bool operator==(const KgalDestination&) const = default;
};

constexpr uint8_t kKgalIndirectFlag = 0x80;
constexpr uint8_t kKgalSwizzleXyzw = 0xE4;

// A source in register form.
struct KgalSource {
    uint16_t number = 0;
    int8_t offset = 0;
    uint8_t swizzle = kKgalSwizzleXyzw;
    uint8_t type = 0;
    uint8_t indexType = 0;
    uint8_t indexSelect = 0;
    uint8_t flags = 0;

    static KgalSource decode(uint64_t v) {
        KgalSource s;
        s.number = uint16_t(v);
        s.offset = int8_t(uint8_t(v >> 16));
        s.swizzle = uint8_t(v >> 24);
        s.type = uint8_t(v >> 32);
        s.indexType = uint8_t(v >> 40);
        s.indexSelect = uint8_t(v >> 48);
        s.flags = uint8_t(v >> 56);
        return s;
    }
    uint64_t encode() const {
        return uint64_t(number) | uint64_t(uint8_t(offset)) << 16 | uint64_t(swizzle) << 24 | uint64_t(type) << 32 |
               uint64_t(indexType) << 40 | uint64_t(indexSelect) << 48 | uint64_t(flags) << 56;
    }
    bool indirect() const { return (flags & kKgalIndirectFlag) != 0; }
    // The selector (0..3) of component i.
    uint8_t select(int i) const { return (swizzle >> (2 * i)) & 3; }
    // The set of components the swizzle reads.
    uint8_t readMask() const { return uint8_t(1 << select(0) | 1 << select(1) | 1 << select(2) | 1 << select(3)); }
};

// A source in sampler form (register type 5).
struct KgalSamplerOperand {
    uint16_t number = 0;
    int8_t bias = 0;  // eighths
    uint8_t format = 0;
    uint8_t dimension = 0;  // 0 2D, 1 cube
    uint8_t special = 0;    // 4 content may set; 8 the separate-alpha mark
    uint8_t wrap = 0;
    uint8_t mipmap = 0;
    uint8_t filter = 0;

    static KgalSamplerOperand decode(uint64_t v) {
        KgalSamplerOperand s;
        s.number = uint16_t(v);
        s.bias = int8_t(uint8_t(v >> 16));
        s.format = uint8_t((v >> 40) & 15);
        s.dimension = uint8_t((v >> 44) & 15);
        s.special = uint8_t((v >> 48) & 15);
        s.wrap = uint8_t((v >> 52) & 15);
        s.mipmap = uint8_t((v >> 56) & 15);
        s.filter = uint8_t((v >> 60) & 15);
        return s;
    }
    static uint8_t typeOf(uint64_t v) { return uint8_t(v >> 32); }
};

constexpr uint64_t kKgalSamplerSpecialBits = uint64_t(15) << 48;

struct KgalToken {
    uint32_t opcode = 0;
    uint32_t destination = 0;
    uint64_t source1 = 0;
    uint64_t source2 = 0;

    static KgalToken read(const uint8_t* p) {
        return {kgalRead32(p), kgalRead32(p + 4), kgalRead64(p + 8), kgalRead64(p + 16)};
    }
    void write(uint8_t* p) const {
        kgalWrite32(p, opcode);
        kgalWrite32(p + 4, destination);
        kgalWrite64(p + 8, source1);
        kgalWrite64(p + 16, source2);
    }
    KgalDestination dest() const { return KgalDestination::decode(destination); }
    KgalSource src1() const { return KgalSource::decode(source1); }
    KgalSource src2() const { return KgalSource::decode(source2); }
};

// How many whole tokens a program of that length holds.
inline size_t kgalTokenCount(size_t length) {
    return length < kKgalHeaderBytes + kKgalTokenBytes ? 0 : (length - kKgalHeaderBytes) / kKgalTokenBytes;
}
inline uint32_t kgalVersion(const uint8_t* program) { return kgalRead32(program + 1); }
inline uint8_t kgalShaderType(const uint8_t* program) { return program[6]; }

// Number of components of a write mask.
inline int kgalMaskCount(uint8_t mask) { return __builtin_popcount(mask & 15); }

}  // namespace tuvo
