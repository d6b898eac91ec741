// Shader byte code as the Shader and ShaderData classes receive it: a
// stream of operations, each one opcode byte followed by its operands.
//
// Declarations (before or among the instructions):
//   0xA5 version      u32 (little-endian)
//   0xA4 kernel name  u16 length, then that many bytes
//   0xA0 kernel metadata, 0xA2 metadata of the last parameter:
//                     type u8, name (zero-terminated), value by type
//   0xA1 parameter    qualifier u8 (1 in, 2 out), type u8, register u16,
//                     write mask u8 (high nibble), name (zero-terminated)
//   0xA3 input image  index u8, channel count u8, name (zero-terminated)
// Metadata values: float types as big-endian floats (1, 2, 3, 4, 4, 9 or
// 16 of them), int and bool types as big-endian 16-bit integers, strings
// zero-terminated.
//
// Instructions are 8 bytes: opcode, destination register u16, a mask byte
// (bits 4-7 the destination components, bit 7 the first; bits 2-3 the
// matrix size of a matrix operation, 1 to 3 for 2x2 to 4x4; bits 0-1 the
// source component count − 1), the source register u16 and its swizzle byte
// (two bits per component, the first in bits 6-7), and a last byte: the
// input image of a sample, else 0. A register number with bit 15 set names
// an integer (or bool) register, else a float register; each register has
// four components. Constants (0x32) carry a 32-bit value in place of the
// source: a big-endian float for a float register, a little-endian int32
// for an integer one. If (0x34) takes its condition from the source; else
// (0x35) and end if (0x36) have no operands.
//
// Two-operand instructions compute destination = destination op source,
// component by component. The reductions (dot, distance, vector equality)
// take their first operand from the destination register's first
// components and write the destination's first component. Matrices occupy
// one register (2x2) or one register per column (3x3, 4x4), columns first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

namespace shaderbc {
enum : uint8_t {
    Nop = 0x00, Add = 0x01, Subtract = 0x02, Multiply = 0x03, Reciprocal = 0x04, Divide = 0x05,
    Atan2 = 0x06, Pow = 0x07, Mod = 0x08, Min = 0x09, Max = 0x0A, Step = 0x0B, Sin = 0x0C, Cos = 0x0D,
    Tan = 0x0E, Asin = 0x0F, Acos = 0x10, Atan = 0x11, Exp = 0x12, Exp2 = 0x13, Log = 0x14, Log2 = 0x15,
    Sqrt = 0x16, InverseSqrt = 0x17, Abs = 0x18, Sign = 0x19, Floor = 0x1A, Ceil = 0x1B, Fract = 0x1C,
    Move = 0x1D, FloatToInt = 0x1E, IntToFloat = 0x1F, MatrixMatrix = 0x20, VectorMatrix = 0x21,
    MatrixVector = 0x22, Normalize = 0x23, Length = 0x24, Distance = 0x25, Dot = 0x26, Cross = 0x27,
    Equal = 0x28, NotEqual = 0x29, LessThan = 0x2A, LessThanEqual = 0x2B, LogicalNot = 0x2C,
    LogicalAnd = 0x2D, LogicalOr = 0x2E, LogicalXor = 0x2F, SampleNearest = 0x30, SampleLinear = 0x31,
    LoadConstant = 0x32, If = 0x34, Else = 0x35, EndIf = 0x36, FloatToBool = 0x37, BoolToFloat = 0x38,
    IntToBool = 0x39, BoolToInt = 0x3A, VectorEqual = 0x3B, VectorNotEqual = 0x3C, BoolAny = 0x3D,
    BoolAll = 0x3E,
    KernelMetadata = 0xA0, Parameter = 0xA1, ParameterMetadata = 0xA2, Texture = 0xA3, KernelName = 0xA4,
    Version = 0xA5,
};
}

// Value types of parameters and metadata.
enum class ShaderType : uint8_t {
    Float = 1, Float2, Float3, Float4, Float2x2, Float3x3, Float4x4, Int, Int2, Int3, Int4, String,
    Bool, Bool2, Bool3, Bool4,
};

// Components of a value of the type (a matrix counts all its cells); 0 for
// strings and unknown types.
int shaderTypeComponents(uint8_t type);
// "float", "float2", ..., "matrix3x3", "int4", "bool", ...; "" when unknown.
const char* shaderTypeName(uint8_t type);
bool shaderTypeIsInteger(uint8_t type);

struct ShaderMetadata {
    std::string name;
    uint8_t type = 0;
    std::vector<double> numbers;
    std::string text;
};

struct ShaderParameterInfo {
    std::string name;
    bool output = false;
    uint8_t type = 0;
    uint16_t reg = 0;   // bit 15: integer register
    uint8_t mask = 0;   // components, bit 3 the first
    std::vector<ShaderMetadata> metadata;
    const ShaderMetadata* find(const char* key) const;
};

struct ShaderInputInfo {
    std::string name;
    uint8_t index = 0;
    uint8_t channels = 0;
};

struct ShaderInstruction {
    uint8_t opcode = 0;
    uint16_t dst = 0;
    uint8_t mask = 0;    // destination components, bit 3 the first
    uint8_t size = 0;    // source components, 1 to 4
    uint8_t matrix = 0;  // 0, or 2 to 4 for the side of a matrix operand
    uint16_t src = 0;
    uint8_t swizzle[4] = {0, 1, 2, 3};
    uint8_t texture = 0;
    uint32_t value = 0;  // LoadConstant: float bits or int32
};

struct ShaderByteCode {
    uint32_t version = 0;
    std::string name;
    std::vector<ShaderMetadata> metadata;
    std::vector<ShaderParameterInfo> parameters;
    std::vector<ShaderInputInfo> inputs;
    std::vector<ShaderInstruction> code;

    // The output parameter, or null.
    const ShaderParameterInfo* output() const;
};

// Reads byte code; false (with a reason) for truncated or unknown
// operations. The meaning of the instructions is checked by the translator.
bool parseShaderByteCode(const uint8_t* bytes, size_t length, ShaderByteCode& out, std::string* error = nullptr);

}  // namespace tuvo
