/*
 * Lets a Stage3D device share the GL context of the stage's display. A scope calls prepare()
 * before the device's GL work and finish() after it, and the restore count noted in between scopes
 * tells whether the device's state was lost. A device drawing into the window shows its frame with
 * present(), which leaves a letterbox clear for the next prepare(). A device with its own texture
 * uses presentLayer(), and the display samples that texture through bindForSampling().
 */
#include "player/render/gl/Stage3DDisplayTarget.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlTextureSampling.h"
#include "player/render/gl/GlStateLock.h"
#include "player/render/gl/GpuPlayerLink.h"
#include "player/render/gl/PixelSurface.h"
#include "player/render/gl/Stage3DDevice.h"
#include "player/render/gl/Stage3DGlScope.h"
#include "player/render/gl/TexturePixelSurface.h"

namespace tuvo {

// Level 1 gives 2 samples, level 2 gives 4, and higher levels stay at 4.
int32_t stage3DSampleCount(int32_t level) {
    // Negative levels ask for nothing.
    if (level <= 0)
        return 0;
    return level >= 2 ? 4 : 2;
}

bool extensionListHasName(const char* list, const char* name) {
    if (!list || !name || !*name)
        return false;
    size_t n = std::strlen(name);
    // A hit inside a longer name must not end the search: looking for "GL_a" in "GL_a_b GL_a", the
    // first hit is followed by '_' and the second by the end. Reading at[n] stays inside the
    // string, as it is at worst the terminator.
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name))
        if (at[n] == ' ' || at[n] == '\0')
            return true;
    return false;
}

Stage3DDisplayTarget::Stage3DDisplayTarget(GlDisplaySurface* display, int32_t stage3DIndex)
    : display_(display), stage3DIndex_(stage3DIndex) {
    if (stage3DIndex_ == 0 && display_)
        display_->registerStage3DDeviceLayer(this);
}

Stage3DDisplayTarget::~Stage3DDisplayTarget() {
    if (!display_)
        return;
    display_->setStage3DOwnsScreen(false);
    if (stage3DIndex_ == 0)
        display_->unregisterStage3DDeviceLayer(this);
    // glDeleteTextures acts on the current context, so the display's context has to be current
    // first.
    if (presentationTexture_ && display_->makeCurrent())
        glDeleteTextures(1, &presentationTexture_);
}

GlStateLock& Stage3DDisplayTarget::stateLock() const { return display_->stateLock(); }

GpuPlayerLink* Stage3DDisplayTarget::gpuPlayer() const { return display_ ? display_->player() : nullptr; }

void Stage3DDisplayTarget::attachDevice(Stage3DDevice* device) {
    {
        GlStateLocker locker(display_->stateLock());
        // The claim left here makes a following scope with a different claim reset the GL state.
        display_->stateLock().claim(kClaimPresent, nullptr);
        display_->resetGlState();
        display_->beginFrame();
    }
    device_ = device;
}

// The presentation texture is kept until the destructor. With the device gone, rendersDirectly()
// answers true, so the target no longer offers a layer to draw.
void Stage3DDisplayTarget::dispose() {
    display_->setStage3DOwnsScreen(false);
    device_ = nullptr;
    disposed_ = 1;
}

void Stage3DDisplayTarget::setSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
}

void Stage3DDisplayTarget::setViewport(const SRECT& viewport) {
    viewport_ = viewport;
    // An empty or inverted viewport gives the screen back. configureBackBuffer() sets the same
    // flag, so the later of the two calls decides.
    display_->setStage3DOwnsScreen(viewport.xmax > viewport.xmin && viewport.ymax > viewport.ymin);
}

bool Stage3DDisplayTarget::configureBackBuffer(uint32_t value, bool depthAndStencil) {
    // The value is stored even when depth and stencil do not match and the result is false.
    configValue_ = value;
    bool matches = depthAndStencilMatches(display_->player(), depthAndStencil);
    display_->setStage3DOwnsScreen(matches);
    return matches;
}

bool Stage3DDisplayTarget::setAntiAlias(int32_t level) {
    display_->setMultisampleRequested(level > 0);
    if (GlContextBase* context = display_->context())
        context->requestSampleCount(stage3DSampleCount(level));
    return true;
}

