/*
 * Finds or makes the security context for a URL and the realms behind it, and keeps both in lists
 * that later lookups search. A lookup compares full URLs among contexts; when none fits, a sandbox
 * type is decided and realms are sought by type, exactness and domain, so many contexts can end up
 * in one realm. Imported and dynamic content get synthetic URLs and borrow the exact realm of the
 * content that brought them in. The scopes near the end switch the player's current and calling
 * contexts for the length of a block and put them back afterwards.
 */
#include "player/security/SecurityContextTable.h"

#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/PathCanonical.h"
#include "player/base/PlatformFileSystem.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/security/ApplicationSecurityHost.h"
#include "player/security/RealmPolicy.h"
#include "player/security/UrlClassification.h"

namespace tuvo {

SecurityContextTable::SecurityContextTable(CoreGlobals* globals, CorePlayer* player)
    : globals_(globals), player_(player), realms_(player->collector(), 0), contexts_(player->collector(), 0) {}

SecurityContextTable::~SecurityContextTable() {
    // The contexts and realms outlive the table only as garbage: they forget
    // it, so that their finalizers do not reach back.
    for (uint32_t i = 0; i < contexts_.length(); ++i)
        if (auto* c = static_cast<SecurityContext*>(contexts_.get(i)))
            c->table_ = nullptr;
    for (uint32_t i = 0; i < realms_.length(); ++i)
        if (auto* r = static_cast<SecurityRealm*>(realms_.get(i)))
            r->table_ = nullptr;
}

GC* SecurityContextTable::gc() const { return player_->collector(); }

const ZarvelString& SecurityContextTable::settingsContentBase() {
    // Built on first use and then kept, because the same string identifies the runtime's
    // privileged content in matchesUrl, contextForUrl and lookupForUrl. A configured base wins
    // over the default host.
    if (!settingsBase_.length()) {
        if (globals_ && !globals_->settingsContentBase().empty())
            settingsBase_.assign(globals_->settingsContentBase().c_str(), -1);
        else
            settingsBase_.format("https://%s/vizidivuderi/", kDefaultSettingsHost);
    }
    return settingsBase_;
}

void SecurityContextTable::appendContext(SecurityContext* c) { contexts_.add(c); }
void SecurityContextTable::appendRealm(SecurityRealm* r) { realms_.add(r); }

uint32_t SecurityContextTable::contextCount() {
    contexts_.compact();
    return contexts_.length();
}

uint32_t SecurityContextTable::realmCount() {
    realms_.compact();
    return realms_.length();
}

SecurityRealm* SecurityContextTable::realmAt(uint32_t index) {
    return index < realms_.length() ? static_cast<SecurityRealm*>(realms_.get(index)) : nullptr;
}

SecurityContext* SecurityContextTable::newContext(const ParsedURL& url, int32_t swfVersion, ContentScript script,
                                                  ContextKind kind, SecurityRealm* exact, SecurityRealm* legacy,
                                                  SwfMovie* movie) {
    auto* c = new (gc(), AllocWithPointers) SecurityContext(this, movie, url, swfVersion, script == ContentScript::As3,
                                                            kind == ContextKind::Placeholder, exact, legacy);
    appendContext(c);
    return c;
}

SecurityContext* SecurityContextTable::runtimeContext() {
    if (privileged_)
        return privileged_;
    ParsedURL url(settingsContentBase().c_str(), nullptr, ParsedURL::Resolve::No);
    // For the base URL matchesUrl accepts privileged realms and no others, so this does not pick
    // up an ordinary remote realm that markPrivileged would then raise for all its content.
    SecurityRealm* realm =
        findOrCreateRealm(url, kSandboxRemote, RealmKind::Exact, nullptr, RealmScope::Shared, nullptr);
    realm->markPrivileged();
    // Version 7 selects the exact realm by itself, so no legacy realm is needed.
    SecurityContext* c = newContext(url, 7, ContentScript::Legacy, ContextKind::Loaded, realm, nullptr, nullptr);
    privileged_ = c;
    return c;
}

bool SecurityContextTable::escapesApplicationRoot(const ParsedURL& url) {
    if (url.kind() != ParsedURL::kApp && url.kind() != ParsedURL::kAppStorage)
        return false;
    ZarvelString relative;
    // Escapes are decoded as part of the check, so a parent step written as %2e%2e counts like a
    // plain one. A path that cannot be made canonical below the root is treated as escaping.
    return !canonicalRelativePath(url.path().c_str(), PathDecode::Percent, relative);
}

namespace {

// The local file path a URL names (a file URL or a plain absolute path).
bool localPathOf(const ParsedURL& url, ZarvelString& out) {
    const char* t = url.text();
    if (skipPrefixNoCase(t, "file://"))
        return urlToFilePath(nullptr, t, out, PathCase::Keep, PercentEscapes::Decode);
    if (t[0] == '/') {
        out.assign(t, -1);
        return true;
    }
    return false;
}

bool isLocalKind(const ParsedURL& url, int32_t requestType) {
    return url.kind() == ParsedURL::kFile || (url.kind() == ParsedURL::kAppStorage && requestType != kRequestNone);
}

}  // namespace

SecurityContext* SecurityContextTable::findOrCreate(const ParsedURL& urlIn, const ContextLookup& lookup) {
    // Works on a copy because the URL may be rewritten to its app: form below. Without both a
    // version and a request type the call is a pure search that gives null on a miss; with both, a
    // miss creates the context. Null can also mean that a context exists but conflicts with the
    // request.
    ParsedURL url = urlIn;
    // An app: or app-storage: URL whose path leaves its root names nothing
    // of the application: no context.
    if (escapesApplicationRoot(url))
        return nullptr;
    // The second pass runs just when the first ended by rewriting a local path, so content already
    // known under its app: URL is found instead of being made twice. With alwaysCreate the search
    // is skipped but the rewrite still applies.
    for (int pass = 0; pass < 2; ++pass) {
        if (!lookup.alwaysCreate) {
            contexts_.compact();
            for (uint32_t i = 0; i < contexts_.length(); ++i) {
                auto* c = static_cast<SecurityContext*>(contexts_.get(i));
                // Contexts are matched by the whole URL, unlike realms, which gather URLs of one
                // domain. Clones share their source's URL and must not be handed out in its place.
                if (!c || c->isClone_ || !c->contentUrl_.fullURL().equals(url.fullURL()))
                    continue;
                // This kind of lookup wants content that was really loaded, so placeholders are
                // passed over. If nothing turns up and the lookup allows creation, the new context
                // is itself a placeholder.
                if (lookup.findExisting) {
                    if (!c->isPlaceholder_)
                        return c;
                    continue;
                }
                if (lookup.swfVersion && lookup.requestType && c->isPlaceholder_) {
                    // The first real load of a placeholder completes it.
                    if (lookup.swfVersion > 6 || !(c->exactRealm_ && c->exactRealm_->isPrivileged())) {
                        c->swfVersion_ = lookup.swfVersion;
                        c->exactSettings_ = lookup.swfVersion > 7;
                    }
                    c->isPlaceholder_ = false;
                    c->isAs3_ = lookup.isAs3;
                    if (lookup.movie)
                        c->setMovie(lookup.movie);
                    // The realms were chosen before the real request was known. A network request
                    // moves local-with-file content to local-with-network, in both realms where
                    // the version needs two. The version has to be stored before this test,
                    // because sandboxType() uses it to pick the effective realm.
                    if (lookup.requestType == kRequestNetwork && c->sandboxType() == kSandboxLocalWithFile) {
                        c->exactRealm_.set(c, findOrCreateRealm(url, kSandboxLocalWithNetwork, RealmKind::Exact,
                                                                lookup.movie, RealmScope::Shared, nullptr));
                        c->legacyRealm_.set(c, lookup.swfVersion > 6
                                                   ? nullptr
                                                   : findOrCreateRealm(url, kSandboxLocalWithNetwork, RealmKind::Legacy,
                                                                       lookup.movie, RealmScope::Shared, nullptr));
                    }
                    // A placeholder of SWF 7 or older may be trusted merely through
                    // localFileLegacyAction. Once the movie proves to be SWF 9 or newer the type
                    // is decided afresh: a file outside the trust lists, with local security on,
                    // drops from local-trusted to local-with-file for a movie request.
                    if (lookup.swfVersion > 8 && c->sandboxType() == kSandboxLocalTrusted) {
                        int32_t type = decideSandboxType(url, lookup.swfVersion, lookup.requestType);
                        if (type != kSandboxLocalTrusted) {
                            c->exactRealm_.set(
                                c, findOrCreateRealm(url, type, RealmKind::Exact, lookup.movie, RealmScope::Shared,
                                                     nullptr));
                            c->legacyRealm_.set(c, nullptr);
                        }
                    }
                    return c;
                }
                if (lookup.swfVersion && lookup.swfVersion != c->swfVersion_) {
                    // The stored version rises but does not fall: a context of SWF 6 asked for as
                    // 9 becomes 9, while one of SWF 9 asked for as 6 stays 9. Crossing from 6 to 7
                    // or more also moves the effective realm from the legacy to the exact one.
                    if (c->swfVersion_ < lookup.swfVersion &&
                        (lookup.swfVersion > 6 || !(c->exactRealm_ && c->exactRealm_->isPrivileged()))) {
                        c->swfVersion_ = lookup.swfVersion;
                        c->exactSettings_ = lookup.swfVersion > 7;
                    }
                    return c;
                }
                // The same URL and version with the other script generation is a conflict,
                // answered with null and not with a second context. A plain search carries no
                // request type and so finds either generation.
                if (lookup.swfVersion && lookup.requestType && lookup.isAs3 != c->isAs3_)
                    return nullptr;
                // Local content may have file access or network access but not both, so a request
                // of one kind is refused a context already placed in the sandbox of the other
                // kind.
                if (isLocalKind(url, lookup.requestType) && lookup.requestType) {
                    int32_t t = c->sandboxType();
                    if (lookup.requestType == kRequestMovie && t == kSandboxLocalWithNetwork)
                        return nullptr;
                    if (lookup.requestType == kRequestNetwork && t == kSandboxLocalWithFile)
                        return nullptr;
                }
                // For a scoped lookup a context of another loader is no match; the search goes on,
                // and the same URL may have one context per loader.
                if (!lookup.scopedToLoader || c->loadingContext_ == lookup.loadingContext)
                    return c;
            }
        }
        // A local path inside the application directory is the app: URL of
        // the same file; the containment holds on canonical paths only.
        const ZarvelString& root = player_->applicationRootPath();
        ZarvelString path, relative;
        if (pass == 0 && root.length() && localPathOf(url, path) &&
            pathBelowRoot(path.c_str(), root.c_str(), PathDecode::None, relative)) {
            ZarvelString app("app:/");
            app.append(relative);
            url.setResolved(app.c_str(), nullptr, ParsedURL::Resolve::No);
            continue;
        }
        break;
    }
    if (!lookup.swfVersion || !lookup.requestType)
        return nullptr;
    // A type given by the caller, zero or above, wins. In that case decideSandboxType is not
    // called, and the local security setting is not marked used and locked by this lookup.
    int32_t type = lookup.sandboxType >= 0 ? lookup.sandboxType
                                           : decideSandboxType(url, lookup.swfVersion, lookup.requestType);
    RealmScope scope = lookup.scopedToLoader ? RealmScope::Loader : RealmScope::Shared;
    SecurityRealm* exact = findOrCreateRealm(url, type, RealmKind::Exact, lookup.movie, scope, lookup.loadingContext);
    SecurityRealm* legacy = nullptr;
    // From SWF 7 on the effective choice does not consult the legacy realm, so none is made and
    // legacyRealm() gives null.
    if (lookup.swfVersion < 7)
        legacy = findOrCreateRealm(url, type, RealmKind::Legacy, lookup.movie, scope, lookup.loadingContext);
    SecurityContext* c = newContext(url, lookup.swfVersion, lookup.isAs3 ? ContentScript::As3 : ContentScript::Legacy,
                                    lookup.findExisting ? ContextKind::Placeholder : ContextKind::Loaded, exact,
                                    legacy, lookup.movie);
    // Later scoped lookups compare this field, and rootContextOfRealm uses it to trace a realm
    // back to its loader.
    c->loadingContext_.set(c, lookup.loadingContext);
    return c;
}

namespace {

// Strips the wrapper prefixes; true when the rest is https (or, behind
// "blob:", "https%3a").
bool isSecureUrl(const char* text) {
    bool blob = false;
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const char* w : {"pcast:", "feed:", "jar:", "mhtml:"})
            if (const char* r = skipSpaceAndPrefixNoCase(text, w)) {
                text = r;
                stripped = true;
            }
        if (const char* r = skipSpaceAndPrefixNoCase(text, "blob:")) {
            text = r;
            blob = true;
            stripped = true;
        }
    }
    return skipSpaceAndPrefixNoCase(text, "https:") || (blob && skipSpaceAndPrefixNoCase(text, "https%3a"));
}

}  // namespace

