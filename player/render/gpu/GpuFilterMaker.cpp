/*
 * Turns the plain doubles of a filter record into bounded parameters and builds the GPU filter for
 * them. Numbers bound for integers are clamped first, NaN going to the lower bound, because
 * casting an out-of-range double to an integer is undefined in C++. The five shadow kinds share
 * one parameter builder; the other kinds are filled in by make() itself. A displacement filter
 * gets a bare pointer to a texture view the maker owns, so release() may run only once that filter
 * has been applied.
 */
#include "player/render/gpu/GpuFilterMaker.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "player/base/FilterRecord.h"
#include "player/base/PixelStore.h"
#include "player/render/gpu/GpuConvolutionFilter.h"
#include "player/render/gpu/GpuDisplacementMapFilter.h"
#include "player/render/gpu/GpuFilter.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuShadowFilter.h"
#include "player/render/gpu/GpuTexture.h"

namespace tuvo {

namespace {

// A value held within [lo, hi]; NaN counts as lo.
double within(double v, double lo, double hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

// Cuts toward zero after the clamp: within 0 to 15, 2.9 gives 2, -3 gives 0 and NaN gives 0.
int32_t intWithin(double v, int32_t lo, int32_t hi) { return static_cast<int32_t>(within(v, lo, hi)); }

// 0xAARRGGBB of a colour value (0xRRGGBB) and an alpha from 0 to 1.
uint32_t argbOf(double color, double alpha) {
    // Clamped to 32 bits, then masked to 24, so high bits are dropped and not saturated: 0x1FF0000
    // becomes 0xFF0000, and a negative colour becomes 0.
    uint32_t rgb = static_cast<uint32_t>(static_cast<int64_t>(within(color, 0, 4294967295.0))) & 0xffffffu;
    // Alpha rounds to the nearest byte: 0.5 * 255 = 127.5 becomes 128, 0x80 in the top byte.
    return static_cast<uint32_t>(std::lround(within(alpha, 0, 1) * 255)) << 24 | rgb;
}

// The shadow family's values from the record, in each class's order.
ShadowParameters shadowOf(const FilterRecord& r) {
    ShadowParameters p;
    const double* v = r.values;
    // Bevel types and gradient types: 0 inner, 1 outer, 2 full.
    auto setType = [&](double type) {
        // Type 1 (outer) leaves both flags false; inner and fullBevel are never set together here.
        int32_t t = intWithin(type, 0, 2);
        p.inner = t == 0;
        p.fullBevel = t == 2;
    };
    // Glow has no angle among its values, so it ends up with the 0 set here.
    double angle = 0, strength = 1;
    switch (r.kind) {
        case FilterKind::DropShadow:
            p.kind = ShadowKind::DropShadow;
            p.distance = within(v[0], -1e6, 1e6), angle = v[1];
            p.color = argbOf(v[2], v[3]);
            p.blurX = v[4], p.blurY = v[5], strength = v[6], p.quality = intWithin(v[7], 0, 15);
            p.inner = v[8] != 0, p.knockout = v[9] != 0, p.compositeSource = v[10] == 0;
            break;
        case FilterKind::Glow:
            p.kind = ShadowKind::Glow;
            p.distance = 0;
            p.color = argbOf(v[0], v[1]);
            p.blurX = v[2], p.blurY = v[3], strength = v[4], p.quality = intWithin(v[5], 0, 15);
            p.inner = v[6] != 0, p.knockout = v[7] != 0;
            break;
        case FilterKind::Bevel:
            p.kind = ShadowKind::Bevel;
            p.distance = within(v[0], -1e6, 1e6), angle = v[1];
            p.color = argbOf(v[2], v[3]);
            p.secondColor = argbOf(v[4], v[5]);
            p.blurX = v[6], p.blurY = v[7], strength = v[8], p.quality = intWithin(v[9], 0, 15);
            setType(v[10]);
            p.knockout = v[11] != 0;
            break;
        // Both gradient kinds end here. Values 2 to 4 are not read: colours, alphas and ratios
        // come from the record's lists.
        default: {
            p.kind = r.kind == FilterKind::GradientGlow ? ShadowKind::GradientGlow : ShadowKind::GradientBevel;
            p.distance = within(v[0], -1e6, 1e6), angle = v[1];
            const std::vector<double>& colors = r.lists[0];
            const std::vector<double>& alphas = r.lists[1];
            const std::vector<double>& ratios = r.lists[2];
            // The shortest list decides, capped at 16, so the loop reads no list past its end: 5
            // colours, 4 alphas and 5 ratios give 4 entries, and an empty list gives none.
            size_t n = std::min({colors.size(), alphas.size(), ratios.size(), size_t{16}});
            for (size_t i = 0; i < n; ++i) {
                p.colors.push_back(argbOf(colors[i], alphas[i]));
                p.ratios.push_back(static_cast<uint8_t>(intWithin(ratios[i], 0, 255)));
            }
            p.blurX = v[5], p.blurY = v[6], strength = v[7], p.quality = intWithin(v[8], 0, 15);
            setType(v[9]);
            p.knockout = v[10] != 0;
            break;
        }
    }
    // The cases above copy the blur sizes raw; this one clamp serves them all.
    p.blurX = within(p.blurX, 0, 255);
    p.blurY = within(p.blurY, 0, 255);
    p.angle = degreesToRadians(angle);
    // 8.8 fixed point: a strength of 1.5 becomes 384, and the largest, 255, becomes 65280.
    p.strength = intWithin(std::lround(within(strength, 0, 255) * 256), 0, 65280);
    return p;
}

}  // namespace

GpuFilterMaker::GpuFilterMaker(GpuRenderer* renderer) : renderer_(renderer) {}

GpuFilterMaker::~GpuFilterMaker() { release(); }

// Views go first, since they were built on the textures. A second call finds both lists empty and
// does nothing. With maps left, the renderer must still exist, which holds for the destructor too.
void GpuFilterMaker::release() {
    views_.clear();
    for (auto& map : maps_)
        map->release(renderer_, GlNameRelease::Delete);
    maps_.clear();
}

std::unique_ptr<GpuFilter> GpuFilterMaker::make(const FilterRecord& r) {
    const double* v = r.values;
    switch (r.kind) {
        case FilterKind::Blur:
            return std::make_unique<GpuBlurFilter>(renderer_, within(v[0], 0, 255), within(v[1], 0, 255),
                                                   intWithin(v[2], 0, 15));
        case FilterKind::DropShadow:
        case FilterKind::Glow:
        case FilterKind::Bevel:
        case FilterKind::GradientGlow:
        case FilterKind::GradientBevel:
            return std::make_unique<GpuShadowFilter>(renderer_, shadowOf(r));
        case FilterKind::ColorMatrix: {
            if (r.lists[0].size() < 20)
                return nullptr;
            // A NaN or infinite entry becomes 0, so it cannot spread through the products of the
            // matrix.
            float m[20];
            for (int i = 0; i < 20; ++i)
                m[i] = static_cast<float>(std::isfinite(r.lists[0][i]) ? r.lists[0][i] : 0);
            return std::make_unique<GpuColorMatrixFilter>(renderer_, m);
        }
        case FilterKind::Convolution: {
            ConvolutionParameters p;
            p.matrixX = intWithin(v[0], 0, 15);
            p.matrixY = intWithin(v[1], 0, 15);
            for (double k : r.lists[0])
                p.matrix.push_back(static_cast<float>(std::isfinite(k) ? k : 0));
            // Values that are not finite fall back to neutral ones, divisor 1 and bias 0.
            p.divisor = static_cast<float>(std::isfinite(v[3]) ? v[3] : 1);
            p.bias = static_cast<float>(std::isfinite(v[4]) ? v[4] : 0);
            p.preserveAlpha = v[5] != 0;
            p.clamp = v[6] != 0;
            p.color = argbOf(v[7], v[8]);
            return std::make_unique<GpuConvolutionFilter>(renderer_, std::move(p));
        }
        case FilterKind::DisplacementMap: {
            DisplacementParameters p;
            // The limit of 2^28 lies well inside int32, so a few such coordinates can be added
            // without overflow.
            p.mapPointX = intWithin(v[1], -(1 << 28), 1 << 28);
            p.mapPointY = intWithin(r.pointY, -(1 << 28), 1 << 28);
            p.componentX = intWithin(v[2], -1, 255);
            p.componentY = intWithin(v[3], -1, 255);
            p.scaleX = static_cast<float>(within(v[4], -65535, 65535));
            p.scaleY = static_cast<float>(within(v[5], -65535, 65535));
            p.mode = static_cast<DisplacementMode>(intWithin(v[6], 0, 3));
            p.color = argbOf(v[7], v[8]);
            PixelStore* map = r.map();
            // Without a usable map the filter is still made, with the map fields left as
            // DisplacementParameters sets them.
            if (map && map->isValid() && map->width() > 0 && map->height() > 0) {
                // The map's premultiplied B, G, R, A rows as they are.
                auto texture = std::unique_ptr<GpuTexture>(renderer_->createTexture(this));
                int32_t w = map->width(), h = map->height();
                size_t rowBytes = 0;
                // topDownRows is given scratch to place rows in, so scratch has to live until the
                // deviation scan below has read them.
                std::unique_ptr<uint8_t[]> scratch;
                const uint8_t* rows = topDownRows(*map, scratch, rowBytes);
                if (rows && texture->allocate(renderer_, w, h, kTexelBgraPremultiplied) &&
                    texture->upload(renderer_, 0, 0, w, h, rows, static_cast<int32_t>(rowBytes),
                                    kTexelBgraPremultiplied, nullptr)) {
                    uint32_t flags = renderer_->formatNeedsSwizzle(kTexelBgraPremultiplied) ? kSourceRedBlueSwapped : 0u;
                    views_.push_back(std::make_unique<GpuTextureView>(texture.get(), flags));
                    p.map = views_.back().get();
                    p.mapWidth = w;
                    p.mapHeight = h;
                    p.mapHasAlpha = map->transparent();
                    // Moving the unique_ptr leaves the texture at its address, so the pointer
                    // given to the view stays good.
                    maps_.push_back(std::move(texture));
                    // The largest deviation from the middle of each chosen
                    // channel: how far the colour mode reaches.
                    auto byteOf = [](int32_t code) {
                        // Channel code to byte offset in a B, G, R, A texel: 1 is red at 2, 2
                        // green at 1, 4 blue at 0, 8 alpha at 3. Other codes give -1 and the scan
                        // skips that axis.
                        return code == 1 ? 2 : code == 2 ? 1 : code == 4 ? 0 : code == 8 ? 3 : -1;
                    };
                    int bx = byteOf(p.componentX), by = byteOf(p.componentY);
                    for (int32_t y = 0; y < h; ++y) {
                        const uint8_t* row = rows + static_cast<size_t>(y) * rowBytes;
                        for (int32_t x = 0; x < w; ++x) {
                            // Byte 0 lies 128 from the middle and byte 255 lies 127, so one texel
                            // contributes at most 128.
                            if (bx >= 0)
                                p.maxDeviationX = std::max(p.maxDeviationX, std::abs(row[x * 4 + bx] - 128));
                            if (by >= 0)
                                p.maxDeviationY = std::max(p.maxDeviationY, std::abs(row[x * 4 + by] - 128));
                        }
                    }
                } else {
                    // This texture never reaches maps_, where release() would find it, so its GL
                    // names go back here.
                    texture->release(renderer_, GlNameRelease::Delete);
                }
            }
            return std::make_unique<GpuDisplacementMapFilter>(renderer_, p);
        }
        case FilterKind::Shader:
            break;
    }
    return nullptr;
}

}  // namespace tuvo
