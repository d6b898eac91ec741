// The player's table of security contexts and realms: the central lookup
// that finds or creates the context of a URL (deciding its sandbox), the
// privileged context of the runtime's settings, imported and dynamic
// content, and the scopes that make a context current. The table holds its
// contexts and realms weakly: they live as long as something references
// them.
#pragma once

#include <cstdint>

#include "player/base/FloorHook.h"
#include "player/base/ZarvelString.h"
#include "player/core/ContentContexts.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlClassification.h"
#include "vm/lists/WeakPointerList.h"

namespace tuvo {

class CoreGlobals;
class CorePlayer;
class PlayerVMCore;

// The kind of request a context is looked up for: 1 a movie load, 2 a load
// of data over the network (local content then needs localWithNetwork).
enum RequestType : int32_t {
    kRequestNone = 0,
    kRequestMovie = 1,
    kRequestNetwork = 2,
};

// Whether a new context's content runs ActionScript 3 or legacy script.
enum class ContentScript : uint8_t { Legacy, As3 };
// Whether a new context is one for loaded content or a placeholder standing
// for a URL not yet loaded.
enum class ContextKind : uint8_t { Loaded, Placeholder };
// Whether a context of imported or dynamic content was made when first asked
// for, or ahead of it.
enum class ContextDemand : uint8_t { Ahead, OnDemand };
// Whether a realm is any realm of its URL and sandbox, or the one a loader's
// content is held to (its loading context's).
enum class RealmScope : uint8_t { Shared, Loader };

struct ContextLookup {
    int32_t swfVersion = 0;      // 0: not given
    bool isAs3 = false;
    bool findExisting = false;   // a placeholder stands for a URL not yet loaded
    int32_t requestType = kRequestNone;
    SwfMovie* movie = nullptr;
    bool scopedToLoader = false;
    SecurityContext* loadingContext = nullptr;
    bool alwaysCreate = false;
    // Set (a sandbox type, with alwaysCreate): the new context is made for
    // that sandbox, not the one the URL decides (a worker's content held
    // to its creator's sandbox or to its limit).
    int32_t sandboxType = -1;
};

class SecurityContextTable final : public ContentContexts {
public:
    SecurityContextTable(CoreGlobals* globals, CorePlayer* player);
    ~SecurityContextTable();
    SecurityContextTable(const SecurityContextTable&) = delete;
    SecurityContextTable& operator=(const SecurityContextTable&) = delete;

    CorePlayer* player() const { return player_; }
    CoreGlobals* globals() const { return globals_; }
    GC* gc() const;

    // The privileged context of the runtime's settings content.
    SecurityContext* runtimeContext();
    // Null when the lookup finds nothing it may answer and creates nothing.
    SecurityContext* findOrCreate(const ParsedURL& url, const ContextLookup& lookup);
    SecurityContext* contextForUrl(const ParsedURL& url, int32_t defaultVersion);
    SecurityContext* lookupForUrl(const ParsedURL& url);
    SecurityContext* contextForImport(SecurityContext* importer, const ParsedURL& importedUrl, ContextDemand demand,
                                      SwfMovie* movie);
    SecurityContext* contextForDynamicContent(SecurityContext* parent, ContextDemand demand, ContentScript script,
                                              SwfMovie* movie);

    // A context's exact realm (its own URL) or its legacy one (the looser
    // realm of early content).
    enum class RealmKind : uint8_t { Legacy, Exact };
    SecurityRealm* findOrCreateRealm(const ParsedURL& url, int32_t sandboxType, RealmKind kind, SwfMovie* movie,
                                     RealmScope scope, SecurityContext* loadingContext);
    SecurityContext* rootContextOfRealm(SecurityRealm* realm);
    // The sandbox of content from url.
    int32_t decideSandboxType(const ParsedURL& url, int32_t swfVersion, int32_t requestType);
    bool isTrustedLocalPath(const ParsedURL& url);

    // Whether a URL belongs to a realm (the realm's policy first, then file
    // URLs together, then the security domains of network URLs).
    bool matchesUrl(SecurityRealm* realm, const char* url, bool exact);

