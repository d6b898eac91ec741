/*
 * Builds and runs a short chain of framebuffers: drawing goes into framebuffer 0, and recorded
 * steps carry the pixels on to a texture or to the display's own framebuffer. The setters store
 * what is wanted and raise dirty_; the next bind or attach then plans the chain, allocates its
 * storage and attaches it. After drawing, resolve replays the steps and refuses while dirty_ is
 * set. All GL work needs the display's context to be current, and raw GL calls that bypass the
 * surface's state cache are followed by marking that cache stale.
 */
#include "player/render/gl/GlRenderTarget.h"

#include <algorithm>

#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlShaderCompile.h"

namespace tuvo {

namespace {

// A framebuffer's texture index that names the external texture is the
// texture count; -1 is none.
constexpr int32_t kNoTexture = -1;

// A power of two has a single bit set, so v & (v - 1) clears it: 64 & 63 is 0, while 96 & 95 is
// 64. Zero and negative values answer false.
bool isPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// The smallest answer is 2, and 300 gives 512. The limit of 1 << 30 ends the loop before a shift
// could overflow the signed value.
int32_t roundUpToPowerOfTwo(int32_t v) {
    int32_t p = 2;
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

// 200 becomes 231 & ~31 = 224, and a multiple of 32 stays as it is.
int32_t roundUpTo32(int32_t v) { return (v + 31) & ~31; }

// Positions arrive as 0 to 1 across the target and are stretched to clip space here: 0 becomes -1
// and 1 becomes 1.
const char* const kCopyVertexShader =
    "attribute vec2 posAttr;\n"
    "attribute vec2 texAttr;\n"
    "varying vec2   texVary;\n"
    "void main() {\n"
    "  gl_Position.xy = 2.0*posAttr - 1.0;\n"
    "  gl_Position.zw = vec2(0.0, 1.0);\n"
    "  texVary = texAttr;\n"
    "}\n";
const char* const kCopyFragmentShader =
    "precision mediump float;\n"
    "varying vec2      texVary;\n"
    "uniform sampler2D img;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(img, texVary);\n"
    "}\n";

// The colour formats tried for a colour renderbuffer, in order.
const GLenum kColorFormats[] = {GL_RGBA8, GL_RGBA4, GL_RGBA};
// allocateRenderbuffer repeats the lengths of these format lists as plain numbers, so a format
// added to or removed from a list needs its count changed there too.
const GLenum kColorFormats16[] = {GL_RGBA4, GL_RGBA8, GL_RGBA};
const GLenum kDepthFormats[] = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT};
const GLenum kStencilFormats[] = {GL_STENCIL_INDEX8};
const GLenum kPackedFormats[] = {GL_DEPTH24_STENCIL8};
const GLenum kCoverageFormats[] = {0x8ED0 /* GL_COVERAGE_COMPONENT4_NV */};

}  // namespace

// No GL object is made here; names appear at the first rebuild. The context pointer is taken once
// and may be null, which the destructor checks.
GlRenderTarget::GlRenderTarget(GlDisplaySurface* surface)
    : GpuResource(surface), surface_(surface), context_(surface->context()) {}

// GL names mean something only in their own context. When it cannot be made current nothing is
// deleted, since the same numbers could belong to other objects in whichever context is current.
GlRenderTarget::~GlRenderTarget() {
    if (context_ && surface_->makeCurrent())
        releaseGlObjects();
}

// Repeating a call with the same values leaves dirty_ alone, so this can run before every frame
// without causing a rebuild. Leaving texture mode also drops the external texture's name, which
// belongs to the caller and is not deleted.
void GlRenderTarget::setScreenSize(int32_t width, int32_t height) {
    if (!isScreen_ || externalTexture_) {
        dirty_ = 1;
        isScreen_ = 1;
        externalTexture_ = 0;
        externalTextureFlag_ = 0;
    }
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        dirty_ = 1;
    }
}

void GlRenderTarget::setOffscreenSize(int32_t width, int32_t height) {
    if (isScreen_ || externalTexture_) {
        isScreen_ = 0;
        externalTexture_ = 0;
        externalTextureFlag_ = 0;
        dirty_ = 1;
    }
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        dirty_ = 1;
    }
}

// Another texture name forces a rebuild even at the same size, because the plan of the chain
// depends on the external texture and its flag.
void GlRenderTarget::setTextureTarget(uint32_t texture, int32_t width, int32_t height, uint8_t flag) {
    if (texture != externalTexture_ || flag != externalTextureFlag_) {
        dirty_ = 1;
        isScreen_ = 0;
        externalTexture_ = texture;
        externalTextureFlag_ = flag;
    }
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        dirty_ = 1;
    }
}

// The comparison is with the level of the last successful rebuild, not with the last request.
// Going from 1 to 2 and back to 1 before a rebuild leaves dirty_ set, and the chain is built once
// more at level 1.
void GlRenderTarget::setQualityLevel(int32_t level) {
    requestedLevel_ = level;
    if (level != builtLevel_)
        dirty_ = 1;
}

