// The transfer's reading of response heads that servers send broken or in
// old forms, from a server on loopback that sends them byte for byte:
// libcurl parses the response, the transfer joins folded header lines and
// reports the head, the body and the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/player/CurlHttpTransfer.h"
#include "platform/linux/player/tests/RawHttpServer.h"

namespace tuvo {
namespace {

struct RecordingSink final : HttpTransferSink {
    int32_t status = -1;
    std::string headers;
    std::string body;
    std::string end;
    void onHead(int32_t s, std::string h, std::string, int64_t) override {
        status = s;
        headers = std::move(h);
    }
    void onBody(std::vector<uint8_t> bytes) override { body.append(bytes.begin(), bytes.end()); }
    void onRedirect(int32_t, std::string location) override { end = "redirect " + location; }
    void onEnd(bool ok) override { end = ok ? "ok" : "failed"; }
};

struct HeadCase {
    const char* name;
    const char* response;
    int32_t status;
    const char* headers;
    const char* body;
};

class CurlHttpTransferHeads : public ::testing::TestWithParam<HeadCase> {};

TEST_P(CurlHttpTransferHeads, AsTheTransferReportsThem) {
    const HeadCase& c = GetParam();
    testing::RawHttpServer server;
    ASSERT_NE(server.port(), 0);
    server.setResponse(c.response);
    HttpRequestSpec spec;
    spec.url = server.url("/raw");
    spec.idleTimeoutMs = 5000;
    RecordingSink sink;
    CurlHttpTransfer transfer(spec, &sink);
    transfer.run();
    EXPECT_EQ(sink.end, "ok");
    EXPECT_EQ(sink.status, c.status);
    EXPECT_EQ(sink.headers, c.headers);
    EXPECT_EQ(sink.body, c.body);
}

const HeadCase kHeads[] = {
    {"Plain", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", 200, "Content-Length: 2\r\n", "hi"},
    {"FoldedValue", "HTTP/1.1 200 OK\r\nX-Note: one\r\n  two\r\nContent-Length: 2\r\n\r\nhi", 200,
     "X-Note: one two\r\nContent-Length: 2\r\n", "hi"},
    // A continuation line of blanks alone continues nothing.
    {"FoldOfBlanksAlone", "HTTP/1.1 200 OK\r\nX-Note: one\r\n\t\r\nContent-Length: 2\r\n\r\nhi", 200,
     "X-Note: one\r\nContent-Length: 2\r\n", "hi"},
    {"InterimHeadForgotten", "HTTP/1.1 100 Continue\r\nX-Early: 1\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n",
     201, "Content-Length: 0\r\n", ""},
};

INSTANTIATE_TEST_SUITE_P(Raw, CurlHttpTransferHeads, ::testing::ValuesIn(kHeads),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tuvo
