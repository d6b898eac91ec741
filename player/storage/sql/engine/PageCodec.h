// The page format of encrypted databases. A page of P bytes keeps its last
// 32 bytes for the codec (the database is made with 32 reserved bytes per
// page), so the usable size U = P - 32, a multiple of 16:
//
//   0 .. U-1        page data, encrypted (page 1 keeps its bytes 16 to 23,
//                   the header's page size, format versions, reserved
//                   bytes and payload fractions, in plain text)
//   U .. U+15       the authentication tag, encrypted
//   U+16 .. U+31    the 16-byte nonce, in plain text
//
// The keystream is AES-128 of the nonce N with its bytes 4 and 5 replaced by
// a 16-bit little-endian counter that starts at N's own bytes 4 and 5 and
// grows by one per 16-byte block (U/16 + 1 blocks cover data and tag). The
// tag is a CBC-MAC of the plain data followed by one block that names the
// page's place: T = AES(N), then T = AES(T XOR B) for each 16-byte block B
// of the data, then T = AES(T XOR P), P being the page number as 4 bytes
// little-endian and 12 zero bytes. The key is 16 bytes: a shorter key is
// repeated, a longer one cut. A fresh random nonce is drawn for every write,
// so writing one page twice gives different bytes.
//
// A page moved to another place of the file (or a journal's image put back
// at another place) is refused like a changed one. Page 1 holds the file's
// change counter, which its tag covers; the other pages cannot be bound to
// it (every page would be rewritten at every commit), so an old copy of a
// page put back at its own place, or an old copy of the whole file, still
// reads. Files written before pages were bound to their places have tags of
// the data alone (PageBinding::None): they are read as they are and
// rewritten in the bound form when they are opened for writing. The same
// key serves the keystream and the MAC. Tags are compared in constant time,
// and a page whose tag does not match is never handed on as data.
//
// The AES is OpenSSL's (libcrypto); nothing of it is ours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace tuvo {

constexpr int32_t kPageCodecReservedBytes = 32;
constexpr int32_t kPageCodecKeyBytes = 16;
// The plain bytes of page 1: the header fields the engine reads before it
// can decrypt anything (the page size and the reserved-byte count).
constexpr int32_t kPageOnePlainStart = 16;
constexpr int32_t kPageOnePlainEnd = 24;

// What a page's tag covers besides its data.
enum class PageBinding : uint8_t {
    // The page number (every page written now).
    PageNumber,
    // Nothing: the pages of files written before the binding.
    None,
};

// Whether a page layout has room for the codec: at least 32 reserved bytes
// and a usable size that is a multiple of 16.
bool pageLayoutFitsCodec(int32_t pageSize, int32_t reservedBytes);

// One key (a key slot): the AES key schedule of 16 bytes made from the key
// bytes, or disabled (no key: pages pass through).
class PageCodecKey {
public:
    PageCodecKey();
    ~PageCodecKey();
    PageCodecKey(const PageCodecKey&) = delete;
    PageCodecKey& operator=(const PageCodecKey&) = delete;

    // No bytes (or a length of 0) disables the slot. False when the cipher
    // could not be set up (the slot is then disabled).
    bool set(const uint8_t* key, size_t length);
    void copyFrom(const PageCodecKey& other);
    void clear();
    bool enabled() const { return enabled_; }
    bool sameKeyAs(const PageCodecKey& other) const;

    // AES-128 of whole 16-byte blocks (ECB), in place or not.
    void encryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) const;
    // The CBC-MAC of length bytes (a multiple of 16) under the nonce,
    // followed, for a page-number binding, by the page number's block.
    void mac(const uint8_t* data, size_t length, const uint8_t nonce[16], uint32_t pageNumber, PageBinding binding,
             uint8_t tag[16]) const;

private:
    uint8_t key_[kPageCodecKeyBytes] = {};
    bool enabled_ = false;
    EVP_CIPHER_CTX* ecb_ = nullptr;
    EVP_CIPHER_CTX* cbc_ = nullptr;
};

// pageMac: the tag of a page's data under a nonce, bound to its number.
void pageMac(const PageCodecKey& key, const uint8_t* data, size_t length, const uint8_t nonce[16], uint32_t pageNumber,
             PageBinding binding, uint8_t tag[16]);

// A key with the binding its tags carry: what a database file is read or
// written with.
struct PageSeal {
    PageCodecKey key;
    PageBinding binding = PageBinding::PageNumber;

    void copyFrom(const PageSeal& other) {
        key.copyFrom(other.key);
        binding = other.binding;
    }
    bool sameAs(const PageSeal& other) const { return binding == other.binding && key.sameKeyAs(other.key); }
};

// Encrypts and decrypts whole pages of one layout. Not shared between
// threads: it keeps its work buffers.
class PageCodec {
public:
    PageCodec(int32_t pageSize, int32_t reservedBytes);

    int32_t pageSize() const { return pageSize_; }
    int32_t usableSize() const { return usableSize_; }

    // Writes the encrypted form of the plain page into out (pageSize bytes;
    // out may not be page). The nonce is drawn fresh; false when no random
    // bytes could be had (nothing is written then).
    bool encrypt(const PageSeal& seal, const uint8_t* page, uint32_t pageNumber, uint8_t* out);
    // Decrypts an encrypted page in place: false when its tag does not match
    // under this key and binding, and the page is then left as it was read.
    bool decrypt(const PageSeal& seal, uint8_t* page, uint32_t pageNumber);

private:
    void keystream(const PageCodecKey& key, const uint8_t nonce[16]);

    int32_t pageSize_;
    int32_t usableSize_;
    std::vector<uint8_t> counters_;
    std::vector<uint8_t> stream_;
    std::vector<uint8_t> plain_;
};

}  // namespace tuvo
