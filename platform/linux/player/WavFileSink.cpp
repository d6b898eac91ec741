/*
 * Writes 16-bit stereo samples to a WAV file with a 44-byte header. create writes the header with
 * a data length of zero, write appends samples and counts frames, and finish rewrites the header
 * from that count and closes the file. The destructor calls finish as well.
 */
#include "platform/linux/player/WavFileSink.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tuvo {

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kBytesPerFrame = 4;
// The data a RIFF length can count.
constexpr int64_t kMaxDataBytes = int64_t(UINT32_MAX) - 36;

// Lowest byte first, as RIFF requires, whatever the machine's own order.
void put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

void put16(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

}  // namespace

std::unique_ptr<WavFileSink> WavFileSink::create(const std::string& path, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<WavFileSink> sink(new WavFileSink(f));
    sink->writeHeader();
    return sink;
}

WavFileSink::~WavFileSink() { finish(); }

void WavFileSink::writeHeader() {
    // Held to what the 32-bit length fields can express. One second, 44100 frames, gives 176400.
    int64_t dataBytes = std::min(frames_ * kBytesPerFrame, kMaxDataBytes);
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, uint32_t(36 + dataBytes));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 2);
    put32(h + 24, kRate);
    put32(h + 28, kRate * kBytesPerFrame);
    put16(h + 32, kBytesPerFrame);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, uint32_t(dataBytes));
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, file_);
    // Back to the end, so that samples follow the header and do not overwrite it.
    std::fseek(file_, 0, SEEK_END);
}

void WavFileSink::write(const int16_t* frames, int32_t count) {
    if (!file_ || count <= 0)
        return;
    uint8_t bytes[4096];
    while (count > 0) {
        // Up to 1024 frames a round, as many as the 4096-byte buffer holds.
        int32_t n = std::min<int32_t>(count, int32_t(sizeof bytes / kBytesPerFrame));
        for (int32_t i = 0; i < 2 * n; ++i)
            put16(bytes + 2 * i, uint16_t(frames[i]));
        std::fwrite(bytes, kBytesPerFrame, size_t(n), file_);
        frames += 2 * n;
        count -= n;
        frames_ += n;
    }
}

void WavFileSink::finish() {
    // A null file marks the sink as finished, so repeated calls and later writes do nothing.
    if (!file_)
        return;
    writeHeader();
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace tuvo
