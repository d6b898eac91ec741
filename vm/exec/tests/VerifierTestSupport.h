// Fixtures for verifier tests: a builtin block with the types the verifier
// names (the null and void types made beside it as the core's bootstrap
// makes them), and helpers that load a block and verify its methods.
#pragma once

#include <string>
#include <vector>

#include "bytecode/OpcodeTable.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/BytecodeVerifier.h"
#include "vm/exec/EagerVerification.h"
#include "vm/exec/InstructionSink.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/tests/LoaderTestSupport.h"

namespace tuvo::test {

// Records what the verifier hands on: mnemonic and result type name.
class RecordingSink final : public InstructionSink {
public:
    RecordingSink() : InstructionSink(nullptr) {}
    void emitOp(const VerifierFrame&, const uint8_t*, uint8_t op, Traits* t) override { add(op, t); }
    void emitOpU(const VerifierFrame&, const uint8_t*, uint8_t op, uint32_t, Traits* t) override { add(op, t); }
    void emitOpUU(const VerifierFrame&, const uint8_t*, uint8_t op, uint32_t, uint32_t, Traits* t) override {
        add(op, t);
    }
    void emitCall(const VerifierFrame&, const uint8_t*, uint8_t op, MethodInfo*, uint32_t, uint32_t,
                  Traits* t) override {
        add(op, t);
    }
    void emitDropUnder(const VerifierFrame&, const uint8_t*, uint32_t) override { ops += "dropunder "; }
    void emitNullCheck(const VerifierFrame&, int32_t) override {}
    void emitCoerce(const VerifierFrame&, int32_t, Traits*) override {}
    void emitToNumeric(const VerifierFrame&, int32_t) override { ops += "tonumeric "; }
    void emitToFloat4(const VerifierFrame&, int32_t) override {}
    void beginMethod(const VerifierFrame&, const uint8_t*, BytecodeVerifier*) override { ops.clear(); }
    void endMethod(const VerifierFrame&) override {}
    void beginBlock(const VerifierFrame&) override {}
    void afterInstruction(const VerifierFrame&, const uint8_t*, uint8_t) override {}
    void beforeInstruction(const VerifierFrame&, const uint8_t*) override {}
    void finish() override { finished = true; }

