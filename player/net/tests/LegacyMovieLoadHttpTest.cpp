// Movies and variables loaded into legacy clips and levels, over a real
// HTTP server on loopback (python's http.server serving what moviec made)
// and over file URLs: loadMovie replaces a clip by the loaded movie in the
// clip's place, loadMovieNum fills a level, unloadMovie empties a clip or
// removes a level, loadVariables sets the variables python's parse_qsl
// reads from the same text and sends the clip its data event, and a
// MovieClipLoader loading into a clip tells its listeners in order.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/core/NetworkASyncObject.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/movie/PlayerLevels.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/net/PlayerNetState.h"
#include "player/net/tests/HttpTestServer.h"
#include "player/net/tests/LegacyLoadTestSupport.h"
#include "player/net/url/LegacyMovieLoad.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContextTable.h"
#include "tools/tests/TempDirectory.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo::legacy_movie_load {
namespace {

using testing::HttpTestServer;
using Lines = std::vector<std::string>;

// The root movie: a clip "c" at depth 1, moved 12 pixels right.
const char kRootMovie[] = "movie width=100 height=100 version=8\n"
                          "sprite clip\n  frame\nend\n"
                          "place clip depth=1 name=c x=12\n";
// What is loaded: a green square at depth 3.
const char kChildMovie[] = "movie width=100 height=100 version=8\n"
                           "shape Box\n  fill f solid #00ff00\n  path fill=f \"M 0 0 H 30 V 30 H 0 Z\"\nend\n"
                           "place Box depth=3\n";
// Variables as a form sends them: escapes, a plus and UTF-8 text.
const char kVariables[] = "a=1&b=two%20words&greeting=h%C3%A9+there";

// A handler that only needs to be there.
void onDataHandler(Raz1NativeCall&) {}

// The lines a command writes.
Lines outputLines(const std::string& command) {
    // A command that cannot be started leaves this list empty, so the callers' size checks and
    // comparisons fail instead of passing unnoticed.
    Lines out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        // One read takes at most 255 characters, so a longer line would come out as several
        // entries. The lines expected here are far shorter.
        while (std::fgets(buffer, sizeof buffer, p)) {
            std::string line = buffer;
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            out.push_back(line);
        }
        pclose(p);
    }
    return out;
}
// Every test starts with a root movie already playing clip "c" and with the same files reachable
// in two ways: from the server under /files/ and by file URL from the temporary directory.
class LegacyMovieLoad : public testing::LaunchedHost {
protected:
    void SetUp() override {
        LaunchedHost::SetUp();
        player = host->player();
        // The recorder is reached through a global pointer to this fixture's list. TearDown sets
        // it back to null so that it never points at a fixture that is gone.
        testing::heardLoaderEvents = &lines;
        writeFile("child.swf", test::compileDescription(kChildMovie));
        std::string vars = kVariables;
        writeFile("vars.txt", std::vector<uint8_t>(vars.begin(), vars.end()));
        server = std::make_unique<HttpTestServer>(std::vector<std::string>{"--files", dir.path});
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // server.
        ASSERT_GT(server->port(), 0);
        std::vector<uint8_t> rootBytes = test::compileDescription(kRootMovie);
        enterPlayer(player, [&] {
            if (!player->displayList()) {
                auto* stage = new (player->collector(), AllocWithPointers) DisplayNode();
                player->setDisplayList(new (player->collector(), AllocWithPointers) DisplayList(player, stage));
            }
            SwfMovie* movie = host->rootMovie();
            movie->setUrl("app:/main.swf");
            // URL, context and display list are all set before the first bytes go in, so the movie
            // has its identity and a place to show things when its content arrives.
            movie->setSecurityContext(context());
            movie->setDisplayList(player->displayList());
            // The whole movie is handed over in one piece and then ended, without any request.
            // Clip "c" is therefore there when a test body begins.
            movie->dataReceived(rootBytes.data(), int64_t(rootBytes.size()));
            movie->endOfData();
            movie->loadComplete(true);
        });
    }
    void TearDown() override {
        testing::heardLoaderEvents = nullptr;
        server.reset();
        LaunchedHost::TearDown();
    }
    void writeFile(const char* name, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen(dir.file(name).c_str(), "wb");
        // A fatal assertion leaves only the function it stands in. Here that is this helper, and
        // in the tests' lambdas only the lambda.
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string url(const char* name) const { return server->url(std::string("/files/") + name); }
    std::string fileUrl(const char* name) const { return "file://" + dir.file(name); }
    SecurityContext* context() { return host->createMovieSecurityContext("app:/main.swf"); }
    DisplayNode* rootNode() { return host->rootMovie()->node; }
    // Runs the work as content of SWF 8 of the root movie's context.
    template <typename Work>
    void asContent(Work work) {
        // Both scopes live until the work returns, so whatever the work queues is queued under the
        // root movie's context and as version 8 content. Checks that need neither call enterPlayer
        // directly.
        enterPlayer(player, [&] {
            SecurityContextScope scope(player, context());
            TargetScope target(player, nullptr, 8);
            work();
        });
    }
    template <typename Done>
    bool serveUntil(Done done) {
        return testing::serveRequestsUntil(player, done);
    }
    // The child at the depth, or null.
    static DisplayNode* childAt(DisplayNode* parent, int32_t depth) {
        // A null parent is treated as one without children. That lets the wait conditions ask for
        // a node that has not been made yet.
        for (DisplayNode* c = parent ? static_cast<DisplayNode*>(parent->firstChild) : nullptr; c; c = c->nextSibling)
            if (c->depth == depth)
                return c;
        return nullptr;
    }
    // The movie a node's own timeline plays when it is a loaded movie's
    // root, else null.
    static SwfMovie* movieOf(DisplayNode* node) {
        // A loaded movie is its own root: the node's timeline, that timeline's root and the movie
        // are one object. The plain clip "c" of the root movie has a timeline whose root is the
        // root movie, a different object, so it gives null.
        Timeline* t = node ? static_cast<Timeline*>(node->timeline) : nullptr;
        SwfMovie* m = t && t->node == node ? static_cast<SwfMovie*>(t->root) : nullptr;
        return m == t ? m : nullptr;
    }
    // Whether the node shows the loaded square: a shape at depth 3.
    static bool showsChild(DisplayNode* node) {
        // Depth 3 is where kChildMovie places its box. The clip "c" of kRootMovie has one empty
        // frame, so this is false until the child movie has replaced it.
        DisplayNode* box = childAt(node, 3);
        return box && box->def && box->def->kind == kCharShape;
    }
    Raz1Value member(Raz1Object* o, const char* name) {
        // A name that was never set is expected to leave this undefined; the waits below take
        // undefined to mean that the variables have not arrived.
        Raz1Value v;
        player->raz1()->getMemberByName(o, name, &v, 0, nullptr);
        return v;
    }

    test::TempDirectory dir{"tuvo-legacy-movie-load"};
    std::unique_ptr<HttpTestServer> server;
    CorePlayer* player = nullptr;
    Lines lines;
};

TEST_F(LegacyMovieLoad, LoadMovieReplacesAClipInItsPlace) {
    // Both passes share one player, so the second replaces the movie the first one loaded.
    // Replacing a plain clip and replacing a loaded movie are both covered.
    for (bool overHttp : {true, false}) {
        SCOPED_TRACE(overHttp ? "http" : "file");
        std::string source = overHttp ? url("child.swf") : fileUrl("child.swf");
        DisplayNode* before = nullptr;
        asContent([&] {
            // Kept only to compare addresses later. After the load the old node must not be read
            // through this pointer.
            before = childAt(rootNode(), 1);
            ASSERT_NE(before, nullptr);
            EXPECT_TRUE(queueLegacyLoadMovie(player, rootNode(), source.c_str(), "c"));
        });
        // Queuing only records the request; the exchange happens while requests are served. The
        // condition waits for the shape itself, since the new node can be in place before its
        // content is.
        ASSERT_TRUE(serveUntil([&] { return showsChild(childAt(rootNode(), 1)); }));
        enterPlayer(player, [&] {
            DisplayNode* c = childAt(rootNode(), 1);
            // The node is a new one but takes over the old one's name and position. Positions are
            // in twips, 20 to a pixel, so x=12 reads as 240.
            EXPECT_NE(c, before);
            EXPECT_EQ(c->name, "c");
            EXPECT_EQ(c->matrix.tx, 12 * 20);
            SwfMovie* loaded = movieOf(c);
            ASSERT_NE(loaded, nullptr);
            EXPECT_NE(loaded, host->rootMovie());
            EXPECT_TRUE(equalsNoCaseAscii(loaded->url.c_str(), source.c_str())) << loaded->url;
            // The loaded movie's own legacy object answers for the clip.
            EXPECT_EQ(findTargetClip(player, nullptr, "/c"), loaded->raz1Object());
        });
    }
}

TEST_F(LegacyMovieLoad, UnloadMovieEmptiesAClipAndRemovesALevel) {
    asContent([&] {
        EXPECT_TRUE(queueLegacyLoadMovie(player, rootNode(), url("child.swf").c_str(), "_level4"));
        EXPECT_TRUE(queueLegacyLoadMovie(player, rootNode(), url("child.swf").c_str(), "c"));
    });
    // Two loads are under way and may finish in either order, so the wait asks for both.
    ASSERT_TRUE(serveUntil([&] {
        return showsChild(childAt(rootNode(), 1)) && showsChild(legacyLevelNode(player, 4));
    }));
    // The level is found in two ways, by its display node and by its number, and both must lead to
    // the same movie.
    enterPlayer(player, [&] { EXPECT_EQ(movieOf(legacyLevelNode(player, 4)), movieAtLevel(player, 4)); });
    asContent([&] {
        EXPECT_TRUE(queueLegacyUnloadMovie(player, rootNode(), "c"));
        EXPECT_TRUE(queueLegacyUnloadMovie(player, rootNode(), "_level4"));
        // Nothing by that name: no request.
        EXPECT_FALSE(queueLegacyUnloadMovie(player, rootNode(), "nothing"));
        // An asfunction URL names a script function and not something to load, so it is refused
        // when queued, although the target "c" exists.
        EXPECT_FALSE(queueLegacyLoadMovie(player, rootNode(), "asfunction:f", "c"));
        // Unloading goes through the same request queue, so nothing has changed before this call.
        // No data has to come from the server, so one pass is enough.
        player->security().processUrlRequests();
        DisplayNode* c = childAt(rootNode(), 1);
        // The two targets end differently: the clip keeps its node and name and loses its
        // children, while the level loses both its node and its movie.
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->name, "c");
        EXPECT_EQ(c->firstChild, nullptr);
        EXPECT_EQ(legacyLevelNode(player, 4), nullptr);
        EXPECT_EQ(movieAtLevel(player, 4), nullptr);
    });
}