SecurityRealm* SecurityContextTable::findOrCreateRealm(const ParsedURL& url, int32_t sandboxType, RealmKind kind,
                                                       SwfMovie* movie, RealmScope scope,
                                                       SecurityContext* loadingContext) {
    bool exact = kind == RealmKind::Exact;
    bool scopedToLoader = scope == RealmScope::Loader;
    (void)movie;
    // A loader scope without a loading context has nothing to compare realms by, so the search is
    // skipped and each such call makes a new realm.
    if (!(scopedToLoader && !loadingContext)) {
        realms_.compact();
        bool secure = isSecureUrl(url.text());
        for (uint32_t i = 0; i < realms_.length(); ++i) {
            auto* r = static_cast<SecurityRealm*>(realms_.get(i));
            // The sandbox type comes first: content of one host but of different types must not
            // share a realm, and matchesUrl does not look at the type itself.
            if (!r || r->sandboxType() != sandboxType || r->isExact() != exact)
                continue;
            if (!matchesUrl(r, url.text(), r->isExact()))
                continue;
            // Exact realms keep https apart from everything else, even where the domain matches.
            // Legacy realms skip this test, so http and https content of one host can share one.
            if (exact && secure != bool(skipPrefixNoCase(r->url().text(), "https:")))
                continue;
            // A null root context cannot match here, because the guard above lets a scoped search
            // through just when its loading context is set.
            if (scopedToLoader && rootContextOfRealm(r) != loadingContext)
                continue;
            return r;
        }
    }
    auto* r = new (gc(), AllocWithPointers) SecurityRealm(this, sandboxType, url, exact);
    if (scopedToLoader && loadingContext)
        r->setRootContext(loadingContext);
    r->setPolicy(RealmPolicy::forSandbox(gc(), sandboxType, player_->vmCore()));
    appendRealm(r);
    return r;
}

