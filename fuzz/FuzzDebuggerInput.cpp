// What a remote debugger sends a player: the input is the byte stream a
// debugger writes, cut into messages by the player's framer, then sent over
// a real connection on loopback to a player that plays a movie with source
// lines (its script runs every frame). The harness is that debugger: on its
// own thread it acknowledges every halt, and when the player stops (a
// breakpoint, a step, a break request) it sends the rest of the input,
// which the player then handles at the stop (variables, calls, watches,
// evaluations), and continues. Messages that end the connection
// (disconnect) are not sent; a stream the framer refuses is framed only.
// Besides memory safety, termination and no undefined arithmetic: every
// message sent is handled. One player serves many inputs (its heap is
// kept), so leaks are checked at exit only.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/debugger/DebugInQueue.h"
#include "player/debugger/DebuggerSocket.h"
#include "player/debugger/PlayerDebuggerAgent.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

constexpr uint32_t kOutBreakType = 16;
constexpr uint32_t kOutHaltedType = 25;
constexpr uint32_t kInContinueType = 15;
constexpr uint32_t kInAcknowledgeType = 23;
constexpr uint32_t kInDisconnectType = 13;
constexpr uint32_t kOutOptionType = 32;
constexpr uint32_t kInGetOptionType = 27;
constexpr const char* kMarker = "fuzz marker ";
constexpr int kInputsPerPlayer = 200;

const char kProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.Event;\n"
    "  public class Doc extends Sprite {\n"
    "    public var frames:int = 0;\n"
    "    public var named:Object = {a: 1, b: 'two', c: [3, 4], d: {e: null}};\n"
    "    private var list:Array = [];\n"
    "    public function Doc() {\n"
    "      addEventListener(Event.ENTER_FRAME, step);\n"
    "    }\n"
    "    public function step(e:Event):void {\n"
    "      var local:Number = frames * 1.5;\n"
    "      frames = frames + 1;\n"
    "      list.push(compute(local, 'x' + frames));\n"
    "      if (list.length > 4) list.shift();\n"
    "      try { if (frames % 3 == 0) throw new Error('every third frame'); }\n"
    "      catch (error:Error) { named.last = error.message; }\n"
    "    }\n"
    "    public function compute(n:Number, s:String):String {\n"
    "      var joined:String = s + ':' + n;\n"
    "      return joined;\n"
    "    }\n"
    "  }\n"
    "}\n";

const char kMovie[] = "movie width=40 height=30 rate=30 class=Doc\nframe\n";

uint32_t little32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::vector<uint8_t> frameOf(const std::vector<uint8_t>& message) {
    uint32_t length = uint32_t(message.size() - 4);
    std::vector<uint8_t> out = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    out.insert(out.end(), message.begin(), message.end());
    return out;
}

// The debugger's end of the connection, served on a thread of its own.
class Debugger {
public:
    Debugger() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener_, 4) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~Debugger() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    // The last marker the player answered (an option request named
    // "fuzz marker N", which it answers after what came before it).
    uint32_t markerSeen() const { return marker_.load(); }
    // Sends now.
    void send(const std::vector<uint8_t>& bytes) {
        std::lock_guard<std::mutex> hold(lock_);
        writeAll(bytes);
    }
    // Sends at the player's next stop (or when flushed).
    void sendAtStop(std::vector<uint8_t> bytes) {
        std::lock_guard<std::mutex> hold(lock_);
        atStop_ = std::move(bytes);
    }
    void flushAtStop() {
        std::lock_guard<std::mutex> hold(lock_);
        writeAll(atStop_);
        atStop_.clear();
    }

private:
    void writeAll(const std::vector<uint8_t>& bytes) {
        for (size_t at = 0; at < bytes.size() && fd_ >= 0;) {
            ssize_t w = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (w <= 0)
                return;
            at += size_t(w);
        }
    }
    void reply(uint32_t type) {
        const uint8_t message[8] = {0, 0, 0, 0, uint8_t(type), 0, 0, 0};
        writeAll(std::vector<uint8_t>(message, message + 8));
    }
    void serve() {
        std::vector<uint8_t> pending;
        while (!stop_) {
            if (fd_ < 0) {
                pollfd p{listener_, POLLIN, 0};
                if (::poll(&p, 1, 20) == 1) {
                    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                    // Small writes go at once (the player waits on each).
                    int one = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    std::lock_guard<std::mutex> hold(lock_);
                    fd_ = fd;
                    pending.clear();
                }
                continue;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1)
                continue;
            uint8_t chunk[65536];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) {
                std::lock_guard<std::mutex> hold(lock_);
                ::close(fd_);
                fd_ = -1;
                continue;
            }
            pending.insert(pending.end(), chunk, chunk + n);
            while (pending.size() >= 8 && pending.size() >= 8 + size_t(little32(pending.data()))) {
                uint32_t length = little32(pending.data());
                uint32_t type = little32(pending.data() + 4);
                std::string payload(pending.begin() + 8, pending.begin() + 8 + length);
                pending.erase(pending.begin(), pending.begin() + 8 + length);
                if (type == kOutOptionType && payload.rfind(kMarker, 0) == 0)
                    marker_ = uint32_t(std::strtoul(payload.c_str() + std::strlen(kMarker), nullptr, 10));
                std::lock_guard<std::mutex> hold(lock_);
                if (type == kOutHaltedType) {
                    reply(kInAcknowledgeType);
                } else if (type == kOutBreakType) {
                    writeAll(atStop_);
                    atStop_.clear();
                    reply(kInContinueType);
                }
            }
        }
        if (fd_ >= 0)
            ::close(fd_);
    }

    int listener_ = -1;
    int port_ = 0;
    int fd_ = -1;
    std::mutex lock_;
    std::vector<uint8_t> atStop_;
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> marker_{0};
    std::thread thread_;
};

