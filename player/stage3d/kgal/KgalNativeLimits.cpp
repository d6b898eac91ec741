/*
 * Measures a KGAL shader against native shader limits by rewriting it as Direct3D 9 tokens, which
 * are only counted and then dropped. For each shader checkKgalNativeLimits has translate normalize
 * the program, emit the native words through Emitter and pass them to countNativeShaderResources;
 * checkNativeShaderLimits then compares the counts with the limits that translate stored beside
 * them. The register helpers and the counter share one bit layout, so a change to how words are
 * packed must be made on both sides. The vertex shader goes first, and its first exceeded limit
 * ends the check before the fragment shader is looked at.
 */
#include "player/stage3d/kgal/KgalNativeLimits.h"

#include <bitset>
#include <cstring>

#include "player/stage3d/kgal/KgalNormalizer.h"

namespace tuvo {

namespace {

// Direct3D 9 opcodes (the published shader token format).
enum NativeOpcode : uint16_t {
    // These values also select the row in slotCost, where an opcode without a row counts as no
    // slots at all.
    kNop = 0, kMov = 1, kAdd = 2, kMad = 4, kMul = 5, kRcp = 6, kRsq = 7, kDp3 = 8, kDp4 = 9, kMin = 10,
    kMax = 11, kSlt = 12, kSge = 13, kExp = 14, kLog = 15, kFrc = 19, kM4x4 = 20, kM4x3 = 21, kM3x3 = 23,
    kDcl = 31, kPow = 32, kCrs = 33, kAbs = 35, kNrm = 36, kSinCos = 37, kIfc = 41, kElse = 42, kEndIf = 43,
    kMova = 46, kTexKill = 65, kTex = 66, kDef = 81, kCmp = 88, kDsx = 91, kDsy = 92, kSetp = 94, kTexLdl = 95,
    kEnd = 0xFFFF,
};

// Register files.
enum NativeRegister : uint8_t {
    // File 3 is the address register in a vertex shader and the texture coordinates in a fragment
    // shader below model 3.
    kTemp = 0, kInput = 1, kConst = 2, kAddrOrTexture = 3, kRastOut = 4, kOutput = 6, kColorOut = 8,
    kDepthOut = 9, kSampler = 10, kPredicate = 19,
};

// A comparison travels in the control bits of the opcode word, from bit 16 up.
enum NativeComparison : uint8_t { kGt = 1, kEq = 2, kGe = 3, kLt = 4, kNe = 5 };

// Set in every operand word built here, so a real destination word is never 0 and 0 can stand for
// no destination.
constexpr uint32_t kParameterBit = 0x80000000u;
constexpr uint32_t kSaturate = 1u << 20;
constexpr uint32_t kRelative = 1u << 13;
constexpr uint8_t kNegate = 1;
constexpr uint8_t kNot = 13;
constexpr uint8_t kUsagePosition = 0, kUsageTexcoord = 5;
// A swizzle has two bits per component, so selector i in all four places is i * 0x55: 2 gives
// 0xAA, zzzz.
constexpr uint8_t kXxxx = 0x00, kYyyy = 0x55, kZzzz = 0xAA, kWwww = 0xFF;

struct SlotCost {
    uint8_t alu, texture;
};

// Slots an instruction takes up, by opcode; declarations and constant definitions cost nothing. A
// 4 x 4 matrix product, for instance, is one instruction but four arithmetic slots.
SlotCost slotCost(uint16_t op) {
    switch (op) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12:
    case 13: case 14: case 15: case 16: case 17: case 19: case 28: case 34: case 35: case 42: case 43: case 44:
    case 46: case 78: case 79: case 80: case 88: case 94:
        return {1, 0};  // NOP .. SETP
    case 18: case 24: case 25: case 29: case 33: case 39: case 89: case 90: case 91: case 92:
        return {2, 0};  // LRP, M3x2, CALL, ENDLOOP, CRS, ENDREP, BEM, DP2ADD, DSX, DSY
    case 21: case 23: case 26: case 27: case 32: case 36: case 38: case 40: case 41: case 45:
        return {3, 0};  // M4x3, M3x3, CALLNZ, LOOP, POW, NRM, REP, IF, IFC, BREAKC
    case 20: case 22:
        return {4, 0};  // M4x4, M3x4
    case 96:
        return {5, 0};  // BREAKP
    case 37:
        return {8, 0};  // SINCOS
    case 64: case 66: case 67:
        return {0, 1};  // TEXCOORD, TEX, TEXBEM
    case 65:
        return {0, 2};  // TEXKILL
    case 93:
        return {0, 3};  // TEXLDD
    case 95:
        return {0, 5};  // TEXLDL
    default:
        if ((op >= 68 && op <= 77) || (op >= 82 && op <= 87))
            return {0, 1};  // texture addressing
        return {0, 0};      // DCL, DEF and the rest
    }
}

// The five bits of the file number are split: the low three go to bits 28 to 30, the high two to
// bits 11 and 12. The sampler file, 10, is 2 + 8, so sampler 0 becomes 0xA0000800. Register
// numbers keep 11 bits, 0 to 2047.
uint32_t registerWord(uint8_t file, uint32_t number) {
    return kParameterBit | (number & 0x7FF) | uint32_t(file & 7) << 28 | uint32_t(file & 0x18) << 8;
}
// Inverse of the split in registerWord: 0xA0000800 gives 2 | 8 = 10 again.
uint8_t fileOf(uint32_t word) { return uint8_t((word >> 28 & 7) | (word >> 8 & 0x18)); }

// A register operand before encoding.
struct Operand {
    uint8_t file = kTemp;
    uint16_t number = 0;
    uint8_t swizzle = kKgalSwizzleXyzw;  // sources
    uint8_t mask = 15;                   // destinations
    uint8_t modifier = 0;
    // The word alone does not complete a relative operand; the address register must follow it as
    // a word of its own.
    bool relative = false;
};

uint32_t destinationWord(const Operand& o, bool saturate = false) {
    return registerWord(o.file, o.number) | uint32_t(o.mask & 15) << 16 | (saturate ? kSaturate : 0);
}
uint32_t sourceWord(const Operand& o) {
    return registerWord(o.file, o.number) | uint32_t(o.swizzle) << 16 | uint32_t(o.modifier & 15) << 24 |
           (o.relative ? kRelative : 0);
}

// Builds the token list of one program.
class Emitter {
public:
    explicit Emitter(std::vector<uint32_t>& words) : words_(words) {}