SecurityContext* SecurityContextTable::rootContextOfRealm(SecurityRealm* realm) {
    // A realm made for a loader knows its root. For others the root is inferred from the first
    // context that is neither a clone nor ActionScript 3 and has this realm as its effective one.
    // Null means either that there is no such context or that it had no loader.
    if (realm->rootContext())
        return realm->rootContext();
    contexts_.compact();
    for (uint32_t i = 0; i < contexts_.length(); ++i) {
        auto* c = static_cast<SecurityContext*>(contexts_.get(i));
        if (c && c->effectiveRealm() == realm && !c->isClone() && !c->isAs3())
            return c->loadingContext();
    }
    return nullptr;
}

int32_t SecurityContextTable::decideSandboxType(const ParsedURL& url, int32_t swfVersion, int32_t requestType) {
    // The setting is the process's: the players of background workers
    // decide on their own threads.
    uint8_t localSecurity;
    {
        // The value is marked used and locked under the same hold that reads it, so another thread
        // cannot slip a change in between. The lock is released before the trust lists are
        // consulted.
        TMutex hold(globals_->settingsLock());
        LockableSetting& setting = globals_->localSecuritySetting();
        setting.used = true;
        setting.locked = true;
        localSecurity = setting.value;
    }
    bool continueAtNetwork = false;
    if (url.kind() == ParsedURL::kAppStorage) {
        if (localSecurity == 0)
            return kSandboxLocalTrusted;
        // With local security on, app-storage content is not looked up in the trust lists; it goes
        // on to the request and version rules that untrusted files follow.
        continueAtNetwork = true;
    } else if (url.kind() != ParsedURL::kFile) {
        // Content that is neither a file nor in app storage is decided by its URL alone; version
        // and request type play no part.
        return url.kind() == ParsedURL::kApp ? kSandboxApplication : kSandboxRemote;
    } else if (localSecurity == 0 || isTrustedLocalPath(url)) {
        return kSandboxLocalTrusted;
    }
    (void)continueAtNetwork;
    // Tested before the version, so a network request gives local-with-network to a SWF 5 file as
    // well, whatever the legacy action says.
    if (requestType == kRequestNetwork)
        return kSandboxLocalWithNetwork;
    if (swfVersion > 7)
        return kSandboxLocalWithFile;
    // Just SWF 7 and older get here. With the legacy action at 3, a SWF 7 file outside the trust
    // lists is trusted, while the same file as SWF 8 has already been given local-with-file above.
    return globals_->settings().localFileLegacyAction == 3 ? kSandboxLocalTrusted : kSandboxLocalWithFile;
}

