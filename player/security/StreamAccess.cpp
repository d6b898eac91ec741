// Whether requesting content may read the data of a URL: the stream-access
// decision, the user-permission path for what the policy files did not
// admit, and the synchronous form the security contexts ask.
#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/RealmPolicy.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlClassification.h"
#include "player/security/UrlStream.h"

namespace tuvo {

UrlStream::UrlStream(CorePlayer* player, SecurityContext* context, Completion completion, const char* requesterUrl,
                     const char* requestedUrl, const char* contextUrl, const char* reportUrl, const Options& options)
    : RootRegion(player->collector()),
      player_(player),
      context_(context),
      completion_(completion),
      requesterUrl_(requesterUrl ? requesterUrl : ""),
      requestedUrl_(requestedUrl ? requestedUrl : ""),
      contextUrl_(contextUrl ? contextUrl : ""),
      reportUrl_(reportUrl ? reportUrl : ""),
      options_(options) {}

UrlStream::~UrlStream() = default;

void UrlStream::allow() { answer(Answer::Allowed); }

void UrlStream::refuse() { answer(Answer::Refused); }

void UrlStream::complete(bool allowed) { answer(allowed ? Answer::Allowed : Answer::Refused); }

void UrlStream::answer(Answer answer) {
    if (!player_->isClosing()) {
        if (answer == Answer::Refused)
            player_->security().notifyDebuggerOfViolation(reportUrl_.c_str(), contextUrl_.c_str(), 0);
        if (completion_)
            completion_(this, answer == Answer::Allowed);
    }
    delete this;
}

namespace {

bool isSocketUrl(const char* url) {
    const char* rest = skipSpaceAndPrefixNoCase(url, "xmlsocket://");
    if (!rest)
        rest = skipSpaceAndPrefixNoCase(url, "tlssocket://");
    if (!rest)
        return false;
    HostPort hp = splitHostPort(rest);
    return hp.hostBegin && hp.hostEnd > hp.hostBegin && hp.port > 0;
}

// Hands the stream to the policy files, or, without any, to the user path.
void checkPolicyFiles(UrlStream* s) {
    if (PolicyFileChecker* checker = s->player()->security().policyFiles())
        checker->checkAccess(s);
    else
        userPermissionAccess(s);
}

}  // namespace

void resolveStreamAccess(UrlStream* s) {
    SecurityContext* c = s->securityContext();
    SecurityRealm* exact = c ? c->exactRealm() : nullptr;
    if (exact && exact->isPrivileged())
        return s->allow();
    if (RealmPolicy* policy = c ? c->realmPolicy() : nullptr) {
        int32_t answer = policy->mayReadStream(s);
        if (answer == 1)
            return s->allow();
        if (answer != 0)
            return s->refuse();
    }
    int32_t sandbox = c ? c->sandboxType() : kSandboxRemote;
    if (sandbox == kSandboxLocalTrusted || sandbox == kSandboxLocalWithFile)
        return s->allow();

    ParsedURL requested(s->requestedUrl().c_str(), nullptr, ParsedURL::Resolve::No);
    if (!urlHasScheme(s->requestedUrl().c_str())) {
        ZarvelString resolved = s->player()->security().resolveUrlForContext(s->requestedUrl().c_str(), c);
        s->setRequestedUrl(resolved.c_str());
        requested.setResolved(resolved.c_str(), nullptr, ParsedURL::Resolve::No);
    }
    const char* url = s->requestedUrl().c_str();
    // A URL that still names no scheme cannot be judged: it is refused.
    if (!urlHasScheme(url))
        return s->refuse();

    bool network = isNetworkSchemeUrl(url);
    bool socket = !network && isSocketUrl(url);
    bool localFile = !network && !socket && sandbox == kSandboxLocalWithNetwork &&
                     requested.kind() == ParsedURL::kFile;
    if (!network && !socket && !localFile)
        return s->refuse();
    if (sandbox == kSandboxLocalWithNetwork) {
        if (localFile)
            return s->allow();
        return checkPolicyFiles(s);
    }
    DomainMatching matching;
    if (s->realmKind() != kStreamRealmNone && skipSpaceAndPrefixNoCase(url, "https:")) {
        if (!skipSpaceAndPrefixNoCase(s->requesterUrl().c_str(), "https:") || socket)
            return checkPolicyFiles(s);
        matching = DomainMatching::Exact;
    } else {
        if (socket)
            return checkPolicyFiles(s);
        matching = s->realmKind() != kStreamRealmNone ? DomainMatching::Exact : DomainMatching::Legacy;
    }
    // Legacy (super-domain) matching serves only streams judged without a
    // realm of new content.
    if (domainsMatch(s->requesterUrl().c_str(), url, matching))
        return s->allow();
    checkPolicyFiles(s);
}

PolicyFileChecker* PlayerSecurityState::policyFiles() {
    if (!policyFiles_ && !player_->isClosing() && installPolicyFileCache)
        policyFiles_ = installPolicyFileCache(player_);
    return policyFiles_;
}

bool userPermissionAccess(UrlStream* s) {
    CorePlayer* player = s->player();
    if (player->isClosing()) {
        delete s;
        return false;
    }
    SecurityContext* c = s->securityContext();
    const char* requester = s->requesterUrl().c_str();
    const char* requested = s->requestedUrl().c_str();
    bool eligible = c && c->sandboxType() != kSandboxLocalWithNetwork && s->realmKind() == kStreamRealmLegacy &&
                    s->userPromptAllowed() && domainsMatch(requester, requested, DomainMatching::Legacy);
    if (!eligible) {
        s->refuse();
        return true;
    }
    int32_t legacy = player->globals() ? player->globals()->settings().legacyDomainMatching : 0;
    if (legacy == 3 || legacy == 2) {
        s->complete(legacy == 3);
        return true;
    }
    SecurityRealm* realm = c->effectiveRealm();
    if (!realm) {
        s->refuse();
        return true;
    }
    if (realm->userDecision == 0) {
        ZarvelString first = securityDomainOfUrl(requester, DomainMatching::Exact);
        ZarvelString second = securityDomainOfUrl(requested, DomainMatching::Exact);
        if (skipSpaceAndPrefixNoCase(requested, "https:") && !skipSpaceAndPrefixNoCase(requester, "https:")) {
            ZarvelString prefixed = schemeOf(requester);
            prefixed.append(first);
            first = prefixed;
            ZarvelString secure("https:");
            secure.append(second);
            second = secure;
        }
        // The prompt answers at once: this platform has none, so it refuses,
        // and nothing waits for a decision that never comes.
        realm->userDecision = player->platform().askUserPermission(c, first.c_str(), second.c_str()) == 3 ? 3 : 2;
    }
    s->complete(realm->userDecision == 3);
    return true;
}

namespace {

void policyQueryComplete(UrlStream* s, bool allowed) {
    if (const auto& cell = s->resultCell())
        *cell = allowed ? kPolicyAllowed : kPolicyRefused;
}

}  // namespace

int32_t PlayerSecurityState::queryAccessPolicy(SecurityContext* context, const char* url) {
    auto cell = std::make_shared<int32_t>(kPolicyUnanswered);
    UrlStream::Options options;
    options.realmKind = kStreamRealmExact;
    options.policyFlags[0] = 1;
    const char* contextUrl = context ? context->effectiveUrl().text() : "";
    auto* stream = new UrlStream(player_, context, policyQueryComplete, contextUrl, url, contextUrl, url, options);
    stream->setResultCell(cell);
    resolveStreamAccess(stream);
    // A stream answered at once has deleted itself; one that still waits
    // (for a policy file) goes on without the caller and answers into the
    // shared cell, never into this frame.
    int32_t answer = *cell;
    return answer == kPolicyAllowed || answer == kPolicyRefused ? answer : kPolicyPending;
}

}  // namespace tuvo