    void add(uint8_t op, Traits* t) {
        ops += kOpcodeTableFloat[op].name;
        if (t)
            ops += ":" + utf8(t->name());
        ops += " ";
    }
    std::string ops;
    bool finished = false;
};

// Verifies eagerly everything reachable from env's scripts (a loaded
// block's own pool): the methods that failed, one "index name" a line (""
// when none did); verified counts the bodies verified. Bodies the pass does
// not reach (classes the core makes itself) are verified on first call.
inline std::string failedBodies(LoaderCore* loader, Toplevel* toplevel, AbcEnvironment* env, uint32_t& verified) {
    loader->eagerVerify = true;
    VerificationQueue queue(loader);
    queue.poolPrepared(toplevel, env);
    std::string failed;
    verified = 0;
    AbcPool* pool = env->pool();
    for (uint32_t i = 0; i < pool->methodCount(); ++i) {
        MethodInfo* m = pool->methodAt(i);
        if (m->flags() & kMethodVerifyFailed)
            failed += std::to_string(i) + " " + utf8(m->name()) + "\n";
        else if (m->body() && (m->flags() & kMethodVerified))
            ++verified;
    }
    return failed;
}

// Gives the block's last method (a script initializer just added) a body.
inline void addBody(BlockBuilder& b, std::vector<uint8_t> code, uint32_t maxStack, uint32_t locals, uint32_t scopes,
                    std::vector<abc::ExceptionInfo> handlers = {}) {
    abc::MethodBody body;
    body.method = uint32_t(b.f.methods.size() - 1);
    body.maxStack = maxStack;
    body.localCount = locals;
    body.initScopeDepth = 0;
    body.maxScopeDepth = scopes;
    body.code = std::move(code);
    body.exceptions = std::move(handlers);
    b.f.bodies.push_back(body);
}

// The attribute name @name in the public namespace.
inline uint32_t attributeName(BlockBuilder& b, const std::string& name) {
    abc::Multiname attr;
    attr.kind = abc::MN_QNameA;
    attr.ns = b.publicNs;
    attr.name = b.str(name);
    b.f.multinames.push_back(attr);
    return uint32_t(b.f.multinames.size() - 1);
}

// Object, Class, Function, the numeric and text types, Array, Error and
// some subclasses, Math, RegExp, Date, XML, XMLList, QName, and Vector with
// its specialisations, every method with a trivial body; then the null and
// void types beside them, as the core's bootstrap makes them. Null when a
// type the verifier names is missing.
inline AbcPool* loadVerifierBuiltinBlock(LoaderTestCore* core, ScriptDomain* domain, LoadedBlock& lb,
                                         Toplevel* toplevel) {
    BlockBuilder b;
    uint32_t object = b.qname("Object");
    std::vector<abc::Trait> exports;
    exports.push_back(BlockBuilder::classTrait(object, b.cls("Object", 0)));
    for (const char* n : {"Class", "Function", "Array", "Error", "Math", "RegExp", "Date", "XML", "XMLList", "QName"})
        exports.push_back(BlockBuilder::classTrait(b.qname(n), b.cls(n, object)));
    for (const char* n : {"TypeError", "RangeError", "ReferenceError", "ArgumentError", "VerifyError"})
        exports.push_back(BlockBuilder::classTrait(b.qname(n), b.cls(n, b.qname("Error"))));
    for (const char* n : {"Number", "int", "uint", "Boolean", "String", "Namespace", "float"})
        exports.push_back(BlockBuilder::classTrait(b.qname(n), b.cls(n, object, abc::IF_Final | abc::IF_Sealed)));
    uint32_t vec = b.ns(abc::NS_Package, "__AS3__.vec");
    for (const char* n : {"Vector", "Vector$object", "Vector$int", "Vector$uint", "Vector$double"}) {
        uint32_t c = b.cls(n, object);
        b.f.instances[c].name = b.qname(n, vec);
        exports.push_back(BlockBuilder::classTrait(b.qname(n, vec), c));
    }
    b.script(exports);
    for (uint32_t m = 0; m < b.f.methods.size(); ++m)
        b.body(m);
    lb.bytes = b.bytes();
    AbcPool* pool = parseLoadedBlock(core, lb, uint32_t(b.f.methods.size()), /*nativeSlots=*/true, domain, toplevel);
    static const struct {
        const char* name;
        uint32_t type;
    } kMore[] = {
        {"Math", kBuiltinMath}, {"Vector", kBuiltinVector}, {"Vector$object", kBuiltinVectorObject},
        {"Vector$int", kBuiltinVectorInt}, {"Vector$uint", kBuiltinVectorUint},
        {"Vector$double", kBuiltinVectorDouble}, {"Date", kBuiltinDate}, {"RegExp", kBuiltinRegExp},
        {"XML", kBuiltinXML}, {"XMLList", kBuiltinXMLList}, {"QName", kBuiltinQName},
    };
    for (const auto& e : kMore) {
        Traits* t = findPoolTraitsByName(pool, core->text(e.name));
        if (!t)
            return nullptr;
        t->setBuiltinType(uint8_t(e.type));
        core->setBuiltinTraits(e.type, t);
    }
    for (auto [name, type] : {std::pair{"null", kBuiltinNull}, std::pair{"void", kBuiltinVoid}}) {
        Traits* t = Traits::create(core, pool, nullptr, 0, 0, nullptr, kTraitsSingleton);
        t->setName(core->text(name), core->publicNamespace(0));
        t->setFlags(kTraitsFinal);
        t->setBuiltinType(uint8_t(type));
        core->setBuiltinTraits(type, t);
        registerDomainTraits(pool, t->name(), t->ns(), t);
    }
    return pool;
}

class VerifierTest : public LoaderTest {
protected:
    // The builtin block of verifier tests (loadVerifierBuiltinBlock).
    void loadVerifierBuiltins() {
        builtinBlock = std::make_unique<LoadedBlock>();
        builtinPool = loadVerifierBuiltinBlock(core.get(), domain, *builtinBlock, toplevel());
        ASSERT_NE(builtinPool, nullptr);
    }

    // Loads a block in a fresh domain below the builtins.
    AbcPool* loadProgram(const std::vector<uint8_t>& bytes, LoadedBlock& lb) {
        lb.bytes = bytes;
        abc::AbcFile f = abc::readAbc(bytes);
        return loadBytes(lb, uint32_t(f.methods.size()), false, freshDomain());
    }

    AbcEnvironment* environmentOf(AbcPool* pool) {
        ScriptDomainEnv* denv = ScriptDomainEnv::create(core.get(), pool->domain(), nullptr);
        return AbcEnvironment::create(core.get(), pool, denv, nullptr, AbcEnvironment::Scripts::Optional);
    }

    // What the verifier hands on for method (its scope must be known).
    std::string emittedFor(MethodInfo* m) {
        m->resolveSignature(toplevel());
        RecordingSink sink;
        BytecodeVerifier verifier(m, m->shape(), toplevel(), nullptr);
        ScriptError e;
        if (int32_t id = errorOf([&] { verifier.runVerifier(&sink); }, &e))
            return sink.ops + "error " + std::to_string(id) + " " + e.a1 + " " + e.a2;
        return sink.ops;
    }

    // The error id verifying method raises, or 0.
    int32_t verifyError(MethodInfo* m, ScriptError* out = nullptr) {
        return errorOf([&] { verifyMethod(m, toplevel(), nullptr, nullptr); }, out);
    }
};

}  // namespace tuvo::test
