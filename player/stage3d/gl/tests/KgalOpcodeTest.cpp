// Each KGAL opcode translated to GLSL, compiled by Mesa and run on a draw
// that covers the back buffer: the colour of a pixel is compared with what
// numpy computes for the same instruction on the same inputs
// (kgal_oracle.py). Inputs come from fragment constants through
// temporaries, chosen so that results fall inside 0..1.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "player/stage3d/gl/Context3DDevice.h"
#include "player/stage3d/gl/tests/KgalAssembler.h"
#include "player/stage3d/kgal/KgalToGlsl.h"

namespace tuvo {
namespace {

using testing::KgalAssembler;

// Runs small KGAL programs on a GL device and compares the centre pixel of the back buffer with
// expected colours; the last two tests check translated text and number formatting without a
// device. The opcode table feeds two paths: runOracle() prints each case for the script and
// collects the answers by name, and the first test draws a fragment program per case through
// FullScreen. Both paths take a, b and rows in that order, as fc0, fc1 and fc2 onward, so a change
// of layout has to be made in both. The drawing tests skip when no suitable context is available.
struct OpcodeCase {
    const char* name;  // the case's name, and the oracle's opcode name first
    uint32_t opcode;
    // Cases with one source leave b as {}, which fills it with zeros; it is still printed and
    // uploaded, so rows start at fc2 in every case.
    float a[4];
    float b[4];
    std::vector<float> rows = {};  // fc2.. for the matrix opcodes
    // A mask such as "ft0.xyz" leaves w as it was, which is a[3] because the program first copies
    // ft1 into ft0.
    const char* destination = "ft0";
};

// Several cases aim at edges. The third input of sqt, rsq, pow and log is negative, so the
// treatment of the sign is compared too. The comparison opcodes share inputs with an equal pair in
// y: sge gives 0, 1, 1, 0 and slt 1, 0, 0, 1. For the matrix opcodes b is the first row and rows
// holds the following ones.
std::vector<OpcodeCase> opcodeCases() {
    return {
        {"mov", kKgalMov, {0.1f, 0.2f, 0.3f, 0.4f}, {}},
        {"add", kKgalAdd, {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.25f, 0.125f, 0.5f}},
        {"sub", kKgalSub, {0.9f, 0.7f, 0.5f, 1.0f}, {0.5f, 0.25f, 0.125f, 0.5f}},
        {"mul", kKgalMul, {0.9f, 0.7f, 0.5f, 1.0f}, {0.5f, 0.25f, 0.125f, 0.5f}},
        {"div", kKgalDiv, {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.25f, 0.75f, 0.8f}},
        {"rcp", kKgalRcp, {2.0f, 4.0f, 1.25f, 8.0f}, {}},
        {"min", kKgalMin, {0.1f, 0.8f, 0.3f, 0.9f}, {0.5f, 0.25f, 0.75f, 0.5f}},
        {"max", kKgalMax, {0.1f, 0.8f, 0.3f, 0.9f}, {0.5f, 0.25f, 0.75f, 0.5f}},
        {"frc", kKgalFrc, {1.25f, 2.5f, -0.25f, 3.75f}, {}},
        {"sqt", kKgalSqt, {0.25f, 0.04f, -0.49f, 0.81f}, {}},
        {"rsq", kKgalRsq, {4.0f, 16.0f, -1.5625f, 100.0f}, {}},
        {"pow", kKgalPow, {0.5f, 0.25f, -0.81f, 0.9f}, {2.0f, 0.5f, 0.5f, 3.0f}},
        {"log", kKgalLog, {1.5f, 2.0f, -1.25f, 1.75f}, {}},
        {"exp", kKgalExp, {-1.0f, -2.0f, -0.5f, -3.0f}, {}},
        {"nrm", kKgalNrm, {0.3f, 0.4f, 0.5f, 0.7f}, {}, {}, "ft0.xyz"},
        {"sin", kKgalSin, {0.5f, 1.0f, 1.5f, 0.25f}, {}},
        {"cos", kKgalCos, {0.5f, 1.0f, 1.5f, 0.25f}, {}},
        {"crs", kKgalCrs, {0.1f, 0.2f, 0.9f, 0.6f}, {0.8f, 0.1f, 0.3f, 0.2f}, {}, "ft0.xyz"},
        {"dp3", kKgalDp3, {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}},
        {"dp4", kKgalDp4, {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}},
        {"abs", kKgalAbs, {-0.1f, 0.2f, -0.3f, 0.4f}, {}},
        {"neg", kKgalNeg, {-0.1f, -0.2f, -0.3f, -0.4f}, {}},
        {"sat", kKgalSat, {-0.5f, 0.5f, 1.5f, 0.25f}, {}},
        {"m33", kKgalM33, {0.5f, 0.25f, 0.125f, 0.9f}, {0.1f, 0.2f, 0.3f, 0.4f},
         {0.4f, 0.3f, 0.2f, 0.1f, 0.3f, 0.3f, 0.3f, 0.3f, 0, 0, 0, 0}, "ft0.xyz"},
        {"m43", kKgalM43, {0.5f, 0.25f, 0.125f, 0.5f}, {0.1f, 0.2f, 0.3f, 0.4f},
         {0.4f, 0.3f, 0.2f, 0.1f, 0.3f, 0.3f, 0.3f, 0.3f, 0, 0, 0, 0}, "ft0.xyz"},
        {"m44", kKgalM44, {0.5f, 0.25f, 0.125f, 0.5f}, {0.1f, 0.2f, 0.3f, 0.4f},
         {0.4f, 0.3f, 0.2f, 0.1f, 0.3f, 0.3f, 0.3f, 0.3f, 0.5f, 0.1f, 0.2f, 0.6f}},
        {"sge", kKgalSge, {0.1f, 0.5f, 0.9f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.6f}},
        {"slt", kKgalSlt, {0.1f, 0.5f, 0.9f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.6f}},
        {"seq", kKgalSeq, {0.1f, 0.5f, 0.9f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.6f}},
        {"sne", kKgalSne, {0.1f, 0.5f, 0.9f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.6f}},
    };
}

bool hasTwoSources(uint32_t opcode) {
    const KgalOpcodeInfo& info = kgalOpcodeInfo(opcode);
    return info.source2 != kKgalOperandNone;
}

std::string oracleDirectory() { return TUVO_STAGE3D_GL_TEST_DIR; }

// Returns the expected colours keyed by case name. If the script cannot be run or prints nothing
// the map is empty, and two cases with one name would share an entry; the caller's size check
// catches both.
std::map<std::string, std::vector<int>> runOracle(const std::vector<OpcodeCase>& cases) {
    // The process id keeps test processes running at the same time from sharing an input file.
    std::string input = "/tmp/kgal_oracle_" + std::to_string(getpid()) + ".txt";
    std::FILE* f = std::fopen(input.c_str(), "w");
    for (const OpcodeCase& c : cases) {
        std::fprintf(f, "%s %s", c.name, c.name);
        // Nine significant digits are enough to restore a float exactly, so the script starts from
        // the same inputs as the shader.
        for (float v : c.a)
            std::fprintf(f, " %.9g", v);
        for (float v : c.b)
            std::fprintf(f, " %.9g", v);
        for (float v : c.rows)
            std::fprintf(f, " %.9g", v);
        std::fprintf(f, "\n");
    }
    // Closing flushes the text, which has to be on disk before the script reads it.
    std::fclose(f);
    std::string command = "/usr/bin/python3 " + oracleDirectory() + "/kgal_oracle.py < " + input;
    std::map<std::string, std::vector<int>> out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, p)) {
            std::istringstream words(line);
            std::string name;
            std::vector<int> colour(4);
            // A line is a name and four integers; a number that is missing stays 0.
            words >> name >> colour[0] >> colour[1] >> colour[2] >> colour[3];
            out[name] = colour;
        }
        pclose(p);
    }
    // The file can go only now: pclose() has waited for the script to end.
    std::remove(input.c_str());
    return out;
}

