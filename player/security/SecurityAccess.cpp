// Whether content of one security context may reach into content of another
// (its display objects, scripts and loaded data), and the realm-to-realm
// rules with the domains content admitted through allowDomain.
#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/PathCanonical.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/RealmPolicy.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {

namespace {

bool isSecureRealmUrl(const SecurityRealm* r) { return skipPrefixNoCase(r->url().text(), "https:") != nullptr; }

// The local file path of a content URL (a file URL or a plain absolute path).
bool contentPathOf(const ParsedURL& url, ZarvelString& out) {
    const char* t = url.text();
    if (skipPrefixNoCase(t, "file://"))
        return urlToFilePath(nullptr, t, out, PathCase::Keep, PercentEscapes::Decode);
    if (t[0] == '/') {
        out.assign(t, -1);
        return true;
    }
    return false;
}

// A realm without a table matches nothing, which leads the callers below towards refusal.
bool realmMatchesUrl(SecurityRealm* realm, const char* url, bool exact) {
    SecurityContextTable* table = realm->table();
    return table && table->matchesUrl(realm, url, exact);
}

void report(SecurityContextTable* table, int32_t code, const char* a, const char* b) {
    if (table)
        table->reportViolation(code, a, b);
}

}  // namespace

// Decides in falling order of authority: identity, privilege, the two policies, the domain match,
// then the allowDomain lists. Moving a step changes results, as each one assumes the earlier ones
// left the case open. Two null realms count as identical and pass.
bool SecurityRealm::canAccessRealm(SecurityRealm* a, SecurityRealm* b, AllowedDomainEntry* const* lists,
                                   int32_t count, ViolationReport reportMode) {
    bool reporting = reportMode == ViolationReport::Report;
    SecurityContextTable* table = a ? a->table() : nullptr;
    if (a == b)
        return true;
    if (!b) {
        if (reporting)
            report(table, kViolationNoRealm, a ? a->url().text() : nullptr, nullptr);
        return false;
    }
    if (!a)
        return false;
    if (a->isPrivileged())
        return true;
    if (b->isPrivileged()) {
        if (reporting)
            report(table, kViolationPrivilegedRealm, a->url().text(), b->url().text());
        return false;
    }
    // Both policies are asked before either answer is used. The target's refusal (2 or more) beats
    // the accessor's consent; the accessor's answer, if not 0, beats the target's consent. With r
    // = 5 and c = 1 access is refused; with r = 1 and c = 0 it is granted; with both 0 the default
    // rules go on.
    int32_t r = b->policy() ? b->policy()->mayBeAccessedBy(a, b) : 0;
    int32_t c = a->policy() ? a->policy()->mayAccessRealm(a, b) : 0;
    if (r >= 2)
        return false;
    if (c == 1)
        return true;
    if (c != 0)
        return false;
    if (r == 1)
        return true;

    // The default rules. The secure states count only for an exact accessor.
    bool aSecure = a->isExact() && isSecureRealmUrl(a);
    // Tied to the accessor being exact, not the target: for a legacy accessor both flags are
    // false, so a domain match alone is enough below.
    bool bSecure = a->isExact() && isSecureRealmUrl(b);
    bool matches = realmMatchesUrl(a, b->url().text(), a->isExact());
    // Secure content may reach less secure content of its own domain.
    if (a->isExact() && aSecure && matches)
        return true;
    // Same domain and same security level. An http accessor facing an https target of its own
    // domain fails here and needs a list entry marked insecure.
    if (matches && aSecure == bSecure)
        return true;
    for (int32_t i = 0; i < count; ++i) {
        for (AllowedDomainEntry* e = lists[i]; e; e = e->next) {
            // An entry is skipped only when an exact, non-https accessor faces an https target and
            // the entry is not marked insecure. The test precedes the wildcard, so a wildcard
            // entry does not lift the https rule by itself.
            bool usable = !a->isExact() || !bSecure || aSecure || e->insecure;
            if (!usable)
                continue;
            if (e->wildcard)
                return true;
            // Named domains admit remote accessors only; a local accessor can get in through a
            // wildcard entry but not by name.
            if (a->sandboxType() == kSandboxRemote && realmMatchesUrl(a, e->url.text(), a->isExact()))
                return true;
        }
    }
    if (reporting)
        report(table, kViolationCrossDomain, a->url().text(), b->url().text());
    return false;
}

