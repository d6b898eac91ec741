#include "platform/linux/player/media/FfmpegLibrary.h"

#include <dlfcn.h>

#include <cstdio>

extern "C" {
#include <libavutil/macros.h>
}

namespace tuvo {

namespace {

// The sonames of the headers' major versions (Debian's naming: the major
// version is the soname's number).
const char* const kLibraries[] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
};

// Looks the name up in every opened library: each function lives in one.
void* findFunction(void* const* handles, size_t count, const char* name) {
    for (size_t i = 0; i < count; ++i)
        if (void* f = dlsym(handles[i], name))
            return f;
    return nullptr;
}

const FfmpegFunctions* load() {
    constexpr size_t kCount = sizeof kLibraries / sizeof kLibraries[0];
    void* handles[kCount] = {};
    for (size_t i = 0; i < kCount; ++i) {
        // Never closed: decoders and their frames live as long as the process may.
        handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            std::fprintf(stderr, "tuvo: H.264 and AAC cannot be decoded: %s\n", dlerror());
            return nullptr;
        }
    }
    static FfmpegFunctions functions;
#define TUVO_FFMPEG_LOOKUP(name)                                                                        \
    functions.name = reinterpret_cast<decltype(&::name)>(findFunction(handles, kCount, #name));        \
    if (!functions.name) {                                                                              \
        std::fprintf(stderr, "tuvo: H.264 and AAC cannot be decoded: FFmpeg has no %s\n", #name);      \
        return nullptr;                                                                                 \
    }
    TUVO_FFMPEG_FUNCTIONS(TUVO_FFMPEG_LOOKUP)
#undef TUVO_FFMPEG_LOOKUP
    return &functions;
}

}  // namespace

const FfmpegFunctions* ffmpegFunctions() {
    static const FfmpegFunctions* const functions = load();
    return functions;
}

}  // namespace tuvo
