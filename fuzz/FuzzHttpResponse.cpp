// The HTTP response path over arbitrary bytes: a server on loopback answers
// one request with the input as the whole response (status lines, header
// blocks, bodies, chunks and trailers as the input has them) and closes;
// libcurl reads it for the transfer, whose head, body and end go to a sink
// that reads the headers as the URL stream's consumers do. Besides memory
// safety and termination: the transfer ends with exactly one of an end and
// a redirect, a redirect comes before any head and names a location, no
// body comes before the head, the body never holds more bytes than the
// input, and the head's status is one its status line can say.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/linux/player/CurlHttpTransfer.h"
#include "platform/linux/player/tests/RawHttpServer.h"
#include "player/net/url/HttpHeaderBlock.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

class CheckingSink final : public HttpTransferSink {
public:
    explicit CheckingSink(size_t inputSize) : inputSize_(inputSize) {}

    void onHead(int32_t status, std::string headers, std::string, int64_t expectedLength) override {
        check(!head_ && !ended_ && !redirected_ && body_ == 0);
        head_ = true;
        check(status >= 0 && status <= 999);
        check(expectedLength >= -1);
        HttpHeaderBlock block(headers.c_str(), HttpHeaderBlock::Mode::Copy);
        std::string value;
        block.getValues("Content-Type", value);
        block.getValues("Content-Length", value);
        if (auto names = block.headerNames())
            for (const std::string& name : *names)
                check(headers.find(name) != std::string::npos);
    }
    void onBody(std::vector<uint8_t> bytes) override {
        check(head_ && !ended_ && !redirected_);
        body_ += bytes.size();
        check(body_ <= inputSize_);
    }
    void onRedirect(int32_t status, std::string location) override {
        check(!head_ && !ended_ && !redirected_);
        check(status >= 300 && status <= 399 && !location.empty());
        redirected_ = true;
    }
    void onEnd(bool ok) override {
        check(!ended_ && !redirected_);
        check(!ok || head_);
        ended_ = true;
    }
    bool finished() const { return ended_ || redirected_; }

private:
    size_t inputSize_;
    size_t body_ = 0;
    bool head_ = false;
    bool ended_ = false;
    bool redirected_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static testing::RawHttpServer* server = new testing::RawHttpServer;
    check(server->port() != 0);
    server->setResponse(std::string(reinterpret_cast<const char*>(data), size));
    HttpRequestSpec spec;
    spec.url = server->url("/fuzz");
    spec.idleTimeoutMs = 3000;
    spec.cookies = (size & 1) != 0;
    CheckingSink sink(size);
    CurlHttpTransfer transfer(spec, &sink);
    transfer.run();
    check(sink.finished());
    return 0;
}