// setting picks which switch of the settings to read. While it is off nothing is refused; once on,
// it refuses everyone, a null context included, except application and privileged content.
bool configurationRefuses(const CoreGlobals& globals, bool CoreSettings::*setting, const SecurityContext* context) {
    if (!(globals.settings().*setting))
        return false;
    return !(context && (context->sandboxType() == kSandboxApplication || context->hasPrivilegedRealm()));
}

// A missing context on either side counts as reachable here, whereas canAccess refuses it.
bool contentMayReach(SecurityContext* from, SecurityContext* to) {
    return !from || !to || SecurityContext::canAccess(from, to, ViolationReport::Silent);
}

bool SecurityContext::canAccess(SecurityContext* a, SecurityContext* b, ViolationReport reportMode) {
    if (a == b)
        return true;
    if (!b || !a)
        return false;
    // A level already set on the target is final: anything but kAccessAllowed refuses, even for a
    // privileged accessor.
    if (b->accessLevel())
        return b->accessLevel() == kAccessAllowed;
    bool reporting = reportMode == ViolationReport::Report;
    SecurityContextTable* table = a->table() ? a->table() : b->table();

    // Both sides must use the same kind of realm, or the comparison of ra and rb would mean
    // nothing. Versions 6 and 6 compare legacy realms; 6 and 7 compare exact ones, since one newer
    // or privileged side is enough.
    bool exact = a->hasPrivilegedRealm() || a->swfVersion() > 6 || b->hasPrivilegedRealm() || b->swfVersion() >= 7;
    SecurityRealm* ra = exact ? a->exactRealm() : a->legacyRealm();
    SecurityRealm* rb = exact ? b->exactRealm() : b->legacyRealm();
    if (!ra || !rb)
        return false;
    const char* urlA = a->effectiveUrl().text();
    const char* urlB = b->effectiveUrl().text();

    // Content below the application directory reaches the application's
    // content; the test holds on canonical paths on a "/" boundary only.
    if (rb->isApplicationSandbox() && table && table->player()) {
        const ZarvelString& root = table->player()->applicationRootPath();
        ZarvelString path;
        if (root.length() && contentPathOf(a->contentUrl(), path) &&
            pathIsWithinRoot(path.c_str(), root.c_str(), PathDecode::Percent))
            return true;
    }

    // Takes the local content first and always returns false, so callers can return its result
    // directly. Only the cross-domain report depends on reportMode; the local violation goes to
    // the table in either mode.
    auto localRefusal = [&](SecurityContext* x, SecurityContext* y, const char* u, const char* v) {
        if (reporting)
            report(table, kViolationCrossDomain, u, v);
        if (table)
            table->reportLocalViolation(x, y);
        return false;
    };

    // Sharing a realm normally suffices. The exception is a localWithFile accessor that is a
    // placeholder without the transient flag.
    if (ra == rb) {
        if (ra->sandboxType() == kSandboxLocalWithFile && a->isPlaceholder() && !a->transientFlag())
            return localRefusal(a, b, urlA, urlB);
        return true;
    }
    // The accessor's privilege is tested first, so one privileged realm may reach another.
    if (ra->isPrivileged())
        return true;
    if (rb->isPrivileged()) {
        if (reporting)
            report(table, kViolationPrivilegedRealm, urlA, urlB);
        return false;
    }
    if (b->createdOnDemand())
        return true;  // its own access level decides elsewhere
    int32_t ta = ra->sandboxType(), tb = rb->sandboxType();
    // Trusted local content reaches every realm still in question, apart from the application
    // sandbox, which it reaches only when the runtime loaded it.
    if (ta == kSandboxLocalTrusted) {
        if (!rb->isApplicationSandbox() || a->loadedByRuntime())
            return true;
        if (reporting)
            report(table, kViolationCrossDomain, urlA, urlB);
        return false;
    }
    if (ta == kSandboxLocalWithFile && tb == kSandboxRemote)
        return localRefusal(a, b, urlA, urlB);
    // These two sandboxes are closed to each other in both directions, before any allowDomain list
    // is read, so content cannot open this barrier itself.
    if ((ta == kSandboxLocalWithNetwork && tb == kSandboxLocalWithFile) ||
        (ta == kSandboxLocalWithFile && tb == kSandboxLocalWithNetwork)) {
        if (reporting)
            report(table, kViolationCrossDomain, urlA, urlB);
        return false;
    }
    // Content up to version 8 also honours what was allowed for its whole realm; from version 9
    // only the context's own list counts. A null list is simply empty for canAccessRealm.
    AllowedDomainEntry* lists[2] = {b->allowedDomains(), b->swfVersion() <= 8 ? rb->allowedDomains() : nullptr};
    bool allowed = SecurityRealm::canAccessRealm(ra, rb, lists, 2, reportMode);
    // Overrides even a grant from the target's own lists. The arguments are swapped because the
    // local content is the target here.
    if (allowed && ta == kSandboxRemote && tb == kSandboxLocalWithFile)
        return localRefusal(b, a, urlB, urlA);  // remote content never reaches local files
    return allowed;
}

