/*
 * Collects placed glyphs and blends their coverage into spans of pixels, row by row. Glyphs are
 * appended to the owner's list, beginPaint sorts an index of them by top row, and clones made
 * after that walk the same index with their own position. A span goes from composite through
 * compositeRow to the image or sub-pixel blender, which asks forGlyphsOfSpan for the glyphs it
 * meets; that in turn has prepareRow build the list of glyphs near the row, rendering missing
 * images on the way. Rows are cheapest from top to bottom and spans from left to right, since
 * going back restarts the searches.
 */
#include "player/text/GlyphFillData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterFill.h"
#include "player/render/raster/RasterPools.h"
#include "player/render/raster/SpanPixel.h"
#include "player/text/GlyphDataCache.h"
#include "player/text/GlyphPlacement.h"

namespace tuvo {

namespace {

// Serves both as the row no real request should equal, so that the first prepareRow does its work,
// and as the key of the entry that ends a row list. Setting both window bounds to kWindowReset
// makes the window empty, which forces a rebuild.
constexpr int32_t kRowEnd = 0x7fff;
constexpr int32_t kWindowReset = -32767;
// Growing a list past its limit ends the process through beyondLimits.
constexpr size_t kMaxGlyphs = 53687091;
constexpr size_t kMaxRowEntries = size_t{1} << 27;
constexpr size_t kMaxRecords = 76695844;
constexpr size_t kMaxGpuGlyphs = 89478485;

// The contrast curves through their measured coverages (at 0, 32, 64,
// 128, 192 and 255), one row per class 1 ... 7. Classes 1 to 3 darken mid
// coverages and are joined by monotone cubic pieces; classes 4 to 7 are
// power curves (exponents below), which pass those points within a unit.
constexpr int32_t kCurveAt[6] = {0, 32, 64, 128, 192, 255};
constexpr int32_t kCurves[7][6] = {
    {0, 18, 38, 82, 138, 255},  {0, 20, 42, 90, 149, 255},  {0, 29, 59, 120, 183, 255},
    {0, 39, 73, 136, 197, 255}, {0, 47, 82, 145, 202, 255}, {0, 55, 92, 154, 207, 255},
    {0, 65, 103, 162, 212, 255},
};

void monotoneCurve(const int32_t* ys, uint8_t* out) {
    // Fritsch-Carlson tangents over the six points.
    double x[6], y[6], slope[5], m[6];
    for (int i = 0; i < 6; ++i) {
        x[i] = kCurveAt[i];
        y[i] = ys[i];
    }
    for (int i = 0; i < 5; ++i)
        slope[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
    m[0] = slope[0];
    m[5] = slope[4];
    // Inner tangents average the two neighbouring slopes, or are flat where the slopes change
    // sign, so the curve does not overshoot at a turn.
    for (int i = 1; i < 5; ++i)
        m[i] = slope[i - 1] * slope[i] <= 0 ? 0 : (slope[i - 1] + slope[i]) / 2;
    for (int i = 0; i < 5; ++i) {
        if (slope[i] == 0) {
            m[i] = m[i + 1] = 0;
            continue;
        }
        double a = m[i] / slope[i], b = m[i + 1] / slope[i];
        double h = a * a + b * b;
        // Tangents too steep for their segment are scaled back until a and b lie on a circle of
        // radius 3, which keeps the piece monotone. In class 1 the segment from 128 to 192 has
        // slope 0.875 and tangents 0.781 and 1.366; the sum is about 3.2, so they stay.
        if (h > 9) {
            double t = 3 / std::sqrt(h);
            m[i] = t * a * slope[i];
            m[i + 1] = t * b * slope[i];
        }
    }
    int seg = 0;
    for (int c = 0; c < 256; ++c) {
        // A measured point belongs to the segment it ends: c = 32 is evaluated at t = 1 of the
        // first one and gives the table's value exactly. The bound of 4 keeps seg + 1 within the
        // six points.
        while (seg < 4 && c > kCurveAt[seg + 1])
            ++seg;
        double h = x[seg + 1] - x[seg], t = (c - x[seg]) / h;
        double t2 = t * t, t3 = t2 * t;
        // Cubic Hermite form. The tangents are per unit of coverage, hence the factor h for a
        // segment h units wide.
        double v = (2 * t3 - 3 * t2 + 1) * y[seg] + (t3 - 2 * t2 + t) * h * m[seg] + (-2 * t3 + 3 * t2) * y[seg + 1] +
                   (t3 - t2) * h * m[seg + 1];
        out[c] = uint8_t(std::clamp<long>(std::lround(v), 0, 255));
    }
}

GlyphBlendTables makeTables() {
    GlyphBlendTables t{};
    for (int i = 0; i < 256; ++i) {
        t.decode[i] = uint8_t(std::lround(255 * std::pow(i / 255.0, 1.8)));
        t.encode[i] = uint8_t(std::lround(255 * std::pow(i / 255.0, 1 / 1.8)));
    }
    // Must follow the loop that fills encode.
    std::copy(t.encode, t.encode + 256, t.contrast[0]);
    for (int k = 0; k < 3; ++k)
        monotoneCurve(kCurves[k], t.contrast[k + 1]);
    // Exponents below 1 raise the middle coverages: in class 7, 128 becomes 162.
    const double exponents[4] = {0.909, 0.82, 0.735, 0.656};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 256; ++i)
            t.contrast[k + 4][i] = uint8_t(std::lround(255 * std::pow(i / 255.0, exponents[k])));
    return t;
}

[[noreturn]] void beyondLimits() { std::abort(); }

}  // namespace

const GlyphBlendTables& GlyphBlendTables::instance() {
    // Built once, on first use; the language makes other threads arriving meanwhile wait for it.
    static const GlyphBlendTables tables = makeTables();
    return tables;
}

// The sum runs from 0 to 2550 and ignores alpha. Black gives 0 and class 1, pure blue 255 and
// class 2, pure red 765 and class 3, grey 0x808080 gives 1280 and class 4, pure green 1530 and
// class 5, white class 7.
int32_t glyphContrastClass(uint32_t color) {
    int32_t b = 3 * int32_t(color >> 16 & 0xff) + 6 * int32_t(color >> 8 & 0xff) + int32_t(color & 0xff);
    if (b < 255)
        return 1;
    if (b < 765)
        return 2;
    if (b < 1275)
        return 3;
    if (b < 1530)
        return 4;
    if (b <= 1784)
        return 5;
    if (b < 2040)
        return 6;
    return 7;
}

void releaseGlyphList(std::vector<DeferredGlyph>& glyphs, std::mutex& guard) {
    if (glyphs.empty())
        return;
    std::lock_guard<std::mutex> hold(guard);
    for (DeferredGlyph& g : glyphs)
        releaseGlyphImage(g.image);
    glyphs.clear();
}

GlyphFillData::GlyphFillData(uint8_t kind, std::mutex* guard, DeferredGlyphRender render, void* renderContext)
    : kind_(kind == kFillGlyphsSubpixel ? kFillGlyphsSubpixel : kFillGlyphImages),
      render_(render),
      renderContext_(renderContext),
      owner_(this),
      glyphs_(&own_),
      index_(&ownIndex_),
      guard_(guard) {
    own_.reserve(32);
    // Two slots of the default record, none used yet.
    records_.reserve(2);
}

// A clone points at the owner's list and index and copies neither, so the owner must outlive it
// and must not be appended to while it is in use. guard_ stays null here because locking goes
// through owner_.
GlyphFillData::GlyphFillData(const GlyphFillData& owner, int)
    : kind_(owner.kind_),
      render_(owner.render_),
      renderContext_(owner.renderContext_),
      owner_(&owner),
      glyphs_(owner.glyphs_),
      index_(owner.index_) {}

GlyphFillData::~GlyphFillData() {
    if (owner_ == this)
        release();
}

void GlyphFillData::lock() const {
    if (owner_->guard_) {
        owner_->guard_->lock();
        return;
    }
    // Acquire here pairs with the release in unlock, so an image set by one band is visible to the
    // next one that takes the lock.
    while (owner_->spin_.test_and_set(std::memory_order_acquire)) {
    }
}

void GlyphFillData::unlock() const {
    if (owner_->guard_)
        owner_->guard_->unlock();
    else
        owner_->spin_.clear(std::memory_order_release);
}

void GlyphFillData::reserve(int32_t extra) {
    size_t want = own_.size() + size_t(std::max(extra, 0));
    if (want > kMaxGlyphs)
        beyondLimits();
    // Growing moves the glyphs, and ownIndex_ holds pointers to them, so the index is rebuilt
    // whenever the capacity changes. It comes back in append order, which is enough until
    // beginPaint sorts it.
    if (want > own_.capacity()) {
        own_.reserve(std::max<size_t>({want, 20, own_.capacity() * 2}));
        rebuildIndex();
    }
}

void GlyphFillData::rebuildIndex() {
    ownIndex_.clear();
    for (DeferredGlyph& g : own_)
        ownIndex_.push_back({g.top, &g});
}

void GlyphFillData::addGlyph(const DeferredGlyph& glyph, const CsmRecord& record) {
    auto same = [&](const CsmRecord& r) {
        return r.fontSize == record.fontSize && r.colorType == record.colorType &&
               r.insideCutoff == record.insideCutoff && r.outsideCutoff == record.outsideCutoff &&
               r.scale == record.scale && r.finalInside == record.finalInside && r.finalOutside == record.finalOutside;
    };
    // A linear search that takes the first match. release() leaves records_ alone, so later lists
    // find the same records again.
    auto found = std::find_if(records_.begin(), records_.end(), same);
    size_t index = size_t(found - records_.begin());
    if (found == records_.end() || index >= 0x8000) {
        if (records_.size() >= kMaxRecords)
            beyondLimits();
        records_.push_back(record);
        index = records_.size() - 1;
    }
    append(glyph, uint16_t(index));
}

void GlyphFillData::append(const DeferredGlyph& glyph, uint16_t record) {
    if (sorted) {
        // A new list starts after a paint.
        sorted = 0;
        release();
    }
    // Growth must go through reserve: if push_back reallocated by itself, the pointers in
    // ownIndex_ would dangle. A full list of 32 asks for 32 more and gets a capacity of 64.
    if (own_.size() == own_.capacity())
        reserve(int32_t(std::max<size_t>(own_.size(), 20)));
    own_.push_back(glyph);
    own_.back().record = record;
    ownIndex_.push_back({glyph.top, &own_.back()});
}

void GlyphFillData::addGpuGlyph(const GpuGlyphRecord& record) {
    if (gpu_.size() == gpu_.capacity()) {
        size_t capacity = std::max<size_t>(8, gpu_.capacity() * 2);
        if (capacity > kMaxGpuGlyphs)
            beyondLimits();
        gpu_.reserve(capacity);
    }
    gpu_.push_back(record);
}

void GlyphFillData::beginPaint() {
    // Reorders the index that clones share, so it has to finish before any band walks it. Glyphs
    // with the same top keep their append order.
    std::stable_sort(ownIndex_.begin(), ownIndex_.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    row_ = kRowEnd;
    windowTop_ = windowEnd_ = kWindowReset;
    cursor_ = 0;
    rowCount_ = 0;
    pushRow({kRowEnd, nullptr});
}

void GlyphFillData::pushRow(Keyed entry) {
    if (rowCount_ == rowCapacity_) {
        size_t capacity = std::max<size_t>(8, rowCapacity_ * 2);
        if (capacity >= kMaxRowEntries)
            beyondLimits();
        // A clone's rows come from its arena, where the outgrown block is simply left behind. The
        // owner's vector may move when resized, so rows_ is fetched again.
        if (arena_) {
            auto* grown = static_cast<Keyed*>(arena_->allocate(capacity * sizeof(Keyed), ArenaZero::No));
            if (!grown)
                beyondLimits();
            std::copy(rows_, rows_ + rowCount_, grown);
            rows_ = grown;
        } else {
            ownRows_.resize(capacity);
            rows_ = ownRows_.data();
        }
        rowCapacity_ = capacity;
    }
    rows_[rowCount_++] = entry;
}

RasterGlyphSource* GlyphFillData::makeThreadClone(RasterArena& arena, RasterContext*) {
    void* memory = arena.allocate(sizeof(GlyphFillData), ArenaZero::Yes);
    if (!memory)
        return nullptr;
    // Arena memory is never destroyed: the clone's own lists stay empty
    // but for its row list, which is small and per band.
    auto* clone = new (memory) GlyphFillData(*this, 0);
    // The clone gets no row list yet; its first prepareRow builds one.
    clone->sorted = 1;
    clone->arena_ = &arena;
    clone->row_ = kRowEnd;
    clone->windowTop_ = clone->windowEnd_ = kWindowReset;
    return clone;
}

void GlyphFillData::release() {
    // A clone owns no image references, so releasing it must not touch the shared glyphs.
    if (owner_ != this)
        return;
    if (!own_.empty()) {
        lock();
        for (DeferredGlyph& g : own_) {
            if (g.image)
                releaseGlyphImage(g.image);
            g.image = nullptr;
            g.state = 0;
        }
        unlock();
    }
    own_.clear();
    // The index and the row list both point into own_, so they are emptied along with it.
    ownIndex_.clear();
    gpu_.clear();
    rowCount_ = 0;
    sorted = 0;
}

void GlyphFillData::prepareRow(int32_t row) {
    if (row == row_)
        return;
    // Going back up, the cursor may already have passed glyphs that cross this row, so the search
    // restarts from the first.
    if (row < row_) {
        windowTop_ = windowEnd_ = kWindowReset;
        cursor_ = 0;
    }
    row_ = row;
    // One list serves a whole window of rows. With glyphs on rows 10 to 19, 15 to 24 and 30 to 39,
    // row 16 lists the first two and sets the window to [10, 30), so rows 17 to 29 reuse it.
    // Glyphs that end inside the window stay listed and are rejected row by row in
    // forGlyphsOfSpan.
    if (row >= windowTop_ && row < windowEnd_)
        return;
    rowCount_ = 0;
    std::vector<Keyed>& index = *index_;
    auto n = int32_t(index.size());
    // Passes just the leading glyphs that have ended. A tall one holds the cursor back, and ended
    // glyphs behind it are dropped by the test on bottom further down.
    while (cursor_ < n && index[size_t(cursor_)].glyph->bottom < row)
        ++cursor_;
    windowEnd_ = kRowEnd;
    windowTop_ = kRowEnd;
    bool first = true;
    for (int32_t i = cursor_; i < n; ++i) {
        DeferredGlyph* g = index[size_t(i)].glyph;
        // The index is sorted by top, so no later glyph can start sooner; this one's top is where
        // the list goes out of date.
        if (g->top > row) {
            windowEnd_ = g->top;
            break;
        }
        if (first) {
            windowTop_ = g->top;
            first = false;
        }
        if (g->state != 1 && !g->image && render_) {
            lock();
            // Another band may have rendered the glyph while this one waited for the lock. render_
            // runs with the lock held, so it must not take the same mutex itself.
            if (!g->image)
                render_(renderContext_, *g);
            unlock();
        }
        // The key is made after rendering, which may have changed the placement. It sorts by x and
        // then by right: x = 3 and right = 10 give 0x0003000A, and a negative x sorts first. This
        // relies on columns fitting 16 bits. A glyph still without an image is left out and,
        // unless its state is 1, tried again at the next rebuild.
        if (g->image && g->bottom >= row)
            pushRow({int32_t(uint32_t(g->x) << 16 | (uint32_t(g->right) & 0xffff)), g});
    }
    // No glyph has started by this row: the empty list holds from here to the next top.
    if (first)
        windowTop_ = row;
    std::stable_sort(rows_, rows_ + rowCount_, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    // Added after the sort, because its key 0x7fff would come before each glyph whose x is 1 or
    // more.
    pushRow({kRowEnd, nullptr});
    scan_ = 0;
}

template <typename Each>
void GlyphFillData::forGlyphsOfSpan(int32_t row, int32_t x0, int32_t x1, Each each) {
    if (x0 > 32766)
        return;
    prepareRow(row);
    if (!rows_ || rowCount_ == 0)
        return;
    // Scanning resumes where the last span left off as long as spans move right. This holds across
    // rows of one window too, since the entries passed ended at or before an earlier first column.
    if (x0 < lastColumn_)
        scan_ = 0;
    lastColumn_ = x0;
    size_t i = size_t(scan_);
    // Entries ending at or before the span's first column are passed.
    while (rows_[i].glyph && rows_[i].glyph->right <= x0)
        ++i;
    scan_ = int32_t(i);
    for (; rows_[i].glyph; ++i) {
        DeferredGlyph& g = *rows_[i].glyph;
        // Entries are sorted by x, so all that follow start beyond the span as well.
        if (g.x > x1)
            break;
        // Needed behind a wide glyph: with columns [0, 50) and then [5, 8), a span from column 10
        // stops the first loop at the wide one and meets the ended one here.
        if (g.right <= x0)
            continue;
        const GlyphImage& image = *g.image;
        if (row < g.top || row >= g.top + image.height)
            continue;
        // Images store the bottom row first: with top 10 and height 5, row 10 reads image row 4
        // and row 14 reads image row 0.
        int32_t imageRow = g.top + image.height - row - 1;
        int32_t from = std::max(x0, g.x), to = std::min({x1, g.x + int32_t(image.width), g.right});
        each(g, image, imageRow, from, to);
    }
}

void GlyphFillData::composite(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span) {
    if (x1 <= x0 || !fill)
        return;
    compositeRow(fill->owner ? fill->owner->pixelRow : 0, x0, x1, span);
}

void GlyphFillData::compositeRow(int32_t row, int32_t x0, int32_t x1, SpanPixel* span) {
    if (x1 <= x0 || !span)
        return;
    if (kind_ == kFillGlyphsSubpixel)
        compositeSubpixel(row, x0, x1, span);
    else
        compositeImages(row, x0, x1, span);
}

void GlyphFillData::compositeImages(int32_t row, int32_t x0, int32_t x1, SpanPixel* span) {
    const GlyphBlendTables& t = GlyphBlendTables::instance();
    forGlyphsOfSpan(row, x0, x1, [&](DeferredGlyph& g, const GlyphImage& image, int32_t imageRow, int32_t from,
                                     int32_t to) {
        int32_t w = int32_t(g.color >> 24);
        // Blue, green, red, alpha, in step with the lanes below; compositeSubpixel orders its
        // colours from red.
        int32_t c[4] = {int32_t(g.color & 0xff), int32_t(g.color >> 8 & 0xff), int32_t(g.color >> 16 & 0xff), w};
        for (int32_t x = from; x < to; ++x) {
            SpanPixel& p = span[x - x0];
            uint16_t* lanes[4] = {&p.blue, &p.green, &p.red, &p.alpha};
            int32_t column = x - g.x;
            if (image.format == 1) {
                // A colour image: its own premultiplied pixels over.
                uint32_t s = image.pixel32(column, imageRow);
                // The text colour plays no part in a colour image, and the alpha lane stays as it
                // was.
                int32_t sa = int32_t(s >> 24);
                if (sa == 0)
                    continue;
                int32_t src[3] = {int32_t(s & 0xff), int32_t(s >> 8 & 0xff), int32_t(s >> 16 & 0xff)};
                for (int k = 0; k < 3; ++k) {
                    int32_t l = *lanes[k];
                    *lanes[k] = uint16_t(std::clamp(l + src[k] * sa / 256 - sa * l / 256, 0, 255));
                }
                continue;
            }
            int32_t a = image.pixels[size_t(imageRow) * image.width + size_t(column)];
            if (a == 0)
                continue;
            if (!g.gamma) {
                for (int k = 0; k < 4; ++k) {
                    // Black with alpha 255 at coverage 128 over a lane of 255: l * w >> 8 is 254,
                    // -254 * 128 >> 8 is -127, and the lane becomes 128.
                    int32_t l = *lanes[k];
                    *lanes[k] = uint16_t(std::clamp(l + ((c[k] - (l * w >> 8)) * a >> 8), 0, 255));
                }
            } else if (p.alpha > 254) {
                for (int k = 0; k < 3; ++k) {
                    int32_t l = *lanes[k];
                    // The lane as full coverage would leave it, capped at 255 because it indexes
                    // decode. Coverage then mixes the old and the full value in decoded space:
                    // opaque black at 128 over 255 mixes to 127, which encodes to 173 where the
                    // plain blend gives 128.
                    int32_t over = w < 255 ? std::min(c[k] + (256 - w) * l / 256, 255) : c[k];
                    int32_t mixed = t.decode[l] + ((t.decode[over] - t.decode[l]) * a >> 8);
                    *lanes[k] = t.encode[std::clamp(mixed, 0, 255)];
                }
            } else {
                // Over a pixel that is not opaque, the correction is applied to the coverage and
                // not to the colours. Opaque white of class 7 at coverage 128 on an empty pixel
                // uses 162, and 255 * 162 >> 8 sets colour and alpha alike to 161.
                int32_t curve = t.contrast[std::min<int32_t>(g.contrastClass, 7)][a];
                int32_t l = p.alpha;
                p.alpha = uint16_t(std::clamp(l + ((w - w * l / 256) * curve >> 8), 0, 255));
                for (int k = 0; k < 3; ++k) {
                    int32_t v = *lanes[k];
                    *lanes[k] = uint16_t(std::clamp(v + (curve * (c[k] - w * v / 256) >> 8), 0, 255));
                }
            }
        }
    });
}

void GlyphFillData::compositeSubpixel(int32_t row, int32_t x0, int32_t x1, SpanPixel* span) {
    const GlyphBlendTables& t = GlyphBlendTables::instance();
    forGlyphsOfSpan(row, x0, x1, [&](DeferredGlyph& g, const GlyphImage& image, int32_t imageRow, int32_t from,
                                     int32_t to) {
        int32_t w = int32_t(g.color >> 24);
        int32_t c[3] = {int32_t(g.color >> 16 & 0xff), int32_t(g.color >> 8 & 0xff), int32_t(g.color & 0xff)};
        // One channel of a pixel towards the colour by its coverage.
        auto blend = [&](SpanPixel& p, int k, int32_t coverage) {
            // Leaving early matters with gamma: the trip through the 8-bit tables can alter a lane
            // even at zero coverage, 10 decoding to 1 and encoding back to 12.
            if (coverage == 0)
                return;
            uint16_t* lane = k == 0 ? &p.red : k == 1 ? &p.green : &p.blue;
            int32_t l = *lane;
            if (!g.gamma) {
                *lane = uint16_t(std::clamp(l + ((c[k] - w * l / 256) * coverage >> 8), 0, 255));
                return;
            }
            int32_t over = w < 255 ? std::min(c[k] + (256 - w) * l / 256, 255) : c[k];
            int32_t mixed = t.decode[l] + ((t.decode[over] - t.decode[l]) * coverage >> 8);
            *lane = t.encode[std::clamp(mixed, 0, 255)];
        };
        // The coverages (red, green, blue) a pixel of the image holds.
        auto coverageAt = [&](int32_t column, int32_t out[3]) {
            // Column -1 is asked for at the image's left edge, where the phase has nothing to
            // carry in.
            if (column < 0 || column >= int32_t(image.width)) {
                out[0] = out[1] = out[2] = 0;
                return;
            }
            uint32_t k = image.pixel32(column, imageRow);
            out[0] = int32_t(k >> 16 & 0xff);
            out[1] = int32_t(k >> 8 & 0xff);
            out[2] = int32_t(k & 0xff);
        };
        int32_t last = std::min(x1, g.x + int32_t(image.width));
        for (int32_t x = from; x < last; ++x) {
            int32_t column = x - g.x;
            uint32_t word = image.pixel32(column, imageRow);
            // The top byte counts the empty pixels after this one. At x = 10 a count of 5 leads on
            // to x = 16; the jump is capped so that the loop ends at last and not beyond it.
            int32_t skip = int32_t(word >> 24);
            int32_t here[3], before[3];
            coverageAt(column, here);
            coverageAt(column - 1, before);
            int32_t r = here[0], gr = here[1], b = here[2];
            // The phase shifts the coverages right by that many thirds of a pixel. With (10, 20,
            // 30) before and (40, 50, 60) here, phase 1 gives 30, 40, 50 and phase 2 gives 20, 30,
            // 40.
            if (g.phase == 1) {
                r = before[2];
                gr = here[0];
                b = here[1];
            } else if (g.phase == 2) {
                r = before[1];
                gr = before[2];
                b = here[0];
            }
            if (r | gr | b) {
                SpanPixel& p = span[x - x0];
                blend(p, 0, r);
                blend(p, 1, gr);
                blend(p, 2, b);
            } else if (skip > 0) {
                // A run of empty pixels follows.
                x += std::min(skip, last - x - 1);
            }
        }
        // What the phase carries past the image's last pixel.
        int32_t after = g.x + int32_t(image.width);
        // The shift pushes one or two coverages into the pixel after the image, which the loop
        // does not reach. A last pixel of (10, 20, 30) adds red 30 in phase 1, or red 20 and green
        // 30 in phase 2, provided the pixel lies in the span and no further than column right.
        if (g.phase != 0 && after >= x0 && after < x1 && after < g.right + 1) {
            int32_t tail[3];
            coverageAt(int32_t(image.width) - 1, tail);
            SpanPixel& p = span[after - x0];
            if (g.phase == 1) {
                blend(p, 0, tail[2]);
            } else {
                blend(p, 0, tail[1]);
                blend(p, 1, tail[2]);
            }
        }
    });
}

}  // namespace tuvo
