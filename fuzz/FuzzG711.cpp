// G.711 over arbitrary bytes: A-law and mu-law codes expanded to samples,
// and the concealer of lost frames fed a sequence of received and lost
// frames whose length, law and loss pattern come from the input. Besides
// memory safety: every code survives expansion and compression unchanged
// (but mu-law's negative zero, which compresses as the positive one), the
// concealer's frame length stays inside its limits whatever it was asked,
// and its erase count and pitch stay inside theirs.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "player/codecs/g711/G711Companding.h"
#include "player/codecs/g711/G711Concealer.h"

using namespace tuvo;

using tuvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    for (size_t i = 0; i < size; ++i) {
        check(linearToAlaw(alawToLinear(data[i])) == data[i]);
        if (data[i] != 0x7F)
            check(linearToUlaw(ulawToLinear(data[i])) == data[i]);
    }
    // Bytes 0 and 1: the frame length asked for, from -512 to 65023, so
    // that lengths outside 1..kMaxFrameLength are asked for too.
    int asked = int(data[0] | data[1] << 8) - 512;
    static G711Concealer concealer;  // large: kept off the stack
    concealer.init(asked);
    int length = concealer.frameLength();
    check(length >= 1 && length <= G711Concealer::kMaxFrameLength);
    std::vector<int16_t> frame(static_cast<size_t>(length));
    // Then records: a control byte (bit 0: lost, bit 1: mu-law) and, for a
    // received frame, its codes (a short last frame is padded with silence).
    // A loss searches the history for the pitch: a few dozen records reach
    // every path and keep each input quick.
    size_t at = 2;
    int lost = 0;
    for (int records = 0; at < size && records < 48; ++records) {
        uint8_t control = data[at++];
        if (control & 1) {
            concealer.conceal(frame.data());
            ++lost;
            check(concealer.eraseCount() >= 1 && concealer.eraseCount() <= lost);
        } else {
            bool mu = (control & 2) != 0;
            for (int i = 0; i < length; ++i) {
                uint8_t code = at < size ? data[at++] : (mu ? 0xFF : 0xD5);
                frame[size_t(i)] = mu ? ulawToLinear(code) : alawToLinear(code);
            }
            concealer.addToHistory(frame.data());
            lost = 0;
            check(concealer.eraseCount() == 0);
        }
        check(concealer.pitch() >= 0 && concealer.pitch() <= 990);
    }
    return 0;
}
