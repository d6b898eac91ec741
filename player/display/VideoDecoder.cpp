/*
 * Carries video frames from a codec to the picture the rasterizer draws, and decides which frames
 * may pass while playback is paused or waits for a key frame. prepareFrameTarget sets up a picture
 * of the right size and format, and finishFrame then shows what the codec painted, converts its
 * planes at once, or leaves the conversion to the first call of picture(). Converted frames go
 * through buffers of the video display, with nextSlot_ naming the one to write next. Rows can also
 * be read straight from the codec's handle, through small run caches kept per rendering thread.
 */
#include "player/display/VideoDecoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "player/base/BackgroundThreadPool.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/StageAccess.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/ScreenVideoDecoder.h"
#include "player/display/SorensonVideoDecoder.h"
#include "player/display/Vp6VideoDecoder.h"
#include "player/moviemodel/CharacterDef.h"

namespace tuvo {

namespace {

// Shared by the decoders of all threads; countedUser_ in each decoder keeps it from being counted
// twice.
std::atomic<int32_t> gActiveMediaUsers{0};
std::atomic<uint64_t> gSerials{0};

PlatformVideoDecoderFactory gPlatformFactory = nullptr;

// The source primaries' RGB-to-XYZ matrices of the colour spaces 0 to 3
// (EBU, BT.709, SMPTE-C twice), and the XYZ-to-RGB matrix of the display's
// (sRGB, D65) primaries. Each maps the D65 white to the same XYZ, so their
// product keeps white white.
constexpr double kPrimaries[3][9] = {
    {0.4306, 0.3415, 0.1783, 0.222, 0.7066, 0.0713, 0.0202, 0.1296, 0.9391},
    {0.4125, 0.3576, 0.1804, 0.2127, 0.7152, 0.0722, 0.0193, 0.1192, 0.9503},
    {0.3936, 0.3652, 0.1916, 0.2124, 0.701, 0.0865, 0.0187, 0.1119, 0.9582},
};
constexpr double kXyzToRgb[9] = {3.2405, -1.5371, -0.4985, -0.9683, 1.876, 0.0416, 0.0556, -0.204, 1.0572};

// a x b, both row-major 3 x 3, into out.
void multiply(const double a[9], const double b[9], double out[9]) {
    // The product is built in a local array so that out may be one of the factors, as in
    // buildYuvToRgbMatrix, which multiplies m in place.
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    std::memcpy(out, r, sizeof r);
}

}  // namespace

std::mutex& videoCodecLock() {
    // A function-local static is constructed on first use, and the language makes that
    // construction thread-safe, so the lock works even during static initialization.
    static std::mutex lock;
    return lock;
}

void VideoDecoder::setPlatformDecoderFactory(PlatformVideoDecoderFactory factory) { gPlatformFactory = factory; }

std::unique_ptr<VideoDecoder> VideoDecoder::createPlatform(uint8_t codec) {
    return gPlatformFactory ? gPlatformFactory(codec) : nullptr;
}

std::unique_ptr<VideoDecoder> VideoDecoder::create(uint8_t codec) {
    std::unique_ptr<VideoDecoder> decoder;
    switch (codec) {
    case kVideoCodecSorenson:
        decoder = std::make_unique<SorensonVideoDecoder>();
        // Its handle comes with it; without one there is no decoder.
        if (!decoder->codecHandle())
            decoder.reset();
        break;
    case kVideoCodecScreen:
    case kVideoCodecScreen2:
        decoder = std::make_unique<ScreenVideoDecoder>();
        break;
    case kVideoCodecVp6:
    case kVideoCodecVp6Alpha:
        decoder = std::make_unique<Vp6VideoDecoder>(codec);
        break;
    default:
        // A codec the player has no decoder of: the platform's, if any.
        if (gPlatformFactory)
            decoder = gPlatformFactory(codec);
        break;
    }
    return decoder;
}

std::unique_ptr<VideoDecoder> VideoDecoder::createEmbedded(const CharacterDef* def) {
    // A timeline's video is one of the player's own codecs (2 to 6); the
    // platform's decoders serve streams only.
    if (!def || def->kind != kCharVideo || def->payload.video.codec < kVideoCodecSorenson ||
        def->payload.video.codec > kVideoCodecScreen2)
        return nullptr;
    return create(def->payload.video.codec);
}

// The counter is incremented before it is read, so the first decoder gets serial 1 and 0 can stand
// for no decoder.
VideoDecoder::VideoDecoder() : serial_(++gSerials) {
    setColorSpace(0, false);
    // A new decoder plays: it counts as an active media user.
    countMediaUser(1);
}

VideoDecoder::~VideoDecoder() { setPlaying(false, false); }

int32_t VideoDecoder::activeMediaUsers() { return gActiveMediaUsers.load(std::memory_order_acquire); }

void VideoDecoder::countMediaUser(int32_t delta) {
    bool counted = delta > 0;
    // A repeated start or stop changes nothing here, so the global count moves by one per real
    // change. The delta is meant to be 1 or -1.
    if (counted == countedUser_)
        return;
    countedUser_ = counted;
    gActiveMediaUsers.fetch_add(delta, std::memory_order_acq_rel);
}

void VideoDecoder::setGateDeferred(bool deferred) {
    // The flag has to be cleared before setPlaying is called below, which would otherwise just
    // record the request again. Of several requests made while deferred the last one counts: a
    // pause followed by a plain play on a playing decoder leaves pending equal to the state, and
    // nothing happens.
    gateDeferred_ = deferred;
    if (!deferred && gatePending_ != gateState_) {
        int32_t pending = gatePending_;
        if (pending == kGatePaused)
            setPlaying(false, false);
        else
            setPlaying(true, pending == kGateAwaitingKeyFrame);
    }
}

// Moves the gate between its paused and playing states, or just notes the request while the gate
// is deferred. A wait for a key frame begins only when leaving a paused state; asking a decoder
// that already plays to play with needKeyFrame set does not stop its frames.
void VideoDecoder::setPlaying(bool playing, bool needKeyFrame) {
    if (gateDeferred_) {
        gatePending_ = !playing ? kGatePaused : needKeyFrame ? kGateAwaitingKeyFrame : kGatePlaying;
        return;
    }
    if (gateState_ == kGatePaused || gateState_ == kGatePausedShown) {
        if (playing) {
            countMediaUser(1);
            gateState_ = needKeyFrame ? kGateAwaitingKeyFrame : kGatePlaying;
        }
    } else if (!playing) {
        countMediaUser(-1);
        gateState_ = kGatePaused;
    }
    gatePending_ = gateState_;
}

bool VideoDecoder::acceptFrame(const uint8_t* data, uint32_t length, bool resumeCondition) {
    // While a key frame is awaited, other frames are dropped, since they build on pictures that
    // were not decoded; the key frame itself opens the gate. Once a paused video has shown its
    // picture, a key frame passes only under the resume condition, and the state stays as it is.
    // The default covers playing and also paused with no picture shown yet.
    switch (gateState_) {
    case kGateAwaitingKeyFrame:
        if (!isKeyFrame(data, length))
            return false;
        gateState_ = kGatePlaying;
        return true;
    case kGatePausedShown:
        return resumeCondition && isKeyFrame(data, length);
    default:
        return true;
    }
}

void VideoDecoder::frameShown(bool decoded) {
    // The first frame decoded after a pause closes the gate, so a paused video still gets one
    // picture and then holds it. A failed decode leaves it open for the next frame.
    if (decoded && gateState_ == kGatePaused)
        gateState_ = kGatePausedShown;
}

// Brings the picture to the frame the definition or the ratio asks for, decoding the frames in
// between. The result tells whether there is a picture to draw, not whether this call decoded one,
// so the early returns still answer true when an older picture remains.
bool VideoDecoder::showFrame(DisplayNode* node, const CharacterDef* def, uint16_t ratio) {
    if (!def || def->kind != kCharVideo)
        return picture_ != nullptr;
    const auto& v = def->payload.video;
    if (v.frameCount == 0 || !v.frameData)
        return picture_ != nullptr;
    uint32_t count = v.frameCount;
    // A frame number set in the definition takes precedence over the ratio. The remainder wraps it
    // into the video: ratio 12 of 10 frames asks for frame 2.
    uint32_t wanted = (v.lastDecodedFrame != kNoFrame ? v.lastDecodedFrame : ratio) % count;
    // A frame without data shows the nearest earlier one that has some.
    while (wanted > 0 && !v.frameData[wanted])
        --wanted;
    if (!v.frameData[wanted] || wanted == lastDecodedFrame)
        return picture_ != nullptr;
    // Where to start: the nearest key frame at or before the wanted one,
    // unless the walk back reaches the frame after the last decoded one
    // first (then the sequence continues).
    int64_t start = -1;
    // With frame 4 decoded last and 7 wanted, a key frame at 6 gives start 6; if the only key
    // frame is 0, the walk stops at 5 and continues the sequence. Going back from 7 to 2 with that
    // key frame decodes 0, 1 and 2 again.
    for (int64_t i = wanted; i >= 0; --i) {
        const uint8_t* data = v.frameData[i];
        if (data && isKeyFrame(data, v.frameLengths[i])) {
            start = i;
            break;
        }
        if (lastDecodedFrame != kNoFrame && i == int64_t(lastDecodedFrame) + 1) {
            start = i;
            break;
        }
    }
    // Neither a key frame nor a continuation was found, so decoding would have no picture to build
    // on; the current one is kept.
    if (start < 0)
        return picture_ != nullptr;
    for (uint32_t i = uint32_t(start); i <= wanted; ++i) {
        if (!v.frameData[i])
            continue;
        decodeEmbedded(node, def, v.frameData[i], v.frameLengths[i]);
        // A frame that fails leaves the last picture; the sequence still
        // moves on, so that the next frame does not decode the run again.
        lastDecodedFrame = static_cast<uint16_t>(i);
    }
    needsFrame = false;
    return picture_ != nullptr;
}

bool VideoDecoder::decodeEmbedded(DisplayNode* node, const CharacterDef* def, const uint8_t* data, uint32_t length) {
    if (!data || length == 0 || length > uint32_t(INT32_MAX))
        return false;
    // Set just for the duration of decodeData, so that definitionFor answers with the definition
    // the data came from, whatever the node itself shows.
    frameDefinition_ = def;
    bool decoded = decodeData(node, data, length);
    frameDefinition_ = nullptr;
    return decoded;
}

const CharacterDef* VideoDecoder::definitionFor(const DisplayNode* node) const {
    if (frameDefinition_)
        return frameDefinition_;
    return node && node->def && node->def->kind == kCharVideo ? node->def : nullptr;
}

int32_t VideoDecoder::deblockingLevel(const DisplayNode* node) const {
    // A negative deblocking_ leaves the choice to the video's definition. In both sources the
    // level sits in bits 1 to 3, so a value of 6 means level 3.
    if (deblocking_ >= 0)
        return (deblocking_ >> 1) & 7;
    const CharacterDef* def = definitionFor(node);
    return def ? (def->payload.video.videoFlags >> 1) & 7 : 0;
}

bool VideoDecoder::shouldUseSurface(int32_t width, int32_t height, const DisplayNode* node) {
    DisplayList* list = node ? node->getDisplayList() : nullptr;
    if (!list) {
        preferSurface_ = false;
        return false;
    }
    int64_t area = int64_t(list->surfaceWidth) * list->surfaceHeight;
    // The video must exceed the surface's area by more than a tenth. For a 500 x 400 surface the
    // limit is 220000 pixels: 640 x 360 (230400) passes, 550 x 400 is exactly at the limit and
    // does not.
    preferSurface_ = int64_t(width) * height > area + area / 10;
    return preferSurface_;
}

// Makes picture_ fit the frame's size, format and keep setting; when it already does, the picture
// and its pixels stay. Without a usable size everything tied to the old picture is dropped, and
// the zeroed dimensions make the next valid call build a new one.
bool VideoDecoder::prepareFrameTarget(DisplayNode* node, int32_t width, int32_t height, VideoSurfaceUse use,
                                      VideoKeepSurface keep) {
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) {
        picture_.reset();
        planesView_.reset();
        conversionPending_ = false;
        shownPixels_.reset();
        writing_ = nullptr;
        width_ = height_ = 0;
        return false;
    }
    // The pool is fetched before the picture is made because videoDisplay, called further down,
    // hands it to a display it has to create itself.
    DisplayList* list = node ? node->getDisplayList() : nullptr;
    if (list && list->player && list->player->globals())
        pool_ = list->player->globals()->threadPool();
    // A rotated or skewed node samples the picture itself: 32-bit pixels.
    bool turned = node && (node->matrix.b != 0 || node->matrix.c != 0);
    bool external = use == VideoSurfaceUse::Yes && keep == VideoKeepSurface::No && !turned;
    bool keepSurface = keep == VideoKeepSurface::Yes;
    int32_t format = external ? kBitmapVideo : kBitmap8888;
    if (!(picture_ && width_ == width && height_ == height && picture_->format() == format && keepSurface_ == keepSurface)) {
        // The node's render cache goes first, while the old picture it may refer to still exists.
        if (node)
            node->freeRenderCache();
        width_ = width;
        height_ = height;
        keepSurface_ = keepSurface;
        // The render cache that could address the planes' view went too.
        planesView_.reset();
        conversionPending_ = false;
        shownPixels_.reset();
        writing_ = nullptr;
        if (external) {
            // This picture has no pixels of its own; its video pointer leads back to this decoder,
            // from which the rows are read.
            picture_ = std::make_unique<RasterBitmap>(kBitmapVideo, width, height, width * 4, nullptr);
            picture_->video = this;
            picture_->hasTransparency = false;
        } else {
            // No pixels until the first frame of the size is shown.
            picture_ = std::make_unique<RasterBitmap>(kBitmap8888, width, height, width * 4, nullptr);
            videoDisplay(node);
        }
        for (CacheSlot& slot : cache_) {
            slot.tag = -1;
            slot.parts.pair = -1;
        }
    }
    return true;
}

