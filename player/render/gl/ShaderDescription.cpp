/*
 * Gathers shader text piece by piece and joins it into one source string when source() is called.
 * Pieces are stored without terminators and run together exactly as given, so line ends must come
 * with the text. Bindings are kept apart from the text: starting over completely takes both
 * reset() and clearBindings().
 */
#include "player/render/gl/ShaderDescription.h"

#include <cstring>

namespace tuvo {

void ShaderDescription::append(RenderArray<char>& buffer, const char* text) {
    for (const char* p = text; *p; ++p)
        buffer.push(*p);
}

ShaderDescription::Binding ShaderDescription::bindingOf(int32_t value, const char* name) {
    Binding b{};
    b.value = value;
    // strncpy writes no terminator when the name fills the space, so the last byte is set by hand:
    // a 70-character name keeps its first 63.
    std::strncpy(b.name, name, kMaxBindingName);
    b.name[kMaxBindingName] = 0;
    return b;
}

void ShaderDescription::reset() {
    for (int i = 0; i < 2; ++i) {
        declarations_[i].clear();
        statements_[i].clear();
        hasText_[i] = false;
    }
}

void ShaderDescription::addDeclaration(int32_t shader, const char* text) {
    append(declarations_[shader], text);
    hasText_[shader] = true;
}

void ShaderDescription::addStatement(int32_t shader, const char* text) {
    append(statements_[shader], text);
    // Even an empty text sets the flag, and source() then gives an empty main instead of an empty
    // string.
    hasText_[shader] = true;
}

void ShaderDescription::bindAttribute(int32_t location, const char* name) {
    attributes_.push(bindingOf(location, name));
}

void ShaderDescription::bindSampler(int32_t unit, const char* name, int32_t shader) {
    if (shader == kFragmentShader)
        fragmentSamplers_.push(bindingOf(unit, name));
    else if (shader == kVertexShader)
        vertexSamplers_.push(bindingOf(unit, name));
}

void ShaderDescription::source(int32_t shader, RenderArray<char>& out) const {
    out.clear();
    if (!hasText_[shader]) {
        out.push(0);
        return;
    }
    for (char c : declarations_[shader])
        out.push(c);
    append(out, "void main() {\n");
    for (char c : statements_[shader])
        out.push(c);
    append(out, "}");
    out.push(0);
}

void ShaderDescription::clearBindings() {
    attributes_.clear();
    fragmentSamplers_.clear();
    vertexSamplers_.clear();
}

}  // namespace tuvo
