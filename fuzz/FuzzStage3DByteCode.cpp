// Stage3D's shader byte code from outside: a vertex and a fragment program
// taken through what an upload does (validation at the profile's level,
// the shader types, the analysis, the linkage check and, on the baseline
// profiles, the native budgets), the normalizer on each valid program, and
// the translation of an uploaded pair into GLSL ES 2 and 3. Input: the
// profile code, a flags byte (bit 0: OpenGL ES 3), the vertex program's
// 16-bit little-endian length, the vertex program, the fragment program
// (make-stage3d-seeds.py writes the seeds). Besides memory safety and no
// undefined arithmetic: a refused pair is refused with an error, and a
// translated shader has a body.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "player/stage3d/kgal/KgalNativeLimits.h"
#include "player/stage3d/kgal/KgalNormalizer.h"
#include "player/stage3d/kgal/KgalToGlsl.h"
#include "player/stage3d/kgal/KgalValidator.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

bool validate(const uint8_t* program, size_t length, KgalProgramForm form, int32_t level, const char* name) {
    KgalErrorContext context;
    bool valid = validateKgalProgram(program, length, form, level, context, name);
    // A failure is recorded with its error, or (an operand only the
    // normalizer writes) silently, which an upload reports as 3699.
    if (!valid && context.failed) {
        std::string arguments[4];
        context.arguments(arguments);
    }
    return valid;
}

// The normalizer's rewrites of a valid program (it validates each pass's
// output itself).
void normalize(const uint8_t* program, size_t length) {
    for (uint64_t flags : {uint64_t(0), uint64_t(kKgalExpandMatrices),
                           uint64_t(kKgalExpandMatrices | kKgalNormalizeThroughScratch)}) {
        KgalProgramInfo info;
        analyzeKgalProgram(program, length, info);
        std::vector<uint8_t> out;
        normalizeKgalProgram(program, length, flags, out, info);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    int32_t profile = data[0] % 7;
    bool gles3 = (data[1] & 1) != 0;
    size_t vertexLength = std::min<size_t>(size_t(data[2]) | size_t(data[3]) << 8, size - 4);
    const uint8_t* vertex = data + 4;
    const uint8_t* fragment = vertex + vertexLength;
    size_t fragmentLength = size - 4 - vertexLength;
    int32_t level = kgalValidationLevel(profile);

    bool fragmentValid = validate(fragment, fragmentLength, KgalProgramForm::AsWritten, level, "fragment");
    bool vertexValid = validate(vertex, vertexLength, KgalProgramForm::AsWritten, level, "vertex");
    if (fragmentValid)
        normalize(fragment, fragmentLength);
    if (vertexValid)
        normalize(vertex, vertexLength);
    if (!fragmentValid || !vertexValid || kgalShaderType(fragment) != kKgalFragment ||
        kgalShaderType(vertex) != kKgalVertex)
        return 0;

    KgalProgramInfo vertexInfo, fragmentInfo;
    analyzeKgalProgram(vertex, vertexLength, vertexInfo);
    analyzeKgalProgram(fragment, fragmentLength, fragmentInfo);
    KgalErrorContext context;
    if (!checkKgalLinkage(fragmentInfo, vertexInfo, context)) {
        check(context.failed);
        return 0;
    }
    if ((profile == 0 || profile == 1) &&
        !checkKgalNativeLimits(vertex, vertexLength, vertexInfo, fragment, fragmentLength, fragmentInfo,
                               profile == 0, context)) {
        check(context.failed && context.id != 0);
        return 0;
    }
    for (int32_t version : {2, gles3 ? 3 : 2}) {
        KgalGlslOptions options;
        options.glesVersion = version;
        KgalToGlslTranslator translator(options);
        KgalGlslProgram out;
        if (translator.translate(0, vertex, vertexLength, vertexInfo, out) &&
            translator.translate(1, fragment, fragmentLength, fragmentInfo, out)) {
            check(!out.vertex.body.empty() && !out.fragment.body.empty());
            (void)out.vertex.text();
            (void)out.fragment.text();
        }
    }
    return 0;
}
