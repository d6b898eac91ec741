/*
 * Convolves an image in two passes, or copies it in one when the matrix is unusable. passCount
 * must run first, because it computes the half sizes that setupPass and setUniforms read;
 * setupPass for the first pass then stores the image size that the second one writes. emitShader
 * builds the text of the program that programKey identifies. Weights, offsets, bias and bounds
 * reach it as uniforms, so kernels with the same options and entry count can share a program.
 */
#include "player/render/gpu/GpuConvolutionFilter.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/ProgramGenerator.h"
#include "player/render/gl/ShaderDescription.h"
#include "player/render/gl/ShaderProgram.h"

namespace tuvo {

namespace {

using glsl::F;

const char kOffsets[] = "u_offsets";
const char kWeights[] = "u_weights";
const char kBias[] = "u_bias";
const char kMinBound[] = "u_texMinBound";
const char kMaxBound[] = "u_texMaxBound";

// A fully transparent pixel becomes zero instead of being divided by its zero alpha.
const char kToStraight[] = "cur_color.rgb *= (cur_color.a == 0.0) ? 0.0 : (1.0 / cur_color.a);\n";
const char kToPremultiplied[] = "cur_color.rgb = cur_color.rgb * cur_color.aaa;\n";

// Source and destination rectangles run left, top, right, bottom, while outputRect runs left,
// right, top, bottom. The destination starts at the origin.
void setRects(GpuFilterPass& pass, const float source[4], float dw, float dh) {
    for (int i = 0; i < 4; ++i)
        pass.sourceRect[i] = source[i];
    pass.destRect[0] = 0, pass.destRect[1] = 0, pass.destRect[2] = dw, pass.destRect[3] = dh;
    pass.outputRect[0] = 0, pass.outputRect[1] = static_cast<int32_t>(dw);
    pass.outputRect[2] = 0, pass.outputRect[3] = static_cast<int32_t>(dh);
    pass.offset[0] = pass.offset[1] = 0;
}

}  // namespace

GpuConvolutionFilter::GpuConvolutionFilter(GpuRenderer* renderer, ConvolutionParameters parameters)
    : GpuFilter(renderer), p_(std::move(parameters)) {}

int32_t GpuConvolutionFilter::entryCount() const {
    // The product is taken in 64 bits, so large sizes cannot overflow before the check. A matrix
    // shorter than its stated size counts as no kernel; surplus values are ignored.
    int64_t n = static_cast<int64_t>(p_.matrixX) * p_.matrixY;
    if (p_.matrixX <= 0 || p_.matrixY <= 0 || n > static_cast<int64_t>(p_.matrix.size()))
        return 0;
    return static_cast<int32_t>(n);
}

int32_t GpuConvolutionFilter::passCount() {
    if (entryCount() <= 0)
        return 1;
    // The reach of the kernel on each side, which is also the column and row of its centre: 3
    // columns give 1, 5 give 2, and an even 4 gives ceil(1.5) = 2, so its taps lie at -2, -1, 0
    // and 1.
    halfX_ = std::ceil((p_.matrixX - 1) * 0.5f);
    halfY_ = std::ceil((p_.matrixY - 1) * 0.5f);
    return 2;
}

void GpuConvolutionFilter::setupPass(int32_t index, const int32_t in[4], GpuFilterPass& pass) {
    // The incoming rectangle runs left, right, top, bottom and is reordered here to left, top,
    // right, bottom.
    const float input[4] = {static_cast<float>(in[0]), static_cast<float>(in[2]), static_cast<float>(in[1]),
                            static_cast<float>(in[3])};
    float w = input[2] - input[0], h = input[3] - input[1];
    if (entryCount() <= 0) {
        setRects(pass, input, w, h);
        pass.programKey = kFilterConvolutionCopy;
        return;
    }
    if (index == 0) {
        imageWidth_ = in[1] - in[0];
        imageHeight_ = in[3] - in[2];
        setRects(pass, input, w, h);
        pass.programKey = kFilterConvolutionStraight;
        if (!p_.clamp) {
            // The kernel reads up to half its size past the image: a border
            // of the filter's colour (straight, like this pass's output).
            pass.destRect[0] = halfX_, pass.destRect[1] = halfY_;
            // With a 3 x 3 kernel and an image 100 wide, the image lands at 1 to 101 in an output
            // of 0 to 102. innerRect then spans 1 to 101 and outerRect 0 to 102, which leaves a
            // border one pixel wide.
            pass.destRect[2] = halfX_ + w, pass.destRect[3] = halfY_ + h;
            pass.outputRect[1] = static_cast<int32_t>(w + 2 * halfX_);
            pass.outputRect[3] = static_cast<int32_t>(h + 2 * halfY_);
            pass.flags |= kPassClear | kPassClearBorder;
            pass.innerRect[0] = static_cast<int32_t>(std::ceil(halfX_));
            pass.innerRect[1] = static_cast<int32_t>(std::floor(halfX_ + w));
            pass.innerRect[2] = static_cast<int32_t>(std::ceil(halfY_));
            pass.innerRect[3] = static_cast<int32_t>(std::floor(halfY_ + h));
            pass.outerRect[0] = 0, pass.outerRect[1] = pass.outputRect[1];
            pass.outerRect[2] = 0, pass.outerRect[3] = pass.outputRect[3];
            // The colour is unpacked from 0xAARRGGBB into red, green, blue, alpha without
            // premultiplying, because the second pass premultiplies border and image alike.
            pass.clearColor[0] = static_cast<float>(p_.color >> 16 & 0xff) / 255.0f;
            pass.clearColor[1] = static_cast<float>(p_.color >> 8 & 0xff) / 255.0f;
            pass.clearColor[2] = static_cast<float>(p_.color & 0xff) / 255.0f;
            pass.clearColor[3] = static_cast<float>(p_.color >> 24) / 255.0f;
        }
        return;
    }
    // The convolution reads the image part of its input (the padding is
    // only read by the kernel's taps) and writes the image's size.
    float source[4] = {input[0], input[1], input[2], input[3]};
    if (!p_.clamp) {
        // Takes the first pass's padding off again: an input of 0 to 102 with a half size of 1
        // gives a source of 1 to 101, which fills the 100 pixels of the output.
        source[0] += halfX_, source[1] += halfY_;
        source[2] -= halfX_, source[3] -= halfY_;
    }
    // Kept for setUniforms, which derives the clamping bounds from it.
    for (int i = 0; i < 4; ++i)
        sampled_[i] = source[i];
    setRects(pass, source, static_cast<float>(imageWidth_), static_cast<float>(imageHeight_));
    pass.sampling = 1;
    int32_t key = kFilterConvolution;
    if (p_.bias != 0)
        key |= 0x10000;
    if (p_.clamp)
        key |= 0x20000;
    if (p_.preserveAlpha)
        key |= 0x40000;
    // Whatever alters the shader text must be in the key, or a program built for other options
    // could be reused. The entry count sits above the three option bits; 3 x 5 and 5 x 3 both give
    // 15 and can share a program, since their layout is in the offsets alone.
    pass.programKey = key | entryCount() << 19;
}

void GpuConvolutionFilter::emitShader(int32_t index, ShaderDescription& out) {
    int32_t n = entryCount();
    if (n <= 0)
        return;
    if (index == 0) {
        out.addStatement(F, kToStraight);
        return;
    }
    // A larger kernel skips the loop, so this pass just premultiplies the straight colour from the
    // first one.
    if (n <= kMaxEntries) {
        char line[128];
        std::snprintf(line, sizeof line, "uniform vec2 u_offsets[%d];\nuniform float u_weights[%d];\n", n, n);
        out.addDeclaration(F, line);
        if (p_.bias != 0)
            out.addDeclaration(F, "uniform float u_bias;\n");
        if (p_.clamp)
            out.addDeclaration(F, "uniform vec2 u_texMinBound;\nuniform vec2 u_texMaxBound;\n");
        std::string body;
        // The centre pixel's alpha has to be saved before cur_color is zeroed for the sum; it is
        // put back after the bias, which is added to all four channels.
        if (p_.preserveAlpha)
            body += "float alpha = cur_color.a;\n";
        body += "cur_color = vec4(0.0);\n";
        std::snprintf(line, sizeof line, "for( int i = 0; i<%d; ++i ){\n", n);
        body += line;
        body += p_.clamp ? "  vec2 texPos = clamp(v_texCoord + u_offsets[i],u_texMinBound,u_texMaxBound);"
                         : "  vec2 texPos = v_texCoord + u_offsets[i];";
        body += "  cur_color += vec4(u_weights[i]) * texture2D(u_texture,texPos);\n}\n";
        if (p_.bias != 0)
            body += "cur_color += vec4(u_bias);\n";
        if (p_.preserveAlpha)
            body += "cur_color.a = alpha;\n";
        // Each channel is a value from 0 to 1 before premultiplying: an
        // alpha pushed past 1 by the kernel or the bias must not brighten
        // the colour.
        body += "cur_color = clamp(cur_color, 0.0, 1.0);\n";
        out.addStatement(F, body.c_str());
    }
    out.addStatement(F, kToPremultiplied);
}

void GpuConvolutionFilter::setUniforms(int32_t index, const GpuFilterPass&, ShaderProgram* program, const float*,
                                       const float* texel) {
    int32_t n = entryCount();
    // The first pass and oversized kernels do not declare these uniforms, so there is nothing to
    // set.
    if (index != 1 || n <= 0 || n > kMaxEntries)
        return;
    float tx = texel[0], ty = texel[1];
    // Kernel rows run down the image. A flipped destination keeps the
    // image's top row at the top of its texture, so rows run upwards there.
    float rowStep = renderer_->isFlipped() ? -ty : ty;
    std::vector<float> offsets(2 * static_cast<size_t>(n)), weights(static_cast<size_t>(n));
    // Dividing the weights here spares the shader a division per pixel: nine entries of 1 with a
    // divisor of 9 become weights of 1/9.
    float divisor = p_.divisor == 0 ? 1.0f : p_.divisor;
    for (int32_t r = 0; r < p_.matrixY; ++r)
        for (int32_t c = 0; c < p_.matrixX; ++c) {
            size_t k = static_cast<size_t>(r * p_.matrixX + c);
            // Offsets are whole texels turned into texture coordinates: with 3 columns and a half
            // size of 1, columns 0, 1 and 2 give -1, 0 and 1 times tx.
            offsets[2 * k] = (static_cast<float>(c) - halfX_) * tx;
            offsets[2 * k + 1] = (static_cast<float>(r) - halfY_) * rowStep;
            weights[k] = p_.matrix[k] / divisor;
        }
    program->setUniform2fv(kOffsets, offsets.data(), n);
    program->setUniform1fv(kWeights, weights.data(), n);
    // The factor is 1/255, which takes the bias to the shader's 0 to 1 range: a bias of 51 adds
    // 0.2.
    if (p_.bias != 0)
        program->setUniform1f(kBias, p_.bias * 0.003921569f);
    if (p_.clamp) {
        // Clamped to the centres of the edge texels: linear sampling there
        // reads the edge texel alone, never what lies past the image.
        const float lo[2] = {(sampled_[0] + 0.5f) * tx, (sampled_[1] + 0.5f) * ty};
        // For an image sampled from 0 to 100, the horizontal bounds are 0.5 and 99.5 texels.
        const float hi[2] = {(sampled_[2] - 0.5f) * tx, (sampled_[3] - 0.5f) * ty};
        program->setUniform2fv(kMinBound, lo, 1);
        program->setUniform2fv(kMaxBound, hi, 1);
    }
}

}  // namespace tuvo