    // The capacity asked for is a multiple of 32: from 0 it is 33 / 32 * 32 = 32, from 32 it is 65
    // / 32 * 32 = 64.
    void word(uint32_t w) {
        // Grows by at least 32 words at a time.
        if (words_.size() == words_.capacity())
            words_.reserve((1 + words_.capacity() + 32) / 32 * 32);
        words_.push_back(w);
    }
    // An instruction: the opcode word (its length, comparison and predicate
    // bits), then the operand words given.
    void instruction(uint16_t op, std::initializer_list<uint32_t> operands, uint8_t control = 0,
                     bool predicated = false) {
        // The length is the number of operand words after this one, and the counter steps by it. A
        // predicate register must be among the operands and is counted too: a predicated MOV has
        // length 3.
        word(op | uint32_t(control) << 16 | uint32_t(operands.size() & 15) << 24 | (predicated ? 1u << 28 : 0));
        for (uint32_t w : operands)
            word(w);
    }
    // An instruction whose source may be relatively addressed (an extra
    // address-register word after it).
    // Whether the result is clamped to 0..1.
    enum class Saturation { Off, Clamped };
    // A dest of 0 leaves the destination word out, as for ELSE and ENDIF. The words are gathered
    // first because the length in the opcode word depends on them: a MOV from a relative constant
    // has three, the destination, the source and the address register.
    void instruction(uint16_t op, uint32_t dest, const Operand* sources, int count,
                     Saturation saturation = Saturation::Off) {
        std::vector<uint32_t> ops;
        if (dest)
            ops.push_back(dest | (saturation == Saturation::Clamped ? kSaturate : 0));
        for (int i = 0; i < count; ++i) {
            ops.push_back(sourceWord(sources[i]));
            if (sources[i].relative)
                ops.push_back(registerWord(kAddrOrTexture, 0) | uint32_t(kXxxx) << 16);
        }
        word(op | uint32_t(ops.size() & 15) << 24);
        for (uint32_t w : ops)
            word(w);
    }
    // A declaration is a usage word followed by the register in destination form with all four
    // components.
    void declare(uint8_t file, uint16_t number, uint32_t usage) {
        instruction(kDcl, {kParameterBit | usage, destinationWord(Operand{file, number})});
    }

private:
    std::vector<uint32_t>& words_;
};

Operand replicated(Operand o, uint8_t swizzle) {
    o.swizzle = swizzle;
    return o;
}

}  // namespace