// A square of two triangles over the whole back buffer, drawn with the
// fragment program; the centre pixel as R, G, B, A.
class FullScreen {
public:
    // Without a context device_ stays null and nothing else is set up, so callers must test
    // device() before calling draw().
    explicit FullScreen(int32_t profile) : device_(createGLContext3DDevice(profile)) {
        if (!device_)
            return;
        device_->configureBackBuffer(32, 32, 0, false);
        Stage3DError e;
        // Two floats per corner, in clip space: bottom left, bottom right, top left, top right.
        // The vertex program reads va0.xyzw, and GL fills the absent z and w with 0 and 1. The two
        // triangles share the diagonal between corners 1 and 2.
        const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        vertices_ = device_->createVertexBuffer(4, 2, 0, e);
        device_->uploadVertices(vertices_, reinterpret_cast<const uint8_t*>(corners), 0, 4);
        const uint16_t indices[] = {0, 1, 2, 1, 3, 2};
        indices_ = device_->createIndexBuffer(6, e);
        device_->uploadIndices(indices_, reinterpret_cast<const uint8_t*>(indices), 0, 6);
        device_->setVertexBufferAt(0, vertices_->id, 0, 32);
    }
    Context3DDevice* device() { return device_.get(); }

    // The error of the upload or the draw, or the pixel.
    int32_t draw(const KgalAssembler& fragment, uint32_t version, const float* constants, int32_t registers,
                 uint8_t pixel[4], uint32_t clearColor = 0) {
        // The vertex program is a plain copy of the position, built with the version the caller
        // gives for its fragment program.
        KgalAssembler vertex(kKgalVertex, version);
        vertex.op(kKgalMov, "op", "va0.xyzw");
        Stage3DError e;
        Context3DProgram* program = device_->createProgram(e);
        KgalErrorContext kgal;
        if (Stage3DError u = device_->uploadProgram(program, vertex.bytes().data(), vertex.bytes().size(),
                                                    fragment.bytes().data(), fragment.bytes().size(), kgal))
            return u.id;
        device_->state().program = program->id;
        // The count is in registers of four floats, so constants must hold at least 4 * registers
        // values.
        device_->setProgramConstantsFromFloats(1, constants, 0, registers);
        // clearColor is 0xRRGGBB with alpha fixed at 1: 0xff0000 clears to opaque red. Clearing
        // comes before the draw because the back buffer has to be cleared in each frame, and
        // because a discarded pixel then shows this colour.
        device_->clear(float(clearColor >> 16 & 255) / 255, float(clearColor >> 8 & 255) / 255,
                       float(clearColor & 255) / 255, 1, 1, 0, kClearAll);
        if (Stage3DError d = device_->drawTriangles(indices_, 0, -1))
            return d.id;
        std::vector<uint8_t> frame(32 * 32 * 4);
        device_->readBackBuffer(frame.data(), 32, 32, 32 * 4);
        // Row 16, column 16 of 32 four-byte pixels is byte 2112. The readback is in B, G, R, A
        // order, so the first and third bytes change places below.
        const uint8_t* p = frame.data() + (16 * 32 + 16) * 4;
        pixel[0] = p[2];
        pixel[1] = p[1];
        pixel[2] = p[0];
        pixel[3] = p[3];
        // Each draw makes its own program, so it is released here; the vertex and index buffers
        // stay for the next draw.
        device_->disposeResource(program->id);
        return 0;
    }

private:
    std::unique_ptr<Context3DDevice> device_;
    // Both buffers come from device_ and stay null when it could not be created.
    Context3DVertexBuffer* vertices_ = nullptr;
    Context3DIndexBuffer* indices_ = nullptr;
};

