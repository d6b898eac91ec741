/*
 * Turns the reports of one URL stream into work on a target movie, and starts or drops the loads
 * waiting in the player's queue. A request is stored first; its transfer then starts from the
 * queue or from the answer of an access check. The final URL is judged before the movie takes it,
 * and for a data load the opening, bytes and completion that arrive during the check are held,
 * then replayed in that order or dropped. Success, failure and cancelling all end in
 * releaseStream, after which the report handlers return early.
 */
#include "player/net/url/URLLoaderCore.h"

#include <cctype>
#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSteps.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/net/url/HttpHeaderBlock.h"
#include "player/net/url/StreamAccessCheck.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlStream.h"

#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

// Schemes that run script rather than name data: after the wrapper
// prefixes, a scheme of more than five letters and digits ending in
// "script", or one beginning with "data" or "fscommand".
bool isScriptSchemeURL(const char* url) {
    // Wrappers can be nested in any order, so the list is run again until a pass strips nothing.
    // For "jar:feed:data:x" the first pass removes only "jar:", because "feed:" was tried before
    // it; the second removes "feed:" and leaves "data:x".
    static const char* const kWrappers[] = {"pcast:", "feed:", "jar:", "mhtml:", "blob:"};
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const char* w : kWrappers)
            if (const char* rest = skipPrefixNoCase(url, w)) {
                url = rest;
                stripped = true;
            }
    }
    // Only letters and digits are kept, in lower case, so "Java-Script:x" yields "javascript".
    std::string scheme;
    for (const char* p = url; *p && *p != ':'; p++)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            scheme += char(std::tolower(static_cast<unsigned char>(*p)));
    // Without a colon the loop has collected the whole text, not a scheme; a relative name such as
    // "database.xml" must not match "data" below.
    if (!std::strchr(url, ':'))
        return false;
    if (scheme.rfind("data", 0) == 0 || scheme.rfind("fscommand", 0) == 0)
        return true;
    // The size test keeps the subtraction from wrapping below zero. For "vbscript", 8 characters,
    // the comparison starts at 2; a bare "script" matches from 0.
    return scheme.size() > 5 && scheme.compare(scheme.size() - 6, 6, "script") == 0;
}

}  // namespace

// Reaches the loader's protected reaction to the check's answer.
class FinalUrlCheck {
public:
    static void answered(URLStreamCore* stream, const char*, bool allowed) {
        if (URLLoaderCore* loader = stream->loader())
            loader->finalURLChecked(allowed);
    }
};

URLLoaderCore::URLLoaderCore(CorePlayer* player) : RootRegion(player->collector()), player_(player) {
    stream_ = createPlatformURLStream(player, this);
}

URLLoaderCore::~URLLoaderCore() = default;

void URLLoaderCore::startRequest(const StreamRequest& request) {
    // A null reported URL is stored as empty text, which onFinalURL reads as no replacement.
    reportedURL_ = request.reportedURL ? request.reportedURL : "";
    stream_->setRequest(request);
}

URLLoaderCore* URLLoaderCore::findByStreamId(NetworkASyncRegistry& registry, uint32_t id, bool includeReleased) {
    NetworkASyncObject* o = registry.findById(id);
    // Live streams are searched first; the released ones are consulted only when that finds
    // nothing.
    if (!o && includeReleased)
        o = registry.findReleasedById(id);
    URLStreamCore* stream = asyncObjectAs<URLStreamCore>(o);
    return stream ? stream->loader() : nullptr;
}

void URLLoaderCore::releaseStream() {
    if (stream_ && !stream_->ownerReleased())
        stream_->releaseFromOwner();
}

// A load with a target movie, a target object or one of the listed kind bits does not survive.
// Otherwise the target value decides: it must be a number strictly between -1 and 1, so 0 passes
// while 1 and -1 fail.
bool URLLoaderCore::survivesReset() {
    constexpr int32_t kTargetBits = (1 << 2) | (1 << 3) | (1 << 5) | (1 << 7) | (1 << 8) | (1 << 10) | (1 << 13) |
                                    (1 << 14);
    if (targetMovie_ || (stream_->kindFlags() & kTargetBits) || stream_->targetObject())
        return false;
    ScriptValue v = stream_->targetValue();
    return isNumberValue(v) && numberOf(v) > -1 && numberOf(v) < 1;
}

