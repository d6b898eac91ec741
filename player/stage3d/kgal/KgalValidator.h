// Validation and analysis of KGAL programs. The validator checks a program
// against its version and the limits row of the context's profile and
// records the first failure in a KgalErrorContext; the script layer turns
// the record into the thrown error (the id's text with the arguments the
// record's kind names). analyzeKgalProgram summarizes a valid program for
// the normalizer, the translator and the draw validation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "player/stage3d/kgal/KgalFormat.h"

namespace tuvo {

// One limits row.
struct KgalProfileLimits {
    uint16_t attributes, vertexConstants, fragmentConstants, temporaries, varyings, fragmentSamplers, colorOutputs,
        depthOutputs;
    uint32_t tokens, nesting;
    uint16_t vertexSamplers;
};

const KgalProfileLimits& kgalProfileLimits(int32_t row);

// The validation level of a Context3D profile code (0..6).
int32_t kgalValidationLevel(int32_t profile);
// The limits row of a version at a level.
int32_t kgalLimitsRow(uint32_t version, int32_t level);

// The record of a failure. The kind decides the message arguments:
// 1 program name, token; 2 program name, number, token; 3 program name,
// opcode name, token; 4 none; 5 a text; 6 program name, operand name,
// token, number; 7 shader name, limit, detected count.
struct KgalErrorContext {
    // Without recording, failures only answer false (the normalizer's own
    // check).
    bool record = true;
    const char* programName = "";
    const char* operandName = "";
    int32_t token = 0;
    bool failed = false;
    int32_t kind = 0;
    int32_t id = 0;
    int32_t number = 0;
    const char* opcodeName = "";
    std::string text;
    int32_t limit = 0;
    int32_t detected = 0;
    bool shaderIsVertex = false;

    void setError(int32_t errorId, const std::string& message);
    void setLimitError(int32_t errorId, int32_t limitValue, int32_t detectedCount, bool vertex);
    // The message arguments of the record, %1 first.
    int32_t arguments(std::string out[4]) const;
};

// A program as its author wrote it, or normalized (the translator's own
// form, which allows more type bits and leaves reads of unwritten
// fragment temporaries alone).
enum class KgalProgramForm : uint8_t { AsWritten, Normalized };

// True when valid; false with the failure in the context.
bool validateKgalProgram(const uint8_t* program, size_t length, KgalProgramForm form, int32_t level,
                         KgalErrorContext& context, const char* programName);

struct KgalConstantRange {
    uint16_t first;
    uint16_t count;
};

struct KgalProgramInfo {
    uint8_t shaderType = 0;
    uint32_t version = 0;
    int32_t tokenCount = 0;
    int32_t varyingCount = 0;
    uint64_t fragmentSamplers[16] = {};
    uint64_t vertexSamplers[4] = {};
    uint8_t attributeMasks[16] = {};
    uint8_t varyingMasks[10] = {};
    uint8_t conditionalVaryingMasks[10] = {};
    uint8_t constantMasks[250] = {};
    uint8_t outputMasks[4] = {};
    uint8_t temporaryMasks[26] = {};
    uint8_t depthMask = 0;
    uint8_t literalMasks[4] = {};
    // Internal temporaries of the normalizer (one per pass it ran, and the
    // one after it).
    uint8_t internalTemporaryMasks[32] = {};
    uint8_t internalRegisterMask = 0;
    bool usesIndirect = false;
    bool usesSinCos = false;
    bool usesKillOrCompare = false;
    bool usesDerivatives = false;
    bool usesInstanceId = false;
    int32_t textureSampleCount = 0;
    int32_t killCount = 0;
    int32_t constantRangeCount = 0;
    KgalConstantRange constantRanges[8] = {};
    // Bit n: sampler n is read by "tex" (fragment) or "tld" (vertex).
    uint16_t fragmentSamplerUsed = 0;
    uint8_t vertexSamplerUsed = 0;
};

void analyzeKgalProgram(const uint8_t* program, size_t length, KgalProgramInfo& info);

// Whether the vertex program feeds the fragment program: the shader types,
// every varying read is written (and written whole), the outputs are whole
// and consecutive, the versions agree. False with the failure recorded.
bool checkKgalLinkage(const KgalProgramInfo& fragment, const KgalProgramInfo& vertex, KgalErrorContext& context);

}  // namespace tuvo
