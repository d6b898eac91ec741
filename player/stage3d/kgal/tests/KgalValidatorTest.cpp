// The KGAL validator against a table of hand-assembled programs: each
// valid one is accepted, each invalid one refused with its error id (and,
// where the id carries one, its numeric argument and the operand named).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/stage3d/gl/tests/KgalAssembler.h"
#include "player/stage3d/kgal/KgalNormalizer.h"
#include "player/stage3d/kgal/KgalValidator.h"

namespace tuvo {
namespace {

using testing::KgalAssembler;

// One row of the table that `cases()` builds and `EveryCaseOfTheTable` runs. Rows are filled by
// position, so the field order matters. A zero `number` or a null `operand` means that detail is
// not compared, which is why a row naming an operand still passes 0 before it.
struct Case {
    const char* name;
    std::vector<uint8_t> program;
    int32_t level;  // the profile's validation level
    int32_t error;  // 0: valid
    int32_t number = 0;
    const char* operand = nullptr;
};

// Starts an empty program with its header; instructions are chained on with `op`, `tex` or `raw`.
// The version goes into the program itself and is independent of the validation level, so a row
// can pair a version with a level that refuses it.
KgalAssembler vp(uint32_t version = 1) { return KgalAssembler(kKgalVertex, version); }
KgalAssembler fp(uint32_t version = 1) { return KgalAssembler(kKgalFragment, version); }

std::vector<Case> cases() {
    std::vector<Case> c;
    // Takes a copy of the assembled bytes, so a program has to be altered before it is added;
    // changes made afterwards do not reach the row.
    auto add = [&](const char* name, const KgalAssembler& a, int32_t level, int32_t error, int32_t number = 0,
                   const char* operand = nullptr) { c.push_back({name, a.bytes(), level, error, number, operand}); };
    // Header.
    {
        // A valid 31-byte program: a 7-byte header and one 24-byte token. The rows below each
        // damage a copy of it in one place.
        KgalAssembler one = vp().op(kKgalMov, "op", "va0");
        add("one token", one, 1, 0);
        std::vector<uint8_t> shortProgram = one.bytes();
        shortProgram.pop_back();
        c.push_back({"30 bytes", shortProgram, 1, 3615});
        // With the length and the magic byte both wrong the error stays 3615, so the length has to
        // be tested before the magic byte.
        shortProgram[0] = 0;
        c.push_back({"30 bytes, bad magic", shortProgram, 1, 3615});
        KgalAssembler magic = one;
        magic.bytes()[0] = 0xA1;
        add("magic", magic, 1, 3616);
        // The number expected here is 4, not the 5 found in the program. The 3725 rows below
        // differ: their number is the program's own version.
        add("version 5", vp(5).op(kKgalMov, "op", "va0"), 5, 3617, 4);
        add("version 0", vp(0).op(kKgalMov, "op", "va0"), 1, 0);
        KgalAssembler type = one;
        type.bytes()[5] = 0xA0;
        add("type identifier", type, 1, 3618);
        KgalAssembler shader = one;
        shader.bytes()[6] = 2;
        add("shader type", shader, 1, 3619);
        add("version 2 on baseline", vp(2).op(kKgalMov, "op", "va0"), 1, 3725, 2);
        add("version 2 on standard", vp(2).op(kKgalMov, "op", "va0"), 3, 0);
        add("version 3 on standard", vp(3).op(kKgalMov, "op", "va0"), 3, 3725, 3);
        add("version 4 on enhanced", vp(4).op(kKgalMov, "op", "va0"), 5, 0);
        KgalAssembler trailing = one;
        // 23 bytes are one short of another token, so they are ignored rather than read as an
        // instruction or refused.
        trailing.bytes().insert(trailing.bytes().end(), 23, 0);
        add("trailing bytes", trailing, 1, 0);
    }
    // Opcodes.
    add("opcode 47", vp().raw(47, 0, 0, 0), 1, 3620, 47);
    for (uint32_t op : {34u, 35u, 36u, 37u, 38u, 43u})
        add("not implemented", vp().raw(op, 0, 0, 0), 1, 3621);
    // `vt0` is written first and version 2 is accepted at level 3, so the stage is the one thing
    // left to refuse. The same opcode passes in the version 2 fragment program below.
    add("ddx in a vertex program", vp(2).op(kKgalMov, "vt0", "va0").op(kKgalDdx, "vt1", "vt0"), 3, 3622);
    add("kil in a vertex program", vp().op(kKgalKil, "", "va0.xxxx"), 1, 3622);
    add("tex in a vertex program", vp().tex("vt0", "va0", KgalAssembler::sampler(0)), 1, 3622);
    // In a version 1 program the opcode is refused for its version with 3726, although the stage
    // is right.
    add("ddx on baseline", fp().op(kKgalDdx, "ft0", "v0").op(kKgalMov, "oc", "ft0"), 1, 3726);
    add("ddx on standard", fp(2).op(kKgalDdx, "ft0", "v0").op(kKgalMov, "oc", "ft0"), 3, 0);
    add("ife on baseline", fp().op(kKgalIfe, "", "v0.x", "fc0.x").op(kKgalEif, ""), 1, 3726);
    // Every two-source arithmetic opcode and every one-source one.
    for (uint32_t op : {kKgalAdd, kKgalSub, kKgalMul, kKgalDiv, kKgalMin, kKgalMax, kKgalPow, kKgalDp3, kKgalDp4,
                        kKgalSge, kKgalSlt, kKgalSeq, kKgalSne})
        add("two sources", vp().op(op, "vt0", "va0", "vc0").op(kKgalMov, "op", "vt0"), 1, 0);
    // The source is an attribute because a constant as the sole source would be refused with 3625,
    // as the `rcp` row below shows.
    for (uint32_t op : {kKgalRcp, kKgalFrc, kKgalSqt, kKgalRsq, kKgalLog, kKgalExp, kKgalSin, kKgalCos, kKgalAbs,
                        kKgalNeg, kKgalSat})
        add("one source", vp().op(op, "vt0", "va0").op(kKgalMov, "op", "vt0"), 1, 0);
    add("nrm xyz", vp().op(kKgalNrm, "vt0.xyz", "va0").op(kKgalMov, "op", "va0"), 1, 0);
    // The result has three components, so a mask that includes w is refused. The `crs` and `m33`
    // rows hold the same rule from both sides: two components are too few and four too many.
    add("nrm xyzw", vp().op(kKgalNrm, "vt0", "va0").op(kKgalMov, "op", "va0"), 1, 3628);
    add("crs xy", vp().op(kKgalCrs, "vt0.xy", "va0", "vc0").op(kKgalMov, "op", "va0"), 1, 3628);
    add("m44", vp().op(kKgalM44, "op", "va0", "vc0"), 1, 0);
    // A matrix operand names the first of several consecutive registers, and its rows must be read
    // unswizzled.
    add("m44 swizzled rows", vp().op(kKgalM44, "op", "va0", "vc0.xxxx"), 1, 3689);
    add("m33 xyzw", vp().op(kKgalM33, "vt0", "va0", "vc0").op(kKgalMov, "op", "va0"), 1, 3628);
    // A matrix read covers one constant per row: three rows from `vc126` are 126, 127 and 128, and
    // 128 is past the last vertex constant. Checking just the register named in the token would
    // let this through.
    add("m43 past the constants", vp().op(kKgalM43, "vt0.xyz", "va0", "vc126").op(kKgalMov, "op", "va0"), 1, 3659);
    // Four rows from `vc124` end at 127, the last constant, so this is the highest start an `m44`
    // can have.
    add("m44 last rows", vp().op(kKgalM44, "op", "va0", "vc124"), 1, 0);
    // Constants and indirect reads.
    add("rcp of a constant", vp().op(kKgalRcp, "vt0", "vc0").op(kKgalMov, "op", "vt0"), 1, 3625);
    // `mov` is exempt from the rule that refuses an instruction whose sources are all constants.
    add("mov of a constant", vp().op(kKgalMov, "op", "vc0"), 1, 0);
    add("two constants", vp().op(kKgalAdd, "op", "vc0", "vc1"), 1, 3625);
    // Indirect reads address constants only, so two of them are two
    // constants: the constant check comes first.
    add("two indirect", vp().op(kKgalAdd, "op", "vc[va0.x+1]", "vc[va0.y]"), 1, 3625);
    add("indirect", vp().op(kKgalAdd, "op", "vc[va0.x+1]", "va1"), 1, 0);
    add("indirect in a fragment program", fp().op(kKgalAdd, "oc", "fc[v0.x]", "v0"), 1, 3639, 0, "source operand 1");
    add("indirect into attributes", vp().op(kKgalAdd, "op", "va[va0.x]", "vc0"), 1, 3640);
    // The register supplying the index is a read like any other, so an unwritten temporary there
    // gives the same 3647 as one used directly.
    add("indirect through an unwritten temporary", vp().op(kKgalAdd, "op", "vc[vt0.x]", "va0"), 1, 3647);
    // Sets bit 16 of an otherwise valid direct operand. It belongs to the fields used for indirect
    // addressing, which must be zero when the operand is direct.
    add("indirect fields when direct",
        vp().raw(kKgalMov, KgalAssembler::destination("op"), KgalAssembler::source("va0") | (uint64_t(1) << 16), 0), 1,
        3643);
    add("reserved flag bits",
        vp().raw(kKgalMov, KgalAssembler::destination("op"), KgalAssembler::source("va0") | (uint64_t(1) << 56), 0), 1,
        3654);
    // Registers.
    add("unused operand set", vp().raw(kKgalMov, KgalAssembler::destination("op"), KgalAssembler::source("va0"), 1),
        1, 3636, 0, "source operand 2");
    add("attribute 8 on baseline", vp().op(kKgalMov, "op", "va8"), 1, 3658);
    add("attribute 8 on standard extended", vp(0).op(kKgalMov, "op", "va8"), 4, 0);
    add("vertex constant 128", vp().op(kKgalAdd, "op", "va0", "vc128"), 1, 3659);
    add("fragment constant 28", fp().op(kKgalAdd, "oc", "v0", "fc28"), 1, 3659);
    // The temporary limit depends on the level: registers count from zero, so `vt7` is the eighth,
    // refused at level 0 and accepted at level 1 in the next row.
    add("temporary 7 on constrained", vp().op(kKgalMov, "vt7", "va0").op(kKgalMov, "op", "vt7"), 0, 3661);
    add("temporary 7 on baseline", vp().op(kKgalMov, "vt7", "va0").op(kKgalMov, "op", "vt7"), 1, 0);
    add("varying 8", vp().op(kKgalMov, "v8", "va0").op(kKgalMov, "op", "va0"), 1, 3657);
    add("vertex output 1", vp().op(kKgalMov, "op1", "va0"), 1, 3660);
    add("colour output 1 on baseline", fp().op(kKgalMov, "oc1", "v0"), 1, 3660);
    add("sampler 8", fp().tex("ft0", "v0", KgalAssembler::sampler(8)).op(kKgalMov, "oc", "ft0"), 1, 3656);
    add("unknown register type", vp().raw(kKgalMov, KgalAssembler::destination("op"), uint64_t(9) << 32 | 0xE4000000u, 0),
        1, 3655);
    add("temporary read before written", vp().op(kKgalMov, "op", "vt0"), 1, 3647);
    // Writes are tracked per component. After `vt0.xy` is written, `.xyzz` fails because it reads
    // z, while `.xyyx` in the next row reads just x and y and passes. A register with no component
    // written gives 3647 instead of 3648.
    add("temporary component unwritten", vp().op(kKgalMov, "vt0.xy", "va0").op(kKgalMov, "op", "vt0.xyzz"), 1, 3648);
    add("temporary components written", vp().op(kKgalMov, "vt0.xy", "va0").op(kKgalMov, "op", "vt0.xyyx"), 1, 0);
    add("output read", vp().op(kKgalMov, "op", "va0").op(kKgalMov, "vt0", "op"), 1, 3646);
    add("varying read in a vertex program", vp().op(kKgalMov, "op", "v0"), 1, 3644);
    add("attribute read in a fragment program", fp().op(kKgalMov, "oc", "va0"), 1, 3645);
    add("attribute written", vp().op(kKgalMov, "va0", "va1"), 1, 3651, 0, "destination operand");
    add("constant written", vp().op(kKgalMov, "vc0", "va1"), 1, 3652);
    add("varying written in a fragment program", fp().op(kKgalMov, "v0", "v1"), 1, 3650);
    // A raw destination holds the register type from bit 24 and the write mask from bit 16, so
    // 0xF0000 selects all four components. The zero mask row below leaves those bits out.
    add("sampler written", vp().raw(kKgalMov, uint32_t(kKgalSampler) << 24 | 0xF0000, KgalAssembler::source("va0"), 0),
        1, 3649);
    add("colour output masked", fp().op(kKgalMov, "oc.xyz", "v0"), 1, 3701);
    add("zero write mask", vp().raw(kKgalMov, uint32_t(kKgalTemporary) << 24, KgalAssembler::source("va0"), 0), 1,
        3653);
    // A colour output takes a single full write: the row with `oc.xyz` fails on its mask, this one
    // on the second write. The vertex position is not held to this, as the 201-token program below
    // writes it repeatedly.
    add("colour output written twice", fp().op(kKgalMov, "oc", "v0").op(kKgalMov, "oc", "v0"), 1, 3744);
    add("depth output masked", fp(2).op(kKgalMov, "oc", "v0").op(kKgalMov, "od.xy", "v0"), 3, 3756);
    add("depth output", fp(2).op(kKgalMov, "oc", "v0").op(kKgalMov, "od.x", "v0"), 3, 0);
    add("depth output on baseline", fp().op(kKgalMov, "oc", "v0").op(kKgalMov, "od.x", "v0"), 1, 3749);
    add("depth output in a vertex program", vp(2).op(kKgalMov, "op", "va0").op(kKgalMov, "od.x", "va0"), 3, 3750);
    add("instance id in version 2", vp(2).op(kKgalMov, "op", "iid0"), 3, 0);
    add("instance id written", vp(2).raw(kKgalMov, uint32_t(kKgalInstanceId) << 24 | 0xF0000,
                                         KgalAssembler::source("va0"), 0), 3, 3786);
    add("instance id in a fragment program", fp(2).op(kKgalMov, "oc", "iid0"), 3, 3788);
    // Blocks.
    add("if and else", fp(2).op(kKgalIfg, "", "v0.x", "fc0.x")
                             .op(kKgalMov, "ft0", "v0")
                             .op(kKgalEls, "")
                             .op(kKgalMov, "ft0", "v1")
                             .op(kKgalEif, "")
                             .op(kKgalMov, "oc", "ft0"), 3, 0);
    // After `eif` a temporary counts as written only if both branches wrote it. Here `ft0` is
    // written in the first branch and `ft1` in the other, so neither survives and the final read
    // of `ft0` fails.
    add("written in one branch", fp(2).op(kKgalIfg, "", "v0.x", "fc0.x")
                                     .op(kKgalMov, "ft0", "v0")
                                     .op(kKgalEls, "")
                                     .op(kKgalMov, "ft1", "v1")
                                     .op(kKgalEif, "")
                                     .op(kKgalMov, "oc", "ft0"), 3, 3647);
    // The else branch never sees what the if branch wrote.
    add("read in else after the if branch wrote", fp(2).op(kKgalIfg, "", "v0.x", "fc0.x")
                                                     .op(kKgalMov, "ft0", "v0")
                                                     .op(kKgalEls, "")
                                                     .op(kKgalMov, "ft1", "ft0")
                                                     .op(kKgalEif, "")
                                                     .op(kKgalMov, "oc", "v0"), 3, 3647);
    // What was written before the block is known in both branches, so `els` has to return to the
    // state at the `if`, not to an empty one. `ft1` is then written on both paths and can be read
    // after `eif`.
    add("written before the block, read in else", fp(2).op(kKgalMov, "ft0", "v0")
                                                     .op(kKgalIfg, "", "v0.x", "fc0.x")
                                                     .op(kKgalMov, "ft1", "v0")
                                                     .op(kKgalEls, "")
                                                     .op(kKgalMov, "ft1", "ft0")
                                                     .op(kKgalEif, "")
                                                     .op(kKgalMov, "oc", "ft1"), 3, 0);
    // The inner `els` must return to the state at the inner `if`, which lies in the outer else
    // branch. `ft0` is known there, but `ft2` was written in the outer if branch, so reading it
    // fails.
    add("nested else", fp(2).op(kKgalMov, "ft0", "v0")
                           .op(kKgalIfg, "", "v0.x", "fc0.x")
                           .op(kKgalMov, "ft2", "v0")
                           .op(kKgalEls, "")
                           .op(kKgalIfl, "", "v0.x", "fc0.y")
                           .op(kKgalMov, "ft3", "ft0")
                           .op(kKgalEls, "")
                           .op(kKgalMov, "ft3", "ft2")
                           .op(kKgalEif, "")
                           .op(kKgalEif, ""), 3, 3647);
    add("eif without if", fp(2).op(kKgalEif, ""), 3, 3623);
    add("empty branch", fp(2).op(kKgalIfg, "", "v0.x", "fc0.x").op(kKgalEls, "").op(kKgalEif, ""), 3, 3748);
    // Each branch holds an instruction, which keeps the empty-branch error 3748 from being
    // reported in place of 3752.
    add("els twice", fp(2).op(kKgalIfg, "", "v0.x", "fc0.x")
                         .op(kKgalMov, "ft0", "v0")
                         .op(kKgalEls, "")
                         .op(kKgalMov, "ft0", "v0")
                         .op(kKgalEls, ""), 3, 3752);
    add("open block", fp(2).op(kKgalIfg, "", "v0.x", "fc0.x").op(kKgalMov, "ft0", "v0"), 3, 3739);
    {
        KgalAssembler deep = fp(2);
        for (int i = 0; i < 5; ++i)
            deep.op(kKgalIfg, "", "v0.x", "fc0.x");
        // The blocks are left open, so 3624 also shows that the nesting depth is refused as the
        // tokens are read, before the open-block error 3739 at the end.
        add("five nested ifs", deep, 3, 3624);
    }
    add("conditional with equal sources", fp(2).op(kKgalIfg, "", "v0.x", "v0.x").op(kKgalMov, "ft0", "v0")
                                              .op(kKgalEif, ""), 3, 3758);
    add("conditional not scalar", fp(2).op(kKgalIfg, "", "v0.xy", "fc0.x"), 3, 3703);
    // This concerns the colour output. A vertex program may write a varying inside a block, and
    // the normalizer test at the end of the file relies on that.
    add("output inside a block", fp(2).op(kKgalIfg, "", "v0.x", "fc0.x").op(kKgalMov, "oc", "v0").op(kKgalEif, ""), 3,
        3751);
    add("ddx inside a block", fp(2).op(kKgalIfg, "", "v0.x", "fc0.x").op(kKgalDdx, "ft0", "v0").op(kKgalEif, ""), 3,
        3742);
    // `ft0` is written before the block, so the read itself is valid; what is refused is a texture
    // coordinate taken from a temporary while inside a block.
    add("tex of a temporary inside a block", fp(2).op(kKgalMov, "ft0", "v0")
                                                .op(kKgalIfg, "", "v0.x", "fc0.x")
                                                .tex("ft1", "ft0", KgalAssembler::sampler(0))
                                                .op(kKgalEif, ""), 3, 3741);
    add("kil", fp().op(kKgalKil, "", "v0.xxxx").op(kKgalMov, "oc", "v0"), 1, 0);
    add("kil with a destination", fp().raw(kKgalKil, KgalAssembler::destination("ft0"), KgalAssembler::source("v0.x"), 0)
                                      .op(kKgalMov, "oc", "v0"), 1, 3627);
    // Samplers.
    add("tex", fp().tex("ft0", "v0", KgalAssembler::sampler(0, 0, 1, 2, 1)).op(kKgalMov, "oc", "ft0"), 1, 0);
    add("tex through a register", fp().raw(kKgalTex, KgalAssembler::destination("ft0"), KgalAssembler::source("v0"),
                                           KgalAssembler::source("v1")), 1, 3693);
    add("sampler as source 1", fp().raw(kKgalAdd, KgalAssembler::destination("ft0"), KgalAssembler::sampler(0),
                                        KgalAssembler::source("v1")), 1, 3638);
    add("cube with repeat", fp().tex("ft0", "v0", KgalAssembler::sampler(0, 1, 0, 0, 1)).op(kKgalMov, "oc", "ft0"), 1,
        3662);
    // The arguments of `sampler` are, in order, register, dimension, filter, mipmap, wrap and
    // special. This row and the four after it put one field out of range, and the error's number
    // is the value found there.
    add("dimension 2", fp().tex("ft0", "v0", KgalAssembler::sampler(0, 2)), 1, 3664, 2);
    add("filter 6", fp().tex("ft0", "v0", KgalAssembler::sampler(0, 0, 6)), 1, 3665, 6);
    add("mipmap 3", fp().tex("ft0", "v0", KgalAssembler::sampler(0, 0, 0, 3)), 1, 3666, 3);
    add("wrap 4", fp().tex("ft0", "v0", KgalAssembler::sampler(0, 0, 0, 0, 4)), 1, 3667, 4);
    add("special 8", fp().tex("ft0", "v0", KgalAssembler::sampler(0, 0, 0, 0, 0, 8)), 1, 3668, 8);
    // Reads through the same sampler must agree on their settings, but special value 4 is left out
    // of that comparison. A different filter, in the next row, is refused.
    add("same sampler, special 4 differs", fp().tex("ft0", "v0", KgalAssembler::sampler(0))
                                               .tex("ft1", "v0", KgalAssembler::sampler(0, 0, 0, 0, 0, 4))
                                               .op(kKgalAdd, "oc", "ft0", "ft1"), 1, 0);
    add("same sampler, filter differs", fp().tex("ft0", "v0", KgalAssembler::sampler(0))
                                            .tex("ft1", "v0", KgalAssembler::sampler(0, 0, 1))
                                            .op(kKgalAdd, "oc", "ft0", "ft1"), 1, 3696);
    add("tld in version 4", vp(4).tex("vt0", "va0", KgalAssembler::sampler(0, 0, 0, 0, 0, 0, 0), kKgalTld)
                                 .op(kKgalMov, "op", "vt0"), 5, 0);
    add("tld in a fragment program", fp(4).tex("ft0", "v0", KgalAssembler::sampler(0), kKgalTld), 5, 3803);
    add("vertex sampler without vertex samplers", vp(3).tex("vt0", "va0", KgalAssembler::sampler(0), kKgalTld), 4,
        3637);
    // Limits.
    {
        KgalAssembler many = vp();
        for (int i = 0; i < 201; ++i)
            many.op(kKgalMov, "op", "va0");
        // The number reported is the token count found in the program, not the limit it exceeds.
        add("201 tokens on baseline", many, 1, 3629, 201);
    }
    return c;
}

// Each row gets a fresh context, so no error carries over from the row before. The stage name
// passed is "vertex" even for fragment programs: the stage is taken from the program's header, and
// the name is not compared here.
TEST(KgalValidator, EveryCaseOfTheTable) {
    for (const Case& c : cases()) {
        KgalErrorContext context;
        bool valid = validateKgalProgram(c.program.data(), c.program.size(), KgalProgramForm::AsWritten, c.level,
                                         context, "vertex");
        if (c.error == 0) {
            EXPECT_TRUE(valid) << c.name << ": " << context.id;
            continue;
        }
        EXPECT_FALSE(valid) << c.name;
        EXPECT_EQ(context.id, c.error) << c.name;
        // The return value and error id are compared for every refused row; the number and the
        // operand only where the row gives them.
        if (c.number) {
            EXPECT_EQ(context.number, c.number) << c.name;
        }
        if (c.operand) {
            EXPECT_STREQ(context.operandName, c.operand) << c.name;
        }
    }
}

TEST(KgalValidator, ErrorsCarryTheirMessageArguments) {
    KgalErrorContext context;
    // The first instruction is valid and the second reads the unwritten `ft3`. The argument "2"
    // checked below is therefore the position of the failing token, counted from one.
    KgalAssembler a = fp().op(kKgalMov, "oc", "v0").op(kKgalMov, "ft0", "ft3");
    EXPECT_FALSE(
        validateKgalProgram(a.bytes().data(), a.bytes().size(), KgalProgramForm::AsWritten, 1, context, "fragment"));
    std::string args[4];
    EXPECT_EQ(context.arguments(args), 4);
    EXPECT_EQ(args[0], "fragment");
    EXPECT_EQ(args[1], "source operand 1");
    EXPECT_EQ(args[2], "2");
    KgalAssembler b = vp().raw(47, 0, 0, 0);
    EXPECT_FALSE(
        validateKgalProgram(b.bytes().data(), b.bytes().size(), KgalProgramForm::AsWritten, 1, context, "vertex"));
    // The context still held the first failure, so this also checks that a new error replaces the
    // old one. An unknown opcode has three arguments: program name, opcode and token position.
    EXPECT_EQ(context.arguments(args), 3);
    EXPECT_EQ(args[0] + " " + args[1] + " " + args[2], "vertex 47 1");
}

// Validates a four-instruction program, then checks that the masks and ranges collect what its
// instructions read and write together. Masks have one bit per component: x is 1, y is 2, z is 4
// and w is 8.
TEST(KgalValidator, TheAnalysisSummarizesAProgram) {
    KgalAssembler a = vp();
    a.op(kKgalM44, "op", "va2", "vc4").op(kKgalMov, "v1.xy", "va0.xyyy").op(kKgalSin, "vt0", "va0")
        .op(kKgalMov, "v3", "vt0");
    KgalErrorContext context;
    ASSERT_TRUE(
        validateKgalProgram(a.bytes().data(), a.bytes().size(), KgalProgramForm::AsWritten, 1, context, "vertex"));
    KgalProgramInfo info;
    analyzeKgalProgram(a.bytes().data(), a.bytes().size(), info);
    EXPECT_EQ(info.tokenCount, 4);
    EXPECT_EQ(info.attributeMasks[2], 15);
    // `va0` is read twice: `.xyyy` needs x and y, giving 3, and `sin` needs all four, giving 15.
    // The mask is the union of both.
    EXPECT_EQ(info.attributeMasks[0], 3 | 15);
    // The `m44` reads `vc4` to `vc7`, so the first and last rows are both full while 8 stays
    // clear. The four rows form one range rather than four.
    EXPECT_EQ(info.constantMasks[4] & info.constantMasks[7], 15);
    EXPECT_EQ(info.constantMasks[8], 0);
    EXPECT_EQ(info.constantRangeCount, 1);
    EXPECT_EQ(info.constantRanges[0].first, 4);
    EXPECT_EQ(info.constantRanges[0].count, 4);
    EXPECT_EQ(info.varyingMasks[1], 3);
    // Counts the varyings written, `v1` and `v3`, not the highest register number.
    EXPECT_EQ(info.varyingCount, 2);
    EXPECT_TRUE(info.usesSinCos);
    EXPECT_EQ(info.outputMasks[0], 15);
}

// Analyses each pair without validating it first, so linkage errors can be tested on programs that
// are not complete by themselves. Note that the fragment program's summary is passed before the
// vertex program's.
TEST(KgalLinkage, TheVertexProgramFeedsTheFragmentProgram) {
    struct Link {
        const char* name;
        KgalAssembler vertex, fragment;
        int32_t error;
    };
    std::vector<Link> links;
    links.push_back({"linked", vp().op(kKgalMov, "op", "va0").op(kKgalMov, "v0", "va0"),
                     fp().op(kKgalMov, "oc", "v0"), 0});
    links.push_back({"varying not written", vp().op(kKgalMov, "op", "va0"), fp().op(kKgalMov, "oc", "v1"), 3632});
    // The fragment program does not read `v0` at all, yet the pair is refused: a varying that is
    // written must be written in full, whether or not it is used.
    links.push_back({"varying partly written", vp().op(kKgalMov, "op", "va0").op(kKgalMov, "v0.xy", "va0"),
                     fp().op(kKgalMov, "oc", "fc0"), 3633});
    links.push_back({"vertex output partly written", vp().op(kKgalMov, "op.xyz", "va0"),
                     fp().op(kKgalMov, "oc", "fc0"), 3635});
    links.push_back({"versions differ", vp(2).op(kKgalMov, "op", "va0"), fp().op(kKgalMov, "oc", "fc0"), 3757});
    links.push_back({"no colour output", vp().op(kKgalMov, "op", "va0"), fp().op(kKgalMov, "ft0", "fc0"), 3634});
    links.push_back({"outputs with a gap", vp(2).op(kKgalMov, "op", "va0"),
                     fp(2).op(kKgalMov, "oc", "fc0").op(kKgalMov, "oc2", "fc0"), 3775});
    links.push_back({"types swapped", fp().op(kKgalMov, "oc", "fc0"), fp().op(kKgalMov, "oc", "fc0"), 3631});
    for (const Link& l : links) {
        KgalProgramInfo vi, fi;
        analyzeKgalProgram(l.vertex.bytes().data(), l.vertex.bytes().size(), vi);
        analyzeKgalProgram(l.fragment.bytes().data(), l.fragment.bytes().size(), fi);
        KgalErrorContext context;
        EXPECT_EQ(checkKgalLinkage(fi, vi, context), l.error == 0) << l.name;
        // Also compared for the linked pair, where a successful check must leave the id at zero.
        EXPECT_EQ(context.id, l.error) << l.name;
    }
}

TEST(KgalNormalizer, MatricesBecomeDotProductsAndBlockVaryingsStartAtZero) {
    KgalAssembler a = vp(2);
    a.op(kKgalM44, "op", "va0", "vc0")
        .op(kKgalIfg, "", "va0.x", "vc4.x")
        .op(kKgalMov, "v2", "va0")
        .op(kKgalEif, "");
    KgalErrorContext context;
    ASSERT_TRUE(
        validateKgalProgram(a.bytes().data(), a.bytes().size(), KgalProgramForm::AsWritten, 3, context, "vertex"))
        << context.id;
    KgalProgramInfo info;
    analyzeKgalProgram(a.bytes().data(), a.bytes().size(), info);
    // `v2` is written only inside the block, so on the other path it would have no value. This
    // mask is what tells the normalizer to set it to zero at the start.
    EXPECT_EQ(info.conditionalVaryingMasks[2], 15);
    std::vector<uint8_t> out;
    ASSERT_TRUE(normalizeKgalProgram(a.bytes().data(), a.bytes().size(), kKgalExpandMatrices, out, info));
    // mov v2, 0; four dp4 rows into scratch; mov op; the block.
    ASSERT_EQ(kgalTokenCount(out.size()), 1u + 4u + 1u + 3u);
    KgalToken first = KgalToken::read(out.data() + kKgalHeaderBytes);
    EXPECT_EQ(first.dest().type, kKgalVarying);
    EXPECT_EQ(first.src1().type, kKgalLiteral);
    for (int i = 0; i < 4; ++i) {
        // Skips the header and the leading `mov`. Row i writes component `1 << i`, so masks run 1,
        // 2, 4, 8, and reads constant i: the third row writes z from `vc2`.
        KgalToken row = KgalToken::read(out.data() + kKgalHeaderBytes + (1 + i) * kKgalTokenBytes);
        EXPECT_EQ(row.opcode, kKgalDp4);
        EXPECT_EQ(row.dest().mask, 1 << i);
        EXPECT_EQ(row.src2().number, i);
    }
    // A program with nothing to rewrite comes back unchanged.
    KgalAssembler plain = vp().op(kKgalMov, "op", "va0");
    analyzeKgalProgram(plain.bytes().data(), plain.bytes().size(), info);
    ASSERT_TRUE(normalizeKgalProgram(plain.bytes().data(), plain.bytes().size(), kKgalExpandMatrices, out, info));
    // `out` still held the nine tokens of the first program, so this shows it is cleared. Success
    // with an empty result means the caller keeps using the original bytes.
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace tuvo
