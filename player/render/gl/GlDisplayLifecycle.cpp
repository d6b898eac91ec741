// The life of a GL display's context and framebuffer: choosing a
// configuration among the context's pixel formats, building and rebuilding
// the framebuffer, creating and destroying what depends on the context,
// following window changes, and presenting a frame.
#include <cstring>

#include "player/render/gl/BlitProgramSet.h"
#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlRenderTarget.h"
#include "player/render/gl/GlRendererProbe.h"
#include "player/render/gl/GlStageHost.h"
#include "player/render/gl/GpuPlayerLink.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

// The deficit and excess of a component size against the wanted one.
int32_t deficit(int32_t wanted, int32_t present) { return present < wanted ? wanted - present : 0; }
int32_t excess(int32_t wanted, int32_t present) { return present > wanted ? present - wanted : 0; }

// The anti-alias levels as sets of samples (s) and coverage samples (c). Level 0 takes plain
// formats only, level 1 light multisampling, level 2 heavier, and higher levels accept whatever
// comes. The sets overlap: 4 samples with no coverage pass levels 1 and 2, while 2 samples with 8
// coverage samples pass level 2 but fail level 1, where coverage must stay at 5 or below.
bool levelAccepts(int32_t level, int32_t s, int32_t c) {
    switch (level) {
    case 0: return s <= 0 && c <= 0;
    case 1: return (s >= 2 && s <= 4 && c <= 5) || (s <= 1 && c >= 2 && c <= 5);
    case 2: return (s >= 4 && s <= 16 && c <= 16) || (s <= 3 && c >= 6 && c <= 16);
    default: return true;
    }
}

// glGetString gives null when no context is current or the query fails. The fallback may itself be
// null, as createGl passes for noteGlRenderer, so the result is not guaranteed to be a string.
const char* glStringOr(GLenum name, const char* fallback) {
    const char* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : fallback;
}

}  // namespace

// The player's wish outranks both the display kind and StencilUse::Excluded, so even the Excluded
// search of chooseConfigurations can demand 8 stencil bits.
int32_t GlDisplaySurface::wantedStencil(StencilUse stencil) const {
    GpuPlayerLink* link = player();
    if (link && link->wantsDepthAndStencil())
        return 8;
    return (kind() == kDisplayWindowGl && stencil == StencilUse::Wanted) ? 8 : 0;
}

