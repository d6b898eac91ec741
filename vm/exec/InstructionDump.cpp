/*
 * Prints one bytecode instruction as text: its name from the opcode table for the pool's version,
 * then its operands, with pool indexes resolved to the names or constants they stand for. Operands
 * are read in their encoded order through a pointer that each variable-length or 24-bit read
 * advances, so the order of the reads matters. Indexes into the pool's tables are checked before
 * the lookup, and a bad one is reported in the text, except for newclass, which then prints
 * nothing.
 */
#include "vm/exec/InstructionDump.h"

#include "bytecode/OpcodeTable.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// Reads a little-endian signed 24-bit value and moves p past it. Shifting bit 23 up to the sign
// position and back extends the sign: the bytes FE FF FF give -2.
int32_t readS24(const uint8_t*& p) {
    int32_t v = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
    p += 3;
    return (v << 8) >> 8;
}

}  // namespace

void printMultinameIndex(TextWriter& writer, uint32_t index, AbcPool* pool) {
    // Index 0 is refused along with those past the end, so multinameAt sees only indexes from 1 to
    // the count less one.
    if (index == 0 || index >= pool->multinameCount()) {
        writer.writeCString("invalid multiname index ").writeUInt32(index);
        return;
    }
    Multiname m;
    pool->multinameAt(index, m);
    m.print(writer);
}

// offset is the position of the instruction itself, from which jump targets are worked out. end is
// consulted only for the case table of lookupswitch, so the caller must pass an instruction whose
// other operands are complete.
void printInstruction(TextWriter& writer, const uint8_t* pc, const uint8_t* end, uint8_t opcode, intptr_t offset,
                      AbcPool* pool) {
    const OpcodeDescriptor& d = opcodeTableForVersion(pool->version())[opcode];
    const uint8_t* p = pc + 1;
    if (opcode == OP_newclass) {
        // A class index out of range prints nothing at all.
        const uint8_t* q = p;
        // Reads through a copy, so that p still stands at the operand when the case below reads it
        // again.
        if (readVarU30(q) >= pool->classCount())
            return;
    }
    writer.writeCString(d.name ? d.name : "");
    switch (opcode) {
    case OP_getsuper: case OP_setsuper: case OP_findpropstrict: case OP_findproperty: case OP_finddef:
    case OP_setproperty: case OP_getproperty: case OP_initproperty: case OP_deleteproperty: case OP_coerce:
    case OP_astype: case OP_istype:
        writer.writeCString(" ");
        printMultinameIndex(writer, readVarU30(p), pool);
        return;
    case OP_lookupswitch: {
        int32_t target = readS24(p);
        // Switch targets count from the start of the instruction, unlike those of branches, which
        // count from its end.
        writer.writeCString(" default:").writeInt64(int64_t(offset) + target);
        uint32_t maxcase = readVarU30(p) & 0x3FFFFFF;
        writer.writeCString(" maxcase:").writeUInt32(maxcase);
        // maxcase is the highest case number, so there is one more target than its value: a
        // maxcase of 2 reads three.
        for (uint64_t i = 0; i <= maxcase; ++i) {
            // The count comes from the bytecode and may promise more entries than remain, so each
            // three-byte read is checked against end.
            if (end - p < 3) {
                writer.writeCString(" invalid");
                return;
            }
            writer.writeCString(" ").writeInt64(int64_t(offset) + readS24(p));
        }
        return;
    }
    case OP_pushfloat:
    case OP_pushdouble:
    case OP_pushint:
    case OP_pushuint: {
        // A constant of the pool's table for the opcode.
        uint32_t i = readVarU30(p);
        uint32_t count = opcode == OP_pushfloat    ? pool->floatCount()
                         : opcode == OP_pushdouble ? pool->doubleCount()
                         : opcode == OP_pushint    ? pool->intCount()
                                                   : pool->uintCount();
        // Valid indexes run from 1 to count - 1. The message is spelled with an underscore for
        // float and double and with a space for the integer tables.
        if (i == 0 || i >= count) {
            bool number = opcode == OP_pushfloat || opcode == OP_pushdouble;
            writer.writeCString(number ? " invalid_index=" : " invalid index=").writeUInt32(i);
            return;
        }
        writer.writeCString(" ");
        if (opcode == OP_pushfloat)
            writer.writeDouble(double(pool->floats[i]));
        else if (opcode == OP_pushdouble)
            writer.writeDouble(pool->doubles[i]);
        else if (opcode == OP_pushint)
            writer.writeInt32(pool->ints[i]);
        else
            writer.writeUInt32(pool->uints[i]);
        return;
    }
    case OP_pushnamespace: {
        uint32_t i = readVarU30(p);
        if (i == 0 || i >= pool->namespaceCount()) {
            writer.writeCString(" invalid index=").writeUInt32(i);
            return;
        }
        writer.writeCString(" ").writeString(pool->namespaceAt(i)->uri());
        return;
    }
    case OP_pushbyte:
        // The operand is a single signed byte: FF prints as -1.
        writer.writeCString(" ").writeInt32(int8_t(*p));
        return;
    case OP_pushstring:
    case OP_debugfile: {
        uint32_t i = readVarU30(p);
        if (i == 0 || i >= pool->stringCount()) {
            writer.writeCString(" invalid string index=").writeUInt32(i);
            return;
        }
        writer.writeCString(" \"").writeString(pool->stringAt(i)).writeCString("\"");
        return;
    }
    case OP_newfunction:
    case OP_callstatic: {
        uint32_t i = readVarU30(p);
        // Method indexes start at 0, unlike those of the constant tables, so only the upper bound
        // is tested.
        bool valid = i < pool->methodCount();
        if (!valid)
            writer.writeCString(" invalid");
        // A bad id is still printed, and the argument count of callstatic is still read; only the
        // name lookup is skipped.
        writer.writeCString(" method_id=").writeUInt32(i);
        if (opcode == OP_callstatic)
            writer.writeCString(" argc=").writeUInt32(readVarU30(p));
        if (valid) {
            String* name = pool->methodName(i);
            writer.writeCString(" ");
            if (name)
                writer.writeString(name);
            else
                writer.writeCString("null");
        }
        return;
    }
    case OP_callsuper: case OP_callproperty: case OP_callproplex: case OP_callsupervoid: case OP_callpropvoid: {
        writer.writeCString(" ");
        printMultinameIndex(writer, readVarU30(p), pool);
        // The argument count follows the name index in the encoding, so this read relies on the
        // one above having moved p.
        writer.writeCString(" ").writeUInt32(readVarU30(p));
        return;
    }
    case OP_newclass: {
        uint32_t i = readVarU30(p);
        if (i < pool->classCount()) {
            writer.writeCString(" ");
            pool->classAt(i)->printName(writer);
        }
        return;
    }
    default:
        break;
    }
    if (isBranchOpcode(opcode)) {
        // A branch counts from the instruction after it, and the opcode byte with its three
        // displacement bytes makes 4. At offset 10 a displacement of -6 prints 8.
        writer.writeCString(" ").writeInt64(int64_t(offset) + 4 + readS24(p));
        return;
    }
    // Serves the opcodes without a case of their own: at most their first two operands are
    // written, as plain unsigned numbers.
    if (d.operandCount >= 1)
        writer.writeCString(" ").writeUInt32(readVarU30(p));
    if (d.operandCount >= 2)
        writer.writeCString(" ").writeUInt32(readVarU30(p));
}

}  // namespace tuvo
