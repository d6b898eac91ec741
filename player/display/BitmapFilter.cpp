/*
 * Runs a filter record over a rectangle of pixels, cutting the work into horizontal bands when the
 * area and idle threads allow it. apply clips both rectangles, scales the record, copies the
 * source pixels aside and fills one FilterBandTask per band; runFilterBandTask or the calling
 * thread then enters the virtual applyBand, which writes its rows straight into the destination.
 * The bands share the source copy and write disjoint rows, so they need no lock. The tasks and
 * buffers are locals of apply, which therefore waits for each posted band before it returns.
 */
#include "player/display/BitmapFilter.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "player/base/BackgroundThreadPool.h"
#include "player/display/FilterKernels.h"
#include "player/image/ShaderKernel.h"

namespace tuvo {

namespace {

// Entry point on a background thread for a posted band. The outcome is left in the task, where
// apply reads it only after waitDone.
void runFilterBandTask(void* data) {
    auto* task = static_cast<FilterBandTask*>(data);
    task->result = task->filter->applyBand(*task);
}

// Shared by all filters of the process, so the band handler is registered once, before the first
// band is posted, even when several threads apply filters at the same time.
std::once_flag gFilterHandlerOnce;

SRECT surfaceRect(const FilterSurface& s) { return {0, s.width, 0, s.height}; }

// `to` cut by the amounts `from` lost when it became `clipped`, in
// proportion when the two differ in size.
SRECT mapClip(const SRECT& from, const SRECT& clipped, const SRECT& to) {
    // Lost and side lengths are multiplied in 64 bits before the division, which drops the
    // remainder. With a `from` 100 wide that lost 10 on the left and a `to` 50 wide, the left edge
    // moves by 10 * 50 / 100 = 5; with equal sizes the cut is exact. A side of no length gives no
    // cut instead of a division by zero.
    auto cut = [](int64_t lost, int64_t fromSide, int64_t toSide) {
        return fromSide > 0 ? lost * toSide / fromSide : 0;
    };
    int64_t fw = int64_t(from.xmax) - from.xmin, fh = int64_t(from.ymax) - from.ymin;
    int64_t tw = int64_t(to.xmax) - to.xmin, th = int64_t(to.ymax) - to.ymin;
    SRECT r;
    r.xmin = int32_t(to.xmin + cut(int64_t(clipped.xmin) - from.xmin, fw, tw));
    r.xmax = int32_t(to.xmax - cut(int64_t(from.xmax) - clipped.xmax, fw, tw));
    r.ymin = int32_t(to.ymin + cut(int64_t(clipped.ymin) - from.ymin, fh, th));
    r.ymax = int32_t(to.ymax - cut(int64_t(from.ymax) - clipped.ymax, fh, th));
    return r;
}

bool properRect(const SRECT& r) { return !r.isEmpty() && r.xmin < r.xmax && r.ymin < r.ymax; }

SRECT intersected(const SRECT& a, const SRECT& b) {
    SRECT r{std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin), std::min(a.ymax, b.ymax)};
    // Rectangles that only touch or lie apart give edges that meet or cross; these become the one
    // empty value, so callers need test isEmpty alone.
    return properRect(r) ? r : SRECT::empty();
}

// The record as the filter runs it at a scale.
FilterRecord scaledRecord(const FilterRecord& record, const FilterScale& scale) {
    // At unit scale the record is passed through untouched. Otherwise it travels as a list of one,
    // and front() relies on one record coming back.
    if (scale.sx == 1 && scale.sy == 1)
        return record;
    return filtersAtScale(FilterList{record}, scale.sx, scale.sy).front();
}

// How many rows a band should hold at least: a band thinner than the rows
// its window adds on each side would spend more on the window than on
// itself.
int32_t leastBandRows(const FilterRecord& record) {
    FilterDependency d;
    if (!filterDependency(FilterList{record}, d))
        return 1;
    // A window adds y rows above and y below the band, hence twice y: with y = 10 and a minHeight
    // of 5 a band should hold 20 rows. The 1 keeps the result usable as a divisor in apply.
    return std::max({1, 2 * d.y, d.minHeight});
}

void copyRows(const uint32_t* from, int32_t fromStride, uint32_t* to, int32_t toStride, int32_t width,
              int32_t rows) {
    // Strides count pixels, not bytes, and the offsets are formed in size_t so that large pictures
    // don't overflow 32-bit arithmetic. The two areas must not overlap.
    for (int32_t y = 0; y < rows; ++y)
        std::copy_n(from + size_t(y) * size_t(fromStride), width, to + size_t(y) * size_t(toStride));
}

}  // namespace

