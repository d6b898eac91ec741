// Writes shader byte code for tests: declarations and instructions in the
// layout ShaderByteCode.h describes, with registers named by number
// (floatRegister, intRegister) and components by letters ("xyzw").
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/image/ShaderByteCode.h"
#include "player/image/ShaderKernel.h"
#include "player/image/ShaderTranslator.h"

namespace tuvo::test {

// Builds a byte-code kernel by appending to one byte vector, in the order of the calls. The
// constructor writes the version and kernel name, so these come first; declarations and
// instructions follow through chained calls that each return the assembler. The result leaves as
// raw bytes, as script text, or through translatedKernel as encoded records in a ShaderKernel.
// Integers such as register numbers are written low byte first, float values high byte first.
// Nothing is checked here, so a test can also assemble a kernel that the parser or translator
// refuses.
inline uint16_t floatRegister(int n) { return uint16_t(n); }
// Bit 15 marks the integer bank: integer register 2 is 0x8002.
inline uint16_t intRegister(int n) { return uint16_t(0x8000 | n); }

class ShaderAssembler {
public:
    explicit ShaderAssembler(const char* kernelName = "kernel") {
        byte(shaderbc::Version);
        u32(1);
        byte(shaderbc::KernelName);
        u16(uint16_t(std::strlen(kernelName)));
        text(kernelName, false);
    }
    // The mask goes in the high four bits, so "xyz" is written as 0xE0.
    ShaderAssembler& parameter(bool output, ShaderType type, uint16_t reg, const char* mask, const char* name) {
        byte(shaderbc::Parameter);
        byte(output ? 2 : 1);
        byte(uint8_t(type));
        u16(reg);
        byte(uint8_t(maskOf(mask) << 4));
        text(name, true);
        return *this;
    }
    // Metadata that is not the kernel's belongs to the parameter declared before it, so call this
    // after parameter(). The caller must give as many values as the type has.
    ShaderAssembler& floatMetadata(const char* name, ShaderType type, std::initializer_list<float> values,
                                   bool ofKernel = false) {
        byte(ofKernel ? shaderbc::KernelMetadata : shaderbc::ParameterMetadata);
        byte(uint8_t(type));
        text(name, true);
        for (float f : values) {
            uint32_t v;
            std::memcpy(&v, &f, 4);
            for (int s = 24; s >= 0; s -= 8)
                byte(uint8_t(v >> s));
        }
        return *this;
    }
    ShaderAssembler& stringMetadata(const char* name, const char* value) {
        byte(shaderbc::KernelMetadata);
        byte(uint8_t(ShaderType::String));
        text(name, true);
        text(value, true);
        return *this;
    }
    ShaderAssembler& input(uint8_t index, uint8_t channels, const char* name) {
        byte(shaderbc::Texture);
        byte(index);
        byte(channels);
        text(name, true);
        return *this;
    }
    // The swizzle needs one to four letters, since its length less one is stored in two bits; a
    // matrix side of 2 to 4 is stored the same way above them. Mask "xyzw" with swizzle "wzyx"
    // gives a size byte of 0xF3 and a swizzle byte of 0xE4, the first letter in the top bits.
    ShaderAssembler& op(uint8_t opcode, uint16_t dst, const char* mask, uint16_t src, const char* swizzle,
                        uint8_t last = 0, int matrix = 0) {
        byte(opcode);
        u16(dst);
        size_t n = std::strlen(swizzle);
        byte(uint8_t(maskOf(mask) << 4 | (matrix ? (matrix - 1) << 2 : 0) | (n - 1)));
        u16(src);
        uint8_t s = 0;
        for (size_t k = 0; k < n; ++k)
            s = uint8_t(s | component(swizzle[k]) << (6 - 2 * k));
        byte(s);
        byte(last);
        return *this;
    }
    ShaderAssembler& load(uint16_t dst, const char* mask, float value) {
        byte(shaderbc::LoadConstant);
        u16(dst);
        byte(uint8_t(maskOf(mask) << 4));
        uint32_t v;
        std::memcpy(&v, &value, 4);
        for (int s = 24; s >= 0; s -= 8)
            byte(uint8_t(v >> s));
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // The bytes as an ActionScript expression of a ByteArray.
    std::string script() const {
        std::string s = "(function():ByteArray { var b:ByteArray = new ByteArray(); var h:Array = [";
        for (size_t i = 0; i < bytes_.size(); ++i)
            s += (i ? "," : "") + std::to_string(bytes_[i]);
        return s + "]; for (var i:int = 0; i < h.length; ++i) b.writeByte(h[i]); return b; })()";
    }

private:
    // A letter other than x, y or z counts as w.
    static int component(char c) { return c == 'x' ? 0 : c == 'y' ? 1 : c == 'z' ? 2 : 3; }
    // Sets 8 for x, 4 for y, 2 for z and 1 for w; the order of the letters and repeats make no
    // difference.
    static uint8_t maskOf(const char* m) {
        uint8_t v = 0;
        for (; *m; ++m)
            v = uint8_t(v | 8 >> component(*m));
        return v;
    }
    void byte(uint8_t b) { bytes_.push_back(b); }
    void u16(uint16_t v) {
        byte(uint8_t(v));
        byte(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        for (int s = 0; s < 32; s += 8)
            byte(uint8_t(v >> s));
    }
    void text(const char* s, bool terminated) {
        bytes_.insert(bytes_.end(), s, s + std::strlen(s));
        if (terminated)
            byte(0);
    }
    std::vector<uint8_t> bytes_;
};

// The assembled byte code as a kernel ready to run (no parameter values,
// no inputs); null when it does not parse or translate.
inline std::shared_ptr<ShaderKernel> translatedKernel(const ShaderAssembler& a) {
    ShaderByteCode code;
    TranslatedShader translated;
    if (!parseShaderByteCode(a.bytes().data(), a.bytes().size(), code) || !translateShader(code, {}, translated))
        return nullptr;
    auto kernel = std::make_shared<ShaderKernel>();
    kernel->records = encodeShaderRecords(translated.records);
    return kernel;
}

}  // namespace tuvo::test