void GlRenderTarget::setDepthOnRequest(uint8_t value) {
    depthOnRequest_ = value;
    if (value != builtDepthOnRequest_)
        dirty_ = 1;
}

void GlRenderTarget::setDepthStencil(uint8_t value) {
    depthStencil_ = value;
    if (value != builtDepthStencil_)
        dirty_ = 1;
}

// The request is one-shot: the next bindForDrawing that gets as far as its copy step uses it up. A
// second call before that replaces the rectangle instead of joining the two.
void GlRenderTarget::setCopyRect(const SRECT& rect) {
    copyPending_ = 1;
    copyRect_ = rect;
}

// Any flag other than Dirty clears dirty_, including a mark left by an earlier setter. The pending
// sample change is read by rebuildChain, where it makes an Apple multisample chain end in the
// display's framebuffer.
void GlRenderTarget::markForRebuild(RebuildFlag flag) {
    dirty_ = flag == RebuildFlag::Dirty ? 1 : 0;
    sampleChangePending_ = 1;
}

// This method does not raise dirty_, so a chain that is already built keeps its samples until
// something else causes a rebuild.
void GlRenderTarget::setSampleCountForScreen(int32_t count) {
    context_->setSampleCount(0, kQualityTableScreen, count);
}

// rebuildChain clears the drawable's name before it asks, so during a rebuild only
// rebuildForAttach_, set by attachColorRenderbuffer, can make this true.
bool GlRenderTarget::holdsDrawable() const { return renderbuffers_[kRoleDrawable].name != 0 || rebuildForAttach_; }

// An index at or past framebufferCount_ stands for the display's own framebuffer; steps rely on
// this when the chain's last framebuffer was dropped. GL_FRAMEBUFFER goes through the surface's
// cache, which takes 0 for that framebuffer. The separate read and draw targets go straight to GL,
// so a caller using them must mark the cache stale afterwards.
void GlRenderTarget::bindChainFramebuffer(int32_t index, uint32_t target) {
    GLuint name = index >= framebufferCount_ ? surface_->windowFramebuffer() : framebuffers_[index];
    if (target == GL_FRAMEBUFFER)
        surface_->bindFramebuffer(index >= framebufferCount_ ? 0 : name);
    else
        glBindFramebuffer(target, name);
}

// A failure part-way leaves a half-built chain, so everything is released. That also sets dirty_
// again, and the next use starts a fresh attempt.
bool GlRenderTarget::rebuild() {
    surface_->markStateStale(kStateFramebuffer);
    if (!rebuildChain()) {
        releaseGlObjects();
        return false;
    }
    return true;
}

// Makes sure the role has storage of the wanted size and samples, keeping the present buffer if it
// fits. With exact the size must be equal; otherwise a larger buffer will do, so 640x480 serves a
// request for 320x224. Sample counts must match in both cases, because the attachments of one
// framebuffer have to agree on them.
bool GlRenderTarget::allocateRenderbuffer(int32_t role, int32_t width, int32_t height, int32_t colorSamples,
                                          int32_t coverageSamples, bool exact) {
    Renderbuffer& r = renderbuffers_[role];
    if (r.name) {
        bool sizeFits = exact ? (r.width == width && r.height == height) : (r.width >= width && r.height >= height);
        if (sizeFits && r.colorSamples == colorSamples && r.coverageSamples == coverageSamples)
            return true;
        // The old buffer goes before the new one is made, so both never need memory together. If
        // the allocation then fails, the role is left empty, not with its former buffer.
        glDeleteRenderbuffers(1, &r.name);
        r = {};
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    if (!name || glGetError() != GL_NO_ERROR)
        return false;
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    const GLenum* formats;
    size_t count;
    switch (role) {
    case kRoleColor:
    case kRoleExternalColor:
        formats = context_->prefer16BitTargets ? kColorFormats16 : kColorFormats;
        count = 3;
        break;
    case kRoleDepth:
        formats = kDepthFormats;
        count = 2;
        break;
    case kRoleStencil:
        formats = kStencilFormats;
        count = 1;
        break;
    case kRolePackedDepthStencil:
        formats = kPackedFormats;
        count = 1;
        break;
    // Only the coverage role should arrive here: rebuildChain skips the drawable, whose storage
    // belongs to its owner.
    default:
        formats = kCoverageFormats;
        count = 1;
        break;
    }
    bool stored = false;
    for (size_t i = 0; i < count && !stored; ++i) {
        // The coverage count is passed ahead of the colour count, the reverse of this method's own
        // parameter order.
        if (colorSamples > 0 || coverageSamples > 0)
            glRenderbufferStorageSamples(GL_RENDERBUFFER, coverageSamples, colorSamples, formats[i], width, height);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, formats[i], width, height);
        // An error means that the driver refused this format, and the loop goes on to the next.
        // With the 16-bit preference, for example, GL_RGBA8 is tried only after GL_RGBA4 has
        // failed.
        stored = glGetError() == GL_NO_ERROR;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (!stored) {
        glDeleteRenderbuffers(1, &name);
        return false;
    }
    r = {name, width, height, colorSamples, coverageSamples};
    return true;
}

// Same keep-or-replace rule as for renderbuffers, without samples. Errors are drained with the
// player here, so running out of memory reaches its GPU-failure reaction, whereas
// allocateRenderbuffer only returns false.
bool GlRenderTarget::allocateTexture(int32_t index, int32_t width, int32_t height, bool exact) {
    Texture& t = textures_[index];
    if (t.name) {
        bool fits = exact ? (t.width == width && t.height == height) : (t.width >= width && t.height >= height);
        if (fits)
            return true;
        glDeleteTextures(1, &t.name);
        t = {};
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name)
        return false;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA,
                 context_->prefer16BitTargets ? GL_UNSIGNED_SHORT_4_4_4_4 : GL_UNSIGNED_BYTE, nullptr);
    // A scaled chain shrinks its texture when drawing it onwards, which needs linear filtering; at
    // scale 1 texels and pixels match one to one. The choice is remembered so that
    // bindResultTexture can skip setting the same filter again.
    textureFilter_ = scale_ != 1.0f ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(textureFilter_));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(textureFilter_));
    // Clamping keeps edge samples inside the texture, and in OpenGL ES 2 a texture whose sides are
    // not powers of two cannot be sampled with a repeating wrap mode.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (drainGlErrors(surface_->player()) != 0) {
        glDeleteTextures(1, &name);
        return false;
    }
    t = {name, width, height};
    return true;
}

