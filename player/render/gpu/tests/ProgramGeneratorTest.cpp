// The GLSL program generator: exact texts for small keys, the keys it
// refuses, and every key the renderer can form compiled and linked by the
// driver.
#include <cstdio>
#include <set>
#include <string>

#include "player/render/gpu/ProgramGenerator.h"
#include "player/render/gpu/tests/GpuTestSupport.h"
#include "player/render/gpu/tests/ProgramKeySpace.h"
#include "player/render/gl/GLShaderProgram.h"
#include "player/render/gl/ShaderDescription.h"

namespace tuvo {
namespace {

// The tests pass keys made with keyOf to writeProgramText, which fills a ShaderDescription with a
// vertex and a fragment text; textOf takes one of them out as a string to search or compare. Fixed
// keys are checked in plain tests that open no display, while the key space test also hands each
// new description to GLShaderProgram and so needs the fixture's context. The string is built from
// a bare pointer and ends at the first zero byte, so textOf relies on source() leaving terminated
// text.
std::string textOf(ShaderDescription& d, int32_t shader) {
    RenderArray<char> source;
    d.source(shader, source);
    return std::string(source.begin());
}

// The fragment text is compared whole, so even a changed space or line break in the generator
// fails here. The vertex text is only sampled: a solid colour samples no texture, so v_texCoord
// must not appear and a_position is the one attribute.
TEST(ProgramGenerator, SolidKeyText) {
    ShaderDescription d;
    ASSERT_EQ(writeProgramText(keyOf(kProgramSolid, 0, 0, 0), {}, d), ProgramTextResult::Written);
    EXPECT_EQ(textOf(d, kFragmentShader),
              "precision mediump float;\nuniform vec4 u_solidColor;\nvoid main() {\nvec4 cur_color;\n"
              "cur_color = u_solidColor;\ngl_FragColor = cur_color;\n}");
    std::string vertex = textOf(d, kVertexShader);
    EXPECT_NE(vertex.find("uniform vec4 u_modelTransform;"), std::string::npos);
    EXPECT_EQ(vertex.find("v_texCoord"), std::string::npos);
    // Asserted, not just expected, because the next check reads element 0.
    ASSERT_EQ(d.attributes().size(), 1u);
    EXPECT_STREQ(d.attributes()[0].name, "a_position");
}

TEST(ProgramGenerator, FragmentsByKey) {
    // present must occur in the fragment text and absent must not. The absent string usually
    // belongs to a rival path, so a generator that wrote both paths would fail: the repeat row
    // wants fract and no texture2DProj, the projective row the reverse.
    struct Case {
        ProgramKey key;
        const char* present;
        const char* absent;
    };
    const Case cases[] = {
        // An alpha-only transform scales the premultiplied colour.
        {keyOf(kProgramBitmap, kProgramColorTransform | kProgramAlphaOnly, 1, 0), "  cur_color *= u_alpha_scale;\n",
         "cur_color.rgb *= cur_color.a;\n"},
        {keyOf(kProgramBitmap, kProgramColorTransform, 1, 0), "uniform vec4 u_ct_scale;", "u_alpha_scale"},
        // Both YUV bits: the opaque fetch.
        {keyOf(kProgramBitmap, kProgramYuvOpaque | kProgramYuvAlpha, 0, 0), "cur_color.a = 1.0;\n",
         "cur_color.ra = texture2D"},
        {keyOf(kProgramGradient, 0, 0, 0, 1),
         "float len = length( v_texCoord );\ncur_color = texture2D(u_texture, vec2(len, 0.0));\n", "u_focal"},
        {keyOf(kProgramGradient, 0, 0, 0, 2), "uniform float u_focalDenom;", "length( v_texCoord )"},
        {keyOf(kProgramBitmap, kProgramRepeat, 0, 0), "fract(v_texCoord)", "texture2DProj"},
        {keyOf(kProgramBitmap, kProgramProjective, 0, 0), "texture2DProj(u_texture, v_texCoord.xyz)", "fract"},
        {keyOf(kProgramBitmap, kProgramSwapRedBlue, 0, 0), "cur_color = cur_color.zyxw;\n", "u_ytexture"},
        {keyOf(kProgramSolid, 0, 10, 0), "cur_color.rgb = cur_color.aaa;\n", "gl_LastFragColor"},
    };
    for (const Case& c : cases) {
        ShaderDescription d;
        ASSERT_EQ(writeProgramText(c.key, {}, d), ProgramTextResult::Written);
        std::string fragment = textOf(d, kFragmentShader);
        EXPECT_NE(fragment.find(c.present), std::string::npos) << fragment;
        EXPECT_EQ(fragment.find(c.absent), std::string::npos) << fragment;
    }
    // Stroke kind 2 maps textures in world space without the normal block;
    // kind 3 has the normal block.
    ShaderDescription wide, extruded;
    writeProgramText(keyOf(kProgramBitmap, 0, 0, kStrokeWideLines), {}, wide);
    EXPECT_NE(textOf(wide, kVertexShader).find("v_texCoord = (u_textureMatrix * world_pos).xy;"), std::string::npos);
    EXPECT_EQ(textOf(wide, kVertexShader).find("a_normal"), std::string::npos);
    writeProgramText(keyOf(kProgramSolid, 0, 0, kStrokeExtruded), {}, extruded);
    EXPECT_NE(textOf(extruded, kVertexShader).find("inversesqrt"), std::string::npos);
    // With the fetch extension the program blends itself.
    ShaderDescription fetch;
    // The table above ran with default options, where the blend 10 row must not mention
    // gl_LastFragColor. Here blend 1 with framebufferFetch set has to read the destination from
    // it.
    ProgramGeneratorOptions options;
    options.framebufferFetch = true;
    writeProgramText(keyOf(kProgramSolid, 0, 1, 0), options, fetch);
    EXPECT_NE(textOf(fetch, kFragmentShader).find("gl_LastFragColor * a + cur_color"), std::string::npos);
}

TEST(ProgramGenerator, RefusesKeysNothingCanDraw) {
    // Three rows pair a paint kind with a stroke kind that has no program. The projective rows are
    // refused for what they are combined with (scale-9, wide lines, YUV): a projective bitmap
    // alone is written in FragmentsByKey.
    const ProgramKey refused[] = {
        keyOf(kProgramSolid, 0, 1, kStrokeMiterJoins),
        keyOf(kProgramGradient, 0, 1, kStrokeRoundJoins),
        keyOf(kProgramBitmap, 0, 1, kStrokeSquareCaps),
        keyOf(kProgramBitmap, kProgramProjective | kProgramScale9, 1, 0),
        keyOf(kProgramBitmap, kProgramProjective, 1, kStrokeWideLines),
        keyOf(kProgramBitmap, kProgramProjective | kProgramYuvOpaque, 1, 0),
        keyOf(0x40000, 0, 0, 0),
    };
    for (const ProgramKey& key : refused) {
        ShaderDescription d;
        EXPECT_EQ(writeProgramText(key, {}, d), ProgramTextResult::Refused) << key.kindWord << " " << key.flags;
    }
}

class ProgramKeySpaceTest : public RendererTest {};

TEST_F(ProgramKeySpaceTest, EveryKeyTheRendererCanFormCompilesAndLinks) {
    GlContextBase* context = display->context();
    ProgramGeneratorOptions options;
    // The options come from the live context, so the texts use only what this driver reports. Any
    // value other than kExtensionAbsent counts as having the extension.
    options.framebufferFetch = context->shaderFramebufferFetch != kExtensionAbsent;
    options.projectiveTexturing = context->projectiveTexturing;
    // Keys whose texts are equal compile and link alike: every distinct
    // pair of texts is compiled and linked once.
    std::set<std::string> vertexTexts, fragmentTexts, programs;
    int keys = 0, refused = 0;
    for (const ProgramKey& key : programKeySpace()) {
        ShaderDescription d;
        ++keys;
        if (writeProgramText(key, options, d) == ProgramTextResult::Refused) {
            ++refused;
            // A refusal is accepted only for stroke kinds from kStrokeMiterJoins up or for
            // projective keys, so the order of the stroke constants matters. Any other refused key
            // is reported and the loop goes on, which lists all of them in one run.
            EXPECT_TRUE(key.strokeKind() >= kStrokeMiterJoins || (key.flags & kProgramProjective))
                << std::hex << key.kindWord << " " << key.flags;
            continue;
        }
        std::string vertex = textOf(d, kVertexShader), fragment = textOf(d, kFragmentShader);
        vertexTexts.insert(vertex);
        fragmentTexts.insert(fragment);
        // The separator marks where the vertex text ends, so the set compares pairs and not just
        // run-together characters. The joined text serves as set entry and failure message; the
        // driver gets the description itself.
        std::string text = vertex + "\n//--\n" + fragment;
        if (!programs.insert(text).second)
            continue;
        // The pointer owns the program for one pass of the loop, so linked programs do not pile up
        // over the key space. The assertion stops at the first failure and prints the key with
        // both texts.
        std::unique_ptr<GLShaderProgram> program(GLShaderProgram::create(d));
        ASSERT_TRUE(program) << std::hex << key.kindWord << " flags " << key.flags << " blend " << std::dec
                             << int(key.blendMode) << " shape " << int(key.shapeBits) << "\n"
                             << text;
    }
    // The table reaches every geometry and every fetch.
    EXPECT_GE(vertexTexts.size(), 16u);
    EXPECT_GE(fragmentTexts.size(), 64u);
    std::printf("%d keys, %d refused, %zu programs\n", keys, refused, programs.size());
    // Guards against a run that proves nothing: the space must contain some refused keys, and the
    // generator must not refuse them all.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, keys);
}

}  // namespace
}  // namespace tuvo
