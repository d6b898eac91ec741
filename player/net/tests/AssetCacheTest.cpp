// The signed asset cache: its directory, the size limit and where it comes
// from, the bookkeeping of each use, and the trim that deletes the least
// recently used entries (shared ones only in a full purge, stray files only
// when the trim did not suffice).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/SettingsStore.h"
#include "player/net/AssetCache.h"
#include "player/net/tests/NetScriptTestHost.h"

namespace fs = std::filesystem;

namespace tuvo {
namespace {

using Digest = std::vector<uint8_t>;

Digest digestOf(uint8_t seed) {
    Digest d(32);
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = uint8_t(seed * 31 + i);
    return d;
}

std::string nameOf(const Digest& d) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < 20; ++i) {
        out += kDigits[d[i] >> 4];
        out += kDigits[d[i] & 15];
    }
    return out;
}

std::vector<std::string> fieldsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> fields;
    std::string field;
    for (char c; in.get(c);) {
        if (c == '\0') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    return fields;
}

class AssetCacheTest : public testing::LaunchedHost {
protected:
    void SetUp() override {
        LaunchedHost::SetUp();
        base = app.path + "/shared";
    }
    CoreSettings& settings() { return host->player()->globals()->settings(); }
    // An asset of n bytes in the cache's directory.
    void put(AssetCache& cache, const Digest& d, size_t n) {
        std::ofstream(cache.directory() + "/" + nameOf(d) + ".swz", std::ios::binary) << std::string(n, 'a');
    }
    bool cached(AssetCache& cache, const Digest& d) { return fs::exists(cache.directory() + "/" + nameOf(d) + ".swz"); }
    std::string base;
};

TEST_F(AssetCacheTest, TheDirectoryHasAnUnambiguousNameAndIsFoundAgain) {
    AssetCache cache(host->player(), base, "AssetCache");
    ASSERT_FALSE(cache.directory().empty());
    std::string name = fs::path(cache.directory()).filename().string();
    ASSERT_EQ(name.size(), 8u);
    EXPECT_EQ(name.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), std::string::npos) << name;
    AssetCache again(host->player(), base, "AssetCache");
    EXPECT_EQ(again.directory(), cache.directory());
}

TEST_F(AssetCacheTest, TheLimitComesFromTheConfigurationThenTheStoredSetting) {
    AssetCache cache(host->player(), base, "AssetCache");
    EXPECT_EQ(cache.sizeLimit(), 20971520);
    enterPlayer(host->player(),
                [&] { host->player()->raz1()->settingsStore()->setNumber("secureCrossDomainCacheSize", 1024); });
    EXPECT_EQ(cache.sizeLimit(), 1048576);
    settings().assetCacheSizeSet = true;
    settings().assetCacheSize = 3;
    EXPECT_EQ(cache.sizeLimit(), 3 * 1048576);
    settings().assetCacheSize = 0;
    Digest d = digestOf(1);
    put(cache, d, 10);
    EXPECT_EQ(cache.lookup(d.data(), "http://a.test/lib.swz"), std::nullopt);
}

// A use is recorded: count, time, digest and URL hash (python's SHA-256 of
// the URL); a second URL makes the entry shared.
TEST_F(AssetCacheTest, LookupsRecordTheirUse) {
    AssetCache cache(host->player(), base, "AssetCache");
    Digest d = digestOf(2);
    EXPECT_EQ(cache.lookup(d.data(), "http://a.test/lib.swz"), std::nullopt);
    put(cache, d, 100);
    EXPECT_EQ(cache.lookup(d.data(), "http://a.test/lib.swz"), cache.directory() + "/" + nameOf(d) + ".swz");
    clock.advance(5000);
    cache.lookup(d.data(), "http://a.test/lib.swz");
    std::string heu = cache.directory() + "/" + nameOf(d) + ".heu";
    std::vector<std::string> f = fieldsOf(heu);
    ASSERT_EQ(f.size(), 5u);
    std::vector<std::string> hash = testing::runPython(
        "import hashlib,sys; print(hashlib.sha256(sys.stdin.read().encode()).hexdigest().upper())",
        "http://a.test/lib.swz");
    ASSERT_EQ(hash.size(), 1u);
    EXPECT_EQ(f[0], "0");
    EXPECT_EQ(f[1], "1700000005000");
    EXPECT_EQ(f[2], "2");
    EXPECT_EQ(f[3].size(), 64u);
    EXPECT_EQ(f[3].substr(0, 40), nameOf(d));
    EXPECT_EQ(f[4], hash[0]);
    cache.lookup(d.data(), "http://b.test/other.swf");
    EXPECT_EQ(fieldsOf(heu).at(0), "1");
    EXPECT_EQ(fieldsOf(heu).at(2), "3");
}