BitmapFilter::BitmapFilter(const FilterRecord& parameters) : parameters_(parameters) {}

BitmapFilter::~BitmapFilter() = default;

bool BitmapFilter::bounds(const SRECT& objectBounds, const SRECT& rect, SRECT& out, int32_t unitsPerPixel,
                          const FilterScale& scale) const {
    (void)objectBounds;
    out = rect;
    if (rect.isEmpty())
        return true;
    FilterReach r = filterReach(scaledRecord(parameters_, scale));
    int64_t u = unitsPerPixel;
    // Computed in 64 bits so that overflow can be seen before narrowing. With a left reach of 4
    // and 20 units per pixel, an xmin of 100 becomes 100 - 4 * 20 = 20. When a side doesn't fit,
    // `out` still holds the ungrown rectangle.
    int64_t grown[4] = {int64_t(rect.xmin) - r.left * u, int64_t(rect.xmax) + r.right * u,
                        int64_t(rect.ymin) - r.top * u, int64_t(rect.ymax) + r.bottom * u};
    for (int64_t v : grown)
        if (v < INT32_MIN || v > INT32_MAX)
            return false;
    out = {int32_t(grown[0]), int32_t(grown[1]), int32_t(grown[2]), int32_t(grown[3])};
    return true;
}

bool BitmapFilter::apply(const FilterSurface* source, const SRECT& sourceRect, FilterSurface* destination,
                         const SRECT& destinationRect, const SRECT& objectBounds, const FilterScale& scale) const {
    return apply(source, sourceRect, destination, destinationRect, objectBounds, scale, pixelBandPool());
}