bool URLLoaderCore::beginLoad() {
    if (released())
        return false;
    // The base loader has nowhere to put bytes without a movie, so it ends the load here instead
    // of letting it run.
    if (!targetMovie_) {
        releaseStream();
        return false;
    }
    return true;
}

void URLLoaderCore::onResponseHeaders(const HttpHeaderBlock& headers, int32_t) {
    SwfMovie* movie = targetMovie_;
    if (!movie)
        return;
    std::vector<ResponseHeader> list;
    const std::string& text = headers.text();
    headers.forEachLine([&](size_t at, size_t end) {
        size_t colon = text.find(':', at);
        // The search runs through the whole text, so a line without a colon finds the one of a
        // later line; the comparison with end rejects that. Blanks after the colon are dropped,
        // but trailing ones stay in the value.
        if (colon != std::string::npos && colon < end) {
            size_t v = colon + 1;
            while (v < end && (text[v] == ' ' || text[v] == '\t'))
                v++;
            list.push_back({text.substr(at, colon - at), text.substr(v, end - v)});
        }
        return true;
    });
    movie->setResponseHeaders(std::move(list));
}

void URLLoaderCore::onOpen(int64_t expectedLength) {
    if (released())
        return;
    // The expected length is kept with the flag because replayHeld has to pass it to onOpen again.
    if (accessPending_) {
        heldOpen_ = true;
        heldLength_ = expectedLength;
        return;
    }
    if (SwfMovie* movie = targetMovie_) {
        // A length of zero or less leaves the movie's total untouched, yet the movie is still
        // marked as opened.
        if (expectedLength > 0)
            movie->setBytesTotal(expectedLength);
        movie->markOpened();
    }
}

bool URLLoaderCore::onFinalURL(const char* text) {
    if (released())
        return true;
    const std::optional<RequestSecurityContext>& sc = stream_->securityContext();
    // A request without a security context gets kind 0.
    int32_t kind = sc ? sc->kind : 0;
    if ((kind == kStreamRequestMovie || kind == kStreamRequestPlayerData) && isScriptSchemeURL(text)) {
        cancel();
        return false;
    }
    if (!targetMovie_)
        createTarget();
    // Read after createTarget, which a subclass may use to set the target movie.
    SwfMovie* movie = targetMovie_;
    if (!movie)
        return true;
    // What the movie reports: the final URL with the request's own query,
    // an mhtml: URL without its part name, or the URL a local copy stands for.
    std::string effective = text;
    // The first case that fits wins, so a reported URL overrides the other two. "mhtml:b.mht!part"
    // becomes "mhtml:b.mht", and without a "!" the text stays whole. A request for "a.swf?y=2"
    // that ends at "b.swf?x=1" reports "b.swf?y=2"; a request without a query leaves the final URL
    // as it is.
    if (!reportedURL_.empty()) {
        effective = reportedURL_;
    } else if (skipPrefixNoCase(text, "mhtml:")) {
        effective = effective.substr(0, effective.find('!'));
    } else if (const char* query = std::strchr(stream_->requestURL().text(), '?')) {
        effective = effective.substr(0, effective.find('?')) + query;
    }
    ParsedURL parsed(effective.c_str(), nullptr, ParsedURL::Resolve::No);
    // This test comes before setUrl, so a refused path does not become the movie's URL.
    if (climbsAboveRoot(parsed.path().c_str(), ClimbCheck::Strict)) {
        player_->security().notifyDebuggerOfViolation(effective.c_str(),
                                                      sc && sc->context ? sc->context->effectiveUrl().text() : "", 0);
        cancel();
        return false;
    }
    movie->setUrl(effective);
    if (kind == kStreamRequestMovie || kind == kStreamRequestPlayerMovie) {
        // Remote content may not reach local files.
        SecurityContext* requester = sc ? sc->context : nullptr;
        ParsedURL::Kind k = parsed.kind();
        bool local = k == ParsedURL::kFile || k == ParsedURL::kNetworkPath;
        if (requester && requester->sandboxType() == kSandboxRemote && local &&
            !player_->isPrivilegedContent(requester)) {
            player_->security().notifyDebuggerOfViolation(effective.c_str(), requester->effectiveUrl().text(), 51);
            cancel();
            return false;
        }
        return true;
    }
    if ((kind == kStreamRequestData || kind == kStreamRequestPlayerData) && sc && sc->context) {
        // Must be set before asking: the answer can come during the call, and finalURLChecked
        // ignores it unless a check is pending. Set afterwards, the flag would stay on and the
        // load would hold its data without end.
        accessPending_ = true;
        UrlStream::Options options;
        options.realmKind = kStreamRealmExact;
        StreamAccessCheck::ask(stream_, sc->context, sc->context->effectiveUrl().text(), effective.c_str(), options,
                               FinalUrlCheck::answered);
    }
    return true;
}

