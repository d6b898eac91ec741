// Whether content may request a URL (every result of the navigation check),
// which URLs a sandbox may open in a window, the player's window aliases,
// scripting of the embedding page, the admission of URL requests and how
// the frame's pass serves those for a window.
#include <cstring>
#include <string>
#include <vector>

#include "player/core/CoreGlobals.h"
#include "player/core/PlayerUrlRequest.h"
#include "player/core/SystemUrlOpener.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/tests/SecurityTestSupport.h"

namespace tuvo {
namespace {

using testing::PlayerSecurity;

// Asks a launched player's security state what content may do with a URL, from the bare verdict to
// the request that reaches the system's opener. Each test makes its contexts first, since the
// sandbox of the requesting content drives the answers, then calls the checks, mostly inside a
// player entry. Later tests follow a request through its two stages: admission puts it in a queue,
// and the frame's pass empties the queue and opens what is permitted. Settings changed midway stay
// in force for the rest of a test, so the order of its steps matters.
class Navigation : public PlayerSecurity {
protected:
    int32_t navigate(const char* url, SecurityContext* c, int32_t kind,
                     UserGesture gesture = UserGesture::NotNeeded) {
        // Stays -1 if the player cannot be entered: the ASSERT_TRUE in inPlayer leaves inPlayer
        // alone, and this method still returns.
        int32_t result = -1;
        inPlayer([&] { result = player->security().checkUrlNavigation(url, c, kind, gesture); });
        return result;
    }
};

TEST_F(Navigation, ResultsByRequest) {
    SecurityContext* remote = context("http://r.example.org/m.swf", 9);
    // The two local contexts differ in their request type. The one made with kRequestNetwork may
    // load from http but not a local movie; the other has it the other way round.
    SecurityContext* lwf = context("file:///data/a.swf", 9);
    SecurityContext* lwn = context("file:///data/b.swf", 9, kRequestNetwork);
    SecurityContext* application = host->createMovieSecurityContext("app:/main.swf");
    // Some rows fix which check wins. "java\tscript:" counts as a scripting URL for
    // isScriptingUrl, yet here it yields kNavigationBadScheme, so the scheme's spelling is judged
    // first. The kind matters as well: for lwn the same local folder is blocked for a load or a
    // window but allowed for data or a connection, and the kind 4 leaves the result undecided.
    // Application content passes even port 25, which remote content is refused.
    const struct {
        const char* url;
        SecurityContext* context;
        int32_t kind;
        int32_t result;
    } kCases[] = {
        {nullptr, remote, kNavigateLoad, kNavigationUndecided},
        {"http://other.example.org/x", remote, kNavigateLoad, kNavigationAllowed},
        {"data.xml", remote, kNavigateData, kNavigationAllowed},
        {"file:///etc/x", remote, kNavigateLoad, kNavigationBlocked},
        {"http://other.example.org/x", lwf, kNavigateLoad, kNavigationLocalRefused},
        {"telnet://h/", lwf, kNavigateWindow, kNavigationLocalRefused},
        {"file:///data/link.URL?x", lwf, kNavigateLoad, kNavigationLocalRefused},
        {"file:///data/c.swf", lwf, kNavigateLoad, kNavigationAllowed},
        {"ht!tp://h/x", remote, kNavigateLoad, kNavigationBadScheme},
        {"1http://h/x", remote, kNavigateLoad, kNavigationBadScheme},
        {"http://r.example.org:25/x", remote, kNavigateLoad, kNavigationRestrictedPort},
        {"http://r.example.org:8080/x", remote, kNavigateLoad, kNavigationAllowed},
        {"javascript:alert(1)", remote, kNavigateLoad, kNavigationScriptingUrl},
        {"JavaScript:alert(1)", remote, kNavigateData, kNavigationScriptingUrl},
        {"java\tscript:alert(1)", remote, kNavigateData, kNavigationBadScheme},
        {"file:///data/c.swf", lwn, kNavigateLoad, kNavigationBlocked},
        {"file:///data/c.swf", lwn, kNavigateWindow, kNavigationBlocked},
        {"file:///data/c.txt", lwn, kNavigateData, kNavigationAllowed},
        {"file:///data/c.txt", lwn, kNavigateConnection, kNavigationAllowed},
        {"file:///data/c.txt", lwn, 4, kNavigationUndecided},
        {"http://h.example.org/x", lwn, kNavigateLoad, kNavigationAllowed},
        {"file:///etc/x", application, kNavigateLoad, kNavigationAllowed},
        {"http://h.example.org:25/", application, kNavigateLoad, kNavigationAllowed},
    };
    // The first row has a null URL, so the failure message needs a substitute text.
    for (const auto& c : kCases)
        EXPECT_EQ(navigate(c.url, c.context, c.kind), c.result) << (c.url ? c.url : "(null)");
    // A scripting URL may open in a window of the system.
    EXPECT_NE(navigate("javascript:alert(1)", remote, kNavigateWindow), kNavigationScriptingUrl);
}

// Relative URLs of application content name files below the application's
// root, never above it; other content resolves by the URL record's rules.
TEST_F(Navigation, RelativeUrlsOfApplicationContent) {
    SecurityContext* application = host->createMovieSecurityContext("app:/main.swf");
    SecurityContext* remote = context("http://r.example.org/dir/m.swf", 9);
    // For application content a leading slash means the application's root. In
    // "./media/../b.swf?x=1" the dot goes, "media/.." cancels out and the query survives, giving
    // app:/b.swf?x=1. For the remote context the last segment, m.swf, is replaced and /dir/ is
    // kept.
    const struct {
        const char* url;
        SecurityContext* context;
        const char* resolved;
    } kCases[] = {
        {"media/a.mp3", application, "app:/media/a.mp3"},
        {"./media/../b.swf?x=1", application, "app:/b.swf?x=1"},
        {"/c.xml", application, "app:/c.xml"},
        {"data.xml", remote, "http://r.example.org/dir/data.xml"},
        {"http://other.example.org/x", application, "http://other.example.org/x"},
    };
    for (const auto& c : kCases) {
        ZarvelString out;
        inPlayer([&] { out = player->security().resolveUrlForContext(c.url, c.context); });
        EXPECT_STREQ(out.c_str(), c.resolved) << c.url;
    }
    ZarvelString climbing;
    inPlayer([&] { climbing = player->security().resolveUrlForContext("../../etc/passwd", application); });
    // Clamping the two ".." steps at the root would give app:/etc/passwd, which this rejects. The
    // exact result is left open.
    EXPECT_EQ(std::strstr(climbing.c_str(), "app:/etc"), nullptr) << climbing.c_str();
}

TEST_F(Navigation, GestureAndNetworkingMode) {
    SecurityContext* remote = context("http://r.example.org/m.swf", 9);
    // No user interaction is set yet, so the demand for a gesture decides; the same call succeeds
    // once the flag is on.
    EXPECT_EQ(navigate("http://h.example.org/", remote, kNavigateWindow, UserGesture::Needed),
              kNavigationNeedsGesture);
    player->setUserInteraction(true);
    EXPECT_EQ(navigate("http://h.example.org/", remote, kNavigateWindow, UserGesture::Needed), kNavigationAllowed);
    player->setUserInteraction(false);
    // The next call uses the default UserGesture::NotNeeded, so the cleared interaction flag
    // cannot be the cause of its refusal; the networking mode is.
    player->contentContexts().setNetworkingMode(kNetworkingNone);
    EXPECT_EQ(navigate("http://h.example.org/", remote, kNavigateLoad), kNavigationNetworkingOff);
}

class NavigationWithDebugger : public Navigation {
protected:
    // Replaces the inherited SetUp instead of extending it, because that one would already launch
    // the player with the debugger off. TearDown is still the inherited one.
    void SetUp() override { launch(DebuggerMode::On); }
};

// Refusals tell a connected debugger (with a debugger core): the two fixed
// messages, then the notice of the refusal unless it has none.
TEST_F(NavigationWithDebugger, ViolationNoticesToTheDebugger) {
    SecurityContext* remote = context("http://r.example.org/m.swf", 9);
    navigate("file:///etc/x", remote, kNavigateLoad);
    // ASSERT, not EXPECT: the lines below index the three messages and must not run if there are
    // fewer.
    ASSERT_EQ(agent.messages.size(), 3u);
    // RecordingAgent stores a notice as its number, a colon and a space before the text, so a
    // prefix check pins the number without fixing the wording.
    EXPECT_EQ(agent.messages[0].substr(0, 3), "2: ");
    EXPECT_EQ(agent.messages[1], "3: Connection to file:///etc/x halted - not permitted from http://r.example.org/m.swf");
    EXPECT_EQ(agent.messages[2].substr(0, 4), "51: ");
    // The agent keeps adding to one list, so it is emptied before each further refusal to make the
    // counts below stand for a single call.
    agent.messages.clear();
    navigate("ht!tp://x", remote, kNavigateLoad);  // no notice code of its own
    EXPECT_EQ(agent.messages.size(), 2u);
    agent.messages.clear();
    navigate("http://r.example.org:25/", remote, kNavigateLoad);  // ports are refused silently
    EXPECT_TRUE(agent.messages.empty());
}

TEST_F(Navigation, NavigationSchemeTable) {
    SecurityContext* remote = context("http://r.example.org/m.swf", 9);
    SecurityContext* lwf = context("file:///data/a.swf", 9);
    SecurityContext* application = host->createMovieSecurityContext("app:/main.swf");
    for (SecurityContext* c : {remote, lwf}) {
        // With false as the last argument both schemes are refused. Passing true is what turns
        // mailto: to allowed, in either letter case.
        EXPECT_FALSE(player->security().isNavigationSchemeAllowed("http://h/", c, false));
        EXPECT_FALSE(player->security().isNavigationSchemeAllowed("mailto:x@h", c, false));
        EXPECT_TRUE(player->security().isNavigationSchemeAllowed("MAILTO:x@h", c, true));
    }
    // Remote and local content mirror each other here: the first may open https but not file, the
    // second file but not http.
    EXPECT_TRUE(player->security().isNavigationSchemeAllowed("https://h/", remote, true));
    EXPECT_FALSE(player->security().isNavigationSchemeAllowed("file:///x", remote, true));
    EXPECT_FALSE(player->security().isNavigationSchemeAllowed("http://h/", lwf, true));
    EXPECT_TRUE(player->security().isNavigationSchemeAllowed("file:///x", lwf, true));
    // Application content skips the table: an unknown scheme passes even with the last argument
    // false.
    EXPECT_TRUE(player->security().isNavigationSchemeAllowed("anything:x", application, false));
}

TEST_F(Navigation, WindowAliases) {
    std::string first, again, upper, other;
    inPlayer([&] {
        // An alias must be stable, so that a second request for the same name finds the same
        // window, and it ignores letter case.
        first = player->security().windowAlias("help");
        again = player->security().windowAlias("help");
        upper = player->security().windowAlias("HELP");
        other = player->security().windowAlias("news");
    });
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, upper);
    EXPECT_NE(first, other);
    // Seven characters of "_zarvel" plus eight digits make 15. The search below starts at index 7
    // and finds nothing outside the uppercase hexadecimal digits.
    EXPECT_EQ(first.size(), 15u);
    EXPECT_EQ(first.substr(0, 7), "_zarvel");
    EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF", 7), std::string::npos);
}

TEST_F(Navigation, ScriptingTheEmbeddingPage) {
    SecurityContext* lwf = context("file:///data/a.swf", 9);
    SecurityContext* remote = context("http://r.example.org/m.swf", 9);
    inPlayer([&] {
        // Without a context there is nobody to grant the right to, so the answer is no.
        EXPECT_FALSE(player->security().canScriptHost(nullptr, HostWindow::Same));
        EXPECT_TRUE(player->security().canScriptHost(lwf, HostWindow::Same));   // its own window
        EXPECT_FALSE(player->security().canScriptHost(lwf, HostWindow::Page));  // calls into the page
        EXPECT_TRUE(player->security().canScriptHost(remote, HostWindow::Page));
        // The setting outranks the sandbox: remote content could script the page a line earlier
        // and now may not even script its own window.
        player->security().setAllowScriptAccess(kScriptAccessNever);
        EXPECT_FALSE(player->security().canScriptHost(remote, HostWindow::Same));
    });
}

TEST_F(Navigation, RequestAdmission) {
    SecurityContext* remote = context("http://r.example.org/m.swf", 9);
    // Walks the linked queue from its head. No pass runs during this test, so the counts add up
    // from one step to the next.
    auto queued = [&] {
        int n = 0;
        for (PlayerUrlRequest* r = player->security().queuedUrlRequests(); r; r = r->next)
            ++n;
        return n;
    };
    inPlayer([&] {
        GC* gc = player->collector();
        std::string longest = "http://h/" + std::string(8191 - 9, 'a');
        std::string tooLong = longest + "a";
        EXPECT_TRUE(player->security().admitUrlRequest(new PlayerUrlRequest(gc, longest.c_str(), nullptr, 0, remote)));
        EXPECT_FALSE(player->security().admitUrlRequest(new PlayerUrlRequest(gc, tooLong.c_str(), nullptr, 0, remote)));
        EXPECT_EQ(queued(), 1);
        // Two requests for one new window in a frame: only the second stays.
        EXPECT_TRUE(player->security().admitUrlRequest(
            new PlayerUrlRequest(gc, "http://h/one", "news", kUrlRequestToWindow, remote)));
        EXPECT_TRUE(player->security().admitUrlRequest(
            new PlayerUrlRequest(gc, "http://h/two", "news", kUrlRequestToWindow, remote)));
        EXPECT_EQ(queued(), 2);
        // Any address will do as the target. Both loads share this one, which is what makes the
        // second replace the first, so the count rises by one, from 2 to 3.
        int target = 0;
        auto* load = new PlayerUrlRequest(gc, "http://h/a.swf", nullptr, kUrlRequestLoadMovie, remote);
        load->targetObject = &target;
        auto* reload = new PlayerUrlRequest(gc, "http://h/b.swf", nullptr, kUrlRequestLoadMovie, remote);
        reload->targetObject = &target;
        player->security().admitUrlRequest(load);
        player->security().admitUrlRequest(reload);
        EXPECT_EQ(queued(), 3);
        std::string order;
        for (PlayerUrlRequest* r = player->security().queuedUrlRequests(); r; r = r->next)
            order += std::string(r->url.c_str() + 9) + "|";
        EXPECT_TRUE(order.size() > 10 && order.compare(order.size() - 10, 10, "two|b.swf|") == 0) << order;
    });
    // Local files are dropped when local reading is switched off.
    player->globals()->settings().localFileReadDisable = true;
    inPlayer([&] {
        EXPECT_FALSE(player->security().admitUrlRequest(
            new PlayerUrlRequest(player->collector(), "file:///etc/passwd", nullptr, 0, remote)));
    });
    // Reached even if the check above fails, since EXPECT does not leave the test.
    player->globals()->settings().localFileReadDisable = false;
}

// Opening a URL in the system goes to the installed opener (the headless
// shell's records them); anything but http, https and mailto is refused.
TEST_F(Navigation, OpenUrlInSystem) {
    CapturingUrlOpener captured;
    player->security().setUrlOpener(&captured);
    EXPECT_TRUE(player->security().openUrlInSystem("https://h.example.org/help", "_blank"));
    EXPECT_TRUE(player->security().openUrlInSystem("mailto:support@example.org", "_blank"));
    EXPECT_FALSE(player->security().openUrlInSystem("file:///etc/passwd", "_blank"));
    EXPECT_FALSE(player->security().openUrlInSystem("javascript:x", "_self"));
    EXPECT_FALSE(player->security().openUrlInSystem("/usr/bin/xterm", "_blank"));
    // The opener is a local object, so it is uninstalled before it goes out of scope, and before
    // the ASSERT below, which could leave the test early.
    player->security().setUrlOpener(nullptr);
    ASSERT_EQ(captured.opened.size(), 2u);
    EXPECT_EQ(captured.opened[0], "https://h.example.org/help");
}

// Requests for a window of the system as the frame's pass serves them,
// whoever queued them: what the URL is, the requester's sandbox and the
// networking mode decide whether the system's opener sees the URL.
TEST_F(Navigation, WindowRequestsAsTheFramesPassServesThem) {
    SecurityContext* remote = context("http://r.example.org/m.swf", 9);
    SecurityContext* lwf = context("file:///data/a.swf", 9);
    // Rows leave out the gesture unless it is missing, as the member defaults to true.
    struct Case {
        const char* url;
        const char* window;
        SecurityContext* requester;
        const char* opened;  // null: nothing
        bool gesture = true;
    };
    // The print and fscommand rows must be recognised despite leading spaces and mixed case. The
    // last row has a gesture and a plain http URL, so the null requester alone stops it.
    const Case cases[] = {
        {"http://h.example.org/page", "_blank", remote, "http://h.example.org/page"},
        // Resolved against the requester's URL.
        {"page.html", "news", remote, "http://r.example.org/page.html"},
        // Remote content opens windows during a user's gesture only.
        {"http://h.example.org/page", "_blank", remote, nullptr, false},
        {"print:0", "_blank", remote, nullptr},
        {"  PrintAsBitmap:_root", "_blank", remote, nullptr},
        {"FSCommand:quit", "_blank", remote, nullptr},
        {"fscommand:fullscreen", "_blank", remote, nullptr},
        {"javascript:alert(1)", "_blank", lwf, nullptr},
        // A local file's content may not open the network.
        {"http://h.example.org/page", "_blank", lwf, nullptr},
        {"mailto:someone@example.org", "_blank", remote, "mailto:someone@example.org"},
        {"http://h.example.org/page", "_blank", nullptr, nullptr},
    };
    // Must be called inside a player entry, as its callers do. The gesture is recorded on the
    // request before admission, because the pass serves it later. The result of admission is
    // ignored: what the opener receives is the evidence.
    auto window = [&](const char* url, const char* name, SecurityContext* requester, bool gesture = true) {
        auto* r = new PlayerUrlRequest(player->collector(), url, name, kUrlRequestToWindow, requester);
        r->navigationPermitted = gesture;
        player->security().admitUrlRequest(r);
    };
    CapturingUrlOpener captured;
    player->security().setUrlOpener(&captured);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // One opener serves all rows, so its list is emptied before each.
        captured.opened.clear();
        inPlayer([&] {
            window(c.url, c.window, c.requester, c.gesture);
            player->security().processUrlRequests();
        });
        // Comparing whole lists catches an extra opening as well as a missing one.
        EXPECT_EQ(captured.opened, c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{});
        // A refused request must leave the queue too, or the next row's pass would meet it again.
        EXPECT_EQ(player->security().queuedUrlRequests(), nullptr);
    }
    captured.opened.clear();
    // The own window of content that may not script its page; the same URL
    // to a new window goes.
    inPlayer([&] {
        // Stays in force to the end of the test, so the steps below use "_blank", which this
        // setting does not stop.
        player->security().setAllowScriptAccess(kScriptAccessNever);
        window("http://h.example.org/self", "_self", remote);
        window("http://h.example.org/new", "_blank", remote);
        player->security().processUrlRequests();
    });
    EXPECT_EQ(captured.opened, std::vector<std::string>{"http://h.example.org/new"});
    captured.opened.clear();
    // Networking limited to the player: no window opens; nor while quitting.
    inPlayer([&] {
        player->contentContexts().setNetworkingMode(kNetworkingInternal);
        window("http://h.example.org/a", "_blank", remote);
        player->security().processUrlRequests();
        // Networking is restored so that the quit request is the one thing left that can stop the
        // next window. Quitting comes last, as no later step needs a window to open.
        player->contentContexts().setNetworkingMode(kNetworkingAll);
        window("http://h.example.org/b", "_blank", remote);
        player->reset().requestQuit();
        player->security().processUrlRequests();
        EXPECT_EQ(player->security().queuedUrlRequests(), nullptr);
    });
    // Uninstalled while the local opener still exists; its list can be read afterwards.
    player->security().setUrlOpener(nullptr);
    EXPECT_TRUE(captured.opened.empty());
}

}  // namespace
}  // namespace tuvo
