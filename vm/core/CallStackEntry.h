// The VM's own call stack beside the native one: one CallStackEntry per
// running script method and per pseudo-function the profiler should see, and
// the captured StackTrace of an error with its text.
#pragma once

#include <cstdint>

#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class FrameEnvironment;
class MethodInfo;
class String;
class TextWriter;
class VMCore;

class CallStackEntry {
public:
    // A linked entry for a running method.
    CallStackEntry(VMCore* core, FrameEnvironment* env, MethodInfo* method, void* frameValues = nullptr,
                   void* frameTypes = nullptr, const intptr_t* codePosition = nullptr);
    // The same, linked without telling the sampler: for callers that know
    // nothing samples (the chain's entry limit is not raised), which unlink
    // it with popUntold().
    enum class Untold { Sampler };
    CallStackEntry(VMCore* core, FrameEnvironment* env, MethodInfo* method, Untold);
    // A pseudo-function entry: linked with a name, unlinked without one.
    CallStackEntry(VMCore* core, String* pseudoName);
    // An unlinked entry that only records a method.
    explicit CallStackEntry(MethodInfo* method);
    ~CallStackEntry() { pop(); }
    CallStackEntry(const CallStackEntry&) = delete;
    CallStackEntry& operator=(const CallStackEntry&) = delete;

    // Unlinks the entry (the caller becomes current). False for an unlinked
    // entry.
    bool pop();
    void popUntold();

    bool linked() const { return core_ != nullptr; }
    VMCore* core() const { return core_; }
    FrameEnvironment* env() const { return env_; }
    MethodInfo* method() const { return method_; }
    CallStackEntry* caller() const { return caller_; }
    String* pseudoName() const { return pseudoName_; }
    const intptr_t* codePosition() const { return codePosition_; }
    void setCodePosition(const intptr_t* p) { codePosition_ = p; }
    String* sourceFile() const { return sourceFile_; }
    void setSourceFile(String* f) { sourceFile_ = f; }
    void* frameValues() const { return frameValues_; }
    void* frameTypes() const { return frameTypes_; }
    // A compiled body shows its frame once it has laid it out (after the
    // entry was made at its start).
    void setFrameValues(void* values, void* types) {
        frameValues_ = values;
        frameTypes_ = types;
    }
    int32_t line() const { return line_; }
    void setLine(int32_t l) { line_ = l; }
    int32_t depth() const { return depth_; }

private:
    void link(VMCore* core);

    VMCore* core_ = nullptr;
    FrameEnvironment* env_ = nullptr;
    MethodInfo* method_ = nullptr;
    CallStackEntry* caller_ = nullptr;
    String* pseudoName_ = nullptr;
    const intptr_t* codePosition_ = nullptr;
    String* sourceFile_ = nullptr;
    void* frameValues_ = nullptr;
    void* frameTypes_ = nullptr;
    int32_t line_ = 0;
    int32_t depth_ = 0;
};

// A captured stack: up to `count` elements, innermost first, and the text
// made from them (cached).
class StackTrace : public GCTraceableObject {
public:
    // The method word 1 marks an element without a MethodInfo (a
    // pseudo-function); 0 an empty element.
    struct Element {
        MethodInfo* method;
        int32_t line;
        String* name;   // pseudo-function name
        String* file;
    };
    static constexpr int32_t kMaxPrintedElements = 64;

    static StackTrace* create(GC* gc, int32_t count);
    ~StackTrace() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    int32_t count() const { return count_; }
    const Element& at(int32_t i) const { return elements_[i]; }
    // Stores the element with the barriers of its string fields.
    void set(int32_t i, MethodInfo* method, int32_t line, String* name, String* file);
    // "\tat " + method + "()" [+ "[" + path + ":" + line + "]"] per element
    // with a method, separated by newlines; cached.
    String* toString(VMCore* core);

private:
    explicit StackTrace(int32_t count) : count_(count) {}

    int32_t count_;
    String* text_ = nullptr;  // counted
    Element elements_[1];     // count elements follow
};

// Writes an ABC debug file name (path;package;file) as a path.
void writeSourcePath(TextWriter& writer, const String* file);

}  // namespace tuvo
