// The Nellymoser codec over arbitrary bytes: packets decoded from the
// input with cursors and data sizes taken from it, and samples from the
// input encoded and decoded again. Besides memory safety: a call answers
// one of its result codes, a successful one gives a whole packet of
// samples, and the ring cursors stay inside the packet's data.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzCheck.h"
#include "player/codecs/nellymoser/NellymoserCodec.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

bool knownResult(int result) {
    switch (result) {
    case NellymoserCodec::kOk:
    case NellymoserCodec::kBadReadBit:
    case NellymoserCodec::kBadWriteBit:
    case NellymoserCodec::kBadReadByte:
    case NellymoserCodec::kBadWriteByte:
        return true;
    default:
        return false;
    }
}

void checkCursors(const NellymoserPacket& p) {
    check(p.readByte < p.dataSize && p.readBit <= 7);
    check(p.writeByte < p.dataSize && p.writeBit <= 7);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    NellymoserCodec* decoder = nullptr;
    NellymoserCodec* encoder = nullptr;
    check(NellymoserCodec::createDecoder(&decoder) == 0 && NellymoserCodec::createEncoder(&encoder) == 0);
    decoder->seedNoise(data[0]);
    // Byte 0 chooses the size of the packets' data (1 to 128 bytes, the
    // codec's own being 64), bytes 1 and 2 the first read cursor (a byte
    // and a bit, either possibly out of range).
    uint16_t dataSize = uint16_t(1 + (data[0] & 0x7F));
    uint16_t readByte = data[1];
    uint8_t readBit = data[2] & 0x0F;
    size_t at = 3;
    int16_t samples[NellymoserCodec::kSamplesPerPacket];
    uint8_t bytes[128];
    // A packet carries over only its overlap: a few of them reach every
    // path, and keep each input quick.
    for (int packets = 0; at < size && packets < 4; ++packets) {
        size_t n = size - at < dataSize ? size - at : dataSize;
        std::memset(bytes, 0, sizeof bytes);
        std::memcpy(bytes, data + at, n);
        at += n;
        NellymoserPacket p;
        p.samples = samples;
        p.data = bytes;
        p.dataSize = dataSize;
        p.readByte = readByte;
        p.readBit = readBit;
        int result = NellymoserCodec::decode(decoder, &p);
        check(knownResult(result));
        if (result == NellymoserCodec::kOk) {
            check(p.sampleCount == NellymoserCodec::kSamplesPerPacket);
            checkCursors(p);
        }
        // Later packets start at the beginning of their data.
        readByte = 0;
        readBit = 0;
    }
    // The input as samples, encoded and decoded back, packet by packet.
    for (size_t from = 0; from + 2 <= size && from < 2 * NellymoserCodec::kSamplesPerPacket;
         from += 2 * NellymoserCodec::kSamplesPerPacket) {
        std::memset(samples, 0, sizeof samples);
        size_t n = (size - from) / 2;
        if (n > NellymoserCodec::kSamplesPerPacket)
            n = NellymoserCodec::kSamplesPerPacket;
        std::memcpy(samples, data + from, n * 2);
        NellymoserPacket p;
        p.samples = samples;
        p.sampleCount = NellymoserCodec::kSamplesPerPacket;
        p.data = bytes;
        p.dataSize = NellymoserCodec::kPacketBytes;
        check(NellymoserCodec::encode(encoder, &p) == NellymoserCodec::kOk);
        checkCursors(p);
        NellymoserPacket back;
        back.samples = samples;
        back.data = bytes;
        back.dataSize = NellymoserCodec::kPacketBytes;
        check(NellymoserCodec::decode(decoder, &back) == NellymoserCodec::kOk);
        check(back.sampleCount == NellymoserCodec::kSamplesPerPacket);
    }
    check(NellymoserCodec::destroyDecoder(&decoder) == 0 && NellymoserCodec::destroyEncoder(&encoder) == 0);
    return 0;
}
