#include "player/api/system/SampleIterator.h"

#include <new>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/system/SampleMembers.h"
#include "player/api/system/SamplerClassSupport.h"
#include "player/api/system/SampleObjects.h"
#include "player/core/PlayerTopScope.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/core/Sampler.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/gc/GC.h"

namespace tuvo {

namespace {

ScriptObject* constructOf(ClassClosure* c) {
    ScriptValue argv[1] = {kUndefinedValue};
    return asObject(c->construct(0, argv));
}

// The class of a live sampled object: its prototype's own constructor (no
// script runs for it); null when that is no class.
ScriptValue classOfValue(Toplevel* toplevel, ScriptValue value) {
    if (!isObjectValue(value) || !objectOf(value)->proto())
        return kNullObject;
    ScriptValue c = kUndefinedValue;
    if (!objectOf(value)->proto()->lookupOwnProperty(stringToValue(toplevel->core()->internStringLatin1("constructor")),
                                                      &c) ||
        !isObjectValue(c) || !objectOf(c)->asClassClosure())
        return kNullObject;
    return c;
}

}  // namespace

// ---------------------------------------------------------------------------
// The sample iterator

void* SampleIteratorObject::create(void* classObject) {
    return newSamplerInstance<SampleIteratorObject>(classObject);
}

void nativeClass_SampleIteratorClass(NativeClassEntry& e) { describeSamplerClass<SampleIteratorObject>(e); }

bool SampleIteratorObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(stackFrameClass_.get());
    gc->markObject(sampleClass_.get());
    gc->markObject(deleteObjectSampleClass_.get());
    gc->markObject(newObjectSampleClass_.get());
    return ScriptObject::gcTrace(gc, cursor);
}

SampleIteratorObject* SampleIteratorObject::make(PlayerTopScope* scope, Sampler* sampler,
                                                 const SampleClasses& classes) {
    auto* it = static_cast<SampleIteratorObject*>(constructOf(scope->playerClass(kPlayerSampleIterator)));
    it->stackFrameClass_.set(it, classes.stackFrame);
    it->sampleClass_.set(it, classes.sample);
    it->deleteObjectSampleClass_.set(it, classes.deleteObjectSample);
    it->newObjectSampleClass_.set(it, classes.newObjectSample);
    it->sampler_ = sampler;
    it->generation_ = sampler->resetCounter();
    it->position_ = 0;
    it->left_ = sampler->sampleCount();
    return it;
}

bool SampleIteratorObject::bufferUnchanged() const {
    Sampler* s = core()->sampler();
    uint32_t count = 0;
    return s && s == sampler_ && s->resetCounter() == generation_ && s->getSamples(&count);
}

int32_t SampleIteratorObject::nextNameIndex(int32_t index) {
    if (left_ == 0 || !bufferUnchanged()) {
        left_ = 0;
        return 0;
    }
    return index + 1;
}

ScriptValue SampleIteratorObject::nextName(int32_t index) { return intToValue(index - 1); }

ScriptValue SampleIteratorObject::nextValue(int32_t) {
    if (left_ == 0 || !bufferUnchanged()) {
        left_ = 0;
        return kUndefinedValue;
    }
    ScriptValue v = readOne();
    if (v == kUndefinedValue)
        left_ = 0;
    else
        --left_;
    return v;
}

ScriptValue SampleIteratorObject::stackOf(const std::vector<SampleFrame>& frames) {
    if (frames.empty())
        return kNullObject;
    ExecCore* core = this->core();
    ArrayObject* stack = newArray(toplevel(), uint32_t(frames.size()));
    if (!bufferUnchanged())
        return kUndefinedValue;
    for (const SampleFrame& f : frames) {
        ScriptObject* frame = constructOf(stackFrameClass_.get());
        if (!bufferUnchanged())
            return kUndefinedValue;
        if (f.method) {
            String* name = f.pseudoName ? f.pseudoName : core->methodName(f.method);
            setSampleMember(frame, "name", name ? stringToValue(name) : kNullObject);
            setSampleMember(frame, "file", f.sourceFile ? stringToValue(f.sourceFile) : kNullObject);
            setSampleMember(frame, "scriptID", intToValue(0));
        } else {
            setSampleMember(frame, "scriptID", intToValue(f.padding));
        }
        setSampleMember(frame, "line", uintToValue(uint32_t(f.line)));
        stack->push(objectToValue(frame));
    }
    return objectToValue(stack);
}

ScriptValue SampleIteratorObject::readOne() {
    uint32_t count = 0;
    const uint8_t* start = sampler_->getSamples(&count);
    const uint8_t* cursor = start + position_;
    if (cursor >= sampler_->samplesEnd())
        return kUndefinedValue;
    SampleRecord record;
    sampler_->readSample(&cursor, &record);
    position_ = size_t(cursor - start);
    // The frames are copied before anything is allocated: making script
    // objects may let the collector run, which may stop the sampler and
    // free its buffer.
    std::vector<SampleFrame> frames(record.frames, record.frames + record.depth);
    switch (record.type) {
    case kSampleStack: {
        auto* sample = static_cast<SampleObject*>(constructOf(sampleClass_.get()));
        ScriptValue stack = stackOf(frames);
        if (stack == kUndefinedValue)
            return kUndefinedValue;
        sample->setTimeAndStack(double(record.time), stack);
        return objectToValue(sample);
    }
    case kSampleNewObject:
    case kSampleNewObjectWithType: {
        // The object is taken before anything is allocated: it is held from
        // here on (weakly by the sample).
        ScriptValue value = kUndefinedValue;
        if (record.address && record.type == kSampleNewObjectWithType &&
            (record.typeWord & 7) == kSampleKindScriptObject)
            value = objectToValue(reinterpret_cast<void*>(record.address));
        auto* sample = static_cast<NewObjectSampleObject*>(constructOf(newObjectSampleClass_.get()));
        ScriptValue stack = stackOf(frames);
        if (stack == kUndefinedValue)
            return kUndefinedValue;
        sample->setTimeAndStack(double(record.time), stack);
        ScriptValue type = record.type == kSampleNewObjectWithType ? classOfValue(toplevel(), value) : kNullObject;
        sample->fill(double(record.id), type, value, record.size);
        return objectToValue(sample);
    }
    case kSampleDeletedObject: {
        auto* sample = static_cast<DeleteObjectSampleObject*>(constructOf(deleteObjectSampleClass_.get()));
        sample->setTimeAndStack(double(record.time), kNullObject);
        sample->fill(double(record.id), double(record.size));
        return objectToValue(sample);
    }
    default:
        return kUndefinedValue;
    }
}

}  // namespace tuvo
