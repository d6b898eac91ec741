// Security contexts and realms. Every piece of content the player runs
// (the main movie, loaded movies, imported and dynamically created content,
// the runtime's own library) belongs to a SecurityContext: where it came
// from, its SWF version and script generation. A context points to two
// SecurityRealms, the exact one and the legacy one (SWF 6 and older), which
// stand for the security domain that content of one origin and sandbox type
// shares. The player's SecurityContextTable creates, finds and keeps them.
#pragma once

#include <cstdint>

#include "player/base/ParsedURL.h"
#include "vm/gc/GC.h"
#include "vm/gc/RefCountedObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

// The URL a security error names for content without security
// information (a media server's stream that granted no sample access).
inline constexpr const char kUnknownUrl[] = "unknown URL";

class CoreGlobals;
struct CoreSettings;
class DisplayNode;
class RealmPolicy;
class ScriptDomainEnv;
class ScriptObject;
class SecurityContextTable;
class SwfMovie;
class Toplevel;

// Sandbox types (the Security.sandboxType names).
enum SandboxType : int32_t {
    kSandboxRemote = 0,
    kSandboxLocalWithFile = 1,
    kSandboxLocalWithNetwork = 2,
    kSandboxLocalTrusted = 3,
    kSandboxRuntime = 4,
    kSandboxApplication = 5,
};
// "remote" ... "application"; null outside 0..5.
const char* sandboxTypeName(int32_t type);

// Which realm of a context.
enum class RealmChoice { Effective = 0, Legacy = 1, Exact = 2 };

// Access levels of SecurityContext::accessLevelTo: 1 allowed; 2 refused by
// the context rules; 3 waiting for a policy file; 4 refused by the stream
// rules; 5 local-with-network content reaching content that is not remote.
enum AccessLevel : uint32_t {
    kAccessAllowed = 1,
    kAccessRefused = 2,
    kAccessPending = 3,
    kAccessStreamRefused = 4,
    kAccessLocalNetwork = 5,
};

// The violation codes of the debugger notices and the top level.
enum SecurityViolation : int32_t {
    kViolationCrossDomain = 7,  // cross-domain or local/remote refusal
    kViolationNoRealm = 8,
    kViolationPrivilegedRealm = 9,
};

// Whether an access decision reports its refusal.
enum class ViolationReport { Silent, Report };

// A domain admitted by allowDomain (wildcard for "*"); uncollected.
struct AllowedDomainEntry {
    bool wildcard = false;
    bool insecure = false;  // also lets https content be reached from http content
    ParsedURL url;
    AllowedDomainEntry* next = nullptr;
};

class SecurityRealm : public GCFinalizedObject {
public:
    SecurityRealm(SecurityContextTable* table, int32_t sandboxType, const ParsedURL& url, bool exact);
    ~SecurityRealm() override;

    int32_t sandboxType() const { return sandboxType_; }
    const char* sandboxTypeName() const { return tuvo::sandboxTypeName(sandboxType_); }
    const ParsedURL& url() const { return url_; }
    bool isExact() const { return isExact_; }
    bool isPrivileged() const { return isPrivileged_; }
    bool isRuntimeSandbox() const { return isRuntimeSandbox_; }
    bool isApplicationSandbox() const { return sandboxType_ == kSandboxApplication; }
    RealmPolicy* policy() const { return policy_; }
    SecurityContextTable* table() const { return table_; }

    void markPrivileged() { isPrivileged_ = true; }
    // The realm of the runtime's own library: type 4 with its policy.
    void markRuntimeSandbox();
    void setPolicy(RealmPolicy* policy) { policy_.set(this, policy); }
    // The realm was taken as the effective realm of the main movie's
    // context at launch.
    void markMainMovieRealm() { mainMovieRealm_ = true; }
    bool isMainMovieRealm() const { return mainMovieRealm_; }

