// MPEG audio over arbitrary bytes: the frame header parser on every
// position, and the MP3 decoder handle fed in pieces whose sizes come from
// the input. Besides memory safety, the parser's report must be consistent
// (a whole number of bytes, a known sample count) and the decoder must end
// within a bounded number of calls and never report more bytes than asked.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "player/codecs/mp3/Mp3Decoder.h"
#include "player/codecs/mp3/Mp3FrameHeader.h"

using namespace tuvo;

using tuvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 4 <= size; i++) {
        Mp3FrameInfo info;
        if (parseMp3FrameHeader(data + i, info)) {
            check(info.frameBits > 0 && info.frameBits % 8 == 0);
            check(info.samplesPerFrame == 384 || info.samplesPerFrame == 576 || info.samplesPerFrame == 1152);
            check(info.channels == 1 || info.channels == 2);
        }
    }
    if (size < 2) {
        return 0;
    }
    // The first byte chooses the piece size and the output capacity.
    size_t piece = 1 + data[0] * 7u;
    int capacity = 4 * (1 + data[1] % 64) * 36;
    std::vector<uint8_t> input(data + 2, data + size);
    std::vector<int16_t> pcm(static_cast<size_t>(capacity) / 2 + 1);
    Mp3Decoder decoder;
    size_t fed = 0;
    bool ended = false;
    for (int calls = 0; calls < 200000; calls++) {
        int bytes = -1, rate = 0, channels = 0;
        int result = decoder.decode(pcm.data(), capacity, bytes, rate, channels);
        check(bytes >= 0 && bytes <= capacity);
        if (result == Mp3Decoder::kFrame || result == Mp3Decoder::kLostSync || result == Mp3Decoder::kSilence) {
            continue;
        }
        if (result == Mp3Decoder::kUnusable) {
            return 0;
        }
        if (fed < input.size()) {
            size_t n = std::min(piece, input.size() - fed);
            decoder.feed(static_cast<int>(n), input.data() + fed);
            fed += n;
        } else if (!ended) {
            decoder.endOfData();
            ended = true;
        } else {
            return 0;
        }
    }
    check(false);  // the decoder must come to an end
    return 0;
}