// Works in two halves. The first only counts and records: which framebuffers, textures,
// renderbuffer roles and steps the chain needs. The second makes, keeps or deletes GL objects to
// match and attaches them. Counts and indices must therefore be final before the first allocation.
bool GlRenderTarget::rebuildChain() {
    if (width_ == 0 || height_ == 0)
        return false;
    framebufferCount_ = textureCount_ = stepCount_ = 0;
    std::fill(std::begin(wanted_), std::end(wanted_), false);
    // The drawable renderbuffer is attached again by its owner after every
    // rebuild.
    renderbuffers_[kRoleDrawable] = {};
    // A target with depth on request ignores the requested quality and uses level 0.
    int32_t level = depthOnRequest_ ? 0 : requestedLevel_;
    const GlSampleConfig& e = context_->qualityEntry(level, isScreen_ ? kQualityTableScreen : kQualityTableOffscreen);
    bool multisample = e.colorSamples > 1 || e.coverageSamples > 1;
    int32_t supersample = e.supersample;
    bool textured = externalTextureFlag_ || context_->renderToTexture;
    bool drawable = isScreen_ && holdsDrawable();
    bool exactSize = (!depthOnRequest_ && context_->framebufferObjectNonOes == kExtensionAbsent) ? true : drawable;
    bool resolveNeeded;
    if (multisample || supersample > 1)
        resolveNeeded = multisample;
    else
        resolveNeeded = externalTexture_ && textured && exactSize && context_->powerOfTwoTextures &&
                        (!isPowerOfTwo(width_) || !isPowerOfTwo(height_));

    // Framebuffer 0: multisampled renderbuffers, the drawable, or a texture.
    bool fb0Renderbuffer = e.colorSamples > 1 || (e.coverageSamples >= 2 && !e.coverageOnly) || !textured;
    // Framebuffer 0 gets a colour renderbuffer, or nothing yet when it will take the drawable, or
    // texture 0. Drawing begins here whatever the rest of the chain looks like.
    framebufferCount_ = 1;
    framebufferTexture_[0] = kNoTexture;
    if (fb0Renderbuffer)
        wanted_[kRoleColor] = true;
    else if (!drawable)
        framebufferTexture_[0] = textureCount_++;
    // A resolve into the drawable needs no texture of its own.
    enum class ColorTexture : uint8_t { New, None };
    auto newFramebuffer = [this](ColorTexture color) {
        int32_t index = framebufferCount_++;
        framebufferTexture_[index] = color == ColorTexture::New ? textureCount_++ : kNoTexture;
        return index;
    };
    // A step holds kind, source framebuffer, destination framebuffer and texture, with -1 for a
    // part it does not use. resolve chooses its bindings from which of these are negative.
    auto addStep = [this](int32_t kind, int32_t source, int32_t destination, int32_t texture) {
        steps_[stepCount_][0] = kind;
        steps_[stepCount_][1] = source;
        steps_[stepCount_][2] = destination;
        steps_[stepCount_][3] = texture;
        ++stepCount_;
    };
    // A textured draw of the newest texture into a new framebuffer with a
    // new texture; nothing to draw when the chain has no texture yet.
    auto addTexturedDraw = [&]() {
        if (textureCount_ == 0)
            return;
        int32_t source = textureCount_ - 1;
        int32_t destination = newFramebuffer(ColorTexture::New);
        addStep(kStepTexturedDraw, -1, destination, source);
    };
    bool appleMultisample = context_->framebufferMultisample == kExtensionApple;
    // With framebuffer blits one step does both resolving and scaling. Example: an off-screen
    // target with supersample 2 and no multisampling draws into framebuffer 0 with texture 0, then
    // blits into framebuffer 1 with texture 1.
    if (context_->framebufferBlit != kExtensionAbsent && (supersample > 1 || resolveNeeded)) {
        addStep(kStepBlit, 0, newFramebuffer(ColorTexture::New), -1);
    } else if (appleMultisample) {
        if (resolveNeeded)
            addStep(kStepResolve, 0, newFramebuffer(drawable ? ColorTexture::None : ColorTexture::New), -1);
        if (supersample >= 2)
            addTexturedDraw();
    } else {
        // Without blit or Apple resolve, framebuffer 0 is copied into a texture, which needs no
        // framebuffer of its own. For the screen or for supersampling a textured draw then carries
        // that texture on.
        if (resolveNeeded) {
            int32_t texture = textureCount_++;
            addStep(kStepCopy, 0, -1, texture);
        }
        if (supersample > 1 || isScreen_)
            addTexturedDraw();
    }
    // The screen's chain ends in the display's own framebuffer.
    if (framebufferCount_ >= 2 && ((isScreen_ && !appleMultisample) || (sampleChangePending_ && appleMultisample))) {
        // The step that pointed at the dropped framebuffer stays unchanged. Its index, 1 in a
        // chain of two, now equals framebufferCount_, which bindChainFramebuffer reads as the
        // display's framebuffer. The texture planned for it is given back as well.
        --framebufferCount_;
        if (framebufferTexture_[framebufferCount_] != kNoTexture)
            --textureCount_;
        framebufferTexture_[framebufferCount_] = kNoTexture;
    }
    // The final texture of a target bound to an external texture is that
    // texture, which is not allocated here.
    int32_t last = framebufferCount_ - 1;
    // An index equal to textureCount_ marks the external texture from here on: with textures 0 and
    // 1 planned, the count drops to 1 and index 1 means external. The test for a count above 0
    // matters, since kNoTexture is -1 and would otherwise match 0 - 1.
    if (externalTexture_ && framebufferTexture_[last] == textureCount_ - 1 && textureCount_ > 0) {
        --textureCount_;
        framebufferTexture_[last] = textureCount_;
        if (!textured)
            wanted_[kRoleExternalColor] = true;
    }

    // Depth and stencil.
    bool depthWanted = !(depthOnRequest_ && !depthStencil_);
    if (depthWanted) {
        if (context_->packedDepthStencil)
            wanted_[kRolePackedDepthStencil] = true;
        else
            wanted_[kRoleDepth] = wanted_[kRoleStencil] = true;
    }
    if (e.coverageOnly)
        wanted_[kRoleCoverage] = true;

    // Sizes.
    if (supersample >= 2) {
        int32_t largest = std::max(width_, height_);
        // Scale 2 is used when the doubled longer side fits. With a limit of 4096, 1920x1080 draws
        // at 3840x2160. With a limit of 2048 the integer division 2048 / 1920 gives 1, so the same
        // target draws unscaled.
        scale_ = context_->maxTextureSize >= 2 * largest ? 2.0f : static_cast<float>(context_->maxTextureSize / largest);
        drawWidth_ = static_cast<int32_t>(scale_ * static_cast<float>(width_));
        drawHeight_ = static_cast<int32_t>(scale_ * static_cast<float>(height_));
    } else {
        scale_ = 1.0f;
        drawWidth_ = width_;
        drawHeight_ = height_;
    }
    if (drawable) {
        int32_t w = 0, h = 0;
        // The size the context reports for the drawable wins over the requested one, because the
        // other attachments have to go with the drawable's storage.
        if (context_->drawableSize(&w, &h) && w > 0 && h > 0) {
            drawWidth_ = w;
            drawHeight_ = h;
        }
    }
    int32_t allocWidth = drawWidth_, allocHeight = drawHeight_;
    // Off-screen storage is rounded up so that small size changes can reuse it: 300x200 becomes
    // 320x224, or 512x256 where powers of two are needed. The second rounding still matters after
    // the first, as 16 becomes 32.
    if (!isScreen_) {
        if (context_->powerOfTwoTextures) {
            allocWidth = roundUpToPowerOfTwo(allocWidth);
            allocHeight = roundUpToPowerOfTwo(allocHeight);
        }
        allocWidth = roundUpTo32(allocWidth);
        allocHeight = roundUpTo32(allocHeight);
    }
    bool exact = isScreen_ != 0;

    // Framebuffers.
    for (int32_t i = 0; i < 3; ++i) {
        if (i < framebufferCount_ && !framebuffers_[i])
            glGenFramebuffers(1, &framebuffers_[i]);
        if (i >= framebufferCount_ && framebuffers_[i]) {
            // The cache must forget the name before GL deletes it. GL may hand the same number out
            // again, and the cache would then take the new framebuffer for one that is already
            // bound.
            surface_->forgetFramebuffer(framebuffers_[i]);
            glDeleteFramebuffers(1, &framebuffers_[i]);
            framebuffers_[i] = 0;
        }
        if (i < framebufferCount_ && !framebuffers_[i])
            return false;
    }
    // Attachments from the previous chain are taken off first. Deleting a renderbuffer or texture
    // detaches it only from the bound framebuffer, so the others would keep old storage alive and
    // could fail the completeness check. Only framebuffer 0 ever carries depth and stencil.
    for (int32_t i = 0; i < framebufferCount_; ++i) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        if (i == 0) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
    }
    surface_->markStateStale(kStateFramebuffer);

    // Renderbuffers, by role. Framebuffer 0's buffers share its samples.
    int32_t colorSamples = fb0Renderbuffer ? e.colorSamples : 0;
    int32_t coverageSamples = fb0Renderbuffer ? e.coverageSamples : 0;
    // A count of 1 means no multisampling and becomes 0, which makes allocateRenderbuffer use the
    // plain storage call. If framebuffer 0 draws into a texture both counts are 0 already, so that
    // depth and stencil match it.
    if (colorSamples <= 1)
        colorSamples = 0;
    if (coverageSamples <= 1)
        coverageSamples = 0;
    for (int32_t role = 0; role < kRenderbufferRoles; ++role) {
        if (role == kRoleDrawable)
            continue;
        if (!wanted_[role]) {
            if (renderbuffers_[role].name) {
                glDeleteRenderbuffers(1, &renderbuffers_[role].name);
                renderbuffers_[role] = {};
            }
            continue;
        }
        int32_t w = allocWidth, h = allocHeight;
        // Off-screen storage only grows in each direction: a 512x256 buffer asked for 320x480 is
        // replaced by one of 512x480. This avoids swapping storage back and forth when sizes
        // alternate.
        if (!exact && renderbuffers_[role].name) {
            w = std::max(w, renderbuffers_[role].width);
            h = std::max(h, renderbuffers_[role].height);
        }
        // The external colour buffer stands in for a plain texture and is therefore never
        // multisampled.
        bool samples = role != kRoleExternalColor;
        if (!allocateRenderbuffer(role, w, h, samples ? colorSamples : 0, samples ? coverageSamples : 0, exact))
            return false;
    }
    // Textures.
    for (int32_t i = 0; i < 3; ++i) {
        if (i >= textureCount_) {
            if (textures_[i].name) {
                glDeleteTextures(1, &textures_[i].name);
                textures_[i] = {};
            }
            continue;
        }
        // Only texture 0 of a screen target has to match the size exactly. Later textures may be
        // larger than needed, since drawTextured works out its coordinates from the texture's real
        // size.
        bool exactTexture = exact && i == 0;
        int32_t w = allocWidth, h = allocHeight;
        if (!exactTexture && textures_[i].name) {
            w = std::max(w, textures_[i].width);
            h = std::max(h, textures_[i].height);
        }
        if (!allocateTexture(i, w, h, exactTexture))
            return false;
    }

    // Attachments of framebuffer 0, then the textures of every framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[0]);
    bool anyAttachment = false;
    if (wanted_[kRolePackedDepthStencil]) {
        // One packed buffer serves both attachment points, so depth and stencil have to be
        // attached from the same name.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  renderbuffers_[kRolePackedDepthStencil].name);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  renderbuffers_[kRolePackedDepthStencil].name);
        anyAttachment = true;
    }
    if (wanted_[kRoleDepth]) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers_[kRoleDepth].name);
        anyAttachment = true;
    }
    if (wanted_[kRoleStencil]) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  renderbuffers_[kRoleStencil].name);
        anyAttachment = true;
    }
    if (wanted_[kRoleColor]) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[kRoleColor].name);
        anyAttachment = true;
    } else if (wanted_[kRoleExternalColor] && framebufferTexture_[0] == textureCount_) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  renderbuffers_[kRoleExternalColor].name);
        anyAttachment = true;
    }
    if (framebufferTexture_[0] >= 0 && framebufferTexture_[0] < textureCount_) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               textures_[framebufferTexture_[0]].name, 0);
        anyAttachment = true;
    }
    // Framebuffer 0 waiting for the drawable or an external texture is
    // checked when that arrives.
    bool waiting = (drawable && !wanted_[kRoleColor]) || framebufferTexture_[0] == textureCount_;
    // Other error codes do not fail the rebuild at this point; the completeness check below
    // decides about those.
    if (drainGlErrors(surface_->player()) == GL_OUT_OF_MEMORY)
        return false;
    if (anyAttachment && !waiting && glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return false;
    for (int32_t i = 1; i < framebufferCount_; ++i) {
        int32_t t = framebufferTexture_[i];
        if (t < 0 || t >= textureCount_)
            continue;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures_[t].name, 0);
        if (drainGlErrors(surface_->player()) == GL_OUT_OF_MEMORY ||
            glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return false;
    }
    surface_->markStateStale(kStateFramebuffer);

    // The setters compare against these values, so they are recorded only once the whole chain
    // stands.
    builtLevel_ = requestedLevel_;
    builtDepthOnRequest_ = depthOnRequest_;
    builtDepthStencil_ = depthStencil_;
    dirty_ = 0;
    // Framebuffer 0 lost its colour attachment above, so the drawable has to be attached again
    // even if its name is the same.
    attachedColor_ = 0;
    // The result size is that of the storage, which may exceed the requested size through rounding
    // and reuse. A chain without textures takes the first renderbuffer that exists.
    if (textureCount_ > 0) {
        resultWidth_ = textures_[textureCount_ - 1].width;
        resultHeight_ = textures_[textureCount_ - 1].height;
    } else {
        resultWidth_ = resultHeight_ = 0;
        for (const Renderbuffer& r : renderbuffers_)
            if (r.name) {
                resultWidth_ = r.width;
                resultHeight_ = r.height;
                break;
            }
    }
    // The steps write the result unscaled, so the size is brought back to target pixels. A 300x200
    // target at scale 2 draws 600x400, is stored as 608x416 and reports 304x208.
    if (supersample > 1 && framebufferCount_ > 1 && scale_ > 0) {
        resultWidth_ = static_cast<int32_t>(resultWidth_ / scale_);
        resultHeight_ = static_cast<int32_t>(resultHeight_ / scale_);
    }
    return true;
}

