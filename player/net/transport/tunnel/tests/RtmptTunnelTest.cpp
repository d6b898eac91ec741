// The RTMPT tunnel's requests and its reading of the server's responses:
// the session's request paths, the pipelining header, the poll byte, and
// the responses and session ids a hostile server may send.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/net/transport/tunnel/RtmptTunnel.h"

namespace tuvo {
namespace {

// Feeds a whole response; its outcome.
RtmptTunnel::Response feedAll(RtmptTunnel& t, const std::string& response) {
    // The count of bytes taken is dropped here, so this suits tests that look at the outcome of
    // one response only.
    size_t used = 0;
    RtmptTunnel::Response r = t.feed(reinterpret_cast<const uint8_t*>(response.data()), response.size(), &used);
    return r;
}

// Each extra header must bring its own CR LF, because Content-Length follows it directly. The
// length is computed from the body, so a body with a NUL or a control byte is framed correctly
// too.
std::string response(const std::string& body, const std::string& headers = "") {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/x-vtx\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string requestLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }

TEST(RtmptTunnel, TheSessionsRequestsCountFromZero) {
    RtmptTunnel t("127.0.0.1", 8080, "");
    std::string open = t.bytesOf(t.openRequest());
    EXPECT_EQ(requestLine(open), "POST /open/1 HTTP/1.1");
    EXPECT_NE(open.find("\r\nHost: 127.0.0.1:8080\r\n"), std::string::npos);
    EXPECT_NE(open.find("\r\nContent-Type: application/x-vtx\r\n"), std::string::npos);
    // The explicit length of 5 keeps the NUL in the expected string: the head's blank line is
    // followed by a body of one zero byte.
    EXPECT_EQ(open.substr(open.size() - 5), std::string("\r\n\r\n\0", 5));
    // The lower-case name and the three blanks before the 4 are deliberate: the header must be
    // found whatever its case, and its number read past leading blanks.
    ASSERT_EQ(feedAll(t, response("abc123\n", "x-rtmpt-max-pipelined-requests:   4\r\n")), RtmptTunnel::Response::Done);
    ASSERT_TRUE(t.acceptSession());
    EXPECT_EQ(t.session(), "abc123");
    EXPECT_EQ(t.pipelineLimit(), 4u);
    const uint8_t bytes[] = {1, 2, 3};
    std::string send = t.bytesOf(t.requestPath("send", bytes, 3));
    EXPECT_EQ(requestLine(send), "POST /send/abc123/0 HTTP/1.1");
    EXPECT_EQ(send.substr(send.size() - 3), "\x01\x02\x03");
    // The same payload again gets number 1. The number counts requests, whatever their command:
    // send 0, send 1, idle 2, close 3.
    EXPECT_EQ(requestLine(t.bytesOf(t.requestPath("send", bytes, 3))), "POST /send/abc123/1 HTTP/1.1");
    std::string idle = t.bytesOf(t.requestPath("idle", nullptr, 0));
    EXPECT_EQ(requestLine(idle), "POST /idle/abc123/2 HTTP/1.1");
    // No payload was given, yet the length is 1: an idle request still carries one byte.
    EXPECT_NE(idle.find("Content-Length: 1\r\n"), std::string::npos);
    EXPECT_EQ(requestLine(t.bytesOf(t.requestPath("close", nullptr, 0))), "POST /close/abc123/3 HTTP/1.1");
    // Building the close request is enough to end the session; no response to it has been fed.
    EXPECT_FALSE(t.open());
}

// A response an HTTP connection read whole: only a 200 within the body
// bound, of the length its Content-Length says (none: any), is taken.
TEST(RtmptTunnel, AWholeResponseFromAnHttpConnection) {
    struct Case {
        const char* name;
        int32_t status;
        std::string headers;
        size_t bodySize;
        RtmptTunnel::Response expected;
    };
    const Case cases[] = {
        {"a 200 with its length", 200, "Content-Type: application/x-vtx\r\nContent-Length: 7\r\n", 7,
         RtmptTunnel::Response::Done},
        {"a 200 without a length", 200, "Content-Type: application/x-vtx\r\n", 7, RtmptTunnel::Response::Done},
        {"a body shorter than its length", 200, "Content-Length: 9\r\n", 7, RtmptTunnel::Response::Failed},
        {"a refusal", 404, "Content-Length: 7\r\n", 7, RtmptTunnel::Response::Failed},
        {"a body beyond the bound", 200, "", RtmptTunnel::kMaxBody + 1, RtmptTunnel::Response::Failed},
    };
    for (const Case& c : cases) {
        RtmptTunnel t("h", 80, "");
        // The filler gives the body its size, and the first seven bytes then become a valid
        // session line. Each size in the table must therefore be at least 7.
        std::vector<uint8_t> body(c.bodySize, 'a');
        std::copy_n("abc123\n", 7, body.begin());
        EXPECT_EQ(t.acceptResponse(c.status, c.headers, body), c.expected) << c.name;
        // A failed response must not leave a session behind, even though its body begins with a
        // well-formed id.
        EXPECT_EQ(t.acceptSession(), c.expected == RtmptTunnel::Response::Done && c.bodySize == 7) << c.name;
    }
    // The pipelining header must also be read when the headers arrive as a separate text and not
    // within a fed response.
    RtmptTunnel t("h", 80, "");
    std::vector<uint8_t> id = {'s', '1', '\n'};
    ASSERT_EQ(t.acceptResponse(200, "X-RTMPT-Max-Pipelined-Requests: 8\r\n", id), RtmptTunnel::Response::Done);
    EXPECT_EQ(t.pipelineLimit(), 8u);
}

// A value of 0 is no error: the response is still Done, and the limit stays at 1 so that one
// request can be under way.
TEST(RtmptTunnel, APipeliningValueOf0KeepsOne) {
    RtmptTunnel t("h", 80, "");
    ASSERT_EQ(feedAll(t, response("s\n", "X-RTMPT-Max-Pipelined-Requests: 0\r\n")), RtmptTunnel::Response::Done);
    EXPECT_EQ(t.pipelineLimit(), 1u);
}

// The accepted bytes fit (byte - 1) * 16 milliseconds: 1 gives 0, 3 gives 32, 9 gives 128 and 33
// gives 512. The even bytes 2 and 0 are refused.
TEST(RtmptTunnel, ThePollByteSetsTheIntervalAndAnEvenOneFails) {
    struct Case {
        uint8_t byte;
        bool ok;
        uint32_t ms;
    };
    for (Case c : {Case{1, true, 0}, Case{3, true, 32}, Case{9, true, 128}, Case{33, true, 512}, Case{2, false, 0},
                   Case{0, false, 0}}) {
        RtmptTunnel t("h", 80, "");
        // Built with a count of 1 so that byte 0 becomes a real NUL in the body. Reading the
        // response succeeds for even bytes as well; only acceptPollByte turns them down.
        ASSERT_EQ(feedAll(t, response(std::string(1, char(c.byte)) + "xyz")), RtmptTunnel::Response::Done);
        EXPECT_EQ(t.acceptPollByte(), c.ok) << int(c.byte);
        if (c.ok) {
            EXPECT_EQ(t.pollIntervalMs(), c.ms) << int(c.byte);
        }
    }
}

// The id becomes a segment of later request paths, as in /send/abc123/0, so a '/', '?' or blank in
// it would change the request line. 32 characters pass and 33 do not. A CR is dropped just before
// the line feed but refused inside the id.
TEST(RtmptTunnel, OnlyLettersAndDigitsMakeASessionId) {
    struct Case {
        std::string body;
        bool ok;
    };
    Case cases[] = {
        {"abc123\n", true},
        {"ABCdef0123456789abcdef0123456789\n", true},
        {"abc123\r\n", true},
        {"ABCdef0123456789abcdef01234567890\n", false},  // 33
        {"\n", false},
        {"abc", false},  // no line feed
        {"ab/c\n", false},
        {"ab c\n", false},
        {"a?b\n", false},
        {"a\rb\n", false},
        {"../x\n", false},
    };
    for (const Case& c : cases) {
        RtmptTunnel t("h", 80, "");
        // Even a bad id comes in a well-formed response, so a failure below is due to the id check
        // alone.
        ASSERT_EQ(feedAll(t, response(c.body)), RtmptTunnel::Response::Done);
        EXPECT_EQ(t.acceptSession(), c.ok) << c.body;
        EXPECT_EQ(t.open(), c.ok) << c.body;
    }
}

TEST(RtmptTunnel, ResponsesTheTunnelRefuses) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each entry has one flaw. A fed response needs a Content-Length, while acceptResponse above
    // takes a 200 without one. The oversized length must fail on the head alone, as no body byte
    // follows it. The last entry runs past kMaxHead without the blank line that would end the
    // head.
    Case cases[] = {
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"},
        {"no length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc"},
        {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\n"},
        {"a body over the limit", "HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\n"},
        {"no HTTP", "SSH-2.0-x\r\n\r\n"},
        {"a head without end", "HTTP/1.1 200 OK\r\nX: " + std::string(RtmptTunnel::kMaxHead, 'a')},
    };
    for (const Case& c : cases) {
        RtmptTunnel t("h", 80, "");
        EXPECT_EQ(feedAll(t, c.bytes), RtmptTunnel::Response::Failed) << c.name;
    }
}

TEST(RtmptTunnel, AResponseCutAnywhereIsReadWhole) {
    // Two responses back to back on one tunnel: the byte after the first body must start a new
    // head.
    std::string r = response(std::string("\x05", 1) + "payload") + response("\x03");
    RtmptTunnel t("h", 80, "");
    std::vector<std::string> bodies;
    for (char c : r) {
        size_t used = 0;
        uint8_t b = uint8_t(c);
        // The body is copied as soon as its response is Done, before the next byte begins another.
        // It still includes the poll byte, as the expected strings show.
        if (t.feed(&b, 1, &used) == RtmptTunnel::Response::Done)
            bodies.emplace_back(t.body().begin(), t.body().end());
        // Each single byte must be consumed, the last one of a response included.
        ASSERT_EQ(used, 1u);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"\x05payload", "\x03"}));
}

}  // namespace
}  // namespace tuvo
