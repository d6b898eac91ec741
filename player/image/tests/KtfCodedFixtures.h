// KTF parts made for tests: LZMA planes packed by the LZMA library's own
// encoder, the bytes of every block taken out of block data, and coded ETC2
// sub-blocks (exact and lossy) of blocks of every ETC2 mode, their colour
// images encoded losslessly by the JPEG XR reference encoder.
#pragma once

#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "player/image/tests/ImageFixtures.h"
#include "player/image/tests/KtfFixtures.h"

namespace tuvo::testing {

namespace coded {

// An LZMA plane: the properties header and the raw data, packed by the
// LZMA library's own encoder (the "alone" form less its 8-byte size field).
inline Bytes lzmaPlane(const Bytes& plain) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes packed(5);
    EXPECT_EQ(lzma_properties_encode(filters, packed.data()), LZMA_OK);
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_raw_encoder(&stream, filters), LZMA_OK);
    Bytes out(plain.size() + plain.size() / 2 + 256);
    stream.next_in = plain.data();
    stream.avail_in = plain.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
    out.resize(out.size() - stream.avail_out);
    lzma_end(&stream);
    packed.insert(packed.end(), out.begin(), out.end());
    return packed;
}

inline uint8_t expand5(uint32_t v) { return uint8_t(v << 3 | v >> 2); }
inline uint8_t expand6(uint32_t v) { return uint8_t(v << 2 | v >> 4); }

// The endpoint colours (565, first endpoints in the upper half) as RGB
// samples the encoder turns back into the same 565 values.
inline Bytes endpointImage(const Bytes& blocks, size_t blockBytes, size_t colourAt, size_t bw, size_t bh) {
    Bytes rgb(bw * 2 * bh * 3);
    for (size_t i = 0; i < bw * bh; ++i)
        for (int e = 0; e < 2; ++e) {
            const uint8_t* b = blocks.data() + i * blockBytes + colourAt + 2 * e;
            uint32_t c = uint32_t(b[0] | b[1] << 8);
            size_t x = i % bw, y = i / bw + size_t(e) * bh;
            uint8_t* p = rgb.data() + (y * bw + x) * 3;
            p[0] = expand5(c >> 11), p[1] = expand6((c >> 5) & 63), p[2] = expand5(c & 31);
        }
    return rgb;
}

inline Bytes bytesOfEachBlock(const Bytes& blocks, size_t blockBytes, size_t from, size_t count) {
    Bytes out;
    for (size_t at = 0; at < blocks.size(); at += blockBytes)
        out.insert(out.end(), blocks.begin() + long(at + from), blocks.begin() + long(at + from + count));
    return out;
}


}  // namespace coded

