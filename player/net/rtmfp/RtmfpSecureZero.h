#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

// Zeroing the optimiser may not drop: for key schedules, digest states and
// other buffers that held secrets and are about to die.
inline void rtmfpSecureZero(void* p, size_t n) {
  volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
  while (n-- > 0) *v++ = 0;
}

}  // namespace tuvo
