// RTMFP datagrams from outside: two endpoints of the library (an initiator
// A and a responder B) on an in-memory network and a virtual clock, which
// open a session and a flow with the real handshake; then the input's
// records, each one datagram:
//   kind 0  the bytes as they are, to B from A's address
//   kind 1  a startup packet (the plain text: flags, timestamps, chunks),
//           sealed with the startup key, to B from a stranger's address
//           (hellos, keyings, cookie changes, redirects)
//   kind 2  the same to A, from B's address
//   kind 3  a session packet sealed with A's keys for its session with B,
//           to B (user data of new and known flows, acknowledgements,
//           exceptions, pings, buffer probes, close requests)
//   kind 4  the same with B's keys, to A
// Each record: kind (low 3 bits; bits 3-7: how much the clock moves
// after it, in 16 ms steps), a 16-bit big-endian length, the bytes. After
// every record both endpoints send and receive until the network is quiet
// and their alarms run. Besides memory safety, termination and no
// undefined arithmetic: every message a flow delivers fits the flow's
// buffer. The pair serves many inputs and is rebuilt when its session is
// gone (and every kInputsPerPair inputs).
#include <netinet/in.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "player/net/rtmfp/RtmfpCryptoAdapter.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpPacket.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

constexpr int kInputsPerPair = 2000;
constexpr const char* kHostname = "peer.test";

RtmfpSocketAddress addressOf(const char* host, uint16_t port) {
    RtmfpSocketAddress a;
    RtmfpSocketAddress::parse(host, port, a);
    return a;
}

struct Datagram {
    RtmfpSocketAddress from, to;
    RtmfpBytes bytes;
};

class Network;

class Endpoint final : public RtmfpHostInterface, public RtmfpFlowHandler {
public:
    Endpoint(Network& network, const RtmfpSocketAddress& own);
    uint64_t now() override;
    void wantsToSend(uint32_t) override { wantsSend = true; }
    void sendDatagram(std::span<const uint8_t> datagram, const RtmfpSocketAddress& to, uint32_t) override;
    void onIncomingFlow(RtmfpRecvFlow& flow) override {
        if (flow.accept(kBuffer))
            flows.push_back(flow.shared_from_this());
    }
    void onFlowData(RtmfpRecvFlow&, std::span<const uint8_t> message, uint64_t, uint32_t) override {
        check(message.size() <= kBuffer);
    }

    static constexpr uint32_t kBuffer = 65536;
    Network& network;
    RtmfpSocketAddress address;
    std::unique_ptr<RtmfpCryptoAdapter> crypto;
    std::unique_ptr<RtmfpInstance> instance;
    int interfaceId = 0;
    bool wantsSend = false;
    std::vector<std::shared_ptr<RtmfpRecvFlow>> flows;
};

class Network {
public:
    uint64_t clock = 10000000;
    std::deque<Datagram> inFlight;
    std::vector<Endpoint*> endpoints;

    // Runs work, alarms and sends, and delivers what was sent, until
    // nothing happens (bounded).
    void settle() {
        for (int round = 0; round < 200; ++round) {
            bool progress = false;
            for (Endpoint* e : endpoints) {
                for (int n = 0; n < 1000 && e->instance->runWork(); ++n)
                    progress = true;
                if (e->instance->enableAlarms() == 0 && e->instance->runAlarms() > 0)
                    progress = true;
                for (int n = 0; n < 1000 && e->wantsSend; ++n) {
                    e->wantsSend = false;
                    while (e->instance->onInterfaceWritable(e->interfaceId))
                        progress = true;
                }
            }
            for (size_t n = inFlight.size(); n > 0; --n) {
                Datagram d = std::move(inFlight.front());
                inFlight.pop_front();
                progress = true;
                for (Endpoint* e : endpoints)
                    if (e->address == d.to)
                        e->instance->onPacket(d.bytes, d.from, e->interfaceId);
            }
            if (!progress)
                return;
        }
    }
    void advance(uint64_t ms) {
        uint64_t end = clock + ms;
        while (clock < end) {
            uint64_t wait = 5000;
            for (Endpoint* e : endpoints)
                wait = std::min(wait, e->instance->enableAlarms());
            clock = std::min(end, clock + std::max<uint64_t>(wait, 1));
            settle();
        }
    }
};

Endpoint::Endpoint(Network& net, const RtmfpSocketAddress& own) : network(net), address(own) {
    RtmfpIdentityOptions identity;
    identity.hostname = kHostname;
    crypto = RtmfpCryptoAdapter::create(identity);
    instance = RtmfpInstance::create(*this, *this, *crypto);
    interfaceId = instance->addInterface(1);
    network.endpoints.push_back(this);
}

