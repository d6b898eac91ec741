/*
 * Builds an OpenGL ES program from a shader description and writes uniforms to it by name. The
 * create method compiles, links, makes the program current and assigns the sampler units; after
 * that each setter gets its location from uniformLocation and returns false when the uniform is
 * absent. GL writes uniforms to whichever program is current, so use must come before the setters.
 * What the setters share is the location cache, an array kept sorted by name address.
 */
#include "player/render/gl/GLShaderProgram.h"

#include <cstring>
#include <functional>

#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlShaderCompile.h"
#include "player/render/gl/ShaderDescription.h"

namespace tuvo {

// The factor is 1/255, so the bytes 255, 51, 0, 255 reach the shader as about 1.0, 0.2, 0.0, 1.0.
bool ShaderProgram::setUniformColor(const char* name, const uint8_t rgba[4]) {
    const float v[4] = {rgba[0] * 0.003921569f, rgba[1] * 0.003921569f, rgba[2] * 0.003921569f,
                        rgba[3] * 0.003921569f};
    return setUniform4fv(name, v, 1);
}

namespace {

GLuint compileShader(GLenum kind, const RenderArray<char>& source) {
    // The length passed leaves out the trailing NUL bytes.
    GLint length = static_cast<GLint>(source.size());
    // Only NULs at the end are dropped: four bytes holding two letters and two NULs give length 2,
    // and a source of nothing but NULs gives 0.
    while (length > 0 && source[static_cast<uint32_t>(length - 1)] == 0)
        --length;
    return compileGlShader(kind, source.begin(), length, CompileCheck::DeleteOnFailure);
}

}  // namespace

GLShaderProgram* GLShaderProgram::create(ShaderDescription& description) {
    auto* program = new GLShaderProgram();
    // Without any shader text the object is returned with program name 0, and the description
    // keeps its bindings, unlike on the two paths below.
    if (!description.hasText(kVertexShader) && !description.hasText(kFragmentShader))
        return program;
    if (!program->compileAndLink(description)) {
        // The destructor releases whatever compileAndLink had made before it failed.
        delete program;
        description.clearBindings();
        return nullptr;
    }
    // glUniform1i acts on the current program, so this has to precede the sampler loops. The
    // program is still current when create returns.
    program->use();
    for (const ShaderDescription::Binding& b : description.fragmentSamplers())
        program->setUniform1i(b.name, b.value);
    for (const ShaderDescription::Binding& b : description.vertexSamplers())
        program->setUniform1i(b.name, b.value);
    description.clearBindings();
    return program;
}

// Returns at the first failure without undoing anything; the names made so far stay in the members
// for the destructor.
bool GLShaderProgram::compileAndLink(ShaderDescription& description) {
    RenderArray<char> source;
    if (description.hasText(kFragmentShader)) {
        description.source(kFragmentShader, source);
        fragmentShader_ = compileShader(GL_FRAGMENT_SHADER, source);
        if (!fragmentShader_)
            return false;
    }
    if (description.hasText(kVertexShader)) {
        description.source(kVertexShader, source);
        vertexShader_ = compileShader(GL_VERTEX_SHADER, source);
        if (!vertexShader_)
            return false;
    }
    if (!vertexShader_ && !fragmentShader_)
        return true;
    program_ = glCreateProgram();
    if (!program_)
        return false;
    if (vertexShader_)
        glAttachShader(program_, vertexShader_);
    if (fragmentShader_)
        glAttachShader(program_, fragmentShader_);
    // Attribute locations take effect only at the next link, so they must be bound before
    // glLinkProgram.
    for (const ShaderDescription::Binding& b : description.attributes())
        glBindAttribLocation(program_, static_cast<GLuint>(b.value), b.name);
    glLinkProgram(program_);
    GLint linked = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    return linked != 0;
}

GLShaderProgram::~GLShaderProgram() {
    // GL only marks an attached shader for deletion, hence the detach first. The tests for 0 let
    // this run on an object that was left half built.
    if (vertexShader_) {
        if (program_)
            glDetachShader(program_, vertexShader_);
        glDeleteShader(vertexShader_);
    }
    if (fragmentShader_) {
        if (program_)
            glDetachShader(program_, fragmentShader_);
        glDeleteShader(fragmentShader_);
    }
    if (program_)
        glDeleteProgram(program_);
}

// The key is the pointer, not the text: a name must keep its address and its content while it is
// cached, and the same text at two addresses takes two entries.
int32_t GLShaderProgram::uniformLocation(const char* name) {
    // Binary search of the entries sorted by name address.
    int32_t lo = 0, hi = cacheCount_;
    // The built-in < on unrelated pointers has no guaranteed order; std::less does, and the search
    // depends on one.
    std::less<const char*> before;
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (cache_[mid].name == name)
            return cache_[mid].location;
        if (before(cache_[mid].name, name))
            lo = mid + 1;
        else
            hi = mid;
    }
    // A miss leaves lo at the insertion point: with entries at addresses 10 and 30, a search for
    // 20 ends with lo = 1.
    int32_t location = glGetUniformLocation(program_, name);
    // Absent uniforms are not stored, so GL is asked about them again each time. A full cache
    // evicts nothing; further names simply go uncached.
    if (location >= 0 && !cacheDisabled_ && cacheCount_ < kLocationCacheSize) {
        // Shifts from the end so that no entry is overwritten before it has been moved.
        for (int32_t i = cacheCount_; i > lo; --i)
            cache_[i] = cache_[i - 1];
        cache_[lo] = {name, location};
        ++cacheCount_;
    }
    return location;
}

