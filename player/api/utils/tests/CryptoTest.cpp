// Digest and Encryption from script, checked against python's hashlib and
// OpenSSL's command line over the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "player/core/tests/HostTestSupport.h"
#include "player/text/tests/ShellCommand.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;
using testing::commandOutput;

// A script function that answers the bytes of a ByteArray in hex.
constexpr const char* kHex =
    "function hex(b:ByteArray):String { var s:String = ''; for (var i:int = 0; i < b.length; ++i) {\n"
    "  var v:int = b[i]; s += (v < 16 ? '0' : '') + v.toString(16); } return s; }\n";

// The script that fills a ByteArray of n bytes with byte i = (i % 256) * 7
// + 3 (mod 256), the bytes the python oracle builds too: 256 bytes, then
// doublings, then cut to n.
constexpr const char* kPattern =
    "function pattern(n:int):ByteArray { var b:ByteArray = new ByteArray();\n"
    "  for (var i:int = 0; i < 256; ++i) b.writeByte(i * 7 + 3);\n"
    "  while (b.length < n) { var c:ByteArray = new ByteArray(); c.writeBytes(b); b.writeBytes(c); }\n"
    "  b.length = n; b.position = n > 10 ? 10 : 0; return b; }\n";

// Two lowercase digits for each byte, leading zero kept (10 gives "0a"), the form that script's
// hex() also produces. The buffer holds the two digits and the terminating null.
std::string hexOf(const std::vector<uint8_t>& bytes) {
    std::string s;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        s += two;
    }
    return s;
}

// Puts the imports and both helper functions in front of each script, so a test can call hex and
// pattern directly but should not define those names again.
class CryptoScripts : public testing::LaunchedHost {
protected:
    Lines run(const std::string& source) {
        return LaunchedHost::run(std::string("import tuvo.security.*;\nimport zarvel.utils.ByteArray;\n") + kHex +
                                 kPattern + source);
    }
};

TEST_F(CryptoScripts, DigestsMatchHashlibFromEmptyToTenMegabytes) {
    // The sizes sit around the padding borders. MD5, SHA-1 and SHA-256 use 64-byte blocks and add
    // one marker byte and 8 length bytes: 55 + 1 + 8 = 64 just fits, 56 needs another block.
    // SHA-512 uses 128-byte blocks with 16 length bytes, so its border lies between 111 and 112.
    // The large sizes run over many blocks, one of them a single byte past a mebibyte.
    const std::vector<int> sizes = {0, 1, 55, 56, 63, 64, 65, 111, 112, 127, 128, 129, 1000, 65536, 1048577, 10485760};
    std::string script;
    std::string python = "import hashlib\nbase = bytes(((i * 7 + 3) & 255) for i in range(256))\n"
                         "for n in [";
    for (int n : sizes) {
        // All sizes share one program, so each loop variable carries its size in its name. For n
        // above 10 the pattern's position is 10, which shows that hash covers the data from its
        // start and not from the position.
        script += "for each (var a" + std::to_string(n) + ":String in ['SHA-1', 'SHA-256', 'SHA-512', 'MD5'])\n"
                  "  trace(hex(Digest.hash(a" + std::to_string(n) + ", pattern(" + std::to_string(n) + "))));\n";
        python += std::to_string(n) + ",";
    }
    // The base is repeated once more than n / 256 and then cut: for 1000 that is 4 * 256 = 1024
    // bytes cut to 1000, and for 0 one copy cut to nothing. The algorithms must stay in the
    // script's order, because lines are compared by place.
    python += "]:\n  d = (base * (n // 256 + 1))[:n]\n"
              "  for a in ['sha1', 'sha256', 'sha512', 'md5']:\n    print(hashlib.new(a, d).hexdigest())\n";
    // The stream is a temporary, closed at the end of this statement, so the program is fully
    // written before python reads it.
    std::ofstream("/tmp/tuvo-digest-oracle.py") << python;
    std::string expected = commandOutput("python3 /tmp/tuvo-digest-oracle.py");
    std::remove("/tmp/tuvo-digest-oracle.py");
    Lines oracle;
    // Only text ended by a newline counts as a line, so the last newline adds no empty entry.
    for (size_t at = 0, end; (end = expected.find('\n', at)) != std::string::npos; at = end + 1)
        oracle.push_back(expected.substr(at, end - at));
    // Sixteen sizes with four algorithms make 64 lines. An assertion stops the test here if python
    // failed, before the long script runs.
    ASSERT_EQ(oracle.size(), sizes.size() * 4);
    EXPECT_EQ(run(script), oracle);
}

