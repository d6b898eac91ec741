// The key of a GPU program: exactly the options that change its GLSL text.
// Generated programs have the kind word (paint kind + 1) << 16; the fixed
// programs have kind words of their own.
#pragma once

#include <cstdint>

namespace tuvo {

enum ProgramKindWord : uint32_t {
    kProgramSolid = 0x10000,
    kProgramBitmap = 0x20000,
    kProgramGradient = 0x30000,
    kProgramTexturedQuad = 0x1000000,
    kProgramOffsetTexturedQuad = 0x1000001,
    kProgramVertexColor = 0x2000000,
};

// The kind words of the filters' programs (their keys' owner is the
// filters', so they share no cache entry with the kinds above). A filter
// puts the options that change its program's text in the bits from 16 up.
enum FilterProgramKind : uint32_t {
    kFilterColorMatrix = 0x101,
    kFilterConvolutionCopy = 0x102,  // a kernel without entries
    kFilterConvolution = 0x103,
    kFilterBlurCopy = 0x104,  // quality 0
    kFilterBlurFirst = 0x105,
    kFilterBlurHalve = 0x106,
    kFilterBlurTaps = 0x107,
    kFilterBlurFinal = 0x108,
    kFilterShadowSave = 0x10B,
    kFilterShadowAlpha = 0x10C,
    kFilterShadowHalve = 0x10D,
    kFilterShadowBlur = 0x10E,
    kFilterShadowComposite = 0x10F,
    kFilterDisplacement = 0x110,
};
// The convolution's first pass (to straight alpha) of a kernel with entries.
constexpr uint32_t kFilterConvolutionStraight = kFilterConvolutionCopy | 0x10000;

// Feature bits of ProgramKey::flags.
enum ProgramFlags : uint16_t {
    kProgramColorTransform = 0x0001,
    kProgramScale9 = 0x0002,
    kProgramProjective = 0x0004,  // a caller-supplied 4x4 texture matrix
    kProgramRepeat = 0x0008,
    kProgramSwapRedBlue = 0x0010,
    kProgramScale9Mapping = 0x0020,
    kProgramYuvOpaque = 0x0040,
    kProgramYuvAlpha = 0x0080,
    kProgramYuvFullRange = 0x0100,
    // Vertex-colour triangles: the texel's colour (premultiplied) scaled by
    // the vertex alpha, in place of the vertex colour over the texel's alpha.
    kProgramTexelColor = 0x0200,
    // Bitmaps shrunk at the best qualities: the texels under the pixel's
    // footprint box averaged by their cover (u_areaBox, u_areaTexels).
    kProgramAreaSample = 0x0400,
    // Vertex-colour triangles of solid colours: no texture is sampled.
    kProgramUntextured = 0x0800,
    kProgramFilterMatrix = 0x1000,  // the 4x4 matrix of the GPU filters: a_uvt
    kProgramAlphaOnly = 0x2000,     // with kProgramColorTransform: only alpha scales
    // Textured quads: the blend mode's formula over a copy of the
    // destination (texture unit 1) instead of GL blending.
    kProgramDestinationBlend = 0x4000,
    // Smoothed repeated bitmaps: the program blends the four texels around
    // the coordinate itself, wrapped within the bitmap's own texels, so the
    // last column and row blend with the first as across any other texel
    // border (u_wrapTexels; the texture is sampled nearest).
    kProgramWrapBilinear = 0x8000,
};

// Stroke kinds (the high four bits of shapeBits).
enum StrokeKind : uint8_t {
    kStrokeFill = 0,
    kStrokeLines = 1,
    kStrokeWideLines = 2,
    kStrokeExtruded = 3,
    kStrokeMiterJoins = 4,
    kStrokeRoundJoins = 5,
    kStrokeSquareCaps = 6,
};

struct ProgramKey {
    uint32_t kindWord;
    uint16_t flags;
    uint8_t blendMode;
    uint8_t shapeBits;  // stroke kind << 4 | gradient type
    const void* owner;  // the renderer that made the key

    uint32_t flagsWord() const {
        return static_cast<uint32_t>(flags) | (static_cast<uint32_t>(blendMode) << 16) |
               (static_cast<uint32_t>(shapeBits) << 24);
    }
    uint8_t strokeKind() const { return shapeBits >> 4; }
    uint8_t gradientType() const { return shapeBits & 0xf; }
    friend bool operator==(const ProgramKey& a, const ProgramKey& b) {
        return a.kindWord == b.kindWord && a.flagsWord() == b.flagsWord() && a.owner == b.owner;
    }

    // kindWord XOR the flags word XOR the low 32 bits of the owner.
    uint32_t hash() const {
        return kindWord ^ flagsWord() ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(owner));
    }
};

}  // namespace tuvo
