// The platform URL check of legacy content: only content of the runtime's
// own realm gets an answer, true when the host names the page around the
// player and false for a standalone player (no page, or a host that has
// none to give).
#include <string>

#include "player/base/ParsedURL.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {
namespace {

using testing::callNative;
using testing::LegacyPlayer;

// What the test's host answers, and the questions it was asked.
const char* gPageUrl = nullptr;
int gQuestions = 0;

bool testPageQuery(CorePlayer*, int32_t kind, std::string* url) {
    ++gQuestions;
    if (kind != 0 || !gPageUrl)
        return false;
    *url = gPageUrl;
    return true;
}

class LegacyPlatformUrlCheck : public LegacyPlayer {
protected:
    void SetUp() override {
        LegacyPlayer::SetUp();
        gPageUrl = nullptr;
        gQuestions = 0;
    }
    Raz1Value call(SecurityContext* root, uint32_t method) { return callAsRoot(root, 2198, method); }
};

TEST_F(LegacyPlatformUrlCheck, StandalonePlayerHasNoPage) {
    Raz1Value answer = call(privilegedContext(), 101);
    ASSERT_TRUE(answer.isBoolean());
    EXPECT_FALSE(answer.booleanValue());
}

TEST_F(LegacyPlatformUrlCheck, HostThatNamesThePage) {
    inPlayer([&] { player->security().setHostPageQuery(testPageQuery); });
    gPageUrl = "http://page.example.org/index.html";
    Raz1Value answer = call(privilegedContext(), 101);
    ASSERT_TRUE(answer.isBoolean());
    EXPECT_TRUE(answer.booleanValue());
    EXPECT_EQ(gQuestions, 1);
    inPlayer([&] {
        SecurityContext* page = nullptr;
        EXPECT_EQ(player->security().hostPageContext(0, &page), 0);
        ASSERT_NE(page, nullptr);
        EXPECT_STREQ(page->contentUrl().text(), "http://page.example.org/index.html");
    });
    // A host with nothing to give, or an empty URL: no page.
    gPageUrl = nullptr;
    EXPECT_FALSE(call(privilegedContext(), 101).booleanValue());
    gPageUrl = "";
    EXPECT_FALSE(call(privilegedContext(), 101).booleanValue());
}

TEST_F(LegacyPlatformUrlCheck, OtherCallersAndMethodsGetNothing) {
    inPlayer([&] { player->security().setHostPageQuery(testPageQuery); });
    gPageUrl = "http://page.example.org/index.html";
    EXPECT_TRUE(call(remoteContext(), 101).isUndefined());
    EXPECT_TRUE(call(nullptr, 101).isUndefined());
    EXPECT_TRUE(call(privilegedContext(), 100).isUndefined());
    EXPECT_TRUE(call(privilegedContext(), 0).isUndefined());
    // The host is not even asked.
    EXPECT_EQ(gQuestions, 0);
}

}  // namespace
}  // namespace tuvo
