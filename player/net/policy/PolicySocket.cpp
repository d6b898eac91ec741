/*
 * Runs one request-and-answer exchange for a policy record and reports its outcome to the cache.
 * The connection callbacks act only while finished_ is down and record_ is set, which keeps the
 * outcome from being reported twice. Failures pass through finishFailed; a zero byte or the peer's
 * close delivers the text through onPeerClosed. Where the socket is also released, detach runs
 * before letGo, so the record no longer points at it by then.
 */
#include "player/net/policy/PolicySocket.h"

#include <cstring>

#include "player/net/policy/PolicyFile.h"
#include "player/net/policy/PolicyFileCache.h"

namespace tuvo {

PolicySocket::PolicySocket(CorePlayer* player, PolicyFileCache* cache, PolicyFile* record, SocketTransport transport)
    : PlatformSocketCore(player, transport), cache_(cache), record_(record) {}

PolicySocket::~PolicySocket() { detach(); }

void PolicySocket::letGo() {
    closeConnection();
    if (!ownerReleased())
        releaseFromOwner();
}

void PolicySocket::detach() {
    // Swapping with a temporary gives the buffer's memory back, which clear() need not do.
    std::string().swap(received_);
    capacity_ = 0;
    PolicyFile* record = record_;
    if (!record)
        return;
    if (!finished_ && record->state == kPolicyLoading) {
        // Raised before the call, so anything that comes back into this object during it cannot
        // report a second time.
        finished_ = true;
        cache_->finishSocketPolicy(record, false, nullptr);
    }
    // Clears the record's link only if it still leads here, so another socket's link survives.
    if (record_ && record_->socket == this)
        record_->socket = nullptr;
    record_ = nullptr;
}

void PolicySocket::abandon() {
    // Makes detach skip its report: the record's state stays as its owner left it.
    finished_ = true;
    detach();
    letGo();
}

// A failureKind has to be on the record before this runs, since finishSocketPolicy reads it to
// choose state and message.
void PolicySocket::finishFailed() {
    finished_ = true;
    if (record_)
        cache_->finishSocketPolicy(record_, false, nullptr);
    detach();
    letGo();
}

void PolicySocket::onConnectResult(bool failed) {
    if (finished_ || !record_)
        return;
    if (failed) {
        finishFailed();
        return;
    }
    // This may mark the record a duplicate. The request is sent even so, and finishSocketPolicy
    // then ignores the answer.
    cache_->noteSocketAddress(record_);
    appendToSend(reinterpret_cast<const uint8_t*>(kRequest), kRequestBytes);
    flushSend();
}

void PolicySocket::onData(int32_t kind, const uint8_t* bytes, uint32_t count) {
    if (finished_ || !record_)
        return;
    if (kind != kSocketDataBytes) {
        failed_ = true;
    } else {
        int64_t needed = int64_t(received_.size()) + count;
        // One byte always stays free for the terminating zero; growth is by
        // whole thousands of bytes.
        if (needed >= capacity_) {
            if (int64_t(count) + capacity_ < kMaxPolicyBytes) {
                // From capacity 0 a block of 100 bytes gives 100 + 1001 - 101 = 1000; when needed
                // then reaches 1000, the result is 1000 + 1001 - 1 = 2000.
                capacity_ = int32_t(needed + 1001 - ((needed - capacity_ + 1) % 1000));
            } else {
                failed_ = true;
                record_->failureKind = kPolicyFailureTooBig;
            }
        }
    }
    if (!failed_) {
        received_.append(reinterpret_cast<const char*>(bytes), count);
        if (std::memchr(bytes, 0, count)) {
            complete_ = true;
            closeConnection();
            // Called directly to deliver the text; it raises finished_, so a later close notice
            // does nothing.
            onPeerClosed();
            detach();
            letGo();
            return;
        }
        if (!validated_) {
            validated_ = true;
            if (!startsWithPolicyRoot(received_.data(), received_.size())) {
                failed_ = true;
                record_->failureKind = kPolicyFailureNotPolicy;
            }
        }
    }
    if (failed_)
        finishFailed();
}

void PolicySocket::onPeerClosed() {
    if (finished_ || !record_)
        return;
    finished_ = true;
    // A close without any bytes is a failure, while a close after some bytes ends the text even
    // without a zero byte.
    if (received_.empty())
        failed_ = true;
    PolicyFile* record = record_;
    if (failed_) {
        cache_->finishSocketPolicy(record, false, nullptr);
    } else {
        // The text ends at its first zero byte (the bytes after it are not
        // read).
        std::string text(received_.c_str());
        cache_->finishSocketPolicy(record, true, text.c_str());
    }
    detach();
}

}  // namespace tuvo
