#include "player/stage3d/gl/Context3DDevice.h"

#include <algorithm>
#include <cstring>

#include "player/stage3d/gl/TextureFormatInfo.h"
#include "player/stage3d/gl/TexturePixels.h"
#include "player/stage3d/kgal/KgalNativeLimits.h"

namespace tuvo {

namespace {

constexpr int32_t kMaxVertices = 65535;
constexpr int32_t kMaxData32PerVertex = 64;
constexpr int32_t kMaxIndices = 983039;
constexpr int32_t kMinBackBuffer = 32;

// The bytes the live resources of a kind may hold together.
int64_t memoryLimit(ResourceKind kind) {
    constexpr int64_t kMiB = 1024 * 1024;
    switch (kind) {
    case kResourceTexture:
    case kResourceRectangleTexture:
        return 512 * kMiB;
    case kResourceCubeTexture:
    case kResourceVertexBuffer:
        return 256 * kMiB;
    case kResourceProgram:
        return 16 * kMiB;
    case kResourceIndexBuffer:
        return 128 * kMiB;
    case kResourceVideoTexture:
        return 4;  // each counts one byte
    }
    return 0;
}

// How many live resources of a kind there may be.
int32_t countLimit(ResourceKind kind) { return kind == kResourceVideoTexture ? 4 : 4096; }

bool isPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

Stage3DError withArgs(Stage3DError e, std::initializer_list<std::string> args) {
    int i = 0;
    for (const std::string& a : args)
        if (i < 3)
            e.args[i++] = a;
    return e;
}

// Bytes of one vertex stream's element.
int32_t streamBytes(int32_t format) { return format == 65 ? 4 : (format >> 4) * 4; }

}  // namespace

void Context3DTextureBase::setCompressedEncodings(uint32_t value) {
    compressedEncodings = value;
    if (!value)
        format = textureFormatInfo(format).baseFormat == format ? kFormatBgra : kFormatBgraSrgb;
}

uint32_t Context3DTextureBase::missingLevelsUnion() const {
    uint32_t missing = 0;
    for (int s = 0, sides = kind == kResourceCubeTexture ? 6 : 1; s < sides; ++s)
        missing |= missingLevels(s);
    return missing;
}

bool Context3DTextureBase::complete(bool allLevels) const {
    // A streaming texture needs the levels from `streamingLevels` on; the
    // larger ones come later.
    uint32_t missing = missingLevelsUnion();
    if (!allLevels)
        return !(missing & 1u);
    return streamingLevels <= 0 ? missing == 0 : streamingLevels >= 32 || (missing >> streamingLevels) == 0;
}

int32_t Context3DTextureBase::baseLevel() const {
    if (streamingLevels <= 0)
        return 0;
    uint32_t missing = missingLevelsUnion();
    if (streamingLevels < 32 && (missing >> streamingLevels) != 0)
        return -1;
    int32_t bits = 0;
    for (; missing; missing >>= 1)
        ++bits;
    return bits;
}

uint32_t Context3DTextureBase::missingLevels(int32_t side) const {
    uint32_t all = levels >= 32 ? ~0u : (1u << levels) - 1;
    return all & ~uploadedLevels[std::clamp(side, 0, 5)];
}

void Context3DTextureBase::markLevelUploaded(int32_t side, int32_t level) {
    if (level >= 0 && level < 32)
        uploadedLevels[std::clamp(side, 0, 5)] |= 1u << level;
}

void Context3DTextureBase::markAllLevelsUploaded(int32_t side) { uploadedLevels[std::clamp(side, 0, 5)] = ~0u; }

bool Context3DTextureBase::stored() const {
    for (uint32_t levels : uploadedLevels)
        if (levels)
            return true;
    return false;
}

Context3DDevice::~Context3DDevice() { cancelAsyncUploads(); }

uint32_t Context3DDevice::nextSerial() {
    serialCounter_ += 1;
    if (serialCounter_ == 0 || serialCounter_ == 0xffffffffu)
        serialCounter_ = 1;
    return serialCounter_;
}

template <class T>
T* Context3DDevice::registerResource(std::unique_ptr<T> r) {
    r->id = nextId_++;
    r->serial = nextSerial();
    T* raw = r.get();
    resources_.emplace(raw->id, std::move(r));
    return raw;
}

int64_t Context3DDevice::totalGpuMemory() const {
    int64_t total = 0;
    for (const auto& [id, r] : resources_)
        if (r->kind != kResourceVideoTexture)
            total += r->memoryBytes;
    return total;
}

bool Context3DDevice::reserveResource(ResourceKind kind, int64_t bytes) const {
    if (ignoreResourceLimits)
        return true;
    ResourceTotals live = resourceTotals(kind, false);
    return live.count < uint64_t(countLimit(kind)) && int64_t(live.bytes) + bytes <= memoryLimit(kind);
}

Context3DResource* Context3DDevice::resource(uint32_t id) const {
    auto it = resources_.find(id);
    return it == resources_.end() ? nullptr : it->second.get();
}

int32_t Context3DDevice::resourceCount(ResourceKind kind) const {
    int32_t n = 0;
    for (const auto& [id, r] : resources_)
        if (r->kind == kind)
            ++n;
    return n;
}

Context3DDevice::ResourceTotals Context3DDevice::resourceTotals(ResourceKind kind, bool compressed) const {
    ResourceTotals totals;
    for (const auto& [id, r] : resources_) {
        if (r->kind != kind)
            continue;
        if (compressed) {
            int32_t format = static_cast<const Context3DTextureBase*>(r.get())->format;
            if (format != kFormatCompressed && format != kFormatCompressedAlpha)
                continue;
        }
        totals.count += 1;
        totals.bytes += uint64_t(std::max<int64_t>(r->memoryBytes, 0));
    }
    return totals;
}

void Context3DDevice::disposeResource(uint32_t id) {
    auto it = resources_.find(id);
    if (it == resources_.end())
        return;
    releaseResource(it->second.get());
    resources_.erase(it);
}

void Context3DDevice::detachAllResources() {
    for (auto& [id, r] : resources_)
        releaseResource(r.get());
    resources_.clear();
}

int32_t Context3DDevice::maxBackBufferWidth() const {
    return maxBackBufferWidthOverride_ ? maxBackBufferWidthOverride_ : std::min(maxBackBufferSize_, 16384);
}

int32_t Context3DDevice::maxBackBufferHeight() const {
    return maxBackBufferHeightOverride_ ? maxBackBufferHeightOverride_ : std::min(maxBackBufferSize_, 16384);
}

void Context3DDevice::setMaxBackBufferWidth(int64_t width) {
    maxBackBufferWidthOverride_ = int32_t(std::clamp<int64_t>(width, kMinBackBuffer, std::min(maxBackBufferSize_, 16384)));
}

void Context3DDevice::setMaxBackBufferHeight(int64_t height) {
    maxBackBufferHeightOverride_ =
        int32_t(std::clamp<int64_t>(height, kMinBackBuffer, std::min(maxBackBufferSize_, 16384)));
}

bool Context3DDevice::isBackBufferWidthAllowed(int32_t width) const {
    return width >= kMinBackBuffer && width <= maxBackBufferWidth();
}

bool Context3DDevice::isBackBufferHeightAllowed(int32_t height) const {
    return height >= kMinBackBuffer && height <= maxBackBufferHeight();
}

bool Context3DDevice::configureBackBuffer(int32_t width, int32_t height, int32_t antiAlias, bool depthAndStencil) {
    if (!isBackBufferWidthAllowed(width) || !isBackBufferHeightAllowed(height))
        return false;
    backWidth_ = width;
    backHeight_ = height;
    backAntiAlias_ = std::clamp(antiAlias, 0, 8);
    backDepthStencil_ = depthAndStencil;
    if (clearAfterConfigure)
        clearedBackBuffer_ = 0;
    if (!applyBackBuffer()) {
        backWidth_ = backHeight_ = 0;
        return false;
    }
    return true;
}

Stage3DError Context3DDevice::clear(float r, float g, float b, float a, float depth, uint32_t stencil,
                                    uint32_t mask) {
    if (backWidth_ == 0 || backHeight_ == 0)
        return Stage3DError::of(3698);
    mask &= kClearAll;
    executeClear(r, g, b, a, depth, stencil, mask);
    if (state_.renderTextures[0].texture) {
        clearedRenderTexture_ |= mask;
        for (const RenderTarget& slot : state_.renderTextures)
            if (auto* t = renderTexture(slot.texture))
                t->clearedOnce = true;
    } else {
        clearedBackBuffer_ |= mask;
    }
    return {};
}

Context3DTextureBase* Context3DDevice::renderTexture(uint32_t id) const {
    Context3DResource* r = id ? resource(id) : nullptr;
    bool texture = r && (r->kind == kResourceTexture || r->kind == kResourceCubeTexture ||
                         r->kind == kResourceRectangleTexture);
    return texture ? static_cast<Context3DTextureBase*>(r) : nullptr;
}

Stage3DError Context3DDevice::present(bool throwIfNotCleared) {
    // A frame ends with every render texture let go: the next draws go to
    // the back buffer unless a render texture is set again.
    for (int32_t slot = 0; slot < 4; ++slot)
        setRenderTarget(0, false, 0, 0, slot);
    if (throwIfNotCleared && !(clearedBackBuffer_ & kClearColor))
        return Stage3DError::of(3692);
    presentBackBuffer();
    clearedBackBuffer_ = clearedRenderTexture_ = 0;
    drawCalls_ = 0;
    return {};
}

Stage3DError Context3DDevice::checkRenderTargets() const {
    if (backWidth_ == 0 || backHeight_ == 0)
        return Stage3DError::of(3698);
    const RenderTarget* slots = state_.renderTextures;
    Context3DTextureBase* first = renderTexture(slots[0].texture);
    for (int i = 0; i < 4; ++i) {
        if (!slots[i].texture)
            continue;
        Context3DTextureBase* t = renderTexture(slots[i].texture);
        if (t && !textureFormatInfo(t->requestedFormat).renderable)
            return Stage3DError::of(3746);
        if (i == 0)
            continue;
        if (!slots[0].texture)
            return Stage3DError::of(3728);
        // Every target of a draw into several has slot 0's size and settings.
        if (t && first &&
            (t->width != first->width || t->height != first->height ||
             slots[i].depthAndStencil != slots[0].depthAndStencil || slots[i].antiAlias != slots[0].antiAlias ||
             textureBytesPerPixel(t->requestedFormat) != textureBytesPerPixel(first->requestedFormat) ||
             t->optimizeForRenderToTexture != first->optimizeForRenderToTexture))
            return Stage3DError::of(3729);
        for (int j = i + 1; j < 4; ++j)
            if (slots[j].texture == slots[i].texture && slots[j].surface == slots[i].surface)
                return Stage3DError::of(3730);
    }
    return {};
}

Stage3DError Context3DDevice::checkBuffersCleared() const {
    const RenderTarget& target = state_.renderTextures[0];
    if (target.texture && clearBeforeFirstDrawOnly) {
        // Once: a clear, or the base level's content from an upload.
        for (const RenderTarget& slot : state_.renderTextures) {
            Context3DTextureBase* t = renderTexture(slot.texture);
            if (t && !t->clearedOnce && (t->missingLevelsUnion() & 1u))
                return Stage3DError::of(3777);
        }
        return {};
    }
    // Below the standard profiles a render texture need not be cleared.
    uint32_t required = target.texture ? (profile_ < 3 ? 0 : kClearColor | (target.depthAndStencil ? 6u : 0u))
                                       : kClearColor | (backDepthStencil_ ? 6u : 0u);
    uint32_t cleared = target.texture ? clearedRenderTexture_ : clearedBackBuffer_;
    if ((cleared & required) != required)
        return Stage3DError::of(3692);
    return {};
}

void Context3DDevice::setReadbackSourceRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    readbackRect_[0] = x, readbackRect_[1] = y, readbackRect_[2] = width, readbackRect_[3] = height;
}

