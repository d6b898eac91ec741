// Bytes a script appends to a NetStream in data generation mode, cut into
// pieces the data chooses, with the feeder's resets between them: the FLV
// header and tag reader may not read outside its bytes, keep more than one
// append leaves unread, or hand on a message longer than its tag says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "player/net/netstream/AppendBytesFeeder.h"

using namespace tuvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AppendBytesFeeder feeder;
    feeder.setSink([](std::unique_ptr<MediaMessage> m) {
        if (m->length() > MediaMessage::kMaxPayload)
            std::abort();
    });
    feeder.setSeekPoint([](double, double) {});
    size_t at = 0;
    // Bounded: every step consumes at least one byte.
    while (at < size) {
        uint8_t control = data[at++];
        size_t piece = std::min<size_t>(size - at, size_t(control & 0x3f) * 61 + 1);
        feeder.append(data + at, piece);
        at += piece;
        if ((control & 0xc0) == 0x40)
            feeder.reset(AppendBytesFeeder::Reset::Begin, 0);
        else if ((control & 0xc0) == 0x80)
            feeder.reset(AppendBytesFeeder::Reset::Seek, int32_t(control) * 100);
        else if ((control & 0xc0) == 0xc0)
            feeder.endSequence();
    }
    return 0;
}
