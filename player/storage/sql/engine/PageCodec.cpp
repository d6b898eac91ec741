/*
 * Encrypts database pages with AES-128 in counter mode and guards each with a CBC-MAC taken over
 * its plain text. A stored page is the cipher text of the usable bytes, then the encrypted 16-byte
 * tag, then the nonce in clear, so decrypt needs only the seal and the page number. Both
 * directions build the key stream from the nonce first; encrypt takes the tag before the XOR,
 * decrypt after it. PageCodec reuses its scratch buffers and PageCodecKey its cipher contexts, so
 * neither may serve two threads at once.
 */
#include "player/storage/sql/engine/PageCodec.h"

#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace tuvo {

// The usable bytes must be whole AES blocks, as mac takes its tag from the last full one: 4096 -
// 32 = 4064 is 254 blocks, while 4096 - 40 = 4056 leaves 8 bytes over and is refused.
bool pageLayoutFitsCodec(int32_t pageSize, int32_t reservedBytes) {
    if (reservedBytes < kPageCodecReservedBytes || pageSize <= reservedBytes)
        return false;
    return (pageSize - reservedBytes) % 16 == 0;
}

PageCodecKey::PageCodecKey() = default;

PageCodecKey::~PageCodecKey() { clear(); }

void PageCodecKey::clear() {
    OPENSSL_cleanse(key_, sizeof key_);
    enabled_ = false;
    EVP_CIPHER_CTX_free(ecb_);
    EVP_CIPHER_CTX_free(cbc_);
    ecb_ = cbc_ = nullptr;
}

// An empty key succeeds and leaves encryption off; false means OpenSSL failed, and the key is off
// then too.
bool PageCodecKey::set(const uint8_t* key, size_t length) {
    clear();
    if (!key || length == 0)
        return true;
    // A key shorter than 16 bytes is repeated, a longer one cut.
    size_t n = length < size_t(kPageCodecKeyBytes) ? length : size_t(kPageCodecKeyBytes);
    // With a 5-byte key, key_[7] is key[2].
    for (int32_t i = 0; i < kPageCodecKeyBytes; ++i)
        key_[i] = key[size_t(i) % n];
    ecb_ = EVP_CIPHER_CTX_new();
    cbc_ = EVP_CIPHER_CTX_new();
    static const uint8_t zeroIv[16] = {};
    if (!ecb_ || !cbc_ || EVP_EncryptInit_ex(ecb_, EVP_aes_128_ecb(), nullptr, key_, nullptr) != 1 ||
        EVP_EncryptInit_ex(cbc_, EVP_aes_128_cbc(), nullptr, key_, zeroIv) != 1) {
        clear();
        return false;
    }
    EVP_CIPHER_CTX_set_padding(ecb_, 0);
    EVP_CIPHER_CTX_set_padding(cbc_, 0);
    enabled_ = true;
    return true;
}

// The contexts are not shared: set builds new ones from the stored 16 bytes. It clears first, so
// copying a key onto itself would wipe it.
void PageCodecKey::copyFrom(const PageCodecKey& other) {
    if (&other == this)
        return;
    if (!other.enabled_) {
        clear();
        return;
    }
    set(other.key_, sizeof other.key_);
}

bool PageCodecKey::sameKeyAs(const PageCodecKey& other) const {
    if (enabled_ != other.enabled_)
        return false;
    return !enabled_ || CRYPTO_memcmp(key_, other.key_, sizeof key_) == 0;
}

void PageCodecKey::encryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) const {
    int written = 0;
    EVP_EncryptUpdate(ecb_, out, &written, in, int(blocks * 16));
}

void PageCodecKey::mac(const uint8_t* data, size_t length, const uint8_t nonce[16], uint32_t pageNumber,
                       PageBinding binding, uint8_t tag[16]) const {
    // CBC encryption with the initial vector AES(N) leaves the CBC-MAC in
    // its last block.
    uint8_t iv[16];
    encryptBlocks(nonce, iv, 1);
    std::memcpy(tag, iv, 16);
    if (length > 0) {
        // Setting only the vector restarts the chain and keeps the key already loaded.
        EVP_EncryptInit_ex(cbc_, nullptr, nullptr, nullptr, iv);
        uint8_t chunk[512];
        size_t done = 0;
        while (done < length) {
            size_t n = length - done < sizeof chunk ? length - done : sizeof chunk;
            int written = 0;
            EVP_EncryptUpdate(cbc_, chunk, &written, data + done, int(n));
            done += n;
            // 4064 bytes go as seven chunks of 512 and one of 480, whose bytes 464 to 479 become
            // the tag.
            if (done == length)
                std::memcpy(tag, chunk + n - 16, 16);
        }
    }
    if (binding == PageBinding::PageNumber) {
        // One more block of the chain: the page number.
        uint8_t place[16] = {uint8_t(pageNumber), uint8_t(pageNumber >> 8), uint8_t(pageNumber >> 16),
                             uint8_t(pageNumber >> 24)};
        for (int i = 0; i < 16; ++i)
            place[i] ^= tag[i];
        encryptBlocks(place, tag, 1);
    }
}

