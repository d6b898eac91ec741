// The VM core with its object layer: it answers the core's object-layer
// operations with script objects and Traits, gives the loader real method
// environments, loads the builtin block and boots Toplevels from it.
//
// A host derives from it for its own answers (API version, interrupts, stack
// overflow, the Toplevel class); the defaults here serve a standalone VM and
// the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/VMCore.h"
#include "vm/exec/LoaderCore.h"
#include "vm/exec/VMCoreLoader.h"

namespace tuvo {

class AbcEnvironment;
class AbcPool;
class ClassClosure;
class DispatchTable;
class MethodEnv;
class ScopeChain;
class ScriptDomain;
class ScriptDomainEnv;
class ScriptEnv;
class Toplevel;
class XmlHooks;
struct aotInfoRecord;
struct NativeClassEntry;
struct NativeMethodEntry;

// The builtin block with its binding information.
struct BuiltinBlock {
    aotInfoRecord* record = nullptr;
    const NativeMethodEntry* methods = nullptr;  // ends with method -1; may be null
    const NativeClassEntry* classes = nullptr;   // ends with class -1; may be null
    uint32_t methodCount = 0;
    uint32_t classCount = 0;
};

class VMDebugger;

class ExecCore : public VMCore {
public:
    ExecCore(GC* gc, int32_t apiSeries = 0);
    ~ExecCore() override;

    LoaderCore* loader() { return &loader_; }
    AbcPool* builtinPool() const { return builtinPool_; }
    ScriptDomain* builtinScriptDomain() const { return builtinDomain_; }

    // Loads the builtin block into a new builtin domain; once.
    void initBuiltinPool(const BuiltinBlock& block);
    // Boots a Toplevel from the builtin block: Object and Class by hand,
    // then the block's script initializers.
    Toplevel* initToplevel();
    // Parses a block into a domain and prepares its scripts: the main
    // (last) script environment. VerifyError 1047 without scripts.
    // codeContext: the context of the content the block came with (the
    // player's security context; null: the core's defaults).
    ScriptEnv* handleActionBlock(aotInfoRecord* record, Toplevel* toplevel, ScriptDomain* domain,
                                 ScriptDomainEnv* domainEnv, const NativeMethodEntry* methods = nullptr,
                                 uint32_t methodSlots = 0, CodeContext* codeContext = nullptr);
    // Loads the compiled child blocks of every live pool but the builtin one
    // (and their children) into domain, each once per core.
    void loadChildBlocks(Toplevel* toplevel, ScriptDomain* domain, ScriptDomainEnv* domainEnv);
    ScriptEnv* prepareScripts(Toplevel* toplevel, AbcEnvironment* abcEnv);
    ScriptEnv* newScriptEnv(Toplevel* toplevel, AbcEnvironment* abcEnv, Traits* script);
    DispatchTable* newDispatchTable(Traits* t, DispatchTable* base, Toplevel* toplevel);
    // Registers the script environments of a block (the cells of its ABC
    // environment) with a domain environment, for findScriptEnv.
    void registerScriptEnvs(ScriptDomainEnv* domainEnv, AbcEnvironment* abcEnv);
    // The script environment of the script defining name in the domain
    // environment's chain: null when none, kAmbiguousScriptEnv when two do.
    // pool: the block asking (its private definitions), or null.
    ScriptEnv* findScriptEnv(ScriptDomainEnv* domainEnv, const Multiname& name, AbcPool* pool = nullptr);
    // The same by name alone (any namespace), and searching only the base
    // domains' environments.
    ScriptEnv* findScriptEnvByName(ScriptDomainEnv* domainEnv, String* name);
    ScriptEnv* findScriptEnvInBase(ScriptDomainEnv* domainEnv, const Multiname& name);
    // The defining script of a name for the environment (or
    // kAmbiguousScript), and the environment of a script.
    MethodInfo* findDefiningScript(ScriptDomainEnv* domainEnv, const Multiname& name, AbcPool* pool);
    ScriptEnv* scriptEnvOf(ScriptDomainEnv* domainEnv, MethodInfo* script);
    static ScriptEnv* const kAmbiguousScriptEnv;

