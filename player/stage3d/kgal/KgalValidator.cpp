/*
 * Checks a KGAL program token by token against its version's limits row, and summarizes programs
 * for later stages. validateKgalProgram settles the header first, since the Validator it then
 * builds already relies on the shader type and version. The Validator walks the tokens once,
 * checking sources before destinations, and tracks which temporary components are surely written
 * at each block level. The first failed check ends the walk and fills the shared KgalErrorContext,
 * so the order of checks decides which error is reported. analyzeKgalProgram makes a separate walk
 * that rejects nothing, and checkKgalLinkage compares two of its summaries.
 */
#include "player/stage3d/kgal/KgalValidator.h"

#include <cstring>

namespace tuvo {

namespace {

// Operand kinds for the opcode table. RS demands a swizzle that repeats one component, RN refuses
// indirect addressing, and M3 and M4 read three or four consecutive registers starting at the
// encoded one.
constexpr uint8_t R = kKgalOperandRegister;
constexpr uint8_t RS = kKgalOperandRegister | kKgalOperandScalar;
constexpr uint8_t RN = kKgalOperandRegister | kKgalOperandNoIndirect;
constexpr uint8_t S = kKgalOperandSampler;
constexpr uint8_t M3 = kKgalOperandRegister | kKgalOperandThreeRows;
constexpr uint8_t M4 = kKgalOperandRegister | kKgalOperandFourRows;

// Indexed directly by the opcode number in a token, so an entry's position is its encoding: mov is
// 0 and m44 is 24. Columns are name, kind of source 1, kind of source 2 and rules. Unimplemented
// opcodes keep their slots so that later ones do not shift.
const KgalOpcodeInfo kOpcodes[kKgalOpcodeCount] = {
    {"mov", R, 0, 0},
    {"add", R, R, 0},
    {"sub", R, R, 0},
    {"mul", R, R, 0},
    {"div", R, R, 0},
    {"rcp", R, 0, 0},
    {"min", R, R, 0},
    {"max", R, R, 0},
    {"frc", R, 0, 0},
    {"sqt", R, 0, 0},
    {"rsq", R, 0, 0},
    {"pow", R, R, 0},
    {"log", R, 0, 0},
    {"exp", R, 0, 0},
    {"nrm", R, 0, kKgalMaskXyz},
    {"sin", R, 0, 0},
    {"cos", R, 0, 0},
    {"crs", R, R, kKgalMaskXyz},
    {"dp3", R, R, 0},
    {"dp4", R, R, 0},
    {"abs", R, 0, 0},
    {"neg", R, 0, 0},
    {"sat", R, 0, 0},
    {"m33", R, M3, kKgalMaskXyz | kKgalSource2Xyzw},
    {"m44", R, M4, kKgalSource2Xyzw},
    {"m43", R, M3, kKgalMaskXyz | kKgalSource2Xyzw},
    {"ddx", R, 0, kKgalFragmentOnly | kKgalLevel2},
    {"ddy", R, 0, kKgalFragmentOnly | kKgalLevel2},
    {"ife", RS, RS, kKgalLevel2 | kKgalNoDestination | kKgalOpensBlock},
    {"ine", RS, RS, kKgalLevel2 | kKgalNoDestination | kKgalOpensBlock},
    {"ifg", RS, RS, kKgalLevel2 | kKgalNoDestination | kKgalOpensBlock},
    {"ifl", RS, RS, kKgalLevel2 | kKgalNoDestination | kKgalOpensBlock},
    {"els", 0, 0, kKgalLevel2 | kKgalNoDestination},
    {"eif", 0, 0, kKgalLevel2 | kKgalNoDestination | kKgalClosesBlock},
    {"___", 0, 0, kKgalNotImplemented},
    {"___", 0, 0, kKgalNotImplemented},
    {"___", 0, 0, kKgalNotImplemented},
    {"___", 0, 0, kKgalNotImplemented},
    {"ted", 0, 0, kKgalNotImplemented},
    {"kil", RS, 0, kKgalFragmentOnly | kKgalNoDestination},
    {"tex", RN, S, kKgalFragmentOnly},
    {"sge", R, R, 0},
    {"slt", R, R, 0},
    {"sgn", R, 0, kKgalNotImplemented},
    {"seq", R, R, 0},
    {"sne", R, R, 0},
    {"tld", RN, S, kKgalVertexOnly},
};

// Rows are picked by kgalLimitsRow; columns follow the member order of KgalProfileLimits. Row 0,
// for example, allows 8 attributes, 128 vertex constants, 28 fragment constants, 7 temporaries and
// 200 tokens, with a nesting of 0.
const KgalProfileLimits kLimits[6] = {
    {8, 128, 28, 7, 8, 8, 1, 0, 200, 0, 0},       {8, 128, 28, 8, 8, 8, 1, 0, 200, 0, 0},
    {8, 250, 64, 26, 8, 8, 1, 0, 1024, 4, 0},     {8, 250, 64, 26, 10, 16, 4, 1, 1024, 4, 0},
    {16, 250, 200, 26, 10, 16, 4, 1, 2048, 4, 0}, {16, 250, 200, 26, 10, 16, 4, 1, 2048, 4, 4},
};

// Sizes the per-level mask arrays, which are indexed from 1 to the nesting depth. It must be at
// least the largest nesting value in kLimits, or opening a block would write past them.
constexpr int kMaxNesting = 4;
// Must cover the largest temporaries value in kLimits: checkBounds compares register numbers with
// the row's limit, and the mask arrays are then indexed without another test.
constexpr int kTemporaryCount = 26;

// One run of validation: the program, the limits and the written masks of
// the temporaries per block level.
class Validator {
public:
    Validator(const uint8_t* program, bool normalized, int32_t row, KgalErrorContext& context)
        : vertex_(kgalShaderType(program) == kKgalVertex),
          version_(kgalVersion(program)),
          normalized_(normalized),
          row_(row),
          limits_(kgalProfileLimits(row)),
          context_(context) {
        // programMasks_ has no initializer, so it is cleared here; a stray bit would make an
        // unwritten temporary count as written. Outside any block current_ points at this array.
        std::memset(programMasks_, 0, sizeof programMasks_);
        current_ = programMasks_;
    }