void pageMac(const PageCodecKey& key, const uint8_t* data, size_t length, const uint8_t nonce[16], uint32_t pageNumber,
             PageBinding binding, uint8_t tag[16]) {
    key.mac(data, length, nonce, pageNumber, binding, tag);
}

PageCodec::PageCodec(int32_t pageSize, int32_t reservedBytes)
    : pageSize_(pageSize), usableSize_(pageSize - reservedBytes) {
    // One block beyond the data, to encrypt the tag: 4064 usable bytes take 255.
    size_t blocks = size_t(usableSize_) / 16 + 1;
    counters_.resize(blocks * 16);
    stream_.resize(blocks * 16);
    plain_.resize(size_t(pageSize));
}

void PageCodec::keystream(const PageCodecKey& key, const uint8_t nonce[16]) {
    size_t blocks = counters_.size() / 16;
    // The counter starts at the nonce's own bytes 4 and 5, low byte first, and wraps from 65535 to
    // 0. A 65536-byte page has 4096 blocks at most, so no counter repeats within it.
    uint16_t counter = uint16_t(nonce[4] | (nonce[5] << 8));
    for (size_t j = 0; j < blocks; ++j, ++counter) {
        uint8_t* block = counters_.data() + j * 16;
        std::memcpy(block, nonce, 16);
        block[4] = uint8_t(counter);
        block[5] = uint8_t(counter >> 8);
    }
    key.encryptBlocks(counters_.data(), stream_.data(), blocks);
}

// The out buffer must not be page itself: page 1's plain header bytes are copied from page after
// out is filled.
bool PageCodec::encrypt(const PageSeal& seal, const uint8_t* page, uint32_t pageNumber, uint8_t* out) {
    const PageCodecKey& key = seal.key;
    const size_t u = size_t(usableSize_);
    uint8_t nonce[16];
    if (RAND_bytes(nonce, sizeof nonce) != 1)
        return false;
    keystream(key, nonce);
    uint8_t tag[16];
    pageMac(key, page, u, nonce, pageNumber, seal.binding, tag);
    for (size_t i = 0; i < u; ++i)
        out[i] = page[i] ^ stream_[i];
    for (size_t i = 0; i < 16; ++i)
        out[u + i] = tag[i] ^ stream_[u + i];
    std::memcpy(out + u + 16, nonce, 16);
    // The rest of the reserved area (pages with more than 32 reserved
    // bytes) is copied as the engine wrote it.
    if (size_t(pageSize_) > u + 32)
        std::memcpy(out + u + 32, page + u + 32, size_t(pageSize_) - u - 32);
    if (pageNumber == 1)
        std::memcpy(out + kPageOnePlainStart, page + kPageOnePlainStart, kPageOnePlainEnd - kPageOnePlainStart);
    return true;
}

// Works in plain_ and leaves page untouched on failure, so a caller can try another seal on the
// same bytes, as learnBinding does.
bool PageCodec::decrypt(const PageSeal& seal, uint8_t* page, uint32_t pageNumber) {
    const PageCodecKey& key = seal.key;
    const size_t u = size_t(usableSize_);
    const uint8_t* nonce = page + u + 16;
    keystream(key, nonce);
    uint8_t* plain = plain_.data();
    for (size_t i = 0; i < u + 16; ++i)
        plain[i] = page[i] ^ stream_[i];
    // These bytes were stored in clear, so the XOR has garbled them; the tag covers them and would
    // not match otherwise.
    if (pageNumber == 1)
        std::memcpy(plain + kPageOnePlainStart, page + kPageOnePlainStart, kPageOnePlainEnd - kPageOnePlainStart);
    uint8_t tag[16];
    pageMac(key, plain, u, nonce, pageNumber, seal.binding, tag);
    if (CRYPTO_memcmp(tag, plain + u, 16) != 0)
        return false;
    std::memcpy(page, plain, u);
    // The tag's bytes go back to what the engine left there: nothing it
    // reads (the reserved area is the codec's).
    std::memset(page + u, 0, 16);
    return true;
}

}  // namespace tuvo
