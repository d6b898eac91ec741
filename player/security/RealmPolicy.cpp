/*
 * Gives each local, runtime or application realm a policy object whose largely constant answers
 * come before the general rules. forSandbox picks the class from the sandbox type; callers such as
 * canAccessRealm ask the virtual methods and fall back on their own rules when the answer is no
 * opinion. The policies hold no state but a core pointer, through which ids, player and file
 * system are read afresh at each call. movieLoadRefusal joins two policies for one movie load,
 * asking the loaded side first.
 */
#include "player/security/RealmPolicy.h"

#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/base/PathCanonical.h"
#include "player/base/PlatformFileSystem.h"
#include "player/base/ZarvelString.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/security/SecurityContext.h"
#include "vm/core/String.h"

namespace tuvo {

namespace {

// Symmetric test for file-only content meeting network-only content. A missing context counts as
// type -1; two contexts of the same type, or a localTrusted one on either side, make no pair.
bool isLocalPair(SecurityContext* a, SecurityContext* b) {
    int32_t x = a ? a->sandboxType() : -1, y = b ? b->sandboxType() : -1;
    return (x == kSandboxLocalWithFile && y == kSandboxLocalWithNetwork) ||
           (x == kSandboxLocalWithNetwork && y == kSandboxLocalWithFile);
}

// Local sandboxes (localWithFile, localWithNetwork, localTrusted): no
// opinion, except that the two local sandboxes that may not mix cannot load
// each other.
class LocalRealmPolicy final : public RealmPolicy {
public:
    int32_t mayNavigate(const ParsedURL&, SecurityContext*, CorePlayer*, int32_t) override { return 0; }
    int32_t mayReadStream(UrlStream*) override { return 0; }
    int32_t loaderRefusal(SecurityContext*, SecurityContext*) override { return 0; }
    // The one answer of this class that refuses: a localWithFile loader and a localWithNetwork
    // movie, or the reverse, give 2140. A localTrusted loader gets 0 for both.
    int32_t loadedRefusal(SecurityContext* loader, SecurityContext* loaded) override {
        return isLocalPair(loader, loaded) ? 2140 : 0;
    }
    int32_t mayChooseReferer() override { return 0; }
    int32_t mayAccessRealm(SecurityRealm*, SecurityRealm*) override { return 0; }
    int32_t mayBeAccessedBy(SecurityRealm*, SecurityRealm*) override { return 0; }
    int32_t mayDraw(SecurityContext*, DisplayNode*) override { return 0; }
    // For this question 0 is a definite no, so having no opinion must be 2.
    int32_t urlBelongsToRealm(SecurityRealm*, const char*, bool) override { return 2; }
    String* connectionDomain(SecurityContext*) override { return nullptr; }
    std::string sharedObjectStoreDirectory(SecurityContext*, const char*) override { return {}; }
    std::string sharedObjectRoot(SecurityContext*, const char*) override { return {}; }
    std::string sharedObjectDomain(SecurityContext*, const char*) override { return {}; }
    bool readPrivacySetting(SecurityContext*, const char*, PrivacySettingAnswer*) override { return false; }
    bool writePrivacySetting(SecurityContext*, const char*, double, uint32_t) override { return false; }
};

// The runtime's own library: it may do everything, and nothing outside the
// application may reach into it.
class RuntimeRealmPolicy final : public RealmPolicy {
public:
    explicit RuntimeRealmPolicy(PlayerVMCore* core) : core_(core) {}
    int32_t mayNavigate(const ParsedURL&, SecurityContext*, CorePlayer*, int32_t) override { return 1; }
    int32_t mayReadStream(UrlStream*) override { return 1; }
    int32_t loaderRefusal(SecurityContext*, SecurityContext*) override { return 0; }
    int32_t loadedRefusal(SecurityContext*, SecurityContext*) override { return 0; }
    int32_t mayChooseReferer() override { return 1; }
    int32_t mayAccessRealm(SecurityRealm*, SecurityRealm*) override { return 1; }
    // canAccessRealm lets a privileged accessor through before it asks this, so there the 5 meets
    // unprivileged realms only. It outranks a 1 from the accessor's own policy.
    int32_t mayBeAccessedBy(SecurityRealm*, SecurityRealm*) override { return 5; }
    int32_t mayDraw(SecurityContext*, DisplayNode*) override { return 1; }
    int32_t urlBelongsToRealm(SecurityRealm*, const char*, bool) override { return 2; }
    // With id "demo" and publisher "P1" the text is "runtime#demo.P1"; with the id alone,
    // "runtime#demo"; with neither, "runtime##runtime". A publisher without an id takes the last
    // branch and gives "runtime#.P1", the dot kept.
    String* connectionDomain(SecurityContext*) override {
        const std::string& app = core_->applicationId();
        const std::string& publisher = core_->publisherId();
        std::string text;
        if (!app.empty() && publisher.empty())
            text = "runtime#" + app;
        else if (app.empty() && publisher.empty())
            text = "runtime##runtime";
        else
            text = "runtime#" + app + "." + publisher;
        return core_->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    }
    std::string sharedObjectStoreDirectory(SecurityContext*, const char*) override { return {}; }
    std::string sharedObjectRoot(SecurityContext*, const char*) override { return {}; }
    std::string sharedObjectDomain(SecurityContext*, const char*) override { return {}; }
    bool readPrivacySetting(SecurityContext*, const char*, PrivacySettingAnswer*) override { return false; }
    bool writePrivacySetting(SecurityContext*, const char*, double, uint32_t) override { return false; }

private:
    PlayerVMCore* core_;
};

// The application sandbox: the application's own content.
class ApplicationRealmPolicy final : public RealmPolicy {
public:
    explicit ApplicationRealmPolicy(PlayerVMCore* core) : core_(core) {}
    int32_t mayNavigate(const ParsedURL&, SecurityContext*, CorePlayer*, int32_t) override { return 1; }
    int32_t mayReadStream(UrlStream*) override { return 1; }
    int32_t loaderRefusal(SecurityContext*, SecurityContext*) override { return 0; }
    // Only runtime and application content may load application content; a remote or local loader,
    // or a null one, gets error 2140. The loaded context is not looked at, since its realm already
    // chose this policy.
    int32_t loadedRefusal(SecurityContext* loader, SecurityContext*) override {
        int32_t t = loader ? loader->sandboxType() : -1;
        return (t == kSandboxRuntime || t == kSandboxApplication) ? 0 : 2140;
    }
    int32_t mayChooseReferer() override { return 1; }
    // The 1 settles the matter in canAccessRealm unless the target's policy refuses, because that
    // refusal is tested first.
    int32_t mayAccessRealm(SecurityRealm* self, SecurityRealm*) override {
        return self && self->sandboxType() == kSandboxApplication ? 1 : 0;
    }
    // Unlike most answers here this one leaves nothing open: an accessor is either let in with 1
    // or refused with 5, so the domain rules do not run for an application target.
    int32_t mayBeAccessedBy(SecurityRealm* accessor, SecurityRealm*) override {
        int32_t t = accessor ? accessor->sandboxType() : -1;
        return (t == kSandboxRuntime || t == kSandboxApplication) ? 1 : 5;
    }
    int32_t mayDraw(SecurityContext*, DisplayNode*) override { return 1; }
    // Answers 0 or 1, never 2: a URL of any other scheme is a firm no, not a question left to the
    // caller.
    int32_t urlBelongsToRealm(SecurityRealm*, const char* url, bool) override {
        if (!skipSpaceAndPrefixNoCase(url, "app:"))
            return 0;
        // An app: URL whose path climbs out of the application directory is
        // not the application's.
        ParsedURL parsed(url, nullptr, ParsedURL::Resolve::No);
        // Only the success of the canonical walk counts; the relative path it produces is thrown
        // away. Percent escapes are decoded on the way, so "app:/%2e%2e/x" is judged like
        // "app:/../x".
        ZarvelString relative;
        return canonicalRelativePath(parsed.path().c_str(), PathDecode::Percent, relative) ? 1 : 0;
    }
    String* connectionDomain(SecurityContext*) override { return core_->applicationConnectionDomain(); }
    // The application's objects lie in its local store ("app-storage:/"),
    // below a folder of the application's id.
    std::string sharedObjectStoreDirectory(SecurityContext*, const char*) override {
        // Without a player, a file system or a native path for the store the result is empty,
        // which sends the caller back to the store's own layout.
        PlatformFileSystem* files = core_->player() ? core_->player()->fileSystem() : nullptr;
        ZarvelString directory;
        if (!files || !files->urlToNativePath("app-storage:/", directory))
            return {};
        std::string path = directory.c_str();
        // Trailing slashes go, but a lone "/" stays, since an empty result would mean no directory
        // at all: "/data/app//" becomes "/data/app".
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    }
    std::string sharedObjectRoot(SecurityContext*, const char*) override { return "#SharedObjects"; }
    // The last of the three path pieces. For id "demo" and store "/data/app" the objects lie under
    // "/data/app/#SharedObjects/#appid/demo"; an empty id gives no domain folder.
    std::string sharedObjectDomain(SecurityContext*, const char*) override {
        const std::string& id = core_->applicationId();
        return id.empty() ? std::string() : "#appid/" + id;
    }
    // Answers application content with fixed values instead of stored ones. False, with out
    // untouched, means not handled: another sandbox, no root player, or one that is closing.
    bool readPrivacySetting(SecurityContext* context, const char* name, PrivacySettingAnswer* out) override {
        if (!context || context->sandboxType() != kSandboxApplication)
            return false;
        CorePlayer* root = core_->player() ? core_->player()->rootPlayer() : nullptr;
        if (!root || root->isClosing())
            return false;
        // Starts as Null, so a null or unknown name still counts as handled but carries no value.
        // The names below are compared exactly, letter case included.
        out->kind = PrivacySettingAnswer::Null;
        for (const char* n : {"allow", "always", "defaultalways", "p2pallow", "p2palways"})
            if (name && std::strcmp(name, n) == 0) {
                out->kind = PrivacySettingAnswer::Boolean;
                out->boolean = true;
            }
        if (name && (std::strcmp(name, "klimit") == 0 || std::strcmp(name, "defaultklimit") == 0)) {
            out->kind = PrivacySettingAnswer::Number;
            out->number = -2;
        }
        if (name && std::strcmp(name, "windowlessDisable") == 0) {
            out->kind = PrivacySettingAnswer::Boolean;
            out->boolean = false;
        }
        return true;
    }
    // Reports the write as handled without storing anything, so later reads keep giving the fixed
    // answers above.
    bool writePrivacySetting(SecurityContext*, const char*, double, uint32_t) override { return true; }

private:
    PlayerVMCore* core_;
};

}  // namespace

// The policies are allocated on the collector's heap, so nobody deletes them. The runtime and
// application ones keep core as a plain pointer and use it without a null test. Any type not
// listed gets no policy, which callers must expect.
RealmPolicy* RealmPolicy::forSandbox(GC* gc, int32_t sandboxType, PlayerVMCore* core) {
    switch (sandboxType) {
    case kSandboxLocalWithFile:
    case kSandboxLocalWithNetwork:
    case kSandboxLocalTrusted:
        return new (gc) LocalRealmPolicy();
    case kSandboxRuntime:
        return new (gc) RuntimeRealmPolicy(core);
    case kSandboxApplication:
        return new (gc) ApplicationRealmPolicy(core);
    default:
        return nullptr;
    }
}

// A null on either side gives 0, so the case of a null loader in loadedRefusal does not arise from
// here.
int32_t RealmPolicy::movieLoadRefusal(SecurityContext* loader, SecurityContext* loaded) {
    if (!loader || !loaded)
        return 0;
    // A 0 from the loaded side is no final approval; the loader's policy is still asked. For
    // example, a remote loader with an application movie stops here with 2140. The three classes
    // above all answer 0 in loaderRefusal, so their refusals come from this first step.
    if (RealmPolicy* policy = loaded->realmPolicy())
        if (int32_t refused = policy->loadedRefusal(loader, loaded))
            return refused;
    if (RealmPolicy* policy = loader->realmPolicy())
        return policy->loaderRefusal(loader, loaded);
    return 0;
}

}  // namespace tuvo