// An image loadMovieNum puts into a level shows there, as large as ffmpeg
// made it: its movie is shown once the file is whole.
TEST_F(LegacyMovieLoad, AnImageLoadedIntoALevelIsShown) {
    // This needs ffmpeg on the path. The sides differ, 16 by 8, so that width and height taken the
    // wrong way round would show in the size check.
    ASSERT_EQ(std::system(("ffmpeg -v error -nostdin -y -f lavfi -i color=c=red:s=16x8 -frames:v 1 '" +
                           dir.file("red.jpg") + "'").c_str()), 0);
    asContent([&] { EXPECT_TRUE(queueLegacyLoadMovie(player, rootNode(), url("red.jpg").c_str(), "_level6")); });
    // A level node alone does not prove that the image has come, so the wait asks for something
    // shown inside it.
    ASSERT_TRUE(serveUntil([&] {
        DisplayNode* level = legacyLevelNode(player, 6);
        return level && level->firstChild;
    }));
    enterPlayer(player, [&] {
        SwfMovie* movie = movieAtLevel(player, 6);
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movieOf(legacyLevelNode(player, 6)), movie);
        // The frame is in twips: 16 pixels make 320 and 8 pixels make 160.
        EXPECT_EQ(movie->frameRect.xmax - movie->frameRect.xmin, 16 * 20);
        EXPECT_EQ(movie->frameRect.ymax - movie->frameRect.ymin, 8 * 20);
    });
}