// Fills in the counts and leaves the limits in the same struct as they are. Registers are counted
// by distinct number, not by highest number: using only temporaries 0 and 7 counts as 2.
void countNativeShaderResources(const std::vector<uint32_t>& tokens, NativeShaderCounts& counts) {
    counts.instructionSlots = counts.aluSlots = counts.textureSlots = 0;
    counts.constants = counts.temporaries = counts.inputs = counts.dependentReads = 0;
    // 2048 bits match the 11-bit register number, so no operand word can index past the end.
    std::bitset<2048> temporaries, constants, inputs, textured;
    // Files other than these three count nowhere, among them the address register, the predicate
    // and the outputs.
    auto note = [&](uint32_t w) {
        uint32_t n = w & 0x7FF;
        switch (fileOf(w)) {
        case kTemp: temporaries.set(n); break;
        case kConst: constants.set(n); break;
        case kInput: inputs.set(n); break;
        default: break;
        }
    };
    // Starts at 1 because word 0 is the version, and ends at the end word or the end of the list.
    for (size_t i = 1; i < tokens.size() && tokens[i] != kEnd;) {
        uint32_t t = tokens[i];
        uint16_t op = uint16_t(t);
        size_t length = t >> 24 & 15;
        const uint32_t* operands = tokens.data() + i + 1;
        // Checked before any operand is read: an instruction whose length runs past the list ends
        // the walk, and what was counted so far stands.
        if (i + 1 + length > tokens.size())
            break;
        SlotCost cost = slotCost(op);
        counts.aluSlots += cost.alu;
        counts.textureSlots += cost.texture;
        if (op == kDcl) {
            // Only the register is noted. The usage word would pass for a temporary: 0x80000005
            // reads as file 0, number 5.
            if (length >= 2)
                note(operands[1]);
        } else if (op == kDef) {
            // The words after the register are raw constant values and must not be read as
            // registers; the bits of 0.0 would count as temporary 0.
            if (length >= 1)
                note(operands[0]);
        } else {
            for (size_t k = 0; k < length; ++k)
                note(operands[k]);
            // A kill on a temporary counts as a dependent read and marks that temporary as if it
            // had been sampled into.
            if (op == kTexKill && length >= 1 && fileOf(operands[0]) == kTemp) {
                ++counts.dependentReads;
                textured.set(operands[0] & 0x7FF);
            } else if ((op == kTex || op == kTexLdl) && length >= 2) {
                // A sampling is dependent when its coordinates come from a temporary or when it
                // writes a temporary already marked, and counts once even if both hold. Sampling
                // into r0 from a texture coordinate adds 0, then into r1 from r0 adds 1, then into
                // r0 again adds 1. Marks stay for the rest of the program, whatever else writes
                // the register.
                bool destinationTemp = fileOf(operands[0]) == kTemp;
                uint32_t d = operands[0] & 0x7FF;
                if ((destinationTemp && textured.test(d)) || fileOf(operands[1]) == kTemp)
                    ++counts.dependentReads;
                if (destinationTemp)
                    textured.set(d);
            }
        }
        i += 1 + length;
    }
    counts.instructionSlots = counts.aluSlots + counts.textureSlots;
    counts.temporaries = int32_t(temporaries.count());
    counts.constants = int32_t(constants.count());
    counts.inputs = int32_t(inputs.count());
}

