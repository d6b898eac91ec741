// Hand assembly of KGAL programs for tests: a header, then tokens from
// readable operands ("t0.xy", "va0", "fc1.xxxx", "vc[va0.x+2]", "fs0 <2d,linear>").
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "player/stage3d/kgal/KgalFormat.h"

namespace tuvo::testing {

// Builds the bytes of one KGAL program: the constructor writes the header, and each emitting call
// appends one token and returns the assembler, so chained calls give program order. op() turns
// operand strings into words through destination() and source(), which share parseRegister() and
// componentOf(), while tex() takes a word already packed by sampler(). An unknown register prefix
// or component letter throws std::runtime_error; whether an opcode suits its operands is not
// checked here.
class KgalAssembler {
public:
    explicit KgalAssembler(uint8_t shaderType, uint32_t version = 1) {
        // The four zeros hold the place of the version, which is written over them at offset 1.
        bytes_ = {kKgalMagic, 0, 0, 0, 0, kKgalTypeIdentifier, shaderType};
        kgalWrite32(bytes_.data() + 1, version);
    }

    // Register types by prefix.
    static uint8_t typeOf(const std::string& p) {
        // Prefixes are compared whole, so "v" cannot be taken for "va" or "vt". Vertex and
        // fragment prefixes share a code, and the prefix is not compared with the shader type.
        if (p == "va")
            return kKgalAttribute;
        if (p == "vc" || p == "fc")
            return kKgalConstant;
        if (p == "vt" || p == "ft")
            return kKgalTemporary;
        if (p == "op" || p == "oc")
            return kKgalOutput;
        if (p == "v")
            return kKgalVarying;
        if (p == "fs" || p == "vs")
            return kKgalSampler;
        if (p == "od")
            return kKgalDepthOutput;
        if (p == "iid")
            return kKgalInstanceId;
        throw std::runtime_error("register " + p);
    }

    // "vt0.xy" -> destination word.
    static uint32_t destination(const std::string& text) {
        KgalDestination d;
        std::string name = text, mask;
        if (size_t dot = text.find('.'); dot != std::string::npos) {
            name = text.substr(0, dot);
            mask = text.substr(dot + 1);
        }
        parseRegister(name, d.type, d.number);
        // No mask means all four components, 15. A written mask starts from 0 and sets one bit per
        // letter: "xz" gives 1 | 4 = 5.
        d.mask = mask.empty() ? 15 : 0;
        for (char c : mask)
            d.mask |= uint8_t(1 << componentOf(c));
        return d.encode();
    }

    // "vt0.xyzw", "vc[va0.x+2].xy" -> source word.
    static uint64_t source(const std::string& text) {
        KgalSource s;
        std::string name = text, swizzle;
        size_t close = text.find(']');
        // The search starts at the closing bracket because an indirect operand has a dot inside
        // it: in "vc[va0.x+2].xy" the first dot would cut the name to "vc[va0".
        size_t dot = text.find('.', close == std::string::npos ? 0 : close);
        if (dot != std::string::npos) {
            name = text.substr(0, dot);
            swizzle = text.substr(dot + 1);
        }
        if (size_t open = name.find('['); open != std::string::npos) {
            s.type = typeOf(name.substr(0, open));
            std::string inner = name.substr(open + 1, name.find(']') - open - 1);
            int offset = 0;
            if (size_t plus = inner.find('+'); plus != std::string::npos) {
                offset = std::stoi(inner.substr(plus + 1));
                inner = inner.substr(0, plus);
            }
            size_t idot = inner.find('.');
            // For an indirect operand the number is that of the index register, and the constant's
            // base goes into the offset: "vc[va0.x+2]" gives number 0 and offset 2. The component
            // is required; without a dot componentOf() gets the register's first letter and
            // throws.
            parseRegister(inner.substr(0, idot), s.indexType, s.number);
            s.indexSelect = uint8_t(componentOf(inner[idot + 1]));
            s.offset = int8_t(offset);
            s.flags = kKgalIndirectFlag;
        } else {
            parseRegister(name, s.type, s.number);
        }
        if (!swizzle.empty()) {
            // Two bits per component, x lowest. A short swizzle repeats its last letter: "xy"
            // reads x, y, y, y, which is 4 + 16 + 64 = 84.
            s.swizzle = 0;
            for (int i = 0; i < 4; ++i) {
                char c = swizzle[std::min<size_t>(i, swizzle.size() - 1)];
                s.swizzle |= uint8_t(componentOf(c) << (2 * i));
            }
        }
        return s.encode();
    }

    // A sampler operand.
    static uint64_t sampler(uint16_t number, uint8_t dimension = 0, uint8_t filter = 0, uint8_t mipmap = 0,
                            uint8_t wrap = 0, uint8_t special = 0, int8_t bias = 0, uint8_t format = 0) {
        // The bias goes through uint8_t first, since a negative value widened directly would set
        // all the bits above its byte.
        return uint64_t(number) | uint64_t(uint8_t(bias)) << 16 | uint64_t(kKgalSampler) << 32 |
               uint64_t(format & 15) << 40 | uint64_t(dimension & 15) << 44 | uint64_t(special & 15) << 48 |
               uint64_t(wrap & 15) << 52 | uint64_t(mipmap & 15) << 56 | uint64_t(filter & 15) << 60;
    }

    KgalAssembler& raw(uint32_t opcode, uint32_t dest, uint64_t s1, uint64_t s2) {
        size_t at = bytes_.size();
        bytes_.resize(at + kKgalTokenBytes);
        KgalToken{opcode, dest, s1, s2}.write(bytes_.data() + at);
        return *this;
    }
    KgalAssembler& op(uint32_t opcode, const std::string& dest, const std::string& s1 = "",
                      const std::string& s2 = "") {
        // An empty operand becomes a zero word; this is how opcodes without a destination or a
        // second source are written.
        return raw(opcode, dest.empty() ? 0 : destination(dest), s1.empty() ? 0 : source(s1),
                   s2.empty() ? 0 : source(s2));
    }
    KgalAssembler& tex(const std::string& dest, const std::string& coord, uint64_t samplerOperand,
                       uint32_t opcode = kKgalTex) {
        return raw(opcode, destination(dest), source(coord), samplerOperand);
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    static int componentOf(char c) {
        switch (c) {
        case 'x': case 'r': return 0;
        case 'y': case 'g': return 1;
        case 'z': case 'b': return 2;
        case 'w': case 'a': return 3;
        }
        throw std::runtime_error(std::string("component ") + c);
    }
    static void parseRegister(const std::string& name, uint8_t& type, uint16_t& number) {
        size_t digits = name.find_first_of("0123456789");
        type = typeOf(name.substr(0, digits));
        // A name without digits, such as "op" or "oc", is register 0.
        number = digits == std::string::npos ? 0 : uint16_t(std::stoi(name.substr(digits)));
    }

    std::vector<uint8_t> bytes_;
};

}  // namespace tuvo::testing