    bool run(const uint8_t* program, size_t length);

private:
    // Returns false so that checks can end with "return fail(...)" or "condition || fail(...)".
    // Just the first failure is kept; later calls leave the record alone.
    bool fail(int32_t kind, int32_t id, int32_t number = 0) {
        if (context_.record && !context_.failed) {
            context_.failed = true;
            context_.kind = kind;
            context_.id = id;
            context_.number = number;
        }
        return false;
    }
    bool failOperand(int32_t id, int32_t number = 0) { return fail(6, id, number); }
    // Passes the 1-based token index as the number too, so both numeric arguments of a kind 2
    // message name the token.
    bool failToken(int32_t id) { return fail(2, id, context_.token); }
    bool failOpcode(int32_t id, const KgalOpcodeInfo& info) {
        context_.opcodeName = info.name;
        return fail(3, id);
    }
    // Fails with nothing recorded (internal register types outside the
    // normalizer's output).
    bool failSilently() { return false; }

    bool checkBounds(uint8_t type, uint32_t number);
    bool checkSource(uint64_t raw, uint8_t kind);
    bool checkSampler(uint64_t raw, uint8_t kind);
    bool checkRead(const KgalSource& s, uint8_t kind);
    bool checkDestination(const KgalDestination& d);
    bool checkBlocks(const KgalToken& t, const KgalOpcodeInfo& info, uint32_t previousOpcode);