// Over the limit the oldest entries go until 60 % of the limit is left; a
// shared one stays in a normal trim, and a stray file stays while the trim
// suffices.
TEST_F(AssetCacheTest, TheTrimDeletesTheLeastRecentlyUsed) {
    settings().assetCacheSizeSet = true;
    settings().assetCacheSize = 1;
    AssetCache cache(host->player(), base, "AssetCache");
    std::ofstream(cache.directory() + "/notes.txt") << "keep me";
    std::vector<Digest> assets;
    for (uint8_t i = 0; i < 5; ++i) {
        assets.push_back(digestOf(uint8_t(10 + i)));
        put(cache, assets.back(), 250000);
        clock.advance(1000);
        cache.lookup(assets.back().data(), "http://a.test/" + std::to_string(i));
    }
    // The first becomes shared (a second URL uses it): a normal trim does
    // not list it.
    std::string oldest = cache.directory() + "/" + nameOf(assets[0]) + ".heu";
    cache.lookup(assets[0].data(), "http://b.test/");
    ASSERT_EQ(fieldsOf(oldest).at(0), "1");
    clock.advance(1000);
    int64_t used = cache.enforceLimit();
    EXPECT_LE(used, 1048576);
    // Down to 60 % of the limit: the three oldest unshared entries go; the
    // oldest of all is shared and stays.
    EXPECT_TRUE(cached(cache, assets[0]));
    EXPECT_FALSE(cached(cache, assets[1]));
    EXPECT_FALSE(cached(cache, assets[2]));
    EXPECT_FALSE(cached(cache, assets[3]));
    EXPECT_TRUE(cached(cache, assets[4]));
    EXPECT_TRUE(fs::exists(cache.directory() + "/notes.txt"));
    EXPECT_EQ(used, cache.directoryDiskUsage());
}

// When the normal trim cannot get under the limit (everything is shared),
// stray files go, and then a full purge.
TEST_F(AssetCacheTest, SharedEntriesGoOnlyInAFullPurge) {
    settings().assetCacheSizeSet = true;
    settings().assetCacheSize = 1;
    AssetCache cache(host->player(), base, "AssetCache");
    std::ofstream(cache.directory() + "/notes.txt") << "stray";
    std::vector<Digest> assets;
    for (uint8_t i = 0; i < 3; ++i) {
        assets.push_back(digestOf(uint8_t(40 + i)));
        put(cache, assets.back(), 500000);
        clock.advance(1000);
        cache.lookup(assets.back().data(), "http://a.test/");
        cache.lookup(assets.back().data(), "http://b.test/");
    }
    int64_t used = cache.enforceLimit();
    EXPECT_LE(used, 1048576 * 6 / 10);
    EXPECT_FALSE(fs::exists(cache.directory() + "/notes.txt"));
    EXPECT_FALSE(cached(cache, assets[0]));
    EXPECT_FALSE(cached(cache, assets[1]));
    EXPECT_TRUE(cached(cache, assets[2]));
}

TEST_F(AssetCacheTest, TheRecordedSizeAdds) {
    AssetCache cache(host->player(), base, "AssetCache");
    EXPECT_EQ(cache.addToRecordedSize(100), 100);
    EXPECT_EQ(cache.addToRecordedSize(23), 123);
    EXPECT_EQ(AssetCache::clusterRounded(0), 4096);
    EXPECT_EQ(AssetCache::clusterRounded(4096), 8192);
}

}  // namespace
}  // namespace tuvo
