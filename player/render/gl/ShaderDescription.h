// The text of a vertex and a fragment shader being put together, with the
// attribute locations and sampler units to apply after linking: what the GPU
// renderer writes its generated programs into, and what GLShaderProgram
// compiles. Each shader is its declarations, then a main function whose body
// is its statements.
#pragma once

#include <cstdint>

#include "player/render/gl/RenderArray.h"

namespace tuvo {

enum ShaderStage : int32_t {
    kVertexShader = 0,
    kFragmentShader = 1,
};

class ShaderDescription {
public:
    // A name longer than this is cut.
    static constexpr int kMaxBindingName = 63;
    struct Binding {
        int32_t value;
        char name[kMaxBindingName + 1];
        friend bool operator==(const Binding&, const Binding&) = default;
    };

    ShaderDescription() = default;

    // Empties both shaders' texts (the bindings stay).
    void reset();
    void addDeclaration(int32_t shader, const char* text);
    void addStatement(int32_t shader, const char* text);
    void bindAttribute(int32_t location, const char* name);
    // A sampler of the fragment (1) or the vertex (0) shader bound to a
    // texture unit.
    void bindSampler(int32_t unit, const char* name, int32_t shader);

    bool hasText(int32_t shader) const { return hasText_[shader]; }
    // The shader's source: declarations, "void main() {", the statements,
    // "}"; NUL-terminated.
    void source(int32_t shader, RenderArray<char>& out) const;
    const RenderArray<Binding>& attributes() const { return attributes_; }
    const RenderArray<Binding>& fragmentSamplers() const { return fragmentSamplers_; }
    const RenderArray<Binding>& vertexSamplers() const { return vertexSamplers_; }
    void clearBindings();

private:
    static void append(RenderArray<char>& buffer, const char* text);
    static Binding bindingOf(int32_t value, const char* name);

    RenderArray<char> declarations_[2];
    RenderArray<char> statements_[2];
    bool hasText_[2] = {false, false};
    RenderArray<Binding> attributes_;
    RenderArray<Binding> fragmentSamplers_;
    RenderArray<Binding> vertexSamplers_;
};

}  // namespace tuvo
