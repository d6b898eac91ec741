// StreamAccessCheck: a cross-domain question about a URL load (may the
// requesting content read that URL?), asked of the player's access decision.
// The answer comes back, at once or once a policy file has loaded, to the
// load's stream found again by its registry id: a load given up meanwhile
// is never touched.
#pragma once

#include <cstdint>
#include <string>

#include "player/security/UrlStream.h"

namespace tuvo {

class HttpHeaderBlock;
class URLStreamCore;

class StreamAccessCheck final : public UrlStream {
public:
    // What hears the answer: the stream (alive, not released), the URL that
    // was asked about, and whether it may be read.
    using Answer = void (*)(URLStreamCore* stream, const char* url, bool allowed);

    // Asks whether requester (known by requesterUrl) may read url for the
    // stream's load and, when the request's headers hold any that a script
    // added, send those to it. A refusal of the headers alone reaches the
    // stream's client as onHeadersDenied before the answer.
    static void ask(URLStreamCore* stream, SecurityContext* requester, const char* requesterUrl, const char* url,
                    const Options& options, Answer answer, const HttpHeaderBlock* requestHeaders = nullptr);

private:
    StreamAccessCheck(URLStreamCore* stream, SecurityContext* requester, const char* requesterUrl, const char* url,
                      const Options& options, Answer answer);
    static void answered(UrlStream* s, bool allowed);

    uint32_t streamId_;
    std::string url_;
    Answer answer_;
};

}  // namespace tuvo
