/*
 * Builds the binary envelope of a remoting request and takes apart that of a response. Building
 * copies header and call values that are already encoded, framing each with names and a byte
 * length. Walking reads only the framing and hands control to callbacks at each value, so walker
 * and callbacks share the buffer's position. remotingResponseId then splits a target name into
 * call number and method.
 */
#include "player/net/amf0/RemotingEnvelope.h"

#include <algorithm>
#include <cstdlib>

#include "player/net/amf0/AMF0OutputBuffer.h"

namespace tuvo {

namespace {

// High byte first: 0x1234 becomes 12 34. Bits above the sixteenth are dropped, so callers limit v
// beforehand.
void putU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    putU16(out, v >> 16);
    putU16(out, v & 0xffff);
}

void putName(std::vector<uint8_t>& out, const std::string& s) {
    // The length written is that of the bytes kept, so a name over 65535 bytes is cut and the next
    // field is still found.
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
    // The loop stops at the same 65535 as the count above, so the count matches the entries that
    // follow.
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

// The buffer must stand at the header count, behind the version. Value lengths are read and
// dropped, so each callback has to consume its value itself, or the next part is read from the
// wrong place. True means a read failed among the bodies; false means their loop ran out, also
// when there was no body count.
bool walkRemotingResponse(AMF0OutputBuffer& b, const std::function<void(const std::string&, bool)>& header,
                          const std::function<void(const std::string&)>& body) {
    uint32_t headers = b.readU16();
    for (uint32_t i = 0; i < headers && i < kMaxRemotingParts && !b.error(); ++i) {
        std::string name = b.readString(Amf0Length::U16);
        bool mustUnderstand = b.readByte() != 0;
        b.readU32();
        if (b.error())
            break;
        header(name, mustUnderstand);
    }
    uint32_t bodies = b.remaining() >= 2 ? b.readU16() : 0;
    for (uint32_t i = 0; i < bodies && i < kMaxRemotingParts; ++i) {
        std::string target = b.readString(Amf0Length::U16);
        b.readString(Amf0Length::U16);
        b.readU32();
        if (b.error())
            return true;
        body(target);
        if (b.error())
            return true;
    }
    return false;
}

// "/12/onResult" gives 12 and the method "onResult"; "/onResult" gives 0 with the method set; a
// name without a slash gives -1 and leaves *method alone.
int64_t remotingResponseId(const std::string& name, std::string* method) {
    size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return -1;
    *method = name.substr(slash + 1);
    // With the slash at 0, slash - 1 would wrap to npos and search the whole name.
    size_t start = name.rfind('/', slash == 0 ? 0 : slash - 1);
    std::string digits = start == std::string::npos || slash == 0 ? std::string() : name.substr(start + 1, slash - start - 1);
    // Nine digits at most, so the number fits even a 32-bit unsigned long.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return int64_t(std::strtoul(digits.c_str(), nullptr, 10));
}

}  // namespace tuvo
