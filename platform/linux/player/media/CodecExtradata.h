// The decoder configuration a stream carries (an avcC record, an
// AudioSpecificConfig) as a libavcodec context's extradata, before the codec
// is opened: the codec reads past its end, so it gets the padding.
#pragma once

#include <cstdint>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/linux/player/media/FfmpegLibrary.h"

namespace tuvo {

// False when the memory could not be had.
inline bool setCodecExtradata(AVCodecContext* context, const uint8_t* bytes, uint32_t length) {
    context->extradata = static_cast<uint8_t*>(ffmpeg().av_mallocz(size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context->extradata)
        return false;
    std::memcpy(context->extradata, bytes, length);
    context->extradata_size = int(length);
    return true;
}

}  // namespace tuvo
