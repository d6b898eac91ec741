#include "player/render/gpu/DeviceTextCache.h"

#include <algorithm>
#include <cmath>

#include "player/base/ColorTransform.h"
#include "player/base/RenderState.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuTexture.h"
#include "player/render/gpu/GpuTextureSource.h"

namespace tuvo {

namespace {

// The pen's sub-pixel phase a run is kept for, in 1/64 pixels: glyphs land
// on whole pixels from the pen's exact position, so runs of one phase draw
// alike wherever they are.
constexpr double kPhaseSteps = 64;

// Font records no entry uses are dropped past this many.
constexpr size_t kKeptFonts = 64;

}  // namespace

// One run's coverage in a texture: its font, its text and phase, and the
// window of the run it holds.
class DeviceTextCache::Entry final : public GpuTextureSource {
public:
    const DeviceFontRecord* font = nullptr;
    std::u16string text;
    int32_t phase = 0;
    // Whether the window is less than the run's box (bounds or the scratch
    // surface cut it); the pen's place inside the window (whole pixels
    // from its left and top) then identifies the window.
    bool clipped = false;
    int32_t clipX = 0, clipY = 0;
    // The pen's whole pixel and the baseline inside the texture.
    int32_t originX = 0, originY = 0;
    int32_t textureWidth = 0, textureHeight = 0;
    std::unique_ptr<GpuTexture> texture;
    GpuRenderer* owner = nullptr;