TEST_F(LegacyMovieLoad, LoadVariablesSetsWhatPythonDecodesAndSendsTheDataEvent) {
    // name=value lines as python decodes the form.
    Lines expected = outputLines(
        std::string("python3 -c \"import urllib.parse; [print(k + '=' + v) for k, v in urllib.parse.parse_qsl('") +
        kVariables + "')]\"");
    ASSERT_EQ(expected.size(), 3u);
    for (bool overHttp : {true, false}) {
        SCOPED_TRACE(overHttp ? "http" : "file");
        std::string source = overHttp ? url("vars.txt") : fileUrl("vars.txt");
        // Each pass has a level of its own, so in both of them the level does not exist when the
        // variables are queued for it.
        int32_t levelNumber = overHttp ? 3 : 5;
        std::string levelName = "_level" + std::to_string(levelNumber);
        asContent([&] {
            // A new frame: the clip may hear its data event again.
            childAt(rootNode(), 1)->timeline->clipEventsThisFrame = 0;
            Raz1Object* c = findTargetClip(player, nullptr, "/c");
            ASSERT_NE(c, nullptr);
            Raz1Object* f = player->raz1()->newObject();
            f->setCallHandler(onDataHandler);
            c->setMemberByName("onData", Raz1Value::fromObject(f), 0);
            EXPECT_TRUE(queueLegacyLoadVariables(player, rootNode(), source.c_str(), "c"));
            // A level that is not there yet is made for them.
            EXPECT_TRUE(queueLegacyLoadVariables(player, rootNode(), source.c_str(), levelName.c_str()));
            // A missing clip is refused at once, unlike a missing level, which can be created.
            EXPECT_FALSE(queueLegacyLoadVariables(player, rootNode(), source.c_str(), "nothing"));
        });
        // The clip's data event queues its "onData" handler (no legacy
        // actions run here).
        auto handlerQueued = [&] {
            // An entry counts when it belongs to this clip and its length field holds the handler
            // marker, which tells it from other queued actions.
            const Timeline* clip = childAt(rootNode(), 1)->timeline;
            for (const Raz1QueuedAction& a : player->raz1()->queues[kQueueNormal].items())
                if (a.timeline == clip && a.length == ActionQueue::kHandlerLength)
                    return true;
            return false;
        };
        // The two loads finish independently. The clip's is recognised by its queued event, the
        // level's by the first variable being set.
        ASSERT_TRUE(serveUntil([&] {
            DisplayNode* level = legacyLevelNode(player, levelNumber);
            return handlerQueued() && level && level->timeline &&
                   !member(static_cast<Timeline*>(level->timeline)->raz1Object(), "a").isUndefined();
        }));
        enterPlayer(player, [&] {
            // Nothing runs the queued actions here. An entry left from the first pass would
            // satisfy handlerQueued in the second before its own variables had come.
            player->raz1()->clearActionQueues();
            Raz1Object* level = static_cast<Timeline*>(legacyLevelNode(player, levelNumber)->timeline)->raz1Object();
            for (Raz1Object* o : std::vector<Raz1Object*>{findTargetClip(player, nullptr, "/c"), level}) {
                Lines got;
                // The names are in the order of the form text, because the result is compared with
                // python's list line by line.
                for (const char* name : {"a", "b", "greeting"})
                    got.push_back(std::string(name) + "=" + testing::legacyTextOf(player, member(o, name)));
                EXPECT_EQ(got, expected);
            }
        });
    }
}