// Rebuilds if needed, attaches the external texture, brings back saved screen pixels and leaves
// framebuffer 0 bound. A false result means that there is nothing complete to draw into.
bool GlRenderTarget::bindForDrawing(ViewportMode viewport) {
    if (dirty_ && !rebuild())
        return false;
    // The external texture is attached at each bind, not during the rebuild, because detachTexture
    // may have removed it in between. Completeness can be checked only now that it is there.
    if (externalTexture_) {
        for (int32_t i = 0; i < framebufferCount_; ++i) {
            if (framebufferTexture_[i] != textureCount_)
                continue;
            bindChainFramebuffer(i, GL_FRAMEBUFFER);
            if (renderbuffers_[kRoleExternalColor].name)
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                          renderbuffers_[kRoleExternalColor].name);
            else
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, externalTexture_, 0);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
                return false;
        }
    }
    // Puts pixels already in the display's framebuffer back into texture 0, so that drawing can
    // continue on top of them. Rectangle rows count from the top and GL rows from the bottom: with
    // a height of 480, rows 100 to 140 are read from y = 340, 40 rows high.
    if (copyPending_ && isScreen_ && stepCount_ >= 1 && textureCount_ >= 1) {
        surface_->bindFramebuffer(0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textures_[0].name);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, copyRect_.xmin, textures_[0].height - copyRect_.ymax, copyRect_.xmin,
                            height_ - copyRect_.ymax, copyRect_.xmax - copyRect_.xmin, copyRect_.ymax - copyRect_.ymin);
    }
    // Cleared even if the chain had no use for the copy, so an old request cannot surface in a
    // later frame.
    copyPending_ = 0;
    // The code above may have left another framebuffer bound.
    bindChainFramebuffer(0, GL_FRAMEBUFFER);
    if (viewport == ViewportMode::Set)
        surface_->setViewportSize(drawWidth_, drawHeight_, scale_);
    return true;
}

