// The paint styles the GPU renderer fills triangles, glyphs and quads with:
// a solid colour, a bitmap, a gradient, and their morphing forms whose
// colours, matrices and widths follow a morph ratio; and the line style of a
// stroke. None of them touches the GPU: the renderer reads their fields when
// it selects a program and sets uniforms.
//
// Colours are ARGB words (alpha in bits 24-31). A fixed matrix is six int32
// (a to d in 16.16, tx and ty in twips); a float matrix six floats (a to d
// as reals, tx and ty in twips); both map x' = a x + c y + tx,
// y' = b x + d y + ty.
#pragma once

#include <cstdint>

#include "player/base/geom/PaintStyle.h"
#include "player/base/geom/SMATRIX.h"

namespace tuvo {

struct FixedMatrix {
    int32_t a, b, c, d, tx, ty;
};

struct FloatMatrix {
    float a, b, c, d, tx, ty;
};

// The matrix of an SMATRIX in the two paint forms.
FixedMatrix toFixedMatrix(const SMATRIX& m);
FloatMatrix toFloatMatrix(const SMATRIX& m);
// In place; a singular matrix becomes the identity.
void invertFloatMatrix(FloatMatrix& m);

// c0 + (c1 - c0) * t per channel, t a 16.16 fraction, rounded half up.
uint32_t lerpArgb(uint32_t c0, uint32_t c1, int32_t t);
FixedMatrix lerpMatrix(const FixedMatrix& m0, const FixedMatrix& m1, int32_t t);

enum PaintKind : uint32_t {
    kPaintSolid = 0,
    kPaintBitmap = 1,
    kPaintGradient = 2,
};

class GpuPaint {
public:
    virtual ~GpuPaint() = default;
    // The morph ratio, 0.0 to 1.0 (static paints ignore it).
    virtual void setRatio(float ratio) {}

    uint8_t translucent = 0;
    uint32_t kind;

protected:
    explicit GpuPaint(uint32_t paintKind) : kind(paintKind) {}
};

class SolidColorPaint : public GpuPaint {
public:
    SolidColorPaint() : GpuPaint(kPaintSolid) {}
    void setColor(uint32_t argb) {
        color = argb;
        translucent = (argb >> 24) < 255 ? 1 : 0;
    }
    uint32_t color = 0xff000000u;
};

class MorphSolidPaint final : public SolidColorPaint {
public:
    void setRatio(float ratio) override;
    uint32_t startColor = 0xff000000u;
    uint32_t endColor = 0xff000000u;
};

// The texture source a bitmap paint samples (the decoded image of a bitmap
// character, the pixels of a BitmapData, an off-screen layer).
class GpuTextureSource;

class BitmapPaint : public GpuPaint {
public:
    BitmapPaint() : GpuPaint(kPaintBitmap) {}
    void setMatrix(const FixedMatrix& m);
    void setFloatMatrix(const FloatMatrix& m);
    void setMatrix4x4(const float m[16]);
    void cacheMatrix4x4(const float m[16]);

    GpuTextureSource* image = nullptr;
    uint32_t repeat = 0;
    uint8_t smooth = 0;
    // A content bitmap fill: its smoothing applies only where the stage's
    // quality smooths bitmaps (GpuRenderer::setContentSmoothing), as on the
    // software stage. The renderer's own pictures and tiles are always
    // read with their own setting.
    uint8_t followsQuality = 0;
    uint8_t hasMatrix4x4 = 0;
    uint8_t matrix4x4Cached = 0;
    uint8_t hasFilterMatrix4x4 = 0;
    FloatMatrix matrix = {1, 0, 0, 1, 0, 0};
    float matrix4x4[16] = {};
};

class MorphBitmapPaint final : public BitmapPaint {
public:
    void setRatio(float ratio) override;
    FixedMatrix startMatrix = {};
    FixedMatrix endMatrix = {};
};

class GradientPaint : public GpuPaint {
public:
    static constexpr uint32_t kMaxRecords = 16;
    // The focal point is kept within +-125/128.
    static constexpr float kFocalLimit = 0.9765625f;

    explicit GradientPaint(uint32_t type) : GpuPaint(kPaintGradient), gradientType(type) {}
    void setRecords(uint32_t n, const uint32_t* colorsIn, const uint8_t* ratiosIn);
    void setSpread(uint32_t value);
    void setInterpolation(uint32_t value);
    void setFocalPoint(float value);
    // Gradient space (the unit range across a linear gradient, the unit
    // circle of a radial one) from the movie's square of +-16384 twips.
    void setMatrix(const FixedMatrix& m);
    void rehash();

    uint32_t gradientType;
    uint32_t spread = kSpreadPad;
    uint32_t interpolation = 0;
    float focalPoint = 0.0f;
    uint32_t count = 0;
    uint8_t ratios[kMaxRecords] = {};
    uint32_t colors[kMaxRecords] = {};
    uint32_t hash = 0;
    FloatMatrix matrix = {};
};

class MorphGradientPaint final : public GradientPaint {
public:
    explicit MorphGradientPaint(uint32_t type) : GradientPaint(type) {}
    void setRecords(uint32_t n, const uint32_t* startColorsIn, const uint8_t* startRatiosIn,
                    const uint32_t* endColorsIn, const uint8_t* endRatiosIn);
    void setRatio(float ratio) override;

    uint32_t morphCount = 0;
    uint32_t startColors[kMaxRecords] = {};
    uint32_t endColors[kMaxRecords] = {};
    uint8_t startRatios[kMaxRecords] = {};
    uint8_t endRatios[kMaxRecords] = {};
    FixedMatrix startMatrix = {};
    FixedMatrix endMatrix = {};
    float lastRatio = -1.0f;
};

enum LineScaleFlags : uint32_t {
    kLineNoVerticalScale = 2,
    kLineNoHorizontalScale = 4,
};

class GpuLineStyle {
public:
    GpuLineStyle() = default;
    virtual ~GpuLineStyle();
    GpuLineStyle(const GpuLineStyle&) = delete;
    GpuLineStyle& operator=(const GpuLineStyle&) = delete;
    virtual void setRatio(float ratio) {}

    // Takes ownership of the paint.
    void setFill(GpuPaint* paint);
    void setWidth(uint32_t twips) { width = static_cast<float>(twips); }
    // 8.8 fixed; never below 1.0.
    void setMiterLimit(uint16_t value) { miterLimit = static_cast<float>(value < 256 ? 256 : value) / 256.0f; }

    GpuPaint* fill = nullptr;
    float width = 0.0f;
    float miterLimit = 4.0f;
    uint32_t startCap = kCapRound;
    uint32_t endCap = kCapRound;
    uint32_t join = kJoinRound;
    uint32_t scaleFlags = 0;
};

class MorphLineStyle final : public GpuLineStyle {
public:
    void setRatio(float ratio) override;
    uint16_t startWidth = 1;
    uint16_t endWidth = 1;
};

}  // namespace tuvo
