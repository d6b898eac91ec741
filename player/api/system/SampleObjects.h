// The native halves of the sample classes: a Sample's time and stack, a
// NewObjectSample's id, class, size and weak hold on the sampled object, a
// DeleteObjectSample's id and size. The sample iterator fills them; script
// reads them through getters. Numbers not filled read as NaN.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "vm/exec/ScriptObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class GCWeakRef;

class SampleObject : public ScriptObject {
public:
    static void* create(void* classObject);
    SampleObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    void setTimeAndStack(double time, ScriptValue stack);
    double time() const { return time_; }
    ScriptValue stack() const { return ScriptValue(stack_.word()); }

private:
    double time_ = NAN;
    ValueMember stack_;
};

class NewObjectSampleObject : public SampleObject {
public:
    static void* create(void* classObject);
    NewObjectSampleObject(DispatchTable* vt, ScriptObject* proto) : SampleObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    // value: the sampled object (undefined when not known or gone); type
    // its class or null.
    void fill(double id, ScriptValue type, ScriptValue value, uint64_t size);
    double id() const { return id_; }
    ScriptValue type() const { return ScriptValue(type_.word()); }
    // The sampled object while it lives, else undefined.
    ScriptValue object() const;
    uint64_t recordedSize() const { return size_; }

private:
    double id_ = NAN;
    ValueMember type_;
    GCMember<GCWeakRef> holder_;
    uint64_t size_ = 0;
};

class DeleteObjectSampleObject : public SampleObject {
public:
    static void* create(void* classObject);
    DeleteObjectSampleObject(DispatchTable* vt, ScriptObject* proto) : SampleObject(vt, proto) {}

    void fill(double id, double size) {
        id_ = id;
        size_ = size;
    }
    double id() const { return id_; }
    double size() const { return size_; }

private:
    double id_ = NAN;
    double size_ = NAN;
};

}  // namespace tuvo
