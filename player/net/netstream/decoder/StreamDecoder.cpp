#include "player/net/netstream/decoder/StreamDecoder.h"

#include "player/net/netstream/DecoderCommand.h"

namespace tuvo {

void StreamDecoder::release() {
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

bool NullStreamDecoder::enqueue(DecoderCommand* command) {
    // Nothing decodes here: the command goes at once, so that nothing
    // piles up behind a stream the platform plays.
    if (command)
        command->release();
    return true;
}

}  // namespace tuvo