bool SecurityContextTable::isTrustedLocalPath(const ParsedURL& url) {
    ZarvelString path;
    if (!urlToFilePath(player_->fileSystem(), url.text(), path, PathCase::Keep, PercentEscapes::Decode))
        return false;
    // The trust lists hold canonical paths; a path is trusted only when its
    // canonical form lies in one.
    ZarvelString canonical;
    // The escapes were decoded once when the URL became a path, so none are decoded here. A file
    // name holding %252e in the URL is %2e by now and has to stay that literal name; a second
    // decoding would turn it into a dot and compare another path. A path with no canonical form is
    // not trusted.
    if (!canonicalPath(path.c_str(), PathDecode::None, canonical))
        return false;
    return globals_->localTrustLevel(canonical.c_str()) == 3;
}

bool SecurityContextTable::matchesUrl(SecurityRealm* realm, const char* url, bool exact) {
    const ZarvelString& base = settingsContentBase();
    bool isBase = base.equalsCString(url);
    // Privilege and the base URL go together or not at all: ordinary content of the same host does
    // not enter the privileged realm, and the base URL does not enter an ordinary one.
    if (realm->isPrivileged() || isBase)
        return realm->isPrivileged() && isBase;
    if (RealmPolicy* policy = realm->policy()) {
        // The policy may settle the question with 0 for no or 1 for yes; other answers leave it to
        // the URL rules below.
        int32_t answer = policy->urlBelongsToRealm(realm, url, exact);
        if (answer == 0)
            return false;
        if (answer == 1)
            return true;
    }
    // File URLs have no host to compare, so a file realm takes in every file URL the policy left
    // open. Local sandboxes are kept apart by the type test in findOrCreateRealm, not here.
    if (realm->url().kind() == ParsedURL::kFile) {
        ParsedURL parsed(url, nullptr, ParsedURL::Resolve::No);
        return parsed.kind() == ParsedURL::kFile;
    }
    return domainMatchesRealmUrl(url, realm->url().text(), exact);
}