void VideoDecoder::announceRenderState(DisplayNode* node) {
    if (!node || !dispatchVideoRenderState || !(renderStatePending_ || renderStateChanged_))
        return;
    // The flags are cleared before the dispatch, so a call that comes back here from it does not
    // announce the same state twice. Without a node or a dispatcher they stay set for a later
    // call.
    renderStatePending_ = renderStateChanged_ = false;
    std::string info;
    codecDescription(&info);
    dispatchVideoRenderState(node, "software", info);
}

// The display is made once, preferably by the node's stage, and kept, so the node matters only
// until then. The fallback means the caller gets a display even without a node or a stage.
SoftwareVideoDisplay& VideoDecoder::videoDisplay(DisplayNode* node) {
    if (!display_) {
        DisplayList* list = node ? node->getDisplayList() : nullptr;
        StageAccess* stage = list && list->player ? list->player->mainStage() : nullptr;
        if (stage)
            display_ = stage->createVideoDisplay();
        if (!display_)
            display_ = std::make_unique<SoftwareVideoDisplay>(pool_, false);
    }
    return *display_;
}

void VideoDecoder::holdShownPixels(std::shared_ptr<const VideoPixels> pixels) {
    // Sharing ownership keeps the bytes alive for as long as the picture is pointed at them.
    shownPixels_ = std::move(pixels);
    // The rasterizer only reads the pixels of a picture it draws.
    if (picture_ && shownPixels_)
        picture_->setPixels(const_cast<uint8_t*>(shownPixels_->bytes.data()), shownPixels_->stride);
}