TEST(KgalOpcodes, EachOpcodeComputesWhatNumpyComputes) {
    std::vector<OpcodeCase> cases = opcodeCases();
    std::map<std::string, std::vector<int>> expected = runOracle(cases);
    // This has to stop the test, not just report: a missing name would make expected[c.name] an
    // empty vector, which the loop below would index past its end.
    ASSERT_EQ(expected.size(), cases.size()) << "the oracle did not answer";
    FullScreen screen(1);
    if (!screen.device())
        GTEST_SKIP() << "no EGL context";
    for (const OpcodeCase& c : cases) {
        // mov ft1, fc0; mov ft2, fc1; op dest, ft1, ft2 (or fc2.. rows);
        // mov oc, ft0. The destination starts as ft1 so that a partial
        // write keeps w.
        KgalAssembler f(kKgalFragment);
        f.op(kKgalMov, "ft1", "fc0").op(kKgalMov, "ft2", "fc1").op(kKgalMov, "ft0", "ft1");
        // A matrix opcode reads its rows from consecutive registers starting at the second source,
        // so it gets fc1 directly; ft2 holds a copy of the first row only.
        bool matrix = c.opcode == kKgalM33 || c.opcode == kKgalM43 || c.opcode == kKgalM44;
        if (matrix)
            f.op(c.opcode, c.destination, "ft1", "fc1");
        else if (hasTwoSources(c.opcode))
            f.op(c.opcode, c.destination, "ft1", "ft2");
        else
            f.op(c.opcode, c.destination, "ft1");
        f.op(kKgalMov, "oc", "ft0");
        // An ordinary case uploads 8 floats, 2 registers; a matrix case adds 12 for rows and
        // uploads 5.
        std::vector<float> constants(c.a, c.a + 4);
        constants.insert(constants.end(), c.b, c.b + 4);
        constants.insert(constants.end(), c.rows.begin(), c.rows.end());
        uint8_t pixel[4] = {};
        ASSERT_EQ(screen.draw(f, 1, constants.data(), int32_t(constants.size() / 4), pixel), 0) << c.name;
        const std::vector<int>& want = expected[c.name];
        // Two steps of 255 allow for rounding and shader precision: 0.1 is 25.5 steps and may be
        // stored as 25 or 26.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(int(pixel[i]), want[size_t(i)], 2) << c.name << " component " << i;
    }
}