class Harness;
Harness* harness();

class Harness {
public:
    Harness() {
        as3c::CompileOptions lines;
        lines.debugInfo = true;
        movie_ = std::make_unique<tuvo::testing::MovieFile>(kProgram, kMovie, lines);
    }
    void finish() {
        driver_.reset();
        debugger_.reset();
        movie_.reset();
    }

    void run(const uint8_t* data, size_t size) {
        // The framer on the whole stream; what a broken stream holds after
        // its break is never read.
        std::vector<std::vector<uint8_t>> messages;
        DebugMessageFramer framer(DebuggerSocket::kMaxMessageBytes);
        framer.take(data, size, [&](std::unique_ptr<DebugInMessage> m) {
            check(m->bytes.size() >= 4);
            if (little32(m->bytes.data()) != kInDisconnectType)
                messages.push_back(std::move(m->bytes));
        });
        if (!movie_->compiled->record)
            return;
        if (!driver_ || !driver_->debuggerAgent() || inputs_ >= kInputsPerPlayer)
            restart();
        if (!driver_)
            return;
        ++inputs_;
        // Up to the first request that stops the player (a break request or
        // a breakpoint), now; the rest at the stop. The marker after the
        // input says when the player has handled it all.
        std::vector<uint8_t> now, later;
        bool stopAsked = false;
        for (const std::vector<uint8_t>& m : messages) {
            std::vector<uint8_t> framed = frameOf(m);
            std::vector<uint8_t>& part = stopAsked ? later : now;
            part.insert(part.end(), framed.begin(), framed.end());
            uint32_t type = little32(m.data());
            stopAsked = stopAsked || type == 16 || type == 17;
        }
        uint32_t marker = ++markers_;
        std::string name = kMarker + std::to_string(marker);
        std::vector<uint8_t> ask = {uint8_t(kInGetOptionType), 0, 0, 0};
        ask.insert(ask.end(), name.begin(), name.end());
        ask.push_back(0);
        std::vector<uint8_t> framedAsk = frameOf(ask);
        later.insert(later.end(), framedAsk.begin(), framedAsk.end());
        debugger_->sendAtStop(later);
        debugger_->send(now);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        for (int frame = 0; std::chrono::steady_clock::now() < until; ++frame) {
            if (frame == 2)
                debugger_->flushAtStop();
            driver_->nextFrame();
            (void)driver_->takeTrace();
            if (!driver_->debuggerAgent() || debugger_->markerSeen() == marker)
                break;
            if (frame >= 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        debugger_->sendAtStop({});
    }

private:
    void restart() {
        driver_.reset();
        if (!debugger_)
            debugger_ = std::make_unique<Debugger>();
        inputs_ = 0;
        DriverOptions options;
        options.target = movie_->moviePath;
        options.debuggerAddress = "127.0.0.1:" + std::to_string(debugger_->port());
        driver_ = std::make_unique<PlayerDriver>(options);
        if (!driver_->launch() || !driver_->runUntilMovieReady()) {
            driver_.reset();
            return;
        }
        // After the launch, whose runtime goes with an exit handler of its
        // own: this one runs first, so the player goes while its runtime
        // is there.
        static bool once = [] { return std::atexit([] { harness()->finish(); }) == 0; }();
        (void)once;
    }

    std::unique_ptr<tuvo::testing::MovieFile> movie_;
    std::unique_ptr<Debugger> debugger_;
    std::unique_ptr<PlayerDriver> driver_;
    int inputs_ = 0;
    uint32_t markers_ = 0;
};

Harness* harness() {
    static Harness* made = new Harness;
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    harness()->run(data, size);
    return 0;
}
