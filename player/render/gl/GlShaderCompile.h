// Compiling one GLSL shader: the fixed programs of the GL layer and the
// generated ones of the renderer share it.
#pragma once

#include <cstdint>

namespace tuvo {

enum class CompileCheck : uint8_t {
    Unchecked,        // the program's link status decides
    DeleteOnFailure,  // a shader that does not compile is deleted: 0
};

// A shader object of the kind (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER) from
// text of the given length (-1: up to the NUL).
uint32_t compileGlShader(uint32_t kind, const char* text, int32_t length, CompileCheck check);

}  // namespace tuvo
