// The coded payloads of KTF files: LZMA planes (a 5-byte properties header,
// then raw LZMA data) that unpack to one element per block, written into
// fixed bytes of every block, and JPEG XR images of a fixed pixel format
// whose samples become pixels or block fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tuvo {

class BackgroundThreadPool;

// A part of a coded sub-block: its bytes in the file.
struct KtfPart {
    const uint8_t* data = nullptr;
    uint64_t length = 0;
};

// Unpacks `count` elements of `elementBytes` and writes element i into bytes
// offset to offset + elementBytes of block i (blocks of `blockBytes`). False,
// and nothing written, for a payload shorter than its header, LZMA data that
// does not unpack to exactly that many bytes, or blocks that would not hold
// the elements.
bool unpackKtfLzmaField(KtfPart part, size_t count, size_t elementBytes, uint8_t* blocks, size_t blocksSize,
                        size_t blockBytes, size_t offset);

// The pixel formats a KTF part may have (the JPEG XR codec's numbers).
enum KtfJxrFormat : int {
    kKtfJxrBgr24 = 1,
    kKtfJxrBgra32 = 11,
    kKtfJxrGray8 = 48,
    kKtfJxrBgr555 = 55,
    kKtfJxrBgr565 = 56,
};

// The samples of a decoded part over the expected width x height, pixels
// past the image's own size 0. Samples are the codec's: red, green, blue
// (then alpha) for the 8-bit formats, blue, green, red in 5 or 6 bits for
// the 16-bit ones, one for grey.
struct KtfJxrSamples {
    std::vector<int32_t> samples;
    int32_t width = 0, height = 0;
    int channels = 0;
    // Channel c of pixel (x, y); a codestream of fewer channels (luma
    // only) answers its last one.
    int32_t at(int32_t x, int32_t y, int c) const {
        if (c >= channels)
            c = channels - 1;
        return samples[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels) + size_t(c)];
    }
};

// Decodes a JPEG XR file of exactly `format`, at most width x height (a
// smaller image is accepted) and below 65536 each way, into `out`. False for anything else and for a
// codestream that does not decode whole. A codestream cut into 2 to 16 tile
// rows shares them with the pool's idle threads (one kept back; task kind
// 7), each tile row decoded by a codec of its own; `tileBands` says how
// many bands of tile rows ran (1: one thread).
constexpr uint32_t kMaxKtfTileRows = 16;
constexpr int32_t kMaxKtfTileWorkers = 15;
bool decodeKtfJxrPlane(KtfPart part, int format, int32_t width, int32_t height, KtfJxrSamples& out,
                          BackgroundThreadPool* pool = nullptr, int32_t* tileBands = nullptr);

// The blocks of a coded ETC2 sub-block (KtfEtc2Coding.cpp): bw x bh
// blocks of 8 bytes, or of 16 with an EAC alpha block first; `lossy` for
// the lossy coding of codes 12 and 13. Its parts in file order.
bool assembleCodedEtc2(const KtfPart* parts, size_t bw, size_t bh, bool alpha, bool lossy, uint8_t* blocks,
                       size_t size, BackgroundThreadPool* pool);

}  // namespace tuvo
