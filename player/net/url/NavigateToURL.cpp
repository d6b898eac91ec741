// navigateToURL and sendToURL. Both check the caller's sandbox and the
// request's headers before anything leaves the player. navigateToURL queues
// a request for a window of the system (the frame serves the queue);
// sendToURL starts a loader that reads nothing of the answer.
#include <string>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkASyncObject.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerUrlRequest.h"
#include "player/core/PlayerVMCore.h"
#include "player/net/url/HttpHeaderBlock.h"
#include "player/net/url/LoadRequest.h"
#include "player/net/url/RequestHeaders.h"
#include "player/net/url/StreamAccessCheck.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/net/url/URLRequestObject.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlClassification.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

constexpr int32_t kErrorNavigationFailed = 2026;
constexpr int32_t kErrorDigestUnsupported = 2042;
constexpr int32_t kErrorScriptingUrlRefused = 2051;
constexpr int32_t kErrorWindowNavigationRefused = 2137;
constexpr int32_t kErrorAsfunctionNotForNetworking = 2157;
constexpr int32_t kErrorOnlySimpleHeaders = 3769;

PlayerVMCore* vmOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }

// A null text becomes an empty string, so a missing message argument can't crash the formatting.
String* utf8String(MethodEnv* env, const char* text) { return vmOf(env)->newStringFromUTF8CString(text ? text : ""); }

// Never returns: callers rely on the throw to end the native, and code after a raise counts on its
// condition being false. The arguments fill the message's placeholders in the order given.
[[noreturn]] void raise(MethodEnv* env, int32_t cls, int32_t id, std::initializer_list<const char*> args) {
    PlayerVMCore* core = vmOf(env);
    std::vector<String*> strings;
    for (const char* a : args)
        strings.push_back(utf8String(env, a));
    String* message = core->formatPlayerMessage(id, strings.data(), int32_t(strings.size()));
    core->throwValue(core->constructError(env->toplevel()->builtinClass(cls), message, id));
}

// What both functions check of a request before it goes: the header block
// (simple headers only) and whether its body is a multipart body the
// player refuses to send unasked.
struct CheckedRequest {
    // The text that navigateToURL stores on its queued request; headers is the parsed form of the
    // same text, which sendToURL passes on with its question to the target site.
    ZarvelString headerText;
    HttpHeaderBlock headers;
    // True makes both functions demand a user gesture, and makes sendToURL ask the target site
    // even when script added no headers.
    bool guarded = false;
};

// Raises the errors of the header building before its own, so a header block that is too long is
// reported as such and not as one that isn't simple. The body is looked at last, once the headers
// have passed.
CheckedRequest checkRequest(MethodEnv* env, URLRequestObject* request) {
    CheckedRequest out;
    out.headerText = buildRequestHeaders(env->toplevel(), request, nullptr);
    out.headers = HttpHeaderBlock(out.headerText.c_str(), HttpHeaderBlock::Mode::ContentType);
    bool multipart = false;
    // A block without headers passes without the simple request test.
    if (out.headers.hasHeaders() && !out.headers.isSimpleRequest(&multipart))
        raise(env, kClassSecurityError, kErrorOnlySimpleHeaders, {});
    out.guarded = request->isBlockedPostBody(env->toplevel());
    return out;
}

// A loader whose answer nobody reads: the base loader without a target
// movie takes the bytes for nothing and lets go of its stream at the end.
class SendToUrlLoader final : public URLLoaderCore {
public:
    // No target movie is set here, unlike in a loader that collects its bytes for an object.
    explicit SendToUrlLoader(CorePlayer* player) : URLLoaderCore(player) {}
    void onData(const uint8_t*, int64_t) override {}
};

// The target site's answer about a send with headers or a guarded body.
void sendAnswered(URLStreamCore* stream, const char*, bool allowed) {
    // The answer can come after the loader has gone or been released, so both are tested before
    // the loader is used. Permission only queues the loader, which loadRequest has already filled;
    // a refusal cancels it, and script hears no error because sendToURL returned long before.
    URLLoaderCore* loader = stream->loader();
    if (!loader || loader->released())
        return;
    if (allowed)
        queueLoader(loader->player(), loader);
    else
        loader->cancel();
}

}  // namespace

