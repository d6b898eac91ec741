// Turns parsed shader byte code into the interpreter's instruction records.
//
// Byte-code registers have four components; a record register holds one
// component for four pixels, so float register r component c becomes record
// register 4r + c, integer registers follow the float ones, and temporaries
// and constants come last. Constants and parameter values get registers of
// their own, loaded once per run and copied where the byte code loads them,
// so a kernel that writes over a parameter cannot change the next pixels.
//
// One pass over the records computes one group of pixels: the parameters are
// copied in, the parameter named "_OutCoord" receives the pixel centre's
// coordinates (those of input slot 0), the kernel runs, the output parameter
// is written, and the pass ends with the step to the next group.
#pragma once

#include <string>
#include <vector>

#include "player/image/ShaderByteCode.h"
#include "player/image/ShaderKernelProgram.h"

namespace tuvo {

constexpr const char* kShaderOutCoord = "_OutCoord";

// Values of the input parameters in the order of `code.parameters` (output
// parameters and _OutCoord have none); a missing or short entry takes the
// parameter's "defaultValue" metadata, else 0. Integer and bool parameters
// are rounded towards zero.
using ShaderParameterValues = std::vector<std::vector<double>>;

struct TranslatedShader {
    std::vector<ShaderRecord> records;
    int outputChannels = 0;  // components of the output parameter
};

// False (with a reason) for byte code that cannot run: no or several
// outputs, an output that is not float to float4, component counts that do
// not match, operations on the wrong kind of register, a sample of an input
// that is not declared, an else or end if without its if, an unclosed if.
bool translateShader(const ShaderByteCode& code, const ShaderParameterValues& values, TranslatedShader& out,
                     std::string* error = nullptr);

}  // namespace tuvo