// The collected bytes stay: a second digest covers later writes, a reset
// starts over, and the position of the data does not matter.
TEST_F(CryptoScripts, DigestCollectsWritesAndChecksItsAlgorithm) {
    // The expected lines follow the writes: the empty message, "abc" (99 is 'c'), "abcd", and the
    // empty message again after the reset. The little-endian case collects 15 bytes: 4 for the
    // int, 2 for the short, 1 for the Boolean and 8 for the double, where 0.5 ends in E0 3F,
    // written \340\077 in octal. Algorithm names must match exactly, so 'sha-1' and 'SHA256' raise
    // 1508, while null raises 2007.
    EXPECT_EQ(run("var d:Digest = new Digest(Digest.SHA256);\n"
                  "trace(hex(d.digest()) == hex(d.digest()), hex(d.digest()));\n"
                  "d.writeUTFBytes('ab'); d.writeByte(99);\n"
                  "var first:ByteArray = d.digest();\n"
                  "trace(hex(first), first.position, first.length);\n"
                  "d.writeUTFBytes('d'); trace(hex(d.digest()));\n"
                  "d.reset(); trace(hex(d.digest()));\n"
                  "d.endian = 'littleEndian'; d.writeInt(1); d.writeShort(2); d.writeBoolean(true); d.writeDouble(0.5);\n"
                  "trace(d.endian, hex(d.digest()));\n"
                  "trace(Digest.SHA1, Digest.SHA256, Digest.SHA512, Digest.MD5);\n"
                  "for each (var bad:* in ['sha-1', 'SHA256', '', null])\n"
                  "  try { new Digest(bad); trace('made'); } catch (e:Error) { trace(e.errorID); }\n"),
              (Lines{"true e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
                     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad 0 32",
                     "88d4266fd4e6338d13b845fcf289579d209c897823b9217da3e161936f031589",
                     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
                     "littleEndian " + commandOutput("printf '\\001\\000\\000\\000\\002\\000\\001\\000\\000\\000"
                                                     "\\000\\000\\000\\340\\077' | sha256sum | cut -c1-64")
                                           .substr(0, 64),
                     "SHA-1 SHA-256 SHA-512 MD5", "1508", "1508", "1508", "2007"}));
}

