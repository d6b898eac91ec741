// RtmptTunnel: the RTMP byte stream carried in HTTP POST requests (RTMPT,
// and over HTTPS for rtmps: without a TLS socket of its own). This class is
// the tunnel's protocol without its input and output: the requests it
// makes and the responses it reads, either as bytes over one kept-alive
// socket or as the parts an HTTP connection of the platform frames.
//
// Requests, one at a time: "/open/1" (its response body is the session
// id and a line feed), then "/send/ID/N" carrying the RTMP bytes, "/idle/ID/N"
// polling the server, "/close/ID/N"; N counts the requests of the session
// from 0. A session response's body starts with one byte whose value
// gives the time until the next poll ((byte / 2) × 32 ms; an even byte is
// an error), followed by the server's RTMP bytes.
//
// Bounds against a hostile server: a session id is 1 to 32 characters of
// [A-Za-z0-9] (it becomes part of every request path); a response head
// holds at most kMaxHead bytes and a body at most kMaxBody; a response
// without a length is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

class RtmptTunnel {
public:
    static constexpr size_t kMaxHead = 8192;
    static constexpr size_t kMaxBody = 0x1000000;

    enum class Response : uint8_t { More, Done, Failed };

    RtmptTunnel(const std::string& host, int32_t port, const std::string& contentType);

    // A POST request as its path and body, for an HTTP connection that
    // frames requests itself; bytesOf gives it as bytes for a socket.
    struct Request {
        std::string path;
        std::vector<uint8_t> body;
    };

    bool open() const { return !session_.empty(); }
    const std::string& session() const { return session_; }
    const std::string& contentType() const { return contentType_; }
    Request openRequest() const;
    // A request of the session: "/command/ID/N" with the body; command:
    // "send", "idle" or "close" (idle and close carry one zero byte).
    // Counts the request; after close the session is over.
    Request requestPath(const char* command, const uint8_t* body, size_t count);
    std::string bytesOf(const Request& request) const;

    // Reads the bytes of the response to the request in flight; Done once
    // it is whole (its body then in body()), Failed on a malformed or
    // refused one.
    Response feed(const uint8_t* bytes, size_t count, size_t* used);
    // The whole response to the request in flight as an HTTP connection
    // read it (its status, its header lines, its body): Done, its body then
    // in body(), or Failed for a status other than 200, a body longer than
    // kMaxBody or of another length than its Content-Length said.
    Response acceptResponse(int32_t status, const std::string& headers, std::vector<uint8_t> body);
    const std::vector<uint8_t>& body() const { return body_; }
    // The open response's body: the session id (false when it is none).
    bool acceptSession();
    // A session response's body: false when its first byte is even;
    // else the poll interval is set and the RTMP bytes follow from offset 1.
    bool acceptPollByte();
    uint32_t pollIntervalMs() const { return pollIntervalMs_; }
    // The pipelining limit the open response's header announced (1 when
    // none).
    uint32_t pipelineLimit() const { return pipelineLimit_; }

private:
    bool parseHead();
    // The pipelining limit of a response head (lines after the first).
    void notePipelineLimit(const std::string& head);

    std::string host_;
    int32_t port_;
    std::string contentType_;
    std::string session_;
    uint64_t counter_ = 0;
    uint32_t pollIntervalMs_ = 0;
    uint32_t pipelineLimit_ = 1;
    // The response being read.
    std::string head_;
    bool headDone_ = false;
    size_t bodyLength_ = 0;
    std::vector<uint8_t> body_;
};

}  // namespace tuvo
