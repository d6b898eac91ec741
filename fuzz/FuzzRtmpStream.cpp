// What an RTMP server sends, as the client's two readers take it: the
// chunk reader (handshake, chunk headers of every format, chunk sizes,
// aborts, control messages) over the input cut in batches of the size the
// first byte gives, and the HTTP tunnel's response reader over the same
// bytes. Besides memory safety and termination: no message is longer than
// the reader's limit, the messages never hold more payload than the input,
// a failed reader stays failed, and a session id the tunnel takes is 1 to
// 32 letters and digits.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "player/net/transport/rtmp/RtmpChunkReader.h"
#include "player/net/transport/tunnel/RtmptTunnel.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

class Events final : public RtmpReaderEvents {
public:
    void serverVersion(uint8_t v) override { check(v <= 3); }
    void serverBlock(const uint8_t*, uint32_t) override {}
    void acknowledgementDue(uint32_t) override {}
    void acknowledgementReceived(uint32_t) override {}
    void peerBandwidthReceived(uint32_t, uint8_t) override {}
    void userControlReceived(const MediaMessage& m) override { check(m.length() >= 2); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    size_t batch = size_t(data[0]) + 1;
    const uint8_t* bytes = data + 1;
    size_t count = size - 1;

    Events events;
    RtmpChunkReader reader(&events);
    std::vector<std::unique_ptr<MediaMessage>> out;
    uint64_t payload = 0;
    bool failed = false;
    for (size_t at = 0; at < count; at += batch) {
        bool ok = reader.feed(bytes + at, std::min(batch, count - at), uint32_t(at), out);
        check(!failed || !ok);
        failed = !ok;
        reader.acknowledgeIfDue(1);
        for (const auto& m : out) {
            check(m->length() <= RtmpLimits::kMaxMessageLength);
            payload += m->length();
        }
        out.clear();
    }
    check(payload <= count);

    RtmptTunnel tunnel("127.0.0.1", 80, "");
    for (size_t at = 0; at < count;) {
        size_t used = 0;
        RtmptTunnel::Response r = tunnel.feed(bytes + at, std::min(batch, count - at), &used);
        check(used <= std::min(batch, count - at));
        if (r == RtmptTunnel::Response::Failed)
            break;
        if (r == RtmptTunnel::Response::Done) {
            check(tunnel.body().size() <= count);
            if (!tunnel.open() && tunnel.acceptSession()) {
                check(!tunnel.session().empty() && tunnel.session().size() <= 32);
                for (char c : tunnel.session())
                    check((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
            } else if (tunnel.open()) {
                tunnel.acceptPollByte();
            }
        }
        if (used == 0)
            break;
        at += used;
    }
    return 0;
}
