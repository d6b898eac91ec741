// The signature tests that decide what the first bytes of a load are.
// Each needs the number of bytes its format's signature takes.
#pragma once

#include <cstdint>

namespace tuvo {

// "FWS", "CWS" or "ZWS", letter case ignored (3 bytes).
bool isSwfSignature(const uint8_t* bytes, int64_t n);
// "<?", letter case ignored, in data longer than 2 bytes.
bool isXmlDeclarationStart(const uint8_t* bytes, int64_t n);
bool isJpegSignature(const uint8_t* bytes, int64_t n);     // FF D8
bool isPngSignature(const uint8_t* bytes, int64_t n);      // 89 50 4E 47 0D 0A 1A 0A
bool isGifSignature(const uint8_t* bytes, int64_t n);      // "GIF87a" or "GIF89a"
bool isJpegXrSignature(const uint8_t* bytes, int64_t n);   // 49 49 BC 01
bool isKtfSignature(const uint8_t* bytes, int64_t n);      // "KTF"
// MPEG audio: somewhere a frame header whose frame ends exactly at the end of
// the data, or is followed by another frame header. Data beginning "RIFF" is
// not MP3.
bool looksLikeMp3(const uint8_t* bytes, int64_t n);
// The offset of the first frame as looksLikeMp3 finds it, or -1.
int64_t firstMp3Frame(const uint8_t* bytes, int64_t n);

}  // namespace tuvo
