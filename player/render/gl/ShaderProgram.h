// A linked shader program with uniform setters by name. Names are C strings
// the caller passes as the same constant every time: implementations cache
// locations by the string's address. Every setter answers whether the
// uniform exists and sends nothing otherwise.
#pragma once

#include <cstdint>

namespace tuvo {

class ShaderProgram {
public:
    virtual ~ShaderProgram() = default;

    virtual bool setUniform1fv(const char* name, const float* values, int32_t count) {
        return setUniform1f(name, values[0]);
    }
    virtual bool setUniform2fv(const char* name, const float* values, int32_t count) {
        return setUniform2f(name, values[0], values[1]);
    }
    virtual bool setUniform3fv(const char* name, const float* values, int32_t count) {
        return setUniform3f(name, values[0], values[1], values[2]);
    }
    virtual bool setUniform4fv(const char* name, const float* values, int32_t count) = 0;
    virtual bool hasUniform(const char* name) = 0;
    // Four bytes as floats times 1/255.
    virtual bool setUniformColor(const char* name, const uint8_t rgba[4]);
    virtual bool setUniformMatrix3fv(const char* name, const float* values, int32_t count) {
        return setUniform4fv(name, values, 3);
    }
    virtual bool setUniformMatrix4fv(const char* name, const float* values, int32_t count) {
        return setUniform4fv(name, values, 4 * count);
    }
    virtual bool setUniform1f(const char* name, float x) {
        const float v[4] = {x, 0, 0, 0};
        return setUniform4fv(name, v, 1);
    }
    virtual bool setUniform2f(const char* name, float x, float y) {
        const float v[4] = {x, y, 0, 0};
        return setUniform4fv(name, v, 1);
    }
    virtual bool setUniform3f(const char* name, float x, float y, float z) {
        const float v[4] = {x, y, z, 0};
        return setUniform4fv(name, v, 1);
    }
    virtual void use() = 0;
    virtual void unuse() = 0;
    virtual void setLocationCacheEnabled(bool enabled) {}
};

}  // namespace tuvo
