/*
 * Draws a textured quad with one of a small table of GLSL programs, one slot per type. drawQuad
 * asks program() for the type's program, which is compiled and linked on the first request, then
 * resolves locations, sends uniforms and issues the draw. A slot remembers its locations and the
 * values last sent, and these hold only for the life of that program object. That is why release()
 * and restore() wipe them together with the program name. The context that owns the programs has
 * to be current for drawing and for release().
 */
#include "player/render/gl/BlitProgramSet.h"

#include <cstring>

#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlShaderCompile.h"

namespace tuvo {

// Starts from a full copy so that the luma column and the extra words carry over, and reads from
// the untouched source, so the exchange needs no temporary. A row (1, 2, 3) becomes (1, 3, 2);
// applying the function twice gives the first matrix back.
BlitColorMatrix lumaChromaPairMatrix(const BlitColorMatrix& lumaCbCr) {
    BlitColorMatrix pair = lumaCbCr;
    for (int row = 0; row < 3; ++row) {
        pair.m[row * 3 + 1] = lumaCbCr.m[row * 3 + 2];
        pair.m[row * 3 + 2] = lumaCbCr.m[row * 3 + 1];
    }
    return pair;
}

namespace {

// GL answers -1 for a name the program does not have, so the marker must be another value. With
// -2, a missing name is asked for once and its -1 is then kept.
constexpr int32_t kNotLookedUp = -2;

// proj.xy scales and proj.zw shifts. On an 800 pixel wide target with proj.x = 2/800 and proj.z =
// -1, x = 400 lands on 0, the centre of clip space.
const char* const kBlitVertexShader =
    "attribute highp vec2 pos;\n"
    "attribute highp vec2 tex0;\n"
    "varying highp vec2 _TexCoord0;\n"
    "uniform highp vec4 proj;\n"
    "void main() {\n"
    "     gl_Position=vec4(pos.x*proj.x+proj.z,pos.y*proj.y+proj.w,0.0,1.0);\n"
    "     _TexCoord0=tex0;\n"
    "}\n";

#define BLIT_HEADER "precision mediump float;\nvarying highp vec2 _TexCoord0;\n"
#define BLIT_R0 "lowp vec4 r0;\n"
// The colour step of the planar programs: offsets, then (r, b, g) through the
// matrix.
#define BLIT_COLOR_STEP_PLANAR                 \
    "     r0   += mat[3];\n"                   \
    "     r0    = (r0.rrrr*mat[0])+\n"         \
    "     (r0.bbbb*mat[1])+\n"                 \
    "     (r0.gggg*mat[2]);\n"                 \
    "     gl_FragColor = r0;\n"

// Gives null for a type without a program and then leaves samplers as it was. The sampler count
// must match the s0, s1, s2 declared in the source, because drawQuad builds the uniform names from
// it.
const char* fragmentShaderOf(int32_t type, int32_t* samplers) {
    switch (type) {
    // These types share one source, but each has its own slot and so its own program object and
    // cached state.
    case kBlitRgba:
    case kBlitRgbaAlias3:
    case kBlitRgbaAlias4:
        *samplers = 1;
        return BLIT_HEADER BLIT_R0
            "uniform sampler2D s0;\n"
            "void main(void) {\n"
            "     gl_FragColor = texture2D(s0, _TexCoord0);\n"
            "}\n";
    case kBlitBgraSwizzle:
        *samplers = 1;
        return BLIT_HEADER BLIT_R0
            "uniform sampler2D s0;\n"
            "void main(void) {\n"
            "     r0 = texture2D(s0, _TexCoord0);\n"
            "     r0 = r0.bgra;\n"
            "     gl_FragColor = r0;\n"
            "}\n";
    case kBlitRectangle:
        *samplers = 1;
        return BLIT_HEADER
            "uniform sampler2DRect s0;\n"
            "void main() {\n"
            "     gl_FragColor = texture2DRect(s0, _TexCoord0).rgba;\n"
            "}\n";
    // The chroma texture is read first, since it fills all of r0: its r and a move to g and b, and
    // only then may luma overwrite r. The second chroma value comes from alpha, so the texture
    // format has to deliver it there.
    case kBlitLumaChromaPair:
        *samplers = 2;
        return BLIT_HEADER BLIT_R0
            "uniform lowp mat4 mat;\n"
            "uniform sampler2D s0;\n"
            "uniform sampler2D s1;\n"
            "void main(void) {\n"
            "     r0    = texture2D(s1, _TexCoord0);\n"
            "\tr0.gb = r0.ra;\n"
            "     r0.r  = texture2D(s0, _TexCoord0).r;\n" BLIT_COLOR_STEP_PLANAR "}\n";
    // Here g comes from s1 and b from s2. The colour step weighs b by the matrix's second column
    // and g by its third, so the second column belongs to s2.
    case kBlitThreePlanes:
        *samplers = 3;
        return BLIT_HEADER BLIT_R0
            "uniform lowp mat4 mat;\n"
            "uniform sampler2D s0;\n"
            "uniform sampler2D s1;\n"
            "uniform sampler2D s2;\n"
            "void main(void) {\n"
            "     r0.r  = texture2D(s0, _TexCoord0).r;\n"
            "     r0.g  = texture2D(s1, _TexCoord0).r;\n"
            "     r0.b  = texture2D(s2, _TexCoord0).r;\n" BLIT_COLOR_STEP_PLANAR "}\n";
    case kBlitPackedYuv:
        *samplers = 1;
        return BLIT_HEADER BLIT_R0
            "uniform lowp mat4 mat;\n"
            "uniform sampler2D s0;\n"
            "void main(void) {\n"
            "     r0  = texture2D(s0, _TexCoord0);\n"
            "     r0 += mat[3];\n"
            "     r0  = (r0.rrrr*mat[0])+\n"
            "     (r0.bbbb*mat[1])+\n"
            "     (r0.gggg*mat[2]);\n"
            "     gl_FragColor = r0;\n"
            "}\n";
    // GLSL wants #extension lines before any other declaration, so they stand ahead of the shared
    // header.
    case kBlitExternalImage:
        *samplers = 1;
        return "#extension GL_OES_EGL_image_external : require\n"
               "#extension GL_OES_EGL_image_external : enable\n" BLIT_HEADER BLIT_R0
               "uniform samplerExternalOES s0;\n"
               "void main(void) {\n"
               "     gl_FragColor = texture2D(s0, _TexCoord0);\n"
               "}\n";
    default:
        return nullptr;
    }
}

// With the vertices in the order top-left, top-right, bottom-left, bottom-right, both triangles
// share the diagonal 0-3 and wind the same way.
const GLushort kQuadIndices[6] = {0, 1, 3, 0, 3, 2};

}  // namespace

BlitProgramSet::BlitProgramSet() {
    for (Slot& slot : slots_) {
        slot.program = 0;
        slot.samplerCount = 0;
        resetSlot(slot);
    }
}

// Makes no GL call: programs still held are not deleted here, so release() has to run before,
// while the context is current.
BlitProgramSet::~BlitProgramSet() = default;

// Leaves program and samplerCount to the caller. The cached uniform values must go whenever the
// program does, because uniforms live in the program object and a newly linked one starts without
// them.
void BlitProgramSet::resetSlot(Slot& slot) {
    slot.position = slot.texCoord = slot.proj = slot.mat = kNotLookedUp;
    for (int32_t& s : slot.samplers)
        s = kNotLookedUp;
    slot.hasLastProj = false;
    slot.hasLastMatrix = false;
    slot.lastSampler = kNotLookedUp;
}

// A failed build leaves the slot at 0, so the next call for that type tries the whole build again.
uint32_t BlitProgramSet::program(int32_t type) {
    if (type < 0 || type >= kBlitProgramTypes)
        return 0;
    Slot& slot = slots_[type];
    if (slot.program)
        return slot.program;
    int32_t samplers = 0;
    const char* fragment = fragmentShaderOf(type, &samplers);
    if (!fragment)
        return 0;
    slot.samplerCount = samplers;
    // Compile status is not read: the link status decides.
    GLuint vs = compileGlShader(GL_VERTEX_SHADER, kBlitVertexShader, -1, CompileCheck::Unchecked);
    GLuint fs = compileGlShader(GL_FRAGMENT_SHADER, fragment, -1, CompileCheck::Unchecked);
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // The shader objects go either way; a failed program too.
    glDeleteShader(vs);
    glDeleteShader(fs);
    // linked starts at 0, so a status query that writes nothing also counts as a failure.
    if (linked != 1) {
        glDeleteProgram(program);
        slot.program = 0;
        return 0;
    }
    slot.program = program;
    return program;
}

void BlitProgramSet::drawQuad(const float proj[4], const BlitVertex vertices[4], const BlitColorMatrix* matrix,
                              uint32_t flags, int32_t type, float lumaOffset) {
    GLuint name = program(type);
    if (!name)
        return;
    Slot& slot = slots_[type];
    if (slot.position == kNotLookedUp)
        slot.position = glGetAttribLocation(name, "pos");
    if (slot.texCoord == kNotLookedUp)
        slot.texCoord = glGetAttribLocation(name, "tex0");
    if (slot.proj == kNotLookedUp)
        slot.proj = glGetUniformLocation(name, "proj");
    if (slot.mat == kNotLookedUp)
        slot.mat = glGetUniformLocation(name, "mat");
    // Must come before the uniform calls below, which act on the program in use.
    glUseProgram(name);
    if (slot.position >= 0) {
        glVertexAttribPointer(static_cast<GLuint>(slot.position), 2, GL_FLOAT, GL_FALSE, sizeof(BlitVertex),
                              &vertices[0].x);
        glEnableVertexAttribArray(static_cast<GLuint>(slot.position));
    }
    if (slot.texCoord >= 0) {
        glVertexAttribPointer(static_cast<GLuint>(slot.texCoord), 2, GL_FLOAT, GL_FALSE, sizeof(BlitVertex),
                              &vertices[0].u);
        glEnableVertexAttribArray(static_cast<GLuint>(slot.texCoord));
    }
    // The bytes are compared, not the numbers: 0.0 against -0.0 counts as a change and costs one
    // extra call.
    if (!slot.hasLastProj || std::memcmp(slot.lastProj, proj, sizeof slot.lastProj) != 0) {
        std::memcpy(slot.lastProj, proj, sizeof slot.lastProj);
        slot.hasLastProj = true;
        glUniform4f(slot.proj, proj[0], proj[1], proj[2], proj[3]);
        ++uniformCalls_;
    }
    // Programs without a mat uniform have location -1 here and skip this. A null matrix leaves the
    // program with the one it was last sent.
    if (matrix && slot.mat >= 0 &&
        (!slot.hasLastMatrix || std::memcmp(&slot.lastMatrix, matrix, sizeof *matrix) != 0)) {
        slot.lastMatrix = *matrix;
        slot.hasLastMatrix = true;
        const float* m = matrix->m;
        // GL takes columns, so the row-wise m is transposed: mat[0] holds m[0], m[3], m[6]. The
        // last column is added before the multiplication: lumaOffset is divided by 256, so 16
        // becomes -0.0625, and both chroma values are centred on 0. The zeros in the fourth row
        // make the output alpha 0.
        const GLfloat mat[16] = {m[0], m[3], m[6], 0, m[1], m[4], m[7], 0, m[2], m[5], m[8], 0,
                                 -lumaOffset * 0.00390625f, -0.5f, -0.5f, 0};
        glUniformMatrix4fv(slot.mat, 1, GL_FALSE, mat);
        ++uniformCalls_;
    }
    for (int32_t i = 0; i < slot.samplerCount; ++i) {
        if (slot.samplers[i] == kNotLookedUp) {
            char samplerName[3] = {'s', static_cast<char>('0' + i), 0};
            slot.samplers[i] = glGetUniformLocation(name, samplerName);
        }
        // Sampler i reads texture unit i. A program with one sampler sends this on its first draw
        // only; with two, lastSampler ends at 1, so the next draw sends both again.
        if (i != slot.lastSampler) {
            slot.lastSampler = i;
            glUniform1i(slot.samplers[i], i);
            ++uniformCalls_;
        }
    }
    // The colours are expected to be multiplied by alpha already, hence GL_ONE for the source. The
    // blend state chosen here stays set after the draw.
    if (flags & kBlitPremultipliedBlend) {
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
    // With no element buffer bound, the last argument of glDrawElements is read as a memory
    // address instead of a buffer offset.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kQuadIndices);
}

void BlitProgramSet::release() {
    for (Slot& slot : slots_) {
        if (slot.program)
            glDeleteProgram(slot.program);
        slot.program = 0;
        resetSlot(slot);
    }
}

// Deletes nothing, since an old number could name another object in the new context. program()
// builds again on the next draw.
bool BlitProgramSet::restore() {
    // The old context is gone with its names.
    for (Slot& slot : slots_) {
        slot.program = 0;
        resetSlot(slot);
    }
    return true;
}

void Matrix4f::setIdentity() {
    std::memset(m, 0, sizeof m);
    // The diagonal sits at 0, 5, 10 and 15 whether the matrix is read by rows or by columns.
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

}  // namespace tuvo
