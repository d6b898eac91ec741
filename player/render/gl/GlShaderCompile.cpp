/*
 * Creates and compiles one shader object. With Unchecked the compile status is never read, so a
 * shader that failed to compile still comes back by name and shows only at link time.
 */
#include "player/render/gl/GlShaderCompile.h"

#include "player/render/gl/GlHeaders.h"

namespace tuvo {

uint32_t compileGlShader(uint32_t kind, const char* text, int32_t length, CompileCheck check) {
    GLuint shader = glCreateShader(kind);
    GLint textLength = length;
    glShaderSource(shader, 1, &text, length < 0 ? nullptr : &textLength);
    glCompileShader(shader);
    if (check == CompileCheck::DeleteOnFailure) {
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            glDeleteShader(shader);
            return 0;
        }
    }
    return shader;
}

}  // namespace tuvo
