/*
 * Turns a script request into a started load on the loader's stream. The header text, body and
 * absolute URL are taken from the request first, since those calls can run script or raise; they
 * are then gathered in one StreamRequest and handed to startRequest. The login follows last,
 * because it is looked up for the resolved URL and stored on the stream directly.
 */
#include "player/net/url/LoadRequest.h"

#include <string>
#include <vector>

#include "player/net/url/HttpHeaderBlock.h"
#include "player/net/url/RequestHeaders.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/net/url/URLRequestObject.h"
#include "player/security/SecurityContext.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"

namespace tuvo {

void loadRequest(Toplevel* toplevel, URLLoaderCore* loader, URLRequestObject* request, int32_t requestKind,
                 SecurityContext* securityContext) {
    // Everything that may raise comes before the stream is touched.
    bool contentTypeGiven = false;
    ZarvelString headerText = buildRequestHeaders(toplevel, request, &contentTypeGiven);
    std::string method = utf8Text(request->method());
    std::string userAgent = utf8Text(request->userAgent());
    std::vector<uint8_t> body;
    bool hasBody = request->requestBody(toplevel, body);
    ParsedURL url = request->resolvedURL(toplevel, securityContext);
    HttpHeaderBlock headers(headerText.c_str(), HttpHeaderBlock::Mode::ContentType);

    URLStreamCore* stream = loader->stream();
    stream->setContentTypeGiven(contentTypeGiven);
    // r holds bare pointers into the body, method, userAgent and headers locals, so these must
    // live until startRequest has returned.
    StreamRequest r;
    r.url = url;
    // An empty body goes as none (the stream would read a pointer without a
    // length as text).
    r.body = hasBody && !body.empty() ? body.data() : nullptr;
    r.bodyLength = hasBody ? uint32_t(body.size()) : 0;
    r.headers = headers.textOrNull();
    r.target = kNullObject;
    r.idleTimeout = request->idleTimeout();
    // An unchecked load leaves r.securityContext as it was constructed, even when the caller
    // passed a context; that context still serves for resolving the URL and for the version below.
    if (requestKind != kLoadRequestUnchecked)
        r.securityContext = RequestSecurityContext{securityContext, requestKind};
    r.requesterSwfVersion = securityContext ? securityContext->swfVersion() : 0;
    r.method = method.c_str();
    r.userAgent = userAgent.c_str();
    r.options.manageCookies = request->manageCookies();
    r.options.followRedirects = request->followRedirects();
    r.options.useCache = request->useCache();
    r.options.cacheResponse = request->cacheResponse();
    r.options.authenticate = request->authenticate();
    r.options.startImmediately = request->startImmediately();
    r.options.httpAllPermitted = request->httpAllPermitted();
    loader->startRequest(r);

    LoginCredentials login;
    // The request's own credentials win; the player's table is asked only when the request has
    // none.
    bool found = request->ownCredentials(login) || lookupLoginCredentials(loader->player(), url, login);
    if (found && !login.user.empty())
        stream->setCredentials(login.user.c_str(), login.password.c_str());
}

}  // namespace tuvo