TEST(KgalOpcodes, KilDiscardsWhenTheSourceIsNegative) {
    FullScreen screen(1);
    if (!screen.device())
        GTEST_SKIP() << "no EGL context";
    // At -0.5 the fragment is discarded and the red of the clear remains; at 0.25 it survives and
    // fc1 paints it green.
    for (float x : {-0.5f, 0.25f}) {
        KgalAssembler f(kKgalFragment);
        f.op(kKgalMov, "ft1", "fc0").op(kKgalKil, "", "ft1.x").op(kKgalMov, "oc", "fc1");
        const float constants[] = {x, 0, 0, 0, 0, 1, 0, 1};
        uint8_t pixel[4] = {};
        ASSERT_EQ(screen.draw(f, 1, constants, 2, pixel, 0xff0000), 0);
        EXPECT_EQ(pixel[0], x < 0 ? 255 : 0) << x;
        EXPECT_EQ(pixel[1], x < 0 ? 0 : 255) << x;
    }
}

TEST(KgalOpcodes, ConditionalsPickTheirBranch) {
    FullScreen screen(3);
    // The second condition covers a device whose profile ends up below the 3 asked for.
    if (!screen.device() || screen.device()->profile() < 3)
        GTEST_SKIP() << "conditionals need the standard profiles (OpenGL ES 3)";
    // The equal pairs fix the boundaries: ifg is taken for 0.5 and 0.5, so it means greater or
    // equal, while ifl is not, so it is strictly less.
    struct Cond {
        uint32_t opcode;
        float a, b;
        bool taken;
    } conds[] = {{kKgalIfe, 0.5f, 0.5f, true},  {kKgalIfe, 0.5f, 0.25f, false}, {kKgalIne, 0.5f, 0.25f, true},
                 {kKgalIfg, 0.5f, 0.5f, true},  {kKgalIfg, 0.25f, 0.5f, false}, {kKgalIfl, 0.25f, 0.5f, true},
                 {kKgalIfl, 0.5f, 0.5f, false}};
    for (const Cond& c : conds) {
        KgalAssembler f(kKgalFragment, 2);
        // Both operands are components of one register, a in x and b in y. The branches write the
        // same temporary, so the final colour tells which one ran last.
        f.op(kKgalMov, "ft1", "fc0")
            .op(c.opcode, "", "ft1.x", "ft1.y")
            .op(kKgalMov, "ft0", "fc1")
            .op(kKgalEls, "")
            .op(kKgalMov, "ft0", "fc2")
            .op(kKgalEif, "")
            .op(kKgalMov, "oc", "ft0");
        // fc0 carries a and b, fc1 is green for the taken branch and fc2 is blue for the other.
        const float constants[] = {c.a, c.b, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1};
        uint8_t pixel[4] = {};
        ASSERT_EQ(screen.draw(f, 2, constants, 3, pixel), 0) << c.opcode;
        EXPECT_EQ(pixel[1], c.taken ? 255 : 0) << c.opcode << " " << c.a << " " << c.b;
        EXPECT_EQ(pixel[2], c.taken ? 0 : 255) << c.opcode << " " << c.a << " " << c.b;
    }
}

