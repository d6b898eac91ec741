// The signed asset cache control of legacy content: the disk usage and
// the trim answer only while the root movie belongs to the runtime's own
// realm. The cache lives in the test's own temporary folder.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/SettingsStore.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/net/AssetCache.h"
#include "player/net/PlayerNetState.h"
#include "player/security/SecurityContextTable.h"

namespace fs = std::filesystem;

namespace tuvo {
namespace {

using testing::callNative;
using testing::LegacyPlayer;

class LegacyAssetCacheControl : public LegacyPlayer {
protected:
    void SetUp() override {
        LegacyPlayer::SetUp();
        inPlayer([&] {
            auto own = std::make_unique<AssetCache>(player, app.path + "/caches", "AssetCache");
            cache = own.get();
            netStateOf(player).setAssetCache(std::move(own));
            player->raz1()->settingsStore()->setNumber("secureCrossDomainCacheSize", 24);  // KB
        });
        ASSERT_FALSE(cache->directory().empty());
        ASSERT_EQ(cache->directory().rfind(app.path, 0), 0u);
    }
    // The file name of the asset whose digest is 32 bytes of seed.
    static std::string assetName(uint8_t seed) {
        std::string name;
        for (int i = 0; i < 20; ++i) {
            name += "0123456789ABCDEF"[seed >> 4];
            name += "0123456789ABCDEF"[seed & 15];
        }
        return name;
    }
    // Three assets of 5000 bytes, each used once (so each has its
    // bookkeeping file), a millisecond apart.
    void fill() {
        for (uint8_t seed = 1; seed <= 3; ++seed) {
            std::vector<uint8_t> digest(32, seed);
            std::ofstream(cache->directory() + "/" + assetName(seed) + ".swz", std::ios::binary) << std::string(5000, 'x');
            ASSERT_TRUE(cache->lookup(digest.data(), "http://a.test/lib.swz").has_value());
            clock.advance(1);
        }
    }
    // The files' sizes, each rounded up to whole 4096-byte clusters, the way
    // the directory counts them (a cluster more for an exact multiple).
    int64_t clusters() const {
        int64_t total = 0;
        for (const fs::directory_entry& e : fs::directory_iterator(cache->directory()))
            if (e.is_regular_file())
                total += 4096 * (int64_t(e.file_size()) / 4096 + 1);
        return total;
    }
    Raz1Value call(SecurityContext* root, uint32_t method) { return callAsRoot(root, 2401, method); }
    AssetCache* cache = nullptr;
};

TEST_F(LegacyAssetCacheControl, PrivilegedContentReadsTheUsageAndTrimsToTheLimit) {
    fill();
    int64_t before = clusters();
    ASSERT_EQ(before, 3 * (8192 + 4096));
    Raz1Value usage = call(privilegedContext(), 207);
    ASSERT_TRUE(usage.isNumber());
    EXPECT_EQ(usage.numberValue(), double(before));

    EXPECT_TRUE(call(privilegedContext(), 206).isUndefined());
    int64_t after = clusters();
    EXPECT_LE(after, 24 * 1024);
    // Down to 60 % of the limit: two of the three go, the oldest first.
    EXPECT_EQ(after, 8192 + 4096);
    // The least recently used go first: the newest asset stays.
    EXPECT_TRUE(fs::exists(cache->directory() + "/" + assetName(3) + ".swz"));
    EXPECT_FALSE(fs::exists(cache->directory() + "/" + assetName(1) + ".swz"));
    EXPECT_FALSE(fs::exists(cache->directory() + "/" + assetName(2) + ".swz"));
    EXPECT_EQ(call(privilegedContext(), 207).numberValue(), double(after));
}

TEST_F(LegacyAssetCacheControl, OtherContentAndOtherMethodsChangeNothing) {
    fill();
    int64_t before = clusters();
    EXPECT_TRUE(call(remoteContext(), 207).isUndefined());
    EXPECT_TRUE(call(remoteContext(), 206).isUndefined());
    EXPECT_TRUE(call(nullptr, 206).isUndefined());
    EXPECT_TRUE(call(privilegedContext(), 205).isUndefined());
    EXPECT_TRUE(call(privilegedContext(), 208).isUndefined());
    EXPECT_EQ(clusters(), before);
}

}  // namespace
}  // namespace tuvo
