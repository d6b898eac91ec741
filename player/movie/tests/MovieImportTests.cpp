// Imports between movies: a movie that imports characters from another one
// gets aliases of the exporter's definitions once the exporter is completely
// loaded; its timeline waits meanwhile, its actions wait with it, and import
// chains that loop end.

#include <gtest/gtest.h>

#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

const char kLibrary[] =
    "movie width=100 height=100 version=8\n"
    "shape Box\n  fill f solid #00ff00\n  path fill=f \"M 0 0 H 30 V 30 H 0 Z\"\nend\n"
    "export Box \"box\"\n"
    "frame\n";

// A movie at a level of the player, fed with bytes (and completed).
SwfMovie* levelMovie(MoviePlayer& p, int32_t level, const char* url, const std::vector<uint8_t>& bytes,
                     bool complete = true) {
    SwfMovie* m = nullptr;
    p.enter([&] {
        m = new (p.player->collector(), AllocWithPointers) SwfMovie(p.player);
        m->level = level;
        m->setUrl(url);
        m->setSecurityContext(p.legacyContext(url, 8));
        movieStateOf(p.player).levels[level] = m;
        m->dataReceived(bytes.data(), static_cast<int64_t>(bytes.size()));
        if (complete) {
            m->endOfData();
            m->loadComplete(true);
        }
    });
    return m;
}

std::string importer(int version, const char* importLine) {
    return "movie width=100 height=100 version=" + std::to_string(version) + "\n" + importLine +
           "\nframe\n  place Lib depth=1 name=lib\n";
}

TEST(MovieImports, ImportedCharactersAreTheExportersDefinitions) {
    struct Case {
        int version;
        const char* line;
        bool bound;
    };
    const Case cases[] = {
        {7, "import Lib url=\"app:/lib.swf\" name=\"box\"", true},
        // ImportAssets2 keeps its two reserved bytes in any version.
        {7, "import Lib url=\"app:/lib.swf\" name=\"box\" form=2", true},
        {8, "import Lib url=\"app:/lib.swf\" name=\"box\" form=2 noload", true},
        // A name the exporter does not export leaves the id undefined.
        {8, "import Lib url=\"app:/lib.swf\" name=\"circle\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        MoviePlayer p;
        SwfMovie* held[1] = {};
        RootRegion keep(p.player->collector(), held, sizeof held);
        held[0] = levelMovie(p, 1, "app:/lib.swf", test::compileDescription(kLibrary));
        CharacterDef* box = nullptr;
        p.enter([&] { box = held[0]->findCharacter(1); });
        ASSERT_NE(box, nullptr);
        p.load(test::compileDescription(importer(c.version, c.line)));
        p.enter([&] {
            SwfMovie* root = p.root();
            EXPECT_EQ(root->importLevel, -1);
            DisplayNode* placed = root->node->childNamed("lib");
            EXPECT_EQ(root->findCharacter(1), c.bound ? box : nullptr);
            EXPECT_EQ(placed != nullptr, c.bound);
            if (placed) {
                EXPECT_EQ(placed->def, box);
            }
            EXPECT_EQ(root->importSources.count(held[0]), c.bound ? 1u : 0u);
            // From version 6 the alias is exported again under the name.
            EXPECT_EQ(root->findExport("box") != nullptr, c.bound);
        });
    }
}

// Loads the movie an import names into a level, without bytes yet.
struct LevelLoader : ImportMovieLoader {
    MoviePlayer* p = nullptr;
    SwfMovie* loaded = nullptr;
    std::string url;
    int32_t importMovieIntoNewLevel(SwfMovie*, const char* u) override {
        url = u;
        loaded = new (p->player->collector(), AllocWithPointers) SwfMovie(p->player);
        loaded->level = 5;
        loaded->setUrl(u);
        loaded->setSecurityContext(p->legacyContext(u, 8));
        movieStateOf(p->player).levels[5] = loaded;
        return 5;
    }
};

TEST(MovieImports, TheTimelineAndItsActionsWaitForTheExporter) {
    MoviePlayer p;
    LevelLoader loader;
    loader.p = &p;
    SwfMovie* held[1] = {};
    RootRegion keep(p.player->collector(), held, sizeof held);
    p.useLegacyContext(8);
    p.enter([&] { movieStateOf(p.player).importLoader = &loader; });
    p.load(test::compileDescription("movie width=100 height=100 version=8\n"
                                    "frame\n  action hex=\"05 00\"\n"
                                    "import Lib url=\"app:/lib.swf\" name=\"box\"\n"
                                    "  place Lib depth=1 name=lib\n"));
    held[0] = loader.loaded;
    ASSERT_NE(held[0], nullptr);
    EXPECT_EQ(loader.url, "app:/lib.swf");
    SwfMovie* root = p.root();
    p.enter([&] {
        // Waiting: the frame is not entered, the action is held back.
        EXPECT_EQ(root->importLevel, 5);
        EXPECT_EQ(root->currentFrame, -1);
        EXPECT_EQ(root->node->childNamed("lib"), nullptr);
        for (const Raz1QueuedAction& a : p.player->raz1()->queues[kQueueNormal].items())
            EXPECT_NE(a.kind, -1) << "an action record was not held";
        EXPECT_EQ(root->heldActions[kQueueNormal].size(), 1u);
        p.player->raz1()->clearActionQueues();
    });
    p.advance();
    EXPECT_EQ(root->currentFrame, -1);
    std::vector<uint8_t> library = test::compileDescription(kLibrary);
    p.enter([&] {
        held[0]->dataReceived(library.data(), static_cast<int64_t>(library.size()));
        held[0]->loadComplete(true);
    });
    p.advance();
    p.enter([&] {
        EXPECT_EQ(root->importLevel, -1);
        EXPECT_EQ(root->currentFrame, 0);
        DisplayNode* placed = root->node->childNamed("lib");
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->def, held[0]->findCharacter(1));
        // The held action went back to the player's queue.
        int records = 0;
        for (const Raz1QueuedAction& a : p.player->raz1()->queues[kQueueNormal].items()) {
            if (a.kind != -1)
                continue;
            ++records;
            EXPECT_EQ(a.actions[0], 5);
            EXPECT_EQ(a.timeline, root);
        }
        EXPECT_EQ(records, 1);
        movieStateOf(p.player).importLoader = nullptr;
    });
}

