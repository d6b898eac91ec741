#include "platform/linux/player/CurlLibrary.h"

#include <dlfcn.h>

#include <cstdio>

namespace tuvo {

namespace {

const CurlFunctions* load() {
    // Never closed: transfers run on their own threads as long as the process may.
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "tuvo: nothing can be loaded over HTTP: %s\n", dlerror());
        return nullptr;
    }
    static CurlFunctions functions;
#define TUVO_CURL_LOOKUP(name)                                                                         \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                        \
    if (!functions.name) {                                                                             \
        std::fprintf(stderr, "tuvo: nothing can be loaded over HTTP: libcurl has no %s\n", #name);    \
        return nullptr;                                                                                \
    }
    TUVO_CURL_FUNCTIONS(TUVO_CURL_LOOKUP)
#undef TUVO_CURL_LOOKUP
    return &functions;
}

}  // namespace

const CurlFunctions* curlFunctions() {
    static const CurlFunctions* const functions = load();
    return functions;
}

}  // namespace tuvo
