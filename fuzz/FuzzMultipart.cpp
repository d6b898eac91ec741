// The check of a multipart POST body for file uploads over arbitrary
// content types and bodies (the input split at its first NUL: the content
// type before it). Besides memory safety and termination: the verdict is
// one of the two, a body that does not mention "filename" never uploads a
// file, and a content type that is not multipart/form-data allows anything.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/security/MultipartPostCheck.h"

using namespace tuvo;

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

bool mentionsFilename(const std::string& body) {
    std::string lower = body;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return lower.find("filename") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    if (split == std::string::npos)
        return 0;
    std::string contentType = input.substr(0, split);
    std::string body = input.substr(split + 1);
    int32_t verdict =
        checkMultipartPost(contentType.c_str(), reinterpret_cast<const uint8_t*>(body.data()), body.size());
    check(verdict == kMultipartAllowed || verdict == kMultipartUploadsFile);
    if (verdict == kMultipartUploadsFile) {
        check(mentionsFilename(body));
        std::string type = contentType;
        for (char& c : type)
            if (c >= 'A' && c <= 'Z')
                c = char(c + 32);
        check(type.find("multipart/form-data") != std::string::npos);
    }
    return 0;
}
