/*
 * Turns a flat byte stream into the lists of a ShaderByteCode in one forward pass, without looking
 * back or ahead. parseShaderByteCode reads an opcode, checks that enough bytes remain, and moves a
 * shared cursor over the operands; the helpers for type codes tell it how long a metadata value
 * is. Since no operation carries its own length, one unknown opcode or type ends the parse. The
 * lookups return pointers into the result's own vectors, valid until those change.
 */
#include "player/image/ShaderByteCode.h"

#include <bit>
#include <cstring>

namespace tuvo {

namespace {

// A cursor over bytes it does not own. The fixed-size reads and skip check nothing, so a caller
// must ask has first; cstring and bytes check for themselves and leave the position unchanged when
// they fail.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool atEnd() const { return pos_ >= n_; }
    // Compares with what is left rather than adding to pos_, so a huge k cannot wrap around. This
    // needs pos_ <= n_, which holds as long as each unchecked read follows a has.
    bool has(size_t k) const { return n_ - pos_ >= k; }
    uint8_t u8() { return p_[pos_++]; }
    uint16_t u16() {
        uint16_t v = uint16_t(p_[pos_] | p_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    uint16_t u16be() {
        uint16_t v = uint16_t(p_[pos_] << 8 | p_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    uint32_t u32() {
        uint32_t v = uint32_t(p_[pos_]) | uint32_t(p_[pos_ + 1]) << 8 | uint32_t(p_[pos_ + 2]) << 16 |
                     uint32_t(p_[pos_ + 3]) << 24;
        pos_ += 4;
        return v;
    }
    uint32_t u32be() {
        uint32_t v = uint32_t(p_[pos_]) << 24 | uint32_t(p_[pos_ + 1]) << 16 | uint32_t(p_[pos_ + 2]) << 8 |
                     uint32_t(p_[pos_ + 3]);
        pos_ += 4;
        return v;
    }
    bool cstring(std::string& s) {
        // The search is limited to the remaining bytes, so an unterminated name fails here. The
        // zero itself is consumed but not stored.
        const void* z = std::memchr(p_ + pos_, 0, n_ - pos_);
        if (!z)
            return false;
        size_t len = size_t(static_cast<const uint8_t*>(z) - (p_ + pos_));
        s.assign(reinterpret_cast<const char*>(p_ + pos_), len);
        pos_ += len + 1;
        return true;
    }
    bool bytes(std::string& s, size_t len) {
        if (!has(len))
            return false;
        s.assign(reinterpret_cast<const char*>(p_ + pos_), len);
        pos_ += len;
        return true;
    }
    void skip(size_t k) { pos_ += k; }

private:
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
};

// Returns false so that a caller can set the reason and leave in one statement; error may be null.
bool fail(std::string* error, const char* why) {
    if (error)
        *error = why;
    return false;
}

// Reads one metadata entry. On false, m may be partly filled and the cursor partly moved, so the
// caller has to give up the whole parse.
bool readMetadata(Reader& in, ShaderMetadata& m) {
    if (!in.has(1))
        return false;
    m.type = in.u8();
    if (!in.cstring(m.name))
        return false;
    if (m.type == uint8_t(ShaderType::String))
        return in.cstring(m.text);
    // A type without components has no known value length, so the start of the next operation
    // could not be found.
    int n = shaderTypeComponents(m.type);
    if (n == 0)
        return false;
    bool integer = shaderTypeIsInteger(m.type);
    // Checks the whole value at once, which lets the loop use unchecked reads: a 3x3 matrix needs
    // 9 * 4 = 36 bytes, an int3 needs 3 * 2 = 6.
    if (!in.has(size_t(n) * (integer ? 2 : 4)))
        return false;
    for (int i = 0; i < n; ++i)
        m.numbers.push_back(integer ? double(int16_t(in.u16be())) : double(std::bit_cast<float>(in.u32be())));
    return true;
}

}  // namespace

int shaderTypeComponents(uint8_t type) {
    // Indexed by the ShaderType value, so the order must follow that enum. Entry 12, the string,
    // is 0 and thus counts as having no numeric components.
    static constexpr int kComponents[] = {0, 1, 2, 3, 4, 4, 9, 16, 1, 2, 3, 4, 0, 1, 2, 3, 4};
    return type < sizeof kComponents / sizeof kComponents[0] ? kComponents[type] : 0;
}

const char* shaderTypeName(uint8_t type) {
    static constexpr const char* kNames[] = {"",          "float",     "float2",    "float3", "float4", "matrix2x2",
                                             "matrix3x3", "matrix4x4", "int",       "int2",   "int3",   "int4",
                                             "string",    "bool",      "bool2",     "bool3",  "bool4"};
    return type < sizeof kNames / sizeof kNames[0] ? kNames[type] : "";
}

// The two ranges leave out 12, the string type that lies between the int and bool types.
bool shaderTypeIsInteger(uint8_t type) { return (type >= 8 && type <= 11) || (type >= 13 && type <= 16); }

// With duplicate names the first entry in stream order wins; null when the name is absent.
const ShaderMetadata* ShaderParameterInfo::find(const char* key) const {
    for (const ShaderMetadata& m : metadata)
        if (m.name == key)
            return &m;
    return nullptr;
}

const ShaderParameterInfo* ShaderByteCode::output() const {
    for (const ShaderParameterInfo& p : parameters)
        if (p.output)
            return &p;
    return nullptr;
}

// The result is reset first, so nothing of an earlier parse remains. After a failure out still
// holds the operations read before the bad one.
bool parseShaderByteCode(const uint8_t* bytes, size_t length, ShaderByteCode& out, std::string* error) {
    out = ShaderByteCode();
    if (!bytes || length == 0)
        return fail(error, "empty byte code");
    Reader in(bytes, length);
    while (!in.atEnd()) {
        uint8_t op = in.u8();
        switch (op) {
            case shaderbc::Version:
                if (!in.has(4))
                    return fail(error, "truncated version");
                out.version = in.u32();
                break;
            case shaderbc::KernelName: {
                if (!in.has(2))
                    return fail(error, "truncated kernel name");
                uint16_t n = in.u16();
                if (!in.bytes(out.name, n))
                    return fail(error, "truncated kernel name");
                break;
            }
            case shaderbc::KernelMetadata: {
                ShaderMetadata m;
                if (!readMetadata(in, m))
                    return fail(error, "bad kernel metadata");
                out.metadata.push_back(std::move(m));
                break;
            }
            case shaderbc::ParameterMetadata: {
                ShaderMetadata m;
                if (!readMetadata(in, m))
                    return fail(error, "bad parameter metadata");
                // Metadata belongs to the parameter declared last before it, so the order of the
                // stream matters here.
                if (out.parameters.empty())
                    return fail(error, "parameter metadata without a parameter");
                out.parameters.back().metadata.push_back(std::move(m));
                break;
            }
            case shaderbc::Parameter: {
                ShaderParameterInfo p;
                if (!in.has(5))
                    return fail(error, "truncated parameter");
                uint8_t qualifier = in.u8();
                p.type = in.u8();
                p.reg = in.u16();
                // The components sit in the high nibble: 0xE0 becomes 0xE, the first three
                // components.
                p.mask = in.u8() >> 4;
                if (!in.cstring(p.name))
                    return fail(error, "truncated parameter");
                // A string has no components, so it is refused as a parameter type along with
                // unknown types.
                if ((qualifier != 1 && qualifier != 2) || shaderTypeComponents(p.type) == 0)
                    return fail(error, "bad parameter");
                p.output = qualifier == 2;
                out.parameters.push_back(std::move(p));
                break;
            }
            case shaderbc::Texture: {
                ShaderInputInfo t;
                if (!in.has(2))
                    return fail(error, "truncated input");
                t.index = in.u8();
                t.channels = in.u8();
                if (!in.cstring(t.name))
                    return fail(error, "truncated input");
                if (t.channels < 1 || t.channels > 4 || t.index >= 16)
                    return fail(error, "bad input");
                out.inputs.push_back(std::move(t));
                break;
            }
            default: {
                // 0x33 is the one gap in the instruction numbers up to BoolAll.
                bool known = op <= shaderbc::BoolAll && op != 0x33;
                if (!known)
                    return fail(error, "unknown opcode");
                // Both operand layouts take seven bytes: 2 + 1 + 4 for a constant, 2 + 1 + 2 + 1 +
                // 1 otherwise.
                if (!in.has(7))
                    return fail(error, "truncated instruction");
                ShaderInstruction i;
                i.opcode = op;
                i.dst = in.u16();
                uint8_t mask = in.u8();
                // For example 0xE6 is 1110 01 10 in binary: mask 0xE, matrix side 1 + 1 = 2 and
                // size 2 + 1 = 3. Matrix bits of 0 stay 0 and mean no matrix.
                i.mask = mask >> 4;
                i.size = uint8_t((mask & 3) + 1);
                i.matrix = (mask >> 2) & 3 ? uint8_t(((mask >> 2) & 3) + 1) : 0;
                if (op == shaderbc::LoadConstant) {
                    i.value = (i.dst & 0x8000) ? in.u32() : in.u32be();
                } else {
                    i.src = in.u16();
                    uint8_t sw = in.u8();
                    for (int k = 0; k < 4; ++k)
                        i.swizzle[k] = uint8_t((sw >> (6 - 2 * k)) & 3);
                    i.texture = in.u8();
                }
                out.code.push_back(i);
            }
        }
    }
    return true;
}

}  // namespace tuvo