    ~Entry() override {
        if (texture)
            texture->release(owner, releaseFor(owner));
    }
    bool bind(GpuRenderer* renderer, int32_t unit, int32_t, int32_t) override {
        return texture && texture->isValid() && texture->bind(renderer, unit, kFilterNearest);
    }
    void unbind(GpuRenderer* renderer, int32_t unit) override {
        if (texture)
            texture->unbind(renderer, unit);
    }
    void release(GpuRenderer* renderer, GlNameRelease names) override {
        if (texture)
            texture->release(renderer, names);
    }
    int32_t width() const override { return texture ? texture->width() : textureWidth; }
    int32_t height() const override { return texture ? texture->height() : textureHeight; }
    uint32_t sourceFlags() const override { return kSourceTranslucent; }
};

class DeviceTextCache::Holder final : public GpuTextureHolder {
public:
    explicit Holder(DeviceTextCache* cache) : cache_(cache) {}
    void releaseTexture(GpuRenderer* renderer) override { cache_->releaseTexture(renderer); }

private:
    DeviceTextCache* cache_;
};

DeviceTextCache::DeviceTextCache(GpuRenderer* renderer)
    : renderer_(renderer), holder_(std::make_unique<Holder>(this)) {
    if (renderer_)
        renderer_->registerTexture(holder_.get());
}

DeviceTextCache::~DeviceTextCache() {
    releaseTexture(renderer_);
    if (renderer_)
        renderer_->unregisterTexture(holder_.get());
}

void DeviceTextCache::releaseTexture(GpuRenderer* renderer) {
    for (std::unique_ptr<Entry>& e : entries_)
        e->owner = renderer;
    entries_.clear();
    totalArea_ = 0;
    fonts_.clear();
    if (!renderer)
        renderer_ = nullptr;
}

const DeviceFontRecord* DeviceTextCache::fontRecord(const DeviceFontRecord& font) {
    for (const std::unique_ptr<DeviceFontRecord>& f : fonts_)
        if (*f == font)
            return f.get();
    if (fonts_.size() >= kKeptFonts) {
        auto unused = [this](const std::unique_ptr<DeviceFontRecord>& f) {
            return std::none_of(entries_.begin(), entries_.end(),
                                [&](const std::unique_ptr<Entry>& e) { return e->font == f.get(); });
        };
        fonts_.erase(std::remove_if(fonts_.begin(), fonts_.end(), unused), fonts_.end());
    }
    fonts_.push_back(std::make_unique<DeviceFontRecord>(font));
    return fonts_.back().get();
}

void DeviceTextCache::releaseEntry(EntryList::iterator entry) {
    totalArea_ -= int64_t{(*entry)->textureWidth} * (*entry)->textureHeight;
    (*entry)->owner = renderer_;
    entries_.erase(entry);
}

bool DeviceTextCache::draw(DeviceTextRunRenderer& runs, int32_t scratchWidth, int32_t scratchHeight, double x,
                           int32_t y, const char16_t* text, int32_t length, uint32_t color,
                           const SCXFORM& colorTransform, const SRECT& clip, const SRECT& bounds) {
    if (!renderer_ || scratchWidth < 1 || scratchHeight < 1 || !text || length <= 0 || !std::isfinite(x) ||
        std::fabs(x) > 0x3FFFFFFF || bounds.isEmpty() || clip.isEmpty())
        return false;
    DeviceFontRecord current = runs.currentFont();
    const DeviceFontRecord* font = fontRecord(current);
    // The run's box: its advance and a quarter of its line height past it
    // for slanted and overhanging glyphs, an eighth of it before the pen
    // (negative bearings), from the ascent to eight rows below the descent.
    double whole = std::floor(x);
    auto pen = int32_t(whole);
    int32_t phase = int32_t(std::lround((x - whole) * kPhaseSteps));
    if (phase == int32_t(kPhaseSteps)) {
        pen += 1;
        phase = 0;
    }
    int32_t lineHeight = std::max(current.ascent, 0) + std::max(current.descent, 0);
    double advance = runs.measureRun(text, length);
    if (!std::isfinite(advance) || advance < 0 || advance > 0x3FFFFFFF)
        return false;
    int64_t left = int64_t{pen} - (lineHeight >> 3);
    int64_t right = int64_t{pen} + int64_t(advance) + (lineHeight >> 2) + 1;
    int64_t top = int64_t{y} - std::max(current.ascent, 0);
    int64_t bottom = top + lineHeight + 8;
    int64_t wl = std::max<int64_t>(left, bounds.xmin), wr = std::min<int64_t>(right, bounds.xmax);
    int64_t wt = std::max<int64_t>(top, bounds.ymin), wb = std::min<int64_t>(bottom, bounds.ymax);
    if (wl >= wr || wt >= wb)
        return false;
    // A run larger than the scratch surface keeps the window of it that
    // fits, from the window's corner.
    wr = std::min(wr, wl + scratchWidth);
    wb = std::min(wb, wt + scratchHeight);
    bool clipped = wl != left || wr != right || wt != top || wb != bottom;
    auto windowWidth = int32_t(wr - wl), windowHeight = int32_t(wb - wt);
    auto originX = int32_t(pen - wl), originY = int32_t(y - wt);
    uint32_t tint = colorTransform.applyToArgb(color);

    std::u16string copy(text, size_t(length));
    for (auto e = entries_.begin(); e != entries_.end(); ++e) {
        Entry& entry = **e;
        if (entry.font != font || entry.phase != phase || entry.text != copy)
            continue;
        bool reusable = entry.clipped == clipped &&
                        (!clipped || (entry.clipX == originX && entry.clipY == originY &&
                                      entry.textureWidth == windowWidth && entry.textureHeight == windowHeight));
        if (reusable && entry.texture && entry.texture->isValid()) {
            entries_.splice(entries_.begin(), entries_, e);
            SRECT at{pen - entry.originX, pen - entry.originX + entry.textureWidth, y - entry.originY,
                     y - entry.originY + entry.textureHeight};
            drawEntry(entry, at, tint, clip);
            return true;
        }
        // Lost with the context, or another window of the run.
        releaseEntry(e);
        break;
    }

    int64_t area = int64_t{windowWidth} * windowHeight;
    while (!entries_.empty() && int64_t{scratchWidth} * scratchHeight < area + totalArea_)
        releaseEntry(std::prev(entries_.end()));

    // The run in opaque white over a clear window: every colour byte of a
    // pixel is then its coverage.
    scratch_.assign(size_t(area), 0);
    runs.renderRun(text, length, 0xFFFFFFFF, double(originX) + phase / kPhaseSteps, originY, scratch_.data(),
                   windowWidth, windowHeight, windowWidth);
    rendered_ += 1;
    coverage_.resize(size_t(area));
    for (size_t i = 0; i < size_t(area); ++i)
        coverage_[i] = uint8_t(scratch_[i] >> 8);

    auto entry = std::make_unique<Entry>();
    entry->owner = renderer_;
    entry->texture.reset(renderer_->createTexture(this));
    if (!entry->texture->allocate(renderer_, windowWidth, windowHeight, kTexelAlpha8) ||
        !entry->texture->upload(renderer_, 0, 0, windowWidth, windowHeight, coverage_.data(), windowWidth,
                                kTexelAlpha8, nullptr))
        return false;
    entry->font = font;
    entry->text = std::move(copy);
    entry->phase = phase;
    entry->clipped = clipped;
    entry->clipX = clipped ? originX : 0;
    entry->clipY = clipped ? originY : 0;
    entry->originX = originX;
    entry->originY = originY;
    entry->textureWidth = windowWidth;
    entry->textureHeight = windowHeight;
    entries_.push_front(std::move(entry));
    totalArea_ += area;
    SRECT at{int32_t(wl), int32_t(wr), int32_t(wt), int32_t(wb)};
    drawEntry(*entries_.front(), at, tint, clip);
    return true;
}

void DeviceTextCache::drawEntry(Entry& entry, const SRECT& destination, uint32_t color, const SRECT& clip) {
    int32_t x0 = std::max(destination.xmin, clip.xmin), x1 = std::min(destination.xmax, clip.xmax);
    int32_t y0 = std::max(destination.ymin, clip.ymin), y1 = std::min(destination.ymax, clip.ymax);
    if (x0 >= x1 || y0 >= y1 || (color >> 24) == 0)
        return;
    float positions[8] = {float(x0), float(y0), float(x1), float(y0), float(x1), float(y1), float(x0), float(y1)};
    float u0 = float(x0 - destination.xmin), u1 = float(x1 - destination.xmin);
    float v0 = float(y0 - destination.ymin), v1 = float(y1 - destination.ymin);
    // Rows went up top first: texel row 0 is the quad's top.
    float texels[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
    uint32_t colors[4] = {color, color, color, color};
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    RenderState state;
    int32_t factor = renderer_->antiAliasFactor();
    state.matrix = SMATRIX{factor * kFixedOne, 0, 0, factor * kFixedOne, 0, 0, kMatrixFixed};
    state.colorTransform.setIdentity();
    renderer_->flushBatch();
    if (renderer_->beginVertexColorPaint(state, &entry))
        renderer_->drawColoredTriangles(positions, texels, colors, indices, 6);
}

}  // namespace tuvo
