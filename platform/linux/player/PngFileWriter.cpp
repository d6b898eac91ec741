#include "platform/linux/player/PngFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace tuvo {

namespace {

// Pictures beyond this many pixels a side are refused (the encoder's row
// arithmetic stays far inside 32 bits).
constexpr int32_t kMaxSide = 16384;

void put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void putChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t length) {
    put32(out, uint32_t(length));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + length);
    uLong crc = crc32(0, out.data() + start, uInt(length + 4));
    put32(out, uint32_t(crc));
}

}  // namespace

std::vector<uint8_t> encodePng(const PixelFrame& frame) {
    std::vector<uint8_t> out;
    if (frame.width <= 0 || frame.height <= 0 || frame.width > kMaxSide || frame.height > kMaxSide ||
        frame.pixels.size() != size_t(frame.width) * size_t(frame.height))
        return out;
    // Rows of filter byte 0 and RGBA bytes.
    size_t rowBytes = size_t(frame.width) * 4 + 1;
    std::vector<uint8_t> raw(rowBytes * size_t(frame.height));
    for (int32_t y = 0; y < frame.height; ++y) {
        uint8_t* row = raw.data() + rowBytes * size_t(y);
        row[0] = 0;
        const uint32_t* src = frame.pixels.data() + size_t(y) * size_t(frame.width);
        for (int32_t x = 0; x < frame.width; ++x) {
            uint32_t p = src[x];
            row[1 + 4 * x] = uint8_t(p >> 16);
            row[2 + 4 * x] = uint8_t(p >> 8);
            row[3 + 4 * x] = uint8_t(p);
            row[4 + 4 * x] = uint8_t(p >> 24);
        }
    }
    uLongf packedLength = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedLength);
    if (compress2(packed.data(), &packedLength, raw.data(), uLong(raw.size()), 6) != Z_OK)
        return out;
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.assign(kSignature, kSignature + 8);
    uint8_t header[13];
    for (int i = 0; i < 4; ++i) {
        header[i] = uint8_t(uint32_t(frame.width) >> (24 - 8 * i));
        header[4 + i] = uint8_t(uint32_t(frame.height) >> (24 - 8 * i));
    }
    header[8] = 8;   // bits per channel
    header[9] = 6;   // RGBA
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filtering (every row: none)
    header[12] = 0;  // not interlaced
    putChunk(out, "IHDR", header, sizeof header);
    putChunk(out, "IDAT", packed.data(), packedLength);
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

bool writePngFile(const std::string& path, const PixelFrame& frame, std::string* error) {
    std::vector<uint8_t> bytes = encodePng(frame);
    if (bytes.empty()) {
        if (error)
            *error = "empty or oversized frame";
        return false;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (error)
                *error = path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        done += size_t(n);
    }
    if (::close(fd) != 0) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool writeFramePng(const std::string& dir, int32_t frame, const PixelFrame& picture, std::string* error) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%04d.png", int(frame));
    return writePngFile(dir + name, picture, error);
}

}  // namespace tuvo
