#include "player/net/rtmfp/RtmfpCipher.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>

#include "player/net/rtmfp/RtmfpSha256.h"

namespace tuvo {

namespace {

}  // namespace

RtmfpDigest rtmfpSha256(std::span<const uint8_t> data) {
  RtmfpDigest out{};
  computeSha256(data.data(), data.size(), out.data());
  return out;
}

RtmfpDigest rtmfpHmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data) {
  RtmfpDigest out{};
  computeHmacSha256(key.data(), key.size(), data.data(), data.size(), out.data());
  return out;
}

bool rtmfpConstantTimeEqual(const uint8_t* a, const uint8_t* b, size_t count) {
  return CRYPTO_memcmp(a, b, count) == 0;
}

bool rtmfpRandomBytes(uint8_t* out, size_t count) {
  while (count > 0) {
    ssize_t n = getrandom(out, count, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += n;
    count -= size_t(n);
  }
  return true;
}

RtmfpAesCbc::RtmfpAesCbc(const uint8_t key[16], Direction direction) : direction_(direction) {
  cipher_.setKey(key, AesCipher::KeySize::Bits128, direction == Direction::Decrypt);
}

bool RtmfpAesCbc::run(const uint8_t* in, uint8_t* out, size_t count) {
  if (!ok() || count % 16 != 0) return false;
  // Every call is a new chain from the zero vector.
  uint8_t chain[16] = {};
  return direction_ == Direction::Encrypt ? cipher_.encryptCbc(chain, in, count / 16, out)
                                          : cipher_.decryptCbc(chain, in, count / 16, out);
}

namespace {

// RFC 2409 section 6.2 and RFC 3526 sections 2 and 3.
const char kModpGroup2[] =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";
const char kModpGroup5[] =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA237327FFFFFFFFFFFFFFFF";
const char kModpGroup14[] =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
    "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
    "15728E5A8AACAA68FFFFFFFFFFFFFFFF";

const char* primeOf(int group) {
  switch (group) {
    case 2: return kModpGroup2;
    case 5: return kModpGroup5;
    case 14: return kModpGroup14;
    default: return nullptr;
  }
}

struct BnFree {
  void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

Bn primeNumber(int group) {
  const char* hex = primeOf(group);
  if (!hex) return nullptr;
  BIGNUM* p = nullptr;
  if (!BN_hex2bn(&p, hex)) return nullptr;
  return Bn(p);
}

Bn fromBytes(std::span<const uint8_t> bytes) {
  return Bn(BN_bin2bn(bytes.empty() ? nullptr : bytes.data(), int(bytes.size()), nullptr));
}

RtmfpBytes toBytes(const BIGNUM* n) {
  RtmfpBytes out(size_t(BN_num_bytes(n)));
  if (!out.empty()) BN_bn2bin(n, out.data());
  return out;
}

// base ^ exponent mod p, in constant time for the exponent.
bool powMod(const BIGNUM* base, std::span<const uint8_t> exponent, const BIGNUM* p, RtmfpBytes& out) {
  std::unique_ptr<BN_CTX, BnCtxFree> context(BN_CTX_new());
  Bn e = fromBytes(exponent);
  Bn r(BN_new());
  if (!context || !e || !r) return false;
  BN_set_flags(e.get(), BN_FLG_CONSTTIME);
  if (!BN_mod_exp(r.get(), base, e.get(), p, context.get())) return false;
  out = toBytes(r.get());
  return true;
}

}  // namespace

size_t RtmfpDiffieHellman::privateKeyLength(int group) {
  switch (group) {
    case 2: return 16;
    case 5: return 32;
    case 14: return 48;
    default: return 0;
  }
}

bool RtmfpDiffieHellman::setPrivateKey(int group, std::span<const uint8_t> privateKey) {
  Bn p = primeNumber(group);
  if (!p || privateKey.empty()) return false;
  Bn g(BN_new());
  if (!g || !BN_set_word(g.get(), 2)) return false;
  RtmfpBytes publicKey;
  if (!powMod(g.get(), privateKey, p.get(), publicKey)) return false;
  group_ = group;
  privateKey_.assign(privateKey.begin(), privateKey.end());
  publicKey_ = std::move(publicKey);
  return true;
}

bool RtmfpDiffieHellman::generate(int group, bool doubled) {
  size_t length = privateKeyLength(group) * (doubled ? 2 : 1);
  if (length == 0) return false;
  RtmfpBytes key(length);
  if (!rtmfpRandomBytes(key.data(), key.size())) return false;
  bool ok = setPrivateKey(group, key);
  OPENSSL_cleanse(key.data(), key.size());
  return ok;
}

bool RtmfpDiffieHellman::peerKeyAcceptable(int group, std::span<const uint8_t> peerKey) {
  Bn p = primeNumber(group);
  Bn y = fromBytes(peerKey);
  if (!p || !y || peerKey.empty()) return false;
  Bn pMinusOne(BN_dup(p.get()));
  if (!pMinusOne || !BN_sub_word(pMinusOne.get(), 1)) return false;
  if (BN_cmp(y.get(), BN_value_one()) <= 0 || BN_cmp(y.get(), pMinusOne.get()) >= 0) return false;
  // Structure: count ones and zeros from the highest set bit on.
  size_t ones = 0, zeros = 0;
  bool started = false;
  for (uint8_t byte : peerKey) {
    for (int bit = 7; bit >= 0; --bit) {
      bool set = (byte >> bit) & 1;
      if (!started && !set) continue;
      started = true;
      (set ? ones : zeros)++;
      if (ones > 15 && zeros > 15) return true;
    }
  }
  return false;
}

bool RtmfpDiffieHellman::computeSharedSecret(std::span<const uint8_t> peerKey, RtmfpBytes& secret) const {
  if (group_ < 0 || !peerKeyAcceptable(group_, peerKey)) return false;
  Bn p = primeNumber(group_);
  Bn y = fromBytes(peerKey);
  if (!p || !y) return false;
  return powMod(y.get(), privateKey_, p.get(), secret);
}

}  // namespace tuvo
