/*
 * Runs a player's OpenGL ES context over an EGL connection borrowed from its owner: frames are
 * drawn into a renderbuffer, and presenting copies it to the default framebuffer and swaps.
 * bindContext has to come first, since it fetches the connection and marks the storage dirty;
 * createStorage then allocates the renderbuffer and its framebuffer, which present reads. Two
 * flags link the steps: storageDirty_ asks the next createStorage for new storage, and
 * storageChanged_ tells the next attachRenderTarget that the storage behind an unchanged name was
 * replaced. After a context loss, recreateContext drops the GL names so that createStorage starts
 * from nothing.
 */
#include "player/render/gl/EglGlContext.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "player/render/gl/EglSharedContext.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlRenderTarget.h"
#include "player/render/gl/GlShaderCompile.h"
#include "player/render/gl/StageNativeWindow.h"

namespace tuvo {

namespace {

// The pixel formats a display chooses from: 8-8-8-8 and 5-6-5 colour, with
// and without a 24/8 depth and stencil buffer, multisampled (2, 1 or 0
// samples, and 4) and with or without retained backing. Ids are the indexes.
constexpr EglPixelFormat formatRow(int32_t id) {
    // Rows of three (sample columns 2, 1, 0) for ids 0..23, pairs with 4
    // samples for ids 24..31.
    bool wide = id < 24 ? ((id / 6) % 2 == 0) : ((id - 24) / 4 == 0);
    bool depth = id < 24 ? (id < 12) : ((id - 24) % 2 == 0);
    bool retained = id < 24 ? ((id / 3) % 2 == 1) : (((id - 24) / 2) % 2 == 1);
    int32_t samples = id < 24 ? 2 - id % 3 : 4;
    // The 4-sample 5-6-5 rows, ids 28 to 31, still report 32 bits per pixel, in step with
    // kSixteenBitMask, where their bits are clear.
    int32_t bitsPerPixel = (wide || id >= 24) ? 32 : 16;
    // Id 10, for example: 10 / 6 is 1, so 5-6-5 colour; 10 < 12, so depth and stencil; 10 / 3 is
    // 3, odd, so retained; and 2 - 10 % 3 gives 1 sample.
    return EglPixelFormat{wide ? 8 : 5, wide ? 8 : 6,      wide ? 8 : 5,       wide ? 8 : 0, bitsPerPixel,
                          depth ? 24 : 0, depth ? 8 : 0,   samples,            0,            retained ? 1 : 0,
                          id};
}

// Calls formatRow once for each id in the sequence, at compile time, so an entry's index always
// equals its id.
template <int... I>
constexpr auto formatTable(std::integer_sequence<int, I...>) {
    return std::array<EglPixelFormat, sizeof...(I)>{formatRow(I)...};
}

constexpr auto kPixelFormats = formatTable(std::make_integer_sequence<int, 32>());

// Bits by id: the formats with retained backing, and the 16-bit ones.
constexpr uint32_t kRetainedMask = 0xCCE38E38u;
// Both masks restate formatRow and have to change with it. Here bits 6 to 11 and 18 to 23 are set;
// the retained mask has 3 to 5, 9 to 11, 15 to 17, 21 to 23, 26, 27, 30 and 31.
constexpr uint32_t kSixteenBitMask = 0x00FC0FC0u;

// The resolve entry point on a driver without one of its own (the render
// targets' resolve steps call it): a blit of the scissor box from the read
// to the draw framebuffer.
void resolveByBlit() {
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    // Source and destination are the same rectangle because OpenGL ES 3 rejects a multisample
    // resolve whose bounds differ. The scissor box holds a size while the blit takes corners: 10,
    // 20, 100, 50 becomes 10, 20 to 110, 70.
    glBlitFramebuffer(box[0], box[1], box[0] + box[2], box[1] + box[3], box[0], box[1], box[0] + box[2],
                      box[1] + box[3], GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// Maps clip positions from -1..1 to texture coordinates 0..1, so the corner (-1, 1) samples (0,
// 1). Both shaders serve the OpenGL ES 2 path of copyToDefaultFramebuffer, hence the older
// attribute and varying syntax.
const char* const kPresentVertexShader =
    "attribute vec2 position;\n"
    "varying vec2 texCoord;\n"
    "void main() {\n"
    "  texCoord = position * 0.5 + 0.5;\n"
    "  gl_Position = vec4(position, 0.0, 1.0);\n"
    "}\n";
const char* const kPresentFragmentShader =
    "precision mediump float;\n"
    "uniform sampler2D image;\n"
    "uniform vec2 extent;\n"
    "varying vec2 texCoord;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(image, texCoord * extent);\n"
    "}\n";

}  // namespace

EglGlContext::EglGlContext(EglContextOwner* owner) : GlContextBase(owner), eglOwner_(owner) {}

// GL names can be deleted only while their context is current. If it cannot be made current they
// are left alone, and the connection itself is not deleted here because the owner supplied it.
EglGlContext::~EglGlContext() {
    if (egl_ && egl_->makeCurrent())
        releaseBuffers();
}

// Until this succeeds egl_ may be null, and present uses it unchecked. The dirty mark makes the
// first createStorage allocate.
bool EglGlContext::bindContext() {
    egl_ = eglOwner_ ? eglOwner_->sharedEglContext() : nullptr;
    if (!egl_ || !egl_->makeCurrent())
        return false;
    storageDirty_ = 1;
    return true;
}

bool EglGlContext::applyPlatformQuirks() {
    surfaceOptionA = surfaceOptionB = 0;
    qualityLimit = 2;
    screenMultisample = 1;
    screenCoverage = offscreenMultisample = offscreenCoverage = supersampleFill = 0;
    // The drawable keeps its pixels between frames, so a frame clears and
    // redraws only its dirty rectangles rather than the whole window.
    surfaceClear = 0;
    optionB = 1;
    sixteenBitTextures = 0;
    prefer16BitTargets = 0;
    renderToTexture = 1;
    surfaceOptionC = 1;
    // Any OpenGL ES 2 driver of this platform takes textures of every size.
    powerOfTwoTextures = 0;
    gpuFlagACopy = 0;
    // Textures and render targets stay within the device limit, whatever the
    // driver could do: the same content makes the same scales, clamps and
    // pixels on every machine.
    if (maxTextureSize > 4096)
        maxTextureSize = 4096;
    // packedDepthStencil, BGRA uploads and projective fetches stay as
    // detected: Mesa takes BGRA texels as BGRA/BGRA, and texture2DProj is
    // core in every OpenGL ES version.
    discardAfterResolve_ = (discardFramebuffer == kExtensionExt || discardFramebuffer == kExtensionCore) ? 1 : 0;
    rendersThroughTargets = 1;
    renderTargetCapable = 1;
    return true;
}

GlProc EglGlContext::getProcAddress(const char* name) {
    // The six entry points the layer asks for by name, mapped to the core
    // OpenGL ES 3 functions linked into the program. An OpenGL ES 2 context
    // has none of them (calling one is an error there).
    if (!name || majorVersion < 3)
        return nullptr;
    if (std::strcmp(name, "glRenderbufferStorageMultisampleAPPLE") == 0)
        return reinterpret_cast<GlProc>(&glRenderbufferStorageMultisample);
    // The APPLE call takes no arguments either: the framebuffers come from the current read and
    // draw bindings, and the area from the scissor box.
    if (std::strcmp(name, "glResolveMultisampleFramebufferAPPLE") == 0)
        return reinterpret_cast<GlProc>(&resolveByBlit);
    // The core function takes the same target, count and attachment list as the EXT one, so its
    // pointer can stand in directly.
    if (std::strcmp(name, "glDiscardFramebufferEXT") == 0)
        return reinterpret_cast<GlProc>(&glInvalidateFramebuffer);
    if (std::strcmp(name, "glRenderbufferStorageMultisample") == 0)
        return reinterpret_cast<GlProc>(&glRenderbufferStorageMultisample);
    if (std::strcmp(name, "glInvalidateFramebuffer") == 0)
        return reinterpret_cast<GlProc>(&glInvalidateFramebuffer);
    if (std::strcmp(name, "glBlitFramebuffer") == 0)
        return reinterpret_cast<GlProc>(&glBlitFramebuffer);
    return nullptr;
}

// The same table is returned for every listKind. It has static storage, so callers may keep the
// pointer.
const EglPixelFormat* EglGlContext::pixelFormats(int32_t listKind, int32_t* count) {
    *count = static_cast<int32_t>(kPixelFormats.size());
    return kPixelFormats.data();
}

// The last call decides the drawable's format whichever slot it names; a slot outside 0..3 is not
// recorded but still sets the flags. The range test on id also keeps the shifts valid, and an id
// outside the table, such as -1, gives a plain 8-8-8-8 drawable. Nothing is reallocated until
// createStorage.
bool EglGlContext::setPixelFormat(int32_t slot, int32_t id) {
    if (slot >= 0 && slot < 4)
        pixelFormatIds_[slot] = id;
    retainedBacking_ = id >= 0 && id < 32 && ((kRetainedMask >> id) & 1);
    sixteenBit_ = id >= 0 && id < 32 && ((kSixteenBitMask >> id) & 1);
    storageDirty_ = 1;
    return true;
}

bool EglGlContext::makeCurrent() {
    if (!egl_)
        return false;
    if (egl_->makeCurrent())
        return true;
    // takeContextLost clears the flag as it reads it, so one loss is marked once; other failures
    // just return false.
    if (egl_->takeContextLost())
        markLost();
    return false;
}

bool EglGlContext::recreateContext() {
    if (!egl_ || !egl_->recreate())
        return false;
    // The old names mean nothing in the new context, where deleting them could hit new objects
    // that were given the same numbers.
    forgetGlObjects();
    return egl_->makeCurrent();
}

// Gives the existing renderbuffer name storage of the configured size and attaches it to the
// drawable framebuffer, restoring both bindings. createStorage has to have generated the names
// already.
bool EglGlContext::allocateDrawableStorage() {
    int32_t width = config().width, height = config().height;
    if (width <= 0 || height <= 0)
        return false;
    GLint previous = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
    // GL errors stay queued until read, so older ones are drained first; otherwise the check below
    // would blame this allocation for them.
    while (glGetError() != GL_NO_ERROR) {
    }
    glRenderbufferStorage(GL_RENDERBUFFER, sixteenBit_ ? GL_RGB565 : GL_RGBA8, width, height);
    bool ok = noGlErrorPending();
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
    if (!ok)
        return false;
    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, drawableFramebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer_);
    ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    // The renderbuffer keeps its name when its storage is replaced, so a render target cannot
    // notice by comparing names. attachRenderTarget reads this flag to force the attachment.
    storageChanged_ = 1;
    return ok;
}

// Generates the names on the first call and reallocates storage only when it is dirty, so repeated
// calls are cheap. The context has to be current.
bool EglGlContext::createStorage() {
    if (colorRenderbuffer_ == 0) {
        glGenRenderbuffers(1, &colorRenderbuffer_);
        glGenFramebuffers(1, &drawableFramebuffer_);
        if (!noGlErrorPending())
            return false;
    } else if (storageDirty_) {
        // Sends off the commands already queued against the old storage before it is replaced.
        glFlush();
    }
    if (storageDirty_) {
        storageDirty_ = 0;
        if (!allocateDrawableStorage())
            return false;
    }
    clearChangeFlags();
    return true;
}

// Needs the context current, as it deletes real objects; after a loss forgetGlObjects is the one
// to use. Zeroed names make a second call harmless, and the dirty mark makes the next
// createStorage allocate again.
void EglGlContext::releaseBuffers() {
    auto deleteRenderbuffer = [](uint32_t& name) {
        if (name)
            glDeleteRenderbuffers(1, &name);
        name = 0;
    };
    auto deleteFramebuffer = [](uint32_t& name) {
        if (name)
            glDeleteFramebuffers(1, &name);
        name = 0;
    };
    deleteRenderbuffer(colorRenderbuffer_);
    deleteFramebuffer(drawableFramebuffer_);
    if (presentTexture_)
        glDeleteTextures(1, &presentTexture_);
    presentTexture_ = 0;
    presentTextureWidth_ = presentTextureHeight_ = 0;
    if (presentProgram_)
        glDeleteProgram(presentProgram_);
    presentProgram_ = 0;
    storageDirty_ = 1;
}

void EglGlContext::forgetGlObjects() {
    colorRenderbuffer_ = drawableFramebuffer_ = 0;
    presentTexture_ = presentProgram_ = 0;
    presentTextureWidth_ = presentTextureHeight_ = 0;
    storageDirty_ = 1;
}

// Asks the driver for the allocated size rather than config(), whose size takes effect only when
// storage is next allocated. Without a renderbuffer it returns false and leaves the outputs
// untouched.
bool EglGlContext::drawableSize(int32_t* width, int32_t* height) {
    if (colorRenderbuffer_ == 0)
        return false;
    GLint previous = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
    GLint w = 0, h = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
    *width = w;
    *height = h;
    return true;
}

// Takes the storageChanged_ flag, so one reallocation forces one attachment. The target is
// remembered without ownership and present uses it later, so it has to stay alive until another is
// attached.
bool EglGlContext::attachRenderTarget(GlRenderTarget* target) {
    bool changed = storageChanged_ != 0;
    storageChanged_ = 0;
    screenTarget_ = target;
    return target->attachColorRenderbuffer(colorRenderbuffer_, changed ? GlRenderTarget::AttachMode::Force
                                                                       : GlRenderTarget::AttachMode::IfChanged);
}

// Just records the count; present applies it. A second request before that replaces the first.
void EglGlContext::requestSampleCount(int32_t count) {
    pendingSamplesValid_ = 1;
    pendingSamples_ = count;
}

// Copies the drawable to the window or pbuffer, scaling if the sizes differ, and swaps. The
// bindings, viewport, scissor and blend state it changes are saved and put back, because the
// renderer carries on from them.
bool EglGlContext::copyToDefaultFramebuffer() {
    if (!egl_->hasDefaultFramebuffer()) {
        glFlush();
        return true;
    }
    int32_t width = 0, height = 0;
    if (!drawableSize(&width, &height))
        return false;
    int32_t targetWidth = egl_->surfaceWidth(), targetHeight = egl_->surfaceHeight();
    GLint readBinding = 0, drawBinding = 0, program = 0, texture = 0, activeTexture = 0, arrayBuffer = 0;
    GLint viewport[4];
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLboolean blend = glIsEnabled(GL_BLEND);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawBinding);
    readBinding = drawBinding;
    if (majorVersion >= 3)
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The scissor test clips both blits and draws, so a leftover dirty rectangle would cut the
    // copied frame.
    glDisable(GL_SCISSOR_TEST);
    bool ok = true;
    if (majorVersion >= 3) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, drawableFramebuffer_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width, height, 0, 0, targetWidth, targetHeight, GL_COLOR_BUFFER_BIT,
                          (width == targetWidth && height == targetHeight) ? GL_NEAREST : GL_LINEAR);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
    } else {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        // Unit 0 is selected before its texture binding is read, because the query answers for the
        // active unit.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        if (!presentProgram_) {
            GLuint vs = compileGlShader(GL_VERTEX_SHADER, kPresentVertexShader, -1, CompileCheck::DeleteOnFailure);
            GLuint fs = compileGlShader(GL_FRAGMENT_SHADER, kPresentFragmentShader, -1, CompileCheck::DeleteOnFailure);
            if (vs && fs) {
                presentProgram_ = glCreateProgram();
                glAttachShader(presentProgram_, vs);
                glAttachShader(presentProgram_, fs);
                // Attribute locations take effect at link time, so this has to precede
                // glLinkProgram; the draw below feeds location 0.
                glBindAttribLocation(presentProgram_, 0, "position");
                glLinkProgram(presentProgram_);
                GLint linked = 0;
                glGetProgramiv(presentProgram_, GL_LINK_STATUS, &linked);
                // A program that fails to link is dropped and the name zeroed, so this present
                // returns false without swapping and the next one tries again.
                if (!linked) {
                    glDeleteProgram(presentProgram_);
                    presentProgram_ = 0;
                }
            }
            // Shaders attached to a program live until it is deleted, so their own names can go
            // right away.
            if (vs)
                glDeleteShader(vs);
            if (fs)
                glDeleteShader(fs);
        }
        if (!presentTexture_)
            glGenTextures(1, &presentTexture_);
        glBindTexture(GL_TEXTURE_2D, presentTexture_);
        // Storage is redefined only when the drawable's size changes. Linear filtering without
        // mipmaps and edge clamping are required here: OpenGL ES 2 treats a texture whose size is
        // not a power of two as incomplete otherwise.
        if (presentTextureWidth_ != width || presentTextureHeight_ != height) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            presentTextureWidth_ = width;
            presentTextureHeight_ = height;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, drawableFramebuffer_);
        // Copies from the framebuffer bound just above, which is why the drawable has to be bound
        // before and framebuffer 0 after.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ok = presentProgram_ != 0;
        if (ok) {
            static const GLfloat quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
            glViewport(0, 0, targetWidth, targetHeight);
            glDisable(GL_BLEND);
            glUseProgram(presentProgram_);
            glUniform1i(glGetUniformLocation(presentProgram_, "image"), 0);
            glUniform2f(glGetUniformLocation(presentProgram_, "extent"), 1.0f, 1.0f);
            // With no array buffer bound, the attribute pointer is read as a client memory address
            // rather than an offset into a buffer.
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
            glEnableVertexAttribArray(0);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glDisableVertexAttribArray(0);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
        glUseProgram(static_cast<GLuint>(program));
        // Restored while unit 0 is still active, since the saved binding is that unit's; the
        // caller's active unit follows.
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        glActiveTexture(static_cast<GLenum>(activeTexture));
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
        if (blend)
            glEnable(GL_BLEND);
    }
    // The capture has to read the frame before the swap, after which the back buffer's contents
    // are undefined.
    if (ok)
        captureWindow(targetWidth, targetHeight);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    return ok && egl_->swapBuffers();
}