// Reports the first limit exceeded, in the order written here, and sets no error when all hold. A
// count equal to its limit passes, except for dependent reads: with a limit of 4, 3 reads pass and
// 4 fail, reported against a limit of 3. Separate arithmetic and texture limits apply to fragment
// shaders only.
bool checkNativeShaderLimits(const NativeShaderCounts& c, KgalErrorContext& context, bool isVertex) {
    auto fail = [&](int32_t id, int32_t limit, int32_t detected) {
        context.setLimitError(id, limit, detected, isVertex);
        return false;
    };
    if (isVertex) {
        if (c.instructionSlots > c.vertexSlotLimit)
            return fail(3715, c.vertexSlotLimit, c.instructionSlots);
        if (c.constants > c.vertexConstantLimit)
            return fail(3718, c.vertexConstantLimit, c.constants);
    } else {
        if (c.instructionSlots > c.fragmentSlotLimit)
            return fail(3715, c.fragmentSlotLimit, c.instructionSlots);
        if (c.aluSlots > c.aluSlotLimit)
            return fail(3716, c.aluSlotLimit, c.aluSlots);
        if (c.textureSlots > c.textureSlotLimit)
            return fail(3717, c.textureSlotLimit, c.textureSlots);
        if (c.constants > c.fragmentConstantLimit)
            return fail(3718, c.fragmentConstantLimit, c.constants);
    }
    if (c.inputs > c.inputLimit)
        return fail(3720, c.inputLimit, c.inputs);
    if (c.temporaries > c.temporaryLimit)
        return fail(3719, c.temporaryLimit, c.temporaries);
    // The budget counts the reads a program may not reach.
    if (c.dependentReads >= c.dependentReadLimit)
        return fail(3721, c.dependentReadLimit - 1, c.dependentReads);
    return true;
}

// The version set here only lasts until translate, which picks it anew from the KGAL version of
// each program.
KgalNativeTokenTranslator::KgalNativeTokenTranslator(bool constrained, AttributeNumbering numbering)
    : constrained_(constrained),
      denseAttributes_(numbering == AttributeNumbering::Dense),
      shaderVersion_(constrained ? 0x20000u : 0x20001u) {}

