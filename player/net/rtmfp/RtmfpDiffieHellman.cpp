/*
 * Runs a Diffie-Hellman exchange over three fixed groups, or over a generator and prime set by
 * hand. The state_ bits record which inputs are set and which results are valid; each setter calls
 * forgetResults(), so a result is not carried over to new inputs. Generator, prime and private key
 * must be set before publicKey(), while computeSharedSecret() needs only the prime and private
 * key. Private keys and secrets are overwritten before their memory is released.
 */
#include "player/net/rtmfp/RtmfpDiffieHellman.h"

#include <array>

#include "player/net/rtmfp/RtmfpBigInteger.h"
#include "player/net/rtmfp/RtmfpSecureZero.h"

namespace tuvo::rtmfp {

namespace {

// RFC 2409 section 6.2 and RFC 3526 sections 2 and 3.
constexpr char kModpGroup2[] =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";
constexpr char kModpGroup5[] =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA237327FFFFFFFFFFFFFFFF";
constexpr char kModpGroup14[] =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
    "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
    "15728E5A8AACAA68FFFFFFFFFFFFFFFF";

// Takes only 0-9 and upper-case A-F; a lower-case digit would give a wrong value, not an error.
constexpr uint8_t hexDigit(char c) { return uint8_t(c <= '9' ? c - '0' : c - 'A' + 10); }

// N counts the terminating zero, hence N - 1: "FF" has N = 3 and yields the single byte 15 << 4 |
// 15 = 255.
template <size_t N>
constexpr std::array<uint8_t, (N - 1) / 2> bytesOfHex(const char (&hex)[N]) {
  std::array<uint8_t, (N - 1) / 2> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(hexDigit(hex[2 * i]) << 4 | hexDigit(hex[2 * i + 1]));
  return out;
}

// Namespace-scope arrays, because kGroups keeps pointers into them for the life of the program.
constexpr auto kPrime2 = bytesOfHex(kModpGroup2);
constexpr auto kPrime5 = bytesOfHex(kModpGroup5);
constexpr auto kPrime14 = bytesOfHex(kModpGroup14);

struct GroupEntry {
  int32_t id;
  int32_t generator;  // -1 ends the table
  const uint8_t* prime;
  uint32_t primeLength;
  // In bytes, and far shorter than the prime: 16 against 128 for group 2.
  uint32_t privateKeyLength;
};

constexpr GroupEntry kGroups[] = {
    {2, 2, kPrime2.data(), uint32_t(kPrime2.size()), 16},
    {5, 2, kPrime5.data(), uint32_t(kPrime5.size()), 32},
    {14, 2, kPrime14.data(), uint32_t(kPrime14.size()), 48},
    {0, -1, nullptr, 0, 0},
};

const GroupEntry* findGroup(int id) {
  for (const GroupEntry* entry = kGroups; entry->generator != -1; ++entry) {
    if (entry->id == id) return entry;
  }
  return nullptr;
}

void wipe(RtmfpBytes& bytes) {
  // Has to come before clear(), which drops the length but leaves the old bytes in memory.
  if (!bytes.empty()) rtmfpSecureZero(bytes.data(), bytes.size());
  bytes.clear();
}

// base ^ exponent mod modulus written at its minimal length into `out`.
bool powerMod(const BigInteger& base, std::span<const uint8_t> exponent, std::span<const uint8_t> modulus,
              RtmfpBytes& out) {
  BigInteger e, n, result;
  if (e.readBytes(exponent.data(), exponent.size()) != 0) return false;
  if (n.readBytes(modulus.data(), modulus.size()) != 0) return false;
  if (BigInteger::expMod(result, base, e, n) != 0) return false;
  size_t length = 0;
  // Asks for the length by offering no buffer, so a "too small" answer is the expected one here.
  int asked = result.writeBytes(nullptr, length);
  if (asked != BigInteger::kOk && asked != BigInteger::kBufferTooSmall) return false;
  RtmfpBytes bytes(length);
  size_t written = length;
  if (result.writeBytes(bytes.data(), written) != 0 || written != length) return false;
  // Zeroes the previous value, which may be a shared secret, before the assignment releases it.
  // Every failure returns earlier and leaves `out` untouched.
  wipe(out);
  out = std::move(bytes);
  return true;
}

}  // namespace

DiffieHellman::~DiffieHellman() {
  wipe(privateKey_);
  wipe(sharedSecret_);
}

size_t DiffieHellman::groupPrivateKeyLength(int id) {
  const GroupEntry* group = findGroup(id);
  return group ? group->privateKeyLength : 0;
}

bool DiffieHellman::useGroup(int id, size_t* privateKeyLength) {
  const GroupEntry* group = findGroup(id);
  if (!group) return false;
  // Going through the setters drops results of the former group; a private key already set stays.
  if (!setGenerator(uint32_t(group->generator)) || !setPrime({group->prime, group->primeLength})) return false;
  if (privateKeyLength) *privateKeyLength = group->privateKeyLength;
  return true;
}

bool DiffieHellman::setGenerator(uint32_t generator) {
  // Every power of 0 or 1 is again 0 or 1, so such a generator would give a public key that says
  // nothing of the private one.
  if (generator <= 1) return false;
  generator_ = generator;
  state_ |= kGeneratorSet;
  forgetResults();
  return true;
}

bool DiffieHellman::setPrime(std::span<const uint8_t> prime) {
  if (prime.empty()) return false;
  forgetResults();
  prime_.assign(prime.begin(), prime.end());
  state_ |= kPrimeSet;
  return true;
}

bool DiffieHellman::setPrivateKey(std::span<const uint8_t> privateKey) {
  if (privateKey.empty()) return false;
  forgetResults();
  // assign() alone could leave the tail of a longer old key in memory.
  wipe(privateKey_);
  privateKey_.assign(privateKey.begin(), privateKey.end());
  state_ |= kPrivateKeySet;
  return true;
}

bool DiffieHellman::generatePrivateKey(size_t length, RandomSource source) {
  if (length == 0 || !source) return false;
  RtmfpBytes key(length);
  bool ok = source(key.data(), key.size()) && setPrivateKey(key);
  // The temporary copy is wiped whether or not the source or the setter succeeded.
  wipe(key);
  return ok;
}

// Computed on the first call and reused while its bit is set; null when an input is missing or the
// arithmetic fails. The pointer is to a member, so it must not outlive the object.
const RtmfpBytes* DiffieHellman::publicKey() {
  if (!(state_ & kPublicKeyComputed)) {
    uint8_t need = kGeneratorSet | kPrimeSet | kPrivateKeySet;
    if ((state_ & need) != need) return nullptr;
    // Most significant byte first: generator 2 becomes 00 00 00 02.
    uint8_t generator[4] = {uint8_t(generator_ >> 24), uint8_t(generator_ >> 16), uint8_t(generator_ >> 8),
                            uint8_t(generator_)};
    BigInteger g;
    if (g.readBytes(generator, sizeof generator) != 0) return nullptr;
    if (!powerMod(g, privateKey_, prime_, publicKey_)) return nullptr;
    state_ |= kPublicKeyComputed;
  }
  return &publicKey_;
}

// Wants at least 16 ones and 16 zeros after the first set bit. FFFF0000 just passes, while a power
// of two has a single one and fails.
bool DiffieHellman::peerKeyHasStructure(std::span<const uint8_t> peerKey) {
  size_t ones = 0, zeros = 0;
  bool started = false;
  for (uint8_t byte : peerKey) {
    for (int bit = 7; bit >= 0; --bit) {
      bool set = (byte >> bit) & 1;
      // Leading zeros are padding and do not count.
      if (!started && !set) continue;
      started = true;
      (set ? ones : zeros)++;
      if (ones > 15 && zeros > 15) return true;
    }
  }
  return false;
}

bool DiffieHellman::computeSharedSecret(std::span<const uint8_t> peerKey) {
  if (!(state_ & kPrivateKeySet) || !(state_ & kPrimeSet) || peerKey.empty()) return false;
  // Cleared before any check, so after a failed call sharedSecret() answers null and not the
  // result for an earlier peer.
  state_ &= uint8_t(~kSecretComputed);
  BigInteger y, p, one, pMinusOne;
  if (y.readBytes(peerKey.data(), peerKey.size()) != 0 || p.readBytes(prime_.data(), prime_.size()) != 0 ||
      one.setInt(1) != 0 || BigInteger::subtract(pMinusOne, p, one) != 0)
    return false;
  // Accepts 2 to p - 2; with p = 23 that is 2 to 21. The powers of 0, 1 and p - 1 take at most two
  // values, which would make the secret guessable.
  if (BigInteger::compare(y, one) <= 0 || BigInteger::compare(y, pMinusOne) >= 0) return false;
  if (!peerKeyHasStructure(peerKey)) return false;
  if (!powerMod(y, privateKey_, prime_, sharedSecret_)) return false;
  state_ |= kSecretComputed;
  return true;
}

const RtmfpBytes* DiffieHellman::sharedSecret() const {
  return (state_ & kSecretComputed) ? &sharedSecret_ : nullptr;
}

}  // namespace tuvo::rtmfp
