// Writes the GLSL of a program key: the vertex program from the geometry
// options, the fragment program from the paint kind, its fetch, colour
// transform and blend. Every text is assembled from fixed fragments.
#pragma once

#include <cstdint>

#include "player/render/gpu/ProgramKey.h"
#include "player/render/gl/ShaderDescription.h"

namespace tuvo {

// What the driver offers that changes the text.
struct ProgramGeneratorOptions {
    bool framebufferFetch = false;     // the NV fetch extension
    bool projectiveTexturing = true;   // texture2DProj may be used
};

enum class ProgramTextResult : uint8_t {
    Written,
    // The key asks for what no draw feeds or no text can express: strokes
    // with joins and caps (kinds 4 to 6: no vertex streams carry their
    // angles and ids), a projective bitmap mapped in world space (scale-9
    // grids and wide strokes; the texture mapping is undefined there), and
    // projective YUV (the planes are sampled with two-component
    // coordinates); area sampling of a projective or YUV image (its box is
    // measured in the plane of one texture).
    Refused,
};

// Fills the description (after a reset) with the program of a generated
// key (kind words 0x10000 to 0x3ffff) or a fixed one.
ProgramTextResult writeProgramText(const ProgramKey& key, const ProgramGeneratorOptions& options,
                                   ShaderDescription& out);

// The blend fragment of a program: with framebuffer fetch the program
// blends itself; otherwise only "invert" needs a statement.
void emitBlendPrologue(ShaderDescription& out, int32_t blendMode, bool framebufferFetch);

// Uniform, attribute and sampler names of the generated programs. The
// renderer sets uniforms through these very strings (programs cache their
// locations by the name's address).
namespace glsl {
// The stages, as the program writers' many lines name them.
constexpr int32_t V = kVertexShader;
constexpr int32_t F = kFragmentShader;

extern const char kViewTransform[];
extern const char kModelTransform[];
extern const char kModelOffset[];
extern const char kScreenDepth[];
extern const char kTextureMatrix[];
extern const char kSolidColor[];
extern const char kAlphaScale[];
extern const char kColorScale[];
extern const char kColorBias[];
extern const char kFocal[];
extern const char kFocalDenominator[];
extern const char kNormalMatrix[];
extern const char kHalfStrokeWidth[];
extern const char kYuvToRgb[];
extern const char kYuvOffset[];
extern const char kScale9Inner[];
extern const char kScale9Slices[];
extern const char kScale9ToRoot[];
extern const char kScale9Composite[];
extern const char kScale9Mapping[];
extern const char kTexture[];
extern const char kAreaBox[];
extern const char kAreaTexels[];
extern const char kWrapTexels[];
extern const char kDestination[];
extern const char kDestinationMap[];
}  // namespace glsl

// Fixed vertex attribute locations of every program.
enum ProgramAttribute : int32_t {
    kAttributePosition = 0,
    kAttributeNormal = 1,
    kAttributeTexCoord = 2,  // a_uvt or a_texCoord
    kAttributeColor = 3,
    kAttributeAngle = 4,
    kAttributeJoinId = 5,
    kProgramAttributes = 6,
};

}  // namespace tuvo
