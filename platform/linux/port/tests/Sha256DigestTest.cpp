// The digest against the published SHA-256 test vectors (the one-block,
// two-block and million-byte messages) and the empty message.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/port/Sha256.h"

namespace tuvo {
namespace {

std::string hex(const Sha256& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        // The high half of the byte goes first: 0xBA gives 'b', then 'a'.
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

struct Vector {
    std::string message;
    const char* digest;
};

TEST(Sha256Digest, MatchesThePublishedVectors) {
    // The 56-byte message needs two blocks because padding adds at least one marker byte and an
    // 8-byte length: 56 + 1 + 8 is 65, one more than a block holds.
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The size is printed on failure to tell which message went wrong without dumping a million
    // characters.
    for (const Vector& v : vectors)
        EXPECT_EQ(hex(sha256Digest(v.message.data(), v.message.size())), v.digest) << v.message.size() << " bytes";
}

}  // namespace
}  // namespace tuvo