// Gives a codec that paints its own pixels a locked buffer to paint into, and remembers it in
// writing_ for finishFrame to show. If the lock fails writing_ is cleared, so that finishFrame
// does not show an unpainted buffer.
uint8_t* VideoDecoder::picturePixels() {
    if (!picture_ || externalFrame() || !display_)
        return nullptr;
    writing_ = display_->bufferFor(nextSlot_, width_, height_);
    int32_t stride = 0;
    uint8_t* pixels = writing_ ? writing_->lockPixels(SRECT{0, width_, 0, height_}, &stride) : nullptr;
    if (!pixels)
        writing_ = nullptr;
    return pixels;
}

void VideoDecoder::showWrittenFrame() {
    if (!writing_ || !display_)
        return;
    display_->selectBuffer(writing_);
    holdShownPixels(display_->takeFrame());
    writing_ = nullptr;
    // The next frame asks for the other slot, so it is not painted over the one just shown.
    nextSlot_ ^= 1;
}

bool VideoDecoder::showPixels(DisplayNode* node, std::shared_ptr<const VideoPixels> pixels) {
    if (!pixels || !prepareFrameTarget(node, pixels->width, pixels->height, VideoSurfaceUse::No, VideoKeepSurface::No))
        return false;
    // A buffer handed out earlier is forgotten, or a later finishFrame would show it over these
    // pixels.
    writing_ = nullptr;
    holdShownPixels(std::move(pixels));
    return true;
}

