#pragma once

// FFmpeg's libraries opened on first use rather than linked: they and what
// they need are about 130 shared libraries, whose loading and symbol
// binding cost every process of the player some 37 ms at its start,
// movies that never decode H.264 or AAC included. The headers still give
// the types and layouts: the libraries opened are those of the headers'
// major versions, so both agree.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace tuvo {

// Every FFmpeg function the platform's decoders and movie player call.
#define TUVO_FFMPEG_FUNCTIONS(X)                                                                                      \
    X(av_dict_free)                                                                                                   \
    X(av_dict_set)                                                                                                    \
    X(av_find_best_stream)                                                                                            \
    X(av_find_input_format)                                                                                           \
    X(av_frame_alloc)                                                                                                 \
    X(av_frame_free)                                                                                                  \
    X(av_frame_move_ref)                                                                                              \
    X(av_frame_ref)                                                                                                   \
    X(av_frame_unref)                                                                                                 \
    X(av_free)                                                                                                        \
    X(av_freep)                                                                                                       \
    X(av_malloc)                                                                                                      \
    X(av_mallocz)                                                                                                     \
    X(av_packet_alloc)                                                                                                \
    X(av_packet_free)                                                                                                 \
    X(av_packet_move_ref)                                                                                             \
    X(av_packet_unref)                                                                                                \
    X(av_read_frame)                                                                                                  \
    X(av_rescale)                                                                                                     \
    X(av_rescale_q)                                                                                                   \
    X(av_rescale_q_rnd)                                                                                               \
    X(av_seek_frame)                                                                                                  \
    X(av_strdup)                                                                                                      \
    X(avcodec_alloc_context3)                                                                                         \
    X(avcodec_find_decoder)                                                                                           \
    X(avcodec_flush_buffers)                                                                                          \
    X(avcodec_free_context)                                                                                           \
    X(avcodec_open2)                                                                                                  \
    X(avcodec_parameters_to_context)                                                                                  \
    X(avcodec_receive_frame)                                                                                          \
    X(avcodec_send_packet)                                                                                            \
    X(avformat_alloc_context)                                                                                         \
    X(avformat_close_input)                                                                                           \
    X(avformat_open_input)                                                                                            \
    X(avio_alloc_context)                                                                                             \
    X(avio_context_free)                                                                                              \
    X(swr_alloc_set_opts2)                                                                                            \
    X(swr_convert)                                                                                                    \
    X(swr_free)                                                                                                       \
    X(swr_get_out_samples)                                                                                            \
    X(swr_init)                                                                                                       \
    X(sws_freeContext)                                                                                                \
    X(sws_getCachedContext)                                                                                           \
    X(sws_scale)

struct FfmpegFunctions {
#define TUVO_FFMPEG_POINTER(name) decltype(&::name) name;
    TUVO_FFMPEG_FUNCTIONS(TUVO_FFMPEG_POINTER)
#undef TUVO_FFMPEG_POINTER
};

// The functions, the libraries opened by the first call (from any
// thread); null when a library or one of the functions is missing, which
// every later call answers too.
const FfmpegFunctions* ffmpegFunctions();

// For code that runs only in objects made after ffmpegFunctions() answered
// non-null (the factories make nothing otherwise).
inline const FfmpegFunctions& ffmpeg() { return *ffmpegFunctions(); }

}  // namespace tuvo