TEST_F(LegacyMovieLoad, LoadVariablesSendsTheCallingClipsVariablesByGetAndByPost) {
    for (LegacySendVariables how : {LegacySendVariables::Get, LegacySendVariables::Post}) {
        bool post = how == LegacySendVariables::Post;
        SCOPED_TRACE(post ? "POST" : "GET");
        DisplayNode* clip = childAt(rootNode(), 1);
        asContent([&] {
            Raz1Object* c = findTargetClip(player, nullptr, "/c");
            ASSERT_NE(c, nullptr);
            // The server's reply describes the request it got, and it is loaded into the same
            // clip. Replies left from the GET pass would end the POST pass's wait at once and
            // would also be sent along as variables.
            for (const char* answer : {"method", "query", "body", "type"})
                c->deleteMember(player->raz1()->newString(answer));
            c->setMemberByName("first", player->raz1()->newString("1"), 0);
            // The value holds the characters that would break a form if sent as they are: a space,
            // the separators & and =, a plus, a percent sign and a two-byte UTF-8 letter.
            c->setMemberByName("second", player->raz1()->newString("x y&z=\xc3\xa9+%"), 0);
            // Only enumerable variables are sent. This one must be absent from the decoded form
            // below, and so must the onData function.
            c->setMemberByName("hidden", player->raz1()->newString("no"), kRaz1DontEnum);
            Raz1Object* f = player->raz1()->newObject();
            f->setCallHandler(onDataHandler);
            c->setMemberByName("onData", Raz1Value::fromObject(f), 0);
            // The URL brings a query of its own, to show that GET adds to it and POST leaves it
            // alone.
            std::string source = server->url("/vars") + "?keep=1";
            EXPECT_TRUE(queueLegacyLoadVariables(player, clip, source.c_str(), "/c", how));
        });
        ASSERT_TRUE(serveUntil([&] {
            Raz1Object* c = static_cast<Timeline*>(clip->timeline)->raz1Object();
            return !member(c, "method").isUndefined();
        }));
        enterPlayer(player, [&] {
            player->raz1()->clearActionQueues();
            Raz1Object* c = findTargetClip(player, nullptr, "/c");
            EXPECT_EQ(testing::legacyTextOf(player, member(c, "method")), post ? "POST" : "GET");
            std::string sent = testing::legacyTextOf(player, member(c, post ? "body" : "query"));
            // What python's form decoder reads of what the server received.
            Lines decoded = outputLines("PYTHONIOENCODING=utf-8 python3 -c \"import sys, urllib.parse; "
                                        "[print(k + '=' + v) for k, v in urllib.parse.parse_qsl(sys.argv[1])]\" '" +
                                        sent + "'");
            // Comparing after decoding leaves the spelling of the escapes open: a space may travel
            // as + or as %20. For GET the URL's own keep=1 comes first, ahead of the clip's
            // variables.
            Lines expected = {"first=1", "second=x y&z=\xc3\xa9+%"};
            if (!post)
                expected.insert(expected.begin(), "keep=1");
            EXPECT_EQ(decoded, expected) << sent;
            if (post) {
                EXPECT_EQ(testing::legacyTextOf(player, member(c, "type")), "application/x-www-form-urlencoded");
                EXPECT_EQ(testing::legacyTextOf(player, member(c, "query")), "keep=1");
            }
        });
    }
}