bool VideoDecoder::finishFrame(VideoOutput output) {
    // A conversion still due for the previous frame is void, as the codec now holds a new one.
    conversionPending_ = false;
    if (!picture_)
        return false;
    if (!externalFrame() && !codecHandle() && writing_) {
        // The codec painted the frame into the display's surface.
        writing_->finishFrame();
        showWrittenFrame();
    }
    // A codec with a handle leaves planes, which are converted now for Paint and later, by
    // picture(), for Deferred. If converting fails, the revision and the frame count stay
    // unchanged.
    if (output == VideoOutput::Paint && !externalFrame() && codecHandle() && !convertFrameTo32())
        return false;
    if (output == VideoOutput::Deferred && !externalFrame() && codecHandle())
        conversionPending_ = true;
    ++revision_;
    ++framesDecoded;
    // The rasterizer's runs of the last frame are stale.
    for (CacheSlot& slot : cache_) {
        slot.tag = -1;
        slot.parts.pair = -1;
    }
    return true;
}

RasterBitmap* VideoDecoder::picture() const {
    if (conversionPending_) {
        // Cleared before converting, so a frame that cannot be converted is tried once and not on
        // each call; the previous pixels then stay.
        conversionPending_ = false;
        const_cast<VideoDecoder*>(this)->convertFrameTo32();
    }
    return picture_.get();
}

