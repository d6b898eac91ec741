// The bitmap filter classes: one class per script filter class, each over
// the native record of its parameters (FilterRecord), with the class's
// identification numbers, its bounds, and its application from a source
// picture to a destination picture in horizontal bands, the calling thread
// taking the last band and idle background threads the others (task kind
// 2). A band's result never depends on how the rows were cut: a filter
// whose pixels depend on their neighbours computes each band from a window
// of the source wide enough to hold everything the band reads, so the
// banded result is byte for byte the one-thread result.
// Pictures are premultiplied 32-bit pixels (alpha in the top byte), rows
// top-down, `width` pixels a row.
#pragma once

#include <cstdint>
#include <memory>

#include "player/base/FilterRecord.h"
#include "player/base/geom/SRECT.h"
#include "player/display/FilterPixels.h"
#include "player/display/FilterSurface.h"
#include "player/display/PixelBandPool.h"

namespace tuvo {

class BackgroundThreadPool;
class BitmapFilter;

// Factor from the filter's parameter units to surface pixels.
struct FilterScale {
    double sx = 1;
    double sy = 1;
};

// What one background thread receives for one band.
struct FilterBandTask {
    const BitmapFilter* filter = nullptr;
    const FilterSurface* source = nullptr;
    SRECT sourceRect{};
    FilterSurface* destination = nullptr;
    SRECT destinationRect{};
    SRECT objectBounds{};
    const FilterScale* scale = nullptr;
    // The displacement map's map, a shader's bordered source; else none.
    const FilterSurface* extra = nullptr;
    SRECT band{};
    bool result = false;
};

// A destination rectangle covering more pixels than this may be cut into
// bands.
constexpr int64_t kFilterBandMinPixels = 4000;
// At most this many background threads help one apply; the pool's last
// thread is never claimed.
constexpr int32_t kMaxFilterBandWorkers = 15;

class BitmapFilter {
public:
    explicit BitmapFilter(const FilterRecord& parameters);
    virtual ~BitmapFilter();
    BitmapFilter(const BitmapFilter&) = delete;
    BitmapFilter& operator=(const BitmapFilter&) = delete;

    // The kind number of the legacy-script class (0 for the shader).
    virtual int32_t legacyKind() const = 0;
    // The filter id of the SWF filter-list record (the shader's is 10).
    virtual uint8_t swfFilterId() const = 0;

    // The area the filter draws when applied to `rect`: rect grown by the
    // filter's reach at `scale`, the growth multiplied by unitsPerPixel.
    // False when the result would leave 32-bit coordinates.
    virtual bool bounds(const SRECT& objectBounds, const SRECT& rect, SRECT& out, int32_t unitsPerPixel,
                        const FilterScale& scale) const;

    // Writes the filtered image of the source rectangle into the
    // destination rectangle. The source rectangle holds the object with
    // the filter's reach around it (as pictures here do); the destination
    // rectangle is cut to its surface and the source trimmed alike.
    // Source and destination may be the same surface. False when a
    // surface is missing or the filter has no definition here (a shader
    // filter without a kernel); true otherwise, also when nothing had to
    // be drawn. The second form says which pool to take bands to (null:
    // one thread) and reports how many bands ran.
    bool apply(const FilterSurface* source, const SRECT& sourceRect, FilterSurface* destination,
               const SRECT& destinationRect, const SRECT& objectBounds, const FilterScale& scale) const;
    bool apply(const FilterSurface* source, const SRECT& sourceRect, FilterSurface* destination,
               const SRECT& destinationRect, const SRECT& objectBounds, const FilterScale& scale,
               BackgroundThreadPool* pool, int32_t* bandsRun = nullptr) const;

    // Filters the rows of task.band (destination coordinates) from the
    // task's source; run concurrently for disjoint bands.
    virtual bool applyBand(const FilterBandTask& task) const;

    // A new filter of the same class with equal parameters (a shader
    // filter's kernel is not carried).
    virtual std::unique_ptr<BitmapFilter> clone() const;
    // Same filter id and every parameter equal (a NaN never equals).
    virtual bool equals(const BitmapFilter& other) const;

    const FilterRecord& parameters() const { return parameters_; }

protected:
    FilterRecord parameters_;
};

class DropShadowBitmapFilter : public BitmapFilter {
public:
    using BitmapFilter::BitmapFilter;
    int32_t legacyKind() const override { return 28; }
    uint8_t swfFilterId() const override { return 0; }
};

class GlowBitmapFilter : public DropShadowBitmapFilter {
public:
    using DropShadowBitmapFilter::DropShadowBitmapFilter;
    int32_t legacyKind() const override { return 30; }
    uint8_t swfFilterId() const override { return 2; }
};

class BevelBitmapFilter : public DropShadowBitmapFilter {
public:
    using DropShadowBitmapFilter::DropShadowBitmapFilter;
    int32_t legacyKind() const override { return 31; }
    uint8_t swfFilterId() const override { return 3; }
};

// The gradient glow and the gradient bevel: one class in two forms, told
// apart by the record's kind.
class GradientBitmapFilter : public DropShadowBitmapFilter {
public:
    using DropShadowBitmapFilter::DropShadowBitmapFilter;
    bool bevelForm() const { return parameters_.kind == FilterKind::GradientBevel; }
    int32_t legacyKind() const override { return bevelForm() ? 33 : 32; }
    uint8_t swfFilterId() const override { return bevelForm() ? 7 : 4; }
};

class BlurBitmapFilter : public BitmapFilter {
public:
    using BitmapFilter::BitmapFilter;
    int32_t legacyKind() const override { return 29; }
    uint8_t swfFilterId() const override { return 1; }
};

class ConvolutionBitmapFilter : public BitmapFilter {
public:
    using BitmapFilter::BitmapFilter;
    int32_t legacyKind() const override { return 34; }
    uint8_t swfFilterId() const override { return 5; }
};

class ColorMatrixBitmapFilter : public BitmapFilter {
public:
    using BitmapFilter::BitmapFilter;
    int32_t legacyKind() const override { return 35; }
    uint8_t swfFilterId() const override { return 6; }
};

class DisplacementMapBitmapFilter : public BitmapFilter {
public:
    using BitmapFilter::BitmapFilter;
    int32_t legacyKind() const override { return 36; }
    uint8_t swfFilterId() const override { return 8; }
    bool applyBand(const FilterBandTask& task) const override;
};

// Runs its kernel over the picture; without one it draws nothing, while its
// extension still grows the bounds.
class ShaderBitmapFilter : public BitmapFilter {
public:
    using BitmapFilter::BitmapFilter;
    int32_t legacyKind() const override { return 0; }
    uint8_t swfFilterId() const override { return 10; }
    bool applyBand(const FilterBandTask& task) const override;
    std::unique_ptr<BitmapFilter> clone() const override;
};

// The filter object of a record's kind.
std::unique_ptr<BitmapFilter> makeBitmapFilter(const FilterRecord& parameters);

}  // namespace tuvo
