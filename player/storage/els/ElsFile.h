// ElsFile: the container file of one application's encrypted local store,
// "<id>/ELS/<id>.dat" below the application's data directory.
//
// Layout (integers little-endian; the length a multiple of 16):
//   0   "ELS\n"
//   4   version, 2
//   8   8 bytes zero
//   16  the initialisation vector, new for every save
//   32  a fixed 16-byte block, encrypted (the key is right when it decrypts)
//   48  the record area, encrypted
// both with AES-256 in CBC mode without padding under the file key (the
// device secret with the identifier mixed in), each starting from the
// vector. A file without the signature is the older layout: the vector and
// the record area under the unmixed secret, no check block; the next save
// writes the current layout.
//
// The record area is a sequence of records that tiles it exactly: data
// length d, name length k (0: a free block), slack s, 4 bytes zero, then the
// name padded to 16 with random bytes, then d + s bytes (a multiple of 16):
// the item's data encrypted with its own key (AES-128-CBC, key and vector
// the two 64-bit hashes of the item's name and of the identifier), the rest
// random. Storing reuses a record of the same name when it has room, else
// the smallest free block that holds it, else grows the area; removing
// turns a record into a free block of random bytes (the file keeps its
// length).
//
// The format is kept as it stands for compatibility: it has no
// authentication (the container and its items are malleable), and the item
// keys derive from public values. Damage shows only where it breaks the
// records' structure (their lengths, the reserved word, a name that is no
// UTF-8 or another record's), which a load refuses as it refuses a damaged
// header; bytes altered inside an item's data, or a name cut to a shorter
// one of the same blocks, read back as they now decrypt. The file is replaced whole through a
// synced temporary file, so a crash leaves the old container or the new.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "player/storage/files/ConfinedRoot.h"

namespace tuvo {

constexpr size_t kElsSecretBytes = 32;

class ElsFile {
public:
    enum class State { Missing, Loaded, Damaged };

    // base: the application's data directory. The identifier must be a
    // plain name (isValidElsIdentifier).
    ElsFile(const ConfinedRoot& base, std::string identifier);

    // Reads and decrypts the container (an older one is first moved to the
    // current path). Missing: no file (empty records); Damaged: a file that
    // fails a check (its length, version, check block, or the structure of
    // its records), which is never written over.
    State load(const uint8_t secret[kElsSecretBytes]);
    // Encrypts the records with a new vector and replaces the file.
    bool save(const uint8_t secret[kElsSecretBytes]);
    bool remove();

    // The data of an item (false when there is none).
    bool findItem(const std::string& name, std::vector<uint8_t>& data) const;
    void putItem(const std::string& name, const std::vector<uint8_t>& data);
    // False when there was no such item.
    bool freeItem(const std::string& name);

    const std::vector<uint8_t>& records() const { return records_; }
    std::string path() const;

private:
    struct Record {
        size_t offset;
        uint32_t dataLength, nameLength, slack;
        size_t size() const;
    };
    // The records of the area, or false when they do not tile it.
    bool parse(std::vector<Record>& out);
    void writeRecordHeader(size_t offset, uint32_t d, uint32_t k, uint32_t s);
    void encryptItem(size_t offset, const std::string& name, const std::vector<uint8_t>& data);

    ConfinedRoot base_;
    std::string identifier_;
    std::vector<uint8_t> records_;
};

// An identifier usable as a path component: 1 to 255 bytes of letters,
// digits, ".", "-" and "_", not "." or "..".
bool isValidElsIdentifier(const std::string& identifier);
// The key of the container: the secret with the identifier mixed in (100
// steps of byte additions).
void elsFileKey(const uint8_t secret[kElsSecretBytes], const std::string& identifier, uint8_t key[kElsSecretBytes]);
// The hash of an item key half: n << 32, then for each byte from the last
// h = (h >> 28, arithmetic) ^ (h << 4) ^ (the byte, sign-extended).
uint64_t elsItemHash(const std::string& text);

}  // namespace tuvo