void URLLoaderCore::adoptContextOfUrl() {
    SwfMovie* movie = targetMovie_;
    // A context the movie already has is kept, and an empty URL gives nothing to look up.
    if (released() || !movie || movie->securityContext() || movie->url.empty())
        return;
    const std::optional<RequestSecurityContext>& sc = stream_->securityContext();
    SecurityContext* requester = sc ? sc->context : nullptr;
    ContextLookup lookup;
    lookup.requestType = kRequestMovie;
    // Without a requesting context the lookup falls back to a movie that is not AS3 and has
    // version 0.
    lookup.isAs3 = requester && requester->isAs3();
    lookup.swfVersion = requester ? requester->swfVersion() : 0;
    lookup.movie = movie;
    lookup.loadingContext = requester;
    ParsedURL parsed(movie->url.c_str(), nullptr, ParsedURL::Resolve::No);
    if (SecurityContext* context = player_->security().contexts().findOrCreate(parsed, lookup))
        movie->setSecurityContext(context);
}

void URLLoaderCore::finalURLChecked(bool allowed) {
    if (!accessPending_ || released())
        return;
    // Cleared before the replay; otherwise onOpen, onData and onComplete would just hold the same
    // reports again.
    accessPending_ = false;
    if (!allowed) {
        heldData_.clear();
        cancel();
        return;
    }
    replayHeld();
}

// Passes the held reports on through the ordinary handlers, so a subclass's overrides receive them
// too. In this class each handler checks released() itself, so a load cancelled during one step
// ignores the remaining ones.
void URLLoaderCore::replayHeld() {
    if (heldOpen_) {
        heldOpen_ = false;
        onOpen(heldLength_);
    }
    if (!heldData_.empty()) {
        std::vector<uint8_t> data;
        // The bytes move to a local buffer first, so the pointer given to onData does not depend
        // on heldData_ during the call.
        data.swap(heldData_);
        onData(data.data(), int64_t(data.size()));
    }
    if (heldComplete_) {
        heldComplete_ = false;
        onComplete();
    }
}

void URLLoaderCore::onData(const uint8_t* bytes, int64_t length) {
    if (released() || player_->reset().isQuitting())
        return;
    if (accessPending_) {
        heldData_.insert(heldData_.end(), bytes, bytes + length);
        return;
    }
    // Empty deliveries are not passed to the movie.
    if (SwfMovie* movie = targetMovie_; movie && length > 0)
        movie->dataReceived(bytes, length);
}

void URLLoaderCore::onComplete() {
    if (released())
        return;
    if (accessPending_) {
        heldComplete_ = true;
        return;
    }
    // A movie that holds its data remembers the completion itself.
    if (SwfMovie* movie = targetMovie_) {
        // The movie learns that its data has ended before it is told of success, and the stream is
        // released only after both.
        movie->endOfData();
        movie->loadComplete(true);
    }
    releaseStream();
}

void URLLoaderCore::onError() {
    if (inErrorHandler_ || released())
        return;
    // The stream is still unreleased while loadComplete runs, so released() alone would not stop a
    // nested cancel; this flag does.
    inErrorHandler_ = true;
    // An access answer that arrives after a failure then finds nothing pending and is ignored.
    accessPending_ = false;
    if (SwfMovie* movie = targetMovie_)
        movie->loadComplete(false);
    releaseStream();
    inErrorHandler_ = false;
}