// Takes the external texture off the framebuffers so that it can be sampled without being a render
// target at the same time. Both attachment kinds are cleared, as bindForDrawing may have used
// either. The framebuffer stays bound, and the next bindForDrawing attaches the texture again.
void GlRenderTarget::detachTexture() {
    for (int32_t i = 0; i < framebufferCount_; ++i) {
        if (framebufferTexture_[i] != textureCount_)
            continue;
        bindChainFramebuffer(i, GL_FRAMEBUFFER);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    }
}

// Tells the driver that the source's contents are no longer needed once a step has read them,
// which spares tile-based GPUs from writing them to memory. A colour texture is not discarded,
// only a colour renderbuffer. Three entries suffice: depth, stencil and colour.
void GlRenderTarget::discardAfterStep(uint32_t target) {
    if (!isScreen_ || !hasDiscardFramebufferEntry())
        return;
    uint32_t attachments[3];
    int32_t n = 0;
    if (renderbuffers_[kRolePackedDepthStencil].name) {
        attachments[n++] = GL_DEPTH_ATTACHMENT;
        attachments[n++] = GL_STENCIL_ATTACHMENT;
    } else {
        if (renderbuffers_[kRoleDepth].name)
            attachments[n++] = GL_DEPTH_ATTACHMENT;
        if (renderbuffers_[kRoleStencil].name)
            attachments[n++] = GL_STENCIL_ATTACHMENT;
    }
    if (renderbuffers_[kRoleColor].name)
        attachments[n++] = GL_COLOR_ATTACHMENT0;
    if (n)
        glDiscardFramebufferAny(target, n, attachments);
}

