// The GPU half of a bitmap filter: a sequence of passes, each drawing one
// textured quad through a program generated for that pass into a scratch
// target of the renderer, the last one drawing into the renderer's current
// destination (with the object's colour transform and blend mode) or into
// a scratch target the caller reads back. Filters supply the pass count,
// each pass's geometry, a fragment section and its uniforms.
#pragma once

#include <cstdint>

#include "player/render/gpu/ProgramKey.h"

namespace tuvo {

class GpuRenderer;
class OffscreenTarget;
class GpuTextureSource;
class ShaderDescription;
class ShaderProgram;
struct RenderState;

enum FilterPassFlags : uint8_t {
    kPassClear = 0x01,        // clear the destination first
    kPassClearBorder = 0x02,  // ... only outside innerRect within outerRect
    kPassMipmaps = 0x04,
    kPassTwoSources = 0x08,   // the saved unfiltered image on unit 0, the source on unit 1
    kPassIntoSaved = 0x40,
    kPassFromWhite = 0x80,
};

// Rectangles of floats are x0, y0, x1, y1; of integers xmin, xmax, ymin, ymax.
struct GpuFilterPass {
    uint8_t flags = 0;
    int32_t sampling = 0;  // 1: linear
    int32_t programKey = 0;
    float secondRect[4] = {};
    float sourceRect[4] = {};
    float destRect[4] = {};
    int32_t outputRect[4] = {};
    int32_t innerRect[4] = {};
    int32_t outerRect[4] = {};
    float offset[2] = {};
    float clearColor[4] = {};
};

class GpuFilter {
public:
    explicit GpuFilter(GpuRenderer* renderer) : renderer_(renderer) {}
    virtual ~GpuFilter() = default;
    GpuFilter(const GpuFilter&) = delete;
    GpuFilter& operator=(const GpuFilter&) = delete;

    enum class Final : uint8_t { IntoScratch, IntoDestination };
    // Runs the passes over the input rectangle of the source. With
    // Final::IntoDestination the last pass draws into the renderer's current
    // target at position (x0, y0 moved by the pass offset) with the state's
    // colour transform and blend mode (state may be null); otherwise the
    // result stays in resultTarget() and position takes its placement.
    bool apply(GpuTextureSource* source, Final final, const int32_t input[4], float position[4],
               const RenderState* state, float scaleX, float scaleY);
    // The target holding the last pass's output (Final::IntoScratch); the
    // caller gives it back with returnOffscreenTarget(kOffscreenCopy, ...).
    OffscreenTarget* result() const { return result_; }

protected:
    virtual int32_t passCount() = 0;
    virtual void setupPass(int32_t index, const int32_t input[4], GpuFilterPass& pass) = 0;
    virtual void emitShader(int32_t index, ShaderDescription& out) = 0;
    virtual void setUniforms(int32_t index, const GpuFilterPass& pass, ShaderProgram* program,
                             const float secondTexel[2], const float sourceTexel[2]) = 0;
    virtual void finishPass(int32_t) {}

    GpuRenderer* renderer_;
    int32_t input_[4] = {};  // the input rectangle of this application
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;

private:
    ShaderProgram* programFor(const GpuFilterPass& pass, int32_t index, bool colorTransform, bool alphaOnly);
    bool drawPass(GpuTextureSource* source, const GpuFilterPass& pass, int32_t index, Final into,
                  const RenderState* state, int32_t width, int32_t height);
    void clearPassArea(const GpuFilterPass& pass);

    OffscreenTarget* result_ = nullptr;
    OffscreenTarget* saved_ = nullptr;
};

// The blur geometry of one application, shared by the blur and the shadow
// family: radii in unfiltered pixels, how often each axis is halved, the
// accumulated scale of the halvings and the tap count left for each axis.
struct BlurAxes {
    float radiusX = 0, radiusY = 0;
    float stepX = 1, stepY = 1;
    int32_t countX = 0, countY = 0;
    int32_t tapsX = 0, tapsY = 0;

    void compute(double blurX, double blurY, int32_t quality, float scaleX, float scaleY, float width, float height);
};

// The paired bilinear taps of a blur pass with n taps (fewer than 3: none,
// the pass copies) over u_texture at v_texCoord.
void emitBlurTaps(ShaderDescription& out, int32_t taps);
// Their weights and offsets: along x (Axis::Across) or y, for the radius
// and step of that axis, box weights at quality 1, Gaussian otherwise.
// Places a w x h image 16 pixels inside a transparent border that the blur
// passes read as zeros (the pass clears the border only).
void addBlurBorder(int32_t w, int32_t h, GpuFilterPass& pass);
enum class BlurAxis : uint8_t { Across, Down };
void setBlurUniforms(ShaderProgram* program, BlurAxis axis, int32_t taps, float radius, float step, int32_t quality,
                     const float texel[2]);

// A 4 x 5 colour matrix, row-major, offsets in 0..255 units.
class GpuColorMatrixFilter final : public GpuFilter {
public:
    GpuColorMatrixFilter(GpuRenderer* renderer, const float matrix[20]);

protected:
    int32_t passCount() override { return 1; }
    void setupPass(int32_t index, const int32_t input[4], GpuFilterPass& pass) override;
    void emitShader(int32_t index, ShaderDescription& out) override;
    void setUniforms(int32_t index, const GpuFilterPass& pass, ShaderProgram* program, const float secondTexel[2],
                     const float sourceTexel[2]) override;

private:
    float matrix_[20];
};

// Separable box (quality 1) or Gaussian blur: halved until the remaining
// radius is small, blurred across and down with paired bilinear taps, drawn
// back at full size grown by the radius.
class GpuBlurFilter final : public GpuFilter {
public:
    GpuBlurFilter(GpuRenderer* renderer, double blurX, double blurY, int32_t quality)
        : GpuFilter(renderer), blurX_(blurX), blurY_(blurY), quality_(quality) {}

    float radiusX() const { return axes_.radiusX; }
    float radiusY() const { return axes_.radiusY; }
    int32_t tapsX() const { return axes_.tapsX; }
    // The pair weights and distances (in texels) of an axis's kernel.
    static void kernel(int32_t taps, float radius, float step, int32_t quality, float weights[5], float distances[4]);

protected:
    int32_t passCount() override;
    void setupPass(int32_t index, const int32_t input[4], GpuFilterPass& pass) override;
    void emitShader(int32_t index, ShaderDescription& out) override;
    void setUniforms(int32_t index, const GpuFilterPass& pass, ShaderProgram* program, const float secondTexel[2],
                     const float sourceTexel[2]) override;

private:
    double blurX_, blurY_;
    int32_t quality_;
    BlurAxes axes_;
    int32_t passTotal_ = 0;
    float imageWidth_ = 0, imageHeight_ = 0;
};

}  // namespace tuvo
