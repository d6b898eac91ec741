// The native budgets of the baseline profiles: hand-assembled program pairs
// whose slot and register counts are worked out by hand from the shader
// model 2.0 / 2.x costs (MOV 1, M4x4 4, SINCOS 8, TEX 1, TEXKILL 2, ...),
// each refused with its budget's error or accepted just inside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/stage3d/gl/tests/KgalAssembler.h"
#include "player/stage3d/kgal/KgalNativeLimits.h"

namespace tuvo {
namespace {

using testing::KgalAssembler;

KgalAssembler vertexProgram() { return KgalAssembler(kKgalVertex, 1); }
KgalAssembler fragmentProgram() { return KgalAssembler(kKgalFragment, 1); }

KgalAssembler repeated(KgalAssembler a, int times, uint32_t opcode, const char* d, const char* s1,
                       const char* s2 = "") {
    for (int i = 0; i < times; ++i)
        a.op(opcode, d, s1, s2);
    return a;
}

// A chain of texture reads, each after the first sampling at the result of
// the one before: `dependent` dependent reads.
KgalAssembler dependentReads(int dependent) {
    KgalAssembler f = fragmentProgram();
    f.tex("ft0", "v0", KgalAssembler::sampler(0));
    for (int i = 1; i <= dependent; ++i)
        f.tex("ft" + std::to_string(i), "ft" + std::to_string(i - 1), KgalAssembler::sampler(0));
    return f.op(kKgalMov, "oc", "ft" + std::to_string(dependent));
}

KgalAssembler positionOnly() { return vertexProgram().op(kKgalMov, "op", "va0"); }
KgalAssembler positionAndVarying() { return vertexProgram().op(kKgalMov, "op", "va0").op(kKgalMov, "v0", "va0"); }

struct LimitCase {
    const char* name;
    KgalAssembler vertex, fragment;
    bool constrained;
    int32_t error;  // 0: within the budgets
    int32_t limit = 0, detected = 0;
    bool vertexFails = false;
};

std::vector<LimitCase> limitCases() {
    std::vector<LimitCase> c;
    // 96 MOVs into a temporary and the colour output.
    KgalAssembler slots97 = repeated(fragmentProgram(), 96, kKgalMov, "ft0", "fc0").op(kKgalMov, "oc", "ft0");
    c.push_back({"97 fragment slots on baselineConstrained", positionOnly(), slots97, true, 3715, 96, 97});
    c.push_back({"97 fragment slots on baseline", positionOnly(), slots97, false, 0});
    KgalAssembler slots96 = repeated(fragmentProgram(), 95, kKgalMov, "ft0", "fc0").op(kKgalMov, "oc", "ft0");
    // Within 96 slots but 65 of them ALU, 64 allowed.
    c.push_back({"96 fragment slots are ALU-bound", positionOnly(), slots96, true, 3716, 64, 96});
    KgalAssembler alu64 = repeated(fragmentProgram(), 63, kKgalMov, "ft0", "fc0").op(kKgalMov, "oc", "ft0");
    c.push_back({"64 ALU slots pass", positionOnly(), alu64, true, 0});
    // Each sin: MOV, MAD, FRC, MAD and per component SINCOS (8) and MOV.
    c.push_back({"two four-component sines", positionAndVarying(),
                 fragmentProgram().op(kKgalSin, "ft0", "v0").op(kKgalSin, "ft1", "v0").op(kKgalMov, "oc", "ft0"), true, 3716,
                 64, 81});
    c.push_back({"one four-component sine", positionAndVarying(),
                 fragmentProgram().op(kKgalSin, "ft0", "v0").op(kKgalMov, "oc", "ft0"), true, 0});
    // Texture slots come before the dependent reads: sampling into the same
    // temporary again is also a dependent read.
    KgalAssembler texture33 = fragmentProgram();
    for (int i = 0; i < 33; ++i)
        texture33.tex("ft0", "v0", KgalAssembler::sampler(0));
    texture33.op(kKgalMov, "oc", "ft0");
    c.push_back({"33 texture reads", positionAndVarying(), texture33, true, 3717, 32, 33});
    c.push_back({"four dependent reads", positionAndVarying(), dependentReads(4), true, 3721, 3, 4});
    c.push_back({"three dependent reads", positionAndVarying(), dependentReads(3), true, 0});
    c.push_back({"four dependent reads on baseline", positionAndVarying(), dependentReads(4), false, 0});
    // A kill is a dependent read of its own.
    KgalAssembler killed = dependentReads(3);
    killed.op(kKgalKil, "", "ft0.xxxx");
    c.push_back({"three dependent reads and a kill", positionAndVarying(), killed, true, 3721, 3, 4});
    // 65 M4x4 (4 slots) and the closing MOV and MAD of the position.
    KgalAssembler matrices = repeated(vertexProgram(), 65, kKgalM44, "vt0", "va0", "vc0").op(kKgalMov, "op", "vt0");
    c.push_back({"262 vertex slots on baselineConstrained", matrices, fragmentProgram().op(kKgalMov, "oc", "fc0"), true, 3715,
                 256, 262, true});
    c.push_back({"262 vertex slots on baseline", matrices, fragmentProgram().op(kKgalMov, "oc", "fc0"), false, 0});
    // The vertex program is checked first: with both over budget the
    // vertex program's error is the one recorded.
    c.push_back({"both over budget", matrices, slots97, true, 3715, 256, 262, true});
    // "div" has no single native instruction: the program is not checked.
    KgalAssembler withDivide = repeated(fragmentProgram(), 96, kKgalMov, "ft0", "fc0").op(kKgalDiv, "ft0", "ft0", "fc0")
                                   .op(kKgalMov, "oc", "ft0");
    c.push_back({"a program the native models cannot express", positionOnly(), withDivide, true, 0});
    return c;
}

TEST(KgalNativeLimits, EveryCaseOfTheTable) {
    for (const LimitCase& c : limitCases()) {
        KgalErrorContext context;
        const auto& v = c.vertex.bytes();
        const auto& f = c.fragment.bytes();
        int32_t level = c.constrained ? 0 : 1;
        ASSERT_TRUE(validateKgalProgram(v.data(), v.size(), KgalProgramForm::AsWritten, level, context, "vertex"))
            << c.name << context.id;
        ASSERT_TRUE(validateKgalProgram(f.data(), f.size(), KgalProgramForm::AsWritten, level, context, "fragment"))
            << c.name << " " << context.id;
        KgalProgramInfo vi, fi;
        analyzeKgalProgram(v.data(), v.size(), vi);
        analyzeKgalProgram(f.data(), f.size(), fi);
        bool passed = checkKgalNativeLimits(v.data(), v.size(), vi, f.data(), f.size(), fi, c.constrained, context);
        EXPECT_EQ(passed, c.error == 0) << c.name;
        if (c.error == 0)
            continue;
        EXPECT_EQ(context.id, c.error) << c.name;
        std::string args[4];
        ASSERT_EQ(context.arguments(args), 3) << c.name;
        EXPECT_EQ(args[0], c.vertexFails ? "vertex" : "fragment") << c.name;
        EXPECT_EQ(args[1], std::to_string(c.limit)) << c.name;
        EXPECT_EQ(args[2], std::to_string(c.detected)) << c.name;
    }
}

struct CountCase {
    const char* name;
    KgalAssembler program;
    bool constrained;
    NativeShaderCounts expected;  // only the counts are compared
};

NativeShaderCounts nativeCounts(int32_t slots, int32_t alu, int32_t texture, int32_t constants, int32_t temporaries,
                          int32_t inputs, int32_t dependent) {
    NativeShaderCounts c;
    c.instructionSlots = slots;
    c.aluSlots = alu;
    c.textureSlots = texture;
    c.constants = constants;
    c.temporaries = temporaries;
    c.inputs = inputs;
    c.dependentReads = dependent;
    return c;
}

TEST(KgalNativeLimits, CountsOfSmallPrograms) {
    std::vector<CountCase> cases;
    // MOV into the position temporary, then MAD of oPos from it and c254.
    cases.push_back({"the position", positionOnly(), true, nativeCounts(2, 2, 0, 1, 1, 1, 0)});
    // Relative addressing counts the constant at its offset.
    cases.push_back({"an indirect constant", vertexProgram().op(kKgalMov, "op", "vc[va0.x+5]"), false,
                     nativeCounts(2, 2, 0, 2, 1, 1, 0)});
    // Constrained: ADD, CMP, ADD, CMP, MUL through two scratch temporaries
    // and the literal row c28.
    // The varying is a texture coordinate register, not counted.
    cases.push_back({"seq on baselineConstrained",
                     fragmentProgram().op(kKgalSeq, "ft0", "v0", "fc0").op(kKgalMov, "oc", "ft0"), true,
                     nativeCounts(6, 6, 0, 2, 3, 0, 0)});
    // Baseline: SETP and two predicated MOVs.
    cases.push_back({"seq on baseline", fragmentProgram().op(kKgalSeq, "ft0", "v0", "fc0").op(kKgalMov, "oc", "ft0"), false,
                     nativeCounts(4, 4, 0, 2, 1, 0, 0)});
    // Varyings of a 2.x fragment program are texture coordinates, not
    // inputs; the sampler declaration costs nothing.
    cases.push_back({"a texture read",
                     fragmentProgram().tex("ft0", "v0", KgalAssembler::sampler(0)).op(kKgalMov, "oc", "ft0"), true,
                     nativeCounts(2, 1, 1, 0, 1, 0, 0)});
    for (const CountCase& c : cases) {
        const auto& p = c.program.bytes();
        KgalErrorContext context;
        ASSERT_TRUE(
            validateKgalProgram(p.data(), p.size(), KgalProgramForm::AsWritten, c.constrained ? 0 : 1, context, "x"))
            << c.name << " " << context.id;
        KgalProgramInfo info;
        analyzeKgalProgram(p.data(), p.size(), info);
        KgalNativeTokenTranslator translator(c.constrained, KgalNativeTokenTranslator::AttributeNumbering::ByRegister);
        ASSERT_TRUE(translator.translate(kgalShaderType(p.data()), p.data(), p.size(), info)) << c.name;
        const NativeShaderCounts& n = translator.counts();
        EXPECT_EQ(n.instructionSlots, c.expected.instructionSlots) << c.name;
        EXPECT_EQ(n.aluSlots, c.expected.aluSlots) << c.name;
        EXPECT_EQ(n.textureSlots, c.expected.textureSlots) << c.name;
        EXPECT_EQ(n.constants, c.expected.constants) << c.name;
        EXPECT_EQ(n.temporaries, c.expected.temporaries) << c.name;
        EXPECT_EQ(n.inputs, c.expected.inputs) << c.name;
        EXPECT_EQ(n.dependentReads, c.expected.dependentReads) << c.name;
    }
}

}  // namespace
}  // namespace tuvo