// Ciphertexts against OpenSSL's command line for each key size, the
// published CBC-AES128 vector, and the round trip.
TEST_F(CryptoScripts, AesCbcMatchesOpenSslWithoutPadding) {
    // 64 bytes are four whole AES blocks, which encryption without padding requires.
    std::vector<uint8_t> data(64), iv(16);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 13 + 5);
    for (size_t i = 0; i < iv.size(); ++i)
        iv[i] = uint8_t(200 - i);
    std::ofstream("/tmp/tuvo-aes-plain.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    std::string script = "var data:ByteArray = " + testing::byteArrayOf(data) + ";\nvar iv:ByteArray = " +
                         testing::byteArrayOf(iv) + ";\n";
    Lines expected;
    // The key's size is also added to its bytes, so a shorter key is not the beginning of a longer
    // one.
    for (int keyBytes : {16, 24, 32}) {
        std::vector<uint8_t> key(static_cast<size_t>(keyBytes));
        for (int i = 0; i < keyBytes; ++i)
            key[size_t(i)] = uint8_t(i * 31 + keyBytes);
        std::string k = std::to_string(keyBytes);
        // One iv serves all the calls although each leaves its position at 16, because the cipher
        // rewinds it first. data stands at its end, 64, and is still encrypted whole, without
        // being moved.
        script += "var key" + k + ":ByteArray = " + testing::byteArrayOf(key) + ";\n"
                  "var c" + k + ":ByteArray = Encryption.encrypt(data, key" + k + ", iv);\n"
                  "trace(hex(c" + k + "), iv.position, data.position);\n"
                  "trace(hex(Encryption.decrypt(c" + k + ", key" + k + ", iv)) == hex(data));\n";
        // The key size in bits picks the cipher: 24 * 8 gives aes-192. od needs -v, or it would
        // shorten repeated lines to a star, and tr joins the output into one line of hex.
        std::string cipher = commandOutput("openssl enc -aes-" + std::to_string(keyBytes * 8) +
                                           "-cbc -nopad -K " + hexOf(key) + " -iv " + hexOf(iv) +
                                           " -in /tmp/tuvo-aes-plain.bin | od -An -v -tx1 | tr -d ' \\n'");
        // Two lines for each key size, in the order the script traces them: ciphertext with
        // positions, then the round trip.
        expected.push_back(cipher + " 16 64");
        expected.push_back("true");
    }
    std::remove("/tmp/tuvo-aes-plain.bin");
    // SP 800-38A F.2.1, first block.
    const std::vector<uint8_t> nistKey = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
    const std::vector<uint8_t> nistIv = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // Exactly one block, so the result is one block too and can be compared whole.
    const std::vector<uint8_t> nistPlain = {0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96,
                                            0xe9, 0x3d, 0x7e, 0x11, 0x73, 0x93, 0x17, 0x2a};
    script += "trace(hex(Encryption.encrypt(" + testing::byteArrayOf(nistPlain) + ", " +
              testing::byteArrayOf(nistKey) + ", " + testing::byteArrayOf(nistIv) + ")));\n";
    expected.push_back("7649abac8119b246cee98e9b12e9197d");
    EXPECT_EQ(run(script), expected);
}

// The checks in their order, the empty input and the random bytes.
TEST_F(CryptoScripts, EncryptionArgumentsAndRandomBytes) {
    // Each of the first three calls fails at a later check: 20 is no key size, then the iv has 5
    // bytes, then the data has 3. Null arguments raise a TypeError, even when the data before them
    // is good. Empty data passes, since 0 is a multiple of 16, and gives an empty result. Two
    // random draws of 64 bytes are expected to differ; an equal pair by chance is practically
    // impossible.
    EXPECT_EQ(run("function bytes(n:int):ByteArray { var b:ByteArray = new ByteArray(); b.length = n; return b; }\n"
                  "function attempt(f:Function):void { try { f(); trace('ok'); } catch (e:Error) {\n"
                  "  trace(e.errorID, e is ArgumentError, e is TypeError); } }\n"
                  "attempt(function():void { Encryption.encrypt(bytes(3), bytes(20), bytes(5)); });\n"
                  "attempt(function():void { Encryption.encrypt(bytes(3), bytes(16), bytes(5)); });\n"
                  "attempt(function():void { Encryption.decrypt(bytes(3), bytes(24), bytes(16)); });\n"
                  "attempt(function():void { Encryption.encrypt(null, null, null); });\n"
                  "attempt(function():void { Encryption.encrypt(bytes(16), null, null); });\n"
                  "attempt(function():void { Encryption.encrypt(bytes(16), bytes(32), null); });\n"
                  "attempt(function():void { new Encryption(); });\n"
                  "trace(Encryption.encrypt(bytes(0), bytes(32), bytes(16)).length);\n"
                  "var r:ByteArray = Encryption.getRandomBytes(64);\n"
                  "trace(Encryption.getRandomBytes(0).length, r.length, hex(r) != hex(Encryption.getRandomBytes(64)));\n"),
              (Lines{"1508 true false", "1508 true false", "1508 true false", "2007 false true", "2007 false true",
                     "2007 false true", "2012 true false", "0", "0 64 true"}));
}

}  // namespace
}  // namespace tuvo