void GlRenderTarget::drawTextured(const SRECT& r, int32_t textureIndex) {
    // The program is made at the first draw and again after releaseGlObjects has zeroed its name.
    if (!copyProgram_) {
        copyVertexShader_ = compileGlShader(GL_VERTEX_SHADER, kCopyVertexShader, -1, CompileCheck::Unchecked);
        copyFragmentShader_ = compileGlShader(GL_FRAGMENT_SHADER, kCopyFragmentShader, -1, CompileCheck::Unchecked);
        copyProgram_ = glCreateProgram();
        glAttachShader(copyProgram_, copyVertexShader_);
        glAttachShader(copyProgram_, copyFragmentShader_);
        glLinkProgram(copyProgram_);
        positionLocation_ = glGetAttribLocation(copyProgram_, "posAttr");
        texCoordLocation_ = glGetAttribLocation(copyProgram_, "texAttr");
        imageLocation_ = glGetUniformLocation(copyProgram_, "img");
    }
    // The viewport is the unscaled target size, since this draw also shrinks a supersampled
    // texture. It is set behind the cache's back, and resolve marks the cache stale afterwards.
    glViewport(0, 0, width_, height_);
    glScissor(r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin);
    float w = static_cast<float>(width_), h = static_cast<float>(height_);
    float tw = static_cast<float>(textures_[textureIndex].width), th = static_cast<float>(textures_[textureIndex].height);
    float x0 = r.xmin / w, x1 = r.xmax / w, y0 = r.ymin / h, y1 = r.ymax / h;
    // Texture coordinates are taken over the real texture size, which can be larger than the drawn
    // area. A full-width draw of a 300 pixel target from a 320 texel texture ends at u = 300 / 320
    // = 0.9375.
    float u0 = r.xmin * scale_ / tw, u1 = r.xmax * scale_ / tw, v0 = r.ymin * scale_ / th, v1 = r.ymax * scale_ / th;
    const GLfloat positions[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
    const GLfloat texCoords[8] = {u0, v0, u1, v0, u0, v1, u1, v1};
    // With a buffer bound, GL would read the two pointers below as offsets into it instead of as
    // addresses.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(copyProgram_);
    glUniform1i(imageLocation_, 0);
    glVertexAttribPointer(static_cast<GLuint>(positionLocation_), 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(static_cast<GLuint>(texCoordLocation_), 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    glEnableVertexAttribArray(static_cast<GLuint>(positionLocation_));
    glEnableVertexAttribArray(static_cast<GLuint>(texCoordLocation_));
    // The copy has to replace the pixels below it as they are. These switches, the program and the
    // buffer binding are not restored, so later drawing must set its own.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The arrays live on this method's stack; left enabled, a later draw could read through
    // pointers that are no longer valid.
    glDisableVertexAttribArray(static_cast<GLuint>(positionLocation_));
    glDisableVertexAttribArray(static_cast<GLuint>(texCoordLocation_));
}

// Replays the chain's steps for a rectangle, or for the whole target when it is null. An empty
// rectangle succeeds without touching GL, while a dirty chain fails, because its steps do not
// describe the wanted target.
bool GlRenderTarget::resolve(const SRECT* rect) {
    if (dirty_)
        return false;
    SRECT r = rect ? *rect : SRECT{0, width_, 0, height_};
    if (r.isEmpty())
        return true;
    // The same area in framebuffer 0's pixels: at scale 2, x from 10 to 50 becomes 20 to 100.
    SRECT scaled{static_cast<int32_t>(r.xmin * scale_), static_cast<int32_t>(r.xmax * scale_),
                 static_cast<int32_t>(r.ymin * scale_), static_cast<int32_t>(r.ymax * scale_)};
    if (externalTexture_ && !context_->renderToTexture && renderbuffers_[kRoleExternalColor].name) {
        bindChainFramebuffer(framebufferCount_ - 1, GL_FRAMEBUFFER);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, externalTexture_);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, scaled.xmin, scaled.ymin, scaled.xmin, scaled.ymin,
                            scaled.xmax - scaled.xmin, scaled.ymax - scaled.ymin);
    }
    for (int32_t i = 0; i < stepCount_; ++i) {
        int32_t kind = steps_[i][0], source = steps_[i][1], destination = steps_[i][2], texture = steps_[i][3];
        uint32_t bindTarget = GL_FRAMEBUFFER;
        // Without a source the step draws into the destination, and without a destination it reads
        // the source into a texture. With both, they are bound apart, and the later discard must
        // name the read binding to reach the source.
        if (source < 0) {
            bindChainFramebuffer(destination, GL_FRAMEBUFFER);
        } else if (destination < 0) {
            bindChainFramebuffer(source, GL_FRAMEBUFFER);
        } else {
            bindChainFramebuffer(source, GL_READ_FRAMEBUFFER);
            bindChainFramebuffer(destination, GL_DRAW_FRAMEBUFFER);
            bindTarget = GL_READ_FRAMEBUFFER;
        }
        if (texture >= 0) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, texture < textureCount_ ? textures_[texture].name : externalTexture_);
        }
        // A scissor left from drawing would clip a blit too. The steps that need one switch it on
        // again with their own rectangle.
        glDisable(GL_SCISSOR_TEST);
        switch (kind) {
        case kStepBlit:
            glBlitFramebufferAny(scaled.xmin, scaled.ymin, scaled.xmax, scaled.ymax, r.xmin, r.ymin, r.xmax, r.ymax,
                                 GL_COLOR_BUFFER_BIT, scale_ != 1.0f ? GL_LINEAR : GL_NEAREST);
            break;
        case kStepResolve:
            // The resolve call takes no rectangle, so the scissor limits it to the wanted area.
            glEnable(GL_SCISSOR_TEST);
            glScissor(scaled.xmin, scaled.ymin, scaled.xmax - scaled.xmin, scaled.ymax - scaled.ymin);
            glResolveMultisampleAny();
            break;
        case kStepCopy:
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, scaled.xmin, scaled.ymin, scaled.xmin, scaled.ymin,
                                scaled.xmax - scaled.xmin, scaled.ymax - scaled.ymin);
            break;
        case kStepTexturedDraw:
            glEnable(GL_SCISSOR_TEST);
            drawTextured(r, texture);
            break;
        }
        if (source >= 0)
            discardAfterStep(bindTarget);
        // The step may have changed framebuffer, viewport and scissor without the cache knowing,
        // so the next user has to send all of them again.
        surface_->markStateStale(kStateAll);
    }
    return true;
}

