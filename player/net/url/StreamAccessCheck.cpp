/*
 * Carries a cross-domain question from a URL load to the access decision and brings the answer
 * back. Between the two it keeps the stream's registry id instead of a pointer, together with its
 * own copy of the URL, so the answer depends on nothing the load owns.
 */
#include "player/net/url/StreamAccessCheck.h"

#include "player/core/NetworkASyncObject.h"
#include "player/net/url/RequestHeaders.h"
#include "player/net/url/URLStreamCore.h"

namespace tuvo {

StreamAccessCheck::StreamAccessCheck(URLStreamCore* stream, SecurityContext* requester, const char* requesterUrl,
                                     const char* url, const Options& options, Answer answer)
    : UrlStream(stream->player(), requester, answered, requesterUrl, url, requesterUrl, url, options),
      streamId_(stream->id()),
      url_(url),
      answer_(answer) {}

void StreamAccessCheck::ask(URLStreamCore* stream, SecurityContext* requester, const char* requesterUrl,
                            const char* url, const Options& options, Answer answer,
                            const HttpHeaderBlock* requestHeaders) {
    auto* check = new StreamAccessCheck(stream, requester, requesterUrl, url, options, answer);
    // The header names must be in the policy before resolveStreamAccess runs, since the answer can
    // come during that call.
    if (requestHeaders && hasScriptHeaders(*requestHeaders)) {
        // A block that does not parse names no header: the policy files
        // refuse it.
        check->policy.needsHeaders = true;
        check->policy.headerNames = scriptHeaderNames(*requestHeaders).value_or(std::vector<std::string>());
    }
    resolveStreamAccess(check);
}

void StreamAccessCheck::answered(UrlStream* s, bool allowed) {
    auto* check = static_cast<StreamAccessCheck*>(s);
    NetworkASyncObject* o = networkRegistry().findById(check->streamId_);
    URLStreamCore* stream = asyncObjectAs<URLStreamCore>(o);
    if (!stream)
        return;
    // The client hears of a header refusal first, while the load still stands.
    if (!allowed && check->policy.headersDenied && stream->client())
        stream->client()->onHeadersDenied(check->url_.c_str());
    // The client may have given the load up: the answer sees it released.
    if ((o = networkRegistry().findById(check->streamId_)) && asyncObjectAs<URLStreamCore>(o) == stream)
        check->answer_(stream, check->url_.c_str(), allowed);
}

}  // namespace tuvo