void Context3DDevice::setReadbackDestination(int32_t x, int32_t y) {
    readbackDestination_[0] = x, readbackDestination_[1] = y;
}

bool Context3DDevice::drawToBitmapData(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                                       SRECT& copied) {
    copied = SRECT{0, 0, 0, 0};
    int32_t bw = backWidth_, bh = backHeight_;
    if (!pixels || bw <= 0 || bh <= 0 || width <= 0 || height <= 0)
        return false;
    std::vector<uint8_t> frame(size_t(bw) * size_t(bh) * 4);
    if (!readBackBuffer(frame.data(), bw, bh, bw * 4))
        return false;
    // The rectangle from its origin, cut to the frame; then to the bitmap
    // from the destination on.
    int32_t sx = std::clamp(readbackRect_[0], 0, bw), sy = std::clamp(readbackRect_[1], 0, bh);
    int32_t sw = readbackRect_[2] > 0 ? std::min(readbackRect_[2], bw - sx) : bw - sx;
    int32_t sh = readbackRect_[3] > 0 ? std::min(readbackRect_[3], bh - sy) : bh - sy;
    int32_t tx = std::clamp(readbackDestination_[0], 0, width), ty = std::clamp(readbackDestination_[1], 0, height);
    int32_t w = std::min(sw, width - tx), h = std::min(sh, height - ty);
    if (w <= 0 || h <= 0)
        return true;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(pixels + size_t(ty + y) * size_t(rowBytes) + size_t(tx) * 4,
                    frame.data() + (size_t(sy + y) * size_t(bw) + size_t(sx)) * 4, size_t(w) * 4);
    copied = SRECT{tx, tx + w, ty, ty + h};
    return true;
}

