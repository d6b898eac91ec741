#pragma once

#include <cstdint>

namespace tuvo {

// One packet exchanged with the codec: 256 mono 16-bit samples and 64
// bytes. Both cursors wrap at the data size, so the data is a ring.
struct NellymoserPacket {
    int16_t* samples = nullptr;
    int64_t sampleCount = 0;
    uint8_t* data = nullptr;
    uint16_t dataSize = 0;
    uint16_t readByte = 0;
    uint8_t readBit = 0;
    uint16_t writeByte = 0;
    uint8_t writeBit = 0;
};

// Least-significant-bit-first reader and writer of 1..8-bit fields.
struct NellyBitCursor {
    uint8_t* data;
    uint16_t size;
    uint16_t* byte;
    uint8_t* bit;
};
struct NellyBitReader {
    static uint32_t get(NellyBitCursor& cursor, int n);
};
struct NellyBitWriter {
    // Stores a byte whole when writing starts at its bit 0, so the data
    // needs no clearing beforehand.
    static void put(NellyBitCursor& cursor, uint32_t value, int n);
};

class NellymoserCodec {
public:
    enum Result {
        kOk = 0,
        kCannotCreate = 6000,
        kBadHandle = 6100,
        kWrongKindForEncode = 6110,
        kWrongKindForDecode = 6115,
        kNoSamples = 6125,
        kNoData = 6130,
        kBadReadBit = 6135,
        kBadWriteBit = 6140,
        kBadReadByte = 6145,
        kBadWriteByte = 6150,
        kNullArgument = 6170,
    };
    static constexpr int kSamplesPerPacket = 256;
    static constexpr int kPacketBytes = 64;

    static int createEncoder(NellymoserCodec** handle);
    static int createDecoder(NellymoserCodec** handle);
    static int destroyEncoder(NellymoserCodec** handle);
    static int destroyDecoder(NellymoserCodec** handle);
    static int encode(NellymoserCodec* handle, NellymoserPacket* packet);
    static int decode(NellymoserCodec* handle, NellymoserPacket* packet);

    // Width-0 coefficients are filled with noise of random sign; the noise
    // source can be seeded for reproducible output.
    void seedNoise(uint32_t seed) { noise_ = seed; }

private:
    static constexpr uint16_t kMagic = 0xFACE;
    static constexpr uint8_t kEncoder = 10;
    static constexpr uint8_t kDecoder = 11;

    static int create(NellymoserCodec** handle, uint8_t kind);
    static int destroy(NellymoserCodec** handle, uint8_t kind);
    static int check(NellymoserCodec* handle, NellymoserPacket* packet, uint8_t kind, int wrongKind);
    void encodePacket(NellymoserPacket& packet);
    void decodePacket(NellymoserPacket& packet);
    int noiseSign();

    uint16_t magic_ = 0;
    uint8_t kind_ = 0;
    float* state_ = nullptr;  // 64 floats
    uint32_t noise_ = 0;
};

// Index of the entry nearest to x (first of equal distances), and the same
// by binary search in an ascending table.
int nellyNearest(const float* table, int n, float x);
int nellyNearestSorted(const float* table, int n, float x);

}  // namespace tuvo
