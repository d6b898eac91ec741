// The per-class table through which objects call their methods: the method
// environment of dispatch index i at word i, the initializer environment,
// the instance-creation entry, and seven interface slots for interface
// method calls.
#pragma once

#include <cstdint>

#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class LoaderCore;
class MethodEnv;
class MethodInfo;
class ScopeChain;
class Toplevel;
class Traits;

// Creates an uninitialised instance for a class object (the class-object
// machinery gives it meaning); null in a table without base.
using InstanceCreator = void* (*)(void* classObject);

class DispatchTable : public GCFinalizedObject {
public:
    static constexpr uint32_t kInterfaceSlots = 7;

    static DispatchTable* create(LoaderCore* core, Traits* traits, DispatchTable* base, Toplevel* toplevel);

    // Resolves the Traits when needed and makes or reuses one environment
    // per dispatch index; once.
    void fill(ScopeChain* scope);
    MethodEnv* newMethodEnv(MethodInfo* method, ScopeChain* scope);
    size_t bytesUsed() const;

    Toplevel* toplevel() const { return toplevel_; }
    Traits* traits() const { return traits_; }
    DispatchTable* base() const { return base_; }
    DispatchTable* instanceTable() const { return itable_; }
    void setInstanceTable(DispatchTable* t) { itable_.set(this, t); }
    MethodEnv* initEnv() const { return initEnv_; }
    void setInitEnv(MethodEnv* e) { initEnv_.set(this, e); }
    InstanceCreator creator() const { return creator_; }
    void setCreator(InstanceCreator c) { creator_ = c; }
    bool isFilled() const { return filled_; }
    uint32_t methodCount() const { return count_; }
    MethodEnv* methodEnv(uint32_t i) const { return methods_[i]; }
    void* interfaceSlot(uint32_t k) const { return islots_[k]; }
    void setInterfaceSlot(uint32_t k, void* content) { writeBarrier(gcOf(this), this, &islots_[k], content); }

private:
    DispatchTable() = default;
    void setMethodEnv(uint32_t i, MethodEnv* e) { writeBarrier(gcOf(this), this, &methods_[i], e); }

    LoaderCore* core_ = nullptr;
    GCMember<Toplevel> toplevel_;
    GCMember<MethodEnv> initEnv_;
    GCMember<DispatchTable> base_;
    GCMember<DispatchTable> itable_;
    GCMember<Traits> traits_;
    InstanceCreator creator_ = nullptr;
    bool filled_ = false;
    uint32_t count_ = 0;
    void* islots_[kInterfaceSlots] = {};
    MethodEnv* methods_[1];
};

}  // namespace tuvo
