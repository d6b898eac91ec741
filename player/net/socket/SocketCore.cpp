/*
 * Moves one connection through its states and drains its send queue, and holds the rules that
 * depend on content version and configuration. setState() is the single place where the state
 * changes after construction: it tells the listener, then closes and releases a socket that ended.
 * flushSend() pushes queued bytes through the platform's sendBytes() and reports the sum. The
 * remaining functions map a descriptor namespace to a version code, keep the legacy answer for the
 * process, and judge hosts.
 */
#include "player/net/socket/SocketCore.h"

#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/CoreSettings.h"

namespace tuvo {

SocketCore::SocketCore(CorePlayer* player, int32_t initialState)
    : NetworkASyncObject(player), player_(player), state_(initialState) {
    // The registry owns every socket: a sweep deletes one once its owner
    // released it and its connect thread ended.
    networkRegistry().adopt(this);
}

SocketCore::~SocketCore() { networkRegistry().remove(this); }

// Asking for the current state does nothing, which also ends a nested call made from a callback.
// The new state is stored before the listener hears of it, so state() already answers the new
// value there.
void SocketCore::setState(int32_t newState, SocketNotice notice) {
    int32_t old = state_;
    if (newState == old)
        return;
    // A socket that leaves the closed state counts its sent bytes from zero.
    if (old == kSocketClosed)
        bytesSent_ = 0;
    if (newState > kSocketConnected)
        return;
    state_ = newState;
    if (newState == kSocketConnected) {
        onConnectResult(false);
        return;
    }
    if (newState != kSocketClosed)
        return;
    // Only the close of a connected socket can be quiet; an attempt that ends before it connected
    // reports its failure whatever the notice says.
    if (old == kSocketConnected) {
        if (notice == SocketNotice::Report)
            onPeerClosed();
    } else {
        onConnectResult(true);
    }
    // Comes after the listener's callback; the callback may itself release the owner, hence the
    // check before the release below.
    closeConnection();
    if (!ownerReleased())
        releaseFromOwner();
}

// The queue is sent one contiguous run at a time. If a run holds 4096 bytes and 1000 are taken,
// those 1000 are skipped, the loop stops because the descriptor is full, and the rest waits for
// the next flush. A full take goes on to the next run.
void SocketCore::flushSend() {
    if (state_ != kSocketConnected || sendBuffer_.isEmpty())
        return;
    bool sentAny = false;
    for (;;) {
        uint32_t run = 0;
        const uint8_t* bytes = sendBuffer_.headRun(&run);
        int32_t taken = sendBytes(bytes, run);
        if (taken < 1) {
            // Nothing left the queue in this flush, so there is no progress to report.
            if (!sentAny)
                return;
            break;
        }
        sendBuffer_.skip(uint32_t(taken));
        bytesSent_ += uint32_t(taken);
        sentAny = true;
        if (uint32_t(taken) < run || sendBuffer_.isEmpty())
            break;
    }
    onSendProgress(ownerReleased() ? 0 : sendBuffer_.available(), bytesSent_);
}

void SocketCore::appendToSend(const uint8_t* data, uint32_t count) {
    if (state_ != kSocketClosed && count)
        sendBuffer_.write(data, count);
}

void SocketCore::appendStringToSend(const char* text) {
    // The terminating zero is not queued; a caller that needs it appends it with
    // appendByteToSend(0).
    if (text)
        appendToSend(reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)));
}

void SocketCore::appendByteToSend(uint8_t byte) { appendToSend(&byte, 1); }