bool Stage3DDisplayTarget::bindBackBuffer() {
    display_->markStateStale(kStateFramebuffer);
    display_->bindScreen(GlDisplaySurface::Reconfigure::No, nullptr, GlDisplaySurface::ViewportMode::Keep);
    return true;
}

bool Stage3DDisplayTarget::needsPowerOfTwo() const {
    GlContextBase* context = display_->context();
    return !disposed_ && context && context->powerOfTwoTextures != 0;
}

bool Stage3DDisplayTarget::hasExtension(const char* name) const {
    // glGetString needs a current context. The display's own makeCurrent() is used, so this query
    // belongs outside the device's drawing.
    if (disposed_ || !name || !display_->makeCurrent())
        return false;
    return extensionListHasName(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

bool Stage3DDisplayTarget::rendersDirectly() const { return !device_ || device_->backBufferTexture() == 0; }

SRECT Stage3DDisplayTarget::deviceViewport() const { return rendersDirectly() ? viewport_ : stageArea_; }

void Stage3DDisplayTarget::texelSize(float out[2]) const {
    // A device's own texture is exactly its back buffer's size.
    if (device_ && device_->backBufferTexture()) {
        // A size of 0 counts as 1, which keeps the division finite.
        out[0] = 1.0f / static_cast<float>(std::max(device_->backBufferWidth(), 1));
        out[1] = 1.0f / static_cast<float>(std::max(device_->backBufferHeight(), 1));
        return;
    }
    int32_t w = device_ ? device_->backBufferWidth() : width_, h = device_ ? device_->backBufferHeight() : height_;
    int32_t tw = 0, th = 0;
    // The step comes from the texture's size, which can exceed the back buffer's when powers of
    // two are needed.
    textureSizeFor(std::max(w, 1), std::max(h, 1), needsPowerOfTwo(), &tw, &th);
    out[0] = 1.0f / static_cast<float>(tw);
    out[1] = 1.0f / static_cast<float>(th);
}

bool Stage3DDisplayTarget::bindForSampling() {
    // glBindTexture works on the active unit, so unit 0 is selected before either texture is
    // bound.
    glActiveTexture(GL_TEXTURE0);
    if (device_ && device_->backBufferTexture()) {
        glBindTexture(GL_TEXTURE_2D, device_->backBufferTexture());
        return true;
    }
    // Nothing presented into a texture yet: one opaque black texel.
    if (!presentationTexture_ && !ensurePresentationTexture(1, 1))
        return false;
    glBindTexture(GL_TEXTURE_2D, presentationTexture_);
    return true;
}

bool Stage3DDisplayTarget::ensurePresentationTexture(int32_t width, int32_t height) {
    int32_t tw = 0, th = 0;
    textureSizeFor(width, height, needsPowerOfTwo(), &tw, &th);
    if (presentationTexture_ && tw == presentationWidth_ && th == presentationHeight_)
        return glGetError() == GL_NO_ERROR;
    if (presentationTexture_)
        glDeleteTextures(1, &presentationTexture_);
    presentationTexture_ = 0;
    glGenTextures(1, &presentationTexture_);
    if (!presentationTexture_)
        return false;
    glBindTexture(GL_TEXTURE_2D, presentationTexture_);
    // Zeroed RGBA would be transparent, so each fourth byte is set to 255: a single texel becomes
    // 0, 0, 0, 255.
    std::vector<uint8_t> black(static_cast<size_t>(tw) * static_cast<size_t>(th) * 4, 0);
    for (size_t i = 3; i < black.size(); i += 4)
        black[i] = 255;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, black.data());
    setClampedSampling(GL_LINEAR);
    presentationWidth_ = tw;
    presentationHeight_ = th;
    return glGetError() == GL_NO_ERROR;
}

bool Stage3DDisplayTarget::prepare(bool resetState) {
    // The context directly: the display's makeCurrent would put its own
    // state back over the device's.
    GlContextBase* context = display_ ? display_->context() : nullptr;
    if (disposed_ || !device_ || !context || !context->makeCurrent())
        return false;
    // The device must resend its state if the scope asks for a reset or the display's restore
    // count has moved since finish(): with 7 noted and 8 now, this is 1.
    stateReset_ = resetState || display_->stage3DRestores() != seenRestores_ ? 1 : 0;
    display_->beginStage3DUse();
    if (resetState)
        display_->invalidateState();
    if (!pendingLetterboxClear_)
        return true;
    // Cleared before either path below, so one present leads to one letterbox clear or frame
    // start, however many scopes follow.
    pendingLetterboxClear_ = 0;
    if (display_->hasStage3DLayersToComposite()) {
        display_->beginFrame();
        return true;
    }
    // The bands of the back buffer outside the Stage3D viewport, in GL's
    // bottom-left terms.
    int32_t w = width_, h = height_;
    const SRECT& v = viewport_;
    // Each band is x, y, width, height, with y counted from the bottom. For an 800 by 600 window
    // and a viewport of x 100 to 700, y 50 to 500, the top is {0, 550, 800, 50}, the bottom {0, 0,
    // 800, 100}, the left {0, 100, 100, 450} and the right {700, 100, 100, 450}. The side bands
    // span just the viewport's height, so none overlap.
    const int32_t bands[4][4] = {
        {0, h - v.ymin, w, v.ymin},                    // top
        {0, 0, w, h - v.ymax},                         // bottom
        {0, h - v.ymax, v.xmin, v.ymax - v.ymin},      // left
        {v.xmax, h - v.ymax, w - v.xmax, v.ymax - v.ymin},  // right
    };
    display_->setScissor(nullptr);
    glEnable(GL_SCISSOR_TEST);
    for (const auto& b : bands) {
        // A viewport touching or crossing a window edge leaves no band there, and glScissor
        // rejects negative sizes.
        if (b[2] <= 0 || b[3] <= 0)
            continue;
        glScissor(b[0], b[1], b[2], b[3]);
        display_->clear();
    }
    glDisable(GL_SCISSOR_TEST);
    // The scissor was changed by direct GL calls, so the display's record of it no longer holds.
    display_->markStateStale(kStateScissor);
    return true;
}

void Stage3DDisplayTarget::finish() {
    display_->endStage3DUse();
    // Read after the display has ended the use, so that the next prepare() compares against the
    // count as this scope left it.
    seenRestores_ = display_->stage3DRestores();
}

bool Stage3DDisplayTarget::presentLayer(const SRECT& area) {
    if (disposed_ || !device_ || rendersDirectly())
        return false;
    bool moved = !(area == stageArea_);
    SRECT before = stageArea_;
    stageArea_ = area;
    needsPresent = 1;
    // invalidateStage3D() takes no area, so stageArea_ holds the old area for the first call and
    // the new one for the second. It must end up as the new area.
    if (moved && !before.isEmpty() && before.xmax > before.xmin && before.ymax > before.ymin) {
        // The area left behind shows the stage again.
        stageArea_ = before;
        display_->invalidateStage3D();
        stageArea_ = area;
    }
    display_->invalidateStage3D();
    return true;
}

bool Stage3DDisplayTarget::present() {
    if (disposed_ || !device_)
        return false;
    backBufferRect_ = {0, device_->backBufferWidth(), 0, device_->backBufferHeight()};
    needsPresent = 1;
    // Held until the return, so a scope on another thread cannot change GL state between the reset
    // and the context's present.
    GlStateLocker locker(display_->stateLock());
    display_->stateLock().claim(kClaimPresent, nullptr);
    display_->resetGlState();
    display_->composeFrame();
    if (GlContextBase* context = display_->context())
        context->present();
    display_->invalidateState();
    pendingLetterboxClear_ = 1;
    return true;
}

bool Stage3DDisplayTarget::drawToBitmap(PixelSurface* destination) {
    if (disposed_ || !device_ || !destination)
        return false;
    int32_t format = destination->format();
    if (format != kPixels32 && format != kPixels32Alpha)
        return false;
    // After a present() the claim is already this one, so the scope asks for no reset. Any other
    // earlier claim causes one.
    Stage3DGlScope scope(this, kClaimPresent, nullptr, kClaimNotKept, nullptr, false);
    if (!scope.usable() || !destination->lock(nullptr, 0))
        return false;
    // A read that failed is not reported as drawn.
    bool ok = device_->readBackBuffer(destination->pixels(), destination->width(), destination->height(),
                                      destination->rowBytes(), format == kPixels32);
    // Reached after a failed read too, so every successful lock is matched by an unlock.
    destination->unlock(0);
    return ok;
}

}  // namespace tuvo