// Returns the index of the best record in the list, or -1 when none passes the filters. One pass
// keeps a running best. Records are first ruled out by hard conditions, then ranked by retained
// backing, then by sampling (above level 0), and last by the bit-depth costs.
int32_t GlDisplaySurface::bestConfiguration(const EglPixelFormat* list, int32_t count, int32_t level,
                                            StencilUse stencil) const {
    int32_t wantedColor[3] = {contextConfig_.redBits, contextConfig_.greenBits, contextConfig_.blueBits};
    int32_t wantedAlpha = contextConfig_.alphaBits;
    int32_t wantStencil = wantedStencil(stencil);
    // Depth follows the stencil wish unless the player asked for both.
    int32_t wantDepth = (player() && player()->wantsDepthAndStencil()) ? 24 : wantStencil;
    // The costs are compared in array order and the first difference decides, so too few color
    // bits weigh more than any surplus or any later entry. With 8/8/8 wanted, a 5/6/5 format has a
    // color deficit of 3+2+3 = 8 and a 10/10/10 format has deficit 0 and excess 6: the second wins
    // at out[0].
    auto costs = [&](const EglPixelFormat& f, int32_t out[8]) {
        const int32_t present[3] = {f.redBits, f.greenBits, f.blueBits};
        out[0] = out[1] = 0;
        for (int k = 0; k < 3; ++k) {
            out[0] += deficit(wantedColor[k], present[k]);
            out[1] += excess(wantedColor[k], present[k]);
        }
        out[2] = deficit(wantedAlpha, f.alphaBits);
        out[3] = excess(wantedAlpha, f.alphaBits);
        out[4] = deficit(wantStencil, f.stencilBits);
        out[5] = excess(wantStencil, f.stencilBits);
        // Without the player's request the wanted depth equals the wanted stencil, so 8 bits: a
        // 24-bit depth buffer then counts as an excess of 16 and loses to a 16-bit one if all
        // earlier costs are equal.
        out[6] = deficit(wantDepth, f.depthBits);
        out[7] = excess(wantDepth, f.depthBits);
    };
    int32_t best = -1;
    int32_t bestSamples = 0, bestCoverage = 0, bestRetained = 0;
    // High starting costs let the first record that reaches the cost comparison win it.
    int32_t bestCosts[8] = {9999, 9999, 9999, 9999, 9999, 9999, 9999, 9999};
    for (int32_t i = 0; i < count; ++i) {
        const EglPixelFormat& f = list[i];
        // With surfaceOptionA the color bits must match exactly, and with surfaceOptionB the alpha
        // bits; otherwise a mismatch only adds to the costs.
        if (context_->surfaceOptionA &&
            (f.redBits != wantedColor[0] || f.greenBits != wantedColor[1] || f.blueBits != wantedColor[2]))
            continue;
        if (context_->surfaceOptionB && f.alphaBits != wantedAlpha)
            continue;
        // A wanted stencil or depth buffer must exist, but its size is left to the costs. The
        // reverse is not a filter: a format with an unwanted stencil stays in the running and pays
        // for it as excess.
        if (wantStencil && f.stencilBits == 0)
            continue;
        if (wantDepth && f.depthBits == 0)
            continue;
        if (!context_->screenCoverage && f.coverageSamples > 0)
            continue;
        if (f.retainedBacking && !context_->gpuFlagACopy)
            continue;
        int32_t s = f.samples, c = f.coverageSamples;
        if (!levelAccepts(level, s, c))
            continue;
        // Ranking against the best so far.
        int32_t take = 0;  // 1 takes the record, -1 skips it, 0 goes to the costs
        // Retained backing beats everything below it, bit depths included. Such records get this
        // far only when gpuFlagACopy is set.
        if (best >= 0 && bestRetained && !f.retainedBacking)
            take = -1;
        else if (f.retainedBacking && !bestRetained)
            take = 1;
        else if (level > 0) {
            // With equal sample counts more coverage wins; equal coverage too leaves take at 0 and
            // the costs decide.
            if (s == bestSamples) {
                if (c != bestCoverage)
                    take = c > bestCoverage ? 1 : -1;
            } else if (bestSamples <= 3 && bestSamples < s) {
                // Below four samples more is simply better, so 4 replaces 2 whatever the coverage
                // of either. Only when both records have at least four does coverage come first.
                take = 1;
            } else if (s <= 3 && s < bestSamples) {
                take = -1;
            } else if (c != bestCoverage) {
                take = c > bestCoverage ? 1 : -1;
            } else if (level == 1) {
                take = s < bestSamples ? 1 : -1;
            } else {
                // Coverage is equal here. If it already reaches the candidate's sample count,
                // fewer real samples win: at 16 coverage samples, 4 replaces 8. Without coverage,
                // 8 replaces 4.
                take = bestCoverage >= s ? (s < bestSamples ? 1 : -1) : (s > bestSamples ? 1 : -1);
            }
        }
        int32_t recordCosts[8];
        costs(f, recordCosts);
        if (take == 0) {
            take = -1;
            for (int k = 0; k < 8; ++k) {
                if (recordCosts[k] != bestCosts[k]) {
                    // A full tie leaves take at -1, so the earlier record in the list stays.
                    take = recordCosts[k] < bestCosts[k] ? 1 : -1;
                    break;
                }
            }
        }
        if (take != 1)
            continue;
        best = i;
        bestSamples = s;
        bestCoverage = c;
        bestRetained = f.retainedBacking;
        std::memcpy(bestCosts, recordCosts, sizeof bestCosts);
    }
    return best;
}

