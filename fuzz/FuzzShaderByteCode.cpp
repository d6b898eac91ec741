// Shader byte code from outside: parsed, translated into interpreter
// records, and run over a small image into both kinds of output. Besides
// memory safety: nothing may hang (a program always ends its rows), and the
// first input bytes also run the interpreter on the raw input as records,
// which it must refuse or run without reading outside its images.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/image/ShaderByteCode.h"
#include "player/image/ShaderKernelProgram.h"
#include "player/image/ShaderTranslator.h"

using namespace tuvo;

namespace {

void runOver(ShaderKernelProgram& program, int channels) {
    std::vector<uint8_t> pixels(5 * 3 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 37);
    ShaderImage input{5, 3, ShaderPixelKind::Bgra8, 4, 20, pixels.data()};
    for (int k = 0; k < 3; ++k)
        program.setInput(k, input, k == 2);
    program.setCoordinates(0, 0.5f, 0.5f, 1, 0, 0, 1);
    std::vector<uint8_t> bytes(5 * 3 * 4);
    program.setOutput({5, 3, ShaderPixelKind::Bgra8, 4, 20, bytes.data()});
    program.runArea(5, 3);
    std::vector<float> numbers(5 * 3 * size_t(channels));
    program.setOutput({5, 3, ShaderPixelKind::Float32, channels, 5 * 4 * channels,
                       reinterpret_cast<uint8_t*>(numbers.data())});
    program.runArea(5, 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ShaderKernelProgram raw(data, size);
    runOver(raw, 4);
    ShaderByteCode code;
    if (!parseShaderByteCode(data, size, code))
        return 0;
    TranslatedShader translated;
    if (!translateShader(code, {{0.5, 2.0}, {1.0}}, translated))
        return 0;
    if (translated.outputChannels < 1 || translated.outputChannels > 4)
        std::abort();
    std::vector<uint8_t> records = encodeShaderRecords(translated.records);
    ShaderKernelProgram program(records.data(), records.size());
    runOver(program, translated.outputChannels);
    return 0;
}
