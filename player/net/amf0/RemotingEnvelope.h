// The envelope of remote calls over HTTP (AMF remoting): the request a
// connection posts to its gateway, carrying headers and calls, each with
// one value already written. All integers big-endian:
//
//   version u16, header count u16,
//   per header: name (u16 length, UTF-8), must-understand u8, length u32, value,
//   message count u16,
//   per message: target (u16 length), response (u16 length), length u32, value.
//
// The response has the same layout; the reader of the values reads it
// (NetConnectionRemoting.cpp). Names longer than a u16 length can hold are
// cut, so no length field ever lies.
#pragma once

#include <cstdint>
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

}  // namespace tuvo