SecurityContext* SecurityContextTable::contextForUrl(const ParsedURL& url, int32_t defaultVersion) {
    if (skipPrefix(url.text(), settingsContentBase().c_str()))
        return runtimeContext();
    ContextLookup lookup;
    // The first call is a plain search, so content that is already known keeps its version and is
    // not marked as created on demand.
    if (SecurityContext* c = findOrCreate(url, lookup))
        return c;
    // A default version of 0 stands for none and becomes 5, old enough that the new context gets a
    // legacy realm besides the exact one.
    lookup.swfVersion = defaultVersion ? defaultVersion : 5;
    lookup.requestType = kRequestMovie;
    SecurityContext* c = findOrCreate(url, lookup);
    // The mark matters to SecurityContextScope, which does not switch to such a context while
    // another one is current.
    if (c)
        c->createdOnDemand_ = true;
    return c;
}

SecurityContext* SecurityContextTable::lookupForUrl(const ParsedURL& url) {
    if (skipPrefix(url.text(), settingsContentBase().c_str()))
        return runtimeContext();
    ContextLookup lookup;
    // Setting both a version and a request type means that a miss creates the context here too. It
    // is not marked as created on demand, so a scope may enter it, unlike one made by
    // contextForUrl.
    lookup.swfVersion = 5;
    lookup.requestType = kRequestMovie;
    return findOrCreate(url, lookup);
}

