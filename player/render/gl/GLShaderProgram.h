// The OpenGL ES shader program: owns its shader and program objects and
// caches up to 64 uniform locations by the address of their name.
#pragma once

#include <cstdint>

#include "player/render/gl/ShaderProgram.h"

namespace tuvo {

class ShaderDescription;

class GLShaderProgram : public ShaderProgram {
public:
    // Compiles the description's two shaders, links them with its attribute
    // locations and sets its samplers' units. Null when a shader does not
    // compile or the program does not link; nothing is logged.
    static GLShaderProgram* create(ShaderDescription& description);
    ~GLShaderProgram() override;

    bool setUniform1fv(const char* name, const float* values, int32_t count) override;
    bool setUniform2fv(const char* name, const float* values, int32_t count) override;
    bool setUniform3fv(const char* name, const float* values, int32_t count) override;
    bool setUniform4fv(const char* name, const float* values, int32_t count) override;
    bool hasUniform(const char* name) override;
    bool setUniformMatrix3fv(const char* name, const float* values, int32_t count) override;
    bool setUniformMatrix4fv(const char* name, const float* values, int32_t count) override;
    bool setUniform1f(const char* name, float x) override;
    bool setUniform2f(const char* name, float x, float y) override;
    bool setUniform3f(const char* name, float x, float y, float z) override;
    void use() override;
    void unuse() override;
    void setLocationCacheEnabled(bool enabled) override;
    bool setUniform1i(const char* name, int32_t value);

    uint32_t programName() const { return program_; }
    // The location of a uniform (-1 when absent), cached by name address.
    int32_t uniformLocation(const char* name);
    int32_t cachedLocationCount() const { return cacheCount_; }

private:
    GLShaderProgram() = default;
    bool compileAndLink(ShaderDescription& description);

    static constexpr int kLocationCacheSize = 64;
    struct CachedLocation {
        const char* name;
        int32_t location;
    };

    uint32_t vertexShader_ = 0;
    uint32_t fragmentShader_ = 0;
    uint32_t program_ = 0;
    CachedLocation cache_[kLocationCacheSize] = {};
    int32_t cacheCount_ = 0;
    bool cacheDisabled_ = false;
};

}  // namespace tuvo