namespace etc2 {

inline int32_t signed3(uint32_t v) { return v & 4 ? int32_t(v) - 8 : int32_t(v); }
inline uint8_t expand4(uint32_t v) { return uint8_t(v * 17); }
inline uint8_t expand7(uint32_t v) { return uint8_t(v << 1 | v >> 6); }

// The mode of an ETC2 colour block as the format defines it: 0 the ETC1
// modes, 1 T, 2 H, 3 planar.
inline int modeOf(const uint8_t* b) {
    if (!(b[3] & 2))
        return 0;
    for (int c = 0; c < 3; ++c) {
        int32_t sum = (b[c] >> 3) + signed3(b[c] & 7);
        if (sum < 0 || sum > 31)
            return c + 1;
    }
    return 0;
}

// The block's first and second colours as an ETC2 decoder expands them
// (planar: the origin and the horizontal colour).
inline void coloursOf(const uint8_t* b, uint8_t first[3], uint8_t second[3]) {
    switch (modeOf(b)) {
    case 0:
        for (int c = 0; c < 3; ++c) {
            if (b[3] & 2) {
                first[c] = coded::expand5(b[c] >> 3);
                second[c] = coded::expand5(uint32_t((b[c] >> 3) + signed3(b[c] & 7)));
            } else {
                first[c] = expand4(b[c] >> 4), second[c] = expand4(b[c] & 15);
            }
        }
        return;
    case 1: {
        uint32_t one[3] = {uint32_t(((b[0] >> 1) & 0xC) | (b[0] & 3)), uint32_t(b[1] >> 4), uint32_t(b[1] & 15)};
        uint32_t two[3] = {uint32_t(b[2] >> 4), uint32_t(b[2] & 15), uint32_t(b[3] >> 4)};
        for (int c = 0; c < 3; ++c)
            first[c] = expand4(one[c]), second[c] = expand4(two[c]);
        return;
    }
    case 2: {
        uint32_t one[3] = {uint32_t((b[0] >> 3) & 15), uint32_t(((b[0] & 7) << 1) | ((b[1] >> 4) & 1)),
                           uint32_t((b[1] & 8) | ((b[1] & 3) << 1) | (b[2] >> 7))};
        uint32_t two[3] = {uint32_t((b[2] >> 3) & 15), uint32_t(((b[2] & 7) << 1) | (b[3] >> 7)),
                           uint32_t((b[3] >> 3) & 15)};
        for (int c = 0; c < 3; ++c)
            first[c] = expand4(one[c]), second[c] = expand4(two[c]);
        return;
    }
    default:
        first[0] = coded::expand6((b[0] >> 1) & 63);
        first[1] = expand7(uint32_t(((b[0] & 1) << 6) | ((b[1] >> 1) & 63)));
        first[2] = coded::expand6(uint32_t(((b[1] & 1) << 5) | (((b[2] >> 3) & 3) << 3) | ((b[2] & 3) << 1) | (b[3] >> 7)));
        second[0] = coded::expand6(uint32_t((((b[3] >> 2) & 31) << 1) | (b[3] & 1)));
        second[1] = expand7(uint32_t(b[4] >> 1));
        second[2] = coded::expand6(uint32_t(((b[4] & 1) << 5) | (b[5] >> 3)));
        return;
    }
}

// bw x bh random blocks (EAC alpha first with alpha), the colour blocks
// taking the five modes in turn.
inline Bytes blocksOfEveryMode(size_t bw, size_t bh, bool alpha, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Bytes> pools[5];
    while (std::min({pools[0].size(), pools[1].size(), pools[2].size(), pools[3].size(), pools[4].size()}) <
           bw * bh / 5 + 1) {
        Bytes b(8);
        for (uint8_t& v : b)
            v = uint8_t(random());
        int mode = modeOf(b.data());
        int kind = mode == 0 ? (b[3] & 2 ? 1 : 0) : mode + 1;
        pools[kind].push_back(b);
    }
    Bytes out;
    for (size_t i = 0; i < bw * bh; ++i) {
        if (alpha)
            for (int k = 0; k < 8; ++k)
                out.push_back(uint8_t(random()));
        const Bytes& b = pools[i % 5][i / 5];
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// The coded ETC2 sub-block of the blocks: exactly (the upper half of the
// colour image holds bytes 0-2 as they stand) or lossily (each block's
// mode in two bits, its first and second colours in the two halves).
inline bool code(const Bytes& blocks, size_t bw, size_t bh, bool alpha, bool lossy, Ktf& k,
          const std::string& colourArguments = "-c 0 -q 1") {
    size_t blockBytes = alpha ? 16 : 8, colourAt = alpha ? 8 : 0, count = bw * bh;
    if (alpha) {
        Bytes bases(count);
        for (size_t i = 0; i < count; ++i)
            bases[i] = blocks[i * 16];
        Bytes basesFile;
        if (!test::jxrReferenceEncode("ktf-etc2-alpha", int32_t(bw), int32_t(bh), test::JxrSamples::Gray, bases,
                                      "-c 2 -q 1", basesFile))
            return false;
        k.field(coded::lzmaPlane(coded::bytesOfEachBlock(blocks, 16, 1, 1)))
            .field(coded::lzmaPlane(coded::bytesOfEachBlock(blocks, 16, 2, 6)))
            .field(basesFile);
    }
    k.field(coded::lzmaPlane(coded::bytesOfEachBlock(blocks, blockBytes, colourAt + 3, 1)));
    Bytes colours(bw * 2 * bh * 3, 0), modes((count + 3) / 4, 0);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* b = blocks.data() + i * blockBytes + colourAt;
        uint8_t* upper = colours.data() + i * 3;
        uint8_t* lower = colours.data() + (count + i) * 3;
        modes[i / 4] |= uint8_t(modeOf(b) << (2 * (i % 4)));
        if (lossy)
            coloursOf(b, upper, lower);
        else
            std::copy(b, b + 3, upper);
    }
    if (lossy)
        k.field(coded::lzmaPlane(modes));
    Bytes coloursFile;
    if (!test::jxrReferenceEncode("ktf-etc2-colours", int32_t(bw), int32_t(2 * bh), test::JxrSamples::Rgb, colours,
                                  colourArguments, coloursFile))
        return false;
    k.field(coded::lzmaPlane(coded::bytesOfEachBlock(blocks, blockBytes, colourAt + 4, 4))).field(coloursFile);
    return true;
}


}  // namespace etc2

}  // namespace tuvo::testing
