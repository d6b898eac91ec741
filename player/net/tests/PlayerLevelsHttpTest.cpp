// The player's levels as content fills them, over a real HTTP server on
// loopback (python's http.server serving movies that moviec made): a
// MovieClipLoader's movie takes its level in the player's list and leaves
// it when unloaded; a movie that imports assets loads the exporting movie
// into a level of the player's own, binds to its exports once it is there,
// and a second importer of the same movie finds it loaded; URLs are
// matched without regard to case; the PreloadSwf movies are loaded before
// the root movie and serve the imports of their URL.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "player/core/CoreGlobals.h"
#include "player/core/NetworkASyncObject.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/movie/PlayerLevels.h"
#include "player/movie/PreloadedMovies.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/net/PlayerNetState.h"
#include "player/net/tests/HttpTestServer.h"
#include "player/net/tests/LegacyLoadTestSupport.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContextTable.h"
#include "tools/tests/TempDirectory.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {
namespace {

using testing::HttpTestServer;

const char kLibraryMovie[] =
    "movie width=100 height=100 version=8\n"
    "shape Box\n  fill f solid #00ff00\n  path fill=f \"M 0 0 H 30 V 30 H 0 Z\"\nend\n"
    "export Box \"box\"\n"
    "frame\n";

std::string importerMovie(const char* library) {
    return std::string("movie width=100 height=100 version=8\n") + "import Lib url=\"" + library +
           "\" name=\"box\"\nframe\n  place Lib depth=1 name=lib\n";
}

class PlayerLevels : public testing::LaunchedHost {
protected:
    void SetUp() override {
        LaunchedHost::SetUp();
        player = host->player();
        writeMovie("lib.swf", test::compileDescription(kLibraryMovie));
        writeMovie("other.swf", test::compileDescription(kLibraryMovie));
        writeMovie("importer.swf", test::compileDescription(importerMovie("lib.swf")));
        writeMovie("second.swf", test::compileDescription(importerMovie("LIB.swf")));
        writeMovie("third.swf", test::compileDescription(importerMovie("other.swf")));
        writeMovie("orphan.swf", test::compileDescription(importerMovie("gone.swf")));
        server = std::make_unique<HttpTestServer>(std::vector<std::string>{"--files", dir.path});
        ASSERT_GT(server->port(), 0);
        enterPlayer(player, [&] {
            if (!player->displayList()) {
                auto* stage = new (player->collector(), AllocWithPointers) DisplayNode();
                player->setDisplayList(new (player->collector(), AllocWithPointers) DisplayList(player, stage));
            }
            loader = player->raz1()->newObject();
            loader->incrementRef();
            testing::callNative(player, 112, 0, Raz1Value::fromObject(loader), {},
                                Raz1PlayerState::CallKind::Construct);
        });
    }
    void TearDown() override {
        enterPlayer(player, [&] { loader->decrementRef(); });
        server.reset();
        LaunchedHost::TearDown();
    }
    void writeMovie(const char* name, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen(dir.file(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string url(const char* name) const { return server->url(std::string("/files/") + name); }
    SecurityContext* context() { return host->createMovieSecurityContext("app:/main.swf"); }
    // MovieClipLoader's method on the test's loader, as content of SWF 8.
    Raz1Value clipLoader(uint32_t method, std::vector<Raz1Value> args) {
        SecurityContextScope scope(player, context());
        TargetScope target(player, nullptr, 8);
        return testing::callNative(player, 112, method, Raz1Value::fromObject(loader), std::move(args));
    }
    void loadIntoLevel(const char* name, int32_t level) {
        enterPlayer(player, [&] {
            Raz1Value r =
                clipLoader(100, {player->raz1()->newString(url(name).c_str()), player->raz1()->newNumber(level)});
            EXPECT_TRUE(r.isBoolean() && r.booleanValue());
        });
    }
    template <typename Done>
    bool serveUntil(Done done) {
        return testing::serveRequestsUntil(player, done);
    }
    static bool bound(SwfMovie* importer, SwfMovie* library) {
        CharacterDef* box = library ? library->findCharacter(1) : nullptr;
        return importer && box && importer->importLevel < 0 && importer->findCharacter(1) == box;
    }

    test::TempDirectory dir{"tuvo-player-levels"};
    std::unique_ptr<HttpTestServer> server;
    CorePlayer* player = nullptr;
    Raz1Object* loader = nullptr;
};

TEST_F(PlayerLevels, ALoadedLevelIsListedUntilItIsUnloaded) {
    loadIntoLevel("lib.swf", 5);
    ASSERT_TRUE(serveUntil([&] {
        SwfMovie* m = movieAtLevel(player, 5);
        return m && m->completed;
    }));
    enterPlayer(player, [&] {
        SwfMovie* m = movieAtLevel(player, 5);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->level, 5);
        // Found by its URL in other letter case, relative or not.
        std::string upper = url("LIB.SWF");
        std::string shouted = upper.substr(0, upper.find("/files/")) + "/FILES/LIB.SWF";
        EXPECT_EQ(findLoadedMovieByUrl(player, shouted.c_str(), context()), m);
        EXPECT_EQ(findLoadedMovieByUrl(player, url("none.swf").c_str(), context()), nullptr);
        // A level above the script levels is the player's own.
        EXPECT_EQ(levelMovie(player, kMaxScriptLevel + 1, LevelContent::Keep, LevelLimit::ScriptLevels), nullptr);
        EXPECT_EQ(levelMovie(player, 5, LevelContent::Keep, LevelLimit::ScriptLevels), m);
        Raz1Value r = clipLoader(102, {player->raz1()->newNumber(5)});
        EXPECT_TRUE(r.isBoolean() && r.booleanValue());
        player->security().processUrlRequests();
        EXPECT_EQ(movieAtLevel(player, 5), nullptr);
        for (DisplayNode* c = static_cast<DisplayNode*>(player->displayList()->root)->firstChild; c;
             c = c->nextSibling)
            EXPECT_NE(c->depth, 5);
    });
}

// A movie loaded into level 0 replaces the root content: the player
// resets (the other levels and what the stage showed go), and the root
// movie object plays the new movie in the sandbox of its URL, which the
// player's root takes. A second load there does the same again. Content
// that may not reach the root content loads into no level.
TEST_F(PlayerLevels, ALoadIntoLevelZeroReplacesTheRootMovie) {
    SwfMovie* root = nullptr;
    enterPlayer(player, [&] {
        root = movieAtLevel(player, 0);
        // The root plays on the stage, as a player's root movie does.
        if (root)
            root->setDisplayList(player->displayList());
    });
    ASSERT_NE(root, nullptr);
    // The root without content takes the first movie as it is.
    loadIntoLevel("lib.swf", 0);
    ASSERT_TRUE(serveUntil([&] { return root->completed; }));
    for (const char* name : {"other.swf", "lib.swf"}) {
        SCOPED_TRACE(name);
        loadIntoLevel("importer.swf", 5);
        ASSERT_TRUE(serveUntil([&] {
            SwfMovie* m = movieAtLevel(player, 5);
            return m && m->completed;
        }));
        loadIntoLevel(name, 0);
        ASSERT_TRUE(serveUntil([&] { return root->completed && root->url == url(name); }));
        enterPlayer(player, [&] {
            EXPECT_EQ(movieAtLevel(player, 0), root);
            EXPECT_EQ(movieAtLevel(player, 5), nullptr);
            ASSERT_NE(root->securityContext(), nullptr);
            EXPECT_EQ(root->securityContext()->sandboxType(), kSandboxRemote);
            EXPECT_EQ(player->contentContexts().rootContext(), root->securityContext());
            // The new movie's export is the root's own now, and the stage
            // shows the root alone, at level 0.
            EXPECT_NE(root->findCharacter(1), nullptr);
            std::vector<int32_t> depths;
            for (DisplayNode* c = static_cast<DisplayNode*>(player->displayList()->root)->firstChild; c;
                 c = c->nextSibling)
                depths.push_back(c->depth);
            EXPECT_EQ(depths, std::vector<int32_t>{0});
            EXPECT_NE(root->node, nullptr);
        });
    }
    // The root is content of the server's site now: content of another
    // site, which may not reach it, loads into no level.
    enterPlayer(player, [&] {
        ContextLookup lookup;
        lookup.swfVersion = 8;
        lookup.requestType = kRequestMovie;
        SecurityContext* elsewhere = player->security().contexts().findOrCreate(
            ParsedURL("http://elsewhere.test/movie.swf", nullptr, ParsedURL::Resolve::No), lookup);
        ASSERT_NE(elsewhere, nullptr);
        SecurityContextScope scope(player, elsewhere);
        TargetScope target(player, nullptr, 8);
        for (int32_t level : {0, 3}) {
            Raz1Value r = testing::callNative(
                player, 112, 100, Raz1Value::fromObject(loader),
                {player->raz1()->newString(url("lib.swf").c_str()), player->raz1()->newNumber(level)});
            EXPECT_TRUE(r.isBoolean() && !r.booleanValue()) << level;
        }
    });
}

TEST_F(PlayerLevels, AnImportLoadsItsLibraryIntoALevelOfThePlayersOwn) {
    loadIntoLevel("importer.swf", 3);
    ASSERT_TRUE(serveUntil([&] { return bound(movieAtLevel(player, 3), movieAtLevel(player, kFirstImportLevel)); }));
    enterPlayer(player, [&] {
        SwfMovie* library = movieAtLevel(player, kFirstImportLevel);
        EXPECT_EQ(library->url, url("lib.swf"));
        // Not shown: no node stands at the library's level.
        for (DisplayNode* c = static_cast<DisplayNode*>(player->displayList()->root)->firstChild; c;
             c = c->nextSibling)
            EXPECT_NE(c->depth, kFirstImportLevel);
    });
    // A second importer names the same library in other letters: it binds
    // to the loaded one, and no other level is made.
    loadIntoLevel("second.swf", 4);
    ASSERT_TRUE(serveUntil([&] { return bound(movieAtLevel(player, 4), movieAtLevel(player, kFirstImportLevel)); }));
    enterPlayer(player, [&] { EXPECT_EQ(movieAtLevel(player, kFirstImportLevel + 1), nullptr); });
    // Another library takes the next level.
    loadIntoLevel("third.swf", 6);
    ASSERT_TRUE(
        serveUntil([&] { return bound(movieAtLevel(player, 6), movieAtLevel(player, kFirstImportLevel + 1)); }));
    enterPlayer(player, [&] { EXPECT_EQ(movieAtLevel(player, kFirstImportLevel + 1)->url, url("other.swf")); });
}

TEST_F(PlayerLevels, AnImportWhoseLibraryIsMissingGoesOnWithoutIt) {
    loadIntoLevel("orphan.swf", 7);
    ASSERT_TRUE(serveUntil([&] {
        SwfMovie* m = movieAtLevel(player, 7);
        return m && m->completed && m->importLevel < 0;
    }));
    enterPlayer(player, [&] {
        SwfMovie* m = movieAtLevel(player, 7);
        EXPECT_EQ(m->findCharacter(1), nullptr);
        // The failed library's level went.
        EXPECT_EQ(movieAtLevel(player, kFirstImportLevel), nullptr);
    });
}

TEST_F(PlayerLevels, PreloadedMoviesServeTheImportsOfTheirUrl) {
    CoreGlobals* globals = player->globals();
    std::vector<std::string> savedTrust = globals->systemTrustList();
    std::vector<std::string> savedPreloads = globals->settings().preloadSwf;
    globals->systemTrustList().push_back(dir.path);
    // A query names the file before it; a missing trusted file and an
    // untrusted path are reported, and the others still load.
    globals->settings().preloadSwf = {dir.file("lib.swf") + "?v=2", dir.file("missing.swf"), "/etc/untrusted.swf"};
    ::testing::internal::CaptureStderr();
    enterPlayer(player, [&] {
        preloadSwfs(player);
        // Once per player.
        preloadSwfs(player);
    });
    std::string reports = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(reports, "PreloadSwf paths did not exist: " + dir.file("missing.swf") +
                           "\nPreloadSwf paths must be local trusted: /etc/untrusted.swf\n");
    SwfMovie* preloaded = nullptr;
    enterPlayer(player, [&] {
        preloaded = movieAtLevel(player, kFirstImportLevel);
        ASSERT_NE(preloaded, nullptr);
        EXPECT_TRUE(preloaded->completed);
        ASSERT_NE(preloaded->securityContext(), nullptr);
        EXPECT_TRUE(preloaded->securityContext()->loadedByRuntime());
        EXPECT_NE(preloaded->findCharacter(1), nullptr);
        EXPECT_EQ(movieAtLevel(player, kFirstImportLevel + 1), nullptr);
    });
    // A local movie that imports from the preloaded file binds to it
    // without loading it again.
    std::string importer = "file://" + dir.file("importer.swf");
    enterPlayer(player, [&] {
        Raz1Value r = clipLoader(100, {player->raz1()->newString(importer.c_str()), player->raz1()->newNumber(2)});
        EXPECT_TRUE(r.isBoolean() && r.booleanValue());
    });
    EXPECT_TRUE(serveUntil([&] { return bound(movieAtLevel(player, 2), preloaded); }));
    enterPlayer(player, [&] { EXPECT_EQ(movieAtLevel(player, kFirstImportLevel + 1), nullptr); });
    globals->systemTrustList() = savedTrust;
    globals->settings().preloadSwf = savedPreloads;
}

}  // namespace
}  // namespace tuvo