// Binds the external texture if there is one, otherwise the chain's last texture. The unit stays
// active afterwards. A chain that ends without a texture binds 0 and answers false.
bool GlRenderTarget::bindResultTexture(int32_t unit, FilterMode mode) {
    if (dirty_ && !rebuild())
        return false;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    GLuint name = externalTexture_ ? externalTexture_ : (textureCount_ > 0 ? textures_[textureCount_ - 1].name : 0);
    glBindTexture(GL_TEXTURE_2D, name);
    uint32_t filter = mode == FilterMode::Linear ? GL_LINEAR : GL_NEAREST;
    if (filter != textureFilter_) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
        textureFilter_ = filter;
    }
    return name != 0;
}

bool GlRenderTarget::attachColorRenderbuffer(uint32_t name, AttachMode mode) {
    if (dirty_) {
        // Tells rebuildChain to plan for a drawable although no name is recorded yet; otherwise
        // framebuffer 0 would be given a texture or colour buffer of its own where it could take
        // the drawable.
        rebuildForAttach_ = 1;
        bool built = rebuild();
        rebuildForAttach_ = 0;
        if (!built)
            return false;
    }
    if (mode != AttachMode::Force && name == attachedColor_ && name != 0)
        return true;
    // Must come after the rebuild, which clears this entry.
    renderbuffers_[kRoleDrawable].name = name;
    // A chain whose first framebuffer waits for the drawable takes it as its
    // colour; a multisampled chain ends in the display's framebuffer, which
    // holds the drawable already.
    if (framebufferTexture_[0] == kNoTexture && !renderbuffers_[kRoleColor].name) {
        bindChainFramebuffer(0, GL_FRAMEBUFFER);
        // Old errors are read away first so that the check after attaching judges only this
        // attachment.
        while (glGetError() != GL_NO_ERROR) {
        }
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, name);
        if (glGetError() != GL_NO_ERROR || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // Forgetting the name makes the next call try the attachment again instead of
            // returning early.
            attachedColor_ = 0;
            return false;
        }
    }
    attachedColor_ = name;
    return true;
}

