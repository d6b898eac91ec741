/*
 * Keeps the decrypted record area of a container in records_, edits it there and writes it back as
 * a whole. load() decrypts the file and lets parse() check the records; findItem(), putItem() and
 * freeItem() then parse the area again, so offsets are good for one call only. Item data stays
 * encrypted under its own key even inside records_. Edits reach the disk only through save(), so a
 * change is load, edit, save in that order.
 */
#include "player/storage/els/ElsFile.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>

#include "platform/linux/port/PlatformRandom.h"

namespace tuvo {

namespace {

constexpr uint8_t kSignature[4] = {'E', 'L', 'S', '\n'};
constexpr uint32_t kVersion = 2;
constexpr size_t kHeaderBytes = 48;
// The plain text of the check block.
constexpr uint8_t kCheckBlock[16] = {'T', 'u', 'v', 'o', ' ', 'E', 'L', 'S', ' ', 'c', 'h', 'e', 'c', 'k', '.', '\n'};
// The largest container read (a store of named byte arrays, not a disk).
constexpr size_t kMaxContainerBytes = size_t(1) << 30;

// Leaves multiples of 16 alone: 0 gives 0, 16 gives 16, 17 gives 32.
inline size_t roundUp16(size_t n) { return (n + 15) & ~size_t(15); }

uint32_t readLE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void writeLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

enum class Cipher { Decrypt, Encrypt };

// AES in CBC mode without padding over whole blocks, in place.
bool aesCbc(const uint8_t* key, size_t keyBytes, const uint8_t iv[16], uint8_t* data, size_t n, Cipher direction) {
    const bool encrypt = direction == Cipher::Encrypt;
    if (n % 16)
        return false;
    // An area without records is valid and needs no cipher work.
    if (n == 0)
        return true;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    // Every length other than 32 selects AES-128, so callers pass 32 or 16.
    const EVP_CIPHER* cipher = keyBytes == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
    int written = 0;
    // Padding has to be off before the update: with it on, OpenSSL holds back the last block when
    // decrypting, and written would fall short of n.
    bool ok = EVP_CipherInit_ex(ctx, cipher, nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 && EVP_CipherUpdate(ctx, data, &written, data, int(n)) == 1 &&
              size_t(written) == n;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

void randomFill(uint8_t* p, size_t n) {
    if (n && !systemRandomBytes(p, n))
        std::memset(p, 0, n);  // padding only: nothing depends on it
}

// The name's hash fills bytes 0 to 7 and the identifier's bytes 8 to 15, low byte first.
// encryptItem() and findItem() must derive the same bytes, so a change here makes stored items
// unreadable.
void itemKey(const std::string& name, const std::string& identifier, uint8_t key[16]) {
    uint64_t a = elsItemHash(name), b = elsItemHash(identifier);
    for (int i = 0; i < 8; ++i) {
        key[i] = uint8_t(a >> (8 * i));
        key[8 + i] = uint8_t(b >> (8 * i));
    }
}

// Whether the bytes are UTF-8 as a writer makes it: no stray continuation
// byte, no overlong form, no surrogate, nothing above U+10FFFF.
bool isUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        uint8_t b = uint8_t(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t n;
        uint32_t c;
        // n counts the continuation bytes still to come. Lead bytes 0xc0 and 0xc1 could only start
        // overlong forms, so the range begins at 0xc2 and two-byte forms need no later check.
        if (b >= 0xc2 && b <= 0xdf) {
            n = 1;
            c = b & 0x1f;
        } else if (b >= 0xe0 && b <= 0xef) {
            n = 2;
            c = b & 0x0f;
        } else if (b >= 0xf0 && b <= 0xf4) {
            n = 3;
            c = b & 0x07;
        } else {
            return false;
        }
        // The lead and its n continuation bytes must all be present: with 2 bytes left and n = 2
        // the sequence is cut off.
        if (s.size() - i <= n)
            return false;
        for (size_t k = 1; k <= n; ++k) {
            uint8_t t = uint8_t(s[i + k]);
            if ((t & 0xc0) != 0x80)
                return false;
            c = (c << 6) | (t & 0x3f);
        }
        // E0 80 80 decodes to 0 and is overlong, ED A0 80 gives the surrogate 0xD800, and F4 90 80
        // 80 gives 0x110000, past the last code point.
        if ((n == 2 && (c < 0x800 || (c >= 0xd800 && c < 0xe000))) || (n == 3 && (c < 0x10000 || c > 0x10ffff)))
            return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

bool isValidElsIdentifier(const std::string& identifier) {
    if (identifier.empty() || identifier.size() > 255 || identifier == "." || identifier == "..")
        return false;
    for (char c : identifier)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_'))
            return false;
    return true;
}

void elsFileKey(const uint8_t secret[kElsSecretBytes], const std::string& identifier, uint8_t key[kElsSecretBytes]) {
    std::memcpy(key, secret, kElsSecretBytes);
    // Without this return the modulo below would divide by zero.
    if (identifier.empty())
        return;
    // 100 steps over 32 bytes reach key bytes 0 to 3 four times and the others three times. With
    // the identifier "a" (97), key[0] grows by 388, which is 132 modulo 256, and key[4] by 291,
    // which is 35.
    for (size_t i = 0; i < 100; ++i)
        key[i % kElsSecretBytes] = uint8_t(key[i % kElsSecretBytes] + uint8_t(identifier[i % identifier.size()]));
}

// For "a", h starts as 0x100000000; the shifts give 0x10 and 0x1000000000, and with the byte 0x61
// the result is 0x1000000071. An empty text hashes to 0.
uint64_t elsItemHash(const std::string& text) {
    int64_t h = int64_t(uint64_t(text.size()) << 32);
    for (size_t i = text.size(); i-- > 0;) {
        int64_t byte = int64_t(int8_t(text[i]));
        // The left shift runs on the unsigned value to avoid signed overflow, while the right
        // shift needs the signed one so that the sign bit is carried in.
        h = (h >> 28) ^ int64_t(uint64_t(h) << 4) ^ byte;
    }
    return uint64_t(h);
}

// The 16 is the record header. A name of 5 bytes with 20 bytes of data and 12 of slack takes 16 +
// 16 + 32 = 64 bytes.
size_t ElsFile::Record::size() const { return 16 + roundUp16(nameLength) + dataLength + slack; }

ElsFile::ElsFile(const ConfinedRoot& base, std::string identifier) : base_(base), identifier_(std::move(identifier)) {}

std::string ElsFile::path() const { return identifier_ + "/ELS/" + identifier_ + ".dat"; }

// Hops from header to header by each record's size and appends what it finds to out, which may
// hold some records even when the result is false. It can also change records_, where it fills in
// a slack. An empty area is valid and yields no records.
bool ElsFile::parse(std::vector<Record>& out) {
    // Without a tag of its own, an item shows damage only through what every
    // writer of the format keeps: records that tile the area, a zero reserved
    // word, free blocks of whole blocks without slack, data and slack of
    // whole blocks, and a name that is UTF-8 and no other record's.
    std::set<std::string_view> names;
    size_t at = 0;
    while (at < records_.size()) {
        // This must come before the header is read, or the reads would run past the area.
        if (records_.size() - at < 16)
            return false;
        Record r{at, readLE32(&records_[at]), readLE32(&records_[at + 4]), readLE32(&records_[at + 8])};
        if (readLE32(&records_[at + 12]) != 0)
            return false;
        if (r.nameLength == 0) {
            if (r.slack != 0 || r.dataLength % 16)
                return false;
        } else if (r.slack == 0 && r.dataLength % 16) {
            // A record whose slack was left 0 takes its data's padding as
            // slack.
            r.slack = uint32_t(roundUp16(r.dataLength) - r.dataLength);
            // Written back so that later parses and the next save see it: 20 bytes of data with
            // slack 0 get slack 12.
            writeLE32(&records_[at + 8], r.slack);
        }
        // The sum is taken in 64 bits so that two large lengths cannot wrap, and the size is
        // compared with what remains instead of being added to at. The name is read only after
        // this check has shown that it lies inside the area.
        if ((uint64_t(r.dataLength) + r.slack) % 16 || r.size() > records_.size() - at)
            return false;
        if (r.nameLength != 0) {
            std::string_view name(reinterpret_cast<const char*>(&records_[at + 16]), r.nameLength);
            if (!isUtf8(name) || !names.insert(name).second)
                return false;
        }
        out.push_back(r);
        at += r.size();
    }
    return at == records_.size();
}

// records_ is emptied first and filled again only on Loaded, so after Missing an item can be put
// into an empty area and saved as a new container.
ElsFile::State ElsFile::load(const uint8_t secret[kElsSecretBytes]) {
    records_.clear();
    std::string current = path();
    std::string older = "Korvani/TUVO/ELS/" + identifier_ + ".dat";
    // The older file is moved only when there is no current one, so it never replaces newer data.
    if (!base_.exists(current) && base_.exists(older)) {
        base_.createDirectories(std::string(parentOfPath(current)));
        base_.rename(older, current);
    }
    std::vector<uint8_t> file;
    // Only an absent file counts as Missing. Other read failures are Damaged, so that an
    // unreadable container is not taken for an empty store and overwritten.
    if (!base_.readWholeFile(current, file, kMaxContainerBytes))
        return errno == ENOENT ? State::Missing : State::Damaged;
    // Both layouts consist of whole blocks. This also ensures the 16 bytes that the signature test
    // and the older layout's vector need.
    if (file.empty() || file.size() % 16)
        return State::Damaged;
    uint8_t key[kElsSecretBytes];
    size_t area;
    if (std::memcmp(file.data(), kSignature, 4) == 0) {
        if (file.size() < kHeaderBytes || readLE32(&file[4]) != kVersion)
            return State::Damaged;
        elsFileKey(secret, identifier_, key);
        uint8_t check[16];
        std::memcpy(check, &file[32], 16);
        // A secret or identifier that does not match the file shows up here, before the records
        // are decrypted.
        if (!aesCbc(key, 32, &file[16], check, 16, Cipher::Decrypt) || std::memcmp(check, kCheckBlock, 16) != 0)
            return State::Damaged;
        area = kHeaderBytes;
    } else {
        // The older layout: the vector, then the records, under the secret.
        std::memcpy(key, secret, kElsSecretBytes);
        area = 16;
    }
    std::vector<uint8_t> decrypted(file.begin() + long(area), file.end());
    // The vector sits at 16 behind a signature and at 0 in the older layout. The chain starts
    // afresh from it, not from the check block.
    if (!aesCbc(key, 32, &file[area == kHeaderBytes ? 16 : 0], decrypted.data(), decrypted.size(), Cipher::Decrypt))
        return State::Damaged;
    records_ = std::move(decrypted);
    std::vector<Record> parsed;
    // parse() works on records_, so the area is moved there first and dropped again if it fails.
    if (!parse(parsed)) {
        records_.clear();
        return State::Damaged;
    }
    return State::Loaded;
}

// Encrypts a copy, so records_ stays decrypted and usable afterwards. The copy starts zeroed,
// which leaves bytes 8 to 15 as the format wants them.
bool ElsFile::save(const uint8_t secret[kElsSecretBytes]) {
    std::vector<uint8_t> file(kHeaderBytes + records_.size());
    std::memcpy(file.data(), kSignature, 4);
    writeLE32(&file[4], kVersion);
    uint8_t iv[16];
    if (!systemRandomBytes(iv, sizeof iv))
        return false;
    std::memcpy(&file[16], iv, 16);
    uint8_t key[kElsSecretBytes];
    elsFileKey(secret, identifier_, key);
    std::memcpy(&file[32], kCheckBlock, 16);
    std::memcpy(&file[kHeaderBytes], records_.data(), records_.size());
    // Two separate calls, each from the same vector, match the way load() decrypts; one call
    // across both parts would chain them together.
    if (!aesCbc(key, 32, iv, &file[32], 16, Cipher::Encrypt) ||
        !aesCbc(key, 32, iv, &file[kHeaderBytes], records_.size(), Cipher::Encrypt))
        return false;
    std::string target = path();
    if (!base_.createDirectories(std::string(parentOfPath(target))))
        return false;
    return base_.replaceFile(target, target + ".new", file.data(), file.size());
}

// A file that is already gone counts as removed.
bool ElsFile::remove() {
    records_.clear();
    return base_.removeFile(path()) || errno == ENOENT;
}

// The last word is written as 0 because parse() refuses a record with another value there.
void ElsFile::writeRecordHeader(size_t offset, uint32_t d, uint32_t k, uint32_t s) {
    writeLE32(&records_[offset], d);
    writeLE32(&records_[offset + 4], k);
    writeLE32(&records_[offset + 8], s);
    writeLE32(&records_[offset + 12], 0);
}

// The caller must already have made room at offset for the header, the padded name and the padded
// data. The header itself is not touched here.
void ElsFile::encryptItem(size_t offset, const std::string& name, const std::vector<uint8_t>& data) {
    size_t k = name.size();
    uint8_t* nameSpace = &records_[offset + 16];
    std::memcpy(nameSpace, name.data(), k);
    randomFill(nameSpace + k, roundUp16(k) - k);
    uint8_t* dataSpace = nameSpace + roundUp16(k);
    if (!data.empty())
        std::memcpy(dataSpace, data.data(), data.size());
    size_t padded = roundUp16(data.size());
    // The padding is filled before encryption because the cipher takes whole blocks: 20 bytes of
    // data get 12 random ones and are encrypted as 32.
    randomFill(dataSpace + data.size(), padded - data.size());
    uint8_t key[16];
    itemKey(name, identifier_, key);
    aesCbc(key, 16, key, dataSpace, padded, Cipher::Encrypt);
}

bool ElsFile::findItem(const std::string& name, std::vector<uint8_t>& data) const {
    std::vector<Record> parsed;
    // The cast is there because parse() may write a slack into a record header.
    if (!const_cast<ElsFile*>(this)->parse(parsed))
        return false;
    for (const Record& r : parsed) {
        // Comparing the lengths first keeps memcmp inside the record's name, and the zero test
        // keeps an empty name from matching a free block.
        if (r.nameLength != name.size() || r.nameLength == 0 ||
            std::memcmp(&records_[r.offset + 16], name.data(), name.size()) != 0)
            continue;
        size_t at = r.offset + 16 + roundUp16(r.nameLength);
        std::vector<uint8_t> plain(records_.begin() + long(at), records_.begin() + long(at + roundUp16(r.dataLength)));
        uint8_t key[16];
        itemKey(name, identifier_, key);
        if (!aesCbc(key, 16, key, plain.data(), plain.size(), Cipher::Decrypt))
            return false;
        // Cuts off the padding that was decrypted along with the data.
        plain.resize(r.dataLength);
        data = std::move(plain);
        return true;
    }
    return false;
}

void ElsFile::putItem(const std::string& name, const std::vector<uint8_t>& data) {
    std::vector<Record> parsed;
    parse(parsed);
    const uint32_t L = uint32_t(data.size());
    // The space wanted behind the 16-byte header, to be compared with the length of a free block.
    const size_t need = roundUp16(name.size()) + roundUp16(L);
    const Record* bestFree = nullptr;
    for (Record& r : parsed) {
        bool same = r.nameLength == name.size() && r.nameLength != 0 &&
                    std::memcmp(&records_[r.offset + 16], name.data(), name.size()) == 0;
        if (same) {
            uint64_t capacity = uint64_t(r.dataLength) + r.slack;
            if (capacity >= L) {
                // Data length plus slack stays the same, so the record keeps its size and the ones
                // behind it their place. Storing 30 bytes over 20 with slack 12 leaves slack 2.
                writeRecordHeader(r.offset, L, r.nameLength, uint32_t(capacity - L));
                encryptItem(r.offset, name, data);
                return;
            }
            // Too small: the record becomes a free block.
            uint32_t body = uint32_t(r.size() - 16);
            writeRecordHeader(r.offset, body, 0, 0);
            randomFill(&records_[r.offset + 16], body);
            // The parsed copy is updated too, so that the block just freed can be chosen by the
            // test below.
            r.dataLength = body;
            r.nameLength = r.slack = 0;
        }
        // The smallest sufficient block wins, and the first among equals.
        if (r.nameLength == 0 && r.dataLength >= need && (!bestFree || r.dataLength < bestFree->dataLength))
            bestFree = &r;
    }
    if (bestFree) {
        // Split: name and data at its start, the rest as the new record's
        // slack.
        uint32_t slack = uint32_t(bestFree->dataLength - roundUp16(name.size()) - L);
        writeRecordHeader(bestFree->offset, L, uint32_t(name.size()), slack);
        encryptItem(bestFree->offset, name, data);
        return;
    }
    // The records tile the area, so its end is where a new one starts.
    size_t offset = records_.size();
    records_.resize(offset + 16 + need);
    writeRecordHeader(offset, L, uint32_t(name.size()), uint32_t(roundUp16(L) - L));
    encryptItem(offset, name, data);
}

// Changes the area in memory only; the caller saves. Free blocks next to each other are not
// joined.
bool ElsFile::freeItem(const std::string& name) {
    std::vector<Record> parsed;
    parse(parsed);
    for (const Record& r : parsed) {
        if (r.nameLength != name.size() || r.nameLength == 0 ||
            std::memcmp(&records_[r.offset + 16], name.data(), name.size()) != 0)
            continue;
        // A whole number of blocks, as parse() demands of a free block, since both the padded name
        // and data plus slack are multiples of 16.
        uint32_t body = uint32_t(r.size() - 16);
        writeRecordHeader(r.offset, body, 0, 0);
        randomFill(&records_[r.offset + 16], body);
        return true;
    }
    return false;
}

}  // namespace tuvo
