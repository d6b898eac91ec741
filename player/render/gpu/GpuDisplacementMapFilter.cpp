/*
 * Shifts the pixels of an image by amounts read from two channels of a map texture, in a single
 * pass. setupPass decides whether the filter has any effect and stores the map placement, growth
 * and source rectangle; emitShader and setUniforms rely on these, so it must run before them.
 * setUniforms binds the map and finishPass unbinds it again. When inactive_ is set, the other
 * three methods do nothing, and the pass adds no displacement code to its program.
 */
#include "player/render/gpu/GpuDisplacementMapFilter.h"

#include <cmath>
#include <string>

#include "player/render/gl/GlHeaders.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuTextureSource.h"
#include "player/render/gpu/ProgramGenerator.h"
#include "player/render/gl/ShaderDescription.h"
#include "player/render/gl/ShaderProgram.h"

namespace tuvo {

namespace {

using glsl::V;
using glsl::F;
// The sampler in the shader, the bind in setUniforms and the unbind in finishPass must all use
// this unit.
constexpr int32_t kMapUnit = 2;

const char kMapMatrix[] = "u_textureMatrix2";
const char kMapSampler[] = "u_displacement";
const char kScale[] = "u_scale";
const char kConstColor[] = "u_constColor";
const char kImageBounds[] = "u_imageBounds";
const char kBoundsScale[] = "u_boundsScale";

bool knownChannel(int32_t code) {
    return code == kChannelRed || code == kChannelGreen || code == kChannelBlue || code == kChannelAlpha;
}

// The component of the map's texel that a channel code reads (0: none).
char channelLetter(int32_t code, bool swapsRedBlue) {
    switch (code) {
        // A map stored with red and blue exchanged is read through the opposite letter, so the
        // channel code keeps its meaning.
        case kChannelRed: return swapsRedBlue ? 'b' : 'r';
        case kChannelGreen: return 'g';
        case kChannelBlue: return swapsRedBlue ? 'r' : 'b';
        case kChannelAlpha: return 'a';
        default: return 0;
    }
}

// Four bits for each channel's code (0 for codes that read nothing).
uint32_t channelBits(int32_t code) { return knownChannel(code) ? static_cast<uint32_t>(code) : 0u; }

}  // namespace

GpuDisplacementMapFilter::GpuDisplacementMapFilter(GpuRenderer* renderer, const DisplacementParameters& parameters)
    : GpuFilter(renderer), p_(parameters) {}

void GpuDisplacementMapFilter::setupPass(int32_t, const int32_t in[4], GpuFilterPass& pass) {
    float w = static_cast<float>(in[1] - in[0]), h = static_cast<float>(in[3] - in[2]);
    mapSwapsRedBlue_ = p_.map && (p_.map->sourceFlags() & kSourceRedBlueSwapped) != 0;
    // The key holds each option that changes the program in bits of its
    // own: the two channels, the mode, the map's alpha and its channel
    // order.
    uint32_t mode = static_cast<uint32_t>(p_.mode) <= 3 ? static_cast<uint32_t>(p_.mode) : 4u;
    uint32_t key = kFilterDisplacement | channelBits(p_.componentX) << 12 | channelBits(p_.componentY) << 16 | mode << 20;
    if (mapSwapsRedBlue_)
        key |= 1u << 24;
    pass.sourceRect[0] = static_cast<float>(in[0]), pass.sourceRect[1] = static_cast<float>(in[2]);
    pass.sourceRect[2] = static_cast<float>(in[1]), pass.sourceRect[3] = static_cast<float>(in[3]);
    pass.destRect[0] = 0, pass.destRect[1] = 0, pass.destRect[2] = w, pass.destRect[3] = h;
    pass.offset[0] = pass.offset[1] = 0;
    // Reset each time, because growth is set in Color mode alone and a value from an earlier setup
    // would shift the bounds of another mode.
    growX_ = growY_ = 0;
    // One usable channel is enough: the other axis is then left where it is. Without a map, or
    // with no usable channel, nothing can be displaced.
    inactive_ = !p_.map || p_.mapWidth <= 0 || p_.mapHeight <= 0 ||
                (!knownChannel(p_.componentX) && !knownChannel(p_.componentY));
    if (!inactive_ && p_.mode == DisplacementMode::Color) {
        // The largest shift in whole pixels, whichever way the scale points. A scale of 40 with
        // scaleX_ at 1 and a deviation of 128 gives 40 * 128 / 256 = 20, so an image 100 wide
        // becomes 140 wide and its offset is -20.
        growX_ = std::fabs(std::trunc(p_.scaleX * scaleX_ * static_cast<float>(p_.maxDeviationX) / 256.0f));
        growY_ = std::fabs(std::trunc(p_.scaleY * scaleY_ * static_cast<float>(p_.maxDeviationY) / 256.0f));
        pass.sourceRect[0] -= growX_, pass.sourceRect[1] -= growY_;
        pass.sourceRect[2] += growX_, pass.sourceRect[3] += growY_;
        pass.destRect[2] = w + 2 * growX_, pass.destRect[3] = h + 2 * growY_;
        pass.offset[0] = -growX_, pass.offset[1] = -growY_;
    }
    pass.outputRect[0] = 0, pass.outputRect[1] = static_cast<int32_t>(std::lround(pass.destRect[2]));
    pass.outputRect[2] = 0, pass.outputRect[3] = static_cast<int32_t>(std::lround(pass.destRect[3]));
    // The rectangle is stored with its growth included; setUniforms takes the growth off again to
    // find the image's own edges.
    for (int i = 0; i < 4; ++i)
        sourceRect_[i] = pass.sourceRect[i];
    // The key stays without option bits here, since emitShader adds nothing for an inactive filter
    // and the options make no difference to the program.
    if (inactive_) {
        pass.programKey = kFilterDisplacement;
        return;
    }
    if (p_.mapHasAlpha)
        key |= 1u << 25;
    pass.programKey = static_cast<int32_t>(key);
    pass.sampling = 1;
    // Map pixel (x - mapPoint) under image pixel x, in the map's texture.
    float mw = static_cast<float>(p_.map->allocatedWidth()), mh = static_cast<float>(p_.map->allocatedHeight());
    float fx = scaleX_, fy = scaleY_;
    // These factors take a position of 0 to 1 across the output to map coordinates. For an image
    // 100 wide, a map texture 50 wide, a map point of 10 and no scaling or growth, scaleU_ is 2
    // and offsetU_ is -0.2: the map starts at pixel 10, where 2 * 0.1 - 0.2 = 0, and ends at pixel
    // 60, where 2 * 0.6 - 0.2 = 1.
    scaleU_ = pass.destRect[2] / (fx * mw);
    scaleV_ = pass.destRect[3] / (fy * mh);
    offsetU_ = (-static_cast<float>(p_.mapPointX) * fx - growX_) / (fx * mw);
    offsetV_ = (-static_cast<float>(p_.mapPointY) * fy - growY_) / (fy * mh);
    if (renderer_->isFlipped()) {
        scaleV_ = -scaleV_;
        offsetV_ = 1 - (-static_cast<float>(p_.mapPointY) * fy - growY_ - (h - fy * mh)) / (fy * mh);
    }
}

void GpuDisplacementMapFilter::emitShader(int32_t, ShaderDescription& out) {
    if (inactive_)
        return;
    out.addDeclaration(V, "varying vec2 v_texCoord2;\nuniform mat4 u_textureMatrix2;\n");
    out.addStatement(V, "v_texCoord2 = (u_textureMatrix2 * vec4(a_position,0.0,1.0) ).xy;\n");
    out.addDeclaration(F, "varying vec2 v_texCoord2;\nuniform sampler2D u_displacement;\nuniform vec4 u_imageBounds;\n"
                          "uniform vec4 u_boundsScale;\nuniform vec2 u_scale;\n");
    out.bindSampler(kMapUnit, kMapSampler, F);
    // No displacement where the map does not reach.
    std::string body = "vec4 rawdisp = texture2D(u_displacement,v_texCoord2);\nvec2 disp;\nvec2 scale = u_scale;\n"
                       "if( v_texCoord2.x>=1.0 ||  v_texCoord2.x<=0.0 || v_texCoord2.y>=1.0 ||  v_texCoord2.y<=0.0) \n"
                       "  scale=vec2(0.0,0.0);\n";
    char line[96];
    // A map value of 0.5 means no shift, and 0 and 1 move the sample by half the scale either way:
    // with a scale of 40 pixels, by -20 and +20. A channel that reads nothing leaves the
    // coordinate alone.
    if (char c = channelLetter(p_.componentX, mapSwapsRedBlue_)) {
        std::snprintf(line, sizeof line, "disp.x = v_texCoord.x + ((rawdisp.%c-0.5) * scale.x);\n", c);
        body += line;
    } else {
        body += "disp.x = v_texCoord.x;\n";
    }
    if (char c = channelLetter(p_.componentY, mapSwapsRedBlue_)) {
        std::snprintf(line, sizeof line, "disp.y = v_texCoord.y + ((rawdisp.%c-0.5) * scale.y);\n", c);
        body += line;
    } else {
        body += "disp.y = v_texCoord.y;\n";
    }
    // This is an if without its body: the text appended next must begin with the single statement
    // it governs. The lower edges count as inside the image and the upper ones as outside.
    const char outside[] = "if( disp.x>=u_imageBounds.z ||  disp.x<u_imageBounds.x ||    disp.y>=u_imageBounds.w ||  "
                           "disp.y<u_imageBounds.y) \n";
    switch (p_.mode) {
        case DisplacementMode::Wrap:
            // Wrapped within the image, wherever the image sits in its
            // texture.
            body += "disp.xy = disp.xy-u_imageBounds.xy;\ndisp.xy *= u_boundsScale.xy;\ndisp.xy = disp.xy-floor(disp.xy);\n"
                    "disp.xy = disp.xy*u_boundsScale.zw + u_imageBounds.xy;\ncur_color = texture2D(u_texture,disp.xy);\n";
            break;
        case DisplacementMode::Clamp:
            body += "disp.xy = clamp(disp.xy,u_imageBounds.xy,u_imageBounds.zw);\ncur_color = texture2D(u_texture,disp.xy);\n";
            break;
        case DisplacementMode::Ignore:
            // A sample that would fall outside the image is taken from the pixel's own undisplaced
            // position.
            body += outside;
            body += "  disp.xy=v_texCoord.xy;\ncur_color = texture2D(u_texture,disp.xy);\n";
            break;
        case DisplacementMode::Color:
            // The colour uniform is declared in this mode alone, and setUniforms sets it under the
            // same condition.
            out.addDeclaration(F, "uniform vec4 u_constColor;\n");
            body += "cur_color = texture2D(u_texture,disp.xy);\n";
            body += outside;
            body += "  cur_color=u_constColor;\n";
            break;
    }
    out.addStatement(F, body.c_str());
}

void GpuDisplacementMapFilter::setUniforms(int32_t, const GpuFilterPass&, ShaderProgram* program, const float*,
                                           const float texel[2]) {
    if (inactive_)
        return;
    float tx = texel[0], ty = texel[1];
    // Each pixel takes the map pixel under it whole: a blend of two map
    // pixels would move it by neither's amount.
    p_.map->bind(renderer_, kMapUnit, 0, kFilterNearest);
    // Wrap modes belong to the texture bound at this moment, so these calls must follow the bind
    // of the map.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    float m[16] = {};
    // The matrix is in column order: the scales sit on the diagonal and the translation in
    // elements 12 and 13.
    m[0] = scaleU_, m[5] = scaleV_, m[10] = 1, m[15] = 1;
    m[12] = offsetU_, m[13] = offsetV_;
    program->setUniformMatrix4fv(kMapMatrix, m, 1);
    // Turns the scale from pixels into texture coordinates: 40 pixels in a texture 200 wide give
    // 0.2, so the largest shift is 0.1 either way. On a flipped target rows run the other way, so
    // the vertical scale changes sign.
    const float scale[2] = {p_.scaleX * scaleX_ * tx, (renderer_->isFlipped() ? -1.0f : 1.0f) * p_.scaleY * scaleY_ * ty};
    program->setUniform2fv(kScale, scale, 1);
    if (p_.mode == DisplacementMode::Color) {
        // The fill colour is premultiplied: 0x80FF0000 has an alpha of 128 / 255, about 0.502, and
        // its red becomes 1.0 * 0.502.
        float a = static_cast<float>(p_.color >> 24) / 255.0f;
        const float color[4] = {static_cast<float>(p_.color >> 16 & 0xff) / 255.0f * a,
                                static_cast<float>(p_.color >> 8 & 0xff) / 255.0f * a,
                                static_cast<float>(p_.color & 0xff) / 255.0f * a, a};
        program->setUniform4fv(kConstColor, color, 1);
    }
    // The image's own edges in texture coordinates: a source grown by 20 to -20 to 120 gives 0 to
    // 100 before the texel factor.
    float bounds[4] = {(sourceRect_[0] + growX_) * tx, (sourceRect_[1] + growY_) * ty, (sourceRect_[2] - growX_) * tx,
                       (sourceRect_[3] - growY_) * ty};
    if (p_.mode == DisplacementMode::Clamp) {
        // Held at the centres of the edge texels: linear sampling there
        // reads the edge texel alone, never what lies past the image.
        bounds[0] += 0.5f * tx, bounds[1] += 0.5f * ty;
        bounds[2] -= 0.5f * tx, bounds[3] -= 0.5f * ty;
    }
    program->setUniform4fv(kImageBounds, bounds, 1);
    if (p_.mode == DisplacementMode::Wrap) {
        float bw = bounds[2] - bounds[0], bh = bounds[3] - bounds[1];
        // Holds the reciprocal size and then the size, in the order the wrapping code multiplies
        // by them. An empty side gets a factor of 0 instead of a division by zero.
        const float wrap[4] = {bw > 0 ? 1 / bw : 0, bh > 0 ? 1 / bh : 0, bw, bh};
        program->setUniform4fv(kBoundsScale, wrap, 1);
    }
}

// Undoes the bind made in setUniforms under the same inactive_ test, so the two stay paired, and
// makes unit 0 active again for the GL calls that follow.
void GpuDisplacementMapFilter::finishPass(int32_t) {
    if (inactive_)
        return;
    p_.map->unbind(renderer_, kMapUnit);
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace tuvo
