/*
 * Hashes bytes incrementally through libcrypto and builds HMAC from three such contexts. Two of
 * them hold the state after the padded key and stay untouched between messages, while the third
 * takes the message. The one-shot functions at the end run the same steps on a local object, whose
 * destructor wipes its state.
 */
#include "platform/linux/port/Sha256.h"

// The digest routine is marked deprecated in favour of the provider
// interface, which is what this file avoids (see the header); the pragma
// below holds where another file of a unity batch included the header
// first.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstring>

namespace tuvo {

static_assert(sizeof(SHA256_CTX) <= 112 && alignof(SHA256_CTX) <= 8, "Sha256Context::state_ holds a SHA256_CTX");

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

Sha256Context::~Sha256Context() {
    OPENSSL_cleanse(state_, sizeof state_);
    OPENSSL_cleanse(digest_, sizeof digest_);
}

void Sha256Context::init() {
    SHA256_Init(reinterpret_cast<SHA256_CTX*>(state_));
    std::memset(digest_, 0, sizeof digest_);
    computed_ = false;
    unusable_ = false;
}

bool Sha256Context::update(const uint8_t* bytes, size_t length) {
    // An empty update succeeds in every state, even on a finished context, and does not make it
    // unusable.
    if (length == 0)
        return true;
    if (bytes == nullptr || unusable_)
        return false;
    if (computed_) {
        // The state was wiped by final, so more input cannot be hashed. The flag makes later calls
        // to final fail too, so a caller who ignored this false gets no digest that lacks the
        // extra bytes.
        unusable_ = true;
        return false;
    }
    SHA256_Update(reinterpret_cast<SHA256_CTX*>(state_), bytes, length);
    return true;
}

bool Sha256Context::final(uint8_t out[kDigestSize]) {
    if (out == nullptr || unusable_)
        return false;
    if (!computed_) {
        SHA256_Final(digest_, reinterpret_cast<SHA256_CTX*>(state_));
        // From here on digest_ is the only source of the result, which is why repeated calls copy
        // it instead of finishing again.
        OPENSSL_cleanse(state_, sizeof state_);
        computed_ = true;
    }
    std::memcpy(out, digest_, kDigestSize);
    return true;
}

#pragma GCC diagnostic pop

bool HmacSha256::init(const uint8_t* key, size_t length) {
    if (key == nullptr && length > 0)
        return false;
    uint8_t block[Sha256Context::kBlockSize] = {};
    // A 65-byte key becomes its 32-byte digest followed by 32 zero bytes; a 64-byte key is used as
    // it is.
    if (length > Sha256Context::kBlockSize) {
        if (!computeSha256(key, length, block))
            return false;
    } else if (length > 0) {
        std::memcpy(block, key, length);
    }
    uint8_t pad[Sha256Context::kBlockSize];
    for (size_t i = 0; i < sizeof pad; ++i)
        pad[i] = block[i] ^ 0x36;
    inner_.init();
    inner_.update(pad, sizeof pad);
    for (size_t i = 0; i < sizeof pad; ++i)
        pad[i] = block[i] ^ 0x5c;
    outer_.init();
    outer_.update(pad, sizeof pad);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(pad, sizeof pad);
    // The pad block is already absorbed in inner_, so starting a message costs a copy rather than
    // hashing the key again.
    working_ = inner_;
    return true;
}

bool HmacSha256::final(uint8_t out[Sha256Context::kDigestSize]) {
    if (out == nullptr)
        return false;
    uint8_t innerDigest[Sha256Context::kDigestSize];
    if (!working_.final(innerDigest))
        return false;
    // Finishing wipes a context's state, so a copy is finished and outer_ remains keyed for the
    // next message.
    Sha256Context outer = outer_;
    bool ok = outer.update(innerDigest, sizeof innerDigest) && outer.final(out);
    OPENSSL_cleanse(innerDigest, sizeof innerDigest);
    return ok;
}

bool computeSha256(const uint8_t* bytes, size_t length, uint8_t out[Sha256Context::kDigestSize]) {
    Sha256Context context;
    return context.update(bytes, length) && context.final(out);
}

bool computeHmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t dataLength,
                       uint8_t out[Sha256Context::kDigestSize]) {
    HmacSha256 hmac;
    return hmac.init(key, keyLength) && hmac.update(data, dataLength) && hmac.final(out);
}

Sha256 sha256Digest(const void* data, size_t length) {
    Sha256 digest{};
    computeSha256(static_cast<const uint8_t*>(data), length, digest.data());
    return digest;
}

}  // namespace tuvo
