// The cryptographic pieces against published vectors and against an
// independent implementation (python's hashlib, hmac, pow and the
// cryptography package's AES).
#include <gtest/gtest.h>

#include <sstream>

#include "player/net/rtmfp/RtmfpCipher.h"
#include "player/net/rtmfp/RtmfpCryptoAdapter.h"
#include "player/net/rtmfp/RtmfpDiffieHellman.h"
#include "player/net/rtmfp/RtmfpSessionCrypto.h"
#include "player/net/rtmfp/tests/RtmfpTestSupport.h"

namespace tuvo {
namespace {

using rtmfptest::fromHex;
using rtmfptest::hexOf;
using rtmfptest::oracle;

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(RtmfpCipher, Sha256MatchesPublishedVectors) {
  EXPECT_EQ(rtmfpHex(rtmfpSha256(bytesOf("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(rtmfpHex(rtmfpSha256({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(RtmfpCipher, HmacMatchesRfc4231) {
  // Test cases 1 and 2 of RFC 4231.
  EXPECT_EQ(rtmfpHex(rtmfpHmacSha256(std::vector<uint8_t>(20, 0x0b), bytesOf("Hi There"))),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(rtmfpHex(rtmfpHmacSha256(bytesOf("Jefe"), bytesOf("what do ya want for nothing?"))),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(RtmfpCipher, DigestsMatchPythonForLongInputs) {
  // The 131-byte key is longer than SHA-256's 64-byte block, so HMAC has to hash it down before
  // use. The 1000 bytes of data fill 15 blocks and leave 40 bytes over, which exercises both the
  // whole blocks and the final padding.
  std::vector<uint8_t> key(131), data(1000);
  for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(i * 7 + 3);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13 + 1);
  EXPECT_EQ(rtmfpHex(rtmfpSha256(data)), oracle("sha256 " + hexOf(data)));
  EXPECT_EQ(rtmfpHex(rtmfpHmacSha256(key, data)), oracle("hmac " + hexOf(key) + " " + hexOf(data)));
}

TEST(RtmfpCipher, AesCbcMatchesFips197AndPython) {
  std::vector<uint8_t> key = fromHex("000102030405060708090a0b0c0d0e0f");
  std::vector<uint8_t> block = fromHex("00112233445566778899aabbccddeeff");
  RtmfpAesCbc encrypt(key.data(), RtmfpAesCbc::Direction::Encrypt);
  std::vector<uint8_t> out(16);
  // A single block matches the FIPS 197 result only if nothing is mixed into it beforehand, so
  // this also fixes the chain's starting vector as zero.
  ASSERT_TRUE(encrypt.run(block.data(), out.data(), 16));
  EXPECT_EQ(rtmfpHex(out), "69c4e0d86a7b0430d8cdb78070b4c55a");

  std::vector<uint8_t> plain(80);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 31);
  std::vector<uint8_t> cipher(plain.size());
  ASSERT_TRUE(encrypt.run(plain.data(), cipher.data(), plain.size()));
  EXPECT_EQ(rtmfpHex(cipher), oracle("aes " + hexOf(key) + " " + hexOf(plain)));
  // Each call starts a new chain.
  std::vector<uint8_t> again(plain.size());
  ASSERT_TRUE(encrypt.run(plain.data(), again.data(), plain.size()));
  EXPECT_EQ(again, cipher);

  RtmfpAesCbc decrypt(key.data(), RtmfpAesCbc::Direction::Decrypt);
  std::vector<uint8_t> back(plain.size());
  ASSERT_TRUE(decrypt.run(cipher.data(), back.data(), cipher.size()));
  EXPECT_EQ(back, plain);
  EXPECT_FALSE(encrypt.run(plain.data(), cipher.data(), 15));
}

// A key pair of `group` from a fixed private key; null when refused.
const RtmfpBytes* keyPair(rtmfp::DiffieHellman& dh, int group, const std::vector<uint8_t>& privateKey) {
  // The group goes in before the private key, and a refusal at either step ends the chain with
  // null. No key length is asked for, since the caller brings the key.
  return dh.useGroup(group, nullptr) && dh.setPrivateKey(privateKey) ? dh.publicKey() : nullptr;
}

const RtmfpBytes* freshKeyPair(rtmfp::DiffieHellman& dh, int group) {
  size_t length = 0;
  // useGroup() writes the private key length that generatePrivateKey() then reads, so the two
  // cannot change places; && guarantees that the first has finished.
  return dh.useGroup(group, &length) && dh.generatePrivateKey(length, rtmfpRandomBytes) ? dh.publicKey() : nullptr;
}

TEST(RtmfpCipher, DiffieHellmanMatchesPythonPow) {
  for (int group : {2, 5, 14}) {
    SCOPED_TRACE(group);
    rtmfp::DiffieHellman a, b;
    const RtmfpBytes* aKey = freshKeyPair(a, group);
    const RtmfpBytes* bKey = freshKeyPair(b, group);
    ASSERT_TRUE(aKey && bKey);
    ASSERT_TRUE(a.computeSharedSecret(*bKey));
    ASSERT_TRUE(b.computeSharedSecret(*aKey));
    EXPECT_EQ(*a.sharedSecret(), *b.sharedSecret());
    // Seventeen bytes, the first two zero, so that cutting them off below leaves the same number
    // in 15 bytes.
    std::vector<uint8_t> fixed = fromHex("00000102030405060708090a0b0c0d0e0f");
    rtmfp::DiffieHellman c;
    const RtmfpBytes* cKey = keyPair(c, group, fixed);
    ASSERT_TRUE(cKey);
    EXPECT_EQ(rtmfpHex(*cKey), oracle("modexp 02 " + hexOf(fixed) + " " + std::to_string(group)));
    // Leading zero bytes of a private key do not change it.
    rtmfp::DiffieHellman d;
    const RtmfpBytes* dKey = keyPair(d, group, {fixed.begin() + 2, fixed.end()});
    ASSERT_TRUE(dKey);
    EXPECT_EQ(*dKey, *cKey);
    ASSERT_TRUE(c.computeSharedSecret(*aKey));
    EXPECT_EQ(rtmfpHex(*c.sharedSecret()),
              oracle("modexp " + hexOf(*aKey) + " " + hexOf(fixed) + " " + std::to_string(group)));
  }
}

TEST(RtmfpCipher, DiffieHellmanParametersAndResults) {
  rtmfp::DiffieHellman dh;
  size_t length = 0;
  EXPECT_FALSE(dh.useGroup(3, &length));
  EXPECT_EQ(rtmfp::DiffieHellman::groupPrivateKeyLength(3), 0u);
  EXPECT_EQ(dh.publicKey(), nullptr);  // nothing set
  // Every power of 1 is 1, so a generator of 1 would give the same public key for every private
  // key. Empty numbers, a zero length and a missing random source are refused too.
  EXPECT_FALSE(dh.setGenerator(1));
  EXPECT_FALSE(dh.setPrime({}));
  EXPECT_FALSE(dh.setPrivateKey({}));
  EXPECT_FALSE(dh.generatePrivateKey(0, rtmfpRandomBytes));
  EXPECT_FALSE(dh.generatePrivateKey(16, nullptr));
  ASSERT_TRUE(dh.useGroup(14, &length));
  EXPECT_EQ(length, 48u);
  EXPECT_EQ(dh.publicKey(), nullptr);  // no private key yet
  ASSERT_TRUE(dh.setPrivateKey(std::vector<uint8_t>{0x05}));
  ASSERT_TRUE(dh.publicKey());
  // 32 is far below the 2048-bit prime, so no reduction happens, and the key comes out as one
  // byte, not padded to the prime's 256.
  EXPECT_EQ(rtmfpHex(*dh.publicKey()), "20");  // 2^5: the minimal length
  // Any odd prime and generator take the same path as the groups.
  const std::vector<uint8_t> prime{23};
  // Only the prime changes here: generator 2 and private key 5 stay, and 32 - 23 = 9. publicKey()
  // is asked again after each setter because its result follows the current parameters.
  ASSERT_TRUE(dh.setPrime(prime));
  EXPECT_EQ(rtmfpHex(*dh.publicKey()), "09");  // 2^5 mod 23
  ASSERT_TRUE(dh.setGenerator(5));
  EXPECT_EQ(rtmfpHex(*dh.publicKey()), "14");  // 5^5 mod 23 = 20
  // A setter discards the computed secret.
  ASSERT_TRUE(dh.useGroup(2, nullptr));
  rtmfp::DiffieHellman peer;
  const RtmfpBytes* peerKey = freshKeyPair(peer, 2);
  ASSERT_TRUE(peerKey);
  // The private key 5 set above is still in place after useGroup(), so a secret can be computed
  // without setting a new one.
  ASSERT_TRUE(dh.computeSharedSecret(*peerKey));
  ASSERT_TRUE(dh.sharedSecret());
  ASSERT_TRUE(dh.setPrivateKey(std::vector<uint8_t>{0x07}));
  EXPECT_EQ(dh.sharedSecret(), nullptr);
  EXPECT_FALSE(dh.computeSharedSecret({}));
}

TEST(RtmfpCipher, PeerKeysWithoutStructureAreRefused) {
  rtmfp::DiffieHellman dh;
  ASSERT_TRUE(freshKeyPair(dh, 2));
  std::vector<uint8_t> prime = fromHex(
      "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
      "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
      "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF");
  std::vector<uint8_t> primeMinusOne = prime;
  // The last byte is 0xff, so taking one off needs no borrow. The result has order 2: its powers
  // are only 1 and itself, which would leave a secret with two possible values.
  primeMinusOne.back() -= 1;
  // The number 65535 in 128 bytes, the width of the prime. It has 16 one bits, and the zeros in
  // front are padding that must not count as zero bits of the key.
  std::vector<uint8_t> sixteenOnes(128, 0);
  sixteenOnes[126] = 0xff;
  sixteenOnes[127] = 0xff;
  // The last two cases mark the limit on one bits: 0xffff0000 has 16 ones and 16 zeros and passes,
  // 0x7fff0000 has 15 ones and 17 zeros and fails. Zero, one and the prime would give a secret
  // known in advance, whatever the private key.
  struct Case {
    const char* name;
    std::vector<uint8_t> key;
    bool accepted;
  } cases[] = {
      {"zero", {0}, false},
      {"one", {1}, false},
      {"prime minus one", primeMinusOne, false},
      {"prime", prime, false},
      {"2^16-1 padded", sixteenOnes, false},
      {"16 ones then 16 zeros", {0xff, 0xff, 0x00, 0x00}, true},
      {"15 ones then 17 zeros", {0x7f, 0xff, 0x00, 0x00}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dh.computeSharedSecret(c.key), c.accepted) << c.name;
    // All cases share one dh, and their order matters: the last refusal follows the one accepted
    // key, so it also shows that a refused key leaves no earlier secret behind.
    EXPECT_EQ(dh.sharedSecret() != nullptr, c.accepted) << c.name;
  }
}

TEST(RtmfpProtection, ChecksumBodiesMatchPython) {
  uint8_t key[16];
  for (int i = 0; i < 16; ++i) key[i] = uint8_t(0xa0 + i);
  auto crypto = RtmfpSessionCrypto::withFixedKey(key);
  // Sizes on both sides of the block limit: with the two bytes of checksum, 14 bytes fill one
  // block exactly and 15 need a second, so the body grows from 16 to 32 bytes.
  for (size_t size : {0, 1, 13, 14, 15, 16, 100}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> plain(size);
    for (size_t i = 0; i < size; ++i) plain[i] = uint8_t(i + 1);
    RtmfpBytes body;
    ASSERT_TRUE(crypto->encrypt(plain, body));
    EXPECT_EQ(rtmfpHex(body), oracle("protect " + hexOf({key, 16}) + " " + hexOf(plain) + " - - 0"));
    RtmfpBytes opened;
    ASSERT_TRUE(crypto->decrypt(body, opened));
    // decrypt() hands back the padding after the plain bytes instead of cutting it off, so the
    // result may be longer than what went in; each extra byte must be 0xff.
    ASSERT_GE(opened.size(), size);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), opened.begin()));
    for (size_t i = size; i < opened.size(); ++i) EXPECT_EQ(opened[i], 0xff);
    // The padding: 14 bytes of room in the first block.
    size_t expected = (size + 2 + 15) / 16 * 16;
    EXPECT_EQ(body.size(), expected);
    // In CBC a changed bit in the last cipher block scrambles that whole block on decryption, so
    // the checksum no longer fits.
    body[body.size() - 1] ^= 1;
    EXPECT_FALSE(crypto->decrypt(body, opened));
  }
  RtmfpBytes opened;
  EXPECT_FALSE(crypto->decrypt(std::vector<uint8_t>(15), opened));
  EXPECT_FALSE(crypto->decrypt(std::vector<uint8_t>(17), opened));
}

// A keying in which python plays the responder: its component, its packet
// and its answer to ours must agree with what the library derives.
TEST(RtmfpProtection, KeyingAgreesWithAnIndependentResponder) {
  RtmfpIdentityOptions options;
  options.ephemeralOnly = true;
  auto initiator = RtmfpCryptoAdapter::create(options);
  ASSERT_TRUE(initiator);
  // Only this side's certificate is used. Its key exchange is never run, because the oracle takes
  // that part.
  auto responderIdentity = RtmfpCryptoAdapter::create(options);
  RtmfpBytes component;
  auto crypto = initiator->makeInitiatorKeying(responderIdentity->ownCertificate(), component);
  ASSERT_TRUE(crypto);
  std::string privateKey = "5f4d18073a9c81a95df531fd6429d99f43c961609295d70100a9d3547c224faefb836d2dbe304f87cc00f0a662c1";
  std::string plain = "0102030405060708090a0b0c0d0e0f1011";
  // The oracle prints four fields separated by spaces, read below in that order. If it printed
  // nothing, they stay empty and the assertion after them stops the test.
  std::istringstream answer(oracle("respond " + hexOf(component) + " " + privateKey + " " + plain));
  std::string responderComponent, packet, nearNonce, farNonce;
  answer >> responderComponent >> packet >> nearNonce >> farNonce;
  ASSERT_FALSE(responderComponent.empty());
  ASSERT_TRUE(initiator->finishInitiatorKeying(responderIdentity->ownCertificate(), fromHex(responderComponent), *crypto));
  EXPECT_EQ(crypto->hmacReceiveLength(), 10u);
  EXPECT_EQ(crypto->hmacSendLength(), 10u);
  EXPECT_TRUE(crypto->sendsSequence());
  EXPECT_TRUE(crypto->receivesSequence());
  EXPECT_EQ(rtmfpHex(crypto->nearNonce()), nearNonce);
  EXPECT_EQ(rtmfpHex(crypto->farNonce()), farNonce);

  RtmfpBytes opened;
  ASSERT_TRUE(crypto->decrypt(fromHex(packet), opened));
  EXPECT_EQ(rtmfpHex(opened).substr(0, plain.size()), plain);
  // The same packet again is a replay.
  EXPECT_FALSE(crypto->decrypt(fromHex(packet), opened));

  std::vector<uint8_t> reply = fromHex("aabbccdd");
  RtmfpBytes body;
  ASSERT_TRUE(crypto->encrypt(reply, body));
  // The same component and private key go in again, so the python side can derive the same keys
  // for opening our packet.
  std::string seen = oracle("open " + hexOf(component) + " " + privateKey + " " + hexOf(body));
  EXPECT_EQ(seen.substr(0, 2 + 8), "0 aabbccdd");
}

// Both ends of the library derive mirrored keys and nonces, and with the
// default settings negotiate an HMAC and sequence numbers.
TEST(RtmfpProtection, TwoEndsDeriveMirroredKeys) {
  for (bool ephemeral : {false, true}) {
    SCOPED_TRACE(ephemeral);
    RtmfpIdentityOptions options;
    options.ephemeralOnly = ephemeral;
    auto a = RtmfpCryptoAdapter::create(options);
    auto b = RtmfpCryptoAdapter::create(options);
    RtmfpBytes ic, rc;
    // The steps depend on each other: ic goes from initiator to responder, rc comes back, and ia
    // has both halves of the exchange only after finishInitiatorKeying().
    auto ia = a->makeInitiatorKeying(b->ownCertificate(), ic);
    ASSERT_TRUE(ia);
    auto rb = b->makeResponderKeying(a->ownCertificate(), ic, rc);
    ASSERT_TRUE(rb);
    ASSERT_TRUE(a->finishInitiatorKeying(b->ownCertificate(), rc, *ia));
    EXPECT_EQ(ia->nearNonce(), rb->farNonce());
    EXPECT_EQ(ia->farNonce(), rb->nearNonce());
    EXPECT_EQ(ia->hmacSendLength(), 10u);
    EXPECT_EQ(rb->hmacSendLength(), 10u);
    std::vector<uint8_t> plain = {1, 2, 3};
    RtmfpBytes body, opened;
    ASSERT_TRUE(ia->encrypt(plain, body));
    ASSERT_TRUE(rb->decrypt(body, opened));
    EXPECT_EQ(opened[0], 1);
    ASSERT_TRUE(rb->encrypt(plain, body));
    ASSERT_TRUE(ia->decrypt(body, opened));
  }
}

TEST(RtmfpProtection, ReplayWindowRemembersOldNumbers) {
  // A keyed pair with sequence numbers; the sender's counter is driven by
  // encrypting and dropping packets.
  auto a = RtmfpCryptoAdapter::create();
  auto b = RtmfpCryptoAdapter::create();
  RtmfpBytes ic, rc;
  auto sender = a->makeInitiatorKeying(b->ownCertificate(), ic);
  auto receiver = b->makeResponderKeying(a->ownCertificate(), ic, rc);
  ASSERT_TRUE(sender && receiver);
  ASSERT_TRUE(a->finishInitiatorKeying(b->ownCertificate(), rc, *sender));
  // Packet i is sealed after i others, so the index gives its place in the sender's count. All are
  // made first and then delivered out of order below.
  std::vector<RtmfpBytes> packets(45);
  std::vector<uint8_t> plain = {9};
  for (auto& p : packets) ASSERT_TRUE(sender->encrypt(plain, p));
  RtmfpBytes opened;
  ASSERT_TRUE(receiver->decrypt(packets[1], opened));
  ASSERT_TRUE(receiver->decrypt(packets[40], opened));
  // 0 to 8 now count as seen: 5 is refused, 20 is still new.
  EXPECT_FALSE(receiver->decrypt(packets[5], opened));
  // Packet 5 is 35 behind the newest, packet 20 only 20. Neither had arrived, but 5 is too old to
  // be told from a repeat. Accepting 20 also marks it, so its second copy fails.
  EXPECT_TRUE(receiver->decrypt(packets[20], opened));
  EXPECT_FALSE(receiver->decrypt(packets[20], opened));
}

TEST(RtmfpProtection, MalformedNegotiationsFail) {
  auto a = RtmfpCryptoAdapter::create();
  auto b = RtmfpCryptoAdapter::create();
  // The accepted HMAC lengths lie between these two: 33 is one more than the 32 bytes that
  // HMAC-SHA256 yields, and 3 is too short. The default settings above arrive at 10.
  for (uint8_t length : {3, 33}) {
    RtmfpBytes component;
    appendRtmfpOption(component, 0x1d, std::vector<uint8_t>{2});
    appendRtmfpOption(component, 0x1a, std::vector<uint8_t>{0x02, length});
    RtmfpBytes answer;
    EXPECT_FALSE(b->makeResponderKeying(a->ownCertificate(), component, answer)) << int(length);
  }
  // An initiator that requires an HMAC fails on an answer without one.
  RtmfpIdentityOptions strict;
  strict.protection.hmacReceiveMode = 2;
  auto c = RtmfpCryptoAdapter::create(strict);
  RtmfpBytes ic;
  auto crypto = c->makeInitiatorKeying(b->ownCertificate(), ic);
  ASSERT_TRUE(crypto);
  RtmfpBytes noHmac;
  appendRtmfpOption(noHmac, 0x1a, std::vector<uint8_t>{0x00, 0x00});
  appendRtmfpOption(noHmac, 0x1e, std::vector<uint8_t>{0x00});
  appendRtmfpOption(noHmac, 0x0e, std::vector<uint8_t>(64, 1));
  EXPECT_FALSE(c->finishInitiatorKeying(b->ownCertificate(), noHmac, *crypto));
}

}  // namespace
}  // namespace tuvo
