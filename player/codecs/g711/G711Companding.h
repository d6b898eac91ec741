#pragma once

#include <cstdint>

namespace tuvo {

// G.711 companding between signed 16-bit linear samples and 8-bit codes.
// Every input is accepted; the codes are the transmitted bytes (with the
// even-bit inversion of A-law and the full inversion of mu-law applied).
uint8_t linearToAlaw(int16_t sample);
int16_t alawToLinear(uint8_t code);
uint8_t linearToUlaw(int16_t sample);
int16_t ulawToLinear(uint8_t code);

}  // namespace tuvo