bool BitmapFilter::apply(const FilterSurface* source, const SRECT& sourceRect, FilterSurface* destination,
                         const SRECT& destinationRect, const SRECT& objectBounds, const FilterScale& scale,
                         BackgroundThreadPool* pool, int32_t* bandsRun) const {
    // Cleared first, so each early return below reports that no band ran.
    if (bandsRun)
        *bandsRun = 0;
    if (!source || !destination || !source->pixels || !destination->pixels)
        return false;
    if (!filterRunsOnPictures(parameters_))
        return false;
    if (!properRect(sourceRect) || !properRect(destinationRect))
        return true;
    // The destination cut to its surface, the source trimmed alike, then
    // the source cut to its own surface and the destination trimmed back.
    SRECT d = intersected(destinationRect, surfaceRect(*destination));
    if (d.isEmpty())
        return true;
    SRECT s = mapClip(destinationRect, d, sourceRect);
    SRECT sc = intersected(s, surfaceRect(*source));
    if (sc.isEmpty())
        return true;
    // Example: destination x -10..90 on a surface 100 wide, source x 0..100 on a surface 95 wide.
    // The destination becomes 0..90, the source follows to 10..100 and is cut to 10..95, and the
    // destination is trimmed back to 0..85, so both are 85 wide.
    d = mapClip(s, sc, d);
    // Pixels are carried over one to one, never stretched: when the rectangles differ in size, the
    // smaller width and height count and the destination is shortened to them.
    const int32_t w = std::min(sc.xmax - sc.xmin, d.xmax - d.xmin), h = std::min(sc.ymax - sc.ymin, d.ymax - d.ymin);
    if (w <= 0 || h <= 0)
        return true;
    d.xmax = d.xmin + w;
    d.ymax = d.ymin + h;
    const FilterRecord record = scaledRecord(parameters_, scale);
    const FilterScale unit;

    int64_t pixels = int64_t(w) * h;
    BackgroundThread* workers[kMaxFilterBandWorkers];
    int32_t n = 0;
    // The limit is exclusive: 80 by 50 pixels, exactly 4000, stay on one thread. A displacement
    // map may be banded at any size. Its preparation runs here on the calling thread, ahead of
    // every band.
    bool banded = record.kind == FilterKind::DisplacementMap || pixels > kFilterBandMinPixels;
    if (record.kind == FilterKind::DisplacementMap)
        prepareDisplacementMap(record);
    if (pool && banded && backgroundThreadsAllowed()) {
        // The calling thread takes one band itself, hence the minus one: 100 rows at 20 per band
        // make 5 bands and ask for 4 workers. The pool may grant fewer, and the bands are then cut
        // for the number granted.
        int32_t wanted = std::min(kMaxFilterBandWorkers, h / leastBandRows(record) - 1);
        if (wanted > 0) {
            std::call_once(gFilterHandlerOnce, [] { setBackgroundTaskHandler(kTaskFilterBand, runFilterBandTask); });
            n = std::max(pool->acquireIdle(wanted, workers, ClaimScope::KeepOne), 0);
        }
    }
    // One thread over a whole picture in place: the kernel runs on it.
    const bool whole = sc == surfaceRect(*source) && d == surfaceRect(*destination);
    // Only here is the source copy skipped. A shader is left out because it needs the bordered
    // copy, and a partial rectangle because the kernel is given the surface's pixels as one block
    // of w by h.
    if (n == 0 && source == destination && whole && record.kind != FilterKind::Shader) {
        if (bandsRun)
            *bandsRun = 1;
        return runFilterKernel(record, destination->pixels, w, h, destination->alpha);
    }
    // The source's pixels as the bands read them (the destination may be
    // the source, and the kernels work in place on copies).
    std::vector<uint32_t> copy(size_t(w) * size_t(h));
    copyRows(source->pixels + size_t(sc.ymin) * size_t(source->width) + size_t(sc.xmin), source->width, copy.data(),
             w, w, h);
    FilterSurface input{copy.data(), w, h, destination->alpha};
    // A shader samples beyond the picture: a transparent pixel around it.
    std::vector<uint32_t> bordered;
    FilterSurface border;
    if (record.kind == FilterKind::Shader) {
        bordered.assign(size_t(w + 2) * size_t(h + 2), 0);
        // The picture starts one row down and one pixel in: with w = 4 the bordered row holds 6
        // pixels and the first picture pixel sits at index 7.
        copyRows(copy.data(), w, bordered.data() + size_t(w + 2) + 1, w + 2, w, h);
        border = {bordered.data(), w + 2, h + 2, destination->alpha};
    }
    // The bands run the scaled record at unit scale.
    std::unique_ptr<BitmapFilter> scaled = scale.sx == 1 && scale.sy == 1 ? nullptr : makeBitmapFilter(record);
    // applyBand reads the parameters of the filter it is called on, not the task's scale, so a
    // scaled run needs a filter built from the scaled record. It must outlive the bands, as the
    // workers hold a pointer to it.
    const BitmapFilter* runner = scaled ? scaled.get() : this;
    FilterBandTask tasks[kMaxFilterBandWorkers + 1];
    const int32_t bandRows = h / (n + 1);
    for (int32_t i = 0; i <= n; ++i) {
        FilterBandTask& t = tasks[i];
        t.filter = runner;
        t.source = &input;
        t.sourceRect = {0, w, 0, h};
        t.destination = destination;
        t.destinationRect = d;
        t.objectBounds = objectBounds;
        t.scale = &unit;
        t.extra = record.kind == FilterKind::Shader ? &border : nullptr;
        // The last band runs to the bottom edge and takes the remainder: 100 rows with n = 2 give
        // 33, 33 and 34.
        t.band = {d.xmin, d.xmax, d.ymin + i * bandRows, i < n ? d.ymin + (i + 1) * bandRows : d.ymax};
        if (i < n)
            workers[i]->post(kTaskFilterBand, &t);
    }
    // Run only after the others are posted, so that the calling thread works alongside them.
    bool result = runner->applyBand(tasks[n]);
    for (int32_t i = 0; i < n; ++i) {
        // Waits even when an earlier band failed: leaving sooner would free the tasks and the
        // source copy while a worker still uses them.
        workers[i]->waitDone();
        result = result && tasks[i].result;
    }
    if (bandsRun)
        *bandsRun = n + 1;
    return result;
}

// A window of the source rows around the band, wide enough that the kernel
// computes the band's pixels as over the whole picture, is filtered alone
// and the band's rows taken from it.
bool BitmapFilter::applyBand(const FilterBandTask& task) const {
    const FilterSurface& in = *task.source;
    const int32_t w = in.width, h = in.height;
    // Band rows are in destination coordinates; a and b are the same rows counted from the top of
    // the source copy.
    const int32_t a = task.band.ymin - task.destinationRect.ymin, b = task.band.ymax - task.destinationRect.ymin;
    if (a >= b)
        return true;
    FilterDependency dep;
    if (!filterDependency(FilterList{parameters_}, dep))
        dep = {0, h, 0, h};  // the whole picture
    int32_t from = std::max(a - dep.y, 0), to = std::min(b + dep.y, h);
    // Near an edge the clamped window can be too short for the kernel. It is stretched downwards
    // first, then upwards: with h = 100, rows 95..100 and a minHeight of 10, it becomes 90..100.
    // It still holds the whole band.
    if (to - from < dep.minHeight) {
        to = std::min(from + dep.minHeight, h);
        from = std::max(to - dep.minHeight, 0);
    }
    // A private copy, because the kernel overwrites its input while other bands read the same
    // source rows.
    std::vector<uint32_t> window(in.pixels + size_t(from) * size_t(w), in.pixels + size_t(to) * size_t(w));
    bool result = runFilterKernel(parameters_, window.data(), w, to - from, in.alpha);
    FilterSurface& out = *task.destination;
    // The rows above the band in the window are skipped: band 40..60 with y = 10 is filtered in
    // window 30..70, and its rows start at window row 10.
    copyRows(window.data() + size_t(a - from) * size_t(w), w,
             out.pixels + size_t(task.band.ymin) * size_t(out.width) + size_t(task.band.xmin), out.width, w, b - a);
    return result;
}

