// Security contexts and realms: the sandbox of a URL, one context per URL,
// realms shared by origin and sandbox, imported and dynamic content, and the
// containment rules of app:/ URLs and application paths.
#include <gtest/gtest.h>

#include <fstream>

#include "player/base/PathCanonical.h"
#include "player/core/AppRuntime.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/security/ApplicationSecurityHost.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/RealmPolicy.h"
#include "player/security/SecurityContextTable.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"

namespace tuvo {
namespace {

// Each test gets a freshly launched runtime with its own temporary application. The contexts and
// realms a test looks up belong to that runtime, so no pointer to them may be kept beyond
// TearDown.
class Security : public ::testing::Test {
protected:
    // A failed launch returns here with player still null. The test body is then skipped, but
    // TearDown still runs.
    void SetUp() override {
        host = AppRuntime::instance();
        ASSERT_TRUE(host->launch(app.options()));
        player = host->player();
    }
    void TearDown() override {
        // The runtime goes first, since the shell heap may be shut down only once nothing uses it.
        // Destroying the singleton also makes the next test's instance() start anew.
        AppRuntime::destroyInstance();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    // A context lookup inside a player entry.
    SecurityContext* lookup(const char* url, int32_t version, int32_t requestType = kRequestMovie,
                            bool findExisting = false) {
        // Stays null when the table makes no context, which several tests expect as the answer.
        SecurityContext* c = nullptr;
        enterPlayer(player, [&] {
            ParsedURL parsed(url, nullptr, ParsedURL::Resolve::No);
            ContextLookup l;
            l.swfVersion = version;
            // Derived from the version: a lookup with 9 or 13 counts as AS3 content, one with 5 or
            // 6 does not.
            l.isAs3 = version >= 9;
            l.requestType = requestType;
            l.findExisting = findExisting;
            c = player->security().contexts().findOrCreate(parsed, l);
        });
        return c;
    }
    // As a member it outlives TearDown, so the application's directory is still there while the
    // runtime is destroyed.
    testing::TempApplication app;
    AppRuntime* host = nullptr;
    CorePlayer* player = nullptr;
};

// For local files the request kind decides: a.swf and b.swf are both version 9, yet the network
// request puts b.swf in the other local sandbox. Each row has a URL of its own, because a repeated
// URL would find the context an earlier row made.
TEST_F(Security, SandboxByUrlKindVersionAndRequest) {
    const struct {
        const char* url;
        int32_t version;
        int32_t request;
        int32_t sandbox;
    } kCases[] = {
        {"http://a.example.org/m.swf", 9, kRequestMovie, kSandboxRemote},
        {"rtmp://a.example.org/app", 9, kRequestMovie, kSandboxRemote},
        {"app:/main.swf", 9, kRequestMovie, kSandboxApplication},
        {"file:///home/u/a.swf", 9, kRequestMovie, kSandboxLocalWithFile},
        {"file:///home/u/b.swf", 9, kRequestNetwork, kSandboxLocalWithNetwork},
        {"file:///home/u/c.swf", 6, kRequestMovie, kSandboxLocalWithFile},
        {"app-storage:/d.swf", 9, kRequestMovie, kSandboxLocalWithFile},
    };
    for (const auto& c : kCases) {
        SecurityContext* ctx = lookup(c.url, c.version, c.request);
        // Stops the whole table at a null context, since the next check reads through it.
        ASSERT_NE(ctx, nullptr) << c.url;
        EXPECT_EQ(ctx->sandboxType(), c.sandbox) << c.url;
    }
}

// A worker's content is held to a sandbox: the lookup then makes a new
// context of the URL in that sandbox, beside the one the URL decides.
TEST_F(Security, AGivenSandboxMakesItsOwnContextOfTheUrl) {
    // Looked up first, so that the table already holds a context of this URL when the held ones
    // are requested.
    SecurityContext* decided = lookup("app:/worker.swf", 13);
    ASSERT_NE(decided, nullptr);
    EXPECT_EQ(decided->sandboxType(), kSandboxApplication);
    for (int32_t sandbox : {kSandboxLocalWithNetwork, kSandboxRemote}) {
        SecurityContext* held = nullptr;
        // Spelled out because lookup() has no way to pass a sandbox or to ask for a new context.
        enterPlayer(player, [&] {
            ParsedURL parsed("app:/worker.swf", nullptr, ParsedURL::Resolve::No);
            ContextLookup l;
            l.swfVersion = 13;
            l.isAs3 = true;
            l.requestType = kRequestMovie;
            l.alwaysCreate = true;
            l.sandboxType = sandbox;
            held = player->security().contexts().findOrCreate(parsed, l);
        });
        ASSERT_NE(held, nullptr);
        EXPECT_NE(held, decided);
        EXPECT_EQ(held->sandboxType(), sandbox);
        // Realms are shared by origin and sandbox, so the same URL in another sandbox must not
        // land in the application's realm.
        EXPECT_NE(held->exactRealm(), decided->exactRealm());
    }
    // The URL's own context is unchanged.
    EXPECT_EQ(lookup("app:/worker.swf", 13), decided);
}

TEST_F(Security, OneContextPerUrlAndRealmsByOrigin) {
    // The order matters: the version 6 lookup creates the context and its legacy realm, and the
    // version 9 lookup then finds that same context. Both pointers name one object, so a check
    // through either sees the raised version.
    SecurityContext* six = lookup("http://h.example.org/a.swf", 6);
    SecurityContext* nine = lookup("http://h.example.org/a.swf", 9);
    EXPECT_EQ(six, nine);  // one context; its version is raised
    EXPECT_EQ(nine->swfVersion(), 9);
    EXPECT_NE(six->legacyRealm(), nullptr);  // kept from the first creation
    SecurityContext* other = lookup("http://h.example.org/b.swf", 9);
    EXPECT_NE(other, nine);
    EXPECT_EQ(other->exactRealm(), nine->exactRealm());  // same host, same realm
    SecurityContext* secure = lookup("https://h.example.org/a.swf", 9);
    EXPECT_NE(secure->exactRealm(), nine->exactRealm());  // https and http differ
    SecurityContext* elsewhere = lookup("http://x.example.org/a.swf", 9);
    EXPECT_NE(elsewhere->exactRealm(), nine->exactRealm());
    // Old content of two hosts of one super-domain shares a legacy realm.
    SecurityContext* www = lookup("http://www.example.com/a.swf", 6);
    // Both hosts lie below example.com, which is what the legacy realm goes by. The exact realm
    // goes by the full host, so it differs.
    SecurityContext* chat = lookup("http://chat.example.com/a.swf", 6);
    EXPECT_EQ(www->legacyRealm(), chat->legacyRealm());
    EXPECT_NE(www->exactRealm(), chat->exactRealm());
}

TEST_F(Security, PlaceholdersAndRequestKinds) {
    // With findExisting set, a URL the table does not know yet yields a placeholder instead of
    // null.
    SecurityContext* p = lookup("file:///data/m.swf", 5, kRequestMovie, true);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isPlaceholder());
    // The real load fills in the placeholder rather than replacing it, so pointers handed out
    // earlier stay valid. The sandbox follows this request, not the kRequestMovie of the first
    // lookup.
    SecurityContext* loaded = lookup("file:///data/m.swf", 9, kRequestNetwork);
    EXPECT_EQ(loaded, p);
    EXPECT_FALSE(loaded->isPlaceholder());
    EXPECT_EQ(loaded->sandboxType(), kSandboxLocalWithNetwork);
    // Without a version or request kind nothing is made.
    EXPECT_EQ(lookup("http://new.example.org/x.swf", 0, kRequestNone), nullptr);
}

// An import is keyed by importer and imported URL, so asking twice gives one context. Dynamic
// content has no URL to be found by, so each request makes a new context with the next number.
TEST_F(Security, ImportAndDynamicContent) {
    SecurityContext* importer = lookup("http://a.example.org/dir/m.swf", 9);
    SecurityContext* i1 = nullptr;
    SecurityContext* i2 = nullptr;
    SecurityContext* d1 = nullptr;
    SecurityContext* d2 = nullptr;
    enterPlayer(player, [&] {
        SecurityContextTable& t = player->security().contexts();
        ParsedURL imported("http://b.example.org/lib.swf", nullptr, ParsedURL::Resolve::No);
        i1 = t.contextForImport(importer, imported, ContextDemand::Ahead, nullptr);
        i2 = t.contextForImport(importer, imported, ContextDemand::Ahead, nullptr);
        // Must run before the d2 request, as the two URLs below end in 1 and 2 by order of
        // creation.
        d1 = t.contextForDynamicContent(importer, ContextDemand::Ahead, ContentScript::As3, nullptr);
        d2 = t.contextForDynamicContent(importer, ContextDemand::Ahead, ContentScript::As3, nullptr);
    });
    ASSERT_NE(i1, nullptr);
    EXPECT_EQ(i1, i2);
    // Built from the importer's origin, the marker, and the imported host and path. The importer's
    // own path, /dir/m.swf, is dropped.
    EXPECT_STREQ(i1->contentUrl().text(), "http://a.example.org/[[IMPORT]]/b.example.org/lib.swf");
    EXPECT_STREQ(i1->effectiveUrl().text(), "http://b.example.org/lib.swf");
    // Imported code runs with the importer's rights: its realm is that of a.example.org although
    // its bytes come from b.example.org.
    EXPECT_EQ(i1->exactRealm(), importer->exactRealm());
    EXPECT_STREQ(d1->contentUrl().text(), "http://a.example.org/dir/m.swf/[[DYNAMIC]]/1");
    EXPECT_STREQ(d2->contentUrl().text(), "http://a.example.org/dir/m.swf/[[DYNAMIC]]/2");
    // Dynamic content has no address of its own, so it is judged by its creator's URL, unlike an
    // import, whose effective URL is the imported one.
    EXPECT_STREQ(d1->effectiveUrl().text(), importer->contentUrl().text());
}

// The configuration files' refusals hold for ordinary content (remote,
// local, or no context at all) and never for the application's.
TEST_F(Security, ConfigurationRefusalsSpareTheApplicationSandbox) {
    SecurityContext* remote = lookup("http://a.example.org/m.swf", 9);
    SecurityContext* local = lookup("file:///tmp/elsewhere/m.swf", 9);
    SecurityContext* application = lookup("app:/main.swf", 9);
    ASSERT_TRUE(remote && local && application);
    ASSERT_EQ(application->sandboxType(), kSandboxApplication);
    CoreGlobals* globals = player->globals();
    CoreSettings& s = globals->settings();
    // Pointers to members let one loop flip each setting by name and hand the same pointer to the
    // check.
    bool CoreSettings::*const settings[] = {
        &CoreSettings::avHardwareDisable,
        &CoreSettings::localFileReadDisable,
        &CoreSettings::fileUploadDisable,
        &CoreSettings::fileDownloadDisable,
        &CoreSettings::fullScreenDisable,
        &CoreSettings::fullScreenInteractiveDisable,
        &CoreSettings::disableDeviceFontEnumeration,
    };
    for (size_t i = 0; i < std::size(settings); ++i) {
        bool CoreSettings::*setting = settings[i];
        // Both states are tried: off shows that the refusal comes from the setting, on shows that
        // the application is spared while the others are refused.
        for (bool on : {false, true}) {
            s.*setting = on;
            EXPECT_EQ(configurationRefuses(*globals, setting, remote), on) << i;
            EXPECT_EQ(configurationRefuses(*globals, setting, local), on) << i;
            // A missing context is treated as ordinary content, so it does not slip past a
            // setting.
            EXPECT_EQ(configurationRefuses(*globals, setting, nullptr), on) << i;
            EXPECT_FALSE(configurationRefuses(*globals, setting, application)) << i;
        }
        // The inner loop leaves the setting on. Resetting it keeps every setting tested alone.
        s.*setting = false;
    }
}

// app:/ URLs whose path leaves the application directory name nothing;
// a local path inside the directory is the app:/ URL of its file, one that
// only begins with the directory's text, or climbs out of it, is not.
TEST_F(Security, ApplicationContainmentUsesCanonicalPaths) {
    EXPECT_EQ(lookup("app:/../../etc/passwd.swf", 9), nullptr);
    // Dots count in their percent-encoded form too: a goes one level down, the first %2e%2e
    // returns to the root and the second leaves it.
    EXPECT_EQ(lookup("app:/a/%2e%2e/%2e%2e/x.swf", 9), nullptr);
    // Climbing is allowed as long as the path stays inside: a/../main.swf comes out as main.swf.
    SecurityContext* inside = lookup("app:/a/../main.swf", 9);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->sandboxType(), kSandboxApplication);
    app.write("main.swf", "FWS\x0a");
    std::string root = app.path;
    // The file: path is turned into its app:/ URL, so application content gets the same identity
    // whichever way it is addressed.
    SecurityContext* viaPath = lookup(("file://" + root + "/main.swf").c_str(), 9);
    ASSERT_NE(viaPath, nullptr);
    EXPECT_EQ(viaPath->sandboxType(), kSandboxApplication);
    EXPECT_STREQ(viaPath->contentUrl().text(), "app:/main.swf");
    // Begins with the root's text but names a sibling directory, so a plain prefix comparison
    // would wrongly accept it. Unlike an escaping app:/ URL, it does get a context, just not in
    // the application sandbox.
    SecurityContext* evil = lookup(("file://" + root + "-evil/main.swf").c_str(), 9);
    ASSERT_NE(evil, nullptr);
    EXPECT_NE(evil->sandboxType(), kSandboxApplication);
    SecurityContext* climbing = lookup(("file://" + root + "/../../etc/x.swf").c_str(), 9);
    ASSERT_NE(climbing, nullptr);
    EXPECT_NE(climbing->sandboxType(), kSandboxApplication);
}

// Containment is decided on the finished path: /app/a/../../app/b passes through / on its way, yet
// ends as /app/b and lies within /app. The root itself counts as inside, and a relative path does
// not.
TEST(PathCanonical, BoundariesAndDots) {
    const struct {
        const char* path;
        const char* root;
        bool within;
    } kCases[] = {
        {"/app", "/app", true},          {"/app/x", "/app", true},
        {"/app-evil/x", "/app", false},  {"/application", "/app", false},
        {"/app/../x", "/app", false},    {"/app/a/../../app/b", "/app", true},
        {"/app/./b", "/app", true},      {"/app/%2e%2e/x", "/app", false},
        {"/x", "/", true},               {"relative/x", "/app", false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(pathIsWithinRoot(c.path, c.root, PathDecode::Percent), c.within) << c.path;
    ZarvelString out;
    // Climbing above / fails instead of being clamped to /x.
    EXPECT_FALSE(canonicalPath("/../x", PathDecode::None, out));
    // The single dot is dropped and b is cancelled by the dots after it, which leaves a/c.
    EXPECT_TRUE(canonicalRelativePath("a/./b/../c", PathDecode::None, out));
    EXPECT_STREQ(out.c_str(), "a/c");
    // The first pair of dots cancels a, and the second would leave the starting directory.
    EXPECT_FALSE(canonicalRelativePath("a/../../c", PathDecode::None, out));
}

// The application's permissions and app: URL resolution.
TEST_F(Security, ApplicationSecurityHost) {
    ApplicationSecurityHost* h = host->vmCore()->hostObject();
    ASSERT_NE(h, nullptr);
    SecurityContext* appContext = host->createMovieSecurityContext("app:/main.swf");
    SecurityRealm* appRealm = appContext->effectiveRealm();
    SecurityRealm* runtimeRealm = host->runtimeSecurityContext()->effectiveRealm();
    SecurityContext* remote = lookup("http://r.example.org/m.swf", 9);
    EXPECT_TRUE(h->permits("fileWrite", appRealm));
    // Checked before the trust flag is set below. The runtime's own realm holds this permission
    // without the flag.
    EXPECT_FALSE(h->permits("clipboardAll", appRealm));
    EXPECT_TRUE(h->permits("clipboardAll", runtimeRealm));
    EXPECT_FALSE(h->permits("file", remote->effectiveRealm()));
    // From here on the application's realm is granted what it was refused above. The remote realm
    // gains nothing, so the flag does not widen to other content.
    h->setTrustsApplicationDomain(true);
    EXPECT_TRUE(h->permits("clipboardAll", appRealm));
    EXPECT_FALSE(h->permits("clipboardAll", remote->effectiveRealm()));
    // With root set, a relative URL resolves against the application's root and ignores /dir.
    // Without it, the base's directory counts, and a leading slash returns to the root. A foreign
    // scheme in either URL or base, or a path that climbs out, gives no result.
    const struct {
        const char* url;
        const char* base;
        bool root;
        const char* result;  // null: none
    } kCases[] = {
        {"images/a.png", "app:/dir/page.swf", true, "app:/images/a.png"},
        {"images/a.png", "app:/dir/page.swf", false, "app:/dir/images/a.png"},
        {"/a.png", "app:/dir/page.swf", false, "app:/a.png"},
        {"http://x/a.png", "app:/dir/page.swf", false, nullptr},
        {"a.txt?x=1", "app-storage:/d/f", false, "app-storage:/d/a.txt?x=1"},
        {"../../../etc/passwd", "app:/dir/page.swf", false, nullptr},
        {"a.png", "http://h/dir/page.swf", false, nullptr},
    };
    for (const auto& c : kCases) {
        ZarvelString out;
        bool ok = resolveAppUrlText(c.url, c.base, c.root, out);
        EXPECT_EQ(ok, c.result != nullptr) << c.url;
        // Both tests are needed: after an unexpected success the expected text is null and could
        // not be compared.
        if (ok && c.result) {
            EXPECT_STREQ(out.c_str(), c.result);
        }
    }
}

// A permission the realm lacks raises a SecurityError whose message is
// the permission's name; one it holds raises nothing.
TEST_F(Security, CheckPermissionRaisesASecurityErrorNamingThePermission) {
    ApplicationSecurityHost* h = host->vmCore()->hostObject();
    ASSERT_NE(h, nullptr);
    SecurityRealm* app = host->createMovieSecurityContext("app:/main.swf")->effectiveRealm();
    SecurityRealm* remote = lookup("http://r.example.org/m.swf", 9)->effectiveRealm();
    const struct {
        const char* permission;
        SecurityRealm* realm;
        const char* raised;  // null: nothing
    } kCases[] = {
        {"fileWrite", app, nullptr},
        {"clipboardAll", app, "SecurityError: clipboardAll"},
        {"file", remote, "SecurityError: file"},
    };
    for (const auto& c : kCases) {
        std::string raised;
        enterPlayer(host->player(), [&] {
            PlayerVMCore* core = host->vmCore();
            // The frame must exist before the try block, because the handler passes the thrown
            // exception to it and reads the value back from it.
            CatchFrame frame(core);
            try {
                h->checkPermission(c.permission, c.realm);
            } catch (ScriptThrow& thrown) {
                frame.beginCatch(thrown);
                // Converted to a std::string while the player is still entered, so that the text
                // can be compared after leaving it.
                raised = ZarvelString::fromRazString(core->valueToString(frame.exception()->value())).c_str();
            }
        });
        // An empty string means that nothing was raised, which is what a null in the table stands
        // for.
        EXPECT_EQ(raised, c.raised ? c.raised : "") << c.permission;
    }
}

TEST_F(Security, RealmPolicies) {
    SecurityContext* appContext = host->createMovieSecurityContext("app:/main.swf");
    SecurityContext* runtime = host->runtimeSecurityContext();
    SecurityContext* lwf = lookup("file:///x/a.swf", 9);
    SecurityContext* lwn = lookup("file:///x/b.swf", 9, kRequestNetwork);
    SecurityContext* remote = lookup("http://r.example.org/m.swf", 9);
    ASSERT_NE(appContext->realmPolicy(), nullptr);
    // Ordinary remote content has no policy, so callers have to expect null here.
    EXPECT_EQ(remote->realmPolicy(), nullptr);
    RealmPolicy* local = lwf->realmPolicy();
    // Zero means no refusal; any other value is the number of the error. The two local sandboxes
    // may not load each other, while content of one sandbox may.
    EXPECT_EQ(local->loadedRefusal(lwf, lwn), 2140);
    EXPECT_EQ(local->loadedRefusal(lwf, lwf), 0);
    RealmPolicy* app = appContext->realmPolicy();
    EXPECT_EQ(app->loadedRefusal(runtime, appContext), 0);
    EXPECT_EQ(app->loadedRefusal(remote, appContext), 2140);
    // The scheme is compared without regard to letter case, but a path that climbs out of the
    // directory is still turned down in the next check.
    EXPECT_EQ(app->urlBelongsToRealm(nullptr, "APP:/x.swf", true), 1);
    EXPECT_EQ(app->urlBelongsToRealm(nullptr, "app:/../x.swf", true), 0);
    EXPECT_EQ(app->urlBelongsToRealm(nullptr, "http://x/", true), 0);
    // The answer is a code, not a yes or no: remote content gets 5 from both policies, while the
    // runtime gets 1 from the application's.
    EXPECT_EQ(runtime->realmPolicy()->mayBeAccessedBy(remote->exactRealm(), runtime->exactRealm()), 5);
    EXPECT_EQ(app->mayBeAccessedBy(runtime->exactRealm(), appContext->exactRealm()), 1);
    EXPECT_EQ(app->mayBeAccessedBy(remote->exactRealm(), appContext->exactRealm()), 5);
    // Reused for every query, so kind has to be read first to know which of the value fields the
    // answer filled.
    PrivacySettingAnswer a;
    EXPECT_TRUE(app->readPrivacySetting(appContext, "klimit", &a));
    EXPECT_EQ(a.kind, PrivacySettingAnswer::Number);
    EXPECT_EQ(a.number, -2);
    EXPECT_TRUE(app->readPrivacySetting(appContext, "windowlessDisable", &a));
    EXPECT_EQ(a.kind, PrivacySettingAnswer::Boolean);
    EXPECT_FALSE(a.boolean);
    // An unknown name still counts as answered, with the kind Null. A false return, as for the
    // remote context below, means that the policy gives that context no answer.
    EXPECT_TRUE(app->readPrivacySetting(appContext, "other", &a));
    EXPECT_EQ(a.kind, PrivacySettingAnswer::Null);
    EXPECT_FALSE(app->readPrivacySetting(remote, "klimit", &a));
    // The runtime's connection domain names the application the launch
    // identified, and without an id stands for the runtime alone.
    auto connectionDomain = [&] {
        std::string domain;
        enterPlayer(player, [&] {
            domain = ZarvelString::fromRazString(runtime->realmPolicy()->connectionDomain(runtime)).c_str();
        });
        return domain;
    };
    // Must come before the identity is changed, since it checks the id that the launch itself set.
    EXPECT_EQ(connectionDomain(), "runtime#com.example.empty");
    host->setApplicationIdentity("com.example.empty", "pub");
    // The second argument is appended to the id after a dot.
    EXPECT_EQ(connectionDomain(), "runtime#com.example.empty.pub");
    host->setApplicationIdentity("", "");
    // With no id, #runtime takes its place behind the usual runtime# prefix, hence the doubled
    // sign.
    EXPECT_EQ(connectionDomain(), "runtime##runtime");
}

}  // namespace
}  // namespace tuvo
