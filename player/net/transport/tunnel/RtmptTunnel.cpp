/*
 * Builds the tunnel's POST requests and reads their responses, doing no input or output itself. A
 * response arrives either as raw bytes through feed, which keeps a partial head and body between
 * calls, or already framed through acceptResponse. Both leave the body in body_, where
 * acceptSession or acceptPollByte then interprets it. acceptSession must succeed before
 * requestPath is used, since it supplies the id and restarts the counter that go into each path.
 */
#include "player/net/transport/tunnel/RtmptTunnel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace tuvo {

namespace {

constexpr const char* kDefaultContentType = "application/x-vtx";
constexpr size_t kMaxSession = 32;

// The value of a header of the head (ignoring ASCII case), or empty.
std::string headerValue(const std::string& head, const char* name) {
    // Each search starts after a CR LF, so the first line (the status line) is never matched as a
    // header.
    size_t n = std::strlen(name);
    size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        size_t start = at + 2;
        size_t end = head.find("\r\n", start);
        if (end == std::string::npos)
            end = head.size();
        // The length test comes first so that head[start + n] is still inside this line; the colon
        // test stops a name from matching a longer one that begins with it.
        if (end - start > n && head[start + n] == ':' && strncasecmp(head.c_str() + start, name, n) == 0) {
            size_t v = start + n + 1;
            while (v < end && (head[v] == ' ' || head[v] == '\t'))
                ++v;
            return head.substr(v, end - v);
        }
        at = end == head.size() ? std::string::npos : end;
    }
    return std::string();
}

}  // namespace

RtmptTunnel::RtmptTunnel(const std::string& host, int32_t port, const std::string& contentType)
    : host_(host), port_(port), contentType_(contentType.empty() ? kDefaultContentType : contentType) {}

std::string RtmptTunnel::bytesOf(const Request& request) const {
    // A colon in the host means an IPv6 literal, which needs brackets to keep its colons apart
    // from the port's: "::1" and 80 give "[::1]:80".
    std::string hostHeader = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
    std::string r = "POST " + request.path + " HTTP/1.1\r\nHost: " + hostHeader + ":" + std::to_string(port_) +
                    "\r\nContent-Type: " + contentType_ + "\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\n" +
                    "Content-Length: " + std::to_string(request.body.size()) + "\r\n\r\n";
    r.append(request.body.begin(), request.body.end());
    return r;
}

RtmptTunnel::Request RtmptTunnel::openRequest() const { return Request{"/open/1", {0}}; }

RtmptTunnel::Request RtmptTunnel::requestPath(const char* command, const uint8_t* body, size_t count) {
    Request r;
    if (std::strcmp(command, "send") == 0)
        r.body.assign(body, body + count);
    else
        r.body.assign(1, 0);
    // With session "ab12" and counter 0, "send" gives "/send/ab12/0" and the next request carries
    // 1. The path is built before close clears the session id it contains.
    r.path = std::string("/") + command + "/" + session_ + "/" + std::to_string(counter_++);
    if (std::strcmp(command, "close") == 0)
        session_.clear();
    return r;
}

bool RtmptTunnel::parseHead() {
    // "HTTP/1.x 200 ..."
    if (head_.size() < 12 || head_.compare(0, 5, "HTTP/") != 0 || head_.compare(9, 3, "200") != 0)
        return false;
    std::string length = headerValue(head_, "Content-Length");
    // At most nine digits keeps the value below 2^32, so strtoul cannot overflow even where
    // unsigned long has 32 bits.
    if (length.empty() || !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        length.size() > 9)
        return false;
    bodyLength_ = size_t(std::strtoul(length.c_str(), nullptr, 10));
    return bodyLength_ <= kMaxBody;
}

RtmptTunnel::Response RtmptTunnel::feed(const uint8_t* bytes, size_t count, size_t* used) {
    size_t at = 0;
    // The head is taken byte by byte so that its end is found even when split across calls, and no
    // body byte lands in head_.
    while (!headDone_ && at < count) {
        head_.push_back(char(bytes[at++]));
        size_t n = head_.size();
        if (n >= 4 && head_.compare(n - 4, 4, "\r\n\r\n") == 0) {
            // Drops only the blank line's CR LF; the last header line keeps its own.
            head_.resize(n - 2);
            if (!parseHead()) {
                *used = at;
                return Response::Failed;
            }
            headDone_ = true;
            body_.clear();
        } else if (n > kMaxHead) {
            *used = at;
            return Response::Failed;
        }
    }
    if (headDone_) {
        // Takes no more than the body still lacks; bytes beyond it stay with the caller, who sees
        // the count in used.
        size_t take = std::min(count - at, bodyLength_ - body_.size());
        body_.insert(body_.end(), bytes + at, bytes + at + take);
        at += take;
    }
    *used = at;
    if (!headDone_ || body_.size() < bodyLength_)
        return Response::More;
    notePipelineLimit(head_);
    head_.clear();
    headDone_ = false;
    return Response::Done;
}

void RtmptTunnel::notePipelineLimit(const std::string& head) {
    std::string limit = headerValue(head, "X-RTMPT-Max-Pipelined-Requests");
    // A missing or non-positive value leaves the earlier limit in place; larger ones are capped,
    // so 100 becomes 64.
    if (!limit.empty()) {
        long v = std::strtol(limit.c_str(), nullptr, 10);
        if (v > 0)
            pipelineLimit_ = uint32_t(std::min<long>(v, 64));
    }
}

RtmptTunnel::Response RtmptTunnel::acceptResponse(int32_t status, const std::string& headers,
                                                  std::vector<uint8_t> body) {
    head_.clear();
    headDone_ = false;
    if (status != 200 || body.size() > kMaxBody)
        return Response::Failed;
    // The header lines as the lines after a status line.
    std::string head = "\r\n" + headers;
    std::string length = headerValue(head, "Content-Length");
    // Unlike in feed, a missing length is accepted here, as the body is already whole.
    if (!length.empty() && (length.size() > 9 || std::strtoul(length.c_str(), nullptr, 10) != body.size()))
        return Response::Failed;
    notePipelineLimit(head);
    body_ = std::move(body);
    return Response::Done;
}

bool RtmptTunnel::acceptSession() {
    // The id and a line feed; nothing but letters and digits, as it goes
    // into the path of every request.
    auto end = std::find(body_.begin(), body_.end(), uint8_t('\n'));
    if (end == body_.end())
        return false;
    std::string id(body_.begin(), end);
    if (!id.empty() && id.back() == '\r')
        id.pop_back();
    if (id.empty() || id.size() > kMaxSession ||
        !std::all_of(id.begin(), id.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        }))
        return false;
    // Reached only after all checks, so a refused id leaves the current session and counter
    // untouched.
    session_ = id;
    counter_ = 0;
    return true;
}

bool RtmptTunnel::acceptPollByte() {
    if (body_.empty() || (body_[0] & 1) == 0)
        return false;
    // The integer division drops the odd bit: 3 gives 32 ms, 1 gives 0, and 255 gives the maximum,
    // 4064 ms.
    pollIntervalMs_ = uint32_t(body_[0] / 2) * 32;
    return true;
}

}  // namespace tuvo