void EglGlContext::captureWindow(int32_t width, int32_t height) {
    StageNativeWindow* window = egl_->window();
    if (!window || !window->capturing || width <= 0 || height <= 0)
        return;
    GLint drawBinding = 0, readBinding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawBinding);
    readBinding = drawBinding;
    if (majorVersion >= 3)
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    // On OpenGL ES 3 this sets both the read and the draw binding, so both are restored below.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (majorVersion >= 3) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
    }
    // GL's rows run bottom-up; the capture's top row first.
    window->captured.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        // Row 0 of the capture comes from GL's last row: with a height of 3, y = 0 reads row 2 and
        // y = 2 reads row 0.
        const uint8_t* in = &rgba[size_t(height - 1 - y) * size_t(width) * 4];
        uint32_t* out = &window->captured[size_t(y) * size_t(width)];
        // Repacks RGBA bytes as one 0xAARRGGBB value: 11, 22, 33, FF in hex becomes 0xFF112233.
        for (int32_t x = 0; x < width; ++x, in += 4)
            out[x] = uint32_t(in[3]) << 24 | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
    }
    window->capturedWidth = width;
    window->capturedHeight = height;
    // Counted last, once the pixels and the size both belong to the new frame.
    window->capturedCount += 1;
}

// Shows the finished frame, then applies any pending sample count. A failed present leaves the
// request pending for the next one.
bool EglGlContext::present() {
    GLint previous = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // Depth and stencil of the frame are not needed any more (only a
    // framebuffer object has attachments to discard).
    if (discardAfterResolve_ && bound != 0) {
        // Goes before the copy, which rebinds framebuffers. Colour is not listed, because it is
        // what the copy needs.
        const uint32_t attachments[2] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        glDiscardFramebufferAny(GL_FRAMEBUFFER, 2, attachments);
    }
    bool presented = copyToDefaultFramebuffer();
    // A new sample count takes effect after a present that succeeded, so the
    // frame on screen never comes from a half-built buffer.
    if (presented && pendingSamplesValid_) {
        samples_ = pendingSamples_;
        setSampleCount(0, kQualityTableScreen, samples_);
        pendingSamplesValid_ = 0;
        if (screenTarget_) {
            // The target is marked before the forced attachment, so that it takes up the drawable
            // again with the new sample count already in the table.
            screenTarget_->markForRebuild(GlRenderTarget::RebuildFlag::Dirty);
            screenTarget_->attachColorRenderbuffer(colorRenderbuffer_, GlRenderTarget::AttachMode::Force);
        }
    }
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
    return presented;
}

}  // namespace tuvo
