/*
 * Reads big-endian numbers, strings and raw bytes from a source, noting failure in error_ so that
 * a caller can make several reads and check once.
 */
#include "player/media/Mp4BoxReader.h"

namespace tuvo {

uint64_t Mp4BoxReader::readUnsigned(int32_t bytes) {
    uint8_t buffer[8];
    if (bytes < 1 || bytes > 8 || !source_->readExactly(buffer, size_t(bytes))) {
        error_ = true;
        return 0;
    }
    uint64_t value = 0;
    // The first byte is the highest: 00 00 01 02 gives 258.
    for (int32_t i = 0; i < bytes; ++i)
        value = value << 8 | buffer[i];
    return value;
}

std::string Mp4BoxReader::readString(size_t max) {
    std::string out;
    while (out.size() < max) {
        uint8_t c = 0;
        if (!source_->readExactly(&c, 1)) {
            error_ = true;
            break;
        }
        // The ending zero is consumed but not stored; a string that reaches max stops without
        // looking for one.
        if (c == 0)
            break;
        out.push_back(char(c));
    }
    return out;
}

bool Mp4BoxReader::readBytes(void* out, size_t count) {
    if (count == 0)
        return true;
    if (!source_->readExactly(out, count)) {
        error_ = true;
        return false;
    }
    return true;
}

bool Mp4BoxReader::readBytes(std::vector<uint8_t>& out, size_t count) {
    out.resize(count);
    return readBytes(out.data(), count);
}

bool Mp4BoxReader::skip(int64_t count) {
    // Zero succeeds without a seek; a negative count returns false and leaves error_ as it was.
    if (count <= 0)
        return count == 0;
    if (!source_->skip(count)) {
        error_ = true;
        return false;
    }
    return true;
}

}  // namespace tuvo
