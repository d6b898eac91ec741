/*
 * Rewrites a program token by token into a fresh buffer and then runs itself on the result until a
 * pass gives back the same bytes. The pass number is also the number of the scratch register which
 * that pass writes, so code added by different passes does not share one. A changed program has to
 * satisfy the validator before the next pass reads it. The caller's analysis is not redone here,
 * apart from the cleared conditional varying masks, so it no longer fits a changed program.
 */
#include "player/stage3d/kgal/KgalNormalizer.h"

#include <cstring>

namespace tuvo {

const float kKgalLiterals[4][4] = {
    {0.0f, 1.0f, 0.0f, 0.0f},
    {-1.5500992e-06f, -2.1701389e-05f, 0.0026041667f, 0.00026041668f},
    {-0.020833334f, -0.125f, 1.0f, 0.5f},
    {0.15915494f, 0.5f, 6.2831855f, -3.1415927f},
};

namespace {

constexpr int32_t kMaxPasses = 26;

void emit(std::vector<uint8_t>& out, const KgalToken& t) {
    size_t at = out.size();
    out.resize(at + kKgalTokenBytes);
    t.write(out.data() + at);
}

KgalSource registerSource(uint8_t type, uint16_t number, uint8_t swizzle) {
    KgalSource s;
    s.type = type;
    s.number = number;
    s.swizzle = swizzle;
    return s;
}

// The swizzle with its w selector replaced by its z selector.
uint8_t wFromZ(uint8_t swizzle) { return uint8_t((swizzle & 0x3F) | ((swizzle >> 4) & 3) << 6); }

// Row i of a matrix operand: the next register, or the next offset of an
// indirect read.
KgalSource matrixRow(KgalSource s, int i) {
    if (s.indirect())
        s.offset = int8_t(s.offset + i);
    else
        s.number = uint16_t(s.number + i);
    return s;
}

}  // namespace

bool normalizeKgalProgram(const uint8_t* program, size_t length, uint64_t flags, std::vector<uint8_t>& out,
                          KgalProgramInfo& info, int32_t pass) {
    // `program` must not point into `out`, which is emptied before the first read.
    out.clear();
    if (pass >= kMaxPasses)
        return false;
    std::vector<uint8_t> result(program, program + kKgalHeaderBytes);
    uint16_t scratch = uint16_t(pass);
    for (int i = 0; i < 10; ++i) {
        if (!info.conditionalVaryingMasks[i])
            continue;
        KgalToken t;
        t.opcode = kKgalMov;
        t.destination = KgalDestination{uint16_t(i), 15, kKgalVarying}.encode();
        t.source1 = registerSource(kKgalLiteral, 0, 0x00).encode();
        emit(result, t);
        // Clearing the mask keeps the next pass, which shares `info`, from adding the same store
        // again; otherwise no pass would come out unchanged.
        info.conditionalVaryingMasks[i] = 0;
    }
    size_t count = kgalTokenCount(length);
    for (size_t n = 0; n < count; ++n) {
        KgalToken t = KgalToken::read(program + kKgalHeaderBytes + n * kKgalTokenBytes);
        KgalDestination d = t.dest();
        bool matrix = t.opcode == kKgalM33 || t.opcode == kKgalM44 || t.opcode == kKgalM43;
        if (matrix && (flags & kKgalExpandMatrices)) {
            int rows = t.opcode == kKgalM33 || t.opcode == kKgalM43 ? 3 : 4;
            KgalSource s1 = t.src1(), s2 = t.src2();
            // The rows go to the scratch register because the destination may also be a source of
            // the product and would be overwritten before the last row is read. A 4x4 product on
            // constants 4 to 7 writes x, y, z and w in turn, with masks 1, 2, 4 and 8.
            for (int i = 0; i < rows; ++i) {
                KgalToken row;
                row.opcode = t.opcode == kKgalM33 ? kKgalDp3 : kKgalDp4;
                row.destination = KgalDestination{scratch, uint8_t(1 << i), kKgalInternalTemporary}.encode();
                KgalSource a = s1, b = matrixRow(s2, i);
                if (t.opcode == kKgalM33) {
                    a.swizzle = wFromZ(a.swizzle);
                    b.swizzle = wFromZ(b.swizzle);
                }
                row.source1 = a.encode();
                row.source2 = b.encode();
                emit(result, row);
            }
            KgalToken mov;
            mov.opcode = kKgalMov;
            mov.destination = d.encode();
            // Three rows leave the scratch w unwritten, so 0xA4 (xyzz) reads z in its place.
            mov.source1 = registerSource(kKgalInternalTemporary, scratch, rows == 3 ? 0xA4 : kKgalSwizzleXyzw).encode();
            emit(result, mov);
            continue;
        }
        // The normalize emitted below has mask 7 and fails this test, so the next pass leaves it
        // alone.
        if (t.opcode == kKgalNrm && (flags & kKgalNormalizeThroughScratch) && d.mask != 7) {
            KgalSource s1 = t.src1();
            KgalToken nrm;
            nrm.opcode = kKgalNrm;
            nrm.destination = KgalDestination{scratch, 7, kKgalInternalTemporary}.encode();
            KgalSource xyzz = s1;
            xyzz.swizzle = 0xA4;
            nrm.source1 = xyzz.encode();
            emit(result, nrm);
            KgalToken mov;
            mov.opcode = kKgalMov;
            mov.destination = d.encode();
            mov.source1 = registerSource(kKgalInternalTemporary, scratch, s1.swizzle).encode();
            emit(result, mov);
            continue;
        }
        emit(result, t);
    }
    if (result.size() == length && std::memcmp(result.data(), program, length) == 0)
        return true;
    KgalErrorContext quiet;
    quiet.record = false;
    if (!validateKgalProgram(result.data(), result.size(), KgalProgramForm::Normalized, 5, quiet, nullptr))
        return false;
    std::vector<uint8_t> next;
    if (!normalizeKgalProgram(result.data(), result.size(), flags, next, info, pass + 1))
        return false;
    // An empty `next` means the following pass found nothing to change, so this pass's result is
    // the final program.
    out = next.empty() ? std::move(result) : std::move(next);
    return true;
}

}  // namespace tuvo
