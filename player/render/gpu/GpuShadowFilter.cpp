/*
 * Runs a shadow, glow or bevel as a chain of passes: save the image, take its alpha, halve it zero
 * or more times, blur across, blur down, composite. passCount fixes the shift, the pads and the
 * chain's length, and the other methods tell passes apart by counting from the start or back from
 * passTotal_. setupPass has to run once per pass in rising order, because it leaves savedRect_ and
 * shadowBounds_ for the composite and counts the halvings in axes_ down to zero. setUniforms then
 * fills in what emitShader declared, and finishPass lets go of the ramp texture.
 */
#include "player/render/gpu/GpuShadowFilter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "player/render/gl/GlHeaders.h"
#include "player/render/gpu/GpuPaint.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GradientRampTexture.h"
#include "player/render/gpu/ProgramGenerator.h"
#include "player/render/gl/ShaderDescription.h"
#include "player/render/gl/ShaderProgram.h"

namespace tuvo {

namespace {

using glsl::F;
// emitComposite ties the u_ramp sampler to this unit and setUniforms binds the ramp texture there,
// so both have to use the same number.
constexpr int32_t kRampUnit = 2;

// These names must match, letter for letter, the uniforms spelled out in the GLSL strings of
// emitComposite.
const char kStrength[] = "strength";
const char kShadowOffset[] = "dropShadowOffset";
const char kMinBounds[] = "minDropShadowBounds";
const char kMaxBounds[] = "maxDropShadowBounds";
const char kConstColor0[] = "constColor0";
const char kConstColor1[] = "constColor1";
const char kRamp[] = "u_ramp";

// Scales red, green and blue by alpha, as the blends in emitComposite expect: 0x80ff0000 gives
// about (0.502, 0, 0, 0.502).
void premultipliedColor(uint32_t argb, float out[4]) {
    float a = static_cast<float>(argb >> 24) / 255.0f;
    out[0] = static_cast<float>(argb >> 16 & 0xff) / 255.0f * a;
    out[1] = static_cast<float>(argb >> 8 & 0xff) / 255.0f * a;
    out[2] = static_cast<float>(argb & 0xff) / 255.0f * a;
    out[3] = a;
}

// Corner order: left, top, right, bottom, the same as pads_. Integer rectangles use another order,
// so indices can't be carried over between the two.
void setFloatRect(float out[4], float x0, float y0, float x1, float y1) {
    out[0] = x0, out[1] = y0, out[2] = x1, out[3] = y1;
}

// Axis order: both x limits, then both y limits. Index 1 is the right edge here but the top edge
// in a float rectangle.
void setIntRect(int32_t out[4], int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    out[0] = xmin, out[1] = xmax, out[2] = ymin, out[3] = ymax;
}

int32_t roundUp(float v) { return static_cast<int32_t>(std::ceil(v)); }

}  // namespace

GpuShadowFilter::GpuShadowFilter(GpuRenderer* renderer, ShadowParameters parameters)
    : GpuFilter(renderer), p_(std::move(parameters)) {
    // Reads p_ because parameters has already been moved from.
    if (gradient() && p_.colors.empty()) {
        // An empty gradient draws nothing: one transparent stop at the end.
        p_.colors.assign(1, 0u);
        p_.ratios.assign(1, 255);
    }
}

// Packs the kind from bit 16 and the flags from bit 24, leaving the low 16 bits zero; a bevel with
// compositeSource gives 0x09030000. Each setting that emitComposite branches on is included, so a
// new branch there needs a bit here.
uint32_t GpuShadowFilter::optionBits() const {
    uint32_t bits = static_cast<uint32_t>(p_.kind) << 16;
    if (p_.compositeSource)
        bits |= 0x01000000u;
    if (p_.knockout)
        bits |= 0x02000000u;
    if (p_.inner)
        bits |= 0x04000000u;
    if (twoSided())
        bits |= 0x08000000u;
    if (p_.fullBevel)
        bits |= 0x10000000u;
    return bits;
}

int32_t GpuShadowFilter::passCount() {
    // Adding a half and flooring rounds the shift to whole pixels: distance 4 at 45 degrees and
    // scale 1 is 2.83, which becomes 3. The pads below rely on a whole shift.
    offsetX_ = std::floor(static_cast<float>(std::cos(p_.angle) * scaleX_ * p_.distance) + 0.5f);
    offsetY_ = std::floor(static_cast<float>(std::sin(p_.angle) * scaleY_ * p_.distance) + 0.5f);
    if (renderer_->isFlipped())
        offsetY_ = -offsetY_;
    imageWidth_ = input_[1] - input_[0];
    imageHeight_ = input_[3] - input_[2];
    // An empty image needs no passes; offsets are already updated, but pads_ keeps its earlier
    // values.
    if (imageWidth_ <= 0 || imageHeight_ <= 0)
        return passTotal_ = 0;
    axes_.compute(p_.blurX, p_.blurY, p_.quality, scaleX_, scaleY_, static_cast<float>(imageWidth_),
                  static_cast<float>(imageHeight_));
    float gx = std::ceil(axes_.radiusX), gy = std::ceil(axes_.radiusY);
    // A two-sided filter samples the blur shifted both ways, so opposite sides need the same room.
    if (twoSided()) {
        pads_[0] = pads_[2] = gx + std::fabs(offsetX_);
        pads_[1] = pads_[3] = gy + std::fabs(offsetY_);
    } else {
        // One-sided pads grow on the side the shadow moves towards and shrink to zero on the
        // other. With radius 4 and shift 3, left is 1 and right is 7; with shift 10, left is 0 and
        // right is 14. The test keeps a pad from going negative.
        pads_[0] = offsetX_ - axes_.radiusX < 0 ? gx - offsetX_ : 0;
        pads_[1] = offsetY_ - axes_.radiusY < 0 ? gy - offsetY_ : 0;
        pads_[2] = axes_.radiusX + offsetX_ > 0 ? gx + offsetX_ : 0;
        pads_[3] = axes_.radiusY + offsetY_ > 0 ? gy + offsetY_ : 0;
    }
    // The five fixed passes are save, alpha, blur across, blur down and composite; the axis with
    // more halvings sets the rest.
    return passTotal_ = std::max(axes_.countX, axes_.countY) + 5;
}

// The blur border, cleared to opaque white for the inverted alpha of inner
// shadows (an inner gradient glow keeps its alpha and a transparent
// border); the clear reaches as far as the composite may look.
void GpuShadowFilter::addBorder(int32_t w, int32_t h, GpuFilterPass& pass) const {
    addBlurBorder(w, h, pass);
    // Pads are in full-size pixels while this target is reduced, so they are divided by the step
    // and rounded up: a pad of 7 at step 2 clears 4 more texels. outerRect is in axis order, hence
    // pads_[2] at index 1.
    pass.outerRect[0] -= roundUp(pads_[0] / axes_.stepX);
    pass.outerRect[1] += roundUp(pads_[2] / axes_.stepX);
    pass.outerRect[2] -= roundUp(pads_[1] / axes_.stepY);
    pass.outerRect[3] += roundUp(pads_[3] / axes_.stepY);
    float white = p_.inner && p_.kind != ShadowKind::GradientGlow ? 1.0f : 0.0f;
    std::fill(pass.clearColor, pass.clearColor + 4, white);
}

// Here a counts from the first pass and d back from the last. With one halving there are six
// passes: 0 saves, 1 takes alpha, 2 halves, 3 (d = 3) blurs across, 4 (d = 2) blurs down, 5 (d =
// 1) composites.
void GpuShadowFilter::setupPass(int32_t a, const int32_t in[4], GpuFilterPass& pass) {
    int32_t w = in[1] - in[0], h = in[3] - in[2];
    int32_t d = passTotal_ - a;
    uint32_t options = optionBits();
    pass.offset[0] = pass.offset[1] = 0;
    setFloatRect(pass.sourceRect, static_cast<float>(in[0]), static_cast<float>(in[2]), static_cast<float>(in[1]),
                 static_cast<float>(in[3]));
    auto plain = [&](int32_t pw, int32_t ph) {
        setFloatRect(pass.destRect, 0, 0, static_cast<float>(pw), static_cast<float>(ph));
        setIntRect(pass.outputRect, 0, pw, 0, ph);
    };
    if (a == 0) {
        // The unfiltered image with a one-pixel transparent frame, kept for
        // the composite.
        setFloatRect(pass.destRect, 1, 1, static_cast<float>(w + 1), static_cast<float>(h + 1));
        setIntRect(pass.outputRect, 0, w + 2, 0, h + 2);
        setIntRect(savedRect_, 1, w + 1, 1, h + 1);
        pass.flags = kPassClear | kPassClearBorder | kPassIntoSaved;
        std::copy(savedRect_, savedRect_ + 4, pass.innerRect);
        // The composite reads the saved image out to the pads, so the clear has to reach that far
        // too.
        setIntRect(pass.outerRect, -roundUp(pads_[0]), w + 2 + roundUp(pads_[2]), -roundUp(pads_[1]),
                   h + 2 + roundUp(pads_[3]));
        pass.programKey = static_cast<int32_t>(options | kFilterShadowSave);
        return;
    }
    if (a == 1) {
        // Leaves out the one-pixel frame added by the save pass, which brings the size back to
        // that of the image.
        setFloatRect(pass.sourceRect, static_cast<float>(in[0] + 1), static_cast<float>(in[2] + 1),
                     static_cast<float>(in[1] - 1), static_cast<float>(in[3] - 1));
        plain(imageWidth_, imageHeight_);
        pass.programKey = static_cast<int32_t>(options | kFilterShadowAlpha);
        // Without halvings the blur comes next, so the border has to be added now; otherwise the
        // last halving adds it.
        if (axes_.countX == 0 && axes_.countY == 0)
            addBorder(imageWidth_, imageHeight_, pass);
        return;
    }
    if (d == 3 || d == 2) {
        pass.sampling = 1;
        float inset = d == 3 ? 8.0f : 0.0f;
        setFloatRect(pass.sourceRect, static_cast<float>(in[0]) + inset, static_cast<float>(in[2]) + inset,
                     static_cast<float>(in[1]) - inset, static_cast<float>(in[3]) - inset);
        std::copy(pass.sourceRect, pass.sourceRect + 4, pass.destRect);
        int32_t i = static_cast<int32_t>(inset);
        setIntRect(pass.outputRect, in[0] + i, in[1] - i, in[2] + i, in[3] - i);
        pass.flags = kPassClear | kPassClearBorder;
        std::copy(pass.outputRect, pass.outputRect + 4, pass.innerRect);
        std::copy(in, in + 4, pass.outerRect);
        // Must be the same value as in addBorder, or the blur would mix a different shade in at
        // the edges.
        float white = p_.inner && p_.kind != ShadowKind::GradientGlow ? 1.0f : 0.0f;
        std::fill(pass.clearColor, pass.clearColor + 4, white);
        uint32_t taps = static_cast<uint32_t>(d == 3 ? axes_.tapsX : axes_.tapsY);
        pass.programKey = static_cast<int32_t>(options | kFilterShadowBlur | taps << 28);
        return;
    }
    if (d == 1) {
        pass.sampling = 1;
        pass.flags = kPassTwoSources;
        // Both source rectangles cover the same area, one in saved-image pixels and one in reduced
        // texels. For a 100-pixel width with pads 1 and 7, this one runs from 0 to 108; at step 2
        // the blurred one spans 54 texels.
        setFloatRect(pass.secondRect, static_cast<float>(savedRect_[0]) - pads_[0],
                     static_cast<float>(savedRect_[2]) - pads_[1], static_cast<float>(savedRect_[1]) + pads_[2],
                     static_cast<float>(savedRect_[3]) + pads_[3]);
        setFloatRect(pass.sourceRect, static_cast<float>(in[0] + 8) - pads_[0] / axes_.stepX,
                     static_cast<float>(in[2] + 8) - pads_[1] / axes_.stepY,
                     static_cast<float>(in[1] - 8) + pads_[2] / axes_.stepX,
                     static_cast<float>(in[3] - 8) + pads_[3] / axes_.stepY);
        float dw = static_cast<float>(imageWidth_) + pads_[0] + pads_[2];
        float dh = static_cast<float>(imageHeight_) + pads_[1] + pads_[3];
        setFloatRect(pass.destRect, 0, 0, dw, dh);
        setIntRect(pass.outputRect, 0, static_cast<int32_t>(std::lround(dw)), 0, static_cast<int32_t>(std::lround(dh)));
        // Keeps the whole blurred input, without the 8-texel inset, as the limit for shifted
        // samples; setUniforms turns it into texture coordinates.
        setFloatRect(shadowBounds_, static_cast<float>(in[0]), static_cast<float>(in[2]), static_cast<float>(in[1]),
                     static_cast<float>(in[3]));
        // The result begins left of and above the image by the pads, so it is placed back by the
        // same amount.
        pass.offset[0] = -pads_[0], pass.offset[1] = -pads_[1];
        pass.programKey = static_cast<int32_t>(options | kFilterShadowComposite);
        return;
    }
    // Halving passes.
    pass.sampling = 1;
    int32_t nw = w, nh = h;
    // Each axis halves until its own count runs out, then keeps its size. Odd sizes round up so no
    // edge texel is lost: 101 becomes 51, then 26.
    if (axes_.countX > 0) {
        nw = static_cast<int32_t>(std::ceil(static_cast<float>(w) * 0.5f));
        --axes_.countX;
    }
    if (axes_.countY > 0) {
        nh = static_cast<int32_t>(std::ceil(static_cast<float>(h) * 0.5f));
        --axes_.countY;
    }
    plain(nw, nh);
    pass.programKey = static_cast<int32_t>(options | kFilterShadowHalve);
    // Holds only after the last halving, so the border is added once, at the final reduced size.
    if (axes_.countX == 0 && axes_.countY == 0)
        addBorder(nw, nh, pass);
}

void GpuShadowFilter::emitShader(int32_t a, ShaderDescription& out) {
    int32_t d = passTotal_ - a;
    if (a == 0)
        return;
    if (a == 1) {
        // Copies alpha into all four channels, so the composite can read the blur from red alone.
        out.addStatement(F, p_.inner && p_.kind != ShadowKind::GradientGlow ? "cur_color.rgba = vec4(1.0-cur_color.a);\n"
                                                                            : "cur_color = vec4(cur_color.a);\n");
        return;
    }
    if (d == 3 || d == 2) {
        emitBlurTaps(out, d == 3 ? axes_.tapsX : axes_.tapsY);
        return;
    }
    if (d == 1)
        emitComposite(out);
}

// Builds the final blend: cur_color comes in as the saved object, dropShadow is worked out from
// the blur, and the last branches combine them.
void GpuShadowFilter::emitComposite(ShaderDescription& out) const {
    out.addDeclaration(F, "uniform float strength;\nuniform vec2 dropShadowOffset;\nuniform vec2 minDropShadowBounds;\n"
                          "uniform vec2 maxDropShadowBounds;\n");
    std::string body = "vec2 clampedPos =  v_texCoord1+dropShadowOffset;\n"
                       "clampedPos = clamp(clampedPos,minDropShadowBounds,maxDropShadowBounds);\n";
    if (gradient()) {
        out.addDeclaration(F, "uniform sampler2D u_ramp;\n");
        out.bindSampler(kRampUnit, kRamp, F);
    }
    if (twoSided()) {
        // The difference of the blur shifted both ways: positive on the lit
        // side, negative on the shaded one.
        body += "vec4 dropShadow = texture2D(u_texture1, clampedPos );\n"
                "clampedPos =  v_texCoord1-dropShadowOffset;\n"
                "clampedPos = clamp(clampedPos,minDropShadowBounds,maxDropShadowBounds);\n"
                "dropShadow -= texture2D(u_texture1, clampedPos );\n"
                "dropShadow *= vec4(strength);\n";
        if (p_.kind == ShadowKind::GradientBevel) {
            // Maps the signed difference from -1..1 to 0..1, so flat areas land mid-ramp. A scaled
            // difference of 0.2 reads the ramp at 0.6 for an inner bevel and at 0.4 otherwise.
            body += p_.inner ? "vec2 UV = vec2(( dropShadow.x)*0.5 + 0.5,0.5);\n"
                             : "vec2 UV = vec2((-dropShadow.x)*0.5 + 0.5,0.5);\n";
            body += "UV.x = clamp(UV.x,0.0,1.0);\ndropShadow = texture2D(u_ramp,UV);\n";
        } else {
            if (!p_.inner)
                body += "dropShadow = -dropShadow;\n";
            out.addDeclaration(F, "uniform vec4 constColor0;\nuniform vec4 constColor1;\n");
            // A zero difference takes the else branch and comes out transparent. The cap at 1.0
            // stops a high strength from pushing the colour past full.
            body += "if( dropShadow.r > 0.0 )\n\tdropShadow = constColor0*min(1.0,dropShadow.r);\n"
                    "else\n\tdropShadow = constColor1*min(1.0,-dropShadow.r);\n";
        }
    } else {
        body += "vec4 dropShadow = vec4(min(1.0,texture2D(u_texture1, clampedPos ).r * strength));\n";
        if (p_.kind == ShadowKind::GradientGlow) {
            body += "dropShadow = texture2D(u_ramp,vec2(dropShadow.x,0.5));\n";
        } else {
            out.addDeclaration(F, "uniform vec4 constColor0;\n");
            body += "dropShadow *= constColor0;\n";
        }
    }
    bool rampOrBevel = p_.kind == ShadowKind::Bevel || gradient();
    // fullBevel counts only for bevels and gradient filters, and the tests on inner below come
    // before it.
    bool full = rampOrBevel && p_.fullBevel;
    if (p_.knockout) {
        if (p_.inner)
            body += "cur_color = dropShadow * vec4(cur_color.a);\n";
        else if (full)
            body += "cur_color = dropShadow;\n";
        else
            body += "cur_color = dropShadow * vec4(1.0-cur_color.a);\n";
    } else if (p_.inner) {
        // Blends on unmultiplied colour and multiplies alpha back in, so the object's alpha stays
        // as it was. Half-transparent red (0.5) under black shadow of alpha 0.4 goes 1.0, 0.6,
        // then 0.3. The zero test replaces the result of dividing by zero.
        if (p_.compositeSource)
            body += "cur_color.rgb = cur_color.rgb * vec3(1.0/cur_color.a);\n"
                    "if( cur_color.a == 0.0 ) cur_color.rgb = vec3(0.0);\n"
                    "cur_color.rgb = cur_color.rgb*vec3(1.0-dropShadow.a) + dropShadow.rgb;\n"
                    "cur_color.rgb *= vec3(cur_color.a);\n";
        else
            body += "cur_color = dropShadow * vec4(cur_color.a);\n";
    } else if (full) {
        body += "cur_color = cur_color*vec4(1.0-dropShadow.a) + dropShadow;\n";
    } else if (rampOrBevel || p_.compositeSource) {
        // The object lies over the shadow. Bevels and gradient filters take this path whatever
        // compositeSource says; a plain shadow or glow without it leaves the shadow alone.
        body += "cur_color = cur_color + dropShadow*vec4(1.0-cur_color.a);\n";
    } else {
        body += "cur_color = dropShadow;\n";
    }
    out.addStatement(F, body.c_str());
}

void GpuShadowFilter::setUniforms(int32_t a, const GpuFilterPass&, ShaderProgram* program, const float*,
                                  const float texel[2]) {
    int32_t d = passTotal_ - a;
    if (a <= 1)
        return;
    if (d == 3) {
        setBlurUniforms(program, BlurAxis::Across, axes_.tapsX, axes_.radiusX, axes_.stepX, p_.quality, texel);
        return;
    }
    if (d == 2) {
        setBlurUniforms(program, BlurAxis::Down, axes_.tapsY, axes_.radiusY, axes_.stepY, p_.quality, texel);
        return;
    }
    if (d != 1)
        return;
    float tx = texel[0], ty = texel[1];
    // Negated because moving the shadow right means sampling further left. Dividing by the step
    // turns pixels into reduced texels: a shift of 6 at step 2 samples 3 texels back.
    const float offset[2] = {-offsetX_ / axes_.stepX * tx, -offsetY_ / axes_.stepY * ty};
    program->setUniform2fv(kShadowOffset, offset, 1);
    const float lo[2] = {shadowBounds_[0] * tx, shadowBounds_[1] * ty};
    const float hi[2] = {shadowBounds_[2] * tx, shadowBounds_[3] * ty};
    program->setUniform2fv(kMinBounds, lo, 1);
    program->setUniform2fv(kMaxBounds, hi, 1);
    if (gradient()) {
        GradientPaint paint(kGradientLinear);
        // Taking the shorter length keeps setRecords from being given more stops than either array
        // holds.
        uint32_t n = static_cast<uint32_t>(std::min(p_.colors.size(), p_.ratios.size()));
        paint.setRecords(n, p_.colors.data(), p_.ratios.data());
        ramp_ = renderer_->findGradientRamp(paint, nullptr);
        ramp_->bind(renderer_, kRampUnit, 0, kFilterLinear);
        // Applies to the texture just bound, so it has to follow bind. Clamping keeps linear
        // filtering from mixing the two ends of the ramp at coordinates 0 and 1.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        float color[4];
        premultipliedColor(p_.color, color);
        program->setUniform4fv(kConstColor0, color, 1);
        if (p_.kind == ShadowKind::Bevel) {
            premultipliedColor(p_.secondColor, color);
            program->setUniform4fv(kConstColor1, color, 1);
        }
    }
    // Divides by 256, so a stored strength of 384 becomes 1.5.
    program->setUniform1f(kStrength, static_cast<float>(p_.strength) * 0.00390625f);
}

// Acts only after a composite that bound a ramp. Texture unit 0 is made active again, and the
// pointer is dropped without deleting the ramp.
void GpuShadowFilter::finishPass(int32_t a) {
    if (passTotal_ - a == 1 && ramp_) {
        ramp_->unbind(renderer_, kRampUnit);
        glActiveTexture(GL_TEXTURE0);
        ramp_ = nullptr;
    }
}

}  // namespace tuvo