    // The ActionScript 3 global scope of this security domain.
    Toplevel* toplevel() const { return toplevel_; }
    void setToplevel(Toplevel* t) { toplevel_.set(this, t); }
    ScriptDomainEnv* domainEnvironment() const { return domainEnv_; }
    void setDomainEnvironment(ScriptDomainEnv* e) { domainEnv_.set(this, e); }
    ScriptObject* securityDomainObject() const { return securityDomainObject_; }
    void setSecurityDomainObject(ScriptObject* o) { securityDomainObject_.set(this, o); }
    // The one construction of the realm's SecurityDomain that the player
    // itself asks for: armed before it constructs the object, taken (and
    // cleared) by the object's creation, so scripts cannot construct one.
    void armSecurityDomainConstruction() { securityDomainArmed_ = true; }
    bool takeSecurityDomainConstruction() {
        bool armed = securityDomainArmed_;
        securityDomainArmed_ = false;
        return armed;
    }
    // The legacy _global object of the realm (a counted Raz1Object).
    RefCountedObject* raz1Global() const { return raz1Global_; }
    void setRaz1Global(RefCountedObject* o) { raz1Global_.set(this, o); }
    class SecurityContext* rootContext() const { return rootContext_; }
    void setRootContext(class SecurityContext* c) { rootContext_.set(this, c); }
    // Clears the script side (the VM core is going away).
    void clearScriptState();

    bool exactSettings() const { return exactSettings_; }
    void setExactSettings(bool value) {
        if (!exactSettingsLocked_)
            exactSettings_ = value;
    }
    void lockExactSettings() { exactSettingsLocked_ = true; }
    bool exactSettingsLocked() const { return exactSettingsLocked_; }

    void addAllowedDomain(const ParsedURL& url, bool insecure);
    AllowedDomainEntry* allowedDomains() const { return allowedHead_; }

    // Whether content of realm a may reach content of realm b, given b's
    // allowed-domain lists (null entries skipped).
    static bool canAccessRealm(SecurityRealm* a, SecurityRealm* b, AllowedDomainEntry* const* lists, int32_t count,
                               ViolationReport report);

    // The user-permission state (0 not asked, 1 asking, 2 refused, 3 allowed).
    int32_t userDecision = 0;

private:
    friend class SecurityContextTable;
    int32_t sandboxType_;
    ParsedURL url_;
    bool isExact_;
    bool isPrivileged_ = false;
    bool isRuntimeSandbox_ = false;
    bool mainMovieRealm_ = false;
    bool exactSettings_;
    bool exactSettingsLocked_ = false;
    bool securityDomainArmed_ = false;
    GCMember<RealmPolicy> policy_;
    SecurityContextTable* table_;
    GCMember<Toplevel> toplevel_;
    GCMember<ScriptDomainEnv> domainEnv_;
    GCMember<ScriptObject> securityDomainObject_;
    RCMember<RefCountedObject> raz1Global_;
    GCMember<class SecurityContext> rootContext_;
    AllowedDomainEntry* allowedHead_ = nullptr;
    AllowedDomainEntry* allowedTail_ = nullptr;
};

class SecurityContext : public GCFinalizedObject {
public:
    // The version is stored (and exactSettings set from it) only when it is
    // above 6 or the exact realm is not privileged.
    SecurityContext(SecurityContextTable* table, SwfMovie* movie, const ParsedURL& url, int32_t swfVersion,
                    bool isAs3, bool isPlaceholder, SecurityRealm* exactRealm, SecurityRealm* legacyRealm);
    ~SecurityContext() override;

    const ParsedURL& contentUrl() const { return contentUrl_; }
    // The URL whose origin decides: the source of imported content, the
    // parent's for dynamic content.
    const ParsedURL& effectiveUrl() const;
    int32_t swfVersion() const { return swfVersion_; }
    bool isAs3() const { return isAs3_; }
    bool isPlaceholder() const { return isPlaceholder_; }
    bool isClone() const { return isClone_; }
    bool isImported() const { return isImported_; }
    bool inheritsParent() const { return inheritsParent_; }
    bool createdOnDemand() const { return createdOnDemand_; }
    bool loadedByRuntime() const { return loadedByRuntime_; }
    void setLoadedByRuntime(bool v) { loadedByRuntime_ = v; }
    uint32_t accessLevel() const { return accessLevel_; }
    void setAccessLevel(uint32_t level) { accessLevel_ = level; }
    bool transientFlag() const { return transientFlag_; }
    void setTransientFlag(bool v) { transientFlag_ = v; }
    SecurityContext* parent() const { return parent_; }
    SecurityContext* loadingContext() const { return loadingContext_; }
    SecurityContext* cloneSource() const { return cloneSource_; }
    SwfMovie* rootObject() const { return movie_; }
    void setMovie(SwfMovie* movie) { movie_.set(this, movie); }
    // The display node that hosts the content (cleared when it leaves the
    // display list).
    DisplayNode* hostNode() const { return hostNode_; }
    void setHostNode(DisplayNode* node) { hostNode_.set(this, node); }
    SecurityContextTable* table() const { return table_; }