namespace {

// The pattern "^ ([A-Za-z0-9]+ : /*) [^/]+ /": the length of the whole match
// and of its group (scheme, colon and slashes), or false.
bool matchImportPrefix(const char* text, size_t* whole, size_t* group) {
    const char* p = text;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9'))
        ++p;
    if (p == text || *p != ':')
        return false;
    ++p;
    while (*p == '/')
        ++p;
    *group = size_t(p - text);
    const char* host = p;
    while (*p && *p != '/')
        ++p;
    if (p == host || *p != '/')
        return false;
    *whole = size_t(p + 1 - text);
    return true;
}

}  // namespace

SecurityContext* SecurityContextTable::contextForImport(SecurityContext* importer, const ParsedURL& importedUrl,
                                                        ContextDemand demand, SwfMovie* movie) {
    if (!importer)
        return nullptr;
    const char* importerText = importer->effectiveUrl().text();
    size_t whole = 0, group = 0, importedWhole = 0, importedGroup = 0;
    // Both URLs need a scheme, a host part and a following slash, or there is no context. The
    // length tests also turn away the shortest forms: an imported app:x/y has the group app: of
    // length 4 and is refused, while app:/x/y has 5 and passes.
    if (!matchImportPrefix(importerText, &whole, &group) || whole <= 4)
        return nullptr;
    if (!matchImportPrefix(importedUrl.text(), &importedWhole, &importedGroup) || importedGroup <= 4)
        return nullptr;
    ZarvelString synthetic(importerText, int32_t(whole));
    synthetic.append("[[IMPORT]]/");
    synthetic.append(importedUrl.text() + importedGroup);
    ParsedURL url(synthetic.c_str(), nullptr, ParsedURL::Resolve::No);
    ContextLookup lookup;
    lookup.isAs3 = true;
    if (SecurityContext* existing = findOrCreate(url, lookup))
        return existing;
    // The importer's exact realm is reused without a search, which puts the imported code in the
    // importer's security domain whatever its own host is.
    SecurityContext* c =
        newContext(url, importer->swfVersion(), ContentScript::As3, ContextKind::Loaded, importer->exactRealm(),
                   nullptr, movie);
    c->isImported_ = true;
    // The content URL stays synthetic, so the real origin is kept here for effectiveUrl() to
    // report.
    c->sourceUrl_ = importedUrl;
    c->createdOnDemand_ = demand == ContextDemand::OnDemand;
    return c;
}

SecurityContext* SecurityContextTable::contextForDynamicContent(SecurityContext* parent, ContextDemand demand,
                                                                ContentScript script, SwfMovie* movie) {
    if (!parent)
        return nullptr;
    ZarvelString synthetic(parent->effectiveUrl().text());
    synthetic.append("/[[DYNAMIC]]/");
    synthetic.appendInteger(dynamicCounter_++, 10);
    ParsedURL url(synthetic.c_str(), nullptr, ParsedURL::Resolve::No);
    SecurityContext* c =
        newContext(url, parent->swfVersion(), script, ContextKind::Loaded, parent->exactRealm(), nullptr, movie);
    // Flag and parent belong together, as realm() and effectiveUrl() follow the parent when both
    // are set. That is why no legacy realm is passed above: for a SWF 6 parent the effective
    // choice climbs to the parent's legacy realm.
    c->inheritsParent_ = true;
    c->parent_.set(c, parent);
    c->createdOnDemand_ = demand == ContextDemand::OnDemand;
    return c;
}

// ---------------------------------------------------------------------------
// What the core asks

