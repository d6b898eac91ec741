// The variables a movie starts with: its URL's query string and the host's
// movie variables, on a legacy movie's root object and in an ActionScript 3
// movie's parameters object (a resource list of the query left out).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "player/core/PlayerLifecycle.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "vm/core/Namespace.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// Loads a movie of the version from the URL.
void loadFrom(MoviePlayer& p, const std::string& url, int version) {
    std::vector<uint8_t> bytes =
        test::compileDescription("movie version=" + std::to_string(version) + " width=10 height=10\nframe\n");
    p.enter([&] {
        SwfMovie* movie = p.root();
        movie->setUrl(url);
        movie->setSecurityContext(p.host->createMovieSecurityContext(url.c_str()));
        movie->setDisplayList(p.player->displayList());
        movie->dataReceived(bytes.data(), int64_t(bytes.size()));
        movie->endOfData();
        movie->loadComplete(true);
    });
}

std::string legacyMember(MoviePlayer& p, const char* name) {
    std::string out = "(none)";
    p.enter([&] {
        Raz1Object* root = p.root()->raz1Object();
        Raz1Value v;
        if (root && p.player->raz1()->getMemberByName(root, name, &v, 0, nullptr) && !v.isUndefined()) {
            char* text = p.player->raz1()->toCString(v);
            out = text;
            systemFree(text);
        }
    });
    return out;
}

std::string parameter(MoviePlayer& p, const char* name) {
    std::string out = "(none)";
    p.enter([&] {
        ScriptObject* params = p.root()->parametersObject(SwfMovie::ParametersLookup::Existing);
        if (!params)
            return;
        Toplevel* tl = params->toplevel();
        Multiname m(tl->core()->publicNamespace(), tl->core()->internStringLatin1(name));
        if (!tl->hasProperty(params->toValue(), m, params->dispatchTable()))
            return;
        ScriptValue v = tl->getProperty(params->toValue(), m, params->dispatchTable());
        StringUtf8Copy text(tl->core()->valueToString(v));
        out = text.c_str();
    });
    return out;
}

TEST(MovieStartVariables, AnActionScript3MovieKeepsItsQueryAndTheHostsVariablesAsParameters) {
    MoviePlayer p;
    p.player->setMovieVariables("host=yes&both=from+host");
    loadFrom(p, "app:/test.swf?name=John+Smith&both=query&resourceModuleURLs=a.swf#part", 13);
    EXPECT_EQ(parameter(p, "name"), "John Smith");
    EXPECT_EQ(parameter(p, "host"), "yes");
    // The host's variables come after the query's.
    EXPECT_EQ(parameter(p, "both"), "from host");
    EXPECT_EQ(parameter(p, "resourceModuleURLs"), "(none)");
}

TEST(MovieStartVariables, ALegacyMovieGetsThemOnItsRoot) {
    struct Case {
        int version;
        const char* both;  // the later of the two writes wins
    } cases[] = {{7, "from host"}, {8, "query"}};
    for (const Case& c : cases) {
        MoviePlayer p;
        p.player->setMovieVariables("host=yes&both=from+host");
        loadFrom(p, "app:/legacy.swf?city=New%20York&both=query", c.version);
        EXPECT_EQ(legacyMember(p, "city"), "New York") << c.version;
        EXPECT_EQ(legacyMember(p, "host"), "yes") << c.version;
        EXPECT_EQ(legacyMember(p, "both"), c.both) << c.version;
    }
}

