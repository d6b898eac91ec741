#pragma once

namespace tuvo {

// Decides the width (0..6 bits) of each transform coefficient of a
// Nellymoser half-packet from the coded band levels alone (1/2048 log2
// units, one per coefficient), aiming at `budget` bits. Encoder and decoder
// must obtain identical widths, so the computation is fixed-width integer
// arithmetic throughout. `unused` receives budget minus the widths' sum.
void nellyAllocateBits(const float* levels, int count, int budget, int* widths, int* unused);

}  // namespace tuvo