// Offers a picture whose rows are read directly from the codec's planes, sparing the conversion.
// Null tells the caller to use picture() instead: when the frame is converted already, has an
// alpha plane or transparency, or must keep its surface.
RasterBitmap* VideoDecoder::planesPicture() {
    if (!picture_ || externalFrame())
        return picture_.get();
    // A frame converted already is cheaper to copy than to convert again.
    if (!conversionPending_)
        return nullptr;
    VideoCodecHandle* handle = codecHandle();
    if (!handle || !handle->planes || !handle->planes->luma || handle->planes->alpha || keepSurface_ ||
        picture_->hasTransparency)
        return nullptr;
    if (!planesView_) {
        planesView_ = std::make_unique<RasterBitmap>(kBitmapVideo, width_, height_, width_ * 4, nullptr);
        planesView_->video = this;
        planesView_->hasTransparency = false;
    }
    return planesView_.get();
}

bool VideoDecoder::planes(FramePlanes& out, int32_t& lumaStride, int32_t& chromaStride, int32_t& alphaStride) {
    VideoCodecHandle* handle = codecHandle();
    if (!picture_ || !handle || !handle->planes || !handle->planes->luma)
        return false;
    // The outputs are written only on success; after false they hold what the caller put there.
    out = *handle->planes;
    lumaStride = handle->lumaStride;
    chromaStride = handle->chromaStride;
    alphaStride = handle->alphaStride;
    return true;
}

void VideoDecoder::setCrop(const int32_t crop[4], int32_t aspectNumerator, int32_t aspectDenominator) {
    // Entries 0 and 1 are taken off the width, 2 and 3 off the height.
    std::copy(crop, crop + 4, crop_);
    aspectNumerator_ = aspectNumerator;
    aspectDenominator_ = aspectDenominator;
}

int32_t VideoDecoder::videoWidth() const {
    if (aspectDenominator_ == 0)
        return 0;
    // The aspect ratio stretches the width alone. Multiplying in 64 bits before dividing keeps the
    // precision: 720 less 8 on each side at 4:3 gives 704 * 4 / 3 = 938, truncated.
    return int32_t(int64_t(width_ - crop_[0] - crop_[1]) * aspectNumerator_ / aspectDenominator_);
}

int32_t VideoDecoder::videoHeight() const { return height_ - crop_[2] - crop_[3]; }