// Gives a level rather than yes or no, because a context created on demand may have to wait for
// policy files. Other contexts are settled by canAccess, with reporting on.
uint32_t SecurityContext::accessLevelTo(SecurityContext* a, SecurityContext* b) {
    if (!b)
        return kAccessRefused;
    if (b->accessLevel())
        return b->accessLevel();
    if (!b->createdOnDemand())
        return canAccess(a, b, ViolationReport::Report) ? kAccessAllowed : kAccessRefused;
    if (a && a->sandboxType() == kSandboxLocalWithNetwork && b->sandboxType() != kSandboxRemote)
        return kAccessLocalNetwork;
    SecurityContextTable* table = b->table();
    if (!a || !table || !table->player())
        return kAccessRefused;
    // The answer is passed on unchanged, so 3 (policy files not loaded yet) can come back besides
    // 1 and 4. Callers must compare with a level, not test for non-zero.
    return uint32_t(table->player()->security().queryAccessPolicy(a, b->effectiveUrl().text()));
}

// The check applies once either side is isAs3 or above version 8: 8 with 8 passes unchecked, 8
// with 9 goes through canAccess. A null side does not count as newer.
bool SecurityContext::canAccessAs3Gate(SecurityContext* a, SecurityContext* b) {
    bool newer = (a && (a->isAs3() || a->swfVersion() > 8)) || (b && (b->isAs3() || b->swfVersion() > 8));
    return !newer || canAccess(a, b, ViolationReport::Report);
}

// With no root context the gate receives null: older content passes, newer content is refused.
bool SecurityContext::canAccessRoot(SecurityContext* a) {
    SecurityContextTable* table = a ? a->table() : nullptr;
    SecurityContext* root = table && table->player() ? table->player()->contentContexts().rootContext() : nullptr;
    return canAccessAs3Gate(a, root);
}

// Stricter than canAccessRoot in that content of every version is checked, yet a player without a
// root context lets the replacement through.
bool SecurityContext::mayReplaceLevel(SecurityContext* a) {
    SecurityContextTable* table = a ? a->table() : nullptr;
    SecurityContext* root = table && table->player() ? table->player()->contentContexts().rootContext() : nullptr;
    return !root || canAccess(a, root, ViolationReport::Report);
}

bool SecurityContext::canAccessRootGuarded(SecurityContext* a) {
    SecurityContextTable* table = a ? a->table() : nullptr;
    SecurityContext* root = table && table->player() ? table->player()->contentContexts().rootContext() : nullptr;
    // An isAs3 root is closed to content that is not, whatever its domain or allowDomain entries;
    // other pairs follow canAccessRoot.
    if (root && root->isAs3() && !(a && a->isAs3()))
        return false;
    return canAccessRoot(a);
}

}  // namespace tuvo
