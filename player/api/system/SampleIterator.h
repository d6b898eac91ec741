// The script face of the profiler's sample buffer: the for-each iterator
// that _getSamples returns, which turns each buffer record into a Sample,
// NewObjectSample or DeleteObjectSample of the classes script handed over,
// An iterator reads only the
// records there were at its creation, and stops at once when the buffer is
// cleared, restarted or freed (the sampler's reset counter moved on).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vm/core/Sampler.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class PlayerTopScope;

// The classes samples are made from.
struct SampleClasses {
    ClassClosure* stackFrame;
    ClassClosure* sample;
    ClassClosure* deleteObjectSample;
    ClassClosure* newObjectSample;
};

class SampleIteratorObject : public ScriptObject {
public:
    static void* create(void* classObject);
    SampleIteratorObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    // A new iterator over the sampler's current records.
    static SampleIteratorObject* make(PlayerTopScope* scope, Sampler* sampler, const SampleClasses& classes);

    int32_t nextNameIndex(int32_t index) override;
    ScriptValue nextName(int32_t index) override;
    ScriptValue nextValue(int32_t index) override;

private:
    bool bufferUnchanged() const;
    // The sample object of the record at the read position (moving past
    // it); undefined when the record is of no known kind or the buffer
    // changed meanwhile.
    ScriptValue readOne();
    // The StackFrame array of the frames (null for none); undefined when
    // the buffer changed meanwhile.
    ScriptValue stackOf(const std::vector<SampleFrame>& frames);

    GCMember<ClassClosure> stackFrameClass_;
    GCMember<ClassClosure> sampleClass_;
    GCMember<ClassClosure> deleteObjectSampleClass_;
    GCMember<ClassClosure> newObjectSampleClass_;
    Sampler* sampler_ = nullptr;
    uint64_t generation_ = 0;
    size_t position_ = 0;  // byte offset into the buffer
    uint32_t left_ = 0;
};

}  // namespace tuvo
