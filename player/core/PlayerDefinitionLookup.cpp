// Definitions by name in a domain: the lookup behind getDefinitionByName,
// the application domain's getDefinition and hasDefinition, and the
// binding of symbol classes. Names are "a.b.C", "a.b::C" or "C";
// "Vector.<T>" (also qualified, and nested) applies the Vector class to
// the resolved parameter.
#include "BuiltinClassNumbers.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/Traits.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/ScriptObject.h"

namespace tuvo {

namespace {

// Where "Vector.<" opens a parameterized name: the name is longer than 9
// characters, ends in ">" and holds it. -1 otherwise.
int32_t vectorPrefixAt(String* name) {
    int32_t n = name->length();
    if (n <= 9 || name->charAt(n - 1) != '>')
        return -1;
    return name->indexOfLatin1("Vector.<", 8, 0, n);
}

}  // namespace

Multiname PlayerTopScope::parseQualifiedName(String* name) {
    ExecCore* c = core();
    int32_t n = name->length();
    int32_t at = -1;
    int32_t skip = 0;
    for (int32_t i = n - 2; i >= 0 && at < 0; --i)
        if (name->charAt(i) == ':' && name->charAt(i + 1) == ':') {
            at = i;
            skip = 2;
        }
    if (at < 0) {
        for (int32_t i = n - 1; i >= 0 && at < 0; --i)
            if (name->charAt(i) == '.') {
                at = i;
                skip = 1;
            }
    }
    String* uri = at < 0 ? playerString(c, kPlayerStrEmpty) : c->internSubstring(name, 0, at);
    String* local = at < 0 ? c->internString(name) : c->internSubstring(name, at + skip, n);
    // The newest API version sees every published definition.
    Namespace* ns = c->internNamespace(
        Namespace::create(c->gc(), kUndefinedValue, uri, kNamespacePublic, VMCore::kApiCount - 1));
    return Multiname(ns, local);
}

ScriptObject* PlayerTopScope::findDefinitionScript(const Multiname& name, ScriptDomainEnv* domainEnv) {
    if (!domainEnv)
        return nullptr;
    ScriptEnv* script = core()->findScriptEnv(domainEnv, name);
    if (script == ExecCore::kAmbiguousScriptEnv)
        raiseReferenceError(kErrorAmbiguousBinding, name);
    if (!script)
        raiseReferenceError(kErrorUndefinedVariable, name);
    if (ScriptObject* global = script->global())
        return global;
    // Runs the script's initializer now; a throw leaves it uninitialized, so
    // a later lookup runs it again.
    return script->initGlobal();
}

ScriptValue PlayerTopScope::resolveDefinition(ScriptDomainEnv* domainEnv, String* name) {
    return resolveDefinitionAt(domainEnv, name, 0);
}

ScriptValue PlayerTopScope::resolveDefinitionAt(ScriptDomainEnv* domainEnv, String* name, int32_t depth) {
    if (!name)
        raiseNullArgumentError("name");
    ExecCore* c = core();
    int32_t a = vectorPrefixAt(name);
    if (a >= 0) {
        // Nested parameter names resolve recursively, to a bounded depth.
        if (depth >= kMaxDefinitionNesting)
            raiseReferenceErrorNamed(kErrorUndefinedVariable, name);
        ScriptValue args[2];
        args[0] = a == 0 ? builtinClass(kClassVector)->toValue()
                         : resolveDefinitionAt(domainEnv, name->substring(c, 0, a + 6), depth + 1);
        args[1] = resolveDefinitionAt(domainEnv, name->substring(c, a + 8, name->length() - 1), depth + 1);
        return applyTypeOf(this, 1, args);
    }
    Multiname qname = parseQualifiedName(name);
    ScriptObject* global = findDefinitionScript(qname, domainEnv);
    if (!global)
        throwErrorOf(kClassReferenceError, kErrorDefinitionNotFound, name);
    return getProperty(global->toValue(), qname, global->dispatchTable());
}

ScriptValue PlayerTopScope::getDefinitionByName(String* name) {
    ScriptDomainEnv* env = PlayerCodeContext::fromCodeContext(core()->currentCodeContext())
                               ? callerDomainEnv()
                               : nullptr;
    if (!env)
        return kNullObject;
    return resolveDefinition(env, name);
}

ClassClosure* PlayerTopScope::getClassByNameInDomain(ScriptDomainEnv* domainEnv, String* name) {
    ScriptValue value = resolveDefinition(domainEnv, name);
    // Functions are closures too: only an object of Class's type is a class.
    ScriptObject* o = isObjectValue(value) ? static_cast<ScriptObject*>(valuePointer(value)) : nullptr;
    ClassClosure* cls = o ? o->asClassClosure() : nullptr;
    if (!cls || !o->traits()->isSubtypeOf(builtinClass(kClassClass)->instanceTraits()))
        raiseReferenceError(kErrorClassNotFound, parseQualifiedName(name));
    return cls;
}

bool PlayerTopScope::hasDefinition(ScriptDomainEnv* domainEnv, String* name) {
    if (!name)
        return false;
    CatchFrame frame(core());
    try {
        return hasDefinitionAt(domainEnv, name, 0);
    } catch (ScriptThrow& t) {
        frame.beginCatch(t);
        return false;
    }
}

bool PlayerTopScope::hasDefinitionAt(ScriptDomainEnv* domainEnv, String* name, int32_t depth) {
    if (depth >= kMaxDefinitionNesting)
        return false;
    ExecCore* c = core();
    int32_t a = vectorPrefixAt(name);
    if (a >= 0) {
        if (a > 0 && !hasDefinitionAt(domainEnv, name->substring(c, 0, a + 6), depth + 1))
            return false;
        return hasDefinitionAt(domainEnv, name->substring(c, a + 8, name->length() - 1), depth + 1);
    }
    return findDefinitionScript(parseQualifiedName(name), domainEnv) != nullptr;
}

}  // namespace tuvo
