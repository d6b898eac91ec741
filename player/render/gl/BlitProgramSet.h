// The fixed programs that draw one textured quad onto the bound framebuffer
// without the GPU renderer: back buffers composited by the off-screen
// display, video frames drawn or converted, planar YUV frames turned into
// colour. Programs are built on first use of their type; locations and
// uniform values are cached per program, so repeated blits of one type make
// no look-up and no uniform call.
#pragma once

#include <cstdint>

#include "player/render/gl/GpuResource.h"

namespace tuvo {

// Program types.
enum BlitProgramType : int32_t {
    kBlitRgba = 0,          // RGBA textures
    kBlitBgraSwizzle = 1,   // BGRA bytes on a device without BGRA textures
    kBlitRectangle = 2,     // rectangle textures
    kBlitRgbaAlias3 = 3,
    kBlitRgbaAlias4 = 4,
    kBlitLumaChromaPair = 9,  // a luma plane and an interleaved chroma plane
    kBlitThreePlanes = 12,    // three luma/chroma planes
    kBlitPackedYuv = 13,      // one texture with luma and chroma in r, g, b
    kBlitExternalImage = 14,
    kBlitProgramTypes = 16,
};

// The colour matrix of the YUV programs: a 3 by 3 matrix in rows, then seven
// words that only take part in the cache comparison.
struct BlitColorMatrix {
    float m[9];
    uint32_t extra[7];
};

// The matrix the luma and chroma pair program takes for a matrix whose
// columns weigh (luma, Cb, Cr): the program reads the interleaved (Cb, Cr)
// plane into (g, b) and weighs b by the second column, so the chroma
// columns are exchanged.
BlitColorMatrix lumaChromaPairMatrix(const BlitColorMatrix& lumaCbCr);

// One quad vertex: position (pixels) and texture coordinates.
struct BlitVertex {
    float x, y, u, v;
};

enum BlitFlags : uint32_t {
    kBlitPremultipliedBlend = 1,
};

class BlitProgramSet {
public:
    BlitProgramSet();
    ~BlitProgramSet();
    BlitProgramSet(const BlitProgramSet&) = delete;
    BlitProgramSet& operator=(const BlitProgramSet&) = delete;

    // The program of a type, built on first use; 0 when the type has none or
    // building failed.
    uint32_t program(int32_t type);
    // Draws one quad (vertices top-left, top-right, bottom-left,
    // bottom-right) with the textures the caller bound to units 0 to 2. proj
    // is (x scale, y scale, x offset, y offset) from pixels to clip space.
    void drawQuad(const float proj[4], const BlitVertex vertices[4], const BlitColorMatrix* matrix, uint32_t flags,
                  int32_t type, float lumaOffset);
    void release();
    bool restore();

    // The GL calls made so far that set a uniform (tests read it).
    uint64_t uniformCalls() const { return uniformCalls_; }

private:
    struct Slot {
        uint32_t program;
        int32_t samplerCount;
        int32_t position, texCoord, proj, mat;
        int32_t samplers[4];
        float lastProj[4];
        bool hasLastProj;
        BlitColorMatrix lastMatrix;
        bool hasLastMatrix;
        int32_t lastSampler;
    };
    void resetSlot(Slot& slot);

    Slot slots_[kBlitProgramTypes];
    uint64_t uniformCalls_ = 0;
};

// The display's blit programs as a GPU resource of the display.
class BlitProgramResource final : public GpuResource {
public:
    explicit BlitProgramResource(GpuResourceHost* host) : GpuResource(host) {}
    void release() override { set.release(); }
    bool restore() override { return set.restore(); }
    BlitProgramSet set;
};

// A 4 by 4 float matrix (column-major), as the GPU filter passes start
// theirs.
struct Matrix4f {
    float m[16];
    void setIdentity();
};

}  // namespace tuvo
