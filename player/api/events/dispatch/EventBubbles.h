// How a plain event travels: whether it bubbles past its target, and
// whether a listener can cancel it (prevent its default).
#pragma once

#include <cstdint>

namespace tuvo {

enum class EventBubbles : uint8_t { No, Yes };
enum class EventCancelable : uint8_t { No, Yes };

}  // namespace tuvo
