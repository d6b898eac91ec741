// The process globals: built by the first acquisition (reading the
// configuration files), torn down by the last release, built again later;
// the player registry and its walks.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "player/core/CoreGlobals.h"
#include "player/core/PlayerObjectRegistry.h"
#include "player/core/PlayerRegistry.h"
#include "player/core/tests/MemoryFileSystem.h"

namespace tuvo {
namespace {

TEST(CoreGlobals, AcquiredReleasedAndAcquiredAgain) {
    testing::MemoryFileSystem files;
    files.files["/bundle/kvs.cfg"] = "ScriptStuckTimeout=5\n";
    files.files["/bundle/oem.cfg"] = "ScreenDPI=160\n";
    CoreGlobals g(&files, DebuggerMode::Off, HeapOwnership::Shared);
    g.acquire();
    g.acquire();
    EXPECT_EQ(files.reads["/bundle/kvs.cfg"], 1);
    EXPECT_EQ(g.settings().scriptStuckTimeoutMs, 5000);
    EXPECT_EQ(g.settings().screenDpi, 160);
    EXPECT_EQ(processGlobals(), &g);
    EXPECT_STREQ(g.configDirectory().c_str(), "/bundle");
    g.release();
    EXPECT_TRUE(g.built());
    g.release();
    EXPECT_FALSE(g.built());
    EXPECT_EQ(processGlobals(), nullptr);
    files.files["/bundle/kvs.cfg"] = "ScriptStuckTimeout=9\n";
    g.acquire();
    EXPECT_EQ(files.reads["/bundle/kvs.cfg"], 2);
    EXPECT_EQ(g.settings().scriptStuckTimeoutMs, 9000);
    EXPECT_EQ(g.settingsContentBase(), "https://settings.tuvo-runtime.invalid/vizidivuderi/");
    g.release();
}

TEST(CoreGlobals, LeakReportAndCategoryLogs) {
    testing::MemoryFileSystem files;
    files.files["/bundle/kv.cfg"] = "EnableLeakFile=1\n";
    files.files["/bundle/kvs.cfg"] = "EnableFileLogging=3\n";
    {
        CoreGlobals own(&files, DebuggerMode::On, HeapOwnership::Own);
        own.acquire();
        own.writeLeakReport(1234);
        EXPECT_EQ(files.files["/docs/Logs/leaks.txt"], "Leaked bytes: 1234");
        own.writeLeakReport(0);
        EXPECT_EQ(files.files["/docs/Logs/leaks.txt"], "Leaked bytes: 0");
        EXPECT_EQ(own.categoryMask(), 3u);
        own.release();
    }
    CoreGlobals shared(&files, DebuggerMode::On, HeapOwnership::Shared);
    shared.acquire();
    files.files.erase("/docs/Logs/leaks.txt");
    shared.writeLeakReport(99);  // the globals do not own the heap: no file
    EXPECT_EQ(files.files.count("/docs/Logs/leaks.txt"), 0u);
    shared.release();
}

TEST(CoreGlobals, TrustListsHoldOnPathBoundaries) {
    testing::MemoryFileSystem files;
    CoreGlobals g(&files, DebuggerMode::Off, HeapOwnership::Shared);
    g.acquire();
    g.systemTrustList().push_back("/opt/trusted");
    EXPECT_EQ(g.localTrustLevel("/opt/trusted"), 3);
    EXPECT_EQ(g.localTrustLevel("/opt/trusted/a.swf"), 3);
    EXPECT_EQ(g.localTrustLevel("/opt/trusted-evil/a.swf"), 0);
    EXPECT_TRUE(g.trustSettingsConsulted());
    g.release();
}

// The trust lists come from "trust.cfg" of the configuration directory
// (the system's) and of the user's player-data directory (the user's, which
// counts only while AllowUserLocalTrust is on); entries are canonical, and
// one that is relative or climbs above "/" trusts nothing.
TEST(CoreGlobals, TrustListsAreReadFromTheirFiles) {
    const char kSystemFile[] =
        "# trusted by the administrator\n"
        "/opt/trusted\n"
        "  /srv/a/../b/  \r\n"
        "\t\n"
        "relative/dir\n"
        "/../../etc\n"
        "/opt/with\0nul\n"
        "/last\n";
    const std::string systemFile(kSystemFile, sizeof kSystemFile - 1);
    struct Case {
        const char* path;
        bool allowUser;
        int32_t level;
    };
    const Case cases[] = {
        {"/opt/trusted", true, 3},
        {"/opt/trusted/x/a.swf", true, 3},
        {"/opt/trusted-evil/a.swf", true, 0},
        {"/srv/b/a.swf", true, 3},
        {"/srv/a/a.swf", true, 0},
        {"/home/u/own/m.swf", true, 3},
        {"/home/u/own/m.swf", false, 0},
        {"/home/u/owner/m.swf", true, 0},
        {"relative/dir/a.swf", true, 0},
        {"/etc/passwd", true, 0},
        {"/opt/with", true, 0},
        {"/", true, 0},
    };
    for (const Case& c : cases) {
        testing::MemoryFileSystem files;
        files.files["/bundle/trust.cfg"] = systemFile;
        files.files["/shared/trust.cfg"] = "/home/u/own\n";
        if (!c.allowUser)
            files.files["/bundle/kvs.cfg"] = "AllowUserLocalTrust=0\n";
        CoreGlobals g(&files, DebuggerMode::Off, HeapOwnership::Shared);
        g.standardErrorWritable = false;
        g.acquire();
        EXPECT_EQ(g.systemTrustList(), (std::vector<std::string>{"/opt/trusted", "/srv/b", "/last"}));
        EXPECT_EQ(g.userTrustList(), (std::vector<std::string>{"/home/u/own"}));
        EXPECT_EQ(g.localTrustLevel(c.path), c.level) << c.path << " " << c.allowUser;
        g.release();
        EXPECT_TRUE(g.systemTrustList().empty());
    }
}

// A stand-in player for the registry (the registry only keeps pointers).
CorePlayer* fakePlayer(uintptr_t n) { return reinterpret_cast<CorePlayer*>(n * 64); }

TEST(PlayerRegistry, HolesAreFilledOrCompacted) {
    PlayerRegistry r;
    CorePlayer *a = fakePlayer(1), *b = fakePlayer(2), *c = fakePlayer(3), *d = fakePlayer(4), *e = fakePlayer(5);
    r.registerPlayer(a);
    r.registerPlayer(b);
    r.registerPlayer(c);
    r.unregisterPlayer(b);
    r.registerPlayer(d);  // compacts first, then appends
    EXPECT_EQ(r.snapshot(), (std::vector<CorePlayer*>{a, c, d}));
    r.unregisterPlayer(c);
    std::vector<CorePlayer*> seen;
    r.forEach([&](CorePlayer* p) {
        seen.push_back(p);
        if (p == a)
            r.registerPlayer(e);  // during a walk: fills the hole
    });
    EXPECT_EQ(seen, (std::vector<CorePlayer*>{a, d}));
    EXPECT_EQ(r.snapshot(), (std::vector<CorePlayer*>{a, e, d}));
    EXPECT_EQ(r.count(), 3u);
}

// Registrations from other threads while the main thread walks: every walk
// sees a consistent snapshot and nothing crashes or is lost.
TEST(PlayerRegistryThreads, RegistrationsDuringWalks) {
    PlayerRegistry r;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            for (uintptr_t i = 1; i <= 500; ++i) {
                CorePlayer* p = fakePlayer(uintptr_t(t) * 1000 + i);
                r.registerPlayer(p);
                if (i % 2)
                    r.unregisterPlayer(p);
            }
        });
    int walks = 0;
    while (walks < 200) {
        size_t n = 0;
        r.forEach([&](CorePlayer* p) { n += p != nullptr; });
        ++walks;
    }
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(r.count(), 4u * 250u);
}

