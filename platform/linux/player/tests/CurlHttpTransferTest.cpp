// The transfer's reading of response heads that servers send broken or in
// old forms, from a server on loopback that sends them byte for byte:
// libcurl parses the response, the transfer joins folded header lines and
// reports the head, the body and the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/player/CurlHttpTransfer.h"
#include "platform/linux/player/tests/RawHttpServer.h"
#include "player/net/tests/HttpTestServer.h"
#include "tools/tests/TempDirectory.h"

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
    void onCertificateProblem(std::string message, std::string key) override {
        end = "certificate " + message;
        publicKey = std::move(key);
    }
    std::string publicKey;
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

// A self-signed certificate: the transfer ends on its problem with the pin
// of its key, which openssl's own digest of the certificate's key gives; a
// transfer that names that pin reads the page, one that names another pin
// fails without a certificate problem to accept.
TEST(CurlHttpTransferCertificates, ARefusedCertificateIsReportedWithItsKeysPin) {
    test::TempDirectory dir;
    std::string cert = dir.file("tls/cert.pem"), key = dir.file("tls/key.pem"), pin = dir.file("pin");
    ASSERT_TRUE(testing::makeSelfSignedCertificate(dir.file("tls")));
    ASSERT_EQ(std::system(("openssl x509 -in '" + cert + "' -pubkey -noout | openssl pkey -pubin -outform der | "
                           "openssl dgst -sha256 -binary | base64 > '" + pin + "'")
                              .c_str()),
              0);
    std::string digest;
    if (FILE* f = std::fopen(pin.c_str(), "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, f))
            digest = line;
        std::fclose(f);
    }
    while (!digest.empty() && (digest.back() == '\n' || digest.back() == '\r'))
        digest.pop_back();
    ASSERT_FALSE(digest.empty());
    testing::HttpTestServer server({"--tls", cert, key});
    ASSERT_GT(server.port(), 0);
    struct Case {
        const char* name;
        std::string accepted;
        const char* end;
    };
    const Case cases[] = {
        {"checked", "", "certificate SSL certificate problem: self-signed certificate"},
        {"accepted", "sha256//" + digest, "ok"},
        {"anotherKey", "sha256//" + std::string(digest.rbegin(), digest.rend()), "failed"},
    };
    for (const Case& c : cases) {
        HttpRequestSpec spec;
        spec.url = server.url("/text", "https");
        spec.idleTimeoutMs = 5000;
        spec.acceptedPublicKey = c.accepted;
        RecordingSink sink;
        CurlHttpTransfer transfer(spec, &sink);
        transfer.run();
        EXPECT_EQ(sink.end, c.end) << c.name;
        if (c.accepted.empty()) {
            EXPECT_EQ(sink.publicKey, "sha256//" + digest);
        }
        EXPECT_EQ(sink.body, c.accepted.empty() || sink.end != "ok" ? "" : "hello, stream") << c.name;
    }
}

}  // namespace
}  // namespace tuvo