// The count is in array elements, not floats; in the 2, 3 and 4 component variants each element
// takes that many floats.
bool GLShaderProgram::setUniform1fv(const char* name, const float* values, int32_t count) {
    int32_t l = uniformLocation(name);
    if (l >= 0)
        glUniform1fv(l, count, values);
    return l >= 0;
}

bool GLShaderProgram::setUniform2fv(const char* name, const float* values, int32_t count) {
    int32_t l = uniformLocation(name);
    if (l >= 0)
        glUniform2fv(l, count, values);
    return l >= 0;
}

bool GLShaderProgram::setUniform3fv(const char* name, const float* values, int32_t count) {
    int32_t l = uniformLocation(name);
    if (l >= 0)
        glUniform3fv(l, count, values);
    return l >= 0;
}

bool GLShaderProgram::setUniform4fv(const char* name, const float* values, int32_t count) {
    int32_t l = uniformLocation(name);
    if (l >= 0)
        glUniform4fv(l, count, values);
    return l >= 0;
}

// Asks GL directly, leaving the cache untouched; an object without a program answers false.
bool GLShaderProgram::hasUniform(const char* name) {
    return program_ != 0 && glGetUniformLocation(program_, name) >= 0;
}

// GL_FALSE means the values are read column by column; OpenGL ES 2 accepts nothing else here.
bool GLShaderProgram::setUniformMatrix3fv(const char* name, const float* values, int32_t count) {
    int32_t l = uniformLocation(name);
    if (l >= 0)
        glUniformMatrix3fv(l, count, GL_FALSE, values);
    return l >= 0;
}

bool GLShaderProgram::setUniformMatrix4fv(const char* name, const float* values, int32_t count) {
    int32_t l = uniformLocation(name);
    if (l >= 0)
        glUniformMatrix4fv(l, count, GL_FALSE, values);
    return l >= 0;
}

bool GLShaderProgram::setUniform1f(const char* name, float x) {
    int32_t l = uniformLocation(name);
    if (l >= 0)
        glUniform1f(l, x);
    return l >= 0;
}

bool GLShaderProgram::setUniform2f(const char* name, float x, float y) {
    int32_t l = uniformLocation(name);
    if (l >= 0)
        glUniform2f(l, x, y);
    return l >= 0;
}

bool GLShaderProgram::setUniform3f(const char* name, float x, float y, float z) {
    int32_t l = uniformLocation(name);
    if (l >= 0)
        glUniform3f(l, x, y, z);
    return l >= 0;
}

bool GLShaderProgram::setUniform1i(const char* name, int32_t value) {
    int32_t l = uniformLocation(name);
    if (l >= 0)
        glUniform1i(l, value);
    return l >= 0;
}

void GLShaderProgram::use() { glUseProgram(program_); }
void GLShaderProgram::unuse() { glUseProgram(0); }

// Resetting the count is enough to forget the entries, since none past it is read. Enabling again
// starts from an empty cache.
void GLShaderProgram::setLocationCacheEnabled(bool enabled) {
    cacheDisabled_ = !enabled;
    if (!enabled)
        cacheCount_ = 0;
}

}  // namespace tuvo