void queueLoader(CorePlayer* player, URLLoaderCore* loader) {
    // The queue holds stream ids, not pointers, so a loader that goes away while waiting is simply
    // not found later.
    player->loaderQueue().push_back(loader->stream()->id());
}

void startQueuedRequest(URLStreamCore* stream, const char*, bool allowed) {
    URLLoaderCore* loader = stream->loader();
    if (!loader || loader->released())
        return;
    if (allowed)
        loader->startTransfer();
    else
        loader->cancel();
}

void loadFile(URLLoaderCore* loader, const char* resolvedUrl, const std::vector<uint8_t>* postBody,
              const HttpHeaderBlock* headers, SecurityContext* context, int32_t requestKind, int32_t swfVersion) {
    StreamRequest r;
    r.url = ParsedURL(resolvedUrl, nullptr, ParsedURL::Resolve::No);
    r.method = postBody ? "POST" : "GET";
    // An empty body is still a POST, with a null pointer and length 0. Headers are used only
    // together with a body; a GET ignores them.
    if (postBody) {
        r.body = postBody->empty() ? nullptr : postBody->data();
        r.bodyLength = uint32_t(postBody->size());
        r.headers = headers ? headers->textOrNull() : nullptr;
    }
    r.target = kNullObject;
    if (context)
        r.securityContext = RequestSecurityContext{context, requestKind};
    r.requesterSwfVersion = swfVersion;
    loader->startRequest(r);
}

void startPlayerLoad(URLLoaderCore* loader, const char* url, SecurityContext* context, bool checkPolicyFile,
                     const PlayerLoadBody* post) {
    CorePlayer* player = loader->player();
    ZarvelString resolved = player->security().resolveUrlForContext(url, context);
    HttpHeaderBlock headers(post ? post->headers.c_str() : "", HttpHeaderBlock::Mode::ContentType);
    // The request has to be stored before the check or the queueing: the check may answer at once
    // and start the transfer, and the queue pass skips a stream whose request is not set.
    loadFile(loader, resolved.c_str(), post ? &post->bytes : nullptr, &headers, context, kStreamRequestPlayerMovie,
             player->runningSwfVersion());
    // A policy check needs a requesting context; without one the load is queued even when
    // checkPolicyFile is true.
    if (checkPolicyFile && context) {
        UrlStream::Options options;
        options.realmKind = kStreamRealmExact;
        StreamAccessCheck::ask(loader->stream(), context, context->effectiveUrl().text(), resolved.c_str(), options,
                               startQueuedRequest);
    } else {
        queueLoader(player, loader);
    }
}

void announceStartedRequests(CorePlayer* player, StartedRequests mode) {
    std::vector<uint32_t>& list = player->loaderQueue();
    if (list.empty())
        return;
    networkRegistry().sweep(player);
    std::vector<uint32_t> queued;
    // Taking the list out first empties the queue in both modes. Loaders queued while these
    // transfers start go into the fresh list for the next pass and do not disturb the loop.
    queued.swap(list);
    if (mode == StartedRequests::Quiet)
        return;
    for (uint32_t id : queued) {
        // A loader cancelled while it waited has released its stream.
        URLStreamCore* stream = asyncObjectAs<URLStreamCore>(networkRegistry().findById(id));
        if (!stream || !stream->requestSet() || !stream->loader())
            continue;
        if (TelemetrySink* telemetry = player->telemetry().session(); telemetry && telemetry->isActive()) {
            telemetry->recordTime(".network.request.time");
            telemetry->recordMetric(".network.requesturl", stream->requestURL().text());
            telemetry->recordNumber(".network.request.id", id);
        }
        stream->loader()->startTransfer();
    }
}

namespace {

void startQueuedLoads(CorePlayer* player) { announceStartedRequests(player, StartedRequests::Announce); }
void dropQueuedLoads(CorePlayer* player) { announceStartedRequests(player, StartedRequests::Quiet); }

// The two objects exist for their constructors, which tie each mode of the queue pass to its
// player moment.
const PlayerStepRegistration startQueuedLoadsStep(PlayerMoment::StartQueuedLoads, 0, &startQueuedLoads);
const PlayerStepRegistration dropQueuedLoadsStep(PlayerMoment::DropQueuedLoads, 0, &dropQueuedLoads);

}  // namespace

}  // namespace tuvo