// Fills one slot per anti-alias level plus slot 4, which applyConfiguration uses when drawing goes
// through screenTarget_. It reads the bit depths and flags in contextConfig_, so updateConfig has
// to have filled that record first.
bool GlDisplaySurface::chooseConfigurations() {
    int32_t listKind = contextConfig_.hostFlag ? 1 : (contextConfig_.valid ? 0 : 2);
    int32_t count = 0;
    const EglPixelFormat* list = context_->pixelFormats(listKind, &count);
    if (!list || count == 0) {
        if (context_->takeLostFlag())
            reportGpuFailure(player());
        return false;
    }
    // All levels start at -1 because those above qualityLimit are not searched, and an index from
    // an earlier list must not survive.
    for (int32_t level = 0; level < 4; ++level)
        chosenIndex_[level] = -1;
    for (int32_t level = 0; level <= context_->qualityLimit && level < 4; ++level) {
        chosenIndex_[level] = bestConfiguration(list, count, level, StencilUse::Wanted);
        if (chosenIndex_[level] >= 0)
            chosen_[level] = list[chosenIndex_[level]];
    }
    // An empty slot 4 fails the whole choice only when the context renders through targets;
    // otherwise the direct formats can still serve.
    chosenIndex_[4] = bestConfiguration(list, count, 2, StencilUse::Excluded);
    if (chosenIndex_[4] >= 0)
        chosen_[4] = list[chosenIndex_[4]];
    else if (context_->rendersThroughTargets)
        return false;
    // Recorded only after a successful choice, since a value of 0 or more tells applyConfiguration
    // that the slots may be used.
    listKind_ = listKind;
    return true;
}

// Turns the chosen slots into a pixel format on the context, and decides whether drawing goes
// straight to the window or through screenTarget_. With nothing chosen it returns true and changes
// nothing.
bool GlDisplaySurface::applyConfiguration() {
    if (listKind_ < 0)
        return true;
    int32_t level = antiAliasLevel_;
    bool throughTarget = false;
    // Steps down from the requested level until one can be met, by a direct format or by an entry
    // in the screen quality table. If level 2 has neither, level 1 is tried, and after that level
    // 0. levelInUse_ may therefore end below antiAliasLevel_.
    for (; level >= 1; --level) {
        if (!context_->rendersThroughTargets && chosenIndex_[level] >= 0)
            break;
        if (context_->qualityEntry(level, kQualityTableScreen).level != 0) {
            throughTarget = true;
            break;
        }
    }
    if (level < 1) {
        level = 0;
        // Level 0 needs no multisampling, so a target is used here only when the context asks for
        // it.
        throughTarget = context_->rendersThroughTargets != 0;
    }
    int32_t choice;
    if (throughTarget) {
        if (!screenTarget_)
            screenTarget_ = new GlRenderTarget(this);
        choice = 4;
        if (chosenIndex_[choice] < 0)
            return false;
        multisampled_ = context_->qualityEntry(level, kQualityTableScreen).coverageOnly;
        screenTarget_->setDepthOnRequest(kind() == kDisplayOffscreenGl ? 1 : 0);
        screenTarget_->setQualityLevel(level);
        GpuPlayerLink* link = player();
        screenTarget_->setDepthStencil(link && link->wantsDepthAndStencil() ? 1 : 0);
        drawingThroughTarget_ = 1;
    } else {
        // The target object is kept for a later switch back; only its GL objects are let go.
        if (screenTarget_)
            screenTarget_->releaseGlObjects();
        choice = level;
        if (chosenIndex_[choice] < 0)
            return false;
        multisampled_ = chosen_[choice].samples >= 2 && chosen_[choice].coverageSamples == 0;
        drawingThroughTarget_ = 0;
    }
    levelInUse_ = level;
    return context_->setPixelFormat(listKind_, chosen_[choice].id);
}

// Maps the stage's quality to a level: below 2 gives 0, 2 gives 1, and 3 or more gives 2, capped
// by the context. Quality 3 with a qualityLimit of 1 ends as level 1. ApplyMode::Later only stores
// the level for a rebuild that the caller makes itself, and an unchanged level costs nothing.
bool GlDisplaySurface::setAntiAliasQuality(int32_t quality, ApplyMode apply) {
    int32_t level = quality < 2 ? 0 : (quality == 2 ? 1 : 2);
    if (context_ && level > context_->qualityLimit)
        level = context_->qualityLimit;
    if (level == antiAliasLevel_)
        return true;
    antiAliasLevel_ = level;
    if (apply == ApplyMode::Now)
        return rebuildFramebuffer(Reselect::Keep, ReleaseFirst::Yes);
    return true;
}

