#include "tools/aot/InstructionEffect.h"

namespace tuvo::aot {

using namespace tuvo::abc;

Effect effectOf(const AbcFile& f, const DecodedInstruction& ins) {
    Effect e;
    const OpcodeDescriptor& row = kOpcodeTableFloat[ins.opcode];
    int32_t nameParts = runtimeNameParts(f, ins.operand1);
    StackEffect stack;
    if (!stackEffectOf(row, ins.operand1, ins.operand2, row.counted == StackCount::None ? 0 : nameParts, stack)) {
        e.supported = false;
        return e;
    }
    e.pops = stack.pops;
    e.pushes = stack.pushes;
    e.scope = row.scopeChange;
    // A switch's targets are read from its case table; only these end the
    // straight line.
    e.ends = row.flow == InstructionFlow::Jump || row.flow == InstructionFlow::Return ||
             row.flow == InstructionFlow::Throw;
    switch (ins.opcode) {
    case OP_lf32x4: case OP_sf32x4: case OP_pushfloat4: case OP_convert_f4:
        e.supported = false;  // four-float values have no working-value form
        break;
    case OP_getlex:
        e.supported = nameParts == 0;
        break;
    case OP_coerce_a:
        e.pops = e.pushes = 0;  // the value stays as it is, its working type too
        break;
    default:
        break;
    }
    return e;
}

std::vector<int32_t> switchOffsets(const std::vector<uint8_t>& code, uint32_t offset, uint32_t caseCount) {
    const uint8_t* p = code.data() + offset + 1 + 3;
    readVarU30(p);
    std::vector<int32_t> out;
    for (uint32_t i = 0; i <= caseCount; ++i, p += 3) {
        uint32_t raw = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        out.push_back(int32_t(raw << 8) >> 8);
    }
    return out;
}

}  // namespace tuvo::aot
