// The SHA-256 digest of a block of bytes, through libcrypto's own digest
// routine rather than its provider lookup: the lookup's first use in a
// process loads and indexes every algorithm of the default provider (about
// five million instructions), which a player's first URL request (its
// request-id header) would otherwise pay in the middle of a frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tuvo {

using Sha256 = std::array<uint8_t, 32>;

Sha256 sha256Digest(const void* data, size_t length);

}  // namespace tuvo