    // ---- what the core asks (ContentContexts) ----
    bool inTrustedSandbox(SecurityContext* context) override;
    bool isTrustedContent(SecurityContext* context) override;
    bool mayReach(SecurityContext* from, SecurityContext* to) override;
    bool hasExactRealm(SecurityContext* context) override;
    Toplevel* exactRealmToplevel(SecurityContext* context) override;
    ScriptDomainEnv* exactRealmDomainEnv(SecurityContext* context) override;
    void setExactRealmScripts(SecurityContext* context, Toplevel* toplevel, ScriptDomainEnv* domainEnv) override;
    Toplevel* effectiveRealmToplevel(SecurityContext* context) override;
    SwfMovie* contentMovie(SecurityContext* context) override;
    int32_t contentSwfVersion(SecurityContext* context) override;
    void clearScriptState() override;
    void releaseContentLegacyGlobals() override;
    SecurityContext* runtimeLibraryContext(const ParsedURL& url, int32_t swfVersion, SwfMovie* movie) override;
    SecurityContext* applicationContext(const ParsedURL& url, int32_t swfVersion, SwfMovie* movie,
                                        SecurityContext* runtimeLibrary, Toplevel* toplevel,
                                        ApplicationSecurityHost* host) override;

    // Table-wide operations.
    uint32_t contextCount();
    uint32_t realmCount();
    // The realm at an index below realmCount(), or null when it died since.
    SecurityRealm* realmAt(uint32_t index);

    // The settings-content base URL: "https://" + settings host +
    // "/vizidivuderi/".
    const ZarvelString& settingsContentBase();

    // ---- violation notices (SecurityNotices.cpp) ----
    // To a connected debugger while the player reports violations.
    void reportViolation(int32_t code, const char* urlA, const char* urlB);
    // The local-security notice for content of a touching content of b.
    void reportLocalViolation(SecurityContext* a, SecurityContext* b);
    // At most once per player: the platform's notice, and the settings page
    // when the user asks for it.
    void showLocalSecurityNotice(const char* url, const char* other, bool isLocal, int32_t versionA,
                                 int32_t versionB);
    void openLocalSecuritySettings(const char* url);
    // 0 no notice yet, 1 showing, 2 done.
    int32_t localNoticeState() const { return noticeState_; }

private:
    void appendContext(SecurityContext* c);
    void appendRealm(SecurityRealm* r);
    SecurityContext* newContext(const ParsedURL& url, int32_t swfVersion, ContentScript script, ContextKind kind,
                                SecurityRealm* exact, SecurityRealm* legacy, SwfMovie* movie);
    // An app: or app-storage: URL whose path leaves its root, or a local
    // path that names the application directory through "..".
    bool escapesApplicationRoot(const ParsedURL& url);

    CoreGlobals* globals_;
    CorePlayer* player_;
    GCMember<SecurityContext> privileged_;
    WeakPointerList realms_;
    WeakPointerList contexts_;
    ZarvelString settingsBase_;
    int32_t dynamicCounter_ = 1;
    int32_t noticeState_ = 0;
    friend class SecurityContext;
    friend class SecurityRealm;
};

// Makes a context the player's current one (and decides the calling one)
// for the scope; restores both at its end.
// Remembers in the player's privacy settings the URL whose local security
// settings are being opened, and when (set by player/legacy).
inline FloorHook<void(CorePlayer*, const char*)> rememberLocalSecurityPath;

class SecurityContextScope {
public:
    enum class ClearTransient { No, Yes };
    SecurityContextScope(CorePlayer* player, SecurityContext* context, ClearTransient clear = ClearTransient::No);
    ~SecurityContextScope();
    SecurityContextScope(const SecurityContextScope&) = delete;
    SecurityContextScope& operator=(const SecurityContextScope&) = delete;

private:
    CorePlayer* player_;
    SecurityContext* savedCurrent_;
    SecurityContext* savedCalling_;
    bool active_ = false;
    ClearTransient clear_;
};

// No current context for the scope.
class SecurityContextClearScope {
public:
    explicit SecurityContextClearScope(CorePlayer* player);
    ~SecurityContextClearScope();
    SecurityContextClearScope(const SecurityContextClearScope&) = delete;
    SecurityContextClearScope& operator=(const SecurityContextClearScope&) = delete;

private:
    CorePlayer* player_;
    SecurityContext* saved_;
};

// The security domains of two URLs compared without ASCII case.
bool domainsMatch(const char* url1, const char* url2, DomainMatching matching);
// Network URLs (http, https, ftp, rtmp, network shares) by domainsMatch;
// anything else never matches.
bool domainMatchesRealmUrl(const char* url, const char* realmUrl, bool exact);

}  // namespace tuvo
