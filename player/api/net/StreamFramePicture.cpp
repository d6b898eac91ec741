#include "player/api/net/StreamFramePicture.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "player/api/net/StreamVideoDisplays.h"

#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/VideoFrameSink.h"

namespace tuvo {

StreamFramePicture::~StreamFramePicture() {
    if (owner_)
        owner_->pictureGone(this);
}

void StreamFramePicture::readPlanes(YuvFrameImage& from) {
    planes_ = from.planes();
    handle_ = VideoCodecHandle{};
    handle_.converter = from.converter();
    handle_.width = from.width();
    handle_.height = from.height();
    handle_.planes = &planes_;
    handle_.lumaStride = from.lumaStride();
    handle_.chromaStride = from.chromaStride();
    handle_.alphaStride = from.alphaStride();
}

bool StreamFramePicture::show(DisplayNode* node, const VideoFrameRecord& record, const std::string& description) {
    int32_t width = 0, height = 0;
    if (YuvFrameImage* image = record.image) {
        if (image->empty() || !image->converter())
            return false;
        width = image->width();
        height = image->height();
        bool alpha = image->planeCount() == 2;
        // As the codecs' own pictures: the rasterizer reads a picture much
        // larger than its display from the planes, and converts any other
        // once into 32-bit pixels; a GPU display uploads the planes. An
        // alpha plane is blended from 32-bit pixels.
        VideoSurfaceUse use = VideoSurfaceUse::Yes;
        DisplayList* list = node ? node->getDisplayList() : nullptr;
        if (node && !(list && list->gpuDisplay))
            use = shouldUseSurface(width, height, node) ? VideoSurfaceUse::Yes : VideoSurfaceUse::No;
        if (!prepareFrameTarget(node, width, height, use, alpha ? VideoKeepSurface::Yes : VideoKeepSurface::No))
            return false;
        readPlanes(*image);
        image_ = image;
        changes_ = image->changes();
        if (colorSpace() != image->colourMatrix() || fullRange() != image->fullRange())
            setColorSpace(image->colourMatrix(), image->fullRange());
        markTransparent(alpha);
    } else if (VideoFrameSurface* surface = record.surface) {
        // The surface's frame, as its display hands it out for showing: the
        // pixels stay the picture's while the stage writes other frames.
        SoftwareVideoDisplay* display = surface->owner();
        display->selectBuffer(surface);
        std::shared_ptr<const VideoPixels> pixels = display->takeFrame();
        if (!pixels || pixels->width != surface->width() || pixels->height != surface->height())
            return false;
        width = pixels->width;
        height = pixels->height;
        handle_ = VideoCodecHandle{};
        planes_ = FramePlanes{};
        image_ = nullptr;
        changes_ = nullptr;
        if (!showPixels(node, std::move(pixels)))
            return false;
        markTransparent(false);
    } else if (record.texture && node && videoFrameSinkOf(node)) {
        // Only in a texture's frame (texture mode): the picture is the
        // texture's; the node that feeds it keeps its colour and sizes.
        width = record.textureWidth;
        height = record.textureHeight;
        if (!prepareFrameTarget(node, width, height, VideoSurfaceUse::Yes, VideoKeepSurface::No))
            return false;
        handle_ = VideoCodecHandle{};
        planes_ = FramePlanes{};
        image_ = nullptr;
        changes_ = nullptr;
        if (colorSpace() != record.colourMatrix || fullRange() != record.fullRange)
            setColorSpace(record.colourMatrix, record.fullRange);
        markTransparent(false);
    } else {
        return false;
    }
    // The record's size is the picture's as shown: the coded picture less
    // its hidden margins (VP6's crop), or stretched by its pixel aspect.
    int32_t crop[4] = {0, 0, 0, 0};
    int32_t aspectNumerator = 1, aspectDenominator = 1;
    if (record.width > 0 && record.width <= width)
        crop[1] = width - record.width;
    else if (record.width > width) {
        aspectNumerator = record.width;
        aspectDenominator = width;
    }
    if (record.height > 0 && record.height <= height)
        crop[3] = height - record.height;
    setCrop(crop, aspectNumerator, aspectDenominator);
    if (crop[1] != 0 || crop[3] != 0 || aspectNumerator != aspectDenominator)
        changes_ = nullptr;
    if (description != description_) {
        if (!description_.empty())
            noteRenderStateChanged();
        description_ = description;
    }
    // A planar picture is converted only if a display asks for its 32-bit
    // form: one drawn texel for pixel reads the planes.
    return finishFrame(VideoOutput::Deferred);
}

void StreamFramePicture::keepCopy() {
    if (!image_ || !handle_.planes)
        return;
    int32_t matrix = colorSpace();
    bool full = fullRange();
    if (!kept_.copyFrom(planes_, handle_.lumaStride, handle_.chromaStride, handle_.alphaStride, handle_.width,
                        handle_.height)) {
        // Nothing to keep it in: the picture goes rather than reading
        // planes that are no longer the display's.
        handle_ = VideoCodecHandle{};
        planes_ = FramePlanes{};
        image_ = nullptr;
        changes_ = nullptr;
        prepareFrameTarget(nullptr, 0, 0, VideoSurfaceUse::No, VideoKeepSurface::No);
        return;
    }
    kept_.setColourSpace(matrix, full);
    readPlanes(kept_);
    image_ = nullptr;
    // The copy's pixels are the same, but its changes are not kept.
    changes_ = nullptr;
}

namespace {

// Macroblocks are 16 pixels a side.
constexpr int32_t kBlock = 16;
// Beyond the codec's reach, what shows of a pixel moves with its
// neighbours: the chroma shared by two pixels, a smoothed read.
constexpr int32_t kConversionReach = 2;
// Each area is a paint of its own, whose set-up costs about what painting
// this many more pixels does: areas are merged while that wastes less.
constexpr int64_t kMergeWastePixels = 2048;
// Areas start and end on multiples of this many pixels: the conversion
// runs 32 pixels a step, and a shorter tail costs more than the pixels
// added.
constexpr int32_t kColumnStep = 32;
// Changed runs of a row this many macroblocks apart or less are one.
constexpr int32_t kJoinGap = 2;
// How many of the latest areas a new one may merge into, and how many
// areas at most (more are merged, the neighbours that waste least first).
constexpr size_t kMergeLookBack = 12;
constexpr size_t kMaxAreas = 64;

inline int64_t areaOf(const SRECT& r) { return int64_t(r.xmax - r.xmin) * (r.ymax - r.ymin); }

inline SRECT unite(const SRECT& a, const SRECT& b) {
    return {std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin), std::max(a.ymax, b.ymax)};
}

// The pixels one area holding a and b paints beyond the two.
inline int64_t mergeWaste(const SRECT& a, const SRECT& b) { return areaOf(unite(a, b)) - areaOf(a) - areaOf(b); }

// Appends r, or merges it into the recent area whose union with it wastes
// least, when that is little enough.
void addArea(std::vector<SRECT>& out, size_t start, const SRECT& r) {
    size_t best = out.size();
    int64_t bestCost = kMergeWastePixels + 1;
    for (size_t i = out.size(); i > start && out.size() - i < kMergeLookBack; --i) {
        int64_t cost = mergeWaste(out[i - 1], r);
        if (cost < bestCost) {
            bestCost = cost;
            best = i - 1;
        }
    }
    if (best < out.size())
        out[best] = unite(out[best], r);
    else
        out.push_back(r);
}

// The picture's areas holding the macroblocks changed after picture
// `since`, grown by what reaches from them: per macroblock row its runs of
// changed macroblocks, carried by the reach into the rows above and below,
// merged where one paint costs less than two.
void changedAreas(const HeldPicture::Changes& changes, int32_t since, int32_t width, int32_t height,
                  std::vector<SRECT>& out) {
    const int32_t columns = (width + kBlock - 1) / kBlock, rows = (height + kBlock - 1) / kBlock;
    const int32_t reach = std::min(changes.reach + kConversionReach, kBlock);
    // Per macroblock row, its runs of changed columns [first, end): those
    // of row r are runs[rowStart[r], rowStart[r + 1]).
    std::vector<std::pair<int32_t, int32_t>> runs;
    std::vector<size_t> rowStart(static_cast<size_t>(rows) + 1, 0);
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t* at = changes.lastChange + size_t(row) * size_t(columns);
        const size_t first = runs.size();
        rowStart[size_t(row)] = first;
        for (int32_t x = 0; x < columns; ++x) {
            if (at[x] <= since)
                continue;
            if (runs.size() > first && x - runs.back().second <= kJoinGap)
                runs.back().second = x + 1;
            else
                runs.push_back({x, x + 1});
        }
    }
    rowStart[size_t(rows)] = runs.size();
    const size_t start = out.size();
    // Each macroblock row in up to three bands: its top `reach` rows also
    // take the changes above, its bottom `reach` rows those below.
    int32_t cuts[4] = {0, reach, kBlock - reach, kBlock};
    std::sort(cuts, cuts + 4);
    std::vector<std::pair<int32_t, int32_t>> spans;
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t y = row * kBlock;
        for (int band = 0; band < 3; ++band) {
            if (cuts[band] >= cuts[band + 1])
                continue;
            spans.clear();
            auto take = [&](int32_t r) {
                if (r >= 0 && r < rows)
                    spans.insert(spans.end(), runs.begin() + std::ptrdiff_t(rowStart[size_t(r)]),
                                 runs.begin() + std::ptrdiff_t(rowStart[size_t(r) + 1]));
            };
            take(row);
            if (cuts[band] < reach)
                take(row - 1);
            if (cuts[band + 1] > kBlock - reach)
                take(row + 1);
            std::sort(spans.begin(), spans.end());
            const int32_t y0 = std::min(y + cuts[band], height), y1 = std::min(y + cuts[band + 1], height);
            for (size_t i = 0; i < spans.size() && y0 < y1;) {
                int32_t x0 = spans[i].first * kBlock - reach, x1 = spans[i].second * kBlock + reach;
                // Spans that meet once grown are one.
                for (++i; i < spans.size() && spans[i].first * kBlock - reach <= x1 + kColumnStep; ++i)
                    x1 = std::max(x1, spans[i].second * kBlock + reach);
                x0 = std::max(x0 / kColumnStep * kColumnStep, 0);
                x1 = std::min((x1 + kColumnStep - 1) / kColumnStep * kColumnStep, width);
                if (x0 < x1)
                    addArea(out, start, SRECT{x0, x1, y0, y1});
            }
        }
    }
    while (out.size() - start > kMaxAreas) {
        size_t best = start;
        int64_t bestCost = INT64_MAX;
        for (size_t i = start; i + 1 < out.size(); ++i) {
            int64_t cost = mergeWaste(out[i], out[i + 1]);
            if (cost < bestCost) {
                bestCost = cost;
                best = i;
            }
        }
        out[best] = unite(out[best], out[best + 1]);
        out.erase(out.begin() + std::ptrdiff_t(best + 1));
    }
}

}  // namespace

bool StreamFramePicture::takeChangedAreas(std::vector<SRECT>& out) {
    const HeldPicture::Changes* c = changes_;
    const bool known = c && askedNumber_ >= 0 && c->source == askedSource_ && c->number >= askedNumber_ &&
                       width() == askedWidth_ && height() == askedHeight_;
    if (known)
        changedAreas(*c, askedNumber_, width(), height(), out);
    askedSource_ = c ? c->source : 0;
    askedNumber_ = c ? c->number : -1;
    askedWidth_ = width();
    askedHeight_ = height();
    return known;
}

bool StreamFramePicture::codecDescription(std::string* out) const {
    if (description_.empty())
        return false;
    *out = description_;
    return true;
}

}  // namespace tuvo
