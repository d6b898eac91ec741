// Implicit coercions the compiler checks: a literal of another type where a
// number, a String or a class is expected, and in strict mode any value of
// a type unrelated to the expected one (as the usual compilers refuse them).

#include "tools/as3c/CompilerContext.h"

namespace tuvo::as3c {

namespace {

bool isLiteral(const Expr* e) {
    return e->kind == EK::Number || e->kind == EK::String || e->kind == EK::True || e->kind == EK::False;
}

// Whether every class a type is made of is known (no loose-mode stand-in).
bool fullyKnown(ClassInfo* c) {
    for (int depth = 0; c && depth < 1000; depth++) {
        if (c->isVector)
            c = c->vectorOf;
        else if (c->phantom)
            return false;
        else if (c->base == c)
            return true;
        else
            c = c->base;
    }
    return true;
}

// Whether a value of type c is also one of type t: t is c, a base class of
// c, or an interface c implements.
bool derivesFrom(ClassInfo* c, ClassInfo* t) {
    std::vector<ClassInfo*> work{c};
    std::set<ClassInfo*> seen;
    while (!work.empty()) {
        ClassInfo* k = work.back();
        work.pop_back();
        if (!k || !seen.insert(k).second)
            continue;
        if (k == t)
            return true;
        work.push_back(k->base);
        work.insert(work.end(), k->interfaces.begin(), k->interfaces.end());
    }
    return false;
}

} // namespace

void Compiler::checkLiteralCoercion(ClassInfo* target, Expr* value) {
    if (!target || !value || target == tObject_ || target == tBoolean_ || target == tVoid_)
        return;
    ClassInfo* source = nullptr;
    switch (value->kind) {
    case EK::Number: source = value->isFloat ? tFloat_ : (value->isInteger ? tInt_ : tNumber_); break;
    case EK::String: source = tString_; break;
    case EK::True: case EK::False: source = tBoolean_; break;
    default: return;
    }
    bool numericTarget = target == tInt_ || target == tUint_ || target == tNumber_ || target == tFloat_;
    bool ok;
    if (numericTarget)
        ok = source != tString_ && source != tBoolean_;
    else
        ok = target == source;
    if (!ok)
        error(value->loc, "implicit coercion of a value of type " + source->name + " to an unrelated type " +
                              target->display);
}

// Strict mode: a value whose static type is unrelated to the expected one
// (a number or an object where a String is expected, a String where a
// number or a class is, a class where another class is) is refused; a
// literal is checkLiteralCoercion's. Numbers convert among themselves and
// from Boolean, anything converts to Boolean and Object, a class to its
// bases and interfaces; a base class to a subclass (a downcast) and an
// interface to a class that is not final are checked at run time. Values
// of the any type, Object, XML and XMLList are not checked.
void Compiler::checkImplicitCoercion(ClassInfo* target, Expr* value, const TypeInfo& have) {
    if (loose_ || !target || !value || isLiteral(value) || !have.cls || have.classObject || have.isNull ||
        have.voidCall)
        return;
    ClassInfo* source = have.cls;
    // A value made right there (new C(), a literal) is exactly of its class:
    // where a class that is not one of its own is expected, the run-time
    // coercion cannot pass. Targets that convert (numbers, String, XML)
    // are left to the rules below.
    auto converts = [&](ClassInfo* c) {
        return c == tInt_ || c == tUint_ || c == tNumber_ || c == tFloat_ || c == tString_ || c == tBoolean_ ||
               c == tXML_ || c == tXMLList_ || c == tObject_ || c == tVoid_;
    };
    if (have.exact && source != target && !converts(target) && fullyKnown(source) && fullyKnown(target) &&
        !derivesFrom(source, target)) {
        error(value->loc, "implicit coercion of a value of type " + source->display + " to an unrelated type " +
                              target->display);
        return;
    }
    if (source == target || target == tObject_ || target == tBoolean_ || target == tVoid_ || source == tObject_ ||
        source == tXML_ || source == tXMLList_ || source == tVoid_ || !fullyKnown(source) || !fullyKnown(target))
        return;
    auto numeric = [&](ClassInfo* c) { return c == tInt_ || c == tUint_ || c == tNumber_ || c == tFloat_; };
    if (numeric(target) && (numeric(source) || source == tBoolean_))
        return;
    if (derivesFrom(source, target) || derivesFrom(target, source))
        return;
    if ((target->isInterface && !source->isFinal) || (source->isInterface && !target->isFinal))
        return;
    error(value->loc, "implicit coercion of a value of type " + source->display + " to an unrelated type " +
                          target->display);
}

// The declared types of a source function's parameters (nullptr: any);
// empty when they cannot be read here.
Compiler::Callee Compiler::parameterTypes(FunctionNode* fn, UnitCtx* unit) {
    Callee out;
    out.fromSources = true;
    if (!fn || !unit)
        return out;
    for (const Param& p : fn->params)
        if (!p.rest)
            out.params.push_back(p.type && !p.type->any ? resolveTypeName(*unit, p.type, UnknownType::Silent) : nullptr);
    return out;
}

// The parameter types of a dependency block's function, as far as they name
// classes known here.
Compiler::Callee Compiler::parameterTypes(const Signature& s) {
    Callee out;
    if (!s.known)
        return out;
    for (const SignatureType& t : s.params) {
        auto it = t.vectorDepth == 0 && !t.key.empty() ? classByKey_.find(t.key) : classByKey_.end();
        out.params.push_back(it != classByKey_.end() ? it->second : nullptr);
    }
    return out;
}

// The arguments of a call against its callee's parameter types: in strict
// mode the static types of values, and the literals given to a function
// of the sources (a dependency's functions take literals as the VM
// converts them: isNaN("12")).
void Compiler::checkArguments(const Callee& callee, const std::vector<Expr*>& args,
                              const std::vector<TypeInfo>& types) {
    for (size_t i = 0; i < callee.params.size() && i < args.size() && i < types.size(); i++) {
        if (callee.fromSources)
            checkLiteralCoercion(callee.params[i], args[i]);
        checkImplicitCoercion(callee.params[i], args[i], types[i]);
    }
}

} // namespace tuvo::as3c
