// A debugger's records of one loaded block: the source files its code names
// (debug file instructions), and per file the functions defined in it, the
// lines that carry code and the breakpoints set on them.
#pragma once

#include <cstdint>

#include "vm/core/BitSet.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/lists/TracedPointerList.h"

namespace tuvo {

class AbcPool;
class ExecCore;
class MethodInfo;
class RefCountedObject;
class String;
class ValueHashtableHolder;

class DebugSourceFile : public GCTraceableObject {
public:
    static DebugSourceFile* create(GC* gc, String* name);
    ~DebugSourceFile() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    String* name() const { return name_; }
    uint32_t functionCount() const { return functions_.length(); }
    MethodInfo* functionAt(uint32_t i) const { return static_cast<MethodInfo*>(functions_.get(i)); }
    // A line of method's code at offset (from the start of its body): the
    // method is one of the file's functions, its line range takes the line
    // in, and the line carries code.
    void addLine(int32_t line, MethodInfo* method, uint32_t offset);
    bool hasCode(int32_t line) const { return line >= 0 && codeLines_.get(uint32_t(line)); }
    // Only a line that carries code takes a breakpoint.
    bool setBreakpoint(int32_t line);
    // True when a breakpoint was there.
    bool clearBreakpoint(int32_t line);
    void clearAllBreakpoints() { breakpoints_.clearAll(); }
    bool hasBreakpoint(int32_t line) const { return line >= 0 && breakpoints_.get(uint32_t(line)); }

private:
    explicit DebugSourceFile(GC* gc);

    String* name_ = nullptr;  // counted
    TracedPointerList functions_;
    BitSet codeLines_;
    BitSet breakpoints_;
};

class AbcDebugInfo : public GCTraceableObject {
public:
    // owner: what holds the block's bytes (a counted reference; may be
    // null). The pool stays alive while its records do.
    static AbcDebugInfo* create(ExecCore* core, AbcPool* pool, RefCountedObject* owner, int32_t abcLength);
    ~AbcDebugInfo() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    AbcPool* pool() const { return pool_; }
    int32_t abcLength() const { return abcLength_; }
    uint32_t sourceCount() const { return sources_.length(); }
    DebugSourceFile* sourceAt(uint32_t i) const { return static_cast<DebugSourceFile*>(sources_.get(i)); }
    // The file of that name (interned), or null.
    DebugSourceFile* findSource(String* name) const;
    void addSource(DebugSourceFile* file);
    // The file of that name, made and added when missing.
    DebugSourceFile* sourceNamed(String* name);

private:
    AbcDebugInfo(GC* gc);

    ExecCore* core_ = nullptr;
    AbcPool* pool_ = nullptr;
    RefCountedObject* owner_ = nullptr;  // counted
    ValueHashtableHolder* sourceIndex_ = nullptr;
    TracedPointerList sources_;
    int32_t abcLength_ = 0;
};

}  // namespace tuvo
