#include "player/net/amf0/RemotingEnvelope.h"

#include <algorithm>

namespace tuvo {

namespace {

void putU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    putU16(out, v >> 16);
    putU16(out, v & 0xffff);
}

void putName(std::vector<uint8_t>& out, const std::string& s) {
    size_t n = std::min<size_t>(s.size(), 0xffff);
    putU16(out, uint32_t(n));
    out.insert(out.end(), s.begin(), s.begin() + ptrdiff_t(n));
}

}  // namespace

std::vector<uint8_t> remotingEnvelope(uint16_t version, const std::vector<RemotingHeader>& headers,
                                      const std::vector<RemotingCall>& calls) {
    std::vector<uint8_t> out;
    putU16(out, version);
    putU16(out, uint32_t(std::min<size_t>(headers.size(), 0xffff)));
    for (size_t i = 0; i < headers.size() && i < 0xffff; ++i) {
        const RemotingHeader& h = headers[i];
        putName(out, h.name);
        out.push_back(h.mustUnderstand ? 1 : 0);
        putU32(out, uint32_t(h.value.size()));
        out.insert(out.end(), h.value.begin(), h.value.end());
    }
    putU16(out, uint32_t(std::min<size_t>(calls.size(), 0xffff)));
    for (size_t i = 0; i < calls.size() && i < 0xffff; ++i) {
        const RemotingCall& c = calls[i];
        putName(out, c.target);
        putName(out, c.response);
        putU32(out, uint32_t(c.value.size()));
        out.insert(out.end(), c.value.begin(), c.value.end());
    }
    return out;
}

}  // namespace tuvo
