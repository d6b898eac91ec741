/*
 * Classifies data by its first bytes with prefix comparisons, plus one scan for MPEG audio. Each
 * prefix test checks the byte count before it reads, so short input gives false and not a read
 * past the end. The audio scan tries offsets in turn and accepts a frame header only when what
 * follows its frame confirms it.
 */
#include "player/movie/swf/ContentSignatures.h"

#include <cstring>

#include "player/codecs/mp3/Mp3FrameHeader.h"

namespace tuvo {

namespace {

int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

bool startsNoCase(const uint8_t* bytes, int64_t n, const char* prefix) {
    int64_t k = static_cast<int64_t>(std::strlen(prefix));
    if (n < k)
        return false;
    for (int64_t i = 0; i < k; ++i) {
        if (lower(bytes[i]) != lower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

bool startsWith(const uint8_t* bytes, int64_t n, const uint8_t* signature, int64_t k) {
    return n >= k && std::memcmp(bytes, signature, static_cast<size_t>(k)) == 0;
}

}  // namespace

bool isSwfSignature(const uint8_t* bytes, int64_t n) {
    return startsNoCase(bytes, n, "FWS") || startsNoCase(bytes, n, "CWS") || startsNoCase(bytes, n, "ZWS");
}

bool isXmlDeclarationStart(const uint8_t* bytes, int64_t n) { return n > 2 && startsNoCase(bytes, n, "<?"); }

bool isJpegSignature(const uint8_t* bytes, int64_t n) { return n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8; }

bool isPngSignature(const uint8_t* bytes, int64_t n) {
    static const uint8_t kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return startsWith(bytes, n, kPng, sizeof kPng);
}

bool isGifSignature(const uint8_t* bytes, int64_t n) {
    return startsWith(bytes, n, reinterpret_cast<const uint8_t*>("GIF87a"), 6) ||
           startsWith(bytes, n, reinterpret_cast<const uint8_t*>("GIF89a"), 6);
}

bool isJpegXrSignature(const uint8_t* bytes, int64_t n) {
    static const uint8_t kJxr[] = {0x49, 0x49, 0xBC, 0x01};
    return startsWith(bytes, n, kJxr, sizeof kJxr);
}

bool isKtfSignature(const uint8_t* bytes, int64_t n) {
    return startsWith(bytes, n, reinterpret_cast<const uint8_t*>("KTF"), 3);
}

int64_t firstMp3Frame(const uint8_t* bytes, int64_t n) {
    if (n < 4 || startsWith(bytes, n, reinterpret_cast<const uint8_t*>("RIFF"), 4))
        return -1;
    for (int64_t at = 0; n - at >= 4; ++at) {
        if (bytes[at] != 0xFF)
            continue;
        Mp3FrameInfo info;
        if (!parseMp3FrameHeader(bytes + at, info))
            continue;
        // A frame of 3336 bits at offset 10 is 417 bytes long and puts next at 427; data of
        // exactly 427 bytes ends there and needs no second header.
        int64_t next = at + info.frameBits / 8;
        if (next == n)
            return at;
        Mp3FrameInfo second;
        // The first test keeps the second parse inside the data and also fails when the frame runs
        // past the end. next > at turns down a frame length of zero, where a header would confirm
        // itself.
        if (n - next >= 4 && next > at && parseMp3FrameHeader(bytes + next, second))
            return at;
    }
    return -1;
}

bool looksLikeMp3(const uint8_t* bytes, int64_t n) { return firstMp3Frame(bytes, n) >= 0; }

}  // namespace tuvo