    // ---- host answers (defaults) ----
    Toplevel* createToplevel(void* abcEnvironment) override;
    int32_t defaultApiVersion() override { return 0; }
    void interrupt(Toplevel* toplevel, int32_t reason) override;
    void stackOverflow(Toplevel* toplevel) override;
    void sizeLimitError(Toplevel* toplevel) override;
    ScriptValue callScriptFunction(ScriptValue function, int32_t argc, ScriptValue* argv) override;
    // The handlers the verifier read for the method (null before then).
    ExceptionHandlerTable* methodHandlers(MethodInfo* method) override;

    // ---- object layer ----
    ScriptValue objectDefaultValue(ScriptValue object) override;
    String* objectToString(ScriptValue object) override;
    BuiltinType objectBuiltinType(ScriptValue object) override;
    bool objectHasTraits(ScriptValue object) override { (void)object; return true; }
    uint32_t objectTraitsFlags(ScriptValue object) override;
    bool objectIsSubtypeOf(ScriptValue object, Traits* t) override;
    BuiltinType traitsBuiltinType(Traits* t) override;
    Traits* errorTraits() override;
    // The trace an Error instance captured when it was made (the Error
    // class installs the reader of its instances).
    StackTrace* errorObjectStackTrace(ScriptValue error) override {
        return errorTraceReader_ ? errorTraceReader_(error) : nullptr;
    }
    using ErrorTraceReader = StackTrace* (*)(ScriptValue error);
    void setErrorTraceReader(ErrorTraceReader reader) { errorTraceReader_ = reader; }
    ScriptValue constructError(void* errorClass, String* message, int32_t id) override;
    void writeClassName(TextWriter& writer, ScriptValue object) override;
    String* methodName(MethodInfo* method) override;
    int32_t methodNumber(MethodInfo* method) override;
    uint32_t methodFlags(MethodInfo* method) override;
    uint32_t methodExtensionFlags(MethodInfo* method) override;
    void writeMethod(TextWriter& writer, MethodInfo* method) override;
    void writeTraitsName(TextWriter& writer, Traits* t) override;
    bool xmlListEquals(ScriptValue list, ScriptValue other) override;
    bool xmlDeepEquals(ScriptValue a, ScriptValue b) override;
    uint32_t xmlNodeKind(ScriptValue xml) override;
    bool xmlHasSimpleContent(ScriptValue xml) override;
    void* xmlNode(ScriptValue xml) override;
    String* xmlToXMLString(ScriptValue xml) override;
    // A value placed between the tags of an XML literal: XML and XMLList
    // values as their markup, anything else as escaped text.
    String* escapeElementValue(ScriptValue v);
    String* qnameUri(ScriptValue qname) override;
    String* qnameLocalName(ScriptValue qname) override;

    // The VM's debugger, or null: attached as the core's debugger, and the
    // blocks loaded so far get their debug records.
    VMDebugger* vmDebugger() const { return vmDebugger_; }
    void setVMDebugger(VMDebugger* debugger);
    // A block was read: its debug records when a debugger is attached.
    void poolLoaded(AbcPool* pool);

    // The E4X classes' operations (null until one of their class objects
    // is made); see XmlHooks.h.
    XmlHooks* xmlHooks() const { return xmlHooks_; }
    void setXmlHooks(XmlHooks* hooks) { xmlHooks_ = hooks; }

    // The builtin Traits of a type number (null before the builtin block).
    Traits* builtinTraits(uint32_t type) const { return loader_.builtinTraits(type); }
    // The Traits of the builtin block's class n (instance Traits).
    Traits* builtinClassTraits(uint32_t n) const;

private:
    class Hooks : public ExecutionHooks {
    public:
        MethodEnv* newMethodEnv(MethodInfo* method, ScopeChain* scope) override;
    };
    class Loader : public VMCoreLoader {
    public:
        Loader(ExecCore* core) : VMCoreLoader(core), core_(core) {}
        ExecutionHooks* executionHooks() override { return &hooks_; }

    private:
        ExecCore* core_;
        Hooks hooks_;
    };
    void markBuiltinMethods();

    Loader loader_;
    AbcPool* builtinPool_ = nullptr;        // a root: the core is scanned
    ScriptDomain* builtinDomain_ = nullptr;
    VMDebugger* vmDebugger_ = nullptr;
    ErrorTraceReader errorTraceReader_ = nullptr;
    XmlHooks* xmlHooks_ = nullptr;
};

}  // namespace tuvo