// Returns false when normalizing fails or a token has an opcode or register type with no native
// form; the counts are then not updated. The program must hold at least its header, since the
// version is read before anything else. The caller's info is changed on the way.
bool KgalNativeTokenTranslator::translate(int32_t shader, const uint8_t* program, size_t length,
                                          KgalProgramInfo& info) {
    const bool vertex = shader == 0;
    const uint32_t kgalVersionNumber = kgalVersion(program);
    // From KGAL version 2 on the tokens are model 3 whatever the profile; the constrained flag
    // only decides between 2.0 and 2.x below that.
    shaderVersion_ = kgalVersionNumber >= 2 ? 0x30000u : constrained_ ? 0x20000u : 0x20001u;
    const bool model3 = shaderVersion_ >= 0x30000u;

    // Matrices stay whole (the native models have matrix opcodes); varyings
    // written only in blocks still get their zero first.
    std::vector<uint8_t> normalized;
    if (!normalizeKgalProgram(program, length, 0, normalized, info))
        return false;
    // An empty result after success means the program goes on as it was. Otherwise info has to be
    // gathered again, because declarations and literals below are driven by it, and normalized
    // must live as long as program points into it.
    if (!normalized.empty()) {
        program = normalized.data();
        length = normalized.size();
        analyzeKgalProgram(program, length, info);
    }

    // The instance id has no register of its own in these models, so it borrows the highest unused
    // attribute: with 0 and 1 in use it takes 15. Setting the mask makes the loop below declare it
    // like any other attribute.
    instanceAttribute_ = -1;
    if (info.usesInstanceId) {
        for (int n = 15; n >= 0; --n) {
            if (!info.attributeMasks[n]) {
                instanceAttribute_ = int16_t(n);
                info.attributeMasks[n] = 15;
                break;
            }
        }
    }

    std::vector<uint32_t> words;
    Emitter e(words);
    // The version word has the major number in bits 8 to 15 and the minor in the low byte: a 2.x
    // vertex shader starts with 0xFFFE0201.
    e.word((vertex ? 0xFFFE0000u : 0xFFFF0000u) | (shaderVersion_ >> 16 & 0xFF) << 8 | (shaderVersion_ & 0xFF));
    // Literals go above the constants and scratch registers above the temporaries that this row
    // allows, so a program within the row cannot collide with them.
    const KgalProfileLimits& row = kgalProfileLimits(kgalLimitsRow(kgalVersionNumber, constrained_ ? 0 : 1));
    literalBase_ = vertex ? row.vertexConstants : row.fragmentConstants;
    scratchBase_ = row.temporaries;
    positionTemp_ = uint16_t(scratchBase_ + 4);

    // Declarations.
    if (vertex) {
        uint16_t dense = 0;
        for (int n = 0; n < 16; ++n) {
            // With attributes 0 and 3 in use, dense numbering gives inputs 0 and 1, numbering by
            // register gives 0 and 3. The usage index stays the attribute number in both.
            attributeInput_[n] = denseAttributes_ ? dense : uint16_t(n);
            if (!info.attributeMasks[n])
                continue;
            ++dense;
            e.declare(kInput, attributeInput_[n], kUsageTexcoord | uint32_t(n) << 16);
        }
        if (model3) {
            // Model 3 has one output file for everything, so the position needs a number that no
            // varying has; varyings take 0 to 9 and the position 11.
            for (int i = 0; i < 10; ++i)
                if (info.varyingMasks[i])
                    e.declare(kOutput, uint16_t(i), kUsageTexcoord | uint32_t(i) << 16);
            e.declare(kOutput, 11, kUsagePosition);
        }
    } else {
        for (int i = 0; i < 10; ++i) {
            if (!info.varyingMasks[i])
                continue;
            if (model3)
                e.declare(kInput, uint16_t(i), kUsageTexcoord | uint32_t(i) << 16);
            else
                e.declare(kAddrOrTexture, uint16_t(i), 0);
        }
        for (int i = 0; i < 16; ++i) {
            if (!(info.fragmentSamplerUsed & (1u << i)))
                continue;
            uint8_t dimension = KgalSamplerOperand::decode(info.fragmentSamplers[i]).dimension;
            // Native texture types are 2 for 2D, 3 for cube and 4 for volume, held from bit 27 up;
            // a cube gives 0x18000000.
            uint32_t textureType = dimension == 0 ? 2 : dimension == 1 ? 3 : 4;
            e.declare(kSampler, uint16_t(i), textureType << 27);
        }
    }

    // Literal constants.
    for (int r = 0; r < 4; ++r) {
        // The last two conditions cover rows that the expansions below read by themselves:
        // comparisons read row 0, sine and cosine rows 1 to 3. Every row defined counts as a
        // constant, used by an instruction or not.
        bool used = info.literalMasks[r] || (r == 0 && info.usesKillOrCompare) || info.usesSinCos;
        if (!used)
            continue;
        uint32_t bits[4];
        std::memcpy(bits, kKgalLiterals[r], sizeof bits);
        e.instruction(kDef, {destinationWord(Operand{kConst, uint16_t(literalBase_ + r)}), bits[0], bits[1], bits[2],
                             bits[3]});
    }

    // Gives an operand its native file and number; false for a register type with no counterpart,
    // which fails the whole translation.
    auto mapRegister = [&](uint8_t type, uint16_t number, Operand& o) {
        switch (type) {
        case kKgalAttribute: o.file = kInput; o.number = attributeInput_[number & 15]; break;
        case kKgalConstant: o.file = kConst; o.number = number; break;
        case kKgalLiteral: o.file = kConst; o.number = uint16_t(literalBase_ + number); break;
        case kKgalTemporary: o.file = kTemp; o.number = number; break;
        case kKgalInternalTemporary:
        case kKgalInlineTemporary: o.file = kTemp; o.number = uint16_t(scratchBase_ + number); break;
        case kKgalVarying:
            o.file = vertex ? kOutput : model3 ? kInput : kAddrOrTexture;
            o.number = number;
            break;
        case kKgalOutput:
            // The position is collected in a temporary because the closing multiply-add has to
            // read it, and output registers cannot be read.
            if (vertex) {
                o.file = kTemp;
                o.number = positionTemp_;
            } else {
                o.file = kColorOut;
                o.number = number;
            }
            break;
        case kKgalDepthOutput: o.file = kDepthOut; o.number = 0; break;
        case kKgalInstanceId:
            o.file = kInput;
            o.number = attributeInput_[instanceAttribute_ < 0 ? 0 : instanceAttribute_];
            break;
        case kKgalIndexRegister: o.file = kAddrOrTexture; o.number = 0; break;
        case kKgalSampler: o.file = kSampler; o.number = number; break;
        default: return false;
        }
        return true;
    };
    // Turns a raw source into an operand according to the kind in the opcode table. A sampler
    // keeps only its number, as its type and dimension were declared above.
    auto source = [&](uint64_t raw, uint8_t kind, Operand& o) {
        if (kind & kKgalOperandSampler) {
            o = Operand{kSampler, uint16_t(raw & 0xFFFF)};
            return true;
        }
        KgalSource s = KgalSource::decode(raw);
        o.swizzle = s.swizzle;
        if (s.indirect()) {
            // Relative addressing: the offset is the register number.
            o.file = kConst;
            // An indirect read is thus counted as the one constant at its offset.
            o.number = uint16_t(s.offset < 0 ? 0 : s.offset);
            o.relative = vertex;
            return true;
        }
        return mapRegister(s.type, s.number, o);
    };
    auto scratch = [&](int n, uint8_t mask = 15) { return Operand{kTemp, uint16_t(scratchBase_ + n), 0xE4, mask}; };
    auto literal = [&](int rowNumber, uint8_t swizzle) {
        return Operand{kConst, uint16_t(literalBase_ + rowNumber), swizzle};
    };

    const size_t count = kgalTokenCount(length);
    for (size_t k = 0; k < count; ++k) {
        KgalToken t = KgalToken::read(program + kKgalHeaderBytes + k * kKgalTokenBytes);
        // Must come before the table lookup, which has rows only for opcodes below the count.
        if (t.opcode >= kKgalOpcodeCount)
            return false;
        const KgalOpcodeInfo& opInfo = kgalOpcodeInfo(t.opcode);
        Operand d, s[2];
        KgalDestination kd = t.dest();
        bool hasDest = !(opInfo.rules & kKgalNoDestination);
        if (hasDest) {
            if (!mapRegister(kd.type, kd.number, d))
                return false;
            d.mask = kd.mask;
        }
        int sources = 0;
        // The index advances only for operands the opcode has, so the sources lie packed from s[0]
        // on and sources ends as their number.
        if (opInfo.source1 != kKgalOperandNone && !source(t.source1, opInfo.source1, s[sources++]))
            return false;
        if (opInfo.source2 != kKgalOperandNone && !source(t.source2, opInfo.source2, s[sources++]))
            return false;
        uint32_t dw = hasDest ? destinationWord(d) : 0;

        // 0xFFFF stands for no direct counterpart; it is the end word's value and so never an
        // instruction.
        uint16_t direct = 0xFFFF;
        switch (t.opcode) {
        // The address register can only be loaded with MOVA.
        case kKgalMov: direct = kd.type == kKgalIndexRegister ? kMova : kMov; break;
        case kKgalAdd: direct = kAdd; break;
        case kKgalMul: direct = kMul; break;
        case kKgalRcp: direct = kRcp; break;
        case kKgalMin: direct = kMin; break;
        case kKgalMax: direct = kMax; break;
        case kKgalFrc: direct = kFrc; break;
        case kKgalRsq: direct = kRsq; break;
        case kKgalPow: direct = kPow; break;
        case kKgalLog: direct = kLog; break;
        case kKgalExp: direct = kExp; break;
        case kKgalNrm: direct = kNrm; break;
        case kKgalCrs: direct = kCrs; break;
        case kKgalDp3: direct = kDp3; break;
        case kKgalDp4: direct = kDp4; break;
        case kKgalAbs: direct = kAbs; break;
        case kKgalM33: direct = kM3x3; break;
        case kKgalM44: direct = kM4x4; break;
        case kKgalM43: direct = kM4x3; break;
        case kKgalDdx: direct = kDsx; break;
        case kKgalDdy: direct = kDsy; break;
        case kKgalEls: direct = kElse; break;
        case kKgalEif: direct = kEndIf; break;
        case kKgalTex: direct = kTex; break;
        // Fragment shaders have no SGE or SLT, so there the opcode falls through to the expansion
        // below.
        case kKgalSge: if (vertex) direct = kSge; break;
        case kKgalSlt: if (vertex) direct = kSlt; break;
        default: break;
        }
        if (direct != 0xFFFF) {
            e.instruction(direct, dw, s, sources);
            continue;
        }
        switch (t.opcode) {
        case kKgalSub:
            s[1].modifier = kNegate;
            e.instruction(kAdd, dw, s, 2);
            break;
        case kKgalNeg:
            s[0].modifier = kNegate;
            e.instruction(kMov, dw, s, 1);
            break;
        case kKgalSat: e.instruction(kMov, dw, s, 1, Emitter::Saturation::Clamped); break;
        case kKgalIfe: case kKgalIne: case kKgalIfg: case kKgalIfl: {
            static const uint8_t kCompare[4] = {kEq, kNe, kGt, kLt};
            // Indexed by distance from kKgalIfe, so the table must keep the order of the four
            // opcodes in the enum: kKgalIfg is at 2 and gives kGt.
            e.instruction(kIfc, {sourceWord(s[0]), sourceWord(s[1])}, kCompare[t.opcode - kKgalIfe]);
            break;
        }
        case kKgalKil: {
            KgalSource killed = KgalSource::decode(t.source1);
            // TEXKILL takes its register in destination form, with no swizzle. The number is
            // counted from scratchBase_, so the operand has to be an internal temporary.
            e.instruction(kTexKill, {destinationWord(Operand{kTemp, uint16_t(scratchBase_ + killed.number)})});
            break;
        }
        // The angle is reduced for all components at once in scratch 0, then each written
        // component gets its own SINCOS, which takes a scalar. That is 4 slots plus 9 per
        // component, 22 for a mask of xy. The destination is written only after the source was
        // copied, so both may be the same register.
        case kKgalSin: case kKgalCos: {
            bool cosine = t.opcode == kKgalCos;
            Operand sc = scratch(0, kd.mask);
            e.instruction(kMov, destinationWord(sc), s, 1);
            Operand ops[3] = {scratch(0), literal(3, kXxxx), literal(3, kYyyy)};
            e.instruction(kMad, destinationWord(scratch(0, kd.mask)), ops, 3);
            e.instruction(kFrc, destinationWord(scratch(0, kd.mask)), ops, 1);
            ops[1] = literal(3, kZzzz);
            ops[2] = literal(3, kWwww);
            e.instruction(kMad, destinationWord(scratch(0, kd.mask)), ops, 3);
            for (int i = 0; i < 4; ++i) {
                if (!(kd.mask & (1 << i)))
                    continue;
                Operand from[3] = {replicated(scratch(0), uint8_t(i * 0x55)), literal(1, 0xE4), literal(2, 0xE4)};
                // SINCOS puts the cosine in x and the sine in y, hence the masks 1 and 2. Below
                // model 3 it needs literal rows 1 and 2 as extra operands.
                e.instruction(kSinCos, destinationWord(scratch(1, cosine ? 1 : 2)), from, model3 ? 1 : 3);
                Operand result = replicated(scratch(1), cosine ? kXxxx : kYyyy);
                Operand component = d;
                component.mask = uint8_t(1 << i);
                e.instruction(kMov, destinationWord(component), &result, 1);
            }
            break;
        }
        case kKgalSge: case kKgalSlt: case kKgalSeq: case kKgalSne: {
            bool equality = t.opcode == kKgalSeq || t.opcode == kKgalSne;
            // Scratch 0 holds a - b, and CMP picks by its sign: for SGE with a = 3, b = 5 it is -2
            // and gives 0, for SLT it gives 1. Row 0 of the literals supplies zero in x and one in
            // y.
            if (constrained_ && !vertex) {
                // Through CMP: src >= 0 picks the first value.
                bool firstIsOne = t.opcode == kKgalSge || t.opcode == kKgalSeq;
                Operand one = literal(0, kYyyy), zero = literal(0, kXxxx);
                Operand diff[2] = {s[0], s[1]};
                diff[1].modifier = kNegate;
                e.instruction(kAdd, destinationWord(scratch(0)), diff, 2);
                Operand pick[3] = {scratch(0), firstIsOne ? one : zero, firstIsOne ? zero : one};
                if (!equality) {
                    e.instruction(kCmp, dw, pick, 3);
                    break;
                }
                e.instruction(kCmp, destinationWord(scratch(0)), pick, 3);
                // Equality takes the test in both directions. SEQ multiplies a >= b by b >= a: 5
                // and 5 give 1 * 1 = 1, 3 and 5 give 0 * 1 = 0. SNE adds a < b and b < a, which
                // cannot both hold, so the sum stays 0 or 1. Either takes five slots.
                Operand back[2] = {s[1], s[0]};
                back[1].modifier = kNegate;
                e.instruction(kAdd, destinationWord(scratch(1)), back, 2);
                pick[0] = scratch(1);
                e.instruction(kCmp, destinationWord(scratch(1)), pick, 3);
                Operand both[2] = {scratch(0), scratch(1)};
                e.instruction(t.opcode == kKgalSeq ? kMul : kAdd, dw, both, 2);
                break;
            }
            // Vertex shaders arrive here only for SEQ and SNE, unconstrained fragment shaders for
            // all four.
            static const uint8_t kCompare[4] = {kGe, kLt, kEq, kNe};
            int which = t.opcode == kKgalSge ? 0 : t.opcode == kKgalSlt ? 1 : t.opcode == kKgalSeq ? 2 : 3;
            Operand p{kPredicate, 0, 0xE4, kd.mask};
            // The comparison goes into the predicate before the destination is touched, so the
            // destination may also be a source. With the two moves this takes three slots.
            e.instruction(kSetp, {destinationWord(p), sourceWord(s[0]), sourceWord(s[1])}, kCompare[which]);
            Operand notP = p, isP = p;
            notP.modifier = kNot;
            // Components where the comparison failed get 0 from this move, the others get 1 from
            // the next.
            e.instruction(kMov, {dw, sourceWord(notP), sourceWord(literal(0, kXxxx))}, 0, true);
            e.instruction(kMov, {dw, sourceWord(isP), sourceWord(literal(0, kYyyy))}, 0, true);
            break;
        }
        default:
            // Opcodes such as kKgalDiv and kKgalSqt have no case here, so a program that still has
            // one after normalizing is not translated.
            return false;
        }
    }
    if (vertex) {
        Operand position = model3 ? Operand{kOutput, 11} : Operand{kRastOut, 0};
        // Computes position + position.w * constant, which moves the point by the constant after
        // the division by w: x = 1, w = 4 and a constant x of 0.5 give 3, so 0.25 becomes 0.75.
        // This adds a slot, a constant and a temporary to what each vertex program is charged.
        Operand ops[3] = {Operand{kTemp, positionTemp_, kWwww}, Operand{kConst, positionConstant_},
                          Operand{kTemp, positionTemp_}};
        e.instruction(kMad, destinationWord(position), ops, 3);
    }
    e.word(kEnd);

    countNativeShaderResources(words, counts_);
    // The limits follow the profile alone, not the shader version: a constrained program in model
    // 3 tokens is still held to 96 slots.
    counts_.fragmentSlotLimit = constrained_ ? 96 : 2048;
    counts_.vertexSlotLimit = constrained_ ? 256 : 2048;
    counts_.aluSlotLimit = constrained_ ? 64 : 2048;
    counts_.textureSlotLimit = constrained_ ? 32 : 2048;
    counts_.fragmentConstantLimit = constrained_ ? 32 : 1024;
    counts_.vertexConstantLimit = constrained_ ? 256 : 1024;
    counts_.temporaryLimit = 12;
    counts_.inputLimit = constrained_ ? 8 : 16;
    counts_.dependentReadLimit = constrained_ ? 4 : 2048;
    return true;
}

// False means a limit was exceeded and the error is in context. A shader that cannot be translated
// counts as passing and sets no error here, and if it is the vertex shader, the fragment shader is
// not checked either. The infos are taken by value because translate changes them.
bool checkKgalNativeLimits(const uint8_t* vertex, size_t vertexLength, KgalProgramInfo vertexInfo,
                           const uint8_t* fragment, size_t fragmentLength, KgalProgramInfo fragmentInfo,
                           bool constrained, KgalErrorContext& context) {
    KgalNativeTokenTranslator vertexTokens(constrained, KgalNativeTokenTranslator::AttributeNumbering::ByRegister);
    if (!vertexTokens.translate(0, vertex, vertexLength, vertexInfo))
        return true;
    if (!checkNativeShaderLimits(vertexTokens.counts(), context, true))
        return false;
    KgalNativeTokenTranslator fragmentTokens(constrained, KgalNativeTokenTranslator::AttributeNumbering::ByRegister);
    if (!fragmentTokens.translate(1, fragment, fragmentLength, fragmentInfo))
        return true;
    return checkNativeShaderLimits(fragmentTokens.counts(), context, false);
}

}  // namespace tuvo