void buildYuvToRgbMatrix(int32_t index, bool fullRange, float out[9]) {
    double kr = 0.299, kb = 0.114;
    if (index == 1)
        kr = 0.2126, kb = 0.0722;
    else if (index == 2)
        kr = 0.212, kb = 0.087;
    else if (index == 3)
        kr = 0.3, kb = 0.11;
    // Limited range has luma in 16 to 235 and chroma 224 steps wide, so both are stretched to 255
    // steps: luma 235 becomes (235 - 16) * 255 / 219 = 255. The offset of 16 is not part of the
    // matrix; setColorSpace keeps it in lumaOffset_.
    double ys = fullRange ? 1.0 : 255.0 / 219.0;
    double cs = fullRange ? 1.0 : 255.0 / 224.0;
    double kg = 1.0 - kr - kb;
    // Rows for R, G and B over (Y, Cb, Cr): Y', Cb and Cr of the colour
    // space's definition turned back into R', G' and B'.
    double m[9] = {ys, 0, (2 - 2 * kr) * cs, ys, 0, 0, ys, (2 - 2 * kb) * cs, 0};
    // Green follows from Y = kr R + kg G + kb B solved for G. For index 0 at full range the
    // factors are -0.344 for Cb and -0.714 for Cr.
    if (kg != 0) {
        m[4] = -kb * (2 - 2 * kb) * cs / kg;
        m[5] = -kr * (2 - 2 * kr) * cs / kg;
    }
    // From the source primaries to the display's: through XYZ, applied to
    // the RGB the rows give (a colour space of unknown primaries keeps its
    // RGB).
    if (index >= 0 && index <= 3) {
        double toDisplay[9];
        multiply(kXyzToRgb, kPrimaries[index == 3 ? 2 : index], toDisplay);
        multiply(toDisplay, m, m);
    }
    for (int i = 0; i < 9; ++i)
        out[i] = float(m[i]);
}

void VideoDecoder::setColorSpace(int32_t index, bool fullRange) {
    buildYuvToRgbMatrix(index, fullRange, colorMatrix_);
    colorSpace_ = index;
    fullRange_ = fullRange;
    lumaOffset_ = fullRange ? 0 : 16;
}

void VideoDecoder::convertYuvRowsToPixels(uint8_t* dest, int64_t rowBytes, int32_t width, VideoCodecHandle* handle,
                                          int32_t firstRow, int32_t endRow) {
    videoHandleConvertRowRange(handle, dest, rowBytes, width, firstRow, endRow);
}

bool VideoDecoder::convertFrameTo32() {
    VideoCodecHandle* handle = codecHandle();
    if (!handle || !handle->planes || !handle->planes->luma || !picture_ || externalFrame() || !display_)
        return false;
    // The codec's frame may differ in size from the picture, so only the part they share is
    // converted, while the buffer has the picture's full size.
    int32_t width = std::min(width_, handle->width), height = std::min(height_, handle->height);
    if (width <= 0 || height <= 0)
        return false;
    VideoFrameSurface* surface = display_->bufferFor(nextSlot_, width_, height_);
    if (!surface)
        return false;
    // The display converts with the tables of the codec's colour space.
    const YuvConverter* converter = handle->converter;
    VideoSourceFrame frame;
    frame.planes = *handle->planes;
    frame.lumaStride = handle->lumaStride;
    frame.chromaStride = handle->chromaStride;
    frame.alphaStride = handle->alphaStride;
    frame.width = width;
    frame.height = height;
    // The codec's converter knows the colour space of its frame and goes before the one set on
    // this decoder, which serves when there is no converter or its matrix is negative.
    frame.matrix = converter && converter->matrix >= 0 ? converter->matrix : colorSpace_;
    frame.fullRange = converter ? converter->fullRange != 0 : fullRange_;
    display_->setColorSpace(frame.matrix, frame.fullRange);
    if (!surface->presentFrame(frame))
        return false;
    // Set only once the frame is in the surface, so a failed conversion leaves the shown picture
    // and the slot as they were.
    writing_ = surface;
    showWrittenFrame();
    return true;
}

bool VideoDecoder::convertFrameTo16(uint16_t* pixels, int32_t rowPixels) {
    VideoCodecHandle* handle = codecHandle();
    // rowPixels counts pixels, not bytes; a row shorter than the picture would make each row run
    // into the next.
    if (!handle || !pixels || rowPixels < width_)
        return false;
    for (int32_t y = 0; y < height_; ++y)
        videoHandleReadSpan16(handle, 0, y * 65536, width_, pixels + ptrdiff_t(y) * rowPixels, kPixel555);
    return true;
}

bool VideoDecoder::hasFrame() const {
    auto* self = const_cast<VideoDecoder*>(this);
    VideoCodecHandle* handle = self->codecHandle();
    return picture_ && handle && handle->planes && handle->planes->luma;
}