    bool vertex_;
    uint32_t version_;
    bool normalized_;
    int32_t row_;
    const KgalProfileLimits& limits_;
    KgalErrorContext& context_;
    int depth_ = 0;
    // Indexed by block level, with level 1 the outermost block; entry 0 stays unused because depth
    // 0 means no open block.
    bool hasElse_[kMaxNesting + 1] = {};
    uint8_t programMasks_[kTemporaryCount];
    // The masks in force where each open block began.
    uint8_t openMasks_[kMaxNesting + 1][kTemporaryCount] = {};
    // What is written by the end of the if branch and of the else branch at each level, including
    // what was written before the block. Both are kept until "eif", which needs them together.
    uint8_t ifMasks_[kMaxNesting + 1][kTemporaryCount] = {};
    uint8_t elseMasks_[kMaxNesting + 1][kTemporaryCount] = {};
    // Points at the masks of the branch being walked: programMasks_, or the if or else array of
    // the innermost open block. Reads are checked against it and writes are added to it.
    uint8_t* current_;
    uint8_t outputWritten_[4] = {};
    bool samplerStored_[16] = {};
    // The raw sampler operand first seen for each sampler number, with special bits from later
    // uses merged in; valid where samplerStored_ is set.
    uint64_t samplers_[16] = {};
};

// Tests a register number against the row's limit for its type and the shader's kind. Callers rely
// on it before using the number as an index into the mask arrays.
bool Validator::checkBounds(uint8_t type, uint32_t number) {
    switch (type) {
    case kKgalAttribute:
        return number < limits_.attributes || failOperand(3658);
    case kKgalConstant:
        return number < (vertex_ ? limits_.vertexConstants : limits_.fragmentConstants) || failOperand(3659);
    case kKgalTemporary:
        return number < limits_.temporaries || failOperand(3661);
    case kKgalOutput:
        // A vertex program has the single output 0; a fragment program has as many as the row's
        // color outputs.
        return (vertex_ ? number == 0 : number < limits_.colorOutputs) || failOperand(3660);
    case kKgalVarying:
        return number < limits_.varyings || failOperand(3657);
    case kKgalSampler:
        if (!vertex_)
            return number < limits_.fragmentSamplers || failOperand(3656);
        // A row without vertex samplers passes here so that checkSampler can report error 3637
        // instead of a range error. With 4 samplers, numbers 0 to 3 pass.
        return limits_.vertexSamplers == 0 || number <= uint16_t(limits_.vertexSamplers - 1) || failOperand(3656);
    case kKgalDepthOutput:
        if (vertex_)
            return failOperand(3750);
        return number < limits_.depthOutputs || failOperand(3749);
    case kKgalInstanceId:
        return true;
    case kKgalLiteral:
    case kKgalInternalTemporary:
    case kKgalInlineTemporary:
    case kKgalIndexRegister:
        // These register types belong to normalized programs. In a program as written they fail
        // with no error id recorded, so the caller sees false while context.failed stays false.
        return normalized_ || failSilently();
    default:
        return failOperand(3655);
    }
}

// Checks the number first, then whether the opcode takes a sampler at all, then each field's
// range. The offending field value goes into the record for the message.
bool Validator::checkSampler(uint64_t raw, uint8_t kind) {
    KgalSamplerOperand s = KgalSamplerOperand::decode(raw);
    if (!checkBounds(kKgalSampler, s.number))
        return false;
    if (vertex_ && limits_.vertexSamplers == 0)
        return failOperand(3637);
    if (!(kind & kKgalOperandSampler))
        return failOperand(3638);
    if (s.dimension >= 2)
        return failOperand(3664, s.dimension);
    if (s.dimension == 1 && s.wrap != 0)
        return failOperand(3662);
    // In a vertex program, filters 2 to 5 pass only together with special bit 4.
    if (vertex_ && s.filter >= 2 && s.filter <= 5 && !(s.special & 4))
        return failOperand(3804);
    if (s.filter >= 6)
        return failOperand(3665, s.filter);
    if (s.mipmap >= 3)
        return failOperand(3666, s.mipmap);
    if (s.wrap >= 4)
        return failOperand(3667, s.wrap);
    // A normalized program may also carry special bit 8; as written, bit 4 is the only one
    // accepted.
    uint8_t allowed = normalized_ ? (4 | 8) : 4;
    if (s.special & ~allowed)
        return failOperand(3668, s.special);
    return true;
}

// Checks a register read, direct or indirect. For an indirect read, number and indexType name the
// register that holds the index, while type names the array being read, which must be the
// constants.
bool Validator::checkRead(const KgalSource& s, uint8_t kind) {
    // Type codes up to 31 fit a normalized program, and up to 15 a program as written.
    uint8_t reservedTypeBits = normalized_ ? 0xE0 : 0xF0;
    if ((s.flags & 0x7F) || s.indexSelect > 3 || (s.type & reservedTypeBits) || (s.indexType & reservedTypeBits))
        return failOperand(3654);
    if (s.indirect()) {
        if (!vertex_)
            return failOperand(3639);
        if (s.type != kKgalConstant)
            return failOperand(3640);
        if (kind & kKgalOperandNoIndirect)
            return failOperand(3641);
        if (!checkBounds(s.indexType, s.number))
            return false;
        switch (s.indexType) {
        case kKgalAttribute:
        case kKgalConstant:
            return true;
        case kKgalTemporary: {
            uint8_t written = current_[s.number];
            if (!written)
                return failOperand(3647);
            // The one component used as index must have been written. With x and y written (mask
            // 3) and indexSelect 2, bit 4 is missing from the mask and the read fails.
            if ((1 << s.indexSelect) & ~written)
                return failOperand(3648);
            return true;
        }
        case kKgalInstanceId:
            return (version_ & 0xff) > 2 || failOperand(3789);
        case kKgalInternalTemporary:
        case kKgalInlineTemporary:
        case kKgalIndexRegister:
            return normalized_ || failSilently();
        default:
            return failOperand(3642);
        }
    }
    // The index fields must be zero in a direct read, so leftover bits are rejected instead of
    // being ignored.
    if (s.offset || s.indexType || s.indexSelect)
        return failOperand(3643);
    if (!checkBounds(s.type, s.number))
        return false;
    // Matrix opcodes read consecutive registers, and each row must be in range. An m44 on vertex
    // constant 248 with a limit of 250 fails at its third row, 250. The temporary check below
    // relies on this to index current_.
    int rows = (kind & kKgalOperandFourRows) ? 4 : (kind & kKgalOperandThreeRows) ? 3 : 1;
    for (int i = 1; i < rows; ++i)
        if (!checkBounds(s.type, uint32_t(s.number) + i))
            return false;
    // At two bits per component, these four values are the swizzles that repeat x, y, z or w, so a
    // scalar operand has one unambiguous value.
    if ((kind & kKgalOperandScalar) && s.swizzle != 0x00 && s.swizzle != 0x55 && s.swizzle != 0xAA && s.swizzle != 0xFF)
        return failOperand(3703);
    switch (s.type) {
    case kKgalAttribute:
        return vertex_ || failOperand(3645);
    case kKgalConstant:
    case kKgalSampler:
        return true;
    case kKgalTemporary:
        for (int i = 0; i < rows; ++i) {
            uint8_t written = current_[s.number + i];
            if (!written)
                return failOperand(3647);
            // Every component read must be written earlier, except in a normalized fragment
            // program, where a partly written temporary may be read. A temporary with no component
            // written fails in either form.
            if (!(normalized_ && !vertex_) && (s.readMask() & ~written))
                return failOperand(3648);
        }
        return true;
    case kKgalOutput:
        return failOperand(3646);
    case kKgalVarying:
        return !vertex_ || failOperand(3644);
    case kKgalInstanceId:
        return vertex_ || failOperand(3788);
    case kKgalLiteral:
    case kKgalInternalTemporary:
    case kKgalInlineTemporary:
    case kKgalIndexRegister:
        return normalized_ || failSilently();
    default:
        return failOperand(3655);
    }
}

// An operand the opcode does not take must be encoded as zero. Samplers are recognized by their
// type before anything is decoded as a register, because the two operand forms have different
// layouts.
bool Validator::checkSource(uint64_t raw, uint8_t kind) {
    if (kind == kKgalOperandNone)
        return raw == 0 || failOperand(3636);
    if (KgalSamplerOperand::typeOf(raw) == kKgalSampler)
        return checkSampler(raw, kind);
    if (kind & kKgalOperandSampler)
        return failOperand(3693);
    return checkRead(KgalSource::decode(raw), kind);
}

// Accepts just the registers this shader kind may write, and demands a non-empty mask. The range
// check comes first, so a bad register number is reported before a bad mask.
bool Validator::checkDestination(const KgalDestination& d) {
    uint8_t reservedTypeBits = normalized_ ? 0xE0 : 0xF0;
    if (!checkBounds(d.type, d.number))
        return false;
    if (d.mask > 15 || (d.type & reservedTypeBits))
        return failOperand(3654);
    switch (d.type) {
    case kKgalAttribute:
        return failOperand(3651);
    case kKgalConstant:
        return failOperand(3652);
    case kKgalOutput:
        // A fragment output must be written whole by one token. A vertex output may be built up in
        // parts; checkKgalLinkage later checks that the parts add up.
        if (!vertex_ && d.mask != 15)
            return failOperand(3701);
        break;
    case kKgalVarying:
        if (!vertex_)
            return failOperand(3650);
        break;
    case kKgalDepthOutput:
        if (d.mask != 1)
            return failOperand(3756);
        break;
    case kKgalSampler:
        return failOperand(3649);
    case kKgalInstanceId:
        return failOperand(3786);
    case kKgalTemporary:
        break;
    case kKgalLiteral:
        return failOperand(3655);
    case kKgalInternalTemporary:
    case kKgalInlineTemporary:
    case kKgalIndexRegister:
        if (!normalized_)
            return failSilently();
        break;
    default:
        return failOperand(3655);
    }
    return d.mask != 0 || failOperand(3653);
}

// Keeps the written masks in step with the block structure. It runs after the token's sources are
// checked, so the comparison operands of an "if" are judged by the masks outside the block.
bool Validator::checkBlocks(const KgalToken& t, const KgalOpcodeInfo& info, uint32_t previousOpcode) {
    if (info.rules & kKgalOpensBlock) {
        if (uint32_t(depth_) >= limits_.nesting)
            return failToken(3624);
        int level = depth_ + 1;
        hasElse_[level] = false;
        // The saved copy lets an else branch start over; the if branch works on its own copy, so
        // its writes do not reach the enclosing masks before "eif".
        std::memcpy(openMasks_[level], current_, kTemporaryCount);
        std::memcpy(ifMasks_[level], current_, kTemporaryCount);
        current_ = ifMasks_[level];
        depth_ = level;
    } else if (t.opcode == kKgalEls) {
        if (depth_ == 0 || hasElse_[depth_])
            return failToken(3752);
        hasElse_[depth_] = true;
        // The else branch starts from what was written before the block:
        // what its if branch wrote never ran when the else branch runs.
        std::memcpy(elseMasks_[depth_], openMasks_[depth_], kTemporaryCount);
        current_ = elseMasks_[depth_];
    } else if (t.opcode == kKgalEif) {
        if (depth_ == 0)
            return failToken(3623);
        int closed = depth_;
        // The enclosing masks are those of the branch that contains this block: the program's own
        // at level 1, otherwise the else masks once the outer block has seen its "els", or else
        // its if masks.
        uint8_t* enclosing = closed == 1                ? programMasks_
                             : hasElse_[closed - 1] ? elseMasks_[closed - 1]
                                                        : ifMasks_[closed - 1];
        // Only components written in both branches count as written afterwards. If one branch
        // writes t0.xy (3) and the other t0.yz (6), 3 & 6 = 2 adds just y. Without an else the
        // block may be skipped, so its writes add nothing.
        if (hasElse_[closed])
            for (int i = 0; i < kTemporaryCount; ++i)
                enclosing[i] |= ifMasks_[closed][i] & elseMasks_[closed][i];
        current_ = enclosing;
        depth_ = closed - 1;
        // Rejects a branch with no token between its start and "eif". At the first token the
        // previous opcode is out of range and kgalOpcodeInfo gives it no rules.
        if ((kgalOpcodeInfo(previousOpcode).rules & kKgalOpensBlock) || previousOpcode == kKgalEls)
            return failToken(3748);
    }
    return true;
}

// Walks the tokens in order. Writes are recorded after the same token's sources are checked, so a
// token cannot satisfy its own read: "add t0, t0, t1" fails if t0 was not written before.
bool Validator::run(const uint8_t* program, size_t length) {
    uint32_t previous = kKgalOpcodeCount;
    size_t count = kgalTokenCount(length);
    for (size_t n = 0; n < count; ++n) {
        const uint8_t* p = program + kKgalHeaderBytes + n * kKgalTokenBytes;
        KgalToken t = KgalToken::read(p);
        // Token numbers in messages count from 1.
        context_.token = int32_t(n + 1);
        context_.operandName = "";
        if (t.opcode >= kKgalOpcodeCount)
            return fail(2, 3620, int32_t(t.opcode));
        const KgalOpcodeInfo& info = kgalOpcodeInfo(t.opcode);
        if (info.rules & kKgalNotImplemented)
            return failOpcode(3621, info);
        if (vertex_ && (info.rules & kKgalFragmentOnly))
            return failOpcode(3622, info);
        // Rows 0 and 1 have no blocks, so this also keeps block opcodes away from a nesting limit
        // of 0.
        if (row_ <= 1 && (info.rules & kKgalLevel2))
            return failOpcode(3726, info);
        context_.operandName = "source operand 1";
        if (!checkSource(t.source1, info.source1))
            return false;
        context_.operandName = "source operand 2";
        if (!checkSource(t.source2, info.source2))
            return false;
        context_.operandName = "";
        bool oneSource = info.source2 == kKgalOperandNone && info.source1 != kKgalOperandNone;
        // After the unimplemented opcodes are rejected above, this range leaves "els" and "eif",
        // which have no operands for the rules below to judge.
        bool structural = t.opcode >= kKgalEls && t.opcode <= kKgalTed;
        KgalSource s1 = t.src1(), s2 = t.src2();
        if (!structural) {
            // A result computed from constants alone is refused. A single-source opcode other than
            // mov may not read a constant, though a normalized program may; with two sources, one
            // of them must be something else. Block openers and sampler opcodes are exempt from
            // the two-source rule.
            if (oneSource && s1.type == kKgalConstant && t.opcode != kKgalMov && !normalized_)
                return failToken(3625);
            if (!oneSource && !(info.rules & kKgalOpensBlock) && s1.type == kKgalConstant &&
                s2.type == kKgalConstant && !(info.source2 & kKgalOperandSampler))
                return failToken(3625);
            if ((info.rules & kKgalSource2Xyzw) && s2.swizzle != kKgalSwizzleXyzw)
                return failOpcode(3689, info);
            if (t.opcode != kKgalTex && t.opcode != kKgalTld && !oneSource && s1.indirect() && s2.indirect())
                return failOpcode(3626, info);
        }
        // From row 2 on, comparing an operand with itself is refused. The whole raw operands are
        // compared, so the same register with a different swizzle passes.
        if (row_ >= 2 && t.source1 == t.source2 &&
            ((info.rules & kKgalOpensBlock) || t.opcode == kKgalSge || t.opcode == kKgalSlt || t.opcode == kKgalSeq ||
             t.opcode == kKgalSne))
            return failToken(3758);
        if (!checkBlocks(t, info, previous))
            return false;
        bool writes = !(info.rules & kKgalNoDestination);
        if (writes) {
            KgalDestination d = t.dest();
            context_.operandName = "destination operand";
            if (!checkDestination(d))
                return false;
            context_.operandName = "";
            // Mask 7 is xyz: these opcodes produce three components and must write exactly those.
            if ((info.rules & kKgalMaskXyz) && d.mask != 7)
                return failOpcode(3628, info);
            // Outputs may not be written inside a block, so each output write that passes runs on
            // every path.
            if ((d.type == kKgalOutput || d.type == kKgalDepthOutput) && depth_ > 0)
                return failToken(3751);
            if (d.type == kKgalOutput) {
                // Since a fragment output is written whole, this refuses a second write to the
                // same output. Vertex outputs may be written repeatedly.
                if (!vertex_ && (outputWritten_[d.number] & d.mask))
                    return failToken(3744);
                outputWritten_[d.number] |= d.mask;
            }
            if (d.type == kKgalTemporary)
                current_[d.number] |= d.mask;
        } else if (t.destination != 0) {
            // A token without a destination must have zero in that field.
            return failOpcode(3627, info);
        }
        if ((t.opcode == kKgalDdx || t.opcode == kKgalDdy) && depth_ > 0)
            return failToken(3742);
        // Inside a block, "tex" may take its coordinates only directly from a varying, not from a
        // computed temporary.
        if (t.opcode == kKgalTex && !vertex_ && depth_ > 0 && s1.type != kKgalVarying)
            return failToken(3741);
        if (t.opcode == kKgalTld) {
            if (!vertex_)
                return failOpcode(3803, info);
            if (version_ <= 3) {
                context_.operandName = "";
                return fail(1, 3805);
            }
        }
        if (t.opcode == kKgalTex || t.opcode == kKgalTld) {
            // Masked to the 16 entries of the sampler arrays.
            uint16_t number = KgalSamplerOperand::decode(t.source2).number & 15;
            if (samplerStored_[number]) {
                // All uses of one sampler number must agree in everything but the special bits,
                // because the summary keeps a single operand per sampler. Special bits of the
                // different uses are collected.
                if ((samplers_[number] & ~kKgalSamplerSpecialBits) != (t.source2 & ~kKgalSamplerSpecialBits))
                    return failToken(3696);
                samplers_[number] |= t.source2 & kKgalSamplerSpecialBits;
            } else {
                samplerStored_[number] = true;
                samplers_[number] = t.source2;
            }
        }
        // Normalized programs are exempt from the token limit. The test comes last, so with a
        // limit of 200 an otherwise faulty token 201 reports its own error, and a sound one
        // reports 3629 with the number 201.
        if (!normalized_ && n + 1 > limits_.tokens)
            return fail(2, 3629, int32_t(n + 1));
        previous = t.opcode;
    }
    if (depth_ > 0)
        return fail(1, 3739);
    return true;
}

// Adds the components an operand reads to the masks of the summary, one register per row. Numbers
// beyond a mask array are dropped, so the function does not depend on a validated program.
void recordRows(const KgalSource& s, int rows, KgalProgramInfo& info) {
    if (s.indirect()) {
        info.usesIndirect = true;
        KgalSource index;
        index.type = s.indexType;
        index.number = s.number;
        // Multiplying by 0x55 repeats the selected component four times: indexSelect 2 gives 0xAA,
        // all z, so only z of the index register is recorded. The constants themselves are left to
        // analyzeKgalProgram, since the index is unknown until the program runs.
        index.swizzle = uint8_t(s.indexSelect * 0x55);
        recordRows(index, 1, info);
        return;
    }
    uint8_t mask = s.readMask();
    for (int i = 0; i < rows; ++i) {
        uint32_t n = uint32_t(s.number) + i;
        switch (s.type) {
        case kKgalAttribute:
            if (n < 16)
                info.attributeMasks[n] |= mask;
            break;
        case kKgalConstant:
            if (n < 250)
                info.constantMasks[n] |= mask;
            break;
        case kKgalTemporary:
            if (n < 26)
                info.temporaryMasks[n] |= mask;
            break;
        case kKgalVarying:
            if (n < 10)
                info.varyingMasks[n] |= mask;
            break;
        case kKgalLiteral:
            if (n < 4)
                info.literalMasks[n] |= mask;
            break;
        case kKgalInternalTemporary:
            if (n < 32)
                info.internalTemporaryMasks[n] |= mask;
            break;
        case kKgalIndexRegister:
            info.internalRegisterMask |= mask;
            break;
        case kKgalInstanceId:
            info.usesInstanceId = true;
            break;
        default:
            break;
        }
    }
}

}  // namespace

// Answers for out-of-range numbers too, with an entry that has no operands and no rules.
// Validator::run depends on this for the previous opcode of the first token.
const KgalOpcodeInfo& kgalOpcodeInfo(uint32_t opcode) {
    static const KgalOpcodeInfo kNone = {"___", 0, 0, 0};
    return opcode < kKgalOpcodeCount ? kOpcodes[opcode] : kNone;
}

const KgalProfileLimits& kgalProfileLimits(int32_t row) { return kLimits[row < 0 ? 0 : row > 5 ? 5 : row]; }

// Profiles 1 and 2 share level 1, and a profile outside 0 to 6 is treated as level 1.
int32_t kgalValidationLevel(int32_t profile) {
    static const int32_t kLevels[7] = {0, 1, 1, 2, 3, 4, 5};
    return profile >= 0 && profile <= 6 ? kLevels[profile] : 1;
}

// An older version keeps its own limits on a higher level: version 1 at level 5 uses row 1 with
// 200 tokens, and version 2 at level 5 uses row 3 with 1024. From version 3 on the row is the
// level.
int32_t kgalLimitsRow(uint32_t version, int32_t level) {
    if (version == 1)
        return level == 0 ? 0 : 1;
    if (version == 2)
        return level < 3 ? level : 3;
    return level;
}

// Unlike the Validator's own failures, this replaces a failure already recorded, as does
// setLimitError.
void KgalErrorContext::setError(int32_t errorId, const std::string& message) {
    if (!record)
        return;
    failed = true;
    kind = 5;
    id = errorId;
    text = message;
}

void KgalErrorContext::setLimitError(int32_t errorId, int32_t limitValue, int32_t detectedCount, bool vertex) {
    if (!record)
        return;
    failed = true;
    kind = 7;
    id = errorId;
    limit = limitValue;
    detected = detectedCount;
    shaderIsVertex = vertex;
}

// Fills as many entries as the kind's message takes and returns that count; the remaining entries
// are left as they were. Kinds without arguments, such as 4, return 0.
int32_t KgalErrorContext::arguments(std::string out[4]) const {
    std::string tokenText = std::to_string(token);
    switch (kind) {
    case 1:
        out[0] = programName;
        out[1] = tokenText;
        return 2;
    case 2:
        out[0] = programName;
        out[1] = std::to_string(number);
        out[2] = tokenText;
        return 3;
    case 3:
        out[0] = programName;
        out[1] = opcodeName;
        out[2] = tokenText;
        return 3;
    case 5:
        out[0] = text;
        return 1;
    case 6:
        out[0] = programName;
        out[1] = operandName;
        out[2] = tokenText;
        out[3] = std::to_string(number);
        return 4;
    case 7:
        out[0] = shaderIsVertex ? "vertex" : "fragment";
        out[1] = std::to_string(limit);
        out[2] = std::to_string(detected);
        return 3;
    default:
        return 0;
    }
}

bool validateKgalProgram(const uint8_t* program, size_t length, KgalProgramForm form, int32_t level,
                         KgalErrorContext& context, const char* programName) {
    // The context keeps this pointer, so the name must outlive the use of the record. The failure
    // flag is cleared here, which lets a context be used again for another program.
    context.programName = programName ? programName : "";
    context.failed = false;
    context.token = 0;
    context.operandName = "";
    // A null program answers false with no failure recorded.
    if (!program)
        return false;
    auto headerFailure = [&](int32_t id, int32_t kind, int32_t number) {
        if (context.record) {
            context.failed = true;
            context.kind = kind;
            context.id = id;
            context.number = number;
        }
        return false;
    };
    // Demands room for the header and at least one token, which also makes the header bytes below
    // readable.
    if (length <= kKgalHeaderBytes + kKgalTokenBytes - 1)
        return headerFailure(3615, 1, 0);
    if (program[0] != kKgalMagic)
        return headerFailure(3616, 1, 0);
    uint32_t version = kgalVersion(program);
    if (version > kKgalHighestVersion)
        return headerFailure(3617, 2, int32_t(kKgalHighestVersion));
    if (program[5] != kKgalTypeIdentifier)
        return headerFailure(3618, 1, 0);
    if (program[6] >= 2)
        return headerFailure(3619, 1, 0);
    // Version 2 needs level 2, version 3 level 4 and version 4 level 5. This must precede the
    // choice of limits row, which takes the combination as possible.
    if ((version == 2 && level < 2) || (version == 3 && level < 4) || (version == 4 && level < 5))
        return headerFailure(3725, 2, int32_t(version));
    Validator v(program, form == KgalProgramForm::Normalized, kgalLimitsRow(version, level), context);
    return v.run(program, length);
}

// Works on two summaries from analyzeKgalProgram. A failure replaces what the context held;
// success leaves the context untouched, so the return value is what tells the outcome.
bool checkKgalLinkage(const KgalProgramInfo& fragment, const KgalProgramInfo& vertex, KgalErrorContext& context) {
    auto fail = [&](int32_t id, int32_t kind, const std::string& text = "") {
        if (context.record) {
            context.failed = true;
            context.kind = kind;
            context.id = id;
            context.text = text;
        }
        return false;
    };
    if (fragment.shaderType != kKgalFragment)
        return fail(3630, 4);
    if (vertex.shaderType != kKgalVertex)
        return fail(3631, 4);
    for (int i = 0; i < 10; ++i) {
        // Each component the fragment program reads must be written by the vertex program. The
        // next test demands that a varying be written whole or not at all, even when nobody reads
        // it.
        if (fragment.varyingMasks[i] & ~vertex.varyingMasks[i])
            return fail(3632, 5, std::to_string(i));
        if (vertex.varyingMasks[i] != 0 && vertex.varyingMasks[i] != 15)
            return fail(3633, 5, std::to_string(i));
    }
    if (fragment.outputMasks[0] != 15)
        return fail(3634, 4);
    // Outputs 1 to 3 are optional but must follow one another: masks 15, 0, 15 fail at output 2,
    // because output 1 left a gap.
    bool gap = false;
    for (int i = 1; i < 4; ++i) {
        uint8_t m = fragment.outputMasks[i];
        if (m != 0 && m != 15)
            return fail(3634, 4);
        if (m == 15 && gap)
            return fail(3775, 4);
        gap = gap || m == 0;
    }
    if (vertex.outputMasks[0] != 15)
        return fail(3635, 4);
    if (fragment.version != vertex.version)
        return fail(3757, 4);
    return true;
}

// Starts from an empty summary and records what each token reads and writes. Masks of temporaries
// mix reads and writes, while output masks hold writes alone. Validation has to come before it
// where errors matter, as nothing is reported here.
void analyzeKgalProgram(const uint8_t* program, size_t length, KgalProgramInfo& info) {
    info = KgalProgramInfo();
    info.shaderType = kgalShaderType(program);
    info.version = kgalVersion(program);
    size_t count = kgalTokenCount(length);
    info.tokenCount = int32_t(count);
    int depth = 0;
    for (size_t n = 0; n < count; ++n) {
        KgalToken t = KgalToken::read(program + kKgalHeaderBytes + n * kKgalTokenBytes);
        const KgalOpcodeInfo& op = kgalOpcodeInfo(t.opcode);
        bool structural = t.opcode >= kKgalEls && t.opcode <= kKgalTed;
        if (!structural && op.source1 != kKgalOperandNone)
            recordRows(t.src1(), 1, info);
        // Sampler operands have another layout and are recorded by opcode in the switch further
        // down.
        if (!structural && op.source2 != kKgalOperandNone && !(op.source2 & kKgalOperandSampler)) {
            int rows = (op.source2 & kKgalOperandFourRows) ? 4 : (op.source2 & kKgalOperandThreeRows) ? 3 : 1;
            recordRows(t.src2(), rows, info);
        }
        if (op.rules & kKgalOpensBlock)
            ++depth;
        if (t.opcode == kKgalEif && depth > 0)
            --depth;
        if (!(op.rules & kKgalNoDestination) && !structural) {
            KgalDestination d = t.dest();
            switch (d.type) {
            case kKgalTemporary:
                if (d.number < 26)
                    info.temporaryMasks[d.number] |= d.mask;
                break;
            case kKgalOutput:
                if (d.number < 4)
                    info.outputMasks[d.number] |= d.mask;
                break;
            case kKgalDepthOutput:
                info.depthMask |= d.mask;
                break;
            case kKgalInternalTemporary:
                if (d.number < 32)
                    info.internalTemporaryMasks[d.number] |= d.mask;
                break;
            case kKgalIndexRegister:
                info.internalRegisterMask |= d.mask;
                break;
            case kKgalVarying:
                // Writes inside a block are kept apart, because they may not run; the loop after
                // the walk decides which of them matter. Fragment reads of varyings arrive through
                // recordRows instead.
                if (d.number < 10)
                    (depth == 0 ? info.varyingMasks : info.conditionalVaryingMasks)[d.number] |= d.mask;
                break;
            default:
                break;
            }
        }
        switch (t.opcode) {
        case kKgalSin:
        case kKgalCos:
            info.usesSinCos = true;
            break;
        case kKgalDdx:
        case kKgalDdy:
            info.usesDerivatives = true;
            break;
        case kKgalKil:
            info.usesKillOrCompare = true;
            info.killCount += 1;
            break;
        case kKgalSge:
        case kKgalSlt:
        case kKgalSgn:
        case kKgalSeq:
        case kKgalSne:
            info.usesKillOrCompare = true;
            break;
        case kKgalTex:
        case kKgalTed: {
            info.textureSampleCount += 1;
            uint16_t number = KgalSamplerOperand::decode(t.source2).number & 15;
            info.fragmentSamplers[number] = t.source2;
            info.fragmentSamplerUsed |= uint16_t(1 << number);
            break;
        }
        case kKgalTld: {
            uint16_t number = KgalSamplerOperand::decode(t.source2).number & 3;
            info.vertexSamplers[number] = t.source2;
            info.vertexSamplerUsed |= uint8_t(1 << number);
            break;
        }
        default:
            break;
        }
    }
    for (int i = 0; i < 10; ++i) {
        // Keeps a conditional mask only if some component is written in blocks alone. With xy
        // written outside (3) and zw inside (12), the varying becomes 15 and 12 stays; if the
        // block writes just x, the conditional mask is cleared.
        uint8_t extra = info.conditionalVaryingMasks[i] & ~info.varyingMasks[i];
        if (extra)
            info.varyingMasks[i] |= info.conditionalVaryingMasks[i];
        else
            info.conditionalVaryingMasks[i] = 0;
    }
    // An indirect read may reach any constant, so all of them count as used and end up as one
    // range from 0 to the limit.
    if (info.usesIndirect)
        std::memset(info.constantMasks, 15, sizeof info.constantMasks);
    // Gathers the used constants into runs of consecutive registers. Constants 0, 1 and 5, for
    // example, give the ranges {0, 2} and {5, 1}.
    int limit = info.shaderType == kKgalFragment ? 200 : 250;
    for (int i = 0; i < limit;) {
        if (!info.constantMasks[i]) {
            ++i;
            continue;
        }
        int start = i;
        while (i < limit && info.constantMasks[i])
            ++i;
        if (info.constantRangeCount < 8) {
            info.constantRanges[info.constantRangeCount++] = {uint16_t(start), uint16_t(i - start)};
        } else {
            // Once eight ranges are in use, the last is stretched over each further run, gap
            // included. If it starts at 30 and another run covers 40 and 41, its count becomes 42
            // - 30 = 12, so no used constant is lost.
            KgalConstantRange& last = info.constantRanges[7];
            last.count = uint16_t(i - last.first);
        }
    }
    for (int i = 0; i < 10; ++i)
        if (info.varyingMasks[i])
            info.varyingCount += 1;
}

}  // namespace tuvo
