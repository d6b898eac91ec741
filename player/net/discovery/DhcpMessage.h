// DhcpMessage: a message in the DHCP wire format (RFC 2131) as the RTMP
// proxy discovery exchanges it: the fixed 240-byte part (op, transaction
// id, addresses, the magic cookie) and the options after it. Options are
// kept sorted by ascending code (a repeated code goes after the ones it
// repeats) and written in that order; codes 0 (pad) and 255 (end) are a
// single byte, every other code carries a length byte and that many bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tuvo {

enum DhcpOptionCode : uint8_t {
    kDhcpPad = 0,
    kDhcpVendorSpecific = 43,
    kDhcpMessageType = 53,
    kDhcpParameterRequest = 55,
    kDhcpVendorClass = 60,
    kDhcpEnd = 255,
};

enum DhcpMessageType : uint8_t { kDhcpAcknowledge = 5, kDhcpInform = 8 };

class DhcpMessage {
public:
    static constexpr size_t kFixedBytes = 240;
    static constexpr size_t kCookieOffset = 236;
    static constexpr uint8_t kMagicCookie[4] = {99, 130, 83, 99};
    // The vendor class the player announces.
    static constexpr const char* kServiceText = "Korvani Zarvel Proxy Auto-Discovery";

    struct Option {
        uint8_t code;
        std::vector<uint8_t> data;  // empty for pad and end
    };

    // op 1 (request) or 2 (reply), a random transaction id, the cookie, the
    // vendor class option and the end option.
    static DhcpMessage requestTemplate(uint8_t op);
    // A received message: nullopt when it is shorter than the fixed part,
    // lacks the cookie, or has an option whose length is 0 or runs past the
    // end. Reading stops at the end option.
    static std::optional<DhcpMessage> parse(const uint8_t* bytes, size_t length);

    uint8_t op() const { return fixed_[0]; }
    uint32_t transactionId() const;
    void addOption(uint8_t code, const uint8_t* data, size_t length);
    void addOption(uint8_t code, const std::string& text) {
        addOption(code, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    // The first option of the code, or null.
    const Option* findOption(uint8_t code) const;
    const std::vector<Option>& options() const { return options_; }
    // The wire bytes: the fixed part, then every option in code order. An
    // option's data is cut to 255 bytes (its length byte's limit).
    std::vector<uint8_t> serialize() const;

private:
    uint8_t fixed_[kFixedBytes] = {};
    std::vector<Option> options_;
};

}  // namespace tuvo