bool SecurityContextTable::inTrustedSandbox(SecurityContext* context) {
    // Judged by the effective realm, so dynamic content is as trusted as the parent it inherits
    // from. A missing context or realm counts as not trusted.
    SecurityRealm* realm = context ? context->effectiveRealm() : nullptr;
    return realm &&
           (realm->isApplicationSandbox() || realm->isRuntimeSandbox() || realm->sandboxType() == kSandboxLocalTrusted);
}

bool SecurityContextTable::isTrustedContent(SecurityContext* context) {
    // The privilege is tested separately because the realm of runtimeContext() has the remote type
    // and would fail the sandbox test.
    return context && (context->hasPrivilegedRealm() || inTrustedSandbox(context));
}

bool SecurityContextTable::mayReach(SecurityContext* from, SecurityContext* to) { return contentMayReach(from, to); }

bool SecurityContextTable::hasExactRealm(SecurityContext* context) { return context && context->exactRealm(); }

Toplevel* SecurityContextTable::exactRealmToplevel(SecurityContext* context) {
    SecurityRealm* realm = context ? context->exactRealm() : nullptr;
    return realm ? realm->toplevel() : nullptr;
}

ScriptDomainEnv* SecurityContextTable::exactRealmDomainEnv(SecurityContext* context) {
    SecurityRealm* realm = context ? context->exactRealm() : nullptr;
    return realm ? realm->domainEnvironment() : nullptr;
}

void SecurityContextTable::setExactRealmScripts(SecurityContext* context, Toplevel* toplevel,
                                                ScriptDomainEnv* domainEnv) {
    // Needs a context with an exact realm, which hasExactRealm tells; the getters above accept a
    // null context instead.
    SecurityRealm* realm = context->exactRealm();
    realm->setToplevel(toplevel);
    realm->setDomainEnvironment(domainEnv);
}

Toplevel* SecurityContextTable::effectiveRealmToplevel(SecurityContext* context) {
    // For unprivileged content of SWF 6 and older this is the legacy realm, so the answer can
    // differ from exactRealmToplevel for the same context.
    SecurityRealm* realm = context ? context->effectiveRealm() : nullptr;
    return realm ? realm->toplevel() : nullptr;
}

SwfMovie* SecurityContextTable::contentMovie(SecurityContext* context) { return context->rootObject(); }

int32_t SecurityContextTable::contentSwfVersion(SecurityContext* context) {
    return context ? context->swfVersion() : 0;
}

void SecurityContextTable::clearScriptState() {
    for (uint32_t i = 0; i < realms_.length(); ++i)
        if (auto* r = static_cast<SecurityRealm*>(realms_.get(i)))
            r->clearScriptState();
}

void SecurityContextTable::releaseContentLegacyGlobals() {
    for (uint32_t i = 0; i < realmCount(); ++i) {
        SecurityRealm* realm = realmAt(i);
        // The privileged realm keeps its _global, since it belongs to the runtime and not to
        // loaded content.
        if (realm && !realm->isPrivileged())
            realm->setRaz1Global(nullptr);
    }
}

namespace {

// The lookup of a launch's movie: ActionScript 3 of the given version.
ContextLookup launchLookup(int32_t swfVersion, SwfMovie* movie) {
    ContextLookup lookup;
    lookup.swfVersion = swfVersion;
    lookup.isAs3 = true;
    lookup.requestType = kRequestMovie;
    lookup.movie = movie;
    return lookup;
}

}  // namespace

SecurityContext* SecurityContextTable::runtimeLibraryContext(const ParsedURL& url, int32_t swfVersion,
                                                             SwfMovie* movie) {
    SecurityContext* context = findOrCreate(url, launchLookup(swfVersion, movie));
    // The realm was made with the type its URL called for. Changing it to 4 also takes it out of
    // later searches for the old type, so other content of the same origin gets a realm of its
    // own.
    context->exactRealm()->markRuntimeSandbox();
    context->setLoadedByRuntime(true);
    return context;
}