TEST(KgalTranslation, TheTextFollowsTheTemplates) {
    KgalGlslOptions options;
    KgalToGlslTranslator translator(options);
    KgalAssembler v(kKgalVertex), f(kKgalFragment);
    // va3 is the one attribute used, which lets the checks below tell the register number in the
    // name, a3, from the number paired with it, 0.
    v.op(kKgalMov, "vt0.xy", "va3").op(kKgalMov, "op", "va3").op(kKgalMov, "v0", "vt0.xyxy");
    f.tex("ft0", "v0", KgalAssembler::sampler(0, 0, 1, 0, 0, 0, 8)).op(kKgalMov, "oc", "ft0");
    KgalProgramInfo vi, fi;
    // The analysis comes first because translate() takes its result for each program.
    analyzeKgalProgram(v.bytes().data(), v.bytes().size(), vi);
    analyzeKgalProgram(f.bytes().data(), f.bytes().size(), fi);
    KgalGlslProgram out;
    ASSERT_TRUE(translator.translate(0, v.bytes().data(), v.bytes().size(), vi, out));
    ASSERT_TRUE(translator.translate(1, f.bytes().data(), f.bytes().size(), fi, out));
    std::string vs = out.vertex.text(), fs = out.fragment.text();
    EXPECT_NE(vs.find("t0.xy=vec2(a3.xy);\n"), std::string::npos) << vs;
    EXPECT_NE(vs.find("attribute highp vec4 a3;\n"), std::string::npos) << vs;
    // The depth term maps a range of 0..w to GL's -w..w: z = 0 gives -w and z = w gives w.
    EXPECT_NE(vs.find("gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);"),
              std::string::npos);
    ASSERT_EQ(out.attributes.size(), 1u);
    EXPECT_EQ(out.attributes[0].first, "a3");
    EXPECT_EQ(out.attributes[0].second, 0);
    // A bias byte of 8 is a bias of 1.0.
    EXPECT_NE(fs.find("t0=vec4(texture2D(s0,vec2(v0),float(1.0)));\n"), std::string::npos) << fs;
    EXPECT_NE(fs.find("uniform sampler2D s0;\n"), std::string::npos) << fs;
}

TEST(KgalTranslation, NumbersAreWrittenTheSameInEveryLocale) {
    // The ".0" matters: GLSL ES 1.00 reads a bare 1 as an int and does not convert it to float.
    EXPECT_EQ(glslFloat(1.0f), "1.0");
    EXPECT_EQ(glslFloat(-0.125f), "-0.125");
    // Nine significant digits are kept, so the text gives back the same float.
    EXPECT_EQ(glslFloat(0.0026041667f), "0.00260416674");
    EXPECT_EQ(glslFloat(-1.5500992e-06f), "-1.55009923e-06");
}

}  // namespace
}  // namespace tuvo
