// The envelope of remote calls over HTTP (AMF remoting): the request a
// connection posts to its gateway, carrying headers and calls, each with
// one value already written. All integers big-endian:
//
//   version u16, header count u16,
//   per header: name (u16 length, UTF-8), must-understand u8, length u32, value,
//   message count u16,
//   per message: target (u16 length), response (u16 length), length u32, value.
//
// The response has the same layout; walkRemotingResponse reads its frame
// and each connection's own value reader its values. Names longer than a u16 length can hold are
// cut, so no length field ever lies.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tuvo {

struct RemotingHeader {
    std::string name;
    bool mustUnderstand = false;
    std::vector<uint8_t> value;
};

struct RemotingCall {
    std::string target;
    std::string response;
    std::vector<uint8_t> value;
};

std::vector<uint8_t> remotingEnvelope(uint16_t version, const std::vector<RemotingHeader>& headers,
                                      const std::vector<RemotingCall>& calls);

class AMF0OutputBuffer;

// Reads a response from its header count on (b is past the version): for
// each header, header(name, mustUnderstand) reads its value from b; then
// for each body, body(target) reads its value. A value read short sets
// b's error: the callback keeps nothing then, and the walk ends. At most
// kMaxRemotingParts headers and bodies are read. True when the response
// ran short inside a body; a short header ends the headers quietly.
constexpr uint32_t kMaxRemotingParts = 1024;
bool walkRemotingResponse(AMF0OutputBuffer& b, const std::function<void(const std::string&, bool)>& header,
                          const std::function<void(const std::string&)>& body);

// The response target "/ID/method" of call ID (method: what follows the
// last "/"): ID, or 0 when the digits are missing or too many; -1 for a
// name without "/" (a method of the client).
int64_t remotingResponseId(const std::string& name, std::string* method);

}  // namespace tuvo
