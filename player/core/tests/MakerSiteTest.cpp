// Which hosts lie under the runtime maker's web domain (whose content alone
// hears its videos' codec details): a host that ends with the domain and is
// longer, whatever the ASCII case; none without a domain, which is what a
// build that configures none has.
#include <gtest/gtest.h>

#include "player/core/CorePlayer.h"

namespace tuvo {
namespace {

TEST(MakerSite, AHostUnderTheDomainEndsWithItAndIsLonger) {
    struct Case {
        const char* host;
        const char* domain;
        bool under;
    } cases[] = {
        {"video.maker.example", ".maker.example", true},
        {"a.b.MAKER.example", ".maker.EXAMPLE", true},
        {"video.maker.example", "maker.example", true},
        {"maker.example", ".maker.example", false},
        {"evilmaker.example", ".maker.example", false},
        {"maker.example.evil", ".maker.example", false},
        {"video.maker.example", "", false},
        {"", ".maker.example", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CorePlayer::isHostUnderDomain(c.host, c.domain), c.under) << c.host << " " << c.domain;
}

}  // namespace
}  // namespace tuvo