Stage3DError Context3DDevice::checkReadback() const {
    if (Stage3DError e = checkRenderTargets())
        return e;
    return checkBuffersCleared();
}

bool Context3DDevice::countDrawCall() {
    if (drawCalls_ >= maxDrawCalls)
        return false;
    drawCalls_ += 1;
    return true;
}

Context3DVertexBuffer* Context3DDevice::createVertexBuffer(int32_t numVertices, int32_t data32PerVertex,
                                                            int32_t instances, Stage3DError& error) {
    // A negative count is no size at all; a size too big is told before
    // one of zero.
    if (numVertices < 0 || data32PerVertex < 0)
        return error = Stage3DError::of(2004), nullptr;
    if (!ignoreResourceLimits && (numVertices > kMaxVertices || data32PerVertex > kMaxData32PerVertex))
        return error = Stage3DError::of(3670), nullptr;
    if (numVertices == 0 || data32PerVertex == 0)
        return error = Stage3DError::of(3671), nullptr;
    int64_t bytes = int64_t(numVertices) * data32PerVertex * 4;
    if (!reserveResource(kResourceVertexBuffer, bytes))
        return error = Stage3DError::of(3691), nullptr;
    auto b = std::make_unique<Context3DVertexBuffer>();
    b->numVertices = numVertices;
    b->data32PerVertex = data32PerVertex;
    b->instancesPerElement = instances;
    b->words.assign(size_t(numVertices) * data32PerVertex, 0);
    b->uploaded.assign(size_t(numVertices), false);
    b->missing = numVertices;
    b->memoryBytes = bytes;
    return registerResource(std::move(b));
}

Context3DIndexBuffer* Context3DDevice::createIndexBuffer(int32_t numIndices, Stage3DError& error) {
    if (numIndices < 0)
        return error = Stage3DError::of(2004), nullptr;
    if (numIndices == 0)
        return error = Stage3DError::of(3671), nullptr;
    if (numIndices > kMaxIndices && !ignoreResourceLimits)
        return error = Stage3DError::of(3670), nullptr;
    if (!reserveResource(kResourceIndexBuffer, int64_t(numIndices) * 2))
        return error = Stage3DError::of(3691), nullptr;
    auto b = std::make_unique<Context3DIndexBuffer>();
    b->numIndices = numIndices;
    b->indices.assign(size_t(numIndices), 0);
    b->uploaded.assign(size_t(numIndices), false);
    b->missing = numIndices;
    b->memoryBytes = int64_t(numIndices) * 2;
    return registerResource(std::move(b));
}

Context3DProgram* Context3DDevice::createProgram(Stage3DError& error) {
    if (!reserveResource(kResourceProgram, 1))
        return error = Stage3DError::of(3691), nullptr;
    auto p = std::make_unique<Context3DProgram>();
    p->memoryBytes = 1;
    return registerResource(std::move(p));
}

Context3DTextureBase* Context3DDevice::createTexture(ResourceKind kind, int32_t width, int32_t height,
                                                  int32_t format, bool optimizeForRenderToTexture,
                                                  int32_t streamingLevels, Stage3DError& error) {
    if (width <= 0 || height <= 0)
        return error = Stage3DError::of(3681), nullptr;
    if (kind == kResourceCubeTexture && width != height)
        return error = Stage3DError::of(3678), nullptr;
    int32_t limit = kind == kResourceCubeTexture ? std::min(maxTextureSize_, 1024) : maxTextureSize_;
    if ((width > limit || height > limit) && !ignoreResourceLimits) {
        if (kind == kResourceCubeTexture)
            return error = Stage3DError::of(3705), nullptr;
        if (kind == kResourceRectangleTexture)
            return error = withArgs(Stage3DError::of(3766), {std::to_string(limit)}), nullptr;
        return error = withArgs(Stage3DError::of(3683), {std::to_string(limit)}), nullptr;
    }
    if (kind != kResourceRectangleTexture && (!isPowerOfTwo(width) || !isPowerOfTwo(height)))
        return error = Stage3DError::of(3682), nullptr;
    int32_t levels = 1;
    if (kind != kResourceRectangleTexture)
        for (int32_t s = std::max(width, height); s > 1; s >>= 1)
            ++levels;
    int64_t bytes = int64_t(textureMemorySize(width, height, format, kind == kResourceRectangleTexture));
    if (kind == kResourceCubeTexture)
        bytes *= 6;
    if (!reserveResource(kind, bytes))
        return error = Stage3DError::of(3691), nullptr;
    auto t = std::make_unique<Context3DTextureBase>(kind);
    t->width = width;
    t->height = height;
    t->format = format;
    t->requestedFormat = format;
    t->levels = levels;
    // Halved until the GPU takes it; the halvings shift the levels.
    if (kind == kResourceCubeTexture)
        while ((width >> t->levelOffset) > maxCubeTextureSize_ && t->levelOffset + 1 < levels)
            ++t->levelOffset;
    t->optimizeForRenderToTexture = optimizeForRenderToTexture;
    t->streamingLevels = streamingLevels;
    t->memoryBytes = bytes;
    return registerResource(std::move(t));
}

