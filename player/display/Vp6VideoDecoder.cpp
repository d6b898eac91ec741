/*
 * Decodes VP6 frames from stream messages and from embedded data through one shared path, with a
 * second codec handle for the alpha picture. Both entry points first settle how the output size is
 * found, then call decode, which decodes the mask before the colour, converts both to that size
 * and joins them. Handles and output size persist between calls, since inter frames build on
 * earlier frames and only key frames are read for a size.
 */
#include "player/display/Vp6VideoDecoder.h"

#include "player/codecs/vp6/Vp6Decoder.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/media/MediaMessage.h"
#include "player/moviemodel/CharacterDef.h"

namespace tuvo {

namespace {

// The codec lock is a plain std::mutex, so neither this nor freeVp6Handle may be called with it
// already held.
VideoCodecHandle* newHandle() {
    std::lock_guard<std::mutex> hold(videoCodecLock());
    return createVp6Decoder(nullptr);
}

// Takes the handle by reference so that the member itself becomes null. decode calls this for
// frames without alpha, where the null test returns before the shared lock is taken.
void freeVp6Handle(VideoCodecHandle*& handle) {
    if (!handle)
        return;
    std::lock_guard<std::mutex> hold(videoCodecLock());
    destroyVp6Decoder(handle);
    handle = nullptr;
}

}  // namespace

Vp6VideoDecoder::~Vp6VideoDecoder() {
    freeVp6Handle(colour_);
    freeVp6Handle(alpha_);
}

bool Vp6VideoDecoder::codecDescription(std::string* out) const {
    *out = "Software,VP6,On2,,";
    return true;
}

bool Vp6VideoDecoder::isKeyFrame(const uint8_t* data, uint32_t length) {
    // Codec 5 data starts with a 3-byte offset, so 3 bytes hold no frame byte and are no key
    // frame; 4 are enough.
    uint32_t first = streamCodec_ == kVideoCodecVp6Alpha ? 3 : 0;
    return data && length > first && !(data[first] & 0x80);
}

bool Vp6VideoDecoder::decodeMessage(DisplayNode* node, const MediaMessage& message, VideoSurfaceUse use,
                                    VideoOutput output) {
    if ((message.type() != kMessageVideo && message.type() != kMessageVideoAggregate) || message.length() < 3)
        return false;
    const uint8_t* p = message.payload();
    if (p[0] <= 15)
        return false;
    adjustH_ = p[1] >> 4;
    adjustV_ = p[1] & 0x0f;
    return decode(node, p + 2, message.length() - 2, (p[0] & 0x0f) == kVideoCodecVp6Alpha, use, output);
}

bool Vp6VideoDecoder::decodeData(DisplayNode* node, const uint8_t* data, uint32_t length) {
    const CharacterDef* def = definitionFor(node);
    if (!def)
        return false;
    // Embedded frames are shown at the definition's size.
    outputWidth_ = def->bounds.xmax / 20;
    outputHeight_ = def->bounds.ymax / 20;
    // -1 turns header sizing off in decode, so the size just taken from the bounds (6400 twips
    // give 320 pixels) holds for key frames too.
    adjustH_ = adjustV_ = -1;
    return decode(node, data, length, def->payload.video.codec == kVideoCodecVp6Alpha,
                  node ? VideoSurfaceUse::Yes : VideoSurfaceUse::No, VideoOutput::Paint);
}

bool Vp6VideoDecoder::sizeFromHeader(VideoCodecHandle* handle, const uint8_t* data, uint32_t length) {
    int width = 0, height = 0;
    if (vp6ParseFrameHeader(handle, data, length, &width, &height) != kVp6Ok)
        return false;
    // A coded height of 368 with an adjustment of 8 gives a picture 360 high. A header that fails
    // to parse leaves the previous size.
    outputWidth_ = width - adjustH_;
    outputHeight_ = height - adjustV_;
    return true;
}

bool Vp6VideoDecoder::decode(DisplayNode* node, const uint8_t* data, uint32_t length, bool alpha, VideoSurfaceUse use,
                             VideoOutput output) {
    if (!data || length == 0)
        return false;
    streamCodec_ = alpha ? kVideoCodecVp6Alpha : kVideoCodecVp6;
    // The deblocking level is the post-processing level.
    int32_t level = deblockingLevel(node);
    bool adjusted = adjustH_ >= 0;
    const uint8_t* colourData = data;
    uint32_t colourLength = length;
    if (alpha) {
        if (length < 3)
            return false;
        // Big-endian length of the colour frame: bytes 00 01 00 in 300 bytes of data give 256
        // colour bytes from index 3 and a 41-byte mask from index 259.
        uint32_t offset = uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2];
        if (length - 3 < offset)
            return false;
        if (!alpha_ && !(alpha_ = newHandle()))
            return false;
        vp6SetPostProcessing(alpha_, level, 0);
        colourData = data + 3;
        colourLength = offset;
        const uint8_t* mask = data + 3 + offset;
        uint32_t maskLength = length - 3 - offset;
        bool key = colourLength > 0 && !(colourData[0] & 0x80);
        if (adjusted && key && !sizeFromHeader(alpha_, mask, maskLength))
            return false;
        if (vp6DecodeFrame(alpha_, mask, maskLength) != kVp6Ok)
            return false;
    } else {
        freeVp6Handle(alpha_);
    }
    if (!colour_) {
        if (!(colour_ = newHandle()))
            return false;
        setColorSpace(0, false);
    }
    vp6SetPostProcessing(colour_, level, 0);
    if (adjusted && colourLength > 0 && !(colourData[0] & 0x80) && !sizeFromHeader(colour_, colourData, colourLength))
        return false;
    // Also stops a message stream that begins with an inter frame: no key frame has set the size
    // yet, so it is still 0.
    if (outputWidth_ <= 0 || outputHeight_ <= 0 || outputWidth_ > kMaxDimension || outputHeight_ > kMaxDimension)
        return false;
    if (vp6DecodeFrame(colour_, colourData, colourLength) != kVp6Ok)
        return false;
    if (alpha && vp6ConvertFrame(alpha_, nullptr, outputWidth_, outputHeight_, nullptr, nullptr) != kVp6Ok)
        return false;
    // The colour handle's picture size is set by the conversion; the alpha
    // plane is matched against it there.
    if (vp6ConvertFrame(colour_, nullptr, outputWidth_, outputHeight_, nullptr, nullptr) != kVp6Ok)
        return false;
    if (vp6SetAlphaPlane(colour_, alpha ? alpha_ : nullptr) != kVp6Ok)
        return false;
    // A caller's No is final; a Yes is put to shouldUseSurface unless the list has a GPU display.
    DisplayList* list = node ? node->getDisplayList() : nullptr;
    // Without a node nothing is shown: no conversion is made for it.
    if (node && use == VideoSurfaceUse::Yes && !(list && list->gpuDisplay))
        use = shouldUseSurface(outputWidth_, outputHeight_, node) ? VideoSurfaceUse::Yes : VideoSurfaceUse::No;
    if (!prepareFrameTarget(node, outputWidth_, outputHeight_, use, alpha ? VideoKeepSurface::Yes : VideoKeepSurface::No))
        return false;
    markTransparent(alpha);
    return finishFrame(output);
}

}  // namespace tuvo