// The object registry: the last added leads, removal unlinks wherever the
// object stands, and removing what is not there changes nothing; the
// globals have one exactly while they are built.
TEST(PlayerObjectRegistry, AddRemoveAndTheGlobalsOwnOne) {
    PlayerObjectRegistry r;
    RegisteredObject a, b, c, never;
    auto order = [&] {
        std::vector<RegisteredObject*> seen;
        r.forEach([&](RegisteredObject* o) { seen.push_back(o); });
        return seen;
    };
    r.add(&a);
    r.add(&b);
    r.add(&c);
    EXPECT_EQ(order(), (std::vector<RegisteredObject*>{&c, &b, &a}));
    r.remove(&never);
    EXPECT_EQ(r.count(), 3);
    EXPECT_FALSE(r.contains(&never));
    r.remove(&b);
    EXPECT_EQ(order(), (std::vector<RegisteredObject*>{&c, &a}));
    r.remove(&b);
    EXPECT_EQ(r.count(), 2);
    r.remove(&c);
    r.remove(&a);
    EXPECT_EQ(r.count(), 0);
    r.add(&a);
    EXPECT_TRUE(r.contains(&a));
    r.remove(&a);

    testing::MemoryFileSystem files;
    CoreGlobals g(&files, DebuggerMode::Off, HeapOwnership::Shared);
    EXPECT_EQ(g.objectRegistry(), nullptr);
    g.acquire();
    ASSERT_NE(g.objectRegistry(), nullptr);
    EXPECT_EQ(g.objectRegistry()->count(), 0);
    g.release();
    EXPECT_EQ(g.objectRegistry(), nullptr);
}

// Adds and removes from several threads at once lose nothing and keep the
// list whole.
TEST(PlayerObjectRegistryThreads, AddsAndRemovesFromManyThreads) {
    PlayerObjectRegistry r;
    constexpr int kThreads = 4, kEach = 400;
    std::vector<std::vector<RegisteredObject>> objects(kThreads);
    for (auto& list : objects)
        list = std::vector<RegisteredObject>(kEach);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                r.add(&objects[size_t(t)][size_t(i)]);
                if (i % 2)
                    r.remove(&objects[size_t(t)][size_t(i)]);
            }
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(r.count(), kThreads * kEach / 2);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(r.contains(&objects[size_t(t)][size_t(i)]), i % 2 == 0);
}

}  // namespace
}  // namespace tuvo