Context3DVideoTexture::~Context3DVideoTexture() {
    if (provider)
        provider->retire();
}

void Context3DVideoTexture::setColorMatrix(const float* matrix, int32_t space, float offset) {
    for (int i = 0; i < 9; ++i)
        colorMatrix[i] = matrix ? matrix[i] : 0.0f;
    colorSpace = space;
    lumaOffset = offset;
}

namespace {

bool yuvFits(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t lumaStride, int32_t chromaStride,
             int32_t width, int32_t height) {
    return luma && cb && cr && width >= 1 && height >= 1 && width <= VideoTextureFrame::kMaxSide &&
           height <= VideoTextureFrame::kMaxSide && lumaStride >= width && chromaStride >= (width + 1) / 2;
}

bool writeYuv(VideoFramePlanes* buffer, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
              int32_t lumaStride, int32_t chromaStride, int32_t height) {
    buffer->hold();
    bool ok = buffer->uploadYuvRows(luma, cb, cr, nullptr, 0, height, lumaStride, chromaStride, 0);
    buffer->releaseHold();
    return ok;
}

}  // namespace

VideoFramePlanes* RingTextureProvider::frameFor(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                                                int32_t lumaStride, int32_t chromaStride, int32_t width,
                                                int32_t height) {
    if (!yuvFits(luma, cb, cr, lumaStride, chromaStride, width, height))
        return nullptr;
    VideoFramePlanes* buffer = ring_->acquireHeld(width, height, VideoFramePlanes::Layout::Yuv);
    if (buffer && !writeYuv(buffer, luma, cb, cr, lumaStride, chromaStride, height)) {
        ring_->releaseHeld(buffer);
        return nullptr;
    }
    return buffer;
}

bool Context3DVideoTexture::deliverYuv(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t lumaStride,
                                        int32_t chromaStride, int32_t width, int32_t height) {
    if (!ring)
        return frame.deliverYuv(luma, cb, cr, lumaStride, chromaStride, width, height);
    if (!yuvFits(luma, cb, cr, lumaStride, chromaStride, width, height))
        return false;
    VideoFramePlanes* buffer = ring->acquireBuffer(width, height, VideoFramePlanes::Layout::Yuv);
    if (!buffer)
        return false;
    if (!writeYuv(buffer, luma, cb, cr, lumaStride, chromaStride, height)) {
        ring->releaseBuffer(buffer);
        return false;
    }
    return ring->frameArrived(buffer);
}

bool Context3DVideoTexture::deliverArgb(const uint32_t* pixels, int32_t rowWords, int32_t width, int32_t height) {
    if (!ring)
        return frame.deliverArgb(pixels, rowWords, width, height);
    if (!pixels || width < 1 || height < 1 || width > VideoTextureFrame::kMaxSide ||
        height > VideoTextureFrame::kMaxSide || rowWords < width)
        return false;
    VideoFramePlanes* buffer = ring->acquireBuffer(width, height, VideoFramePlanes::Layout::Rgba);
    if (!buffer)
        return false;
    buffer->hold();
    // 0xAARRGGBB words are B, G, R, A bytes.
    bool ok = buffer->uploadRgbRows(reinterpret_cast<const uint8_t*>(pixels), 0, height, rowWords * 4,
                                    VideoFramePlanes::RgbSource::Bgra32);
    buffer->releaseHold();
    if (!ok) {
        ring->releaseBuffer(buffer);
        return false;
    }
    return ring->frameArrived(buffer);
}

int32_t Context3DVideoTexture::frameWidth() const {
    int32_t w = 0, h = 0;
    return ring ? (ring->currentFrameSize(&w, &h), w) : frame.width();
}

int32_t Context3DVideoTexture::frameHeight() const {
    int32_t w = 0, h = 0;
    return ring ? (ring->currentFrameSize(&w, &h), h) : frame.height();
}

bool Context3DVideoTexture::isValid() const { return ring ? ring->currentIndex() >= 0 : frame.hasFrame(); }

Context3DVideoTexture* Context3DDevice::createVideoTexture(Stage3DError& error) {
    if (!reserveResource(kResourceVideoTexture, 1))
        return error = Stage3DError::of(3691), nullptr;
    auto t = std::make_unique<Context3DVideoTexture>();
    t->memoryBytes = 1;
    videoTextureCreated(t.get());
    return registerResource(std::move(t));
}

Stage3DError Context3DDevice::uploadVertices(Context3DVertexBuffer* b, const uint8_t* bytes, int32_t startVertex,
                                             int32_t count) {
    if (startVertex < 0 || count < 0 || int64_t(startVertex) + count > b->numVertices)
        return Stage3DError::rangeError(3669);
    size_t words = size_t(count) * b->data32PerVertex;
    std::memcpy(b->words.data() + size_t(startVertex) * b->data32PerVertex, bytes, words * 4);
    for (int32_t v = startVertex; v < startVertex + count; ++v)
        if (!b->uploaded[v]) {
            b->uploaded[v] = true;
            b->missing -= 1;
        }
    b->serial = nextSerial();
    b->glDirty = true;
    return {};
}

Stage3DError Context3DDevice::uploadDoubles(Context3DVertexBuffer* b, const double* values, int32_t startVertex,
                                            int32_t count) {
    if (startVertex < 0 || count < 0 || int64_t(startVertex) + count > b->numVertices)
        return Stage3DError::rangeError(3669);
    std::vector<float> floats(size_t(count) * size_t(b->data32PerVertex));
    for (size_t i = 0; i < floats.size(); ++i)
        floats[i] = float(values[i]);
    return uploadVertices(b, reinterpret_cast<const uint8_t*>(floats.data()), startVertex, count);
}

Stage3DError Context3DDevice::uploadIndices(Context3DIndexBuffer* b, const uint8_t* bytes, int32_t start,
                                            int32_t count) {
    if (start < 0 || count < 0 || int64_t(start) + count > b->numIndices)
        return Stage3DError::rangeError(3669);
    for (int32_t i = 0; i < count; ++i) {
        uint16_t v = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
        b->indices[start + i] = v;
        if (!b->uploaded[start + i]) {
            b->uploaded[start + i] = true;
            b->missing -= 1;
        }
    }
    uint16_t highest = 0;
    for (int32_t i = 0; i < b->numIndices; ++i)
        if (b->uploaded[i])
            highest = std::max(highest, b->indices[i]);
    b->maxIndex = highest;
    b->serial = nextSerial();
    b->glDirty = true;
    return {};
}