namespace {

// The descriptor namespace versions and their codes; an unknown version
// is code 1.
struct NamespaceVersion {
    const char* version;
    int32_t code;
};
constexpr NamespaceVersion kNamespaceVersions[] = {
    {"1.0", 1},   {"1.1", 1},   {"1.5", 3},   {"1.5.1", 4}, {"1.5.2", 6}, {"1.5.3", 6}, {"2.0", 8},   {"2.5", 9},
    {"2.6", 11},  {"2.7", 13},  {"3.0", 15},  {"3.1", 17},  {"3.2", 19},  {"3.3", 21},  {"3.4", 23},  {"3.5", 25},
    {"3.6", 27},  {"3.7", 29},  {"3.8", 31},  {"3.9", 33},  {"4.0", 35},  {"13.0", 37}, {"14.0", 39}, {"15.0", 41},
    {"16.0", 43}, {"17.0", 45}, {"18.0", 47}, {"19.0", 49}, {"20.0", 51}, {"21.0", 53}, {"22.0", 55}, {"23.0", 57},
    {"24.0", 59}, {"25.0", 61}, {"26.0", 63}, {"27.0", 65}, {"28.0", 67}, {"29.0", 69}, {"30.0", 71}, {"31.0", 73},
    {"32.0", 75}, {"33.1", 77}, {"50.0", 79}, {"50.1", 79}, {"50.2", 79}, {"51.0", 81}, {"51.1", 81},
};
static_assert(sizeof kNamespaceVersions / sizeof kNamespaceVersions[0] == 47);
constexpr const char* kNamespacePrefix = "http://ns.korvani.com/tuvo/application/";

std::atomic<int8_t> gLegacyContent{-1};  // -1 not computed, else 0 or 1

}  // namespace

int32_t namespaceVersionCode(const std::string& uri) {
    size_t n = std::strlen(kNamespacePrefix);
    if (uri.compare(0, n, kNamespacePrefix) != 0)
        return 1;
    // The rest of the URI must equal a version exactly, so "3.0" matches but "3.0.1" falls through
    // to code 1.
    for (const NamespaceVersion& v : kNamespaceVersions)
        if (uri.compare(n, std::string::npos, v.version) == 0)
            return v.code;
    return 1;
}

bool isLegacyDescriptorNamespace(const std::string& uri) {
    if (uri.empty())
        return false;
    int32_t code = namespaceVersionCode(uri);
    // Unknown namespaces have code 1 and therefore count as legacy; only an empty URI does not.
    if (code <= 78)
        return true;
    // 50.0, 50.1 and 50.2 share code 79, so the number after the last dot decides: "50.1" gives 1
    // and is legacy, "50.2" gives 2 and is not.
    if (code == 79) {
        size_t dot = uri.rfind('.');
        return dot != std::string::npos && std::atoi(uri.c_str() + dot + 1) <= 1;
    }
    return false;
}

bool SocketCore::isLegacyContent(CorePlayer* player) {
    int8_t known = gLegacyContent.load(std::memory_order_acquire);
    // A null player before the first computation gets false, and nothing is stored, so a later
    // call with a player still computes the answer.
    if (known >= 0 || !player)
        return known == 1;
    bool legacy = false;
    // At API level 81 or above the namespace is not consulted and the answer is false.
    if (player->apiLevel() < 81 && player->host())
        legacy = isLegacyDescriptorNamespace(player->host()->descriptorNamespace());
    gLegacyContent.store(legacy ? 1 : 0, std::memory_order_release);
    return legacy;
}

std::string socketLocationHost(const std::string& host) {
    std::string bare = host;
    // "[::1]" is looked up as "::1" and gets its brackets back below; the size check leaves "[]"
    // alone.
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    std::vector<SocketAddress> numeric = SocketAddress::resolveNumeric(bare.c_str(), 0, SOCK_STREAM, AF_UNSPEC);
    if (numeric.empty())
        return host;
    std::string text = numeric.front().text();
    return numeric.front().family() == AF_INET6 ? "[" + text + "]" : text;
}

bool socketsEnabledFor(CorePlayer* player, const std::string& host) {
    const CoreSettings* settings = player->settings();
    if (!settings || !settings->disableSockets)
        return true;
    return std::any_of(settings->enableSocketsTo.begin(), settings->enableSocketsTo.end(),
                       [&](const std::string& allowed) { return strcasecmp(allowed.c_str(), host.c_str()) == 0; });
}

}  // namespace tuvo