bool DisplacementMapBitmapFilter::applyBand(const FilterBandTask& task) const {
    const FilterSurface& in = *task.source;
    const int32_t a = task.band.ymin - task.destinationRect.ymin, b = task.band.ymax - task.destinationRect.ymin;
    FilterSurface& out = *task.destination;
    uint32_t* first = out.pixels + size_t(task.band.ymin) * size_t(out.width) + size_t(task.band.xmin);
    // Takes no window: a displaced pixel can be fetched from rows far from its own, so the whole
    // input is passed with the row range, and the result goes straight to the destination.
    return runDisplacementRows(parameters_, in.pixels, in.width, in.height, in.alpha, a, b, first, out.width);
}

bool ShaderBitmapFilter::applyBand(const FilterBandTask& task) const {
    if (!parameters_.shader || !task.extra)
        return false;
    const FilterSurface& border = *task.extra;
    const int32_t a = task.band.ymin - task.destinationRect.ymin, b = task.band.ymax - task.destinationRect.ymin;
    FilterSurface& out = *task.destination;
    uint8_t* first = reinterpret_cast<uint8_t*>(out.pixels + size_t(task.band.ymin) * size_t(out.width) +
                                                size_t(task.band.xmin));
    // Strides here are in bytes, four per pixel. Both images are views over existing pixels: the
    // source covers the whole bordered picture, the output only this band, whose first row is
    // passed to the kernel as `a`.
    ShaderImage source{border.width, border.height, ShaderPixelKind::Bgra8, 4, ptrdiff_t(border.width) * 4,
                       reinterpret_cast<uint8_t*>(border.pixels)};
    ShaderImage image{task.band.xmax - task.band.xmin, b - a, ShaderPixelKind::Bgra8, 4, ptrdiff_t(out.width) * 4,
                      first};
    return parameters_.shader->run(image, 0, float(a), &source, 1);
}

std::unique_ptr<BitmapFilter> BitmapFilter::clone() const { return makeBitmapFilter(parameters_); }

std::unique_ptr<BitmapFilter> ShaderBitmapFilter::clone() const {
    FilterRecord copy = parameters_;
    // The kernel is dropped from the copy only; this filter keeps its own. The clone's applyBand
    // then returns false.
    copy.shader.reset();
    return makeBitmapFilter(copy);
}

bool BitmapFilter::equals(const BitmapFilter& other) const {
    return swfFilterId() == other.swfFilterId() && sameFilter(parameters_, other.parameters_);
}

std::unique_ptr<BitmapFilter> makeBitmapFilter(const FilterRecord& p) {
    switch (p.kind) {
    case FilterKind::DropShadow:
        return std::make_unique<DropShadowBitmapFilter>(p);
    case FilterKind::Blur:
        return std::make_unique<BlurBitmapFilter>(p);
    case FilterKind::Glow:
        return std::make_unique<GlowBitmapFilter>(p);
    case FilterKind::Bevel:
        return std::make_unique<BevelBitmapFilter>(p);
    case FilterKind::GradientGlow:
    // Both gradient kinds share a class, which reads the kind from the record again to choose its
    // ids.
    case FilterKind::GradientBevel:
        return std::make_unique<GradientBitmapFilter>(p);
    case FilterKind::Convolution:
        return std::make_unique<ConvolutionBitmapFilter>(p);
    case FilterKind::ColorMatrix:
        return std::make_unique<ColorMatrixBitmapFilter>(p);
    case FilterKind::DisplacementMap:
        return std::make_unique<DisplacementMapBitmapFilter>(p);
    case FilterKind::Shader:
        return std::make_unique<ShaderBitmapFilter>(p);
    }
    // Reached only by a kind value that no case names; the record then runs in a blur object, so
    // callers never receive null.
    return std::make_unique<BlurBitmapFilter>(p);
}

}  // namespace tuvo