SecurityContext* SecurityContextTable::applicationContext(const ParsedURL& url, int32_t swfVersion, SwfMovie* movie,
                                                          SecurityContext* runtimeLibrary, Toplevel* toplevel,
                                                          ApplicationSecurityHost* host) {
    SecurityContext* made = findOrCreate(url, launchLookup(swfVersion, movie));
    if (!made)
        return nullptr;
    if (SecurityRealm* realm = made->effectiveRealm()) {
        // A realm that already has a global scope keeps it, together with its domain environment.
        // The environment comes from the runtime library's exact realm, so that one has to be set
        // up before this call for the application to share it.
        if (!realm->toplevel()) {
            realm->setToplevel(toplevel);
            if (SecurityRealm* runtime = runtimeLibrary ? runtimeLibrary->exactRealm() : nullptr)
                realm->setDomainEnvironment(runtime->domainEnvironment());
        }
        realm->markMainMovieRealm();
        if (host)
            host->setApplicationRealm(realm);
    }
    return made;
}

// ---------------------------------------------------------------------------
// Scopes

SecurityContextScope::SecurityContextScope(CorePlayer* player, SecurityContext* context, ClearTransient clear)
    : player_(player),
      savedCurrent_(player->contentContexts().currentContext()),
      savedCalling_(player->contentContexts().callingContext()),
      clear_(clear) {
    // Nothing is switched for a null context, for the one already current, or for one created on
    // demand while another is current. The scope then stays inactive and its destructor restores
    // nothing.
    SecurityContext* current = player->contentContexts().currentContext();
    if (!context || context == current || (context->createdOnDemand() && current))
        return;
    active_ = true;
    if (context->isClone() && current) {
        // A clone in the current realm is no real change of domain. Current content above SWF 6
        // simply stays current; for older content the clone becomes current and the former current
        // one is recorded as the caller. A clone of another realm is entered like any other
        // context.
        if (context->effectiveRealm() == current->effectiveRealm()) {
            if (current->swfVersion() > 6) {
                active_ = false;
                return;
            }
            player->contentContexts().setCurrentContext(context);  // the calling context stays the current one
            player->contentContexts().setCallingContext(current);
            return;
        }
    }
    player->contentContexts().setCurrentContext(context);
    player->contentContexts().setCallingContext(context);
}

SecurityContextScope::~SecurityContextScope() {
    if (!active_)
        return;
    // The flags are cleared before the saved pair is put back; afterwards the same calls would
    // reach the outer contexts and clear theirs.
    if (clear_ == ClearTransient::Yes) {
        if (SecurityContext* c = player_->contentContexts().currentContext())
            c->setTransientFlag(false);
        if (SecurityContext* c = player_->contentContexts().callingContext())
            c->setTransientFlag(false);
    }
    player_->contentContexts().setCurrentContext(savedCurrent_);
    player_->contentContexts().setCallingContext(savedCalling_);
}

SecurityContextClearScope::SecurityContextClearScope(CorePlayer* player)
    : player_(player), saved_(player->contentContexts().currentContext()) {
    // The calling context is left alone. With no current context, a SecurityContextScope opened
    // inside may enter even a context created on demand.
    player->contentContexts().setCurrentContext(nullptr);
}

SecurityContextClearScope::~SecurityContextClearScope() { player_->contentContexts().setCurrentContext(saved_); }

// ---------------------------------------------------------------------------
// Domain matching

bool domainsMatch(const char* url1, const char* url2, DomainMatching matching) {
    // Both URLs are reduced under the same matching mode before they are compared, so an exact
    // domain is not held against a legacy one.
    ZarvelString a = securityDomainOfUrl(url1, matching), b = securityDomainOfUrl(url2, matching);
    return equalsNoCaseAscii(a.c_str(), b.c_str());
}

bool domainMatchesRealmUrl(const char* url, const char* realmUrl, bool exact) {
    // A URL that is not on the network does not match, whatever the realm's URL is; file URLs are
    // handled earlier, in matchesUrl. A network path has no network scheme, so it needs the parsed
    // kind to be recognized.
    bool network = isNetworkSchemeUrl(url);
    if (!network) {
        ParsedURL parsed(url, nullptr, ParsedURL::Resolve::No);
        network = parsed.kind() == ParsedURL::kNetworkPath;
    }
    return network && domainsMatch(url, realmUrl, exact ? DomainMatching::Exact : DomainMatching::Legacy);
}

}  // namespace tuvo