// Needs the context to be current. Afterwards all counts are 0 and dirty_ is set, so the target
// can be used again and rebuilds itself; the requested size and settings are kept.
void GlRenderTarget::releaseGlObjects() {
    for (uint32_t& f : framebuffers_) {
        if (!f)
            continue;
        surface_->forgetFramebuffer(f);
        glDeleteFramebuffers(1, &f);
        f = 0;
    }
    // The drawable's renderbuffer belongs to its owner, so its entry is emptied before the loop
    // that deletes every name it finds.
    renderbuffers_[kRoleDrawable] = {};
    for (Renderbuffer& r : renderbuffers_) {
        if (r.name)
            glDeleteRenderbuffers(1, &r.name);
        r = {};
    }
    for (Texture& t : textures_) {
        if (t.name)
            glDeleteTextures(1, &t.name);
        t = {};
    }
    if (copyProgram_)
        glDeleteProgram(copyProgram_);
    if (copyVertexShader_)
        glDeleteShader(copyVertexShader_);
    if (copyFragmentShader_)
        glDeleteShader(copyFragmentShader_);
    copyProgram_ = copyVertexShader_ = copyFragmentShader_ = 0;
    framebufferCount_ = textureCount_ = stepCount_ = 0;
    attachedColor_ = 0;
    dirty_ = 1;
}

}  // namespace tuvo
