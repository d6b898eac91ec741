// Access between security contexts: same and other origins, allowDomain and
// allowInsecureDomain, legacy super-domains for old content only, local and
// remote sandboxes, the privileged and application realms, and the notices
// refusals send.
#include "player/core/CoreGlobals.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/tests/SecurityTestSupport.h"

namespace tuvo {
namespace {

using testing::PlayerSecurity;

ParsedURL urlOf(const char* text) { return ParsedURL(text, nullptr, ParsedURL::Resolve::No); }

bool reaches(CorePlayer* player, SecurityContext* a, SecurityContext* b) {
    bool allowed = false;
    enterPlayer(player, [&] { allowed = SecurityContext::canAccess(a, b, ViolationReport::Report); });
    return allowed;
}

class CrossDomain : public PlayerSecurity {};

TEST_F(CrossDomain, OriginsAndAllowDomain) {
    SecurityContext* a = context("http://a.example.org/m.swf", 9);
    SecurityContext* b = context("http://b.example.org/m.swf", 9);
    SecurityContext* a2 = context("http://a.example.org/other.swf", 9);
    EXPECT_TRUE(reaches(player, a, a2));  // one origin
    EXPECT_FALSE(reaches(player, a, b));
    b->addAllowedDomain(urlOf("http://a.example.org/"), false);
    EXPECT_TRUE(reaches(player, a, b));
    EXPECT_FALSE(reaches(player, b, a));  // the reverse direction stays refused
}

TEST_F(CrossDomain, SecureAndInsecureContentOfOneHost) {
    SecurityContext* secure = context("https://h.example.org/m.swf", 9);
    SecurityContext* plain = context("http://h.example.org/m.swf", 9);
    EXPECT_TRUE(reaches(player, secure, plain));
    EXPECT_FALSE(reaches(player, plain, secure));
    secure->addAllowedDomain(urlOf("http://h.example.org/"), false);
    EXPECT_FALSE(reaches(player, plain, secure));  // allowDomain does not admit insecure content
    secure->addAllowedDomain(urlOf("http://h.example.org/"), true);
    EXPECT_TRUE(reaches(player, plain, secure));  // allowInsecureDomain does
}

// Super-domain matching reaches only content of SWF 6 and older.
TEST_F(CrossDomain, LegacySuperDomainsForOldContentOnly) {
    SecurityContext* www6 = context("http://www.example.org/a.swf", 6);
    SecurityContext* chat6 = context("http://chat.example.org/a.swf", 6);
    EXPECT_TRUE(reaches(player, www6, chat6));
    EXPECT_TRUE(reaches(player, chat6, www6));
    SecurityContext* www7 = context("http://www.example.net/a.swf", 7);
    SecurityContext* chat7 = context("http://chat.example.net/a.swf", 7);
    EXPECT_FALSE(reaches(player, www7, chat7));
    SecurityContext* www9 = context("http://www.example.com/a.swf", 9);
    SecurityContext* chat9 = context("http://chat.example.com/a.swf", 9);
    EXPECT_FALSE(reaches(player, www9, chat9));
    // An SWF 6 accessor of newer content is judged on exact realms.
    SecurityContext* old = context("http://www.example.com/old.swf", 6);
    EXPECT_FALSE(reaches(player, old, chat9));
}

TEST_F(CrossDomain, LocalAndRemoteSandboxes) {
    SecurityContext* lwf = context("file:///data/a.swf", 9);
    SecurityContext* lwn = context("file:///data/b.swf", 9, kRequestNetwork);
    SecurityContext* remote = context("http://r.example.org/m.swf", 9);
    ASSERT_EQ(lwf->sandboxType(), kSandboxLocalWithFile);
    ASSERT_EQ(lwn->sandboxType(), kSandboxLocalWithNetwork);
    EXPECT_FALSE(reaches(player, lwf, remote));
    EXPECT_FALSE(reaches(player, lwf, lwn));
    EXPECT_FALSE(reaches(player, lwn, lwf));
    // A wildcard allowDomain of local-with-file content does not let remote
    // content in.
    lwf->addAllowedWildcard(false);
    EXPECT_FALSE(reaches(player, remote, lwf));
    // Each refusal reported: kind 3 with 2, then kind 3 with the code and the
    // two URLs.
    ASSERT_GE(agent.faults.size(), 2u);
    EXPECT_EQ(agent.faults[0], "3 2 - -");
    EXPECT_EQ(agent.faults[1], "3 7 file:///data/a.swf http://r.example.org/m.swf");
}

TEST_F(CrossDomain, LocalTrustedPrivilegedAndApplicationRealms) {
    player->globals()->settings().localFileLegacyAction = 3;  // old local content is trusted
    SecurityContext* trusted = context("file:///data/t.swf", 7);
    ASSERT_EQ(trusted->sandboxType(), kSandboxLocalTrusted);
    SecurityContext* remote = context("http://r.example.org/m.swf", 9);
    SecurityContext* application = host->createMovieSecurityContext("app:/main.swf");
    SecurityContext* privileged = nullptr;
    enterPlayer(player, [&] { privileged = player->security().contexts().runtimeContext(); });
    EXPECT_TRUE(reaches(player, trusted, remote));
    EXPECT_FALSE(reaches(player, trusted, application));
    EXPECT_FALSE(reaches(player, trusted, privileged));
    EXPECT_FALSE(reaches(player, remote, privileged));
    EXPECT_TRUE(reaches(player, privileged, remote));
    trusted->setLoadedByRuntime(true);
    EXPECT_TRUE(reaches(player, trusted, application));
    // The runtime library's realm is out of reach of remote content even with
    // a wildcard.
    SecurityContext* runtime = host->runtimeSecurityContext();
    runtime->addAllowedWildcard(true);
    EXPECT_FALSE(reaches(player, remote, runtime));
}

// Content below the application directory reaches application content only
// when its canonical path lies inside the directory.
TEST_F(CrossDomain, ApplicationDirectoryOnCanonicalPaths) {
    SecurityContext* application = host->createMovieSecurityContext("app:/main.swf");
    std::string root = player->applicationRootPath().c_str();
    ASSERT_FALSE(root.empty());
    const struct {
        std::string url;
        bool reaches;
    } kCases[] = {
        {"file://" + root + "/sub/x.swf", true},
        {"file://" + root + "-evil/x.swf", false},
        {"file://" + root + "/../x.swf", false},
        {"file://" + root + "/sub/%2e%2e/%2e%2e/x.swf", false},
    };
    for (const auto& c : kCases) {
        SecurityContext* local = context(c.url.c_str(), 9);
        ASSERT_NE(local, nullptr) << c.url;
        if (local->sandboxType() == kSandboxApplication) {
            EXPECT_TRUE(c.reaches) << c.url;  // the table made it application content itself
            continue;
        }
        EXPECT_EQ(reaches(player, local, application), c.reaches) << c.url;
    }
}

// Local content touching remote content shows the local-security notice once
// per player (with a debugger and user trust enabled).
TEST(CrossDomainNotice, LocalNoticeAtMostOncePerPlayer) {
    testing::TempApplication app;
    LaunchOptions o = app.options();
    o.debugger = DebuggerMode::On;
    AppRuntime* host = AppRuntime::instance();
    ASSERT_TRUE(host->launch(o));
    CorePlayer* player = host->player();
    SecurityContext* lwf = nullptr;
    SecurityContext* remote = nullptr;
    enterPlayer(player, [&] {
        ContextLookup l;
        l.swfVersion = 6;
        l.requestType = kRequestMovie;
        lwf = player->security().contexts().findOrCreate(urlOf("file:///data/a.swf"), l);
        remote = player->security().contexts().findOrCreate(urlOf("http://r.example.org/m.swf"), l);
        EXPECT_EQ(player->security().contexts().localNoticeState(), 0);
        EXPECT_FALSE(SecurityContext::canAccess(lwf, remote, ViolationReport::Silent));
        EXPECT_EQ(player->security().contexts().localNoticeState(), 2);
        EXPECT_FALSE(SecurityContext::canAccess(lwf, remote, ViolationReport::Silent));
        EXPECT_EQ(player->security().contexts().localNoticeState(), 2);
    });
    AppRuntime::destroyInstance();
    EXPECT_EQ(shutdownShellHeap(), 0u);
}

}  // namespace
}  // namespace tuvo
