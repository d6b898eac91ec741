// The legacy security natives (class 12) from legacy content of a remote
// movie: allowDomain and allowInsecureDomain admit the domains they name to
// the movie's content under the player's access rules (an https movie is
// reached from http content only through allowInsecureDomain), and
// loadPolicyFile answers whether it handed a policy file on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/net/tests/LegacyNativeCalls.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {
namespace {

constexpr uint32_t kClass = 12;
enum : uint32_t { kAllowDomain = 0, kAllowInsecureDomain = 1, kLoadPolicyFile = 2 };

class LegacySecuritySettings : public testing::LaunchedHost {
protected:
    // The context of a legacy movie (SWF 8) from that URL.
    SecurityContext* legacyContext(const char* url) {
        SecurityContext* c = nullptr;
        enterPlayer(host->player(), [&] {
            ParsedURL parsed(url, nullptr, ParsedURL::Resolve::No);
            ContextLookup lookup;
            lookup.swfVersion = 8;
            lookup.isAs3 = false;
            lookup.requestType = kRequestMovie;
            c = host->player()->security().contexts().findOrCreate(parsed, lookup);
        });
        return c;
    }
    // The native's answer, run as the movie's content; "undefined" for none.
    std::string call(SecurityContext* movie, uint32_t method, const std::vector<std::string>& args) {
        CorePlayer* player = host->player();
        std::string answer;
        EXPECT_TRUE(testing::runAsLegacyContent(player, movie, [&] {
            std::vector<Raz1Value> argv;
            for (const std::string& a : args)
                argv.push_back(a == "null" ? Raz1Value::null() : player->raz1()->newString(a.c_str()));
            answer = testing::legacyText(
                player, testing::callLegacyNative(player, kClass, method, Raz1Value::undefined(), argv));
        }));
        return answer;
    }
    bool reaches(const char* url, SecurityContext* context) {
        SecurityContext* from = legacyContext(url);
        bool answer = false;
        enterPlayer(host->player(), [&] { answer = SecurityContext::canAccess(from, context, ViolationReport::Silent); });
        return answer;
    }
};

TEST_F(LegacySecuritySettings, AllowedDomainsReachTheMoviesContent) {
    SecurityContext* movie = legacyContext("http://home.test/movie.swf");
    ASSERT_NE(movie, nullptr);
    EXPECT_FALSE(reaches("http://friend.test/a.swf", movie));
    EXPECT_EQ(call(movie, kAllowDomain, {}), "false");
    EXPECT_EQ(call(movie, kAllowDomain, {"null"}), "false");
    EXPECT_EQ(call(movie, kAllowDomain, {"friend.test", "null"}), "true");
    EXPECT_TRUE(reaches("http://friend.test/a.swf", movie));
    EXPECT_FALSE(reaches("http://stranger.test/a.swf", movie));
    EXPECT_EQ(call(movie, kAllowDomain, {"*"}), "true");
    EXPECT_TRUE(reaches("http://stranger.test/a.swf", movie));
}

TEST_F(LegacySecuritySettings, OnlyAllowInsecureDomainLetsHttpReachHttps) {
    SecurityContext* secure = legacyContext("https://vault.test/movie.swf");
    ASSERT_NE(secure, nullptr);
    EXPECT_EQ(call(secure, kAllowDomain, {"plain.test"}), "true");
    EXPECT_FALSE(reaches("http://plain.test/a.swf", secure));
    EXPECT_EQ(call(secure, kAllowInsecureDomain, {"plain.test"}), "true");
    EXPECT_TRUE(reaches("http://plain.test/a.swf", secure));
}

TEST_F(LegacySecuritySettings, LoadPolicyFileAndOtherMethods) {
    SecurityContext* movie = legacyContext("http://home.test/movie.swf");
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(call(movie, kLoadPolicyFile, {"http://home.test/policy/crossdomain.xml"}), "true");
    EXPECT_EQ(call(movie, kLoadPolicyFile, {""}), "false");
    EXPECT_EQ(call(movie, kLoadPolicyFile, {}), "false");
    EXPECT_EQ(call(movie, 3, {"friend.test"}), "undefined");
}

}  // namespace
}  // namespace tuvo