Stage3DError Context3DDevice::uploadProgram(Context3DProgram* p, const uint8_t* vertex, size_t vertexLength,
                                            const uint8_t* fragment, size_t fragmentLength,
                                            KgalErrorContext& kgal) {
    p->valid = false;
    int32_t level = kgalValidationLevel(profile_);
    if (!validateKgalProgram(fragment, fragmentLength, KgalProgramForm::AsWritten, level, kgal, "fragment"))
        return Stage3DError::of(kgal.id ? kgal.id : 3699);
    if (kgalShaderType(fragment) != kKgalFragment) {
        kgal.setError(3612, "");
        return Stage3DError::of(3612);
    }
    if (!validateKgalProgram(vertex, vertexLength, KgalProgramForm::AsWritten, level, kgal, "vertex"))
        return Stage3DError::of(kgal.id ? kgal.id : 3699);
    if (kgalShaderType(vertex) != kKgalVertex)
        return Stage3DError::of(3612);
    analyzeKgalProgram(vertex, vertexLength, p->vertexInfo);
    analyzeKgalProgram(fragment, fragmentLength, p->fragmentInfo);
    if (!checkKgalLinkage(p->fragmentInfo, p->vertexInfo, kgal))
        return Stage3DError::of(kgal.id);
    // The baseline profiles run on hardware with small native budgets.
    if ((profile_ == 0 || profile_ == 1) &&
        !checkKgalNativeLimits(vertex, vertexLength, p->vertexInfo, fragment, fragmentLength, p->fragmentInfo,
                               profile_ == 0, kgal))
        return Stage3DError::of(kgal.id);
    if (!linkProgram(p, vertex, vertexLength, fragment, fragmentLength))
        return withArgs(Stage3DError::of(3614), {""});
    p->valid = true;
    p->serial = nextSerial();
    return {};
}

bool Context3DDevice::isUploadLevelAllowed(const Context3DTextureBase* t, int32_t level) const {
    return level >= 0 && (level < t->levels || (level == t->levels && !textureUploadCompatFlag));
}

Stage3DError Context3DDevice::uploadTextureLevel(Context3DTextureBase* t, int32_t side, int32_t level,
                                                 const uint8_t* pixels, int32_t rowBytes, int32_t sourceFormat) {
    if (!isUploadLevelAllowed(t, level))
        return Stage3DError::of(3674);
    if (!storesFormat(t->format))
        return Stage3DError::of(3675);
    int32_t w = std::max(1, t->width >> level), h = std::max(1, t->height >> level);
    int32_t encoding = pixelBlockEncoding(t);
    if (encoding < 0)
        return Stage3DError::of(3675);
    if (encoding > 0) {
        // The pixels as B, G, R, A rows, packed, at the stored size.
        std::vector<uint8_t> bgra;
        if (textureFormatInfo(sourceFormat).baseFormat != kFormatBgra)
            bgra = convertTexturePixels(sourceFormat, pixels, rowBytes, w, h, kFormatBgra);
        else if (pixels) {
            bgra.resize(size_t(w) * size_t(h) * 4);
            copyPixelRows(pixels, 4, rowBytes, w * 4, w, h, 0, 0, bgra.data(), false);
        }
        if (bgra.empty())
            return Stage3DError::of(3675);
        int32_t k = t->levelOffset;
        if (k > 0 && (w >> k) < 1) {
            // The halved cube's smallest logical levels take no room.
            t->markLevelUploaded(side, level);
            t->serial = nextSerial();
            return {};
        }
        for (int32_t i = 0; i < k; ++i, w /= 2, h /= 2)
            bgra = downsampleBitmap2x2(bgra.data(), w, h);
        if (!storeEncodedLevel(t, side, level - k, w, h, uint32_t(encoding), bgra.data()))
            return Stage3DError::of(3684);
        t->markLevelUploaded(side, level);
        t->mipmapsStale = false;
        t->serial = nextSerial();
        return {};
    }
    int32_t stored = storedTextureFormat(t->format);
    std::vector<uint8_t> data = storedTextureTexels(t->format, pixels, rowBytes, w, h, sourceFormat);
    if (data.empty())
        return Stage3DError::of(3675);
    if (int32_t k = t->levelOffset) {
        // Stored level L holds logical level L halved k times; the k
        // smallest logical levels have no stored counterpart.
        if ((w >> k) < 1) {
            storeCubeTail(t, side, level, stored, data, w);
            t->markLevelUploaded(side, level);
            t->serial = nextSerial();
            return {};
        }
        for (int32_t i = 0; i < k; ++i, w /= 2, h /= 2)
            data = downsampleTexels2x2(stored, data.data(), w, h);
    }
    if (!storeTextureLevel(t, side, level, w, h, data.data()))
        return Stage3DError::of(3684);
    t->markLevelUploaded(side, level);
    t->mipmapsStale = false;
    t->serial = nextSerial();
    return {};
}

int32_t Context3DDevice::pixelBlockEncoding(Context3DTextureBase* t) {
    int32_t base = textureFormatInfo(t->format).baseFormat;
    bool alpha = base == kFormatCompressedAlpha;
    if (base != kFormatCompressed && !alpha)
        return 0;
    uint32_t dxt = alpha ? kBlocksDxt5 : kBlocksDxt1;
    // The codec is fixed by the first upload: DXT when the GPU takes it and
    // the pixels can be encoded.
    if (t->compressedEncodings == 0 && !t->stored() && blockEncoder_ && (compressedFormats_ & dxt))
        t->setCompressedEncodings(dxt);
    if (t->compressedEncodings == 0)
        return 0;
    return t->compressedEncodings == dxt ? int32_t(dxt) : -1;
}

