// Whether content may read a stream: the routes of the decision (at once,
// through the policy files, through the user path), URLs without a scheme,
// the user prompt that answers at once, and the synchronous policy query
// whose answer may come after its caller returned.
#include <memory>

#include "player/core/CoreGlobals.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/UrlClassification.h"
#include "player/security/tests/SecurityTestSupport.h"

namespace tuvo {
namespace {

using testing::HoldingPolicyFiles;
using testing::PlayerSecurity;

// What a stream's completion saw: -1 not called, 0 refused, 1 allowed.
struct StreamAnswer {
    int value = -1;
};
StreamAnswer* gAnswer = nullptr;
void recordAnswer(UrlStream*, bool allowed) { gAnswer->value = allowed ? 1 : 0; }

class StreamAccess : public PlayerSecurity {
protected:
    void SetUp() override {
        PlayerSecurity::SetUp();
        player->security().setPolicyFiles(&policyFiles);
        gAnswer = &answer;
    }
    void TearDown() override {
        player->security().setPolicyFiles(nullptr);
        for (UrlStream* s : policyFiles.held)
            delete s;
        policyFiles.held.clear();
        PlayerSecurity::TearDown();
    }
    // Resolves a stream of content at contentUrl reading url; the answer
    // (-1 while the policy files hold it).
    int read(SecurityContext* c, const char* url, int32_t realmKind = kStreamRealmExact, bool prompt = false) {
        answer.value = -1;
        inPlayer([&] {
            UrlStream::Options options;
            options.realmKind = realmKind;
            options.userPromptAllowed = prompt;
            const char* contentUrl = c->effectiveUrl().text();
            resolveStreamAccess(new UrlStream(player, c, recordAnswer, contentUrl, url, contentUrl, url, options));
        });
        return answer.value;
    }
    HoldingPolicyFiles policyFiles;
    StreamAnswer answer;
};

TEST_F(StreamAccess, Routes) {
    SecurityContext* remote = context("http://r.example.org/m.swf", 9);
    SecurityContext* secure = context("https://r.example.org/m.swf", 9);
    SecurityContext* lwf = context("file:///data/a.swf", 9);
    SecurityContext* lwn = context("file:///data/b.swf", 9, kRequestNetwork);
    SecurityContext* application = host->createMovieSecurityContext("app:/main.swf");
    const struct {
        SecurityContext* context;
        const char* url;
        int answer;           // -1: handed to the policy files
    } kCases[] = {
        {remote, "http://r.example.org/data.xml", 1},
        {remote, "data.xml", 1},  // resolved against the content's URL
        {remote, "http://other.example.org/data.xml", -1},
        {remote, "https://r.example.org/data.xml", -1},  // insecure content reading secure data
        {secure, "https://r.example.org/data.xml", 1},
        {remote, "xmlsocket://r.example.org:5000", -1},
        {remote, "mailto:x@y", 0},
        {lwf, "http://anywhere.example.org/x", 1},
        {lwn, "file:///data/c.txt", 1},
        {lwn, "http://h.example.org/x", -1},
        {application, "http://h.example.org/x", 1},
    };
    for (const auto& c : kCases) {
        size_t before = policyFiles.held.size();
        EXPECT_EQ(read(c.context, c.url), c.answer) << c.url;
        EXPECT_EQ(policyFiles.held.size() - before, c.answer == -1 ? 1u : 0u) << c.url;
    }
}

// A URL that names no scheme even after resolution is refused (content
// known by a plain path resolves relative URLs to plain paths).
TEST_F(StreamAccess, UrlWithoutSchemeIsRefused) {
    SecurityContext* plain = context("/data/b.swf", 9, kRequestNetwork);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->sandboxType(), kSandboxLocalWithNetwork);
    EXPECT_FALSE(urlHasScheme(player->security().resolveUrlForContext("c.xml", plain).c_str()));
    EXPECT_EQ(read(plain, "c.xml"), 0);
    EXPECT_EQ(read(plain, "file:///data/c.xml"), 1);
    EXPECT_TRUE(policyFiles.held.empty());
}

// Policy files that admit nothing leave the user path to decide; its
// prompt does nothing on this platform, so it answers "refused" at once
// and nothing waits.
struct AdmitNothing final : PolicyFileChecker {
    void checkAccess(UrlStream* stream) override { userPermissionAccess(stream); }
    bool loadPolicyFile(const char*, SecurityContext*) override { return false; }
};

TEST_F(StreamAccess, UserPromptAnswersAtOnce) {
    AdmitNothing nothing;
    player->security().setPolicyFiles(&nothing);
    SecurityContext* www = context("http://www.example.org/m.swf", 6);
    EXPECT_EQ(read(www, "http://chat.example.org/data.xml", kStreamRealmLegacy, true), 0);
    EXPECT_EQ(www->effectiveRealm()->userDecision, 2);
    // The legacy domain-matching setting decides without asking.
    player->globals()->settings().legacyDomainMatching = 3;
    SecurityContext* mail = context("http://mail.example.net/m.swf", 6);
    EXPECT_EQ(read(mail, "http://news.example.net/data.xml", kStreamRealmLegacy, true), 1);
    // New content never takes the user path: refused.
    SecurityContext* nine = context("http://www.example.com/m.swf", 9);
    EXPECT_EQ(read(nine, "http://chat.example.com/data.xml", kStreamRealmExact, true), 0);
}

// The synchronous query answers at once when it can; otherwise it reports
// "pending", and the stream's later answer lands in a cell that outlives the
// call.
TEST_F(StreamAccess, PolicyQueryOutlivesItsCaller) {
    SecurityContext* remote = context("http://r.example.org/m.swf", 9);
    int32_t same = 0, pending = 0;
    inPlayer([&] {
        same = player->security().queryAccessPolicy(remote, "http://r.example.org/data.xml");
        pending = player->security().queryAccessPolicy(remote, "http://other.example.org/data.xml");
    });
    EXPECT_EQ(same, kPolicyAllowed);
    EXPECT_EQ(pending, kPolicyPending);
    ASSERT_EQ(policyFiles.held.size(), 1u);
    UrlStream* late = policyFiles.held.back();
    policyFiles.held.clear();
    std::shared_ptr<int32_t> cell = late->resultCell();
    // The caller's frame is long gone; the answer goes to the shared cell.
    inPlayer([&] { late->allow(); });
    EXPECT_EQ(*cell, kPolicyAllowed);
    // Created-on-demand content is decided by the same query.
    SecurityContext* made = nullptr;
    inPlayer([&] {
        made = player->security().contexts().contextForUrl(
            ParsedURL("http://r.example.org/other.swf", nullptr, ParsedURL::Resolve::No), 9);
    });
    ASSERT_TRUE(made && made->createdOnDemand());
    uint32_t level = 0;
    inPlayer([&] { level = SecurityContext::accessLevelTo(remote, made); });
    EXPECT_EQ(level, kAccessAllowed);
}

}  // namespace
}  // namespace tuvo
