// Completing relative connection URIs against the content's URL, and the
// connection part of a remote shared object's path.
#include <gtest/gtest.h>

#include <string>

#include "player/net/NetConnectionUri.h"

namespace tuvo {
namespace {

struct Completion {
    const char* uri;
    const char* base;
    const char* made;  // null: cannot be completed
};

TEST(ResolveNetURI, ByTheRestAndTheContentsURL) {
    const Completion cases[] = {
        // Naming the server: as it stands.
        {"rtmp://media.example/vod", "http://h.example/a/m.swf", "rtmp://media.example/vod"},
        {"RTMPT://m/app", "file:///tmp/m.swf", "RTMPT://m/app"},
        // A rest from "/": the content's host, the port kept.
        {"rtmp:/vod/clip", "http://h.example/a/m.swf", "rtmp://h.example/vod/clip"},
        {"rtmp::1936/app", "http://h.example:8080/a/m.swf", "rtmp://h.example:1936/app"},
        {"rtmfp:/live", "http://user@h.example/m.swf", "rtmfp://h.example/live"},
        {"rtmps:/app", "file:///home/u/m.swf", "rtmps://localhost/app"},
        {"  rtmp:/app", "http://h.example/m.swf", "rtmp://h.example/app"},
        {"rtmp::1940/live", "app:/m.swf", "rtmp://localhost:1940/live"},
        // A bare name: beside the content (http only).
        {"gateway.php", "http://h.example/a/m.swf", "http://h.example/a/gateway.php"},
        {"http:gateway", "https://h.example/a/b/m.swf", "https://h.example/a/b/gateway"},
        {"https::8443/g", "http://h.example/a/m.swf", "https://h.example:8443/g"},
        {"http::8080sub/g", "http://h.example/a/m.swf", "http://h.example/a:8080/sub/g"},
        // Cannot be completed.
        {"rtmp:app", "http://h.example/a/m.swf", nullptr},
        {"rtmp:", "http://h.example/m.swf", nullptr},
        {"gateway.php", "file:///tmp/m.swf", nullptr},
        {"gateway.php", "app:/m.swf", nullptr},
        {"rtmp:/app", "", nullptr},
    };
    for (const Completion& c : cases) {
        std::string uri = c.uri;
        bool done = resolveNetURI(uri, c.base);
        EXPECT_EQ(done, c.made != nullptr) << c.uri << " against " << c.base;
        if (c.made)
            EXPECT_EQ(uri, c.made) << c.uri << " against " << c.base;
        else
            EXPECT_EQ(uri, c.uri) << "left as it was";
    }
}

TEST(ExtractRtmpUri, FromTheLastSchemeToTheQuery) {
    EXPECT_EQ(extractRtmpUri("rtmp://h/app/room?user=1"), "rtmp://h/app/room");
    EXPECT_EQ(extractRtmpUri("proxy/rtmp://a/x/RTMPT://b/app?k=v?w"), "RTMPT://b/app");
    EXPECT_EQ(extractRtmpUri("rtmps://h/app"), "rtmps://h/app");
    EXPECT_EQ(extractRtmpUri("rtmfp://h/app?x"), "rtmfp://h/app?x");
    EXPECT_EQ(extractRtmpUri("rtmp:/app?x"), "rtmp:/app?x");
}

}  // namespace
}  // namespace tuvo