bool Context3DDevice::storeEncodedLevel(Context3DTextureBase* t, int32_t side, int32_t level, int32_t width,
                                        int32_t height, uint32_t encoding, const uint8_t* bgra) {
    if (!blockEncoder_)
        return false;
    std::vector<uint8_t> blocks = blockEncoder_(bgra, width, height, width * 4, encoding == kBlocksDxt5);
    return !blocks.empty() &&
           storeCompressedLevel(t, side, level, width, height, encoding, blocks.data(), blocks.size());
}

void Context3DDevice::startAsyncUpload(Context3DTextureBase* t, const uint8_t* pixels, int32_t rowBytes,
                                       int32_t sourceFormat, int32_t state) {
    int32_t encoding = state == kAsyncUploadQueued ? pixelBlockEncoding(t) : 0;
    if (encoding < 0)
        state = strictTextureChecks ? kAsyncUploadFormatMismatch : kAsyncUploadFailed;
    if (encoding > 0 && pixels) {
        // Encoded on the loader thread from a copy made now, stored as
        // blocks on the main thread.
        int32_t w = std::max(1, t->width), h = std::max(1, t->height);
        int32_t bpp = textureBytesPerPixel(sourceFormat);
        auto copy = std::make_shared<std::vector<uint8_t>>(size_t(w) * size_t(h) * size_t(bpp));
        copyPixelRows(pixels, bpp, rowBytes, w * bpp, w, h, 0, 0, copy->data(), false);
        auto blocks = std::make_shared<std::vector<uint8_t>>();
        TextureBlockEncoder encoder = blockEncoder_;
        startAsyncWork(
            t,
            [copy, blocks, encoder, w, h, bpp, sourceFormat, encoding] {
                std::vector<uint8_t> widened;
                const uint8_t* bgra = copy->data();
                if (textureFormatInfo(sourceFormat).baseFormat != kFormatBgra) {
                    widened = convertTexturePixels(sourceFormat, copy->data(), w * bpp, w, h, kFormatBgra);
                    bgra = widened.data();
                }
                if (bgra)
                    *blocks = encoder(bgra, w, h, w * 4, encoding == int32_t(kBlocksDxt5));
                return blocks->empty() ? 3675 : 0;
            },
            [blocks, w, h, encoding](Context3DDevice& device, Context3DTextureBase* texture) {
                if (!device.storeCompressedLevel(texture, 0, 0, w, h, uint32_t(encoding), blocks->data(),
                                                 blocks->size()))
                    return 3684;
                texture->markLevelUploaded(0, 0);
                texture->mipmapsStale = false;
                texture->serial = device.nextSerial();
                return 0;
            });
        return;
    }
    auto job = std::make_unique<TextureUploadJob>();
    job->textureId = t->id;
    job->width = std::max(1, t->width);
    job->height = std::max(1, t->height);
    job->format = t->format;
    job->sourceFormat = sourceFormat;
    job->strict = strictTextureChecks;
    job->state = state;
    if (state == kAsyncUploadQueued) {
        if (!prepareAsyncUpload(t, job->destination))
            job->state = strictTextureChecks ? kAsyncUploadFormatMismatch : kAsyncUploadFailed;
        // Copied now: later changes of the source do not reach the upload.
        int32_t bpp = textureBytesPerPixel(sourceFormat);
        job->rowBytes = job->width * bpp;
        job->source.resize(size_t(job->rowBytes) * size_t(job->height));
        if (pixels)
            copyPixelRows(pixels, bpp, rowBytes, job->rowBytes, job->width, job->height, 0, 0, job->source.data(),
                          false);
    }
    queueAsyncJob(std::move(job));
}

void Context3DDevice::queueAsyncJob(std::unique_ptr<TextureUploadJob> job) {
    if (!uploads_)
        uploads_ = std::make_unique<TextureUploadQueue>(prepareSharedContext());
    uploads_->push(std::move(job));
}

void Context3DDevice::startAsyncWork(Context3DTextureBase* t, std::function<int32_t()> work,
                                     std::function<int32_t(Context3DDevice&, Context3DTextureBase*)> finish) {
    auto job = std::make_unique<TextureUploadJob>();
    job->textureId = t->id;
    job->work = std::move(work);
    job->finish = std::move(finish);
    queueAsyncJob(std::move(job));
}

void Context3DDevice::collectFinishedJobs(uint32_t disposing) {
    if (!uploads_)
        return;
    for (std::unique_ptr<TextureUploadJob>& job : uploads_->takeFinished()) {
        completeAsyncUpload(*job, job->textureId == disposing);
        finishedUploads_.push_back({job->textureId, job->eventErrorId()});
    }
}

void Context3DDevice::completeAsyncUpload(TextureUploadJob& job, bool disposing) {
    Context3DTextureBase* t = renderTexture(job.textureId);
    if (job.state == kAsyncUploadFullUploadPending) {
        // The main thread's part: a texture that goes takes nothing.
        job.state = kAsyncUploadFailed;
        job.errorId = t && job.finish && !disposing ? job.finish(*this, t) : 3677;
    }
    // A level the loader thread stored.
    if (t && job.state == kAsyncUploadReady && !job.finish) {
        asyncUploadStored(t);
        t->markLevelUploaded(0, 0);
        t->mipmapsStale = false;
        t->serial = nextSerial();
    }
}

void Context3DDevice::finishAsyncWork(uint32_t id, AsyncWorkEnd end) {
    const bool disposing = end == AsyncWorkEnd::Disposed;
    if (!uploads_)
        return;
    uploads_->waitForTexture(id);
    collectFinishedJobs(disposing ? id : 0);
}

std::vector<Context3DDevice::FinishedUpload> Context3DDevice::takeFinishedUploads(bool waitForAll) {
    if (uploads_ && waitForAll)
        uploads_->waitForAll();
    collectFinishedJobs();
    return std::move(finishedUploads_);
}

void Context3DDevice::cancelAsyncUploads() {
    if (uploads_)
        uploads_->cancelAll();
    uploads_.reset();
    finishedUploads_.clear();
}

void Context3DDevice::storeCubeTail(Context3DTextureBase* t, int32_t side, int32_t level, int32_t stored,
                                    const std::vector<uint8_t>& data, int32_t size) {
    // A streaming cube samples from its last stored level before the
    // larger levels come: the largest tail level seen so far fills it.
    int32_t last = t->storedLevels() - 1;
    if (t->streamingLevels <= 0 || last < 0 || level <= last || level - last >= 32)
        return;
    uint32_t tail = t->uploadedLevels[std::clamp(side, 0, 5)] >> last;
    if (tail & ((1u << (level - last)) - 1))
        return;
    std::vector<uint8_t> texel = data;
    for (int32_t s = size; s > 1 && !texel.empty(); s /= 2)
        texel = downsampleTexels2x2(stored, texel.data(), s, s);
    if (!texel.empty())
        storeTextureLevel(t, side, last, 1, 1, texel.data());
}

