#pragma once

#include <cstdint>

namespace tuvo {

// Result codes of the Sorenson Spark codec: the answers of its handles and
// the sticky errors of its bit stream share one numbering. The values are
// the codes the handle interface answers (sparse, as its callers know them).
enum SparkResult : int32_t {
    kSparkOk = 0,
    kSparkCreateFailed = 1,         // no decoder or encoder context: memory, or a size out of range
    kSparkWriteFull = 2,            // bit stream: a write past the capacity
    kSparkReadPastEnd = 4,          // bit stream: a read past the end of the data
    kSparkBadSource = 6,            // encoder: a source picture of an unknown pixel format
    kSparkBadData = 12,             // bit stream: no such code; also a bad start code, version or size
    kSparkSymbolOutsideTable = 13,  // bit stream: a symbol the code table cannot write
    kSparkUnknownOption = 16,
    kSparkSizeChanged = 30,         // the picture's size differs from the decoder's
    kSparkBadMacroblock = 44,
    kSparkBadDquant = 47,           // encoder: a quantizer change DQUANT cannot code
    kSparkBadVector = 48,           // encoder: a motion vector difference out of range
    kSparkNoContext = 49,           // the handle has no decoder or encoder context
};

}  // namespace tuvo
