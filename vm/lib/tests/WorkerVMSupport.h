// A VM of its own for one thread of a worker test: a collector on the
// process heap, an ExecCore bound to a worker record, the builtin block
// booted, and one program loaded whose global functions the test calls.
// Build it, use it and destroy it on one thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/as3c/Compiler.h"
#include "vm/builtins/workers/WorkerIsolate.h"
#include "vm/builtins/workers/WorkerRegistry.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {
BuiltinBlock builtinBlock();
}

namespace tuvo::test {

// Compiles a program against the builtin block (on any thread; the bytes
// are then read in place by the VMs that load them).
// Ends a test's worker (by id: a terminated one may be gone already) and
// takes it out of the registry's table, so that the table's reference and
// the record's reference to the registry do not keep each other alive past
// the test.
inline void endWorker(WorkerRegistry* registry, int32_t id) {
    if (WorkerIsolate* record = registry->findById(id)) {
        registry->finishWorker(record);
        registry->terminate(id, nullptr);
        record->release();
    }
}

inline std::vector<uint8_t> compileWorkerProgram(const std::string& source) {
    BuiltinBlock block = builtinBlock();
    as3c::DependencyBlock builtin{"builtin.abc", std::vector<uint8_t>(block.record->abcBytes,
                                                                      block.record->abcBytes + block.record->abcLength)};
    std::vector<uint8_t> out;
    as3c::Diagnostics diags;
    if (!as3c::compileProgram({{"worker.as", source}}, {builtin}, out, diags)) {
        std::string text;
        for (const std::string& m : diags.messages())
            text += m + "\n";
        ADD_FAILURE() << "does not compile:\n" << text;
    }
    return out;
}

class WorkerVM {
public:
    WorkerVM(PageHeap* heap, WorkerIsolate* record, const std::vector<uint8_t>& program)
        : gc_(heap, GCConfig()), guard_(&gc_), core_(&gc_), root_(&gc_, held_, sizeof held_) {
        char here;
        core_.setStackLimit(reinterpret_cast<uintptr_t>(&here) - 512 * 1024);
        if (record)
            record->registry()->bindWorkerCore(&core_, record);
        record_ = record;
        BuiltinBlock block = builtinBlock();
        record_block_.abcBytes = program.data();
        record_block_.abcLength = program.size();
        CatchFrame frame(&core_);
        try {
            core_.initBuiltinPool(block);
            toplevel_ = core_.initToplevel();
            held_[0] = toplevel_;
            ScriptDomain* domain = ScriptDomain::create(core_.loader(), core_.builtinScriptDomain());
            held_[1] = domain;
            denv_ = ScriptDomainEnv::create(core_.loader(), domain, toplevel_->abcEnv()->domainEnv());
            held_[2] = denv_;
            env_ = core_.handleActionBlock(&record_block_, toplevel_, domain, denv_, nullptr, 0);
            held_[3] = env_;
            env_->initGlobal();
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            ADD_FAILURE() << "the program does not load: " << describe(frame.exception()->value());
        }
    }
    ~WorkerVM() {
        // The record lives in this object: the process's table of loaded
        // records must forget it before it goes.
        releaseCompiledRecord(&record_block_);
        if (record_)
            record_->registry()->unbindWorkerCore(record_);
    }

    ExecCore* core() { return &core_; }
    Toplevel* toplevel() { return toplevel_; }
    ScriptDomainEnv* domainEnv() { return denv_; }

    // Definitions outside a package live in the file's own namespace: the
    // names are looked up in each namespace of the program's pool.
    ScriptValue global(const char* name) {
        ScriptObject* g = env_->global();
        AbcPool* pool = env_->abcEnv()->pool();
        for (uint32_t i = 1; i < pool->namespaceCount(); ++i) {
            Multiname m(pool->namespaceAt(i), core_.internStringLatin1(name));
            if (toplevel_->hasProperty(g->toValue(), m, g->dispatchTable()))
                return toplevel_->getProperty(g->toValue(), m, g->dispatchTable());
        }
        return kUndefinedValue;
    }
    void setGlobal(const char* name, ScriptValue value) {
        ScriptObject* g = env_->global();
        AbcPool* pool = env_->abcEnv()->pool();
        for (uint32_t i = 1; i < pool->namespaceCount(); ++i) {
            Multiname m(pool->namespaceAt(i), core_.internStringLatin1(name));
            if (toplevel_->hasProperty(g->toValue(), m, g->dispatchTable())) {
                toplevel_->setProperty(g->toValue(), m, value, g->dispatchTable());
                return;
            }
        }
        ADD_FAILURE() << "no global " << name;
    }
    // Calls a global function with integer arguments: its result as text,
    // or "ClassName id" of the error it threw.
    std::string call(const char* name, std::vector<int32_t> args = {}) {
        if (!env_)
            return "(no program)";
        // A host's run of script for a worker takes part in safepoints.
        std::optional<SafepointScope> safepoint;
        if (record_)
            safepoint.emplace(&record_->registry()->safepoints(), &core_, record_->id());
        CatchFrame frame(&core_);
        try {
            std::vector<ScriptValue> argv{env_->global()->toValue()};
            for (int32_t a : args)
                argv.push_back(intToValue(a));
            ScriptValue f = global(name);
            if (!isObjectValue(f))
                return std::string("(no function ") + name + ")";
            return describe(objectOf(f)->call(int32_t(args.size()), argv.data()));
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            ScriptValue v = frame.exception()->value();
            return isObjectValue(v) ? errorName(v) : describe(v);
        }
    }
    std::string describe(ScriptValue v) {
        String* s = core_.valueToString(v);
        TextBuffer buffer(&gc_);
        TextWriter w(&buffer);
        w.writeString(s);
        return buffer.text();
    }
    std::string errorName(ScriptValue v) {
        ScriptValue id = toplevel_->getPublicProperty(v, core_.internStringLatin1("errorID"));
        return describe(stringToValue(objectOf(v)->traits()->name())) + " " + std::to_string(core_.valueToInt32(id));
    }

private:
    GC gc_;
    GCEntryGuard guard_;
    ExecCore core_;
    void* held_[8] = {};
    RootRegion root_;
    WorkerIsolate* record_ = nullptr;
    aotInfoRecord record_block_{};
    Toplevel* toplevel_ = nullptr;
    ScriptDomainEnv* denv_ = nullptr;
    ScriptEnv* env_ = nullptr;
};

}  // namespace tuvo::test
