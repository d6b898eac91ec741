/*
 * Builds and reads DHCP messages as a raw fixed block plus a list of options. The template and
 * parse both fill that list through addOption, so its ordering holds for sent and received
 * messages alike. Callers can therefore add options to a template that already has its end option,
 * and serialize still writes the end last.
 */
#include "player/net/discovery/DhcpMessage.h"

#include <algorithm>
#include <cstring>

#include "platform/linux/port/PlatformRandom.h"

namespace tuvo {

namespace {

bool standsAlone(uint8_t code) { return code == kDhcpPad || code == kDhcpEnd; }

}  // namespace

DhcpMessage DhcpMessage::requestTemplate(uint8_t op) {
    DhcpMessage m;
    m.fixed_[0] = op;
    uint32_t id = 0;
    if (!fillRandomBytes(&id, sizeof id))
        id = 0x5a504144;  // any id serves: replies are matched by content
    std::memcpy(m.fixed_ + 4, &id, sizeof id);
    std::memcpy(m.fixed_ + kCookieOffset, kMagicCookie, sizeof kMagicCookie);
    m.addOption(kDhcpVendorClass, kServiceText);
    m.addOption(kDhcpEnd, nullptr, 0);
    return m;
}

uint32_t DhcpMessage::transactionId() const {
    uint32_t id;
    std::memcpy(&id, fixed_ + 4, sizeof id);
    return id;
}

void DhcpMessage::addOption(uint8_t code, const uint8_t* data, size_t length) {
    Option o{code, {}};
    // The cap keeps the size within the one length byte serialize writes: of 400 bytes the first
    // 255 stay.
    if (!standsAlone(code) && data)
        o.data.assign(data, data + std::min<size_t>(length, 255));
    auto at = std::upper_bound(options_.begin(), options_.end(), code,
                               [](uint8_t c, const Option& x) { return c < x.code; });
    options_.insert(at, std::move(o));
}

const DhcpMessage::Option* DhcpMessage::findOption(uint8_t code) const {
    for (const Option& o : options_)
        if (o.code == code)
            return &o;
    return nullptr;
}

std::vector<uint8_t> DhcpMessage::serialize() const {
    std::vector<uint8_t> out(fixed_, fixed_ + kFixedBytes);
    for (const Option& o : options_) {
        out.push_back(o.code);
        if (standsAlone(o.code))
            continue;
        out.push_back(uint8_t(o.data.size()));
        out.insert(out.end(), o.data.begin(), o.data.end());
    }
    return out;
}

std::optional<DhcpMessage> DhcpMessage::parse(const uint8_t* bytes, size_t length) {
    if (!bytes || length < kFixedBytes || std::memcmp(bytes + kCookieOffset, kMagicCookie, sizeof kMagicCookie) != 0)
        return std::nullopt;
    DhcpMessage m;
    std::memcpy(m.fixed_, bytes, kFixedBytes);
    size_t at = kFixedBytes;
    while (at < length) {
        uint8_t code = bytes[at++];
        if (code == kDhcpEnd) {
            m.addOption(kDhcpEnd, nullptr, 0);
            break;
        }
        // Pads are dropped here, so serializing a parsed message can give fewer bytes than came
        // in.
        if (code == kDhcpPad)
            continue;
        if (at >= length)
            return std::nullopt;
        size_t n = bytes[at++];
        // at is never past length here, so the subtraction cannot wrap: with length 250 and at
        // 245, an n of 9 exceeds the 5 bytes left and the whole message is refused.
        if (n == 0 || n > length - at)
            return std::nullopt;
        m.addOption(code, bytes + at, n);
        at += n;
    }
    return m;
}

}  // namespace tuvo
