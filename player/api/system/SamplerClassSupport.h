// The class-table entries of the sampler's native classes: each is a plain
// class whose instances are one native object type.
#pragma once

#include <cstdint>
#include <new>

#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"

namespace tuvo {

// A new instance of the class (classObject) as Object.
template <class Object>
void* newSamplerInstance(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) Object(it, c->prototype());
}

template <class Object>
struct SamplerClassClosure : public ClassClosure {
    static void* createClass(void* classTable) {
        auto* t = static_cast<DispatchTable*>(classTable);
        return ::new (ScriptObject::allocate(gcOf(t), t->traits())) SamplerClassClosure(t);
    }
    explicit SamplerClassClosure(DispatchTable* vt) : ClassClosure(vt, &Object::create) { createPrototype(); }
};

template <class Object>
void describeSamplerClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&SamplerClassClosure<Object>::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(SamplerClassClosure<Object>));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(Object));
}

}  // namespace tuvo
