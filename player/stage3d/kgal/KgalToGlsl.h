// Translation of a validated KGAL program pair into GLSL ES source: each
// token becomes one line from its opcode's template, registers become
// variables named after them (t3 for temporary 3, vc0 for vertex constant
// 0), and the vertex position gets the y flip (uniform "yflip") and the
// depth-range fix at the end of the vertex shader. The translation records
// the attribute indices and texture units that the linked program binds.
//
// Numbers in the text are written independently of the C locale, with
// nine significant digits; indirect constant reads are clamped to the
// constant array so content cannot index past it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "player/stage3d/kgal/KgalValidator.h"

namespace tuvo {

struct KgalGlslOptions {
    // 2 or 3: the OpenGL ES version of the context. GLSL ES 3.00 is written
    // for programs of KGAL version 2 and later on OpenGL ES 3.
    int32_t glesVersion = 2;
    // GL_VENDOR and GL_RENDERER (empty: unknown).
    std::string vendor;
    std::string renderer;
};

struct KgalGlslShader {
    std::string declarations;
    std::string body;
    // The whole source.
    std::string text() const;
};

struct KgalGlslProgram {
    KgalGlslShader vertex;
    KgalGlslShader fragment;
    // "a3" -> attribute index.
    std::vector<std::pair<std::string, int32_t>> attributes;
    // "s0" -> texture unit (fragment samplers first).
    std::vector<std::pair<std::string, int32_t>> samplers;
    // The vertex shader reads its constants from the array "vcarrr".
    bool usesConstantArray = false;
    // The infos of the programs as translated (after normalization).
    KgalProgramInfo vertexInfo;
    KgalProgramInfo fragmentInfo;
};

class KgalToGlslTranslator {
public:
    explicit KgalToGlslTranslator(const KgalGlslOptions& options) : options_(options) {}

    // Translates shader 0 (vertex) or 1 (fragment) into the program; false
    // when normalization fails. `info` is the analysis of the uploaded
    // program.
    bool translate(int32_t shader, const uint8_t* program, size_t length, const KgalProgramInfo& info,
                   KgalGlslProgram& out);

private:
    KgalGlslOptions options_;
};

// A float as GLSL reads it in any locale ("1.0", "-0.125", "1.5500992e-06").
std::string glslFloat(float value);

}  // namespace tuvo
