#include "player/api/system/SampleObjects.h"

#include <new>

#include "player/api/system/SampleMembers.h"
#include "player/api/system/SamplerClassSupport.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"

namespace tuvo {

namespace {

template <class Object>
Object* sampleSelf(ScriptValue* argv) {
    return static_cast<Object*>(objectOf(argv[0]));
}

ScriptValue sampleNumber(MethodEnv* env, double d) { return env->core()->doubleToValue(d); }

}  // namespace

void* SampleObject::create(void* classObject) { return newSamplerInstance<SampleObject>(classObject); }

bool SampleObject::gcTrace(GC* gc, size_t cursor) {
    gc->markValue(stack_.word());
    return ScriptObject::gcTrace(gc, cursor);
}

void SampleObject::setTimeAndStack(double time, ScriptValue stack) {
    time_ = time;
    stack_.set(this, stack);
}

void* NewObjectSampleObject::create(void* classObject) { return newSamplerInstance<NewObjectSampleObject>(classObject); }

bool NewObjectSampleObject::gcTrace(GC* gc, size_t cursor) {
    gc->markValue(type_.word());
    gc->markObject(holder_.get());
    return SampleObject::gcTrace(gc, cursor);
}

void NewObjectSampleObject::fill(double id, ScriptValue type, ScriptValue value, uint64_t size) {
    id_ = id;
    type_.set(this, type);
    size_ = size;
    if (isObjectValue(value))
        holder_.set(this, gcOf(this)->getWeakRef(valuePointer(value)));
}

ScriptValue NewObjectSampleObject::object() const {
    void* target = holder_.get() ? holder_.get()->get() : nullptr;
    return target ? objectToValue(target) : kUndefinedValue;
}

void* DeleteObjectSampleObject::create(void* classObject) {
    return newSamplerInstance<DeleteObjectSampleObject>(classObject);
}

void nativeClass_SampleClass(NativeClassEntry& e) { describeSamplerClass<SampleObject>(e); }
void nativeClass_NewObjectSampleClass(NativeClassEntry& e) { describeSamplerClass<NewObjectSampleObject>(e); }
void nativeClass_DeleteObjectSampleClass(NativeClassEntry& e) { describeSamplerClass<DeleteObjectSampleObject>(e); }

ScriptValue native_Sample_get_time(MethodEnv* env, int32_t, ScriptValue* argv) {
    return sampleNumber(env, sampleSelf<SampleObject>(argv)->time());
}

ScriptValue native_Sample_get_stack(MethodEnv*, int32_t, ScriptValue* argv) {
    ScriptValue stack = sampleSelf<SampleObject>(argv)->stack();
    return isObjectValue(stack) ? stack : kNullObject;
}

ScriptValue native_NewObjectSample_get_id(MethodEnv* env, int32_t, ScriptValue* argv) {
    return sampleNumber(env, sampleSelf<NewObjectSampleObject>(argv)->id());
}

ScriptValue native_NewObjectSample_get_type(MethodEnv*, int32_t, ScriptValue* argv) {
    ScriptValue type = sampleSelf<NewObjectSampleObject>(argv)->type();
    return isObjectValue(type) ? type : kNullObject;
}

ScriptValue native_NewObjectSample_get_object(MethodEnv*, int32_t, ScriptValue* argv) {
    return sampleSelf<NewObjectSampleObject>(argv)->object();
}

// The recorded size, or the live object's size by getSize's rule when none
// was recorded (4 once the object is gone).
ScriptValue native_NewObjectSample_get_size(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* sample = sampleSelf<NewObjectSampleObject>(argv);
    return sampleNumber(env, sample->recordedSize() ? double(sample->recordedSize()) : sampledValueSize(sample->object()));
}

ScriptValue native_DeleteObjectSample_get_id(MethodEnv* env, int32_t, ScriptValue* argv) {
    return sampleNumber(env, sampleSelf<DeleteObjectSampleObject>(argv)->id());
}

ScriptValue native_DeleteObjectSample_get_size(MethodEnv* env, int32_t, ScriptValue* argv) {
    return sampleNumber(env, sampleSelf<DeleteObjectSampleObject>(argv)->size());
}

}  // namespace tuvo
