// Admission of URL requests into the player's queue: overlong URLs and local
// files that content may not read are dropped; a request for a target or a
// window already queued replaces that one (only the last of several requests
// for one target in a frame is served).
#include "player/base/ParsedURL.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerUrlRequest.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/UrlClassification.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

constexpr int32_t kMaxRequestUrlLength = 8192;

bool isRequestKindOf(uint32_t flags) {
    return flags == kUrlRequestLoadVariables || flags == kUrlRequestLoadMovie || flags == kUrlRequestLoadInto;
}

}  // namespace

bool PlayerSecurityState::admitUrlRequest(PlayerUrlRequest* r) {
    if (r->url.length() >= kMaxRequestUrlLength) {
        delete r;
        return false;
    }
    CoreGlobals* globals = player_->globals();
    if (globals && globals->settings().localFileReadDisable) {
        ParsedURL resolved(resolveUrlForContext(r->url.c_str(), r->securityContext).c_str(), nullptr,
                           ParsedURL::Resolve::No);
        if (resolved.kind() == ParsedURL::kFile) {
            delete r;
            return false;
        }
    }
    int32_t version = player_->runningSwfVersion();
    auto replaceWhere = [&](auto same) {
        for (PlayerUrlRequest** link = &urlQueueHead_; *link; link = &(*link)->next) {
            if (same(*link)) {
                PlayerUrlRequest* old = *link;
                r->next = old->next;
                *link = r;
                delete old;
                return true;
            }
        }
        return false;
    };
    if (r->targetObject && (version >= 8 || isRequestKindOf(r->flags))) {
        if (replaceWhere([&](PlayerUrlRequest* q) { return q->targetObject == r->targetObject; }))
            return true;
    } else if (r->hasWindowName() && !(r->securityContext && r->securityContext->hostNode()) &&
               !findAccessibleTargetClip(r->windowName.c_str(), r->securityContext) &&
               (version > 8 || r->flags == kUrlRequestToWindow)) {
        if (replaceWhere([&](PlayerUrlRequest* q) {
                return q->hasWindowName() && q->windowName.equals(r->windowName);
            }))
            return true;
    }
    PlayerUrlRequest** tail = &urlQueueHead_;
    while (*tail)
        tail = &(*tail)->next;
    r->next = nullptr;
    *tail = r;
    return true;
}

PlayerUrlRequest* PlayerSecurityState::takeUrlRequests() {
    PlayerUrlRequest* head = urlQueueHead_;
    urlQueueHead_ = nullptr;
    return head;
}

void PlayerSecurityState::processUrlRequests() {
    TelemetrySpan span(".network.dourlrequests", player_->telemetry().session());
    bool quitting = player_->reset().isQuitting();
    // Requests admitted while the pass runs wait for the next one.
    for (PlayerUrlRequest* r = takeUrlRequests(); r;) {
        PlayerUrlRequest* next = r->next;
        r->next = nullptr;
        if (quitting) {
            delete r;
        } else if (isAsfunctionUrl(r->url.c_str())) {
            // A call of legacy script, whatever window it names: the legacy
            // request server runs it (or drops it), never a window.
            if (!urlRequestServer_ || !urlRequestServer_(player_, r))
                delete r;
        } else if (r->flags & kUrlRequestToWindow) {
            dispatchUrlRequest(r);
            delete r;
        } else if (!urlRequestServer_ || !urlRequestServer_(player_, r)) {
            // Neither a window nor a load into the player takes it: nothing
            // is left to do for it.
            delete r;
        }
        r = next;
    }
}

void PlayerSecurityState::discardUrlRequests() {
    while (PlayerUrlRequest* r = urlQueueHead_) {
        urlQueueHead_ = r->next;
        delete r;
    }
}

}  // namespace tuvo
