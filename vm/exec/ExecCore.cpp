/*
 * Loads the builtin block, boots a Toplevel from it, prepares the scripts of further blocks and
 * finds the script that defines a name. initBuiltinPool has to run before initToplevel, which
 * builds on the pool and domain it stores. The AbcEnvironment of a prepared block is entered in
 * the registry of its domain environment; name lookups search these registries along the chain of
 * base domains and remember the environments they find. The rest answers the core's questions
 * about objects, errors, methods and XML through the object layer or installed hooks.
 */
#include "vm/exec/ExecCore.h"

#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/InterfaceSlots.h"
#include "vm/core/ValueHashtable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeChain.h"
#include "vm/exec/ScopeTypeList.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/exec/VMDebugger.h"
#include "vm/exec/XmlHooks.h"
#include "vm/lists/TracedPointerList.h"

namespace tuvo {

namespace {

// The ABC environments whose scripts a domain environment registered, and
// the environment of each defining script found so far (this domain's own
// and those taken from the base domains). The table's values stay
// reachable through the ABC environments here or in a base domain
// environment, which the chain holds.
class ScriptEnvRegistry : public GCTraceableObject {
public:
    explicit ScriptEnvRegistry(GC* gc) : envs(gc) {}
    bool gcTrace(GC* gc, size_t) override {
        envs.markStorage(gc);
        return false;
    }
    TracedPointerList envs;
    std::unordered_map<const MethodInfo*, ScriptEnv*> byScript;
};

// Null until registerScriptEnvs has entered a first environment, so callers test the result.
ScriptEnvRegistry* registryOf(ScriptDomainEnv* domainEnv) {
    return static_cast<ScriptEnvRegistry*>(domainEnv->scriptEnvs);
}

bool hasPrivateNamespace(const Multiname& name) {
    for (uint32_t i = 0; i < name.namespaceCount(); ++i)
        if (Namespace* ns = name.namespaceAt(i); ns && ns->kind() == kNamespacePrivate)
            return true;
    return false;
}

// The defining script as every block registered along the chain sees it,
// newest block first: the search for a private name of another block.
MethodInfo* scanRegisteredBlocks(ScriptDomainEnv* domainEnv, const Multiname& name) {
    for (uint32_t d = 0; d < domainEnv->depth(); ++d) {
        ScriptEnvRegistry* registry = registryOf(domainEnv->chainAt(d));
        if (!registry)
            continue;
        // Tests before it decrements: 3 environments are tried as 2, 1, 0, and an empty list is
        // not entered. An ambiguous result is not null either and ends the search as well.
        for (uint32_t i = registry->envs.length(); i-- > 0;)
            if (MethodInfo* m = findScriptDefinition(static_cast<AbcEnvironment*>(registry->envs.get(i))->pool(), name))
                return m;
    }
    return nullptr;
}

const char* const kBuiltinPackages[] = {"__AS3__.vec",      "raz2.intrinsics.memory", "orvane", "zarvel.concurrent",
                                        "zarvel.errors",    "zarvel.net",             "zarvel.utils", nullptr};

ClassClosure* errorClassOfToplevel(Toplevel* toplevel, ErrorKind cls) {
    // There is no class table until late in initToplevel. For the null class returned until then,
    // constructError falls back to the core's plain error.
    if (!toplevel || !toplevel->builtinClasses())
        return nullptr;
    uint32_t n = kClassVerifyError;
    switch (cls) {
    case ErrorKind::TypeError: n = kClassTypeError; break;
    case ErrorKind::ReferenceError: n = kClassReferenceError; break;
    case ErrorKind::ArgumentError: n = kClassArgumentError; break;
    case ErrorKind::RangeError: n = kClassRangeError; break;
    case ErrorKind::VerifyError: break;
    }
    return toplevel->builtinClasses()->lookupIfPresent(n);
}

}  // namespace

// A marker and not an object: null means that no script was found, this value that the name is
// ambiguous. Compare against it before dereferencing a lookup result.
ScriptEnv* const ExecCore::kAmbiguousScriptEnv = reinterpret_cast<ScriptEnv*>(uintptr_t(1));

ExecCore::ExecCore(GC* gc, int32_t apiSeries) : VMCore(gc, apiSeries), loader_(this) {
    loader_.errorClassOf = [](Toplevel* toplevel, ErrorKind cls) -> void* {
        return errorClassOfToplevel(toplevel, cls);
    };
    // The process-wide hooks of the object layer, installed once: VMs of
    // several workers start on several threads.
    static const bool installed = [] {
        // C++ runs the initializer of a function-local static once even when several threads
        // arrive together, and makes the others wait, so no VM goes on with half of the hooks set.
        setObjectPrinter([](TextWriter& w, const void* object) {
            const_cast<ScriptObject*>(static_cast<const ScriptObject*>(object))->printIdentity(w);
        });
        receiverDispatchTable = [](void* object) { return static_cast<ScriptObject*>(object)->dispatchTable(); };
        // A table that a script grows past its limit raises a catchable error.
        setHashtableErrorRaiser([](Toplevel* toplevel, ErrorId id) { toplevel->raiseError(id); });
        return true;
    }();
    (void)installed;
}

ExecCore::~ExecCore() = default;

MethodEnv* ExecCore::Hooks::newMethodEnv(MethodInfo* method, ScopeChain* scope) {
    // A script's initializer gets a ScriptEnv, while the other functions that run in the script's
    // scope get a plain MethodEnv. initToplevel relies on this when it casts the main table's
    // initializer environment to ScriptEnv.
    Traits* t = scope && scope->dispatchTable() ? scope->dispatchTable()->traits() : nullptr;
    if (t && t->kind() == kTraitsScript && t->initializer() == method)
        return ScriptEnv::create(method, scope);
    return MethodEnv::create(method, scope);
}

Traits* ExecCore::builtinClassTraits(uint32_t n) const {
    // Also answers null while the builtin block is not loaded yet.
    if (!builtinPool_ || n >= builtinPool_->classCount())
        return nullptr;
    return builtinPool_->classAt(n)->instanceTraits();
}

// ---------------------------------------------------------------------------
// Loading the builtin block

void ExecCore::initBuiltinPool(const BuiltinBlock& block) {
    builtinDomain_ = ScriptDomain::create(&loader_, nullptr);
    builtinDomain = builtinDomain_;
    NativeInitializer ni(&loader_, block.record, block.methodCount, block.classCount, kBuiltinPackages);
    if (block.classes)
        ni.addClasses(block.classes);
    if (block.methods)
        ni.addMethods(block.methods);
    builtinPool_ = ni.parse(builtinDomain_);
    markBuiltinMethods();
    poolLoaded(builtinPool_);

    // The builtin types the parser does not set, and the types of null and
    // void.
    static const struct {
        const char* name;
        uint8_t type;
    } kNames[] = {
        {"Date", kBuiltinDate},
        {"Math", kBuiltinMath},
        {"MethodClosure", kBuiltinMethodClosure},
        {"QName", kBuiltinQName},
        {"RegExp", kBuiltinRegExp},
        {"Vector", kBuiltinVector},
        {"Vector$double", kBuiltinVectorDouble},
        {"Vector$float", kBuiltinVectorFloat},
        {"Vector$int", kBuiltinVectorInt},
        {"Vector$object", kBuiltinVectorObject},
        {"Vector$uint", kBuiltinVectorUint},
        {"XMLList", kBuiltinXMLList},
        {"XML", kBuiltinXML},
    };
    // A name the block does not define is passed over, and the core's entry for that type stays as
    // it was.
    for (const auto& e : kNames)
        if (Traits* t = findPoolTraitsByName(builtinPool_, loader_.text(e.name))) {
            loader_.setBuiltinTraits(e.type, t);
            t->setBuiltinType(e.type);
            if (e.type == kBuiltinXML || e.type == kBuiltinXMLList)
                t->clearFlags(kTraitsDynamic);
        }
    static const struct {
        uint8_t type;
        const char* name;
    } kRenames[] = {{kBuiltinVectorDouble, "Vector.<Number>"}, {kBuiltinVectorFloat, "Vector.<float>"},
                    {kBuiltinVectorInt, "Vector.<int>"},      {kBuiltinVectorUint, "Vector.<uint>"},
                    {kBuiltinVectorObject, "Vector.<*>"}};
    // Renaming has to follow the loop above, which looks the types up by their names in the block:
    // the type found as Vector$int is called Vector.<int> from here on, in the same namespace.
    for (const auto& r : kRenames)
        if (Traits* t = loader_.builtinTraits(r.type))
            t->setName(loader_.text(r.name), t->ns());
    for (uint8_t type : {uint8_t(kBuiltinNull), uint8_t(kBuiltinVoid)}) {
        if (loader_.builtinTraits(type))
            continue;
        // A type the block did not supply is built by hand. It gets its name, flags and builtin
        // type before it is resolved, and is published to the core and the domain only after that.
        Traits* t = Traits::create(&loader_, builtinPool_, nullptr, 0, 0, nullptr, kTraitsSingleton);
        t->setName(loader_.text(type == kBuiltinNull ? "null" : "void"), publicNamespace());
        t->setFlags(kTraitsFinal);
        t->setBuiltinType(type);
        t->resolve(nullptr);
        loader_.setBuiltinTraits(type, t);
        // Declared types name them (a function's `:void`).
        registerDomainTraits(builtinPool_, t->name(), t->ns(), t);
    }
}

void ExecCore::markBuiltinMethods() {
    // Builtin code is never interrupted.
    constexpr uint32_t kNotInterruptible = 0x800;
    for (uint32_t i = 0; i < builtinPool_->methodCount(); ++i)
        builtinPool_->methodAt(i)->setFlags(kNotInterruptible);
    for (uint32_t i = 0; i < builtinPool_->classCount(); ++i)
        if (MethodInfo* m = builtinPool_->classAt(i)->initializer())
            m->setFlags(kNotInterruptible);
    for (uint32_t i = 0; i < builtinPool_->scriptCount(); ++i)
        if (MethodInfo* m = builtinPool_->scriptAt(i)->initializer())
            m->setFlags(kNotInterruptible);
}

DispatchTable* ExecCore::newDispatchTable(Traits* t, DispatchTable* base, Toplevel* toplevel) {
    // The type is resolved before a table is made from it. Without a Toplevel, errors of that step
    // go through the loader's substitute, but the table itself still receives the null.
    t->resolveAll(toplevel ? toplevel : LoaderCore::raisingWithoutToplevel());
    return DispatchTable::create(&loader_, t, base, toplevel);
}

Toplevel* ExecCore::createToplevel(void* abcEnvironment) {
    return Toplevel::create(this, static_cast<AbcEnvironment*>(abcEnvironment));
}

// ---------------------------------------------------------------------------
// Booting a Toplevel

namespace {

ClassClosure* makeClassObject(Traits* classTraits, DispatchTable* classTable) {
    if (ClassCreationFunction create = classTraits->creationFunction())
        return static_cast<ClassClosure*>(create(classTable));
    return ClassClosure::createScriptClass(classTable, nullptr);
}

}  // namespace

// Boots in stages, because Object, Class and the global object need each other. Dispatch tables
// come first, then scope chains whose slots are still empty, then the method environments, then
// the class objects and the global object, and last the slots that refer to them. No script code
// may run before the slots are filled, since its outer scopes would be missing.
Toplevel* ExecCore::initToplevel() {
    GC* gc = this->gc();
    AbcPool* pool = builtinPool_;
    ScriptDomainEnv* domainEnv = ScriptDomainEnv::create(&loader_, builtinDomain_, nullptr);
    AbcEnvironment* abcEnv = AbcEnvironment::create(&loader_, pool, domainEnv, nullptr);
    Toplevel* tl = createToplevel(abcEnv);
    // Closes a circle: the Toplevel is made from the ABC environment, which is made from this
    // domain environment, so the link back can only be set now.
    domainEnv->setToplevel(tl);

    // The main script is the last one in the pool, so the builtin block must contain at least one
    // script.
    Traits* M = pool->scriptAt(pool->scriptCount() - 1);
    Traits* OC = pool->classAt(kClassObject);
    Traits* OI = OC->instanceTraits();
    Traits* CC = pool->classAt(kClassClass);
    Traits* CI = CC->instanceTraits();
    // The fixed class numbers and the types the parser recognised must name the same two types. If
    // they differ, the block does not match the class numbers this code was built with.
    if (OI != builtinTraits(kBuiltinObject) || CI != builtinTraits(kBuiltinClass))
        tl->raiseVerifyError(kErrorCorruptAbc);

    // Instances of Class are objects, so dCI builds on dOI. The class objects Object and Class are
    // both instances of Class, so dOC and dCC build on dCI. setInstanceTable links each class's
    // table to the table of its instances.
    DispatchTable* dOI = newDispatchTable(OI, nullptr, tl);
    DispatchTable* dCI = newDispatchTable(CI, dOI, tl);
    DispatchTable* dOC = newDispatchTable(OC, dCI, tl);
    dOC->setInstanceTable(dOI);
    DispatchTable* dCC = newDispatchTable(CC, dCI, tl);
    dCC->setInstanceTable(dCI);
    DispatchTable* dM = newDispatchTable(M, dOI, tl);

    Namespace* dxns = publicNamespace();
    // The types are handed over without a count. The array is zeroed and has 8 places, and the
    // longest list below uses 4; a list of more than 8 would write past its end.
    auto typeList = [&](Traits* owner, std::initializer_list<Traits*> types) {
        Traits* array[8] = {};
        size_t n = 0;
        for (Traits* t : types)
            array[n++] = t;
        return ScopeTypeList::createFromArray(gc, owner, array);
    };
    ScopeTypeList* mTypes = M->declarationScope() ? M->declarationScope() : typeList(M, {});
    ScopeChain* globalChain = ScopeChain::create(gc, dM, abcEnv, mTypes, nullptr, dxns);
    ScopeChain* A = ScopeChain::create(gc, dOC, abcEnv, typeList(OC, {M, OC}), nullptr, dxns);
    ScopeChain* B = ScopeChain::create(gc, dOI, abcEnv, typeList(OI, {M, OC, OI}), nullptr, dxns);
    ScopeChain* C = ScopeChain::create(gc, dCC, abcEnv, typeList(CC, {M, OC, CC}), nullptr, dxns);
    ScopeChain* D = ScopeChain::create(gc, dCI, abcEnv, typeList(CI, {M, OC, CC, CI}), nullptr, dxns);
    // Each table is filled after its base: dOI, then dCI, then the three that build on one of
    // them. Whatever a table takes over from its base is then already there.
    dOI->fill(B);
    dCI->fill(D);
    dOC->fill(A);
    dCC->fill(C);
    dM->fill(globalChain);

    ClassClosure* objectClass = makeClassObject(OC, dOC);
    tl->setObjectClass(objectClass);
    objectClass->setupPrototypeConstructor();
    ClassClosure* classClass = makeClassObject(CC, dCC);
    tl->setClassClass(classClass);
    classClass->setupPrototypeConstructor();
    // These links need both class objects. Object and Class are instances of Class, so both
    // inherit from Class.prototype, which in turn inherits from Object.prototype.
    objectClass->setProto(classClass->prototype());
    classClass->prototype()->setProto(objectClass->prototype());
    classClass->setProto(classClass->prototype());

    ScriptObject* global = ScriptObject::create(dM, objectClass->prototype());
    // Each chain receives one value fewer than its list has types. D lists M, OC, CC and CI, and
    // its slots 0 to 2 take the global object, Object and Class; the last type is that of the
    // chain's owner, for which no value is set here.
    A->setScope(gc, 0, global->toValue());
    B->setScope(gc, 0, global->toValue());
    B->setScope(gc, 1, objectClass->toValue());
    C->setScope(gc, 0, global->toValue());
    C->setScope(gc, 1, objectClass->toValue());
    D->setScope(gc, 0, global->toValue());
    D->setScope(gc, 1, objectClass->toValue());
    D->setScope(gc, 2, classClass->toValue());

    // Decides when builtin code runs. Normally the class initializers run at once and the main
    // script after the class table is installed. With eagerVerify both wait until the end, and
    // with verifyWithoutRunning alone neither runs here.
    bool early = !loader_.eagerVerify && !loader_.verifyWithoutRunning;
    auto runClassInitializers = [&] {
        for (auto [table, object] : {std::pair{dOC, objectClass}, std::pair{dCC, classClass}})
            if (MethodEnv* init = table->initEnv()) {
                // Element 0 is the receiver and is not counted, hence an argument count of 0.
                ScriptValue args[1] = {object->toValue()};
                init->invoke(0, args);
            }
    };
    if (early)
        runClassInitializers();

    auto* mainEnv = static_cast<ScriptEnv*>(dM->initEnv());
    if (!mainEnv) {
        mainEnv = ScriptEnv::create(M->initializer(), globalChain);
        dM->setInitEnv(mainEnv);
    }
    mainEnv->setGlobal(global);
    // Covers all but the last script, which has its environment already: with 3 scripts, 0 and 1.
    // Writing i + 1 on the left avoids an unsigned subtraction that would wrap for a count of 0.
    for (uint32_t i = 0; i + 1 < pool->scriptCount(); ++i)
        newScriptEnv(tl, abcEnv, pool->scriptAt(i));
    registerScriptEnvs(domainEnv, abcEnv);

    tl->setBuiltinClasses(BuiltinClassTable::create(gc, mainEnv, pool->classCount()));
    tl->setMainEnv(mainEnv);
    // The two classes made by hand are entered in the table, so lookups by number yield the same
    // objects that the scope chains hold.
    tl->builtinClasses()->setClass(kClassObject, objectClass);
    tl->builtinClasses()->setClass(kClassClass, classClass);

    auto runMain = [&] {
        ScriptValue args[1] = {global->toValue()};
        mainEnv->invoke(0, args);
    };
    if (early) {
        runMain();
        tl->builtinClasses()->lookupIfPresent(kClassError);
    } else if (loader_.eagerVerify) {
        runClassInitializers();
        runMain();
    }
    return tl;
}

ScriptEnv* ExecCore::newScriptEnv(Toplevel* toplevel, AbcEnvironment* abcEnv, Traits* script) {
    // The script's global object is an ordinary object, so its table builds on that of Object's
    // instances. The Toplevel must therefore have its Object class before scripts are prepared.
    DispatchTable* d = newDispatchTable(script, toplevel->objectInstanceTable(), toplevel);
    ScopeTypeList* types = script->declarationScope();
    if (!types) {
        // The script's own functions run with its global object as their
        // one outer scope.
        types = ScopeTypeList::create(gc(), script, nullptr, nullptr, 0, script, nullptr);
        script->setDeclarationScope(types);
    }
    ScopeChain* chain = ScopeChain::create(gc(), d, abcEnv, types, nullptr, publicNamespace());
    ScriptEnv* e = ScriptEnv::create(script->initializer(), chain);
    int32_t id = script->initializer()->methodId();
    // This slot is where scriptEnvOf later finds the environment by method number. The sign is
    // tested before the conversion to unsigned, and an environment already in the slot is kept.
    if (id >= 0 && uint32_t(id) < abcEnv->methodCount() && !abcEnv->methodEnv(uint32_t(id)))
        abcEnv->setMethodEnv(uint32_t(id), e);
    d->setInitEnv(e);
    return e;
}

// Creates and registers the environments but runs nothing; the caller receives the main script's
// environment and decides when to invoke it. The pool must have at least one script.
ScriptEnv* ExecCore::prepareScripts(Toplevel* toplevel, AbcEnvironment* abcEnv) {
    AbcPool* pool = abcEnv->pool();
    // The main (last) script first, then the others in pool order.
    ScriptEnv* main = newScriptEnv(toplevel, abcEnv, pool->scriptAt(pool->scriptCount() - 1));
    for (uint32_t i = 0; i + 1 < pool->scriptCount(); ++i)
        newScriptEnv(toplevel, abcEnv, pool->scriptAt(i));
    registerScriptEnvs(abcEnv->domainEnv(), abcEnv);
    return main;
}

ScriptEnv* ExecCore::handleActionBlock(aotInfoRecord* record, Toplevel* toplevel, ScriptDomain* domain,
                                       ScriptDomainEnv* domainEnv, const NativeMethodEntry* methods,
                                       uint32_t methodSlots, CodeContext* codeContext) {
    AbcPool* pool;
    {
        NativeInitializer ni(&loader_, record, methodSlots, 0);
        if (methods)
            ni.addMethods(methods);
        pool = ni.parse(domain, toplevel);
    }
    poolLoaded(pool);
    // prepareScripts uses scriptCount() - 1 as an index, so a block without scripts has to be
    // turned away here.
    if (!pool->scriptCount())
        toplevel->raiseVerifyError(kErrorNoEntryPoint);
    AbcEnvironment* abcEnv = AbcEnvironment::create(&loader_, pool, domainEnv, codeContext);
    return prepareScripts(toplevel, abcEnv);
}

void ExecCore::loadChildBlocks(Toplevel* toplevel, ScriptDomain* domain, ScriptDomainEnv* domainEnv) {
    // The pools as they stand now: loading adds pools to the core's list.
    std::vector<aotInfoRecord*> records;
    forEachLivePool(
        [](void* pool, void* context) {
            auto* p = static_cast<AbcPool*>(pool);
            if (p->record())
                static_cast<std::vector<aotInfoRecord*>*>(context)->push_back(p->record());
        },
        &records);
    AbcPool* builtin = builtinPool_;
    std::vector<aotInfoRecord*> pending;
    // The builtin block is not taken as a starting point, so its children are not walked.
    for (aotInfoRecord* r : records)
        if (!builtin || r != builtin->record())
            pending.push_back(r);
    // Depth first, children in order; an explicit stack keeps deep nesting
    // off the native stack.
    std::vector<std::pair<aotInfoRecord*, uint64_t>> stack;
    for (aotInfoRecord* r : pending) {
        // Each entry pairs a block with the index of its next child. If A has children B and C,
        // and B has a child D, the blocks are handled in the order B, D, C.
        stack.emplace_back(r, 0);
        while (!stack.empty()) {
            auto& [parent, next] = stack.back();
            if (!parent->children || next >= parent->childCount) {
                stack.pop_back();
                continue;
            }
            aotInfoRecord* child = parent->children[next++];
            // A child that already has a pool in this core was loaded before and is not loaded a
            // second time.
            if (!child || poolOfBlock(child, &loader_))
                continue;
            handleActionBlock(child, toplevel, domain, domainEnv);
            // This may move the stack's storage, which leaves parent and next dangling. next was
            // therefore advanced above, and neither is used again before the loop binds them anew.
            stack.emplace_back(child, 0);
        }
    }
}

void ExecCore::registerScriptEnvs(ScriptDomainEnv* domainEnv, AbcEnvironment* abcEnv) {
    if (!domainEnv)
        return;
    auto* registry = static_cast<ScriptEnvRegistry*>(domainEnv->scriptEnvs);
    if (!registry) {
        void* mem = gc()->alloc(sizeof(ScriptEnvRegistry), AllocFinalized | AllocExactTrace | AllocWithPointers);
        registry = ::new (mem) ScriptEnvRegistry(gc());
        // The domain environment may already have been visited by a running collection, so the new
        // registry is stored through the barrier; a plain store could leave it unmarked.
        writeBarrier(gc(), domainEnv, &domainEnv->scriptEnvs, registry);
    }
    // Registering the same environment again has no effect, which keeps the block searches from
    // visiting it twice.
    for (uint32_t i = 0; i < registry->envs.length(); ++i)
        if (registry->envs.get(i) == abcEnv)
            return;
    registry->envs.add(abcEnv);
}

MethodInfo* ExecCore::findDefiningScript(ScriptDomainEnv* domainEnv, const Multiname& name, AbcPool* pool) {
    // A block of the environment's own domain sees the domain's table of
    // public definitions along the chain (cached by the domain) and its own
    // private ones.
    if (pool && pool->domain() == domainEnv->domain()) {
        if (MethodInfo* m = findScriptDefinition(pool, name))
            return m;
        // The domain's table covers public definitions along the chain, so a miss is final for a
        // name without a private namespace. A private name may still belong to another block and
        // goes on to the scan, as does a lookup from another domain or without a pool.
        if (!hasPrivateNamespace(name))
            return nullptr;
    }
    return scanRegisteredBlocks(domainEnv, name);
}

ScriptEnv* ExecCore::scriptEnvOf(ScriptDomainEnv* domainEnv, MethodInfo* script) {
    ScriptEnvRegistry* own = registryOf(domainEnv);
    if (own)
        if (auto it = own->byScript.find(script); it != own->byScript.end())
            return it->second;
    // The environment of the block that holds the script: this domain's or
    // a base domain's. Found once, then kept in this environment's table.
    ScriptEnv* found = nullptr;
    for (uint32_t d = 0; d < domainEnv->depth() && !found; ++d) {
        ScriptEnvRegistry* registry = registryOf(domainEnv->chainAt(d));
        if (!registry)
            continue;
        for (uint32_t i = 0; i < registry->envs.length(); ++i) {
            auto* abc = static_cast<AbcEnvironment*>(registry->envs.get(i));
            // A negative method number becomes a very large unsigned value and fails the range
            // test, so it is not used as an index.
            if (abc->pool() == script->pool() && uint32_t(script->methodId()) < abc->methodCount()) {
                found = static_cast<ScriptEnv*>(abc->methodEnv(uint32_t(script->methodId())));
                break;
            }
        }
    }
    // Only hits are remembered. A miss is searched again next time, when the block that holds the
    // script may have been registered.
    if (found && own)
        own->byScript.emplace(script, found);
    return found;
}

ScriptEnv* ExecCore::findScriptEnv(ScriptDomainEnv* domainEnv, const Multiname& name, AbcPool* pool) {
    if (!domainEnv)
        return nullptr;
    // The marker for an ambiguous script is translated before scriptEnvOf, which would dereference
    // it.
    MethodInfo* script = findDefiningScript(domainEnv, name, pool);
    if (script == kAmbiguousScript)
        return kAmbiguousScriptEnv;
    return script ? scriptEnvOf(domainEnv, script) : nullptr;
}

ScriptEnv* ExecCore::findScriptEnvByName(ScriptDomainEnv* domainEnv, String* name) {
    if (!domainEnv || !name)
        return nullptr;
    MethodInfo* script = domainEnv->domain()->findScriptByName(name);
    return script ? scriptEnvOf(domainEnv, script) : nullptr;
}

ScriptEnv* ExecCore::findScriptEnvInBase(ScriptDomainEnv* domainEnv, const Multiname& name) {
    // A depth of 1 means the environment stands alone, with no base to search.
    if (!domainEnv || domainEnv->depth() < 2)
        return nullptr;
    // The parent's chain is this environment's base chain.
    ScriptDomainEnv* parent = domainEnv->chainAt(1);
    MethodInfo* script = findDefiningScript(parent, name, nullptr);
    if (script == kAmbiguousScript)
        return kAmbiguousScriptEnv;
    ScriptEnv* env = script ? scriptEnvOf(parent, script) : nullptr;
    // scriptEnvOf has stored the hit in the parent's table. Storing it here too lets later lookups
    // from this environment end at their first step.
    if (ScriptEnvRegistry* own = registryOf(domainEnv); env && own)
        own->byScript.emplace(script, env);
    return env;
}

// ---------------------------------------------------------------------------
// Host answers

void ExecCore::interrupt(Toplevel* toplevel, int32_t reason) {
    // Only termination produces an uncatchable error. For other reasons the last line throws a
    // ScriptTimeoutError without that flag, which a script can handle.
    if (reason == kInterruptTermination) {
        // No handler of the script may keep it running.
        ClassClosure* c = toplevel->builtinClasses() ? toplevel->builtinClasses()->lookupIfPresent(kClassError)
                                                      : nullptr;
        // A worker told to end unwinds with the worker's own error; a
        // script that outlived its timeout with the timeout's.
        ErrorId id = workerRecord() ? ErrorId(kErrorWorkerTerminated) : ErrorId(kErrorScriptTerminated);
        ScriptException* e =
            ScriptException::create(this, constructError(c, formatErrorMessage(id, intToString(15)), id.value()));
        // The flag must be set before the throw, because handlers are looked for as soon as the
        // exception is on its way.
        e->flags |= ScriptException::kUncatchable;
        throwException(e);
    }
    toplevel->throwErrorOf(kClassScriptTimeoutError, kErrorScriptTimeout, intToString(15));
}

void ExecCore::stackOverflow(Toplevel* toplevel) {
    // Making the error object runs its constructor, which checks the stack
    // too: it runs with headroom below the limit, and the limit is back in
    // place once the error unwinds.
    constexpr uintptr_t kHeadroomBytes = 64 * 1024;
    struct Restore {
        ExecCore* core;
        uintptr_t limit;
        ~Restore() { core->setStackLimit(limit); }
    } restore{this, realStackLimit()};
    // The stack grows towards lower addresses, so lowering the limit by 65536 bytes makes room.
    // restore has already saved the old limit; with the two steps swapped it would put back the
    // lowered one.
    setStackLimit(realStackLimit() - kHeadroomBytes);
    toplevel->raiseError(kErrorStackOverflow);
}

void ExecCore::sizeLimitError(Toplevel* toplevel) { toplevel->raiseMemoryError(kErrorOutOfMemory); }

void ExecCore::setVMDebugger(VMDebugger* debugger) {
    vmDebugger_ = debugger;
    setDebugger(debugger);
    if (!debugger)
        return;
    // Pools loaded before the debugger was attached are reported now, and those loaded later are
    // reported by poolLoaded. Passing null detaches the debugger and stops here.
    forEachLivePool([](void* pool, void* context) {
        static_cast<VMDebugger*>(context)->processAbc(static_cast<AbcPool*>(pool), nullptr);
    }, debugger);
}

void ExecCore::poolLoaded(AbcPool* pool) {
    if (vmDebugger_)
        vmDebugger_->processAbc(pool, nullptr);
}

ScriptValue ExecCore::callScriptFunction(ScriptValue function, int32_t argc, ScriptValue* argv) {
    // A value that is not an object yields undefined instead of raising an error.
    ScriptObject* f = asObject(function);
    return f ? f->call(argc, argv) : kUndefinedValue;
}

// ---------------------------------------------------------------------------
// Object layer

ScriptValue ExecCore::objectDefaultValue(ScriptValue object) { return objectOf(object)->defaultValue(); }
// objectOf is applied without a test here and in the methods that follow, so callers must pass
// object values. writeClassName, which also accepts other values, checks first.
String* ExecCore::objectToString(ScriptValue object) { return objectOf(object)->toString(); }

BuiltinType ExecCore::objectBuiltinType(ScriptValue object) {
    return BuiltinType(objectOf(object)->traits()->builtinType());
}

uint32_t ExecCore::objectTraitsFlags(ScriptValue object) { return objectOf(object)->traits()->flags(); }

bool ExecCore::objectIsSubtypeOf(ScriptValue object, Traits* t) {
    Traits* own = objectOf(object)->traits();
    return own == t || own->isSubtypeOf(t);
}

// The E4X answers come from the hooks; without them no such value exists,
// and the core's plain answers stand.
bool ExecCore::xmlListEquals(ScriptValue list, ScriptValue other) {
    return xmlHooks_ ? xmlHooks_->listEquals(list, other) : VMCore::xmlListEquals(list, other);
}
bool ExecCore::xmlDeepEquals(ScriptValue a, ScriptValue b) {
    return xmlHooks_ ? xmlHooks_->deepEquals(a, b) : VMCore::xmlDeepEquals(a, b);
}
uint32_t ExecCore::xmlNodeKind(ScriptValue xml) { return xmlHooks_ ? xmlHooks_->nodeKind(xml) : 0; }
bool ExecCore::xmlHasSimpleContent(ScriptValue xml) {
    return xmlHooks_ ? xmlHooks_->hasSimpleContent(xml) : VMCore::xmlHasSimpleContent(xml);
}
void* ExecCore::xmlNode(ScriptValue xml) { return xmlHooks_ ? xmlHooks_->node(xml) : VMCore::xmlNode(xml); }
String* ExecCore::xmlToXMLString(ScriptValue xml) {
    return xmlHooks_ ? xmlHooks_->toXMLString(xml) : VMCore::xmlToXMLString(xml);
}
String* ExecCore::escapeElementValue(ScriptValue v) {
    // XML values are written as markup and must not be escaped again; other values are turned into
    // text and escaped, with the space at their edges kept.
    if (isObjectOfBuiltinType(v, kBuiltinXML) || isObjectOfBuiltinType(v, kBuiltinXMLList))
        return xmlToXMLString(v);
    return escapeElementText(valueToString(v), EdgeSpace::Keep);
}
String* ExecCore::qnameUri(ScriptValue qname) { return xmlHooks_ ? xmlHooks_->qnameUri(qname) : nullptr; }
String* ExecCore::qnameLocalName(ScriptValue qname) {
    return xmlHooks_ ? xmlHooks_->qnameLocalName(qname) : nullptr;
}

// Null Traits stand for the untyped case, which writeTraitsName prints as an asterisk.
BuiltinType ExecCore::traitsBuiltinType(Traits* t) { return t ? BuiltinType(t->builtinType()) : kBuiltinAny; }

Traits* ExecCore::errorTraits() { return builtinTraits(kBuiltinError); }

ScriptValue ExecCore::constructError(void* errorClass, String* message, int32_t id) {
    // Without a class object, as early in the boot, the core's own error value is made instead of
    // running a script constructor.
    if (!errorClass)
        return VMCore::constructError(errorClass, message, id);
    auto* c = static_cast<ClassClosure*>(errorClass);
    // The class itself takes the receiver's place, so the count passed below is 2, for the message
    // and the number, although the array has 3 elements.
    ScriptValue args[3] = {c->toValue(), stringToValue(message), intToValue(id)};
    return c->construct(2, args);
}

void ExecCore::writeClassName(TextWriter& writer, ScriptValue object) {
    if (!isObjectValue(object)) {
        VMCore::writeClassName(writer, object);
        return;
    }
    objectOf(object)->traits()->printName(writer);
}

String* ExecCore::methodName(MethodInfo* method) { return method ? method->name() : nullptr; }

int32_t ExecCore::methodNumber(MethodInfo* method) {
    // A method without a number or a pool is reported as -1. Otherwise the pool's base is added to
    // its own number: base 100 and method 5 give 105.
    if (!method || method->methodId() < 0 || !method->pool())
        return -1;
    return method->pool()->methodNumberBase() + method->methodId();
}

uint32_t ExecCore::methodFlags(MethodInfo* method) { return method ? method->flags() : 0; }
uint32_t ExecCore::methodExtensionFlags(MethodInfo* method) { return method ? method->extFlags() : 0; }

void ExecCore::writeMethod(TextWriter& writer, MethodInfo* method) { VMCore::writeMethod(writer, method); }

void ExecCore::writeTraitsName(TextWriter& writer, Traits* t) {
    if (!t) {
        writer.writeCString("*");
        return;
    }
    t->printName(writer);
}

ExceptionHandlerTable* ExecCore::methodHandlers(MethodInfo* method) {
    return method ? method->exceptionHandlers() : nullptr;
}

}  // namespace tuvo
