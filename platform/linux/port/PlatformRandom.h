// The platform's random bytes, as one replaceable source: the kernel's
// (getrandom) by default, a fixed stream where runs must repeat exactly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Fills buffer with length bytes; false when the source failed.
    virtual bool fill(void* buffer, size_t length) = 0;
};

// Fills buffer from the source in force; true only when every byte was
// filled.
bool fillRandomBytes(void* buffer, size_t length);
// Installs a source; null restores the kernel's.
void setRandomSource(RandomSource* source);
// The kernel's bytes, whatever is installed.
bool systemRandomBytes(void* buffer, size_t length);

// Result of SecureRandomSource::fill.
enum SecureRandomStatus : int32_t {
    kSecureRandomOk = 0,
    kSecureRandomNoBuffer = 1,
    kSecureRandomFailed = 2,
};

// The secure random source of the crypto classes: the source in force.
class SecureRandomSource {
public:
    SecureRandomStatus fill(void* buffer, size_t length);
};

// A repeatable stream (xorshift64*) for headless runs and tests.
class SeededRandomSource final : public RandomSource {
public:
    explicit SeededRandomSource(uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    bool fill(void* buffer, size_t length) override;

private:
    uint64_t state_;
};

}  // namespace tuvo
