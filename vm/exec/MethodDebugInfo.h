// The debug information of a method body, made only while a debugger is
// attached: the source records the body's code belongs to, its line range,
// its frame sizes and one name per register (from the block's register-name
// instructions). Kept in a list of the pool, by method id. And the
// debugger's access to a running frame's registers, boxed as script values.
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/lists/TracedPointerList.h"

namespace tuvo {

class AbcDebugInfo;
class ExecCore;
class MethodInfo;
class String;

// Per-register type tags of a frame that holds unboxed values.
enum RegisterTag : uint8_t {
    kRegisterValue = 0,
    kRegisterString = 1,
    kRegisterNamespace = 2,
    kRegisterObject = 3,
    kRegisterInt = 4,
    kRegisterUint = 5,
    kRegisterBoolean = 6,
    kRegisterNumber = 7,
    kRegisterFloat = 8,
};

class MethodDebugInfo : public GCTraceableObject {
public:
    // The record of method m (its register count and scope depth from its
    // body, every register named "undefined" at first).
    static MethodDebugInfo* create(ExecCore* core, MethodInfo* m);
    ~MethodDebugInfo() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    MethodInfo* method() const { return method_; }
    AbcDebugInfo* sourceFile() const { return sourceFile_; }
    void setSourceFile(AbcDebugInfo* info);
    int32_t firstLine() const { return firstLine_; }
    int32_t lastLine() const { return lastLine_; }
    int32_t lowestLine() const { return lowestLine_; }
    // Widens the line range: the first non-zero line seen and a, the last,
    // and the lowest of the b lines.
    void noteLines(int32_t a, int32_t b);
    uint32_t codeLength() const { return codeLength_; }
    uint32_t registerCount() const { return registerCount_; }
    int32_t scopeDepth() const { return scopeDepth_; }

    // The name of register i (the empty string out of range).
    String* registerName(uint32_t i) const;
    // The name of local i: the register after the receiver and parameters.
    String* localName(uint32_t i) const;
    // Names register i s (interned) while it still has its first name.
    void setRegisterName(uint32_t i, String* s);

private:
    MethodDebugInfo(ExecCore* core, MethodInfo* m, uint32_t registers);

    ExecCore* core_;
    MethodInfo* method_;  // reached through the pool's list, which the method's pool holds
    AbcDebugInfo* sourceFile_ = nullptr;
    int32_t firstLine_ = 0;
    int32_t lastLine_ = 0;
    int32_t lowestLine_ = 0x7FFFFFFF;
    uint32_t codeLength_ = 0;
    uint32_t registerCount_;
    int32_t scopeDepth_ = 0;
    String* names_[1];  // registerCount_ counted strings
};

// The pool's list of debug records, by method id.
class MethodDebugInfoList : public GCTraceableObject {
public:
    static MethodDebugInfoList* create(GC* gc, uint32_t methods);
    bool gcTrace(GC* gc, size_t cursor) override;
    TracedPointerList infos;

private:
    MethodDebugInfoList(GC* gc, uint32_t methods);
};

// The record of a method, or null (no debugger was attached when its block
// was read, or the method was made by the VM).
MethodDebugInfo* methodDebugInfo(MethodInfo* m);
// The record of a method with a body of its block, made when missing.
MethodDebugInfo* ensureMethodDebugInfo(ExecCore* core, MethodInfo* m);

// The debugger's view of count registers of a running frame from first on:
// values stores plain script values, unless the method's frame holds
// unboxed values, whose tags (one per register; none: undefined) say how
// to box them.
void readRegisters(ExecCore* core, MethodInfo* m, const uint64_t* values, uint32_t first, const uint8_t* tags,
                   ScriptValue* out, uint32_t count);
// The reverse: stores the script values in the registers, converted to the
// registers' kinds.
void writeRegisters(ExecCore* core, MethodInfo* m, uint64_t* values, uint32_t first, const uint8_t* tags,
                    const ScriptValue* in, uint32_t count);

}  // namespace tuvo