uint64_t Endpoint::now() { return network.clock; }

void Endpoint::sendDatagram(std::span<const uint8_t> datagram, const RtmfpSocketAddress& to, uint32_t) {
    // What the network holds at once is bounded, as a link's queue is.
    if (network.inFlight.size() < 4096)
        network.inFlight.push_back({address, to, RtmfpBytes(datagram.begin(), datagram.end())});
}

// A and B with an open session and a flow from A to B.
struct Pair {
    Network network;
    Endpoint a{network, addressOf("10.0.0.1", 1935)};
    Endpoint b{network, addressOf("10.0.0.2", 1935)};
    std::shared_ptr<RtmfpSendFlow> flow;

    bool open() {
        if (!a.crypto || !b.crypto || !a.instance || !b.instance)
            return false;
        RtmfpFlowRequest request;
        request.addresses = {b.address};
        RtmfpEndpointDiscriminator anyone;
        anyone.requiredHostname = kHostname;
        request.discriminator = anyone.encode();
        request.metadata = {'f', 'u', 'z', 'z'};
        request.handler = &a;
        flow = a.instance->openFlow(request);
        if (!flow)
            return false;
        for (int i = 0; i < 50 && !(sessionOf(a) && sessionOf(b)); ++i)
            network.advance(20);
        // The flow's first message opens it at B.
        const uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
        flow->write(std::span<const uint8_t>(hello, sizeof hello));
        for (int i = 0; i < 50 && b.flows.empty(); ++i)
            network.advance(20);
        return sessionOf(a) && sessionOf(b) && !b.flows.empty();
    }
    static std::shared_ptr<RtmfpSession> sessionOf(const Endpoint& e) {
        for (const std::shared_ptr<RtmfpSession>& s : e.instance->sessions())
            if (s->isOpen() && s->crypto() && s->crypto()->keyed())
                return s;
        return nullptr;
    }
};

// Seals a packet's plain text and addresses it to a session id.
bool seal(RtmfpSessionCrypto& crypto, uint32_t receiver, std::span<const uint8_t> plain, RtmfpBytes& datagram) {
    RtmfpBytes body;
    if (!crypto.encrypt(plain, body))
        return false;
    datagram.assign(4, 0);
    datagram.insert(datagram.end(), body.begin(), body.end());
    rtmfpScrambleSessionId(datagram, receiver);
    return true;
}

class Harness {
public:
    void run(const uint8_t* data, size_t size) {
        if (!pair_ || inputs_ >= kInputsPerPair || !Pair::sessionOf(pair_->a) || !Pair::sessionOf(pair_->b)) {
            pair_ = std::make_unique<Pair>();
            inputs_ = 0;
            if (!pair_->open()) {
                pair_.reset();
                return;
            }
        }
        ++inputs_;
        Pair& p = *pair_;
        RtmfpSocketAddress stranger = addressOf("10.0.0.9", 4000);
        for (size_t at = 0; at + 3 <= size;) {
            uint8_t kind = data[at] & 7;
            uint64_t moveMs = uint64_t(data[at] >> 3) * 16;
            size_t length = std::min<size_t>(size_t(data[at + 1]) << 8 | data[at + 2], size - at - 3);
            std::span<const uint8_t> bytes(data + at + 3, length);
            at += 3 + length;
            std::shared_ptr<RtmfpSession> aToB = Pair::sessionOf(p.a), bToA = Pair::sessionOf(p.b);
            RtmfpBytes datagram;
            switch (kind) {
            case 0:
                p.b.instance->onPacket(bytes, p.a.address, p.b.interfaceId);
                break;
            case 1:
            case 2: {
                Endpoint& to = kind == 1 ? p.b : p.a;
                if (seal(to.crypto->defaultSessionCrypto(), 0, bytes, datagram))
                    to.instance->onPacket(datagram, kind == 1 ? stranger : p.b.address, to.interfaceId);
                break;
            }
            case 3:
                if (aToB && seal(*aToB->crypto(), aToB->farId(), bytes, datagram))
                    p.b.instance->onPacket(datagram, p.a.address, p.b.interfaceId);
                break;
            case 4:
                if (bToA && seal(*bToA->crypto(), bToA->farId(), bytes, datagram))
                    p.a.instance->onPacket(datagram, p.b.address, p.a.interfaceId);
                break;
            default:
                break;
            }
            // What the endpoints answer reaches the other (the stranger's
            // answers go nowhere).
            p.network.settle();
            if (moveMs)
                p.network.advance(moveMs);
        }
    }

private:
    std::unique_ptr<Pair> pair_;
    int inputs_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    harness.run(data, size);
    return 0;
}
