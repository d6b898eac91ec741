/*
 * Answers questions about a piece of content by choosing one of its context's two realms and
 * asking that realm. A context that inherits passes the choice up to its parent. Otherwise the
 * exact realm answers when it is privileged or the content is SWF 7 or newer, and the legacy realm
 * answers for the rest. Sandbox type, policy and, below SWF 8, the exactSettings flag go through
 * this choice, so contexts that share a realm share those answers. Contexts and realms own
 * separate lists of allowed domains and free them on destruction.
 */
#include "player/security/SecurityContext.h"

#include "player/core/CorePlayer.h"
#include "player/security/RealmPolicy.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {

const char* sandboxTypeName(int32_t type) {
    static const char* const kNames[6] = {"remote",       "localWithFile", "localWithNetwork",
                                          "localTrusted", "runtime",       "application"};
    return type >= 0 && type < 6 ? kNames[type] : nullptr;
}

void freeAllowedDomains(AllowedDomainEntry* head) {
    while (head) {
        AllowedDomainEntry* next = head->next;
        delete head;
        head = next;
    }
}

namespace {

// A null tail means an empty list, so the first entry also becomes the head; later ones go on the
// end and keep the order of the calls.
void appendAllowed(AllowedDomainEntry*& head, AllowedDomainEntry*& tail, AllowedDomainEntry* e) {
    if (tail)
        tail->next = e;
    else
        head = e;
    tail = e;
}

}  // namespace

// ---------------------------------------------------------------------------
// SecurityRealm

SecurityRealm::SecurityRealm(SecurityContextTable* table, int32_t sandboxType, const ParsedURL& url, bool exact)
    : sandboxType_(sandboxType), url_(url), isExact_(exact), exactSettings_(exact), table_(table) {}

SecurityRealm::~SecurityRealm() { freeAllowedDomains(allowedHead_); }

void SecurityRealm::markRuntimeSandbox() {
    sandboxType_ = kSandboxRuntime;
    isRuntimeSandbox_ = true;
    PlayerVMCore* core = table_ && table_->player() ? table_->player()->vmCore() : nullptr;
    // The policy set at creation was chosen for the realm's former sandbox type, so it has to
    // change together with the type.
    setPolicy(RealmPolicy::forSandbox(gcOf(this), kSandboxRuntime, core));
}

void SecurityRealm::clearScriptState() {
    toplevel_.set(this, nullptr);
    domainEnv_.set(this, nullptr);
    securityDomainObject_.set(this, nullptr);
}

void SecurityRealm::addAllowedDomain(const ParsedURL& url, bool insecure) {
    auto* e = new AllowedDomainEntry;
    e->url = url;
    e->insecure = insecure;
    appendAllowed(allowedHead_, allowedTail_, e);
}

// ---------------------------------------------------------------------------
// SecurityContext

SecurityContext::SecurityContext(SecurityContextTable* table, SwfMovie* movie, const ParsedURL& url,
                                 int32_t swfVersion, bool isAs3, bool isPlaceholder, SecurityRealm* exactRealm,
                                 SecurityRealm* legacyRealm)
    : contentUrl_(url), isPlaceholder_(isPlaceholder), isAs3_(isAs3), table_(table) {
    exactRealm_.set(this, exactRealm);
    legacyRealm_.set(this, legacyRealm);
    // A SWF 6 movie given a privileged exact realm keeps version 0 here, and usesExactRealm()
    // still holds through the privilege.
    if (swfVersion > 6 || !(exactRealm && exactRealm->isPrivileged())) {
        swfVersion_ = swfVersion;
        exactSettings_ = swfVersion > 7;
    }
    cloneSource_.set(this, this);
    movie_.set(this, movie);
}

SecurityContext::~SecurityContext() { freeAllowedDomains(allowedHead_); }

const ParsedURL& SecurityContext::effectiveUrl() const {
    const SecurityContext* c = this;
    // Dynamic content made by imported content thus answers with the import's source URL, since
    // the import flag is read from the context where the walk stops.
    while (c->inheritsParent_ && c->parent_)
        c = c->parent_;
    return c->isImported_ ? c->sourceUrl_ : c->contentUrl_;
}

bool SecurityContext::usesExactRealm() const {
    return (exactRealm_ && exactRealm_->isPrivileged()) || swfVersion_ > 6;
}

SecurityRealm* SecurityContext::realm(RealmChoice which) const {
    // Legacy and Exact are answered from the context's own fields even when it inherits; just the
    // effective choice climbs to the parent.
    if (inheritsParent_ && parent_ && which == RealmChoice::Effective)
        return parent_->realm(which);
    switch (which) {
    case RealmChoice::Legacy:
        return legacyRealm_;
    case RealmChoice::Exact:
        return exactRealm_;
    case RealmChoice::Effective:
        break;
    }
    if ((exactRealm_ && exactRealm_->isPrivileged()) || swfVersion_ >= 7)
        return exactRealm_;
    return legacyRealm_;
}

int32_t SecurityContext::sandboxType() const {
    SecurityRealm* r = effectiveRealm();
    return r ? r->sandboxType() : -1;
}

RealmPolicy* SecurityContext::realmPolicy() const {
    SecurityRealm* r = effectiveRealm();
    return r ? r->policy() : nullptr;
}

bool SecurityContext::exactSettings() const {
    // Below SWF 8 the flag lives in the realm. With nothing set by script, SWF 7 content reads
    // true from its exact realm and SWF 6 content false from its legacy realm, because a realm
    // starts with the flag equal to its exactness.
    if (swfVersion_ < 8) {
        SecurityRealm* r = effectiveRealm();
        return r ? r->exactSettings() : false;
    }
    return exactSettings_;
}

void SecurityContext::setExactSettings(bool value) {
    // A change made by SWF 7 content is seen by the other contexts below SWF 8 with the same
    // effective realm; from SWF 8 on it stays within this context.
    if (swfVersion_ < 8) {
        if (SecurityRealm* r = effectiveRealm())
            r->setExactSettings(value);
        return;
    }
    if (!exactSettingsLocked_)
        exactSettings_ = value;
}

void SecurityContext::lockExactSettings() {
    if (swfVersion_ < 8) {
        if (SecurityRealm* r = effectiveRealm())
            r->lockExactSettings();
        return;
    }
    exactSettingsLocked_ = true;
}

bool SecurityContext::exactSettingsLocked() const {
    if (swfVersion_ < 8) {
        SecurityRealm* r = effectiveRealm();
        return r && r->exactSettingsLocked();
    }
    return exactSettingsLocked_;
}

void SecurityContext::addAllowedDomain(const ParsedURL& url, bool insecure) {
    auto* e = new AllowedDomainEntry;
    e->url = url;
    e->insecure = insecure;
    appendAllowed(allowedHead_, allowedTail_, e);
}

void SecurityContext::addAllowedWildcard(bool insecure) {
    auto* e = new AllowedDomainEntry;
    e->wildcard = true;
    e->insecure = insecure;
    appendAllowed(allowedHead_, allowedTail_, e);
}

}  // namespace tuvo