// Chooses if needed, applies the choice, then creates the storage, in that order, because the
// storage depends on the pixel format set by applyConfiguration. The release runs before the lock
// is taken here, as destroyGl does its own locking.
bool GlDisplaySurface::rebuildFramebuffer(Reselect reselect, ReleaseFirst releaseFirst) {
    if (releaseFirst == ReleaseFirst::Yes)
        destroyGl();
    GlStateLocker locker(renderLock_);
    renderLock_.claim(kClaimRebuild, nullptr);
    if (!context_)
        return false;
    // Releasing first forgets the configuration choice: a rebuild that keeps
    // the choice chooses again then, or a new anti-alias level would never
    // be applied.
    if ((reselect == Reselect::Choose || listKind_ < 0) && !chooseConfigurations())
        return false;
    if (!applyConfiguration())
        return false;
    if (context_->createStorage()) {
        context_->makeCurrent();
        return true;
    }
    // A lost context is the one cause reported to the player; other failures show only in the
    // return value.
    if (context_->takeLostFlag())
        reportGpuFailure(player());
    return false;
}

// Brings the display from a bare context to a usable screen. The quality is stored with
// ApplyMode::Later because the rebuild below applies it, and updateConfig must come before that
// rebuild, whose choice reads contextConfig_.
bool GlDisplaySurface::createGl() {
    if (!context_)
        return false;
    setAntiAliasQuality(stageHost_ ? stageHost_->stageQuality() : 0, ApplyMode::Later);
    if (context_->updateConfig(&contextConfig_) & kConfigUnusable)
        return false;
    if (!rebuildFramebuffer(Reselect::Choose, ReleaseFirst::Yes) ||
        !bindScreen(Reconfigure::Yes, nullptr, ViewportMode::Set))
        return false;
    invalidateState();
    // glClear obeys the scissor, so it goes off before the clear or only part of the screen would
    // be filled.
    setScissor(nullptr);
    clear();
    updateSize();
    blitResource_->restore();
    // A context that draws in software steers later automatic choices of
    // the stage's display to the player's own rasterizer.
    noteGlRenderer(glStringOr(GL_RENDERER, nullptr));
    GpuPlayerLink* link = player();
    if (link && link->telemetryEnabled()) {
        const char* vendor = glStringOr(GL_VENDOR, "unknown");
        const char* renderer = glStringOr(GL_RENDERER, "unknown");
        const char* version = glStringOr(GL_VERSION, "unknown");
        const char* language = glStringOr(GL_SHADING_LANGUAGE_VERSION, "unknown");
        const char* metrics[5][2] = {{".platform.gpu.kind", "opengles2"},
                                     {".platform.gpu.vendor", vendor},
                                     {".platform.gpu.renderer", renderer},
                                     {".platform.gpu.version", version},
                                     {".platform.gpu.shadinglanguageversion", language}};
        for (const auto& metric : metrics)
            if (link->telemetryEnabled())
                link->writeTelemetryMetric(metric[0], metric[1]);
    }
    // The listeners' answer becomes the result: false can be returned although the framebuffer
    // already stands.
    return notifyRestore();
}

// Undoes createGl but keeps the context object, so that rebuildFramebuffer can start over on it.
// The lock covers only the first block and is free again when the listeners are told.
void GlDisplaySurface::destroyGl() {
    {
        GlStateLocker locker(renderLock_);
        renderLock_.claim(kClaimRebuild, nullptr);
        // What a Stage3D device left in the state goes with the objects.
        stage3DStateOut_ = 0;
        // Comes after the flag is cleared: makeCurrent would otherwise run restoreAfterStage3D and
        // reset state that is about to go.
        makeCurrent();
        if (blitResource_)
            blitResource_->release();
    }
    notifyRelease();
    releaseRendererResources();
    listKind_ = -1;
    if (context_)
        context_->releaseBuffers();
    invalidateState();
}

// Binds what the 2D frame is drawn into. Through the target, the rect is ignored and
// Reconfigure::Yes passes the display's size on first, so width_ and height_ must be current by
// then. Directly, framebuffer 0 stands for the window and a null rect means the whole display.
bool GlDisplaySurface::bindScreen(Reconfigure reconfigure, const SRECT* rect, ViewportMode viewport) {
    if (drawingThroughTarget_ && screenTarget_) {
        if (reconfigure == Reconfigure::Yes) {
            screenTarget_->setScreenSize(width_, height_);
            if (renderTargetCapable_ && !context_->attachRenderTarget(screenTarget_))
                return false;
        }
        return screenTarget_->bindForDrawing(viewport == ViewportMode::Set ? GlRenderTarget::ViewportMode::Set
                                                                           : GlRenderTarget::ViewportMode::Keep);
    }
    bindFramebuffer(0);
    if (viewport == ViewportMode::Set) {
        if (rect)
            setViewport(*rect, 1.0f);
        else
            setViewportSize(width_, height_, 1.0f);
    }
    return true;
}