int32_t VideoDecoder::threadSlot() {
    // Each rendering thread keeps its slot for its life; past 16 threads a
    // thread has none and reads without a cache (no two threads share one).
    static std::atomic<int32_t> next{0};
    thread_local int32_t slot = [] {
        // Relaxed order is enough, since the numbers only have to differ. A thread uses the same
        // number in every decoder, each of which has its own slots.
        int32_t s = next.fetch_add(1, std::memory_order_relaxed);
        return s < kCacheSlots ? s : -1;
    }();
    return slot;
}

uint8_t* VideoDecoder::cacheBuffer(int64_t bytes, int32_t slot) {
    if (bytes < 0 || slot < 0 || slot >= kCacheSlots || bytes > int64_t(kMaxDimension) * 16)
        return nullptr;
    CacheSlot& c = cache_[slot];
    // The buffer only grows. Growing also drops the recorded run, so the pointer returned is good
    // until a longer run is asked for in the same slot.
    if (int64_t(c.buffer.size()) < bytes) {
        c.buffer.resize(size_t(bytes));
        c.tag = -1;
        c.count = 0;
        c.filled = false;
    }
    return c.buffer.data();
}

VideoDecoder::CacheFill VideoDecoder::cacheNeedsFill(int32_t tag, int32_t count, int32_t slot) {
    if (slot < 0 || slot >= kCacheSlots)
        return CacheFill::Fill;
    CacheSlot& c = cache_[slot];
    // Three reads of the same run answer FirstRead, Fill and Held in turn. A longer read than the
    // recorded one starts over, and tag -1 marks an empty slot and never matches.
    if (tag != -1 && c.tag == tag && c.count >= count) {
        if (c.filled)
            return CacheFill::Held;
        c.filled = true;
        // The fill may be shorter than the first read was. Recording its own length keeps a later,
        // longer read from being served pixels that were never written.
        c.count = count;
        return CacheFill::Fill;
    }
    c.tag = tag;
    c.count = count;
    c.filled = false;
    return CacheFill::FirstRead;
}

void VideoDecoder::copyRow8888(int32_t x, int32_t y, int32_t count, uint32_t* out) {
    VideoCodecHandle* handle = codecHandle();
    if (count <= 0)
        return;
    if (!handle) {
        std::fill_n(out, count, 0xff000000u);
        return;
    }
    // A run is converted once per (row, x), however many spans read it.
    int32_t slot = threadSlot();
    // The buffer is fetched before the tag is looked up, because growing it resets the tag and the
    // run then counts as unread.
    auto* run = reinterpret_cast<uint32_t*>(cacheBuffer(int64_t(count) * 4, slot));
    if (!run) {
        // The span reader takes 16.16 positions, so column 3 is passed as 196608.
        videoHandleReadSpan(handle, x * 65536, y * 65536, count, out);
        return;
    }
    // Most runs are read once (a picture shown opaque, a row at a time):
    // the first read converts straight into the caller's row, and only a
    // second read of the same run fills the cache.
    switch (cacheNeedsFill(int32_t(uint32_t(y) << 16 | (uint32_t(x) & 0xffff)), count, slot)) {
    case CacheFill::FirstRead:
        videoHandleConvertSpan(handle, x, y, count, out, &cache_[slot].parts);
        return;
    case CacheFill::Fill:
        videoHandleConvertSpan(handle, x, y, count, run, &cache_[slot].parts);
        break;
    case CacheFill::Held:
        break;
    }
    std::memcpy(out, run, size_t(count) * 4);
}

void VideoDecoder::copyRow555(int32_t x, int32_t y, int32_t count, uint16_t* out) {
    VideoCodecHandle* handle = codecHandle();
    if (!handle) {
        // Without a codec handle the row is black; the max turns a negative count into an empty
        // fill.
        std::fill_n(out, std::max(count, 0), uint16_t(0));
        return;
    }
    videoHandleReadSpan16(handle, x * 65536, y * 65536, count, out, kPixel555);
}

uint16_t VideoDecoder::pixel555(int32_t x, int32_t y) {
    uint16_t p = 0;
    if (VideoCodecHandle* handle = codecHandle())
        videoHandleReadPixel16(handle, x, y, &p, kPixel555);
    return p;
}

uint32_t VideoDecoder::pixel8888(int32_t x, int32_t y) {
    // Opaque black stands when there is no codec handle, the same as in copyRow8888.
    uint32_t p = 0xff000000u;
    if (VideoCodecHandle* handle = codecHandle())
        videoHandleReadPixel(handle, x, y, &p);
    return p;
}

}  // namespace tuvo
