// The native budget of the two baseline profiles. Their hardware runs
// shader models 2.0 (baselineConstrained) and 2.x / 3.0 (baseline), whose
// programs are limited in instruction slots and registers far below what
// KGAL itself allows. A validated program pair is therefore translated into
// Direct3D 9 shader token words only to count what the native program
// would use; the words are never run or kept. A program whose count passes
// a budget is refused with the budget's error (3715 to 3721).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/stage3d/kgal/KgalValidator.h"

namespace tuvo {

// What one native program uses, and the budgets it is checked against.
// Slots are instruction slots; registers are counted as distinct numbers of
// each register file.
struct NativeShaderCounts {
    int32_t instructionSlots = 0;
    int32_t fragmentSlotLimit = 0;
    int32_t vertexSlotLimit = 0;
    int32_t aluSlots = 0;
    int32_t aluSlotLimit = 0;
    int32_t textureSlots = 0;
    int32_t textureSlotLimit = 0;
    int32_t constants = 0;
    int32_t fragmentConstantLimit = 0;
    int32_t vertexConstantLimit = 0;
    int32_t temporaries = 0;
    int32_t temporaryLimit = 0;
    int32_t inputs = 0;
    int32_t inputLimit = 0;
    int32_t dependentReads = 0;
    int32_t dependentReadLimit = 0;
};

// Counts a token list (the version word first, the end word last) into
// `counts`; the limits are left as they are.
void countNativeShaderResources(const std::vector<uint32_t>& tokens, NativeShaderCounts& counts);

// True when every count is within its budget; otherwise false with a
// limit error (budget as %2, count as %3) recorded in the context.
bool checkNativeShaderLimits(const NativeShaderCounts& counts, KgalErrorContext& context, bool isVertex);

// The native check of an uploaded pair on a baseline profile: the vertex
// program, then the fragment program, each translated and checked. A
// program the translation cannot express is not checked. The analyses are
// taken as copies: the translation marks the instance attribute read and
// re-analyses normalized code, which must not reach the draw validation or
// the GLSL translation of the same pair.
bool checkKgalNativeLimits(const uint8_t* vertex, size_t vertexLength, KgalProgramInfo vertexInfo,
                           const uint8_t* fragment, size_t fragmentLength, KgalProgramInfo fragmentInfo,
                           bool constrained, KgalErrorContext& context);

class KgalNativeTokenTranslator {
public:
    // How vertex inputs are numbered: by attribute register, or densely in
    // order of use.
    enum class AttributeNumbering : uint8_t { ByRegister, Dense };
    // constrained: the baselineConstrained budgets (else baseline).
    KgalNativeTokenTranslator(bool constrained, AttributeNumbering numbering);

    // Translates a validated program (shader 0 vertex, 1 fragment) whose
    // analysis is `info`, counts the tokens and sets the budgets. False when
    // the program uses an opcode the native models cannot express (then no
    // limit applies) or its normalization fails. `info` receives the
    // analysis of the normalized program and the instance attribute.
    bool translate(int32_t shader, const uint8_t* program, size_t length, KgalProgramInfo& info);

    const NativeShaderCounts& counts() const { return counts_; }
    // Major version * 65536 + minor.
    uint32_t shaderVersion() const { return shaderVersion_; }

private:
    bool constrained_;
    bool denseAttributes_;
    NativeShaderCounts counts_;
    uint16_t attributeInput_[16] = {};
    uint16_t literalBase_ = 0;
    uint16_t scratchBase_ = 0;
    uint16_t positionTemp_ = 0;
    uint16_t positionConstant_ = 254;
    int16_t instanceAttribute_ = -1;
    uint32_t shaderVersion_;
};

}  // namespace tuvo