// The main movie's "$version" is the player's version text, set outside the
// content's security context; a start variable of that name replaces it.
TEST(MovieStartVariables, TheMainLegacyMovieHasThePlayersVersion) {
    struct Case {
        const char* url;
        const char* version;
    } cases[] = {{"app:/legacy.swf", "DAD 51,1,3,1"}, {"app:/legacy.swf?%24version=mine", "mine"}};
    for (const Case& c : cases) {
        MoviePlayer p;
        loadFrom(p, c.url, 6);
        EXPECT_EQ(legacyMember(p, "$version"), c.version) << c.url;
        SecurityContext* context = nullptr;
        p.enter([&] {
            context = p.root()->securityContext();
            p.player->contentContexts().setCurrentContext(context);
            setVersionVariable(p.player);
            EXPECT_EQ(p.player->contentContexts().currentContext(), context);
        });
        EXPECT_EQ(legacyMember(p, "$version"), "DAD 51,1,3,1") << c.url;
    }
}

// A legacy movie loaded into a level has the player's version once its
// root clip is placed, before the variables of its own query (which may
// replace it).
TEST(MovieStartVariables, LegacyLevelsHaveThePlayersVersion) {
    struct Case {
        const char* url;
        int version;
        const char* expected;
    } cases[] = {{"app:/level.swf", 6, "DAD 51,1,3,1"},
                 {"app:/level.swf?%24version=mine", 8, "mine"}};
    for (const Case& c : cases) {
        MoviePlayer p;
        loadFrom(p, "app:/legacy.swf", 6);
        std::vector<uint8_t> bytes =
            test::compileDescription("movie version=" + std::to_string(c.version) + " width=10 height=10\nframe\n");
        std::string seen = "(no level)";
        p.enter([&] {
            auto* level = new (p.player->collector(), AllocWithPointers) SwfMovie(p.player);
            level->level = 3;
            level->setUrl(c.url);
            level->setSecurityContext(p.host->createMovieSecurityContext(c.url));
            level->dataReceived(bytes.data(), int64_t(bytes.size()));
            level->endOfData();
            level->loadComplete(true);
            level->setDisplayList(p.player->displayList());
            seekFrame(*level, 0, SeekKind::Goto);
            ASSERT_NE(level->node, nullptr) << c.url;
            EXPECT_EQ(level->node->depth, 3);
            Raz1Object* root = level->raz1Object();
            Raz1Value v;
            seen = "(none)";
            if (root && p.player->raz1()->getMemberByName(root, "$version", &v, 0, nullptr) && !v.isUndefined()) {
                char* text = p.player->raz1()->toCString(v);
                seen = text;
                systemFree(text);
            }
        });
        EXPECT_EQ(seen, c.expected) << c.url << " " << c.version;
    }
}

// A query that carries a clicktag variable is told to the lifecycle
// listeners whole, before its variables are set; one where the word only
// ends a longer name is not.
TEST(MovieStartVariables, AClicktagInTheQueryIsToldToTheLifecycleListeners) {
    struct Listener : PlayerLifecycleListener {
        std::vector<std::string> texts;
        void clickTag(CorePlayer*, const char* text) override { texts.push_back(text); }
    };
    struct Case {
        const char* url;
        std::vector<std::string> told;
    } cases[] = {{"app:/ad.swf?clickTAG=http%3A%2F%2Fx.test%2F&n=1", {"clickTAG=http%3A%2F%2Fx.test%2F&n=1"}},
                 {"app:/ad.swf?n=1&clicktag=2", {"n=1&clicktag=2"}},
                 {"app:/ad.swf?xclicktag=1&n=1", {}}};
    for (const Case& c : cases) {
        MoviePlayer p;
        Listener listener;
        p.player->lifecycle().addListener(&listener);
        loadFrom(p, c.url, 8);
        EXPECT_EQ(listener.texts, c.told) << c.url;
        EXPECT_EQ(legacyMember(p, "n"), "1") << c.url;
        p.player->lifecycle().removeListener(&listener);
    }
}

TEST(MovieStartVariables, AMovieWithoutAQueryGetsNone) {
    MoviePlayer p;
    loadFrom(p, "app:/plain.swf", 13);
    EXPECT_EQ(p.root()->parametersObject(SwfMovie::ParametersLookup::Existing), nullptr);
}

}  // namespace
}  // namespace tuvo
