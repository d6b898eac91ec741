// An RTMFP media server for the tests, built on the protocol library of the
// tree (its network host on loopback UDP): it takes the NetConnection's
// flow, answers connect, calls and createStream on a return flow, answers
// play and publish of its streams with status messages and relays what a
// publisher sends to the players of that name, and introduces peers: a
// hello for a peer id that is not its own goes, as a forwarded hello, to
// the client with that id, which answers the initiator directly. A client
// that opens a group's server channel ("GC", its join naming the group id)
// is told the peer ids of the group's earlier members.
//
// The server's handler runs on its network thread; the log is shared under
// a lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpGroupStreamCodec.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpNetworkHost.h"
#include "player/net/rtmfp/RtmfpPacket.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"
#include "player/net/rtmfp/RtmfpStreamMetadata.h"

namespace tuvo::testing {

// The script of the group tests' members: member(i) connects ncs[i] to the
// url and, once connected, joins groups[i] to the specifier in `text`; the
// group's events go to onGroup(i, group, info), the join's outcome on the
// connection (NetGroup.Connect.*) to onJoin(i, info). The test's script
// declares ncs, groups, text and the two functions.
inline std::string groupMemberScript(const std::string& url) {
    return "function member(i:int):void {\n"
           "  var nc:NetConnection = new NetConnection();\n"
           "  ncs[i] = nc;\n"
           "  nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "    if (e.info.code == 'NetConnection.Connect.Success') {\n"
           "      var g:NetGroup = new NetGroup(nc, text);\n"
           "      groups[i] = g;\n"
           "      g.addEventListener('netStatus', function(e2:NetStatusEvent):void { onGroup(i, g, e2.info); });\n"
           "    } else if (e.info.code.indexOf('NetGroup.Connect.') == 0) {\n"
           "      onJoin(i, e.info);\n"
           "    }\n"
           "  });\n"
           "  nc.connect('" +
           url + "');\n}\n";
}

// The little of AMF0 the server reads and writes (and AMF3 strings behind
// the switch marker, as an encoding-3 client writes its arguments).
struct MiniAmf {
    const uint8_t* p;
    const uint8_t* end;
    bool failed = false;

    bool need(size_t n) {
        if (size_t(end - p) < n)
            failed = true;
        return !failed;
    }
    uint16_t u16() { return need(2) ? (p += 2, uint16_t(p[-2] << 8 | p[-1])) : 0; }
    uint32_t u32() {
        if (!need(4))
            return 0;
        p += 4;
        return uint32_t(p[-4]) << 24 | uint32_t(p[-3]) << 16 | uint32_t(p[-2]) << 8 | p[-1];
    }
    std::string text(size_t n) {
        if (!need(n))
            return {};
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        return s;
    }
    double number() {
        if (!need(8))
            return 0;
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = bits << 8 | *p++;
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    // One value as text (numbers without a fraction as integers, objects
    // as {a:1,b:x}); an object's members also go to `members`.
    std::string value(std::map<std::string, std::string>* members = nullptr) {
        if (!need(1))
            return {};
        uint8_t marker = *p++;
        switch (marker) {
        case 0: {
            double d = number();
            return d == double(int64_t(d)) ? std::to_string(int64_t(d)) : std::to_string(d);
        }
        case 1:
            return need(1) && *p++ ? "true" : "false";
        case 2:
            return text(u16());
        case 5:
            return "null";
        case 6:
            return "undefined";
        case 8:
            u32();
            [[fallthrough]];
        case 3: {
            std::string out = "{";
            for (int i = 0; i < 64 && !failed; ++i) {
                std::string key = text(u16());
                if (key.empty() && need(1) && *p == 9) {
                    ++p;
                    break;
                }
                std::string v = value();
                if (members)
                    (*members)[key] = v;
                out += (out.size() > 1 ? "," : "") + key + ":" + v;
            }
            return out + "}";
        }
        case 0x11: {
            // AMF3: only strings (marker 6, a U29 length with the low bit set).
            if (!need(2) || *p++ != 6)
                return failed = true, "";
            uint32_t v = 0;
            for (int i = 0; i < 4 && need(1); ++i) {
                uint8_t b = *p++;
                if (i == 3) {
                    v = v << 8 | b;
                    break;
                }
                v = v << 7 | (b & 0x7f);
                if (!(b & 0x80))
                    break;
            }
            return text(v >> 1);
        }
        default:
            failed = true;
            return {};
        }
    }

    static void putString(std::vector<uint8_t>& out, const std::string& s) {
        out.push_back(2);
        out.push_back(uint8_t(s.size() >> 8));
        out.push_back(uint8_t(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    static void putNumber(std::vector<uint8_t>& out, double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        out.push_back(0);
        for (int i = 7; i >= 0; --i)
            out.push_back(uint8_t(bits >> (8 * i)));
    }
    // An object of string members, and numbers for the names in `numbers`.
    static void putObject(std::vector<uint8_t>& out, const std::vector<std::pair<std::string, std::string>>& members,
                          const std::map<std::string, double>& numbers = {}) {
        out.push_back(3);
        auto key = [&](const std::string& k) {
            out.push_back(uint8_t(k.size() >> 8));
            out.push_back(uint8_t(k.size()));
            out.insert(out.end(), k.begin(), k.end());
        };
        for (auto& [k, v] : members) {
            key(k);
            putString(out, v);
        }
        for (auto& [k, v] : numbers) {
            key(k);
            putNumber(out, v);
        }
        out.insert(out.end(), {0, 0, 9});
    }
};

class RtmfpTestServer : public RtmfpFlowHandler {
public:
    // mode "reject": every connect is refused; "sync": a play gets its data
    // on two flows lined up by a Stream Sync (the second flow's part comes
    // later but must be delivered first); "lossy": a play gets sound and
    // pictures from the server on flows of their own, some pictures lost
    // (lossyMedia); "feed": a group joiner is fed a multicast stream by the
    // server (feedStream); "silent": a connect is never answered.
    explicit RtmfpTestServer(std::string mode = "") : mode_(std::move(mode)) {
        RtmfpNetworkHost::Options options;
        options.threadName = "test server";
        options.ipv6 = false;
        // A server's certificate accepts ancillary data: clients ask for it
        // by the URI they connect to.
        options.identity.ephemeralOnly = true;
        host_ = RtmfpNetworkHost::start(*this, options);
    }
    ~RtmfpTestServer() override {
        if (host_)
            host_->stop(500);
        host_.reset();
    }

    int port() const { return host_ ? host_->loopbackAddressV4().port() : 0; }
    std::string url(const std::string& app) const { return "rtmfp://127.0.0.1:" + std::to_string(port()) + "/" + app; }
    std::string peerId() const { return host_ ? host_->nearId() : ""; }
    std::vector<std::string> log() {
        std::lock_guard<std::mutex> hold(lock_);
        return log_;
    }
    // Waits (bounded) until a log line starts with the text.
    bool waitForLog(const std::string& start, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, limit, [&] {
            for (const std::string& l : log_)
                if (l.rfind(start, 0) == 0)
                    return true;
            return false;
        });
    }

    // Closes every session in order, as a server that goes away does.
    void closeSessions() {
        if (host_)
            host_->runOnNetworkThread([](RtmfpInstance& instance) {
                for (auto& session : instance.sessions())
                    session->close(RtmfpCloseReason::Orderly);
            });
    }

    // How many of its sessions are open; -1 when the network thread did not
    // answer within a few seconds.
    int openSessions() {
        auto answer = std::make_shared<std::promise<int>>();
        std::future<int> counted = answer->get_future();
        if (!host_ || !host_->runOnNetworkThread([answer](RtmfpInstance& instance) {
                int open = 0;
                for (auto& session : instance.sessions())
                    open += session->isOpen() ? 1 : 0;
                answer->set_value(open);
            }))
            return -1;
        return counted.wait_for(std::chrono::seconds(5)) == std::future_status::ready ? counted.get() : -1;
    }
    // Waits (bounded) until no session is open any more.
    bool waitForNoSessions(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (openSessions() != 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // ---- the network thread ----
    void onIncomingFlow(RtmfpRecvFlow& flow) override {
        auto metadata = RtmfpFlowMetadata::decode(flow.metadata());
        if (metadata && (metadata->kind == RtmfpFlowMetadata::kGroupChannel ||
                         metadata->kind == RtmfpFlowMetadata::kGroupFetch)) {
            if (flow.accept())
                flows_.push_back(flow.shared_from_this());
            return;
        }
        if (!metadata || metadata->kind != RtmfpFlowMetadata::kStream || !metadata->hasStreamId)
            return;
        if (flow.accept())
            flows_.push_back(flow.shared_from_this());
    }

    void onFlowData(RtmfpRecvFlow& flow, std::span<const uint8_t> bytes, uint64_t, uint32_t) override {
        auto metadata = RtmfpFlowMetadata::decode(flow.metadata());
        if (metadata && metadata->kind == RtmfpFlowMetadata::kGroupChannel) {
            groupJoin(flow, bytes);
            return;
        }
        if (metadata && metadata->kind == RtmfpFlowMetadata::kGroupFetch) {
            fedControl(bytes);
            return;
        }
        auto message = RtmfpFlowMessage::decode(bytes);
        if (!metadata || !message)
            return;
        uint32_t stream = uint32_t(metadata->number);
        if (message->type == 20 || message->type == 17) {
            std::span<const uint8_t> p = message->payload;
            if (message->type == 17 && !p.empty())
                p = p.subspan(1);
            command(flow, stream, p);
            return;
        }
        // A client's Stream Sync: its id and count, and the flow it came on.
        if (message->type == 4 && message->payload.size() >= 10 && message->payload[0] == 0 &&
            message->payload[1] == 0x22) {
            const uint8_t* p = message->payload.data();
            auto be32 = [](const uint8_t* q) { return uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3]; };
            record("sync " + std::to_string(be32(p + 2)) + " " + std::to_string(be32(p + 6)) + " flow " +
                   std::to_string(flow.flowId()) + " at " + std::to_string(message->timestamp));
            return;
        }
        // Media and data of a published stream go to its players.
        if (message->type == 8 || message->type == 9 || message->type == 18 || message->type == 15) {
            auto name = published_.find(key(flow, stream));
            if (name == published_.end())
                return;
            record("media " + std::to_string(message->type) + " " + std::to_string(message->payload.size()));
            for (auto& [player, playerStream] : players_[name->second])
                send(*player, playerStream, message->type, message->timestamp,
                     {message->payload.begin(), message->payload.end()});
        }
    }

    void onUnmatchedHello(std::span<const uint8_t> discriminator, std::span<const uint8_t> tag,
                          const RtmfpSocketAddress& from, int) override {
        // A hello for one of our clients: forwarded to it with the
        // initiator's address, so the client answers the initiator itself.
        RtmfpEndpointDiscriminator wanted;
        RtmfpInstance* instance = instance_;
        if (!instance || !wanted.parse(discriminator) || !wanted.peerId)
            return;
        if (instance->introduce(discriminator, tag, from))
            record("introduced " + rtmfpHex(*wanted.peerId).substr(0, 8));
    }

private:
    using StreamKey = std::pair<const RtmfpSession*, uint32_t>;

    // A group's server channel: the join (0x01, option 0x15 the group id)
    // is answered on a channel of ours with each earlier member that is
    // still connected (type 11, then its peer id), and the client becomes a
    // member.
    void groupJoin(RtmfpRecvFlow& flow, std::span<const uint8_t> bytes) {
        auto session = flow.session();
        if (bytes.size() < 2 || bytes[0] != 0x01 || !session || !session->farCertificate())
            return;
        std::string group;
        RtmfpOptionReader options(bytes.subspan(1));
        RtmfpOptionReader::Option option;
        while (options.next(option) && !option.empty)
            if (option.type == 0x15)
                group = rtmfpHex(option.value);
        if (group.empty())
            return;
        RtmfpFlowRequest request;
        RtmfpFlowMetadata channel;
        channel.kind = RtmfpFlowMetadata::kGroupChannel;
        channel.encode(request.metadata);
        auto answer = flow.instance().openReturnFlow(flow, request);
        auto& members = groups_[group];
        size_t told = 0;
        for (auto& [peerId, weak] : members) {
            auto other = weak.lock();
            if (!answer || !other || !other->isOpen() || other == session)
                continue;
            RtmfpBytes message;
            appendRtmfpVlu(message, 11);
            message.insert(message.end(), peerId.begin(), peerId.end());
            answer->write(message);
            ++told;
        }
        if (answer)
            groupChannels_.push_back(answer);
        members.emplace_back(session->farCertificate()->peerId(), session);
        record("group " + group.substr(0, 8) + " told " + std::to_string(told));
        if (mode_ == "feed")
            feedStream(flow);
    }

public:
    // What "feed" sends: fragments 1 to kFedFragments of a stream named
    // "fed", 100 ms apart, each one message onNumber(its number); of
    // fragment kFedWithheld only that the server has it goes, and the
    // fragment itself when the member asks for it, followed by an ask for
    // the member's report. Fragment 2 comes once more after the last.
    static constexpr uint64_t kFedFragments = 8, kFedWithheld = 5;

private:
    // Mode "feed": a data flow ("FD") in answer to the member's group
    // channel announces the stream and carries its fragments; the member's
    // control flow ("FC") is logged: "fc request N", "fc give back N", and
    // "fc report" with its options as type=value.
    void feedStream(RtmfpRecvFlow& channel) {
        RtmfpFlowRequest request;
        RtmfpFlowMetadata data;
        data.kind = RtmfpFlowMetadata::kGroupData;
        data.encode(request.metadata);
        auto fed = channel.instance().openReturnFlow(channel, request);
        if (!fed)
            return;
        extraFlows_.push_back(fed);
        RtmfpStreamAnnouncement announcement;
        announcement.metadata = RtmfpBytes{'f', 'e', 'd'};
        announcement.key.assign(32, 0x5a);
        fed->write(announcement.encode());
        auto fragment = [](uint64_t number) {
            std::vector<uint8_t> body;
            MiniAmf::putString(body, "onNumber");
            MiniAmf::putNumber(body, double(number));
            RtmfpBytes message, out;
            RtmfpFlowMessage{18, uint32_t(number * 100), body}.encode(message);
            appendRtmfpVlu(out, 0x20);
            encodeRtmfpStreamFragment(out, 0x20, number, 0, message);
            return out;
        };
        fedFlow_ = fed;
        fedFragment_ = fragment(kFedWithheld);
        for (uint64_t n = 1; n <= kFedFragments; ++n)
            alarms_.push_back(channel.instance().addAlarm(100 * n, 0, [=, this](RtmfpAlarm&) {
                if (n != kFedWithheld) {
                    fed->write(fragment(n));
                    // One the member played already comes again.
                    if (n == kFedFragments)
                        fed->write(fragment(2));
                } else {
                    RtmfpBytes has;
                    appendRtmfpVlu(has, 0x22);
                    appendRtmfpVlu(has, n);
                    fed->write(has);
                }
                record("fed " + std::to_string(n));
            }));
    }
    void fedControl(std::span<const uint8_t> bytes) {
        RtmfpByteReader reader(bytes);
        uint64_t type = 0, number = 0;
        if (!reader.vlu(type))
            return;
        if (type == 0x2b && reader.vlu(number)) {
            record("fc request " + std::to_string(number));
            if (number == kFedWithheld && fedFlow_) {
                fedFlow_->write(fedFragment_);
                // Now that the member has them all, it is asked for its
                // figures.
                fedFlow_->write(RtmfpBytes{0x25});
            }
        } else if (type == 0x2d && reader.vlu(number)) {
            record("fc give back " + std::to_string(number));
        } else if (type == 0x25) {
            std::string line = "fc report";
            RtmfpOptionReader options(reader.rest());
            RtmfpOptionReader::Option option;
            while (options.next(option) && !option.empty) {
                RtmfpByteReader value(option.value);
                uint64_t v = 0;
                value.vlu(v);
                line += " " + std::to_string(option.type) + "=" + std::to_string(v);
            }
            record(line);
        }
    }

    StreamKey key(RtmfpRecvFlow& flow, uint32_t stream) { return {flow.session().get(), stream}; }

    void record(const std::string& line) {
        std::lock_guard<std::mutex> hold(lock_);
        log_.push_back(line);
        changed_.notify_all();
    }

    // The return flow that answers a client's flow (one per flow).
    RtmfpSendFlow* replyFlow(RtmfpRecvFlow& flow, uint32_t stream) {
        auto it = replies_.find(&flow);
        if (it != replies_.end())
            return it->second.get();
        instance_ = &flow.instance();
        auto reply = streamFlow(flow, stream);
        if (!reply)
            return nullptr;
        return (replies_[&flow] = reply).get();
    }

    // A new flow of ours for a stream, in return to the client's flow.
    std::shared_ptr<RtmfpSendFlow> streamFlow(RtmfpRecvFlow& flow, uint32_t stream) {
        RtmfpFlowRequest request;
        RtmfpFlowMetadata metadata;
        metadata.hasStreamId = true;
        metadata.number = stream;
        metadata.encode(request.metadata);
        request.handler = this;
        return flow.instance().openReturnFlow(flow, request);
    }

    void send(RtmfpRecvFlow& flow, uint32_t stream, uint8_t type, uint32_t timestamp, const std::vector<uint8_t>& body) {
        RtmfpSendFlow* reply = replyFlow(flow, stream);
        if (!reply)
            return;
        RtmfpBytes framed;
        RtmfpFlowMessage{type, timestamp, body}.encode(framed);
        reply->write(framed);
    }

    void answer(RtmfpRecvFlow& flow, uint32_t stream, const std::string& name, double id,
                const std::vector<uint8_t>& rest, bool nullFirst = true) {
        std::vector<uint8_t> body;
        MiniAmf::putString(body, name);
        MiniAmf::putNumber(body, id);
        if (nullFirst)
            body.push_back(5);
        body.insert(body.end(), rest.begin(), rest.end());
        send(flow, stream, 20, 0, body);
    }

    void status(RtmfpRecvFlow& flow, uint32_t stream, const std::string& level, const std::string& code) {
        std::vector<uint8_t> info;
        MiniAmf::putObject(info, {{"level", level}, {"code", code}});
        answer(flow, stream, "onStatus", 0, info);
    }

    void command(RtmfpRecvFlow& flow, uint32_t stream, std::span<const uint8_t> payload) {
        instance_ = &flow.instance();
        MiniAmf r{payload.data(), payload.data() + payload.size()};
        std::string name = r.value();
        double id = 0;
        if (r.need(1) && *r.p == 0) {
            ++r.p;
            id = r.number();
        }
        std::map<std::string, std::string> object;
        std::string third = r.value(&object);
        const uint8_t* restStart = r.p;
        std::vector<std::string> args;
        for (int i = 0; i < 16 && !r.failed && r.p < r.end; ++i)
            args.push_back(r.value());
        std::vector<uint8_t> rest(restStart, r.end);
        std::string line = name + " " + std::to_string(int64_t(id)) + " stream=" + std::to_string(stream);
        for (const std::string& a : args)
            line += " " + a;
        if (name == "connect")
            line += " app=" + object["app"] + " encoding=" + object["objectEncoding"];
        record(line);
        if (name == "connect") {
            if (mode_ == "silent")
                return;
            if (mode_ == "reject") {
                std::vector<uint8_t> info;
                MiniAmf::putObject(info, {{"level", "error"}, {"code", "NetConnection.Connect.Rejected"}});
                answer(flow, stream, "_error", id, info);
                return;
            }
            std::vector<uint8_t> body;
            MiniAmf::putObject(body, {{"fmsVer", "test/1"}}, {{"capabilities", 31}});
            MiniAmf::putObject(body,
                               {{"level", "status"}, {"code", "NetConnection.Connect.Success"}, {"description", "welcome"}},
                               {{"objectEncoding", std::atof(object["objectEncoding"].c_str())}});
            answer(flow, stream, "_result", id, body, false);
            return;
        }
        if (name == "setPeerInfo")
            return;
        if (name == "moved") {
            // The server tells the client its address changed.
            status(flow, stream, "status", "NetConnection.AddressChange.Notify");
            return;
        }
        if (name == "echo") {
            answer(flow, stream, "_result", id, rest);
            return;
        }
        if (name == "createStream") {
            std::vector<uint8_t> body;
            MiniAmf::putNumber(body, nextStream_++);
            answer(flow, stream, "_result", id, body);
            return;
        }
        if (name == "play" && !args.empty()) {
            players_[args[0]].push_back({&flow, stream});
            status(flow, stream, "status", "NetStream.Play.Start");
            if (mode_ == "sync")
                syncedData(flow, stream);
            if (mode_ == "lossy")
                lossyMedia(flow, stream);
            return;
        }
        if (name == "publish" && !args.empty()) {
            published_[key(flow, stream)] = args[0];
            status(flow, stream, "status", "NetStream.Publish.Start");
            return;
        }
        if (name == "closeStream" || name == "deleteStream")
            return;
        if (id != 0) {
            std::vector<uint8_t> info;
            MiniAmf::putObject(info, {{"level", "error"}, {"code", "Test.Failed"}});
            answer(flow, stream, "_error", id, info);
        }
    }

    static std::vector<uint8_t> textMessage(const std::string& text) {
        std::vector<uint8_t> body;
        MiniAmf::putString(body, "onText");
        MiniAmf::putString(body, text);
        return body;
    }
    static std::vector<uint8_t> streamSync(uint32_t id, uint32_t count) {
        return {0, 0x22, uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id),
                uint8_t(count >> 24), uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count)};
    }
    // Flow A: a Stream Sync (id 7, two flows), then "second"; 300 ms later
    // flow B: "first", then its Stream Sync. Lined up, "first" comes first.
    void syncedData(RtmfpRecvFlow& flow, uint32_t stream) {
        send(flow, stream, 4, 0, streamSync(7, 2));
        send(flow, stream, 18, 0, textMessage("second"));
        auto other = streamFlow(flow, stream);
        if (!other)
            return;
        auto write = [other](uint8_t type, const std::vector<uint8_t>& body) {
            RtmfpBytes framed;
            RtmfpFlowMessage{type, 0, body}.encode(framed);
            other->write(framed);
        };
        alarms_.push_back(flow.instance().addAlarm(300, 0, [write](RtmfpAlarm&) {
            write(18, textMessage("first"));
            write(4, streamSync(7, 2));
        }));
        extraFlows_.push_back(other);
    }

public:
    // What "lossy" sends: batches of sound and pictures, 100 ms apart.
    static constexpr int32_t kLossyBatches = 10, kLossyPerBatch = 4;
    // Of each batch's pictures this one is lost.
    static constexpr int32_t kLossyDropped = 1;
    static constexpr size_t kLossySoundBytes = 883, kLossyPictureBytes = 2;

private:
    // Mode "lossy": the player's sound and pictures each on a flow of its
    // own, in batches; in each batch one picture is written with no time
    // to be sent, so its flow gives it up unsent (as it gives up a lost
    // datagram's fragment past its deadline) and tells the player it is
    // gone. The log notes each batch with the server's clock.
    void lossyMedia(RtmfpRecvFlow& flow, uint32_t stream) {
        auto open = [&]() {
            auto made = streamFlow(flow, stream);
            if (made)
                extraFlows_.push_back(made);
            return made;
        };
        std::shared_ptr<RtmfpSendFlow> sound = open(), pictures = open();
        if (!sound || !pictures)
            return;
        RtmfpInstance* instance = &flow.instance();
        for (int32_t batch = 0; batch < kLossyBatches; ++batch) {
            alarms_.push_back(instance->addAlarm(uint64_t(100 * batch), 0, [=, this](RtmfpAlarm&) {
                for (int32_t i = 0; i < kLossyPerBatch; ++i) {
                    uint32_t t = uint32_t((batch * kLossyPerBatch + i) * 25);
                    // 16-bit mono PCM at 44.1 kHz, silent; a video info frame.
                    std::vector<uint8_t> tone(kLossySoundBytes, 0), picture = {0x52, 0x00};
                    tone[0] = 0x3e;
                    RtmfpBytes framed;
                    RtmfpFlowMessage{8, t, tone}.encode(framed);
                    sound->write(framed);
                    framed.clear();
                    RtmfpFlowMessage{9, t, picture}.encode(framed);
                    MessageDeadlines none;
                    none.transmit = 0;
                    pictures->write(framed, i == kLossyDropped ? &none : nullptr);
                }
                record("batch " + std::to_string(batch) + " " + std::to_string(instance->now()));
            }));
        }
    }

    std::string mode_;
    std::vector<std::shared_ptr<RtmfpAlarm>> alarms_;
    std::vector<std::shared_ptr<RtmfpSendFlow>> extraFlows_;
    std::shared_ptr<RtmfpSendFlow> fedFlow_;
    RtmfpBytes fedFragment_;
    std::unique_ptr<RtmfpNetworkHost> host_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> log_;
    // Network thread.
    RtmfpInstance* instance_ = nullptr;
    // Network thread: the members of each group by group id.
    std::map<std::string, std::vector<std::pair<RtmfpDigest, std::weak_ptr<RtmfpSession>>>> groups_;
    std::vector<std::shared_ptr<RtmfpSendFlow>> groupChannels_;
    std::vector<std::shared_ptr<RtmfpRecvFlow>> flows_;
    std::map<RtmfpRecvFlow*, std::shared_ptr<RtmfpSendFlow>> replies_;
    std::map<StreamKey, std::string> published_;
    std::map<std::string, std::vector<std::pair<RtmfpRecvFlow*, uint32_t>>> players_;
    double nextStream_ = 1;
};

}  // namespace tuvo::testing