TEST_F(LegacyMovieLoad, LoadMovieSendsTheCallingClipsVariablesToo) {
    DisplayNode* clip = childAt(rootNode(), 1);
    asContent([&] {
        Raz1Object* c = findTargetClip(player, nullptr, "/c");
        ASSERT_NE(c, nullptr);
        c->setMemberByName("first", player->raz1()->newString("1"), 0);
        std::string get = server->url("/vars") + "?movie=get";
        std::string post = server->url("/vars") + "?movie=post";
        EXPECT_TRUE(queueLegacyLoadMovie(player, clip, get.c_str(), "_level7", LegacySendVariables::Get));
        EXPECT_TRUE(queueLegacyLoadMovie(player, clip, post.c_str(), "_level8", LegacySendVariables::Post));
    });
    // The paths the server was asked for.
    std::string seen = "python3 -c \"import urllib.request; print(urllib.request.urlopen('" + server->url("/seen") +
                       "').read().decode(), end='')\"";
    // Only the requests matter here, not what becomes of the levels. Each check starts python to
    // ask the server which paths it has seen.
    ASSERT_TRUE(serveUntil([&] { return outputLines(seen).size() >= 2; }));
    Lines paths = outputLines(seen);
    // The two requests may reach the server in either order, so the paths are sorted before they
    // are compared.
    std::sort(paths.begin(), paths.end());
    // GET joins the variable to the existing query with an ampersand. POST keeps its path
    // unchanged, since its variables travel in the body.
    EXPECT_EQ(paths, (Lines{"/vars?movie=get&first=1", "/vars?movie=post"}));
}

