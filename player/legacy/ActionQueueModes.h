// The modes of moving and dropping a timeline's queued actions, apart from
// the queue so that headers which only pass them on need not include the
// legacy player's state.
#pragma once

#include <cstdint>

namespace tuvo {

// Whether moving a timeline's entries leaves the queue's head entry (the one
// running) in place.
enum class QueueHead : uint8_t { Move, Keep };
// Whether dropping a timeline's entries keeps the actions of its own movie.
enum class OwnActions : uint8_t { Drop, Keep };

}  // namespace tuvo