TEST(MovieImports, ActionScript3AndLegacyMoviesDoNotShare) {
    // The root movie is ActionScript 3; a legacy movie at a level imports
    // from it.
    MoviePlayer p;
    test::RecordingListener listener;
    SwfMovie* held[1] = {};
    RootRegion keep(p.player->collector(), held, sizeof held);
    std::string library = kLibrary;
    library.replace(library.find("version=8"), 9, "version=10");
    p.load(test::compileDescription(library));
    ASSERT_TRUE(p.root()->isActionScript3);
    std::vector<uint8_t> legacy = test::compileDescription(importer(8, "import Lib url=\"app:/test.swf\" name=\"box\""));
    held[0] = levelMovie(p, 1, "app:/legacy.swf", legacy, false);
    p.enter([&] {
        SwfMovie* m = held[0];
        m->setListener(&listener);
        m->endOfData();
        m->loadComplete(true);
        EXPECT_EQ(listener.count("security 2125"), 1);
        // The import state stays: nothing is bound, the timeline waits.
        EXPECT_EQ(m->importLevel, 0);
        EXPECT_EQ(m->findCharacter(1), nullptr);
        m->setListener(nullptr);
    });
}

TEST(MovieImports, ChainsThatLoopEndAndUnloadingDropsTheAliases) {
    // a.swf imports b's shape and b.swf a's, each from the other's level.
    auto library = [](const char* own, const char* other, const char* color) {
        return std::string("movie width=100 height=100 version=8\n"
                           "shape Own\n  fill f solid ") + color +
               "\n  path fill=f \"M 0 0 H 30 V 30 H 0 Z\"\nend\n"
               "export Own \"" + own + "\"\n"
               "import Theirs url=\"app:/" + other + ".swf\" name=\"" + other + "\"\n"
               "frame\n";
    };
    MoviePlayer p;
    SwfMovie* held[2] = {};
    RootRegion keep(p.player->collector(), held, sizeof held);
    std::vector<uint8_t> a = test::compileDescription(library("a", "b", "#ff0000"));
    std::vector<uint8_t> b = test::compileDescription(library("b", "a", "#0000ff"));
    held[1] = levelMovie(p, 2, "app:/b.swf", b, false);
    held[0] = levelMovie(p, 1, "app:/a.swf", a);
    p.enter([&] {
        held[1]->endOfData();
        held[1]->loadComplete(true);
    });
    p.enter([&] {
        SwfMovie* ma = held[0];
        SwfMovie* mb = held[1];
        EXPECT_TRUE(ma->importsReady(nullptr));
        EXPECT_TRUE(mb->importsReady(nullptr));
        EXPECT_EQ(ma->importLevel, -1);
        EXPECT_EQ(mb->importLevel, -1);
        EXPECT_EQ(ma->findCharacter(2), mb->findCharacter(1));
        EXPECT_EQ(mb->findCharacter(2), ma->findCharacter(1));
        EXPECT_EQ(ma->findExport("nothing"), nullptr);
        // The exporter's dictionary goes: the importer keeps no alias of it.
        mb->unload();
        EXPECT_EQ(ma->findCharacter(2), nullptr);
        EXPECT_EQ(ma->importSources.count(mb), 0u);
        EXPECT_NE(ma->findCharacter(1), nullptr);
    });
}

}  // namespace
}  // namespace tuvo