TEST_F(LegacyMovieLoad, AClipLoaderLoadingIntoAClipTellsItsListenersInOrder) {
    Raz1Object* loader = nullptr;
    // The loader is captured by reference and is still null here, so this may be called only after
    // the object below has been made.
    auto clipLoader = [&](uint32_t method, std::vector<Raz1Value> args) {
        return testing::callNative(player, 112, method, Raz1Value::fromObject(loader), std::move(args));
    };
    asContent([&] {
        loader = player->raz1()->newObject();
        // The test holds the object across several separate entries into the player, so it takes
        // its own reference and gives it back at the end.
        loader->incrementRef();
        testing::callNative(player, 112, 0, Raz1Value::fromObject(loader), {}, Raz1PlayerState::CallKind::Construct);
        static const char* const kEvents[] = {"onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadInit",
                                              "onLoadError"};
        for (const char* e : kEvents) {
            Raz1Object* f = player->raz1()->newObject();
            f->setCallHandler(testing::recordLoaderEvent);
            // One native function serves all five events. The pointer to the name stored here
            // tells them apart, so the names must outlive the handlers.
            f->setNativeData(reinterpret_cast<uintptr_t>(e));
            loader->setMemberByName(e, Raz1Value::fromObject(f), 0);
        }
        Raz1Value r =
            clipLoader(100, {player->raz1()->newString(url("child.swf").c_str()), player->raz1()->newString("c")});
        EXPECT_TRUE(r.isBoolean() && r.booleanValue());
        // The load waits for the request pass; the clip stays until then.
        EXPECT_EQ(movieOf(childAt(rootNode(), 1)), nullptr);
        // Nothing to load into.
        r = clipLoader(100,
                       {player->raz1()->newString(url("child.swf").c_str()), player->raz1()->newString("nothing")});
        EXPECT_TRUE(r.isBoolean() && !r.booleanValue());
    });
    // The pass takes the clip's place at once.
    enterPlayer(player, [&] {
        // No wait for the server comes before the check: the new movie stands in the clip's place
        // as soon as the pass has run, even if its content is still to come.
        player->security().processUrlRequests();
        EXPECT_NE(movieOf(childAt(rootNode(), 1)), nullptr);
    });
    ASSERT_TRUE(serveUntil([&] { return !lines.empty() && lines.back() == "onLoadInit clip"; })) << lines.size();
    std::string size = std::to_string(test::compileDescription(kChildMovie).size());
    // The shortest correct run has four lines: start, one progress, complete and init.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "onLoadStart clip");
    // Covers the lines between the first and the last two. With five lines it checks 1 and 2,
    // leaving 3 for complete and 4 for init. How many progress lines there are depends on how the
    // data arrives.
    for (size_t i = 1; i + 2 < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind("onLoadProgress clip ", 0), 0u) << lines[i];
    // The last progress line must report all bytes loaded out of all bytes, both equal to the size
    // of the compiled child movie.
    EXPECT_EQ(lines[lines.size() - 3], "onLoadProgress clip " + size + " " + size);
    EXPECT_EQ(lines[lines.size() - 2], "onLoadComplete clip 200");
    enterPlayer(player, [&] { EXPECT_TRUE(showsChild(childAt(rootNode(), 1))); });
    // A movie that is not there: the clip is emptied, the error told.
    lines.clear();
    asContent([&] {
        Raz1Value r =
            clipLoader(100, {player->raz1()->newString(url("none.swf").c_str()), player->raz1()->newString("c")});
        EXPECT_TRUE(r.isBoolean() && r.booleanValue());
    });
    ASSERT_TRUE(serveUntil([&] { return !lines.empty(); }));
    // The whole list is compared, so a start, progress or complete event told before the error
    // would fail the test.
    EXPECT_EQ(lines, Lines{"onLoadError clip URLNotFound 404"});
    enterPlayer(player, [&] {
        EXPECT_FALSE(showsChild(childAt(rootNode(), 1)));
        loader->decrementRef();
    });
}

}  // namespace
}  // namespace tuvo::legacy_movie_load
