// The multipart body guard over arbitrary content types and bodies (the
// input split at its first NUL: the content type before it). Besides memory
// safety and termination: an empty body always passes, a content type that
// does not mention "multipart" lets any body pass, an empty content type
// refuses any other body, and the verdict depends on nothing but the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "player/security/MultipartBodyGuard.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

bool mentionsMultipart(const std::string& type) {
    std::string lower = type;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return lower.find("multipart") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    if (split == std::string::npos)
        return 0;
    std::string contentType = input.substr(0, split);
    std::string body = input.substr(split + 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    bool blocked = isBlockedMultipartBody(contentType.c_str(), bytes, uint32_t(body.size()));
    if (body.empty())
        check(!blocked);
    else if (contentType.empty())
        check(blocked);
    else if (!mentionsMultipart(contentType))
        check(!blocked);
    check(blocked == isBlockedMultipartBody(contentType.c_str(), bytes, uint32_t(body.size())));
    return 0;
}
