// A headless player with a stage for the movie tests: the host's launch, a
// display list with a stage root node, and the root movie fed with bytes
// that moviec wrote.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/linux/player/PlatformPlayer.h"
#include "platform/linux/shell/ShellHeap.h"
#include "player/base/ParsedURL.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo::test {

// What a load reported, in order.
struct RecordingListener : MovieLoadListener {
    std::vector<std::string> events;
    void loadOpened() override { events.push_back("open"); }
    void loadComplete() override { events.push_back("complete"); }
    void loadError(int32_t id, const char*) override { events.push_back("error " + std::to_string(id)); }
    void securityError(int32_t id, const char*) override { events.push_back("security " + std::to_string(id)); }
    int count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& e : events)
            n += e.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
};

class MoviePlayer {
public:
    MoviePlayer() {
        host = AppRuntime::instance();
        launched = host->launch(app.options());
        player = host->player();
        enter([&] {
            auto* stage = new (player->collector(), AllocWithPointers) DisplayNode();
            auto* list = new (player->collector(), AllocWithPointers) DisplayList(player, stage);
            player->setDisplayList(list);
            // Nothing here runs the player's URL loads.
            movieStateOf(player).loadsImportedMovies = false;
        });
    }
    ~MoviePlayer() { AppRuntime::destroyInstance(); }

    void enter(const std::function<void()>& work) { ASSERT_TRUE(enterPlayer(player, work)); }

    SwfMovie* root() const { return host->rootMovie(); }
    DisplayNode* stage() const { return player->displayList()->root; }

    // The root movie runs as legacy content of the given version (clip
    // actions, DoAction and DoInitAction of ActionScript 3 content are
    // ignored).
    void useLegacyContext(int version) { root()->setSecurityContext(legacyContext("app:/legacy.swf", version)); }
    SecurityContext* legacyContext(const char* url, int version) {
        SecurityContext* made = nullptr;
        enter([&] {
            ParsedURL parsed(url, nullptr, ParsedURL::Resolve::No);
            ContextLookup lookup;
            lookup.swfVersion = version;
            lookup.isAs3 = false;
            lookup.requestType = kRequestMovie;
            lookup.movie = root();
            made = player->security().contexts().findOrCreate(parsed, lookup);
        });
        return made;
    }

    // Feeds the movie to the root movie in pieces of the given sizes (all at
    // once by default), then ends the load.
    void load(const std::vector<uint8_t>& bytes, const std::function<size_t()>& pieceSize = nullptr,
              bool endLoad = true) {
        enter([&] {
            SwfMovie* movie = root();
            movie->setUrl("app:/test.swf");
            if (!movie->securityContext())
                movie->setSecurityContext(host->createMovieSecurityContext("app:/test.swf"));
            movie->setDisplayList(player->displayList());
            for (size_t at = 0; at < bytes.size();) {
                size_t n = pieceSize ? std::min(bytes.size() - at, pieceSize()) : bytes.size();
                movie->dataReceived(bytes.data() + at, static_cast<int64_t>(n));
                at += n;
            }
            if (endLoad) {
                movie->endOfData();
                movie->loadComplete(true);
            }
        });
    }

    // Advances every registered timeline by one frame, as the frame loop does.
    void advance(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            enter([&] {
                std::vector<Timeline*> timelines = player->displayList()->timelines();
                for (Timeline* t : timelines)
                    advanceFrame(*t, 1);
            });
        }
    }

    // The trace output of the headless player since the last call, joined
    // by line ends.
    std::string trace() {
        std::string out;
        for (const std::string& line : static_cast<PlatformPlayer*>(player)->linuxPlatform().takeTrace())
            out += line + "\n";
        return out;
    }

    // The names of a node's children, in list order, with their depths.
    static std::string childList(DisplayNode* n) {
        std::string out;
        for (DisplayNode* c = n ? static_cast<DisplayNode*>(n->firstChild) : nullptr; c; c = c->nextSibling)
            out += (out.empty() ? "" : " ") + std::to_string(c->depth) + ":" + c->name;
        return out;
    }

    testing::TempApplication app;
    AppRuntime* host = nullptr;
    CorePlayer* player = nullptr;
    bool launched = false;
};

}  // namespace tuvo::test
