/*
 * Gives the GL renderer its link to the stage: it opens one EGL connection on first need, chooses
 * the display surface for frames, and answers questions about size, colour, quality and telemetry
 * from the display list and its player. createDisplay records the size that getGlConfig later
 * reports, so it has to accept a size first. The list and its player may be missing, and the
 * queries then fall back to fixed defaults.
 */
#include "player/stage/StageGlWindow.h"

#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/net/netstream/NetStreamCore.h"
#include "player/net/netstream/NetStreamService.h"
#include "player/render/gl/EglSharedContext.h"
#include "player/render/gl/GlOffscreenSurface.h"
#include "player/render/gl/SoftwareScreenDisplay.h"
#include "player/render/gl/StageNativeWindow.h"
#include "player/render/gpu/GlScreenSurface.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

StageGlWindow::StageGlWindow(DisplayList* list) : list_(list) {}

StageGlWindow::~StageGlWindow() = default;

// The connection is tried once. eglTried_ is set before the attempt, so a failure is remembered
// too and later calls only report whether egl_ is held.
bool StageGlWindow::hasEgl() {
    if (!eglTried_) {
        eglTried_ = true;
        // A shell's window is presented into by swapping a surface over it;
        // where none can be made, frames are read back as without a window.
        StageNativeWindow* window = stageNativeWindow();
        if (window)
            egl_.reset(EglSharedContext::createForWindow(window));
        if (!egl_) {
            egl_.reset(EglSharedContext::create(EglSurfaceKind::Surfaceless));
            // Marked only when the surfaceless connection succeeded in the window's place; if both
            // attempts fail, the flag is left as it was.
            if (window && egl_)
                window->refused = true;
        }
    }
    return egl_ != nullptr;
}

// Only looks at an existing connection and never opens one, so it is false until hasEgl() has
// succeeded with a window.
bool StageGlWindow::presentsToWindow() const {
    return egl_ && egl_->surfaceKind() == EglSurfaceKind::Window;
}

EglSharedContext* StageGlWindow::sharedEglContext() { return hasEgl() ? egl_.get() : nullptr; }

GlContextBase* StageGlWindow::createGlContext() { return hasEgl() ? new EglGlContext(this) : nullptr; }

TelemetrySink* StageGlWindow::telemetrySession() const {
    return list_ && list_->player ? list_->player->telemetry().session() : nullptr;
}

bool StageGlWindow::telemetryEnabled() const {
    TelemetrySink* session = telemetrySession();
    return session && session->isActive();
}

void StageGlWindow::writeTelemetryMetric(const char* name, const char* value) {
    if (TelemetrySink* session = telemetrySession())
        session->recordMetric(name, value);
}

bool StageGlWindow::getGlConfig(GlContextConfig* out) {
    // Without a positive size the caller gets false and out is left unwritten.
    if (width_ <= 0 || height_ <= 0)
        return false;
    out->width = width_;
    out->height = height_;
    out->valid = 1;
    out->redBits = out->greenBits = out->blueBits = out->alphaBits = 8;
    return true;
}

// The mask drops the top byte, so 0xff336699 gives 0x336699; with no list the colour is white.
uint32_t StageGlWindow::stageBackgroundColor() const {
    return list_ ? list_->backgroundColor & 0xffffffu : 0xffffffu;
}

int32_t StageGlWindow::stageQuality() const {
    return list_ && list_->player ? static_cast<int32_t>(list_->player->frameSettings().stageQuality()) : 2;
}

void StageGlWindow::invalidateStageRect(const SRECT& rect) {
    if (!list_ || rect.xmin >= rect.xmax || rect.ymin >= rect.ymax)
        return;
    // Pixels become twips at 20 to the pixel: an x range of 10 to 30 becomes 200 to 600, which the
    // stage matrix then transforms.
    SRECT twips{rect.xmin * 20, rect.xmax * 20, rect.ymin * 20, rect.ymax * 20};
    list_->dirty.invalidate(list_->stageMatrix.transformRect(twips), list_->aaFactor, DirtyExpand::Yes);
}

bool StageGlWindow::wantsDepthAndStencil() const { return list_ && list_->player && list_->player->depthAndStencil(); }

bool StageGlWindow::fixesDepthAndStencil() const {
    return list_ && list_->player && list_->player->fixesDepthAndStencil();
}

void StageGlWindow::gpuContextLost() {
    CorePlayer* player = list_ ? list_->player : nullptr;
    if (!player || player->isClosing())
        return;
    for (NetStreamCore* stream : NetStreamService::streamsOf(player))
        stream->releaseVideoResources();
}

bool StageGlWindow::shuttingDown() const { return list_ && list_->player && list_->player->isClosing(); }

DisplaySurface* StageGlWindow::createDisplay(DisplayHardware hardware, int32_t mode, int32_t width, int32_t height,
                                             int32_t, int32_t) {
    if (width <= 0 || height <= 0)
        return nullptr;
    // Stored before any surface is made, because each one receives this object and getGlConfig
    // answers from these fields. A rejected size leaves the previous values in place.
    width_ = width;
    height_ = height;
    mode_ = mode;
    // Once the connection presents into the shell's window, only GL can
    // show a frame there: software frames (asked for, or after a GPU
    // failure) go through the off-screen GL display.
    if (presentsToWindow() && (hardware == DisplayHardware::Software || failed_))
        return GlOffscreenSurface::create(this, width, height);
    if (hardware == DisplayHardware::Software)
        return SoftwareScreenDisplay::create(this, width, height);
    if (failed_ || !hasEgl())
        return nullptr;
    if (DisplaySurface* window = GlScreenSurface::create(this, width, height))
        return window;
    return GlOffscreenSurface::create(this, width, height);
}

}  // namespace tuvo
