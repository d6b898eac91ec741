// The application host: a headless launch and its teardown.
#include <gtest/gtest.h>

#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerStrings.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/legacy/DebuggerSettings.h"
#include "player/security/SecurityContext.h"

namespace tuvo {
namespace {

TEST(AppRuntime, HeadlessLaunchMakesTheRuntimeAndApplicationContexts) {
    testing::TempApplication app;
    {
        AppRuntime* host = AppRuntime::instance();
        ASSERT_TRUE(host->launch(app.options()));
        EXPECT_TRUE(AppRuntime::launched());
        EXPECT_EQ(host->swfVersion(), 51);
        ASSERT_NE(host->vmCore(), nullptr);
        ASSERT_NE(host->toplevel(), nullptr);
        std::string zarvel;
        CorePlayer* player = host->player();
        enterPlayer(player, [&] {
            zarvel = ZarvelString::fromRazString(host->vmCore()->constantString(kPlayerStrZarvel)).c_str();
            // Equal texts intern to one string.
            EXPECT_EQ(host->vmCore()->constantString(85), host->vmCore()->constantString(561));
        });
        EXPECT_EQ(zarvel, "zarvel");
        ASSERT_NE(host->runtimeSecurityContext(), nullptr);
        EXPECT_EQ(host->runtimeSecurityContext()->sandboxType(), kSandboxRuntime);
        SecurityContext* movie = host->createMovieSecurityContext("app:/main.swf");
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->sandboxType(), kSandboxApplication);
        AppRuntime::destroyInstance();
    }
    EXPECT_FALSE(AppRuntime::launched());
    // Teardown leaves nothing allocated in the heap's uncollected memory.
    EXPECT_EQ(shutdownShellHeap(), 0u);
}

// A launch in debugger mode writes its debug host and port into the stored
// debugger settings: a host means that machine, shown the connection; no
// host keeps this machine and shows nothing; a port means listening. A
// launch without the debugger leaves the defaults.
TEST(AppRuntime, ADebuggerLaunchStoresItsDebuggerSettings) {
    struct Case {
        DebuggerMode mode;
        const char* host;
        int32_t port;
        bool localhostOnly, dontShow, listen;
        const char* machine;
    } cases[] = {
        // Without debugger mode the store holds no debugger defaults: the
        // absent machine reads as the legacy text of undefined.
        {DebuggerMode::Off, "dbg.example", 7935, false, false, false, "undefined"},
        {DebuggerMode::On, "", -1, true, true, false, ""},
        {DebuggerMode::On, "dbg.example", 7935, false, false, true, "dbg.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + std::to_string(c.port));
        testing::TempApplication app;
        LaunchOptions options = app.options();
        options.debugger = c.mode;
        options.debugHost = c.host;
        options.debugPort = c.port;
        AppRuntime* host = AppRuntime::instance();
        ASSERT_TRUE(host->launch(options));
        DebuggerSettings read;
        int32_t port = 0;
        enterPlayer(host->player(), [&] { port = readDebuggerSettings(host->player(), read); });
        EXPECT_EQ(read.localhostOnly, c.localhostOnly);
        EXPECT_EQ(read.dontShow, c.dontShow);
        EXPECT_EQ(read.listenForConnection, c.listen);
        EXPECT_STREQ(read.machine.c_str(), c.machine);
        if (c.mode != DebuggerMode::Off) {
            EXPECT_EQ(port, c.port);
        }
        AppRuntime::destroyInstance();
    }
    EXPECT_EQ(shutdownShellHeap(), 0u);
}

// A program that ends with its runtime still up (exit from anywhere) has it
// torn down by the runtime's exit handler, after the statics made during
// the launch: the teardown still finds what it takes its players out of.
TEST(AppRuntimeDeathTest, ARuntimeLeftUpAtExitIsTornDownCleanly) {
    testing::TempApplication app;
    EXPECT_EXIT(
        {
            if (!AppRuntime::instance()->launch(app.options()))
                std::_Exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// A block of application code runs in the main movie's context; an error
// it does not catch comes back as the thrown value (and is reported).
TEST(AppRuntime, RunsABlockOfApplicationCode) {
    testing::TempApplication app;
    auto program = testing::compileProgram(
        "var n:int = 0;\n"
        "for (var i:int = 0; i < 10; i++) n += i;\n"
        "if (n != 45) throw new Error('wrong sum');\n"
        "throw new ArgumentError('done', 7);\n");
    ASSERT_TRUE(program->record) << program->errors;
    {
        AppRuntime* host = AppRuntime::instance();
        ASSERT_TRUE(host->launch(app.options()));
        ASSERT_NE(host->createMovieSecurityContext("app:/main.swf"), nullptr);
        uint64_t thrown = 0;
        EXPECT_FALSE(host->runBlock(program->record.get(), &thrown));
        int32_t id = -1;
        std::string text;
        CorePlayer* player = host->player();
        enterPlayer(player, [&] {
            PlayerVMCore* core = host->vmCore();
            id = core->valueToInt32(
                host->toplevel()->getPublicProperty(thrown, core->internStringLatin1("errorID")));
            text = ZarvelString::fromRazString(core->valueToString(thrown)).c_str();
        });
        EXPECT_EQ(id, 7);
        EXPECT_EQ(text, "ArgumentError: done");
        AppRuntime::destroyInstance();
    }
    EXPECT_EQ(shutdownShellHeap(), 0u);
}

// The main movie's SWF version, read from the first bytes of its app:/ file,
// lowers the player's API level through the version table, capped by the
// descriptor's level; a movie newer than the application allows is refused
// unless newer movies are allowed. A version 0, a short file or another
// signature leave the version the host had.
TEST(AppRuntime, TheMoviesVersionLimitsTheApiLevel) {
    struct Case {
        const char* name;
        std::string header;
        int32_t descriptorLevel;
        bool allowNewer;
        bool accepted;
        int32_t apiLevel;
    };
    const Case cases[] = {
        {"v50", std::string("FWS\x32", 4), 81, false, true, 79},
        {"v45", std::string("FWS\x2d", 4), 81, false, true, 81},
        {"v44", std::string("FWS\x2c", 4), 81, false, true, 77},
        {"v10", std::string("CWS\x0a", 4), 81, false, true, 9},
        {"v9", std::string("ZWS\x09", 4), 81, false, true, 1},
        {"v5", std::string("FWS\x05", 4), 81, false, true, 1},
        {"compressed v0", std::string("CWS\x00", 4), 81, false, true, 81},
        {"v255", std::string("FWS\xff", 4), 81, false, true, 81},
        {"short file", std::string("FW", 2), 81, false, true, 81},
        {"no signature", std::string("GIF8", 4), 81, false, true, 81},
        {"newer refused", std::string("FWS\x34", 4), 81, false, false, 82},
        {"newer allowed", std::string("FWS\x34", 4), 81, true, true, 81},
        {"descriptor caps", std::string("FWS\x2c", 4), 57, false, true, 57},
    };
    for (const Case& c : cases) {
        testing::TempApplication app;
        app.write("main.swf", c.header);
        AppRuntime* host = AppRuntime::instance();
        ASSERT_TRUE(host->launch(app.options())) << c.name;
        host->setAllowNewerSwf(c.allowNewer);
        EXPECT_EQ(host->limitSwfVersion("app:/main.swf", c.descriptorLevel), c.accepted) << c.name;
        EXPECT_EQ(host->player()->apiLevel(), c.apiLevel) << c.name;
        EXPECT_EQ(host->player()->requestedApiLevel(), c.descriptorLevel) << c.name;
        AppRuntime::destroyInstance();
    }
    // The descriptor's namespace names its level: 23.0 gives 57, 28.0 67,
    // 29.0 69, 51.0 and 51.1 81; what is no version gives the newest.
    const std::pair<const char*, int32_t> namespaces[] = {
        {"23.0", 57}, {"28.0", 67}, {"29.0", 69}, {"33.1", 77}, {"51.0", 81}, {"51.1", 81}, {"", 81}, {"x", 81}};
    for (const auto& [version, level] : namespaces)
        EXPECT_EQ(AppRuntime::apiLevelForNamespaceVersion(version), level) << version;
}

}  // namespace
}  // namespace tuvo