int32_t storedTextureFormat(int32_t format) {
    switch (format) {
    case kFormatRgbaHalfFloat:
    case kFormatRgFloat:
    case kFormatRgbaFloat:
    case kFormatRFloat:
    case kFormatRgHalfFloat: return format;
    default: return kFormatBgra;
    }
}

Stage3DError Context3DDevice::uploadCompressedLevel(Context3DTextureBase* t, int32_t side, int32_t level,
                                                    uint32_t encoding, const uint8_t* blocks, size_t size) {
    if (!isUploadLevelAllowed(t, level))
        return Stage3DError::of(3674);
    if (!(encoding & compressedFormats_) || (encoding & (encoding - 1)))
        return Stage3DError::of(3675);
    int32_t w = std::max(1, t->width >> level), h = std::max(1, t->height >> level);
    // A halved cube has no room for its largest levels: they are dropped,
    // yet count as uploaded.
    if (level >= t->levelOffset &&
        !storeCompressedLevel(t, side, level - t->levelOffset, w, h, encoding, blocks, size))
        return Stage3DError::of(3684);
    t->markLevelUploaded(side, level);
    t->serial = nextSerial();
    return {};
}

Stage3DError Context3DDevice::setProgramConstantsFromDoubles(int32_t programType, const double* values,
                                                             int32_t firstRegister, int32_t registers) {
    if (registers <= 0)
        return {};
    std::vector<float> floats(size_t(registers) * 4);
    for (size_t i = 0; i < floats.size(); ++i)
        floats[i] = float(values[i]);
    return setProgramConstantsFromFloats(programType, floats.data(), firstRegister, registers);
}

Stage3DError Context3DDevice::setProgramConstantsFromFloats(int32_t programType, const float* values,
                                                            int32_t firstRegister, int32_t registers) {
    int32_t limit = programType == 0 ? 250 : 200;
    if (registers <= 0)
        return {};
    if (firstRegister < 0 || int64_t(firstRegister) + registers > limit)
        return Stage3DError::rangeError(2006);
    float* target = programType == 0 ? state_.vertexConstants : state_.fragmentConstants;
    std::memcpy(target + size_t(firstRegister) * 4, values, size_t(registers) * 16);
    return {};
}

Stage3DError Context3DDevice::setVertexBufferAt(int32_t index, uint32_t buffer, int32_t offset, int32_t format) {
    if (index < 0 || index >= 16)
        return Stage3DError::rangeError(2006);
    state_.streams[index] = buffer ? VertexStream{buffer, offset, format} : VertexStream{};
    return {};
}

Stage3DError Context3DDevice::setTextureAt(int32_t sampler, uint32_t texture) {
    if (sampler < 0 || sampler >= 16)
        return Stage3DError::rangeError(2006);
    state_.textures[sampler] = texture;
    return {};
}

void Context3DDevice::setStencilReferenceValue(uint32_t reference, uint32_t readMask, uint32_t writeMask) {
    state_.stencilReadMask = readMask;
    state_.stencilWriteMask = writeMask;
    state_.stencilReference = (unmaskedStencilReference ? reference : reference & readMask) & 0xff;
}

Stage3DError Context3DDevice::setSamplerStateAt(int32_t sampler, int32_t wrap, int32_t filter, int32_t mipfilter) {
    if (sampler < 0 || sampler >= 16)
        return Stage3DError::rangeError(2006);
    state_.samplers[sampler] = {true, wrap, filter, mipfilter};
    return {};
}

void Context3DDevice::setRenderTarget(uint32_t texture, bool depthAndStencil, int32_t surface, int32_t antiAlias,
                                      int32_t slot) {
    if (slot < 0 || slot > 3)
        return;
    RenderTarget& t = state_.renderTextures[slot];
    if (slot == 0 && t.texture != texture)
        clearedRenderTexture_ = 0;
    t = texture ? RenderTarget{texture, depthAndStencil, surface, antiAlias} : RenderTarget{};
}

