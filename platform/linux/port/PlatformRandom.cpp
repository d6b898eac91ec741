/*
 * Serves random bytes from an installed source, or from getrandom when none is installed.
 * SecureRandomSource goes through the same choice, so an installed source feeds it too.
 */
#include "platform/linux/port/PlatformRandom.h"

#include <atomic>
#include <cerrno>

#include <sys/random.h>

namespace tuvo {

namespace {

std::atomic<RandomSource*> gSource{nullptr};

}  // namespace

bool systemRandomBytes(void* buffer, size_t length) {
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    // getrandom may return fewer bytes than asked (large requests, signals).
    while (done < length) {
        ssize_t n = getrandom(out + done, length - done, 0);
        if (n < 0) {
            // Interrupted before any byte was delivered: done is unchanged and the same request is
            // repeated.
            if (errno == EINTR)
                continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

bool fillRandomBytes(void* buffer, size_t length) {
    // A null buffer succeeds only for zero bytes, whereas SecureRandomSource::fill reports it as
    // an error at any length.
    if (!buffer)
        return length == 0;
    RandomSource* s = gSource.load(std::memory_order_acquire);
    return s ? s->fill(buffer, length) : systemRandomBytes(buffer, length);
}

void setRandomSource(RandomSource* source) { gSource.store(source, std::memory_order_release); }

SecureRandomStatus SecureRandomSource::fill(void* buffer, size_t length) {
    if (!buffer)
        return kSecureRandomNoBuffer;
    return fillRandomBytes(buffer, length) ? kSecureRandomOk : kSecureRandomFailed;
}

bool SeededRandomSource::fill(void* buffer, size_t length) {
    auto* out = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < length; ++i) {
        // These steps never turn a nonzero state into zero, which would repeat forever; the
        // constructor replaces a zero seed for that reason. Each byte takes one full step, so two
        // fills of 4 bytes equal one of 8.
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        out[i] = static_cast<unsigned char>((state_ * 0x2545F4914F6CDD1Dull) >> 56);
    }
    return true;
}

}  // namespace tuvo
