// The verbose switches: the bits of the core's switch word that turn on
// tracing of one stage of loading or running. The core and the loader read
// the same word, so both take the bits from here.
#pragma once

#include <cstdint>

namespace tuvo {

enum VerboseSwitch : uint32_t {
    kVerboseBuiltins = 0x80000000u,
    kVerboseParse = 0x40000000u,
    kVerboseVerify = 0x20000000u,
    kVerboseInterp = 0x10000000u,
    kVerboseTraits = 0x04000000u,
    kVerboseExecPolicy = 0x02000000u,
    // Patterns of RegExp objects that do not compile (such a RegExp never
    // matches; the trace says why).
    kVerboseRegExp = 0x01000000u,
};

}  // namespace tuvo