Stage3DError Context3DDevice::validateDraw(Context3DIndexBuffer* indices, int32_t firstIndex,
                                           int32_t numTriangles, int32_t instances) {
    const Context3DDrawState& s = state_;
    if (Stage3DError e = checkRenderTargets())
        return e;
    if (Stage3DError e = checkBuffersCleared())
        return e;
    Context3DTextureBase* target = nullptr;
    if (s.renderTextures[0].texture) {
        Context3DResource* r = resource(s.renderTextures[0].texture);
        target = r && r->kind != kResourceProgram && r->kind != kResourceIndexBuffer &&
                         r->kind != kResourceVertexBuffer
                     ? static_cast<Context3DTextureBase*>(r)
                     : nullptr;
    }
    auto* program = resourceOf<Context3DProgram>(s.program, kResourceProgram);
    if (!program || !program->valid)
        return Stage3DError::of(3600);
    if (!indices)
        return Stage3DError::of(3601);
    int32_t triangles = numTriangles < 0 ? indices->numIndices / 3 : numTriangles;
    if (uint32_t(triangles) >= (1u << 24) || uint32_t(firstIndex) >= (1u << 24))
        return withArgs(Stage3DError::of(3602), {std::to_string(triangles), std::to_string(firstIndex)});
    if (indices->missing > 0)
        return Stage3DError::of(3601);
    if (int64_t(firstIndex) + 3 * int64_t(triangles) > indices->numIndices)
        return withArgs(Stage3DError::rangeError(3603),
                        {std::to_string(triangles), std::to_string(firstIndex), std::to_string(indices->numIndices)});
    if (target) {
        if (target->streamingLevels)
            return Stage3DError::of(3712);
        if (!program->fragmentInfo.outputMasks[0])
            return Stage3DError::of(3774);
        for (int l = 0; l < 16; ++l)
            if (s.textures[l] == s.renderTextures[0].texture)
                return withArgs(Stage3DError::of(3604), {std::to_string(l)});
    }
    bool targetDepth = target ? s.renderTextures[0].depthAndStencil : backDepthStencil_;
    if (program->fragmentInfo.depthMask && !targetDepth)
        return Stage3DError::of(3776);
    for (int l = 0; l < 16; ++l) {
        if (!s.textures[l])
            continue;
        Context3DResource* r = resource(s.textures[l]);
        bool isTexture = r && (r->kind == kResourceTexture || r->kind == kResourceCubeTexture ||
                               r->kind == kResourceRectangleTexture || r->kind == kResourceVideoTexture);
        // A video texture is valid from its first frame on.
        if (isTexture && r->kind == kResourceVideoTexture && !static_cast<Context3DVideoTexture*>(r)->isValid())
            isTexture = false;
        if (!isTexture)
            return withArgs(Stage3DError::of(3605), {std::to_string(l)});
        bool used = program->fragmentInfo.fragmentSamplerUsed & (1 << l);
        if (!used && !(l < 4 && (program->vertexInfo.vertexSamplerUsed & (1 << l))))
            return withArgs(Stage3DError::of(3697), {std::to_string(l)});
    }
    for (int l = 0; l < 16; ++l) {
        if (!(program->fragmentInfo.fragmentSamplerUsed & (1 << l)))
            continue;
        KgalSamplerOperand token = KgalSamplerOperand::decode(program->fragmentInfo.fragmentSamplers[l]);
        auto* t = static_cast<Context3DTextureBase*>(s.textures[l] ? resource(s.textures[l]) : nullptr);
        if (!t)
            return withArgs(Stage3DError::of(3663), {std::to_string(token.number)});
        int32_t mipmap = s.samplers[l].set ? s.samplers[l].mipfilter : token.mipmap;
        int32_t wrap = s.samplers[l].set ? s.samplers[l].wrap : token.wrap;
        if (t->kind == kResourceTexture && token.dimension != 0)
            return Stage3DError::of(3754);
        if (t->kind == kResourceCubeTexture && token.dimension != 1)
            return Stage3DError::of(3754);
        if (t->kind == kResourceRectangleTexture) {
            if (token.dimension != 0)
                return Stage3DError::of(3754);
            if (mipmap != 0 || token.bias != 0)
                return Stage3DError::of(3755);
        }
        if (t->kind == kResourceVideoTexture) {
            if (token.dimension != 0)
                return withArgs(Stage3DError::of(3606), {std::to_string(l)});
            if (mipmap != 0 || token.bias != 0)
                return Stage3DError::of(3778);
        }
        if (t->kind != kResourceTexture && wrap != 0)
            return Stage3DError::of(3753);
        // The read mode the program declares must be the format's.
        if (strictTextureChecks && token.format != textureFormatInfo(t->requestedFormat).samplerFormat)
            return samplerFormatMismatchThrows ? withArgs(Stage3DError::of(3763), {std::to_string(token.number)})
                                               : withArgs(Stage3DError::of(3606), {std::to_string(l)});
        if (t->kind == kResourceVideoTexture)
            continue;
        if (t->streamingLevels > 0 && mipmap == 0 && (t->missingLevelsUnion() & 1u))
            return Stage3DError::of(3713);
        if (!t->complete(mipmap != 0 || token.bias != 0 || token.dimension != 0))
            return Stage3DError::of(3700);
        // Without mip levels an anisotropic filter is a linear one.
        SamplerOverride& o = state_.samplers[l];
        if (o.set && mipmap == 0 && o.filter >= 2 && o.filter <= 5)
            o.filter = 1;
    }
    // Streams.
    for (int m = 0; m < 16; ++m) {
        if (!s.streams[m].buffer)
            continue;
        auto* b = resourceOf<Context3DVertexBuffer>(s.streams[m].buffer, kResourceVertexBuffer);
        if (b && b->instancesPerElement > 0)
            return withArgs(Stage3DError::of(3792), {std::to_string(m)});
        break;
    }
    for (int m = 0; m < 16; ++m) {
        bool read = program->vertexInfo.attributeMasks[m] != 0;
        const VertexStream& st = s.streams[m];
        if (!st.buffer) {
            if (read)
                return withArgs(Stage3DError::of(3611), {std::to_string(m)});
            continue;
        }
        if (!read)
            return withArgs(Stage3DError::of(3607), {std::to_string(m)});
        auto* b = resourceOf<Context3DVertexBuffer>(st.buffer, kResourceVertexBuffer);
        if (!b)
            return withArgs(Stage3DError::of(3608), {std::to_string(m)});
        if (b->instancesPerElement == 0 && b->numVertices <= indices->maxIndex)
            return withArgs(Stage3DError::rangeError(3609), {std::to_string(m)});
        if (b->instancesPerElement > 0 && int64_t(b->numVertices) * b->instancesPerElement < instances)
            return withArgs(Stage3DError::of(3785), {std::to_string(m)});
        if (b->missing > 0)
            return withArgs(Stage3DError::of(3608), {std::to_string(m)});
        if (st.offset < 0 || int64_t(st.offset) * 4 + streamBytes(st.format) > int64_t(b->data32PerVertex) * 4)
            return withArgs(Stage3DError::rangeError(3610), {std::to_string(m)});
    }
    if (s.scissor && s.scissorRect[2] > 0 && s.scissorRect[3] > 0) {
        int32_t tw = target ? target->width : backWidth_, th = target ? target->height : backHeight_;
        const int32_t* r = s.scissorRect;
        if (r[0] + r[2] < 1 || r[0] >= tw || r[1] + r[3] < 1 || r[1] >= th)
            return Stage3DError::of(3706);
    }
    return {};
}

Stage3DError Context3DDevice::drawTriangles(Context3DIndexBuffer* indices, int32_t firstIndex,
                                            int32_t numTriangles, int32_t instances) {
    if (Stage3DError e = validateDraw(indices, firstIndex, numTriangles, instances))
        return e;
    int32_t triangles = numTriangles < 0 ? indices->numIndices / 3 : numTriangles;
    if (triangles == 0)
        return {};
    if (!executeDraw(indices, firstIndex, triangles, instances))
        return Stage3DError::of(3710);
    return {};
}

}  // namespace tuvo