// The checks run from the general to the particular: networking mode, digest, headers and body,
// sandbox and scheme, then the kind of URL and window. The request is created only after them, so
// a raise on the way leaves nothing in the queue.
ScriptValue native_global_navigateToURL(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    PlayerVMCore* core = vmOf(env);
    CorePlayer* player = core->player();
    SecurityContext* context = scope->callerSecurityContext();
    auto* request = static_cast<URLRequestObject*>(asObject(argv[1]));
    scope->checkNull(request, "request");
    const char* callerUrl = context->effectiveUrl().text();
    if (player->contentContexts().networkingMode() != kNetworkingAll)
        raise(env, kClassSecurityError, kErrorNetworkingNotAllowed,
              {callerUrl, "navigateToURL", player->security().allowNetworkingName()});
    // GET data travels in the URL the window opens.
    std::string url = request->effectiveURL(scope).c_str();
    if (request->digest())
        raise(env, kClassIOError, kErrorDigestUnsupported, {});
    CheckedRequest checked = checkRequest(env, request);
    // A multipart body that the player won't send unasked turns the navigation check into one that
    // needs a user gesture; other requests pass without one.
    UserGesture gesture = checked.guarded ? UserGesture::Needed : UserGesture::NotNeeded;
    int32_t kind = player->security().checkUrlNavigation(url.c_str(), context, 5, gesture);
    // Starts as whether the user is interacting now, which the scheme test takes into account, and
    // ends up on the queued request as navigationPermitted.
    bool permitted = player->userInteraction();
    if (kind != kNavigationAllowed || !player->security().isNavigationSchemeAllowed(url.c_str(), context, permitted)) {
        // The scheme test yields only yes or no, so when checkUrlNavigation allowed the URL and
        // the scheme test refused it, 2 is reported as the kind. Otherwise the kind of the failed
        // check goes through unchanged. If the call returns, the request goes on marked as not
        // permitted.
        scope->throwSecurityViolation(kind == kNavigationAllowed ? 2 : kind, "navigateToURL", callerUrl, url.c_str());
        permitted = false;
    }
    // A null or undefined window means "_blank"; another value is converted to a string, which can
    // run script.
    std::string window = isNullOrUndefined(argv[2]) ? "_blank" : utf8Text(core->valueToString(argv[2]));
    std::string page = player->platform().contextForPlatformUrl();
    // Used in the error texts alone; the decisions below don't depend on it.
    const char* containerUrl = page.empty() ? "<unknown>" : page.c_str();
    // Refused whatever the context may do: such links call functions inside the player and have no
    // meaning for a window of the system.
    if (isAsfunctionUrl(url.c_str()))
        raise(env, kClassSecurityError, kErrorAsfunctionNotForNetworking, {url.c_str()});
    const char* scriptAccess = player->security().allowScriptAccessName();
    // A scripting URL acts on the hosting page, so it needs access to the page whatever window it
    // names. The window name matters only for other URLs, where replacing the player's own window
    // needs HostWindow::Same.
    if (isScriptingUrl(url.c_str())) {
        if (!player->security().canScriptHost(context, HostWindow::Page))
            raise(env, kClassSecurityError, kErrorScriptingUrlRefused, {callerUrl, containerUrl, scriptAccess, url.c_str()});
    } else if (isSameWindowTarget(window.c_str()) && !player->security().canScriptHost(context, HostWindow::Same)) {
        raise(env, kClassSecurityError, kErrorWindowNavigationRefused,
              {callerUrl, window.c_str(), containerUrl, scriptAccess, url.c_str()});
    }
    std::vector<uint8_t> body;
    // A body of zero bytes counts as none, so the request isn't flagged as a post.
    bool hasBody = request->requestBody(scope, body) && !body.empty();
    auto* queued = new PlayerUrlRequest(player->collector(), url.c_str(), window.c_str(),
                                        uint32_t(kUrlRequestToWindow) | (hasBody ? uint32_t(kUrlRequestPost) : 0u), context);
    queued->body = std::move(body);
    queued->headers.assign(checked.headerText.c_str(), -1);
    queued->navigationPermitted = permitted;
    queued->privileged = player->isPrivilegedContent(context);
    // The system's opener sends neither headers nor a body, so no target
    // site is asked for its consent to them: what goes out is a plain GET.
    if (!player->security().admitUrlRequest(queued))
        raise(env, kClassIOError, kErrorNavigationFailed, {url.c_str()});
    return kUndefinedValue;
}

// Differs from navigateToURL in that the loader carries the headers and body itself, so the target
// site may have to consent first. The load is then queued at once or from sendAnswered.
ScriptValue native_global_sendToURL(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    CorePlayer* player = vmOf(env)->player();
    auto* request = static_cast<URLRequestObject*>(asObject(argv[1]));
    scope->checkNull(request, "request");
    if (request->digest())
        raise(env, kClassIOError, kErrorDigestUnsupported, {});
    SecurityContext* context = scope->callerSecurityContext();
    const char* callerUrl = context->effectiveUrl().text();
    // Resolved against the same context that loadRequest uses below, so the URL that is checked is
    // built the same way as the one that is loaded.
    std::string url = request->resolvedURL(scope, context).text();
    CheckedRequest checked = checkRequest(env, request);
    UserGesture gesture = checked.guarded ? UserGesture::Needed : UserGesture::NotNeeded;
    int32_t kind = player->security().checkUrlNavigation(url.c_str(), context, 1, gesture);
    if (kind != kNavigationAllowed)
        scope->throwSecurityViolation(kind, "sendToURL", callerUrl, url.c_str());
    // The request id and Content-Type don't count: a request with just these two loads as
    // kLoadRequestStream, and one further name such as "X-Test" makes it
    // kLoadRequestSendWithHeaders.
    bool hasHeaders = hasScriptHeaders(checked.headers);
    auto* loader = new SendToUrlLoader(player);
    loadRequest(scope, loader, request, hasHeaders ? kLoadRequestSendWithHeaders : kLoadRequestStream, context);
    // Tested after loadRequest has filled the stream, so the loader has to be cancelled here and
    // not just dropped; nothing is queued in a player that is quitting.
    if (player->reset().isQuitting()) {
        loader->cancel();
        return kUndefinedValue;
    }
    // Either reason is enough to ask: a guarded body without script headers waits for the site's
    // answer too. Until sendAnswered runs, the loader is filled but not queued.
    if (hasHeaders || checked.guarded) {
        UrlStream::Options options;
        options.realmKind = kStreamRealmExact;
        StreamAccessCheck::ask(loader->stream(), context, callerUrl, url.c_str(), options, sendAnswered,
                               &checked.headers);
    } else {
        queueLoader(player, loader);
    }
    return kUndefinedValue;
}

}  // namespace tuvo