    SecurityRealm* exactRealm() const { return exactRealm_; }
    SecurityRealm* legacyRealm() const { return legacyRealm_; }
    SecurityRealm* realm(RealmChoice which) const;
    SecurityRealm* effectiveRealm() const { return realm(RealmChoice::Effective); }
    bool usesExactRealm() const;
    bool hasPrivilegedRealm() const { return exactRealm_ && exactRealm_->isPrivileged(); }
    int32_t sandboxType() const;
    const char* sandboxTypeName() const { return tuvo::sandboxTypeName(sandboxType()); }
    RealmPolicy* realmPolicy() const;

    bool exactSettings() const;
    void setExactSettings(bool value);
    void lockExactSettings();
    // Once the player has used the flag to decide a realm it stays as it is.
    bool exactSettingsLocked() const;

    void addAllowedDomain(const ParsedURL& url, bool insecure);
    void addAllowedWildcard(bool insecure);
    AllowedDomainEntry* allowedDomains() const { return allowedHead_; }
    // The legacy classes registered for symbol names of this content (a
    // counted Raz1Object whose members name them), made on first use.
    RefCountedObject* raz1ClassRegistry() const { return raz1ClassRegistry_; }
    void setRaz1ClassRegistry(RefCountedObject* o) { raz1ClassRegistry_.set(this, o); }

    // ---- access between contexts (SecurityAccess.cpp) ----
    // Whether content of a may reach into content of b.
    static bool canAccess(SecurityContext* a, SecurityContext* b, ViolationReport report);
    // An AccessLevel.
    static uint32_t accessLevelTo(SecurityContext* a, SecurityContext* b);
    // canAccess (reporting) when either side runs ActionScript 3 or is newer
    // than SWF 8; otherwise allowed.
    static bool canAccessAs3Gate(SecurityContext* a, SecurityContext* b);
    // The same against the root movie's context; the guarded form also
    // refuses non-ActionScript 3 content when the root runs ActionScript 3.
    static bool canAccessRoot(SecurityContext* a);
    static bool canAccessRootGuarded(SecurityContext* a);
    // Whether content of a may load a movie into a level of the player (a
    // level's movie is part of the root content, level 0 replaces it
    // whole): when it may reach the root movie's content, whatever its
    // version.
    static bool mayReplaceLevel(SecurityContext* a);

private:
    friend class SecurityContextTable;
    ParsedURL contentUrl_;
    ParsedURL sourceUrl_;
    bool createdOnDemand_ = false;
    bool isClone_ = false;
    bool isPlaceholder_;
    bool transientFlag_ = false;
    int32_t swfVersion_ = 0;
    bool isAs3_;
    bool isImported_ = false;
    bool inheritsParent_ = false;
    bool loadedByRuntime_ = false;
    bool exactSettings_ = false;
    bool exactSettingsLocked_ = false;
    uint32_t accessLevel_ = 0;
    GCMember<SecurityContext> parent_;
    GCMember<SecurityContext> cloneSource_;
    GCMember<SecurityRealm> exactRealm_;
    GCMember<SecurityRealm> legacyRealm_;
    GCMember<SecurityContext> loadingContext_;
    GCMember<SwfMovie> movie_;
    GCMember<DisplayNode> hostNode_;
    RCMember<RefCountedObject> raz1ClassRegistry_;
    SecurityContextTable* table_;
    AllowedDomainEntry* allowedHead_ = nullptr;
    AllowedDomainEntry* allowedTail_ = nullptr;
};

void freeAllowedDomains(AllowedDomainEntry* head);

// Whether one of the configuration's refusals (a setting of CoreSettings,
// such as localFileReadDisable) holds for the content of a context: when
// the setting is on, except that content of the application sandbox and the
// runtime's own privileged content are never refused (a missing context
// counts as ordinary content).
bool configurationRefuses(const CoreGlobals& globals, bool CoreSettings::*setting, const SecurityContext* context);

// Whether content of one context may reach a stream (or a monitor) of
// another's, asked silently; content without a context (the player's own
// code) reaches, and is reached by, everything.
bool contentMayReach(SecurityContext* from, SecurityContext* to);

}  // namespace tuvo
