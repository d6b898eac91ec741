#include "player/display/SorensonVideoDecoder.h"

#include "player/codecs/spark/SparkBitStream.h"
#include "player/codecs/spark/SparkDecoder.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/media/MediaMessage.h"
#include "player/moviemodel/CharacterDef.h"

namespace tuvo {

namespace {

// The deblocking level: 0 leaves the filter to the stream, 1 turns it
// off, 2 and above on.
int32_t sorensonDeblockMode(int32_t level) { return level >= 2 ? 2 : level; }

VideoCodecHandle* newHandle(int32_t width, int32_t height) {
    std::lock_guard<std::mutex> hold(videoCodecLock());
    return createSorensonDecoder(width, height);
}

// A reference on one of the decoder's picture buffers; it outlives the
// decoder if need be.
class SparkHeldPicture final : public HeldPicture {
public:
    explicit SparkHeldPicture(SparkDecoder* codec) : picture_(sparkHoldShownPicture(codec)) {
        if (picture_ && picture_->changes && picture_->number >= 0)
            changes = Changes{picture_->changes, picture_->source, picture_->number, picture_->reach};
    }
    ~SparkHeldPicture() override { sparkReleasePicture(picture_); }

private:
    SparkPicture* picture_;
};

void freeHandle(VideoCodecHandle* handle) {
    if (!handle)
        return;
    std::lock_guard<std::mutex> hold(videoCodecLock());
    destroySorensonDecoder(handle);
}

}  // namespace

SorensonVideoDecoder::SorensonVideoDecoder() {
    {
        std::lock_guard<std::mutex> hold(videoCodecLock());
        acquireClipTable();
        holdsClipTable_ = true;
    }
    // The first picture's header gives the real size.
    handle_ = newHandle(320, 240);
    setColorSpace(0, false);
    if (gPageHeap) {
        gPageHeap->addStatusObserver(this);
        observing_ = true;
    }
}

SorensonVideoDecoder::~SorensonVideoDecoder() {
    // Once off the list no notice runs or comes.
    if (observing_)
        gPageHeap->removeStatusObserver(this);
    freeHandle(handle_);
    std::lock_guard<std::mutex> hold(videoCodecLock());
    if (holdsClipTable_)
        releaseClipTable();
}

void SorensonVideoDecoder::memoryStatusChange(uint32_t, uint32_t newStatus) {
    if (newStatus != MemoryAbort)
        return;
    std::unique_lock<std::mutex> tables(tableLock_, std::try_to_lock);
    if (!tables.owns_lock()) {
        // A picture is being decoded: it lets go when it is done.
        releaseAsked_ = true;
        return;
    }
    releaseTables();
}

void SorensonVideoDecoder::releaseTables() {
    releaseAsked_ = false;
    // The codec lock may be held by whoever ran out of memory; the tables
    // then go at the end of this decoder's next picture.
    std::unique_lock<std::mutex> codec(videoCodecLock(), std::try_to_lock);
    if (!codec.owns_lock()) {
        releaseAsked_ = true;
        return;
    }
    if (holdsClipTable_) {
        releaseClipTable();
        holdsClipTable_ = false;
    }
    sorensonReleaseTables(handle_);
}

bool SorensonVideoDecoder::retainTables() {
    std::lock_guard<std::mutex> codec(videoCodecLock());
    if (!holdsClipTable_) {
        acquireClipTable();
        holdsClipTable_ = true;
    }
    return sorensonRetainTables(handle_) == kSparkOk;
}

std::unique_ptr<HeldPicture> SorensonVideoDecoder::holdPicture() {
    auto* codec = handle_ ? static_cast<SparkDecoder*>(handle_->codec) : nullptr;
    if (!codec || !handle_->planes || !codec->shown || handle_->planes->luma != codec->shown->planes[0])
        return nullptr;
    auto held = std::make_unique<SparkHeldPicture>(codec);
    held->planes = *handle_->planes;
    held->lumaStride = handle_->lumaStride;
    held->chromaStride = handle_->chromaStride;
    return held;
}

bool SorensonVideoDecoder::codecDescription(std::string* out) const {
    *out = "Software,Sorenson,Sorenson,,";
    return true;
}

bool SorensonVideoDecoder::isKeyFrame(const uint8_t* data, uint32_t length) {
    if (!data || length == 0)
        return false;
    if (!handle_)
        return true;
    int type = -1, width = 0, height = 0;
    return sorensonParseFrameHeader(handle_, data, int(length), &type, &width, &height) == kSparkOk && type == 0;
}

bool SorensonVideoDecoder::decodeMessage(DisplayNode* node, const MediaMessage& message, VideoSurfaceUse use,
                                         VideoOutput output) {
    if (message.length() < 2 || message.payload()[0] <= 15)
        return false;
    return decode(node, message.payload() + 1, message.length() - 1, use, output);
}

bool SorensonVideoDecoder::decodeData(DisplayNode* node, const uint8_t* data, uint32_t length) {
    // A timeline's frame without a node (decoded ahead) gets a 32-bit
    // picture.
    return decode(node, data, length, node ? VideoSurfaceUse::Yes : VideoSurfaceUse::No, VideoOutput::Paint);
}

bool SorensonVideoDecoder::decodePicture(const uint8_t* data, uint32_t length, int32_t mode, int32_t* width,
                                         int32_t* height) {
    std::lock_guard<std::mutex> tables(tableLock_);
    bool decoded = false;
    for (int attempt = 0; attempt < 2 && handle_; ++attempt) {
        if (!retainTables() || sorensonSetOption(handle_, SparkOption{kSparkOptionDeblocking, mode}) != kSparkOk)
            break;
        int type = -1;
        if (sorensonParseFrameHeader(handle_, data, int(length), &type, width, height) != kSparkOk)
            break;
        SparkResult result = sorensonDecodeFrame(handle_, data, int(length), nullptr);
        if (result == kSparkSizeChanged) {
            // A picture of another size: a handle of that size takes over.
            freeHandle(handle_);
            handle_ = nullptr;
            if (*width > 0 && *height > 0 && *width <= kMaxDimension && *height <= kMaxDimension)
                handle_ = newHandle(*width, *height);
            continue;
        }
        decoded = result == kSparkOk;
        break;
    }
    if (releaseAsked_)
        releaseTables();
    return decoded;
}

bool SorensonVideoDecoder::decode(DisplayNode* node, const uint8_t* data, uint32_t length, VideoSurfaceUse use,
                                  VideoOutput output) {
    if (!handle_ || !data || length == 0 || length > uint32_t(INT32_MAX))
        return false;
    int32_t width = 0, height = 0;
    if (!decodePicture(data, length, sorensonDeblockMode(deblockingLevel(node)), &width, &height))
        return false;
    DisplayList* list = node ? node->getDisplayList() : nullptr;
    // Without a node nothing is shown: no conversion is made for it.
    if (node && use == VideoSurfaceUse::Yes && !(list && list->gpuDisplay))
        use = shouldUseSurface(width, height, node) ? VideoSurfaceUse::Yes : VideoSurfaceUse::No;
    if (!prepareFrameTarget(node, handle_->width, handle_->height, use, VideoKeepSurface::No))
        return false;
    markTransparent(false);
    return finishFrame(output);
}

}  // namespace tuvo
