/*
 * Writes the GLSL text of a vertex and fragment shader pair for a program key, piece by piece,
 * into a ShaderDescription. writeProgramText() picks the writer: quads and vertex-coloured meshes
 * have their own, while solid, bitmap and gradient fills share emitVertexShader() followed by a
 * fetch. The fragment pieces communicate through the GLSL variable cur_color, which is declared
 * first, then fetched, colour transformed, blended and finally written to gl_FragColor. Pieces are
 * joined in the order they are added, so the order of the emit calls is the order of the shader's
 * steps.
 */
#include "player/render/gpu/ProgramGenerator.h"

#include <string>

#include "player/render/gl/ShaderDescription.h"

namespace tuvo {

namespace glsl {
// These names must match the shader text below letter for letter, since GL finds a uniform by its
// name. Most of the text spells them out again instead of using the constants, so a rename has to
// be made in both places.
const char kViewTransform[] = "u_viewTransform";
const char kModelTransform[] = "u_modelTransform";
const char kModelOffset[] = "u_modelOffset";
const char kScreenDepth[] = "u_screenDepth";
const char kTextureMatrix[] = "u_textureMatrix";
const char kSolidColor[] = "u_solidColor";
const char kAlphaScale[] = "u_alpha_scale";
const char kColorScale[] = "u_ct_scale";
const char kColorBias[] = "u_ct_bias";
const char kFocal[] = "u_focal";
const char kFocalDenominator[] = "u_focalDenom";
const char kNormalMatrix[] = "u_normalMatrix";
const char kHalfStrokeWidth[] = "u_halfStrokeWidth";
const char kYuvToRgb[] = "u_yuvtorgb";
const char kYuvOffset[] = "u_yuvoffset";
// The scale-9 group: s9_inner holds the two inner grid lines of each axis, and s9_slice is an
// array of nine matrices counted row by row.
const char kScale9Inner[] = "s9_inner";
const char kScale9Slices[] = "s9_slice";
const char kScale9ToRoot[] = "s9_toRoot";
const char kScale9Composite[] = "s9_composite";
const char kScale9Mapping[] = "s9_mapping";
const char kTexture[] = "u_texture";
const char kAreaBox[] = "u_areaBox";
const char kAreaTexels[] = "u_areaTexels";
const char kWrapTexels[] = "u_wrapTexels";
const char kDestination[] = "u_destination";
const char kDestinationMap[] = "u_destMap";
}  // namespace glsl

namespace {

using glsl::V;
using glsl::F;

// The framebuffer-fetch statements of the blend modes 1 to 14.
const char* const kFetchBlend[15] = {
    nullptr,
    "float a = 1.0 - cur_color.a;\ncur_color = gl_LastFragColor * a + cur_color;\n",
    "float a = 1.0 - cur_color.a;\ncur_color = gl_LastFragColor * a + cur_color;\n",
    "float sa = 1.0 - cur_color.a;\nfloat da = 1.0 - gl_LastFragColor.a;\ncur_color = sa * gl_LastFragColor + (da + "
    "gl_LastFragColor) * cur_color;\n",
    "cur_color = ( gl_LastFragColor + cur_color ) - ( gl_LastFragColor * cur_color );\n",
    "vec4 t = gl_LastFragColor + cur_color;\nvec4 k1 = t - gl_LastFragColor * cur_color.a;\nvec4 k0 = t - cur_color * "
    "gl_LastFragColor.a;\nk0.a = k1.a;\ncur_color = max(k0,k1);\n",
    "vec4 t = gl_LastFragColor + cur_color;\nvec4 k1 = t - gl_LastFragColor * cur_color.a;\nvec4 k0 = t - cur_color * "
    "gl_LastFragColor.a;\nk0.a = k1.a;\ncur_color = min(k0,k1);\n",
    "vec4 k1 = cur_color * gl_LastFragColor.a;\nvec4 k0 = gl_LastFragColor * cur_color.a;\nvec4 t = min(k0,k1);\nt.a = "
    "k1.a;\nt.rgb += t.rgb;\ncur_color = gl_LastFragColor + cur_color - t;\n",
    "cur_color += gl_LastFragColor;\n",
    "cur_color.rgb = gl_LastFragColor.rgb - cur_color.rgb;\ncur_color.a += gl_LastFragColor.a;\n",
    "{\n    vec4 tf = gl_LastFragColor * cur_color.a;\n    tf.rgb += tf.rgb;\n    cur_color = gl_LastFragColor + "
    "cur_color.a - tf;\n}\n",
    "cur_color = gl_LastFragColor * cur_color.a;\n",
    "cur_color = gl_LastFragColor * ( 1.0 - cur_color.a );\n",
    "vec4 k0 = (1.0 - cur_color.a)*gl_LastFragColor + ( (1.0-gl_LastFragColor.a) + 2.0*gl_LastFragColor   ) * "
    "cur_color;\nvec4 k1 = gl_LastFragColor + cur_color - ( gl_LastFragColor * ( 2.0 * cur_color - cur_color.a ) + "
    "gl_LastFragColor.a * ( cur_color.a - cur_color) );\nbvec4 selk = lessThanEqual ( gl_LastFragColor, "
    "vec4(gl_LastFragColor.a*0.5) );\ncur_color = mix ( k1,k0,vec4(selk) );\n",
    "vec4 k0 = (1.0 - cur_color.a)*gl_LastFragColor + ( (1.0-gl_LastFragColor.a) + 2.0*gl_LastFragColor   ) * "
    "cur_color;\nvec4 k1 = gl_LastFragColor + cur_color - ( gl_LastFragColor * ( 2.0 * cur_color - cur_color.a ) + "
    "gl_LastFragColor.a * ( cur_color.a - cur_color) );\nbvec4 selk = lessThanEqual ( cur_color, vec4(cur_color.a*0.5) "
    ");\ncur_color = mix ( k1,k0,vec4(selk) );\n",
};

// The fetch statement of a mode with the destination read from the copy
// (dst_color) in place of the fetched colour.
void emitDestinationBlend(ShaderDescription& out, int32_t mode) {
    // Entry 0 of the table is null and must not reach the std::string below, so mode 0 and modes
    // past the table add nothing.
    if (mode < 1 || mode > 14)
        return;
    out.addDeclaration(F, "uniform sampler2D u_destination;\nvarying vec2 v_destCoord;\n");
    // Slot 1, because slot 0 belongs to the texture being drawn.
    out.bindSampler(1, glsl::kDestination, F);
    out.addStatement(F, "vec4 dst_color = texture2D(u_destination, v_destCoord);\n");
    std::string text = kFetchBlend[mode];
    static const std::string kFetched = "gl_LastFragColor";
    // The search resumes at the place just replaced. It still ends, because the new name does not
    // contain the old one.
    for (size_t at = text.find(kFetched); at != std::string::npos; at = text.find(kFetched, at))
        text.replace(at, kFetched.size(), "dst_color");
    out.addStatement(F, text.c_str());
}

void emitFetchBlend(ShaderDescription& out, int32_t mode) {
    // Plain mode 0 needs no destination colour, so its shader does not ask for the extension
    // either.
    if (mode == 0)
        return;
    out.addDeclaration(F, "#extension GL_NV_shader_framebuffer_fetch : enable\n");
    if (mode >= 1 && mode <= 14)
        out.addStatement(F, kFetchBlend[mode]);
}

// What the vertex shader depends on. mapping has an effect on texture coordinates only with a grid
// or a stroke kind from kStrokeWideLines up, and uvt only for a projective shader without either
// of them.
struct VertexOptions {
    bool scale9;
    bool mapping;
    uint8_t strokeKind;
    bool projective;
    bool texCoords;
    bool uvt;
};

// Builds the position in steps: a_position goes to world_pos, through the grid or the model
// transform, a stroke then pushes it outward, and the view transform makes gl_Position. The
// texture coordinate is taken after the push, because world mapping must see the widened outline.
void emitVertexShader(ShaderDescription& out, const VertexOptions& o) {
    if (o.scale9) {
        out.addDeclaration(V, "uniform vec4 u_viewTransform;\nuniform float u_screenDepth;\nattribute vec2 a_position;\n");
        out.addDeclaration(V,
                           "uniform\tvec4 s9_inner;\t\t\nuniform\tmat4 s9_slice[9];\t\nuniform\tmat4 s9_toRoot;\t\t\n"
                           "uniform\tmat4 s9_composite;\t\n");
        out.addStatement(V, "vec4 world_pos;\nvec4 object_pos;\nobject_pos = vec4(vec3(a_position, 0.0), 1.0);\n");
        // Each step() adds one for a grid line at or before the point, giving a column of 0 to 2
        // and a row of 0, 3 or 6. A point between the two vertical lines and below both horizontal
        // ones gets 3 + 3 + 1 = 7. The point is compared after s9_composite and before its slice
        // matrix moves it.
        out.addStatement(V,
                         "// <scale9>9  \nvec4 pt9 = s9_composite * vec4( a_position.x, a_position.y, 0.0, 1.0 );\t\t\n"
                         "float slice = 3.0*step( s9_inner.y, pt9.y ) + 3.0*step( s9_inner.w, pt9.y );\t\n"
                         "slice += step( s9_inner.x, pt9.x ) + step( s9_inner.z, pt9.x );\t\t\t\t\n"
                         "pt9 = s9_slice[int(slice)] * pt9;\t\t\t\t\t\t\t\t\t\t\t\n"
                         "world_pos = s9_toRoot * pt9;\t\t\t\t\t\n// </scale9> \n");
        out.bindAttribute(kAttributePosition, "a_position");
    } else {
        out.addDeclaration(V,
                           "uniform vec4 u_viewTransform;\nuniform vec4 u_modelTransform;\nuniform vec4 u_modelOffset;\n"
                           "uniform float u_screenDepth;\nattribute vec2 a_position;\n");
        // The four matrix numbers are packed so that x becomes x * t.x + y * t.z and y becomes x *
        // t.y + y * t.w, with t as u_modelTransform; the offset is added last.
        out.addStatement(V,
                         "vec4 world_pos;\nvec4 object_pos;\nobject_pos = vec4(vec3(a_position, 0.0), 1.0);\n"
                         "world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + "
                         "object_pos.yx*u_modelTransform.zy, 0)+u_modelOffset.xyz,1.0);\n");
        out.bindAttribute(kAttributePosition, "a_position");
    }
    // The mapping matrix: with a grid, and wherever world mapping reads it.
    bool worldMapping = o.scale9 || o.strokeKind >= kStrokeWideLines;
    // Declared whenever the coordinate below reads it; with a grid it is declared even for a solid
    // fill, which has no coordinate.
    if (o.mapping && (o.scale9 || (worldMapping && o.texCoords)))
        out.addDeclaration(V, "uniform mat4 s9_mapping; \n");
    if (o.strokeKind >= kStrokeExtruded) {
        out.addDeclaration(V, "uniform vec4 u_normalMatrix;\nuniform float u_halfStrokeWidth;\nattribute vec2 a_normal;\n");
        // Brings the transformed normal to the length of half the stroke width, so a skewed or
        // scaled model does not change the width. A world normal of (3, 4) with a half width of 10
        // has the squared length 25, a factor of 10 / 5 = 2 and an offset of (6, 8). The small
        // constant keeps inversesqrt finite for a zero normal, which then moves nothing.
        out.addStatement(V,
                         "vec2 world_norm = vec2(dot(u_normalMatrix.xy,a_normal), dot(u_normalMatrix.zw,a_normal));\n"
                         "float len = dot(world_norm,world_norm);\nlen = inversesqrt(len+(0.000062));\n"
                         "len *= u_halfStrokeWidth;\nworld_norm *= len;\nworld_pos += vec4(vec3(world_norm,0.0),0.0);\n");
        out.bindAttribute(kAttributeNormal, "a_normal");
    }
    if (o.texCoords) {
        out.addDeclaration(V, "uniform mat4 u_textureMatrix;\n");
        // The projective form keeps all four components, since the fragment shader divides by the
        // third; its type and precision must agree with the declaration in emitImageFetch().
        out.addDeclaration(V, o.projective ? "varying highp vec4 v_texCoord;\n" : "varying vec2 v_texCoord;\n");
        // World mapping assigns only two components, which fits the vec2 varying alone.
        // writeProgramText() refuses projective keys with world mapping for this reason.
        if (worldMapping && o.mapping) {
            out.addStatement(V, "v_texCoord = ( u_textureMatrix * s9_mapping * world_pos).xy;\n");
        } else if (worldMapping) {
            out.addStatement(V, "v_texCoord = (u_textureMatrix * world_pos).xy;\n");
        } else if (!o.projective) {
            out.addStatement(V, "v_texCoord = (u_textureMatrix * object_pos).xy;\n");
        } else if (o.uvt) {
            out.addDeclaration(V, "attribute vec3 a_uvt;\n");
            out.bindAttribute(kAttributeTexCoord, "a_uvt");
            // u and v are multiplied by t here and divided by it again per fragment, which makes
            // the interpolation correct in perspective. With an identity matrix, u 0.5, v 0.25 and
            // t 2 travel as (1, 0.5, 2) and come back as 0.5 and 0.25.
            out.addStatement(V, "vec4 tmpuvt = vec4(a_uvt,1.0);\ntmpuvt.xy *= tmpuvt.z;\nv_texCoord = u_textureMatrix * tmpuvt;\n");
        } else {
            // object_pos has z 0 and w 1, so the divisor comes from the matrix's third row alone.
            out.addStatement(V, "v_texCoord = u_textureMatrix * object_pos;\n");
        }
    }
    out.addStatement(V, "gl_Position = vec4(vec3(u_viewTransform.xy * world_pos.xy + u_viewTransform.zw,u_screenDepth),1.0);\n");
}

// The average of the texels a pixel's footprint box covers, each weighted
// by the part of it the box covers, as the software stage's area sampler
// averages them. u_areaBox: the box's corner relative to the texel position
// of the fragment's centre, and its size, in texels; u_areaTexels: the
// texture's size in texels and its reciprocal. A box of up to 16 texels a
// side reads every texel at its centre; a larger one reads cells of several
// texels, each at the centre of what the box covers of it.
void emitAreaFetch(ShaderDescription& out, bool repeat) {
    out.addDeclaration(F, "uniform vec4 u_areaBox;\nuniform vec4 u_areaTexels;\n");
    // A side of 15 texels keeps cells of one texel, and one of 40 gets ceil(40 / 15) = 3. The box
    // is thus at most 15 cells long and touches at most 16, which the 17 rounds cover. The loops
    // have constant bounds, as GLSL ES 1.00 requires, and leave early through break. Both loops
    // are still open at the end of this text and are closed by the last statement.
    out.addStatement(F,
                     "vec2 lo = v_texCoord * u_areaTexels.xy + u_areaBox.xy;\n"
                     "vec2 hi = lo + u_areaBox.zw;\n"
                     "vec2 cell = max(vec2(1.0), ceil(u_areaBox.zw / 15.0));\n"
                     "vec2 first = floor(lo / cell) * cell;\n"
                     "vec4 sum = vec4(0.0);\nfloat total = 0.0;\n"
                     "for (int j = 0; j < 17; ++j) {\n"
                     "  float y0 = first.y + float(j) * cell.y;\n"
                     "  if (y0 >= hi.y) break;\n"
                     "  float ya = max(y0, lo.y), yb = min(y0 + cell.y, hi.y);\n"
                     "  float ty = cell.y > 1.0 ? 0.5 * (ya + yb) : y0 + 0.5;\n"
                     "  for (int i = 0; i < 17; ++i) {\n"
                     "    float x0 = first.x + float(i) * cell.x;\n"
                     "    if (x0 >= hi.x) break;\n"
                     "    float xa = max(x0, lo.x), xb = min(x0 + cell.x, hi.x);\n"
                     "    float tx = cell.x > 1.0 ? 0.5 * (xa + xb) : x0 + 0.5;\n"
                     "    float w = max(xb - xa, 0.0) * max(yb - ya, 0.0);\n");
    // This belongs inside the inner loop. With repeat, mod brings texel 70.5 of a 64 texel bitmap
    // to 6.5 and -1.5 to 62.5; otherwise positions stop at the centre of the border texels, so
    // that filtering does not reach past the edge.
    out.addStatement(F, repeat ? "    vec2 at = mod(vec2(tx, ty), u_areaTexels.xy);\n"
                               : "    vec2 at = clamp(vec2(tx, ty), vec2(0.5), u_areaTexels.xy - vec2(0.5));\n");
    // Dividing by the summed weights rather than by the box area keeps the average right whatever
    // was covered. An empty box has no weight and falls back to a plain fetch instead of dividing
    // by zero.
    out.addStatement(F,
                     "    sum += w * texture2D(u_texture, at * u_areaTexels.zw);\n"
                     "    total += w;\n"
                     "  }\n"
                     "}\n"
                     "cur_color = total > 0.0 ? sum / total : texture2D(u_texture, v_texCoord);\n");
}

// Bilinear sampling of a repeated bitmap across its wrap: the four texels
// around `coord` (unit bitmap space), their indexes reduced into the
// bitmap, fetched at their centres (the texture samples nearest) and
// blended as GL blends them, texel i's centre at (i + 1/2) / size.
// u_wrapTexels: the bitmap's size in texels, and one over the size of the
// texture that holds it (larger when the texture is padded). An index is
// reduced with half a texel added, so that a quotient near a whole number
// never floors the wrong way.
void emitWrapBilinear(ShaderDescription& out, const char* coord) {
    out.addDeclaration(F, "uniform highp vec4 u_wrapTexels;\n");
    // The parentheses are needed because coord may be a whole expression, such as a division.
    out.addStatement(F, (std::string("highp vec2 wrapAt = (") + coord + ") * u_wrapTexels.xy - 0.5;\n").c_str());
    // For a bitmap 4 texels wide, coordinate 0 gives wrapAt -0.5, so wrap0 is -1 and the weight
    // 0.5. wrap0 is reduced to 3 and wrap1 goes from 4 to 0: the last and first texels are mixed
    // half and half. In a texture 8 wide they are fetched at 3.5 / 8 and 0.5 / 8, so the padding
    // is never read.
    out.addStatement(F,
                     "highp vec2 wrap0 = floor(wrapAt);\n"
                     "vec2 wrapWeight = wrapAt - wrap0;\n"
                     "wrap0 -= u_wrapTexels.xy * floor((wrap0 + 0.5) / u_wrapTexels.xy);\n"
                     "highp vec2 wrap1 = wrap0 + 1.0;\n"
                     "wrap1 -= u_wrapTexels.xy * step(u_wrapTexels.xy - 0.5, wrap1);\n"
                     "wrap0 = (wrap0 + 0.5) * u_wrapTexels.zw;\n"
                     "wrap1 = (wrap1 + 0.5) * u_wrapTexels.zw;\n"
                     "cur_color = mix(mix(texture2D(u_texture, wrap0), texture2D(u_texture, vec2(wrap1.x, wrap0.y)), "
                     "wrapWeight.x),\n"
                     "                mix(texture2D(u_texture, vec2(wrap0.x, wrap1.y)), texture2D(u_texture, wrap1), "
                     "wrapWeight.x), wrapWeight.y);\n");
}

// Writes the fetch of a bitmap or video frame into cur_color, which the caller has declared
// already. YUV comes before all else, and the repeat, area and wrap flags are not looked at there.
// For other images area sampling wins over wrapped bilinear, and that over the plain projective
// and repeated forms.
void emitImageFetch(ShaderDescription& out, uint16_t flags, const ProgramGeneratorOptions& options) {
    bool projective = flags & kProgramProjective;
    // A coordinate that the program wraps itself runs over many repetitions:
    // it keeps its full precision (varyings may differ in it from stage to
    // stage).
    out.addDeclaration(F, projective                        ? "varying highp vec4 v_texCoord;\n"
                          : (flags & kProgramWrapBilinear) ? "varying highp vec2 v_texCoord;\n"
                                                           : "varying vec2 v_texCoord;\n");
    if (flags & (kProgramYuvOpaque | kProgramYuvAlpha)) {
        out.addDeclaration(F,
                           "uniform sampler2D u_ytexture;\nuniform sampler2D u_uvtexture;\nuniform mat3 u_yuvtorgb;\n"
                           "uniform vec3 u_yuvoffset;\n");
        out.bindSampler(0, "u_ytexture", F);
        out.bindSampler(1, "u_uvtexture", F);
        // An opaque frame takes alpha 1; otherwise the luma texture brings the alpha along in its
        // own alpha channel. If both flags are set, the opaque one wins.
        if (flags & kProgramYuvOpaque)
            out.addStatement(F, "cur_color.r = texture2D(u_ytexture, v_texCoord).r;\ncur_color.a = 1.0;\n");
        else
            out.addStatement(F, "cur_color.ra = texture2D(u_ytexture, v_texCoord).ra;\n");
        // The two chroma values sit in red and alpha, where GL returns the two channels of a
        // luminance-alpha texture.
        out.addStatement(F, "cur_color.gb = texture2D(u_uvtexture, v_texCoord).ra;\n");
        // The vector stands on the left of the matrix, so each result is the dot product with one
        // matrix column. Exchanging the operands would use the transposed matrix.
        out.addStatement(F,
                         "cur_color.rgb = (cur_color.rgb + u_yuvoffset) * u_yuvtorgb;\n"
                         "cur_color.rgb = clamp( cur_color.rgb, 0.0, 1.0 );\n");
    } else {
        out.addDeclaration(F, "uniform sampler2D u_texture;\n");
        out.bindSampler(0, glsl::kTexture, F);
        bool repeat = flags & kProgramRepeat;
        if (flags & kProgramAreaSample) {
            emitAreaFetch(out, repeat);
        } else if (flags & kProgramWrapBilinear) {
            emitWrapBilinear(out, projective ? "v_texCoord.xy / v_texCoord.z" : "v_texCoord");
        } else if (projective) {
            // texture2DProj divides by the third component itself and leaves no place for fract,
            // so a repeated bitmap always divides by hand.
            if (!repeat && options.projectiveTexturing)
                out.addStatement(F, "cur_color = texture2DProj(u_texture, v_texCoord.xyz);\n");
            else
                out.addStatement(F,
                                 "vec2 tmptexCoord = fract(v_texCoord.xy/v_texCoord.z);\n"
                                 "cur_color = texture2D(u_texture, tmptexCoord);\n");
        } else if (repeat) {
            // fract wraps in both directions: 1.25 becomes 0.25, and -0.25 becomes 0.75.
            out.addStatement(F, "vec2 tmptexCoord = fract(v_texCoord);\ncur_color = texture2D(u_texture, tmptexCoord);\n");
        } else {
            out.addStatement(F, "cur_color = texture2D(u_texture, v_texCoord);\n");
        }
    }
    // Exchanged before the colour transform, so that its scales and biases meet the right
    // channels.
    if (flags & kProgramSwapRedBlue)
        out.addStatement(F, "cur_color = cur_color.zyxw;\n");
}

// Texture colours come premultiplied; the fragment ends premultiplied.
void emitColorTransform(ShaderDescription& out, bool hasTransform, bool alphaOnly) {
    if (!hasTransform)
        return;
    if (alphaOnly) {
        out.addDeclaration(F, "uniform float u_alpha_scale;\n");
        // On a premultiplied colour a change of alpha scales all four channels alike, so the
        // division below is not needed.
        out.addStatement(F, "  cur_color *= u_alpha_scale;\n");
        return;
    }
    out.addDeclaration(F, "uniform vec4 u_ct_scale;\nuniform vec4 u_ct_bias;\n");
    // Scale and bias apply to the plain colour, so the alpha is divided out first: premultiplied
    // red 0.25 at alpha 0.5 is treated as 0.5. A fully transparent pixel skips the block, which
    // avoids the division by zero and keeps a bias from making it visible.
    out.addStatement(F,
                     "if ( cur_color.a!=0.0 ) {\n  cur_color.rgb *= 1.0/cur_color.a;\n"
                     "  cur_color = clamp( ((cur_color * u_ct_scale) + u_ct_bias), 0.0, 1.0 );\n}\n");
    // Multiplies by the new alpha, not by the one divided out above.
    out.addStatement(F, "cur_color.rgb *= cur_color.a;\n");
}

void emitGradientFetch(ShaderDescription& out, uint8_t type) {
    out.addDeclaration(F, "varying vec2 v_texCoord;\nuniform sampler2D u_texture;\n");
    out.bindSampler(0, glsl::kTexture, F);
    switch (type) {
    case 0:
        out.addStatement(F, "cur_color = texture2D(u_texture, v_texCoord);\n");
        break;
    case 1:
        // The distance from the origin is the position along the colour ramp, so the unit circle
        // lies at the ramp's end.
        out.addStatement(F, "float len = length( v_texCoord );\ncur_color = texture2D(u_texture, vec2(len, 0.0));\n");
        break;
    case 2:
        out.addDeclaration(F, "uniform float u_focal;\nuniform float u_focalDenom;\n");
        // Solves for how far the fragment lies between the focal point and the unit circle, along
        // the ray from the focus. This holds when u_focalDenom is 1 - f * f, with f as u_focal:
        // for f 0.5 the point (1, 0) gives (0.25 + 0.5) / 0.75 = 1 and the focus itself gives 0.
        // With f 0 it is the same length as type 1.
        out.addStatement(F,
                         "float x = (v_texCoord.x - u_focal);\n"
                         "x = ((x*u_focal) + sqrt( x*x + (v_texCoord.y*v_texCoord.y)*u_focalDenom)) / u_focalDenom;\n"
                         "cur_color = texture2D(u_texture, vec2(x, 0.0));\n");
        break;
    default:
        break;
    }
}

// Shared by both quad kinds. The varying in it must keep the type the fragment side declares, or
// the program does not link.
const char* const kQuadUniforms =
    "uniform vec4 u_viewTransform;\nuniform vec4 u_modelTransform;\nuniform vec4 u_modelOffset;\n"
    "uniform mat4 u_textureMatrix;\nvarying vec2 v_texCoord;\nuniform float u_screenDepth;\n";

// Writes a complete shader pair for a quad, without using emitVertexShader(). The kinds differ in
// their vertices: the plain one takes its place from u_modelOffset, the other carries an offset
// for each vertex, so quads at different places can share one set of uniforms.
void writeTexturedQuad(const ProgramKey& key, const ProgramGeneratorOptions& options, ShaderDescription& out) {
    if (key.kindWord == kProgramTexturedQuad) {
        out.addDeclaration(V, "precision mediump float;\nattribute vec2 a_position;\n");
        out.addDeclaration(V, kQuadUniforms);
        out.addStatement(V,
                         "vec4 object_pos = vec4(vec3(a_position,0.0),1.0);\n"
                         "v_texCoord = (u_textureMatrix * object_pos).xy;\n"
                         "vec4 world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + "
                         "object_pos.yx*u_modelTransform.zy, 0)+u_modelOffset.xyz,1.0);\n"
                         "gl_Position = vec4(vec3(u_viewTransform.xy*world_pos.xy+u_viewTransform.zw,u_screenDepth),1.0);\n");
    } else {
        out.addDeclaration(V, "precision mediump float;\nattribute vec4 a_position;\n");
        out.addDeclaration(V, kQuadUniforms);
        // Here a_position.zw is the corner, used for both shape and texture, and a_position.xy is
        // the offset that takes the place of u_modelOffset. The latter stays declared but unread.
        out.addStatement(V,
                         "vec4 object_pos = vec4(vec3(a_position.zw,0.0),1.0);\n"
                         "v_texCoord = (u_textureMatrix * object_pos).xy;\n"
                         "vec4 world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + "
                         "object_pos.yx*u_modelTransform.zy, 0) + vec3(a_position.xy, 0.0),1.0);\n"
                         "gl_Position = vec4(vec3(u_viewTransform.xy*world_pos.xy+u_viewTransform.zw,u_screenDepth),1.0);\n");
    }
    out.bindAttribute(kAttributePosition, "a_position");
    // Only the plain kind can blend against a copy of the destination; the flag has no effect on
    // the other.
    bool destination = key.kindWord == kProgramTexturedQuad && (key.flags & kProgramDestinationBlend);
    if (destination) {
        out.addDeclaration(V, "uniform vec4 u_destMap;\nvarying vec2 v_destCoord;\n");
        // Taken from the raw corner, not from the transformed position, so u_destMap has to map
        // the quad's own coordinates to the copy.
        out.addStatement(V, "v_destCoord = a_position.xy * u_destMap.xy + u_destMap.zw;\n");
    }
    out.addDeclaration(F, "precision mediump float;\nvarying vec2 v_texCoord;\nuniform sampler2D u_texture;\n");
    out.bindSampler(0, glsl::kTexture, F);
    out.addStatement(F, "vec4 cur_color = texture2D(u_texture, v_texCoord );\n");
    // Alpha only is chosen when all bits of its mask are set, not just some of them.
    emitColorTransform(out, key.flags & kProgramColorTransform, (key.flags & kProgramAlphaOnly) == kProgramAlphaOnly);
    // The copy replaces both the framebuffer fetch and the adjustments for blending without it, so
    // just one of the two runs.
    if (destination)
        emitDestinationBlend(out, key.blendMode);
    else
        emitBlendPrologue(out, key.blendMode, options.framebufferFetch);
    out.addStatement(F, "gl_FragColor = cur_color;\n");
}

// Writes the shader pair for meshes with a colour at each vertex, with or without a texture. The
// colour transform flags are not read here.
void writeVertexColor(const ProgramKey& key, const ProgramGeneratorOptions& options, ShaderDescription& out) {
    bool textured = !(key.flags & kProgramUntextured);
    out.addDeclaration(V,
                       "uniform vec4 u_viewTransform;\nuniform vec4 u_modelTransform;\nuniform vec4 u_modelOffset;\n"
                       "uniform float u_screenDepth;\nattribute vec2 a_position;\nattribute vec4 a_color;\n"
                       "varying vec4 v_color;\n");
    if (textured)
        out.addDeclaration(V, "uniform mat4 u_textureMatrix;\nattribute vec2 a_texCoord;\nvarying vec2 v_texCoord;\n");
    out.bindAttribute(kAttributePosition, "a_position");
    // The attribute and its binding exist only with a texture, in step with the declaration above.
    if (textured)
        out.bindAttribute(kAttributeTexCoord, "a_texCoord");
    out.bindAttribute(kAttributeColor, "a_color");
    out.addStatement(V,
                     "vec4 world_pos;\nvec4 object_pos;\nobject_pos = vec4(vec3(a_position, 0.0), 1.0);\n"
                     "world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + "
                     "object_pos.yx*u_modelTransform.zy, 0)+u_modelOffset.xyz,1.0);\n");
    if (textured)
        out.addStatement(V, "v_texCoord = (u_textureMatrix * vec4(vec3(a_texCoord, 0.0), 1.0)).xy;\n");
    // The swizzle exchanges red and blue, for vertex colours stored as B, G, R, A.
    out.addStatement(V,
                     "v_color = a_color.bgra;\n"
                     "gl_Position = vec4(vec3(u_viewTransform.xy * world_pos.xy + u_viewTransform.zw,u_screenDepth),1.0);\n");
    out.addDeclaration(F, "precision mediump float;\nvarying vec4 v_color;\n");
    if (textured)
        out.addDeclaration(F, "uniform sampler2D u_texture;\nvarying vec2 v_texCoord;\n");
    // Three ways to the final colour. Untextured, the vertex colour is premultiplied. With
    // kProgramTexelColor the texel gives the colour and the vertex only its alpha, which scales
    // all four channels of the premultiplied texel. Otherwise the texture is a mask: red at alpha
    // 0.5 over a texel alpha of 0.5 ends as alpha 0.25 and red 0.25.
    if (!textured)
        out.addStatement(F, "vec4 cur_color;\ncur_color = v_color;\ncur_color.rgb *= cur_color.a;\n");
    else if (key.flags & kProgramTexelColor)
        out.addStatement(F, (key.flags & kProgramSwapRedBlue)
                                ? "vec4 cur_color;\ncur_color = texture2D(u_texture, v_texCoord).bgra * v_color.a;\n"
                                : "vec4 cur_color;\ncur_color = texture2D(u_texture, v_texCoord) * v_color.a;\n");
    else
        out.addStatement(F,
                         "vec4 cur_color;\ncur_color = v_color;\ncur_color.a *= texture2D(u_texture, v_texCoord).a;\n"
                         "cur_color.rgb *= cur_color.a;\n");
    if (textured)
        out.bindSampler(0, glsl::kTexture, F);
    emitBlendPrologue(out, key.blendMode, options.framebufferFetch);
    out.addStatement(F, "gl_FragColor = cur_color;\n");
}

}  // namespace

// Adds what a blend mode needs in the shader, after cur_color has its final premultiplied value.
// With framebuffer fetch the whole blend is computed here; without it the colour passes through
// unchanged except in mode 10.
void emitBlendPrologue(ShaderDescription& out, int32_t blendMode, bool framebufferFetch) {
    if (framebufferFetch) {
        emitFetchBlend(out, blendMode);
        return;
    }
    // Mode 10 needs d + a - 2 * d * a from the destination d and the alpha a. With the alpha in
    // the colour channels this is a * (1 - d) + d * (1 - a), a sum that GL blend factors can
    // express.
    if (blendMode == 10)
        out.addStatement(F, "cur_color.rgb = cur_color.aaa;\n");
}

// Both refusals come before the first emit call, so a refused key leaves the description just as
// reset() made it.
ProgramTextResult writeProgramText(const ProgramKey& key, const ProgramGeneratorOptions& options,
                                   ShaderDescription& out) {
    out.reset();
    if (key.kindWord == kProgramTexturedQuad || key.kindWord == kProgramOffsetTexturedQuad) {
        writeTexturedQuad(key, options, out);
        return ProgramTextResult::Written;
    }
    if (key.kindWord == kProgramVertexColor) {
        writeVertexColor(key, options, out);
        return ProgramTextResult::Written;
    }
    // The fill kinds use only the upper half of the word; a key with bits in the lower 16 is no
    // fill kind and is refused.
    if (key.kindWord < kProgramSolid || key.kindWord > kProgramGradient || (key.kindWord & 0xffff) != 0)
        return ProgramTextResult::Refused;
    uint8_t stroke = key.strokeKind();
    bool bitmap = key.kindWord == kProgramBitmap;
    bool scale9 = key.flags & kProgramScale9;
    // The flag counts for bitmaps alone: a gradient key that carries it still gets the plain
    // two-component coordinate.
    bool projective = bitmap && (key.flags & kProgramProjective);
    bool worldMapping = scale9 || stroke >= kStrokeWideLines;
    // Refuses combinations the pieces cannot express. World mapping, the YUV fetch and the area
    // fetch all work on a two-component v_texCoord, while a projective one has four. A YUV fetch
    // would silently drop the area flag.
    if (stroke >= kStrokeMiterJoins || (projective && worldMapping) ||
        (projective && (key.flags & (kProgramYuvOpaque | kProgramYuvAlpha))) ||
        ((key.flags & kProgramAreaSample) && (projective || (key.flags & (kProgramYuvOpaque | kProgramYuvAlpha)))))
        return ProgramTextResult::Refused;
    VertexOptions vertex{scale9,
                         (key.flags & kProgramScale9Mapping) != 0,
                         stroke,
                         projective,
                         key.kindWord != kProgramSolid,
                         (key.flags & kProgramFilterMatrix) != 0};
    emitVertexShader(out, vertex);
    // Must be the first fragment declaration: GLSL ES has no default float precision there, and
    // the varyings and uniforms that follow rely on this one.
    out.addDeclaration(F, "precision mediump float;\n");
    out.addStatement(F, "vec4 cur_color;\n");
    switch (key.kindWord) {
    case kProgramSolid:
        out.addDeclaration(F, "uniform vec4 u_solidColor;\n");
        out.addStatement(F, "cur_color = u_solidColor;\n");
        break;
    case kProgramBitmap:
        emitImageFetch(out, key.flags, options);
        emitColorTransform(out, key.flags & kProgramColorTransform,
                           (key.flags & kProgramAlphaOnly) == kProgramAlphaOnly);
        break;
    default:
        emitGradientFetch(out, key.gradientType());
        break;
    }
    // Comes after the switch because the blend formulas expect the finished premultiplied colour.
    emitBlendPrologue(out, key.blendMode, options.framebufferFetch);
    out.addStatement(F, "gl_FragColor = cur_color;\n");
    return ProgramTextResult::Written;
}

}  // namespace tuvo