void GlDisplaySurface::updateSize() {
    int32_t w = 0, h = 0;
    if (!context_ || !context_->drawableSize(&w, &h))
        return;
    width_ = w;
    height_ = h;
    // Maps pixels with the top row first to clip space, as scale x, scale y, offset x, offset y.
    // At 800 by 600, x = 800 gives 800 * 2/800 - 1 = 1 and y = 0 gives 1, the top edge. An empty
    // drawable keeps the former projection, which avoids a division by zero.
    if (w > 0 && h > 0) {
        projection_[0] = 2.0f / static_cast<float>(w);
        projection_[1] = -2.0f / static_cast<float>(h);
        projection_[2] = -1.0f;
        projection_[3] = 1.0f;
    }
}

// Rebuilds only as far as the change flags demand, then binds, clears and measures again. False
// means that the configuration was unusable or the rebuild failed.
bool GlDisplaySurface::updateWindow(int32_t width, int32_t height) {
    if (!context_)
        return false;
    uint32_t changes = context_->updateConfig(&contextConfig_);
    if (changes & kConfigUnusable)
        return false;
    if (changes) {
        // A size change alone (0x20) leaves m at 0: the choice is kept and nothing is released. A
        // format change, with or without a new size (0x08 or 0x28), chooses again without
        // releasing. Any other flag, such as a new view (0x02), releases everything first.
        uint32_t m = changes & ~static_cast<uint32_t>(kConfigSizeChanged);
        bool release = m != 0 && m != kConfigFormatChanged;
        if (!rebuildFramebuffer(m ? Reselect::Choose : Reselect::Keep, release ? ReleaseFirst::Yes : ReleaseFirst::No))
            return false;
        // True in exactly the cases where release was set, so the listeners told of the release by
        // destroyGl now hear of the restore.
        if (changes != kConfigFormatChanged && changes != kConfigSizeChanged &&
            changes != (kConfigFormatChanged | kConfigSizeChanged)) {
            notifyRestore();
            if (GpuPlayerLink* link = player())
                link->gpuContextRestored();
        }
    }
    // The caller's size is used for this binding; updateSize below replaces it with the drawable's
    // own size when the context can give one.
    if (width > 0 && height > 0) {
        width_ = width;
        height_ = height;
        bindScreen(Reconfigure::Yes, nullptr, ViewportMode::Set);
        invalidateState();
        setScissor(nullptr);
    }
    clear();
    updateSize();
    return true;
}

void GlDisplaySurface::present() {
    if (!contextConfig_.valid || !context_)
        return;
    TelemetrySink* session = telemetry();
    TelemetrySpan span(".rend.screen", session);
    SurfaceRenderScope scope(renderLock_, kActivityPresent, this);
    // A present that follows this display's own present finds the GL state
    // as it left it.
    bool sameClaim = scope.previousActivity() == kActivityPresent && scope.previousHolder() == this;
    // A failure here or in the resolve leaves before the swap, so the window is not presented.
    if (!makeCurrent() || !bindScreen(Reconfigure::No, nullptr, ViewportMode::Set))
        return;
    if (drawingThroughTarget_ && screenTarget_ && !screenTarget_->resolve(nullptr))
        return;
    // Runs after bindScreen without undoing it, because resetGlState touches neither the
    // framebuffer binding nor the viewport.
    if (!sameClaim)
        resetGlState();
    beginFrame();
    composeFrame();
    drainGlErrors(player());
    {
        // The inner span ends with this block, so it times the swap alone while the outer one
        // times the whole present.
        TelemetrySpan swap(".rend.gl.swap", session);
        context_->present();
    }
    // The present copied through other bindings: the cache is stale.
    invalidateState();
}

// Yields the API name, renderer and version separated by commas. When the context can't be made
// current, out still holds the leading "OpenGLES2," although the result is false.
bool GlDisplaySurface::describeGpu(std::string* out) {
    out->assign("OpenGLES2,");
    SurfaceRenderScope scope(renderLock_, kActivityDisplayInfo, nullptr);
    if (!makeCurrent())
        return false;
    out->append(glStringOr(GL_RENDERER, ""));
    out->append(",");
    out->append(glStringOr(GL_VERSION, ""));
    return true;
}

}  // namespace tuvo
