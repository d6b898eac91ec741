#include "player/net/Sha256Digest.h"

// The digest routine is marked deprecated in favour of the provider
// interface, which is what this file avoids (see the header); the pragma
// below holds where another file of a unity batch included the header
// first.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace tuvo {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
Sha256 sha256Digest(const void* data, size_t length) {
    Sha256 digest{};
    SHA256_CTX context;
    SHA256_Init(&context);
    SHA256_Update(&context, data, length);
    SHA256_Final(digest.data(), &context);
    return digest;
}
#pragma GCC diagnostic pop

}  // namespace tuvo
