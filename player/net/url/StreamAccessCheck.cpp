#include "player/net/url/StreamAccessCheck.h"

#include "player/net/NetworkASyncObject.h"
#include "player/net/url/URLStreamCore.h"

namespace tuvo {

StreamAccessCheck::StreamAccessCheck(URLStreamCore* stream, SecurityContext* requester, const char* requesterUrl,
                                     const char* url, const Options& options, Answer answer)
    : UrlStream(stream->player(), requester, answered, requesterUrl, url, requesterUrl, url, options),
      streamId_(stream->id()),
      url_(url),
      answer_(answer) {}

void StreamAccessCheck::ask(URLStreamCore* stream, SecurityContext* requester, const char* requesterUrl,
                            const char* url, const Options& options, Answer answer) {
    resolveStreamAccess(new StreamAccessCheck(stream, requester, requesterUrl, url, options, answer));
}

void StreamAccessCheck::answered(UrlStream* s, bool allowed) {
    auto* check = static_cast<StreamAccessCheck*>(s);
    NetworkASyncObject* o = networkRegistry().findById(check->streamId_);
    if (URLStreamCore* stream = o ? o->enclosingObject() : nullptr)
        check->answer_(stream, check->url_.c_str(), allowed);
}

}  // namespace tuvo
