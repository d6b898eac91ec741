#pragma once

// SHA-256 (FIPS 180-4), the process's one digest, through libcrypto's own
// digest routine rather than its provider lookup: the lookup's first use in
// a process loads and indexes every algorithm of the default provider (about
// five million instructions), which a player's first URL request (its
// request-id header) would otherwise pay in the middle of a frame. And
// HMAC-SHA-256 (RFC 2104, 64-byte blocks) over it. Neither allocates; every
// operation returns false for a misuse instead of a wrong answer.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tuvo {

class Sha256Context {
public:
    static constexpr size_t kDigestSize = 32;
    static constexpr size_t kBlockSize = 64;

    Sha256Context() { init(); }
    ~Sha256Context();

    void init();
    // Null bytes with a nonzero length fail. A finished context refuses more
    // input and stays refusing until `init`.
    bool update(const uint8_t* bytes, size_t length);
    // Pads and finishes on the first call; later calls write the same digest.
    bool final(uint8_t out[kDigestSize]);

private:
    // libcrypto's SHA256_CTX (eight words of state, the bit count, a block
    // and its fill), kept opaque so that its header stays out of ours; the
    // source checks the size.
    alignas(8) uint8_t state_[112];
    uint8_t digest_[kDigestSize];
    bool computed_ = false;
    bool unusable_ = false;
};

// A keyed HMAC-SHA-256 that serves any number of messages through `reset`,
// `update` and `final`.
class HmacSha256 {
public:
    // Keys longer than a block are replaced by their digest.
    bool init(const uint8_t* key, size_t length);
    // A new message under the same key.
    void reset() { working_ = inner_; }
    bool update(const uint8_t* bytes, size_t length) { return working_.update(bytes, length); }
    // The tag of the current message; the object stays keyed.
    bool final(uint8_t out[Sha256Context::kDigestSize]);

private:
    Sha256Context inner_;
    Sha256Context outer_;
    Sha256Context working_;
};

bool computeSha256(const uint8_t* bytes, size_t length, uint8_t out[Sha256Context::kDigestSize]);
bool computeHmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t dataLength,
                       uint8_t out[Sha256Context::kDigestSize]);

// The digest of a block of bytes as a value.
using Sha256 = std::array<uint8_t, Sha256Context::kDigestSize>;
Sha256 sha256Digest(const void* data, size_t length);

}  // namespace tuvo
