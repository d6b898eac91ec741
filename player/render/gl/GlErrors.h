// How the GL layer reads GL errors: every pending code is drained after
// uploads and presents and turns into a false result; an out-of-memory error
// ends in the player's GPU-failure reaction, once per player. No GL error is
// ever reported as text.
#pragma once

#include <cstdint>

namespace tuvo {

class GpuPlayerLink;

// Some drivers keep reporting an error after the context was lost: draining
// stops after this many reads.
constexpr int kMaxGlErrorReads = 64;

// Reads glGetError until it answers 0 (at most kMaxGlErrorReads times) and
// returns the last non-zero code, 0 when none was pending. A GL_OUT_OF_MEMORY
// among them runs the player's GPU-failure reaction (once per player).
uint32_t drainGlErrors(GpuPlayerLink* player);
// The same over another error source (tests drive it with a driver that
// keeps reporting).
uint32_t drainErrorsFrom(uint32_t (*readError)(), GpuPlayerLink* player);

// drainGlErrors without a player: true when nothing was pending.
bool noGlErrorPending();

}  // namespace tuvo
