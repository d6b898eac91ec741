// The stage host's display: made through the platform window, GPU first
// where StageDisplayPolicy takes it and the software display when that
// fails or is not wanted; re-made when the window's size no longer fits.
#include <algorithm>
#include <memory>
#include <string>

#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformWindow.h"
#include "player/display/DisplayList.h"
#include "player/render/gl/DisplaySurface.h"
#include "player/render/video/SoftwareVideoDisplay.h"
#include "player/stage/StageDisplayPolicy.h"
#include "player/stage/StageHost.h"

namespace tuvo {

// The display goes before the window it was made through. A null window is replaced by a plain
// PlatformWindow, because createDisplay reads window_ without testing it.
void StageHost::setWindow(std::unique_ptr<PlatformWindow> window) {
    releaseDisplay();
    window_ = window ? std::move(window) : std::make_unique<PlatformWindow>();
}

void StageHost::releaseDisplay() { display_.reset(); }

// Returns true only when a display exists and the window reports itself ready. A display made
// while the window is not ready is kept, so a later call with the same size finds it and only asks
// the window again.
bool StageHost::createDisplay() {
    if (!displayAllowed_ || player_->isClosed() || player_->isClosing())
        return false;
    PixelRect rect = window_->displayRect();
    // checkSize is true when the size differs. This comes before the empty test, so a display that
    // no longer fits is dropped even when no new one can be made.
    if (display_ && display_->checkSize(rect.width, rect.height))
        releaseDisplay();  // made for another size
    if (rect.isEmpty())
        return false;
    if (!display_) {
        display_.reset(chooseDisplay(rect));
        // A new display may change what script can do with vertical sync.
        if (display_)
            dispatchVsyncAvailability(kVsyncChangeAvailable, VsyncNotice::WhenChangedOrAwaited);
    }
    if (!display_)
        return false;  // the next update tries again
    return window_->canCreateDisplay() && window_->displayReady();
}

DisplaySurface* StageHost::chooseDisplay(const PixelRect& rect) { return chooseStageDisplay(player_, window_.get(), rect); }

int32_t StageHost::stageVideoPlaneCount() {
    // Zero or more overrides the display's own count, so 0 offers no planes at all; a negative
    // value means ask the display.
    if (offeredVideoPlanes_ >= 0)
        return offeredVideoPlanes_;
    int32_t count = display_ ? display_->stageVideoCount() : 0;
    return count > 0 ? count : 0;
}

// The list holds bare pointers that layOutStageVideos dereferences, so a video must leave before
// it is destroyed. A null or a video already listed adds nothing but still marks the layout dirty.
void StageHost::joinStageVideoLayout(StageVideoLayout* video) {
    if (video && std::find(stageVideos_.begin(), stageVideos_.end(), video) == stageVideos_.end())
        stageVideos_.push_back(video);
    stageVideoLayoutDirty_ = true;
}

void StageHost::leaveStageVideoLayout(StageVideoLayout* video) {
    stageVideos_.erase(std::remove(stageVideos_.begin(), stageVideos_.end(), video), stageVideos_.end());
    stageVideoLayoutDirty_ = true;
}

namespace {

// A device-pixel rectangle as the dirty region counts (raster units).
void markVideoArea(DisplayList* list, const SRECT& r) {
    if (r.xmin >= r.xmax || r.ymin >= r.ymax)
        return;
    int32_t f = list->aaFactor;
    // SRECT takes both x values, then both y values. With an aaFactor of 4, device x 10 to 20
    // becomes 40 to 80.
    list->dirty.invalidate(SRECT{r.xmin * f, r.xmax * f, r.ymin * f, r.ymax * f}, f, DirtyExpand::No);
}

}  // namespace

void StageHost::layOutStageVideos(DisplayList* list) {
    // Sorting a copy keeps stageVideos_ in joining order, which then decides between videos of
    // equal depth and index.
    std::vector<StageVideoLayout*> order = stageVideos_;
    std::stable_sort(order.begin(), order.end(), [](StageVideoLayout* a, StageVideoLayout* b) {
        return a->layoutDepth() != b->layoutDepth() ? a->layoutDepth() < b->layoutDepth()
                                                    : a->layoutIndex() < b->layoutIndex();
    });
    std::vector<StageVideoPicture> pictures;
    for (StageVideoLayout* v : order) {
        StageVideoPicture p;
        if (v->layOutPicture(list->stageMatrix, list->aaFactor, &p) && p.shows())
            pictures.push_back(p);
    }
    // A change anywhere repaints what the old and the new pictures cover
    // (one lying over another changes what shows of both).
    bool changed = pictures.size() != shownVideo_.size();
    // Pictures are compared by position in the sorted order, so two that swap depth count as a
    // change even if neither moved.
    for (size_t i = 0; !changed && i < pictures.size(); ++i) {
        const StageVideoPicture &a = pictures[i], &b = shownVideo_[i];
        changed = a.serial != b.serial || a.revision != b.revision || !(a.destination == b.destination) ||
                  !(a.source == b.source);
    }
    if (changed) {
        // Both sets are needed: a picture moving from x 0-100 to 50-150 would otherwise leave its
        // old pixels at 0-50.
        for (const StageVideoPicture& p : shownVideo_)
            markVideoArea(list, p.destination);
        for (const StageVideoPicture& p : pictures)
            markVideoArea(list, p.destination);
    }
    // Copied before the move below empties pictures. The remembered copies drop their frame, since
    // the next comparison needs only serial, revision and the two rectangles.
    shownVideo_ = pictures;
    for (StageVideoPicture& p : shownVideo_)
        p.frame = nullptr;
    list->videoPictures = std::move(pictures);
    stageVideoLayoutDirty_ = false;
}

// Only the list's copies go; shownVideo_ stays for the next layout to compare with.
void StageHost::stageVideosPainted(DisplayList* list) { list->videoPictures.clear(); }

std::unique_ptr<SoftwareVideoDisplay> StageHost::createVideoDisplay() {
    // No display here shows decoded video in a plane of its own, so every
    // kind of display gets the software one.
    CoreGlobals* globals = player_->globals();
    // Without globals the planes count as enabled and the display gets no thread pool.
    bool planesDisabled = globals && globals->settings().disableHwVideoPlanes;
    return std::make_unique<SoftwareVideoDisplay>(globals ? globals->threadPool() : nullptr, planesDisabled);
}

std::string StageHost::stageVideoDriverName() {
    CoreGlobals* globals = player_->globals();
    if ((globals && globals->settings().disableHardwareAcceleration) || !display_ || !display_->drawsStageOnGpu())
        return "software";
    std::string description;
    // A GPU display that cannot describe itself is still reported as "hardware".
    return display_->describeGpu(&description) ? description : "hardware";
}

// The caller owns the result, which is null when the rectangle is empty, there is no window, or no
// display could be made. The player must not be null.
DisplaySurface* chooseStageDisplay(CorePlayer* player, PlatformWindow* window, const PixelRect& rect) {
    if (rect.isEmpty() || !window)
        return nullptr;
    int32_t mode = player->renderMode();
    CoreGlobals* globals = player->globals();
    StageDisplayAsk ask;
    ask.renderMode = mode;
    ask.fullScreen = window->isFullScreen();
    ask.hardwareDisabled = globals && globals->settings().disableHardwareAcceleration;
    ask.glForced = stageGlForced();
    ask.softwareGlAccepted = stageSoftwareGlAccepted();
    // The window is asked for its renderer only when the policy needs the answer; otherwise the
    // decision is made with Unknown.
    GlRendererKind renderer = stageDisplayAsksRenderer(ask) ? window->glRenderer() : GlRendererKind::Unknown;
    StageDisplayChoice choice = decideStageDisplay(ask, renderer);
    // The policy sees the real mode, but the window gets kRenderDirect for kRenderGpu, as the
    // DisplayHardware argument already says which kind is wanted.
    int32_t windowMode = mode == kRenderGpu ? kRenderDirect : mode;
    PixelRect screen = window->screenSize();
    // In full screen the rectangle's size is ignored: an 800x600 rectangle on a 1920x1080 screen
    // gives a 1920x1080 display.
    int32_t width = ask.fullScreen ? screen.width : rect.width;
    int32_t height = ask.fullScreen ? screen.height : rect.height;
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (choice.gpu) {
        if (DisplaySurface* d = window->createDisplay(DisplayHardware::Gpu, windowMode, width, height, screen.width,
                                                       screen.height)) {
            reportStageDisplay("stage display " + size + ": OpenGL (" + choice.reason + ")");
            return d;
        }
    }
    // Reached when the policy refused the GPU or when making that display failed. In the second
    // case choice.reason explains why the GPU was picked, so the report gives the failure instead.
    DisplaySurface* d =
        window->createDisplay(DisplayHardware::Software, windowMode, width, height, screen.width, screen.height);
    if (d)
        reportStageDisplay("stage display " + size + ": software rasterizer (" +
                           (choice.gpu ? std::string("the OpenGL display could not be made") : choice.reason) + ")");
    return d;
}

}  // namespace tuvo
