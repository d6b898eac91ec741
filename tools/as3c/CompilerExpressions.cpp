// Expressions: operators, calls and construction, literals (array, object,
// XML, Vector, function) and conversions to the static types expected.

#include "tools/as3c/CompilerContext.h"

namespace tuvo::as3c {

// Text of a numeric key in an object literal. Whole values below 1e21 are written out in full
// digits, so the key 0x10 becomes "16" and no exponent appears.
static std::string numberKey(double d) {
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d < 0 ? "-Infinity" : "Infinity";
    if (d == std::floor(d) && std::fabs(d) < 1e21) {
        char buf[32];
        snprintf(buf, sizeof buf, "%.0f", d);
        return buf;
    }
    char buf[40];
    // Looks for the fewest digits that read back as the same double. For 1.5, one digit gives "2",
    // which is not equal, and two give "1.5", which ends the loop. Seventeen significant digits
    // are enough for any finite double, so the last round succeeds at the latest.
    for (int prec = 1; prec <= 17; prec++) {
        snprintf(buf, sizeof buf, "%.*g", prec, d);
        if (strtod(buf, nullptr) == d)
            break;
    }
    return buf;
}

// Converts the value on top of the stack to the target type. A null target stands for an untyped
// place and emits nothing, as does a value already known to be an instance of the target. A class
// object is not such an instance, even when its TypeInfo names the same class, hence the
// classObject test. The String case uses coerce_s, which keeps null as null, while a call
// String(x) in genCall uses convert_s, which turns null into the text "null".
void Compiler::coerceTo(ClassInfo* target, const TypeInfo& have) {
    if (!target || (have.cls == target && !have.classObject))
        return;
    Emitter& em = fn_->em;
    if (target == tInt_) em.op(OP_convert_i);
    else if (target == tUint_) em.op(OP_convert_u);
    else if (target == tNumber_) em.op(OP_convert_d);
    else if (target == tBoolean_) em.op(OP_convert_b);
    else if (target == tString_) em.op(OP_coerce_s);
    else if (target == tFloat_) em.op(OP_convert_f);
    else if (target == tVoid_ || target == tObject_) return;
    else em.opU(OP_coerce, typeMultiname(target));
}

// A String-typed value can still be null, and null + 1 is 1: only a string
// that is surely there makes `+` a concatenation whose result is a String.
bool Compiler::isStringValue(const TypeInfo& t) const {
    return t.cls == tString_ && !t.classObject && t.nonNull;
}

TypeInfo Compiler::stringValue() const {
    TypeInfo t{tString_};
    t.nonNull = true;
    return t;
}

// Picks the shortest push instruction that holds the literal, and with it the static type. Integer
// forms go from byte to short, int pool and uint pool: 100 is a pushbyte, 200 a pushshort, 70000 a
// pushint, all typed int, while 3000000000 is a pushuint typed uint. Larger integers and the
// Double form end up as Number.
TypeInfo Compiler::genNumber(double v, NumberForm form) {
    const bool isInteger = form == NumberForm::Integer, isFloat = form == NumberForm::Float;
    Emitter& em = fn_->em;
    if (isFloat) {
        usesFloat_ = true;
        em.opU(OP_pushfloat, b_.floatConst(float(v)));
        return TypeInfo{tFloat_};
    }
    if (isInteger && v >= -128 && v <= 127 && !(v == 0 && std::signbit(v))) {
        em.pushByte(int8_t(v));
        return TypeInfo{tInt_};
    }
    if (isInteger && v >= -32768 && v <= 32767 && !(v == 0 && std::signbit(v))) {
        // The operand is unsigned, so a negative short is cut to its low 16 bits: -200 is written
        // as 0xFF38, and the instruction extends the sign again when it runs.
        em.opU(OP_pushshort, uint32_t(int32_t(v)) & 0xFFFF);
        return TypeInfo{tInt_};
    }
    if (isInteger && v >= -2147483648.0 && v <= 2147483647.0) {
        em.opU(OP_pushint, b_.intConst(int32_t(v)));
        return TypeInfo{tInt_};
    }
    if (isInteger && v >= 0 && v <= 4294967295.0) {
        em.opU(OP_pushuint, b_.uintConst(uint32_t(v)));
        return TypeInfo{tUint_};
    }
    if (std::isnan(v)) {
        em.op(OP_pushnan);
        return TypeInfo{tNumber_};
    }
    em.opU(OP_pushdouble, b_.doubleConst(v));
    return TypeInfo{tNumber_};
}

// Reads a name and leaves its value on the stack. resolveName decides where the name lives, and
// its Ref selects the instruction: a register, a slot of an object held in a register, a property
// of this, or a lookup through the scope chain.
TypeInfo Compiler::genIdent(Expr* e) {
    Emitter& em = fn_->em;
    if (runtimeQualifier(e)) {
        uint32_t t = pushRuntimeNamespace(e);
        uint32_t mn = b_.rtqname(e->str, nameKindOf(e->attr));
        // Both instructions take the namespace from the stack as part of the name: findpropstrict
        // consumes it and leaves the object, then getproperty wants it again above that object.
        // Keeping it in a temporary means that its expression is evaluated once.
        em.getLocal(t);
        em.opU(OP_findpropstrict, mn);
        em.getLocal(t);
        em.opU(OP_getproperty, mn);
        freeTemp(t);
        return TypeInfo{};
    }
    Ref r;
    TypeInfo t = resolveName(e, &r);
    // The constants have no storage to read, so they are pushed directly and must be dealt with
    // before the switch on the kind: 1 is undefined, 2 is NaN and 3 is Infinity.
    if (r.constant == 1) {
        em.op(OP_pushundefined);
        return TypeInfo{};
    }
    if (r.constant == 2) {
        em.op(OP_pushnan);
        return TypeInfo{tNumber_};
    }
    if (r.constant == 3)
        return genNumber(INFINITY, NumberForm::Double);
    switch (r.kind) {
    case Ref::Register:
        em.getLocal(r.reg);
        return t;
    case Ref::Slot:
        em.getLocal(r.reg);
        em.opU(OP_getslot, r.slot);
        return t;
    case Ref::Property:
        em.op(OP_getlocal0);
        em.opU(OP_getproperty, r.mn);
        return t;
    default:
        em.opU(OP_getlex, r.mn);
        return t;
    }
}

// Reads a property in one of its written forms. Index and super accesses go through the same
// lvalue, getRef and releaseRef steps that assignments use, so reading and writing such a place
// agree on how it is addressed.
TypeInfo Compiler::genMember(Expr* e) {
    Emitter& em = fn_->em;
    switch (e->kind) {
    case EK::Member: {
        TypeInfo ot = genExpr(e->a);
        bool rn, rns;
        ClassInfo* mt;
        Member* m;
        uint32_t mn = nameMultiname(e, rn, rns, ot, &mt, &m);
        em.opU(OP_getproperty, mn);
        // A method that is read without being called gives a function object. Its declared type is
        // what a call would return, as genCall uses it, so it must not be reported as the type of
        // this value.
        if (m && m->kind == Member::Method)
            return TypeInfo{tFunction_};
        return TypeInfo{mt};
    }
    case EK::Index: {
        Ref r = lvalue(e);
        TypeInfo t = getRef(r);
        releaseRef(r);
        return t;
    }
    case EK::Descendants: {
        TypeInfo ot = genExpr(e->a);
        bool rn, rns;
        ClassInfo* mt;
        Member* m;
        uint32_t mn;
        // Descendants are searched for in the whole tree below the object, so the static type of
        // the object says nothing about them, and an empty TypeInfo is passed for the name lookup.
        if (e->b || e->anyName || e->attr)
            mn = nameMultiname(e, rn, rns, TypeInfo{}, &mt, &m);
        else {
            mn = b_.multiname(e->str, openSet());
            rns = false;
        }
        (void)ot;
        em.opU(OP_getdescendants, mn);
        return TypeInfo{tXMLList_};
    }
    case EK::SuperMember: {
        Ref r = lvalue(e);
        TypeInfo t = getRef(r);
        releaseRef(r);
        return t;
    }
    case EK::QualifiedRuntime: {
        // ns::[name]: looked up on the scope chain at run time.
        uint32_t mn = b_.multinameL(openSet(), nameKindOf(e->attr));
        NsVal ns;
        if (e->a && e->a->kind == EK::Ident && resolveNamespaceAttr(*fn_->unit, fn_->cls, e->a->str, ns))
            mn = b_.multinameL(b_.nsSet({ns}));
        // The name expression may have side effects, yet both the scope search and the read need
        // its value. It is evaluated once into a temporary and pushed twice.
        genExpr(e->b);
        uint32_t t = temp();
        em.setLocal(t);
        em.getLocal(t);
        em.opU(OP_findpropstrict, mn);
        em.getLocal(t);
        em.opU(OP_getproperty, mn);
        freeTemp(t);
        return TypeInfo{};
    }
    default:
        return genExpr(e);
    }
}

// The last test on t.cls matters when one of the four builtin classes is null: an untyped value,
// whose class is null too, would otherwise compare equal to it and count as a number.
static bool isNumeric(const TypeInfo& t, ClassInfo* i, ClassInfo* u, ClassInfo* n, ClassInfo* f) {
    return !t.classObject && (t.cls == i || t.cls == u || t.cls == n || t.cls == f) && t.cls;
}

// Emits code for an expression and returns what is known of its static type. With ValueUse::Wanted
// exactly one value is left on the stack, with Discarded none. Cases that return directly must
// keep this rule themselves; those that break from the switch leave one value, which the common
// end pops if it is not wanted. An empty TypeInfo means that the type is unknown.
TypeInfo Compiler::genExpr(Expr* e, ValueUse use) {
    const bool wantValue = use == ValueUse::Wanted;
    Emitter& em = fn_->em;
    TypeInfo t;
    // This has to come before the switch, which reads the kind of the node only after the call.
    if (e->kind == EK::Member)
        qualifyPackagePath(e);
    switch (e->kind) {
    case EK::Call:
        return genCall(e, use);
    case EK::Assign:
        return genAssign(e, use);
    case EK::PreInc:
    case EK::PostInc:
        return genIncDec(e, use);
    case EK::Comma:
        // All operands but the last run for their effects alone. The last one takes over the
        // caller's use, so a discarded comma expression leaves nothing behind.
        for (size_t i = 0; i + 1 < e->list.size(); i++)
            genExpr(e->list[i], ValueUse::Discarded);
        return genExpr(e->list.back(), use);
    case EK::SuperCall: {
        if (fn_->role != FnRole::Constructor || fn_->parent) {
            error(e->loc, "super() can only be called in a constructor");
        }
        // The argument count is checked against the constructor's source when the base class has
        // any, otherwise against the arity recorded for an external class. In both cases the code
        // is still emitted afterwards.
        if (fn_->cls && fn_->cls->base) {
            if (FunctionNode* ctor = constructorOf(fn_->cls->base))
                checkArgCount(ctor, uint32_t(e->list.size()), e->loc);
            else if (fn_->cls->base->external)
                checkArity(fn_->cls->base->ctorArity, fn_->cls->base->name, uint32_t(e->list.size()), e->loc);
        }
        em.op(OP_getlocal0);
        for (Expr* a : e->list)
            genExpr(a);
        em.opU(OP_constructsuper, uint32_t(e->list.size()));
        // constructsuper leaves nothing on the stack, so a caller that wants a value is given
        // undefined to keep the stack balanced.
        if (wantValue)
            em.op(OP_pushundefined);
        return TypeInfo{};
    }
    case EK::Number:
        t = genNumber(e->number, numberFormOf(e));
        break;
    case EK::String:
        em.opU(OP_pushstring, b_.str(e->str));
        t.cls = tString_;
        t.nonNull = true;
        break;
    case EK::True:
        em.op(OP_pushtrue);
        t.cls = tBoolean_;
        break;
    case EK::False:
        em.op(OP_pushfalse);
        t.cls = tBoolean_;
        break;
    case EK::Null:
        em.op(OP_pushnull);
        t.isNull = true;
        break;
    case EK::Undefined:
        em.op(OP_pushundefined);
        break;
    case EK::This:
        // Only code directly in a class has a known this: the class object in the class
        // initializer and in static methods, an instance in other methods and constructors. A
        // nested function gets its receiver from each call, so its this stays untyped.
        if (fn_->role == FnRole::ClassInit && !fn_->parent)
            t = TypeInfo::classObjectOf(fn_->cls);
        else if (!fn_->parent && fn_->cls && (fn_->role == FnRole::Method || fn_->role == FnRole::Constructor))
            t = fn_->isStatic ? TypeInfo::classObjectOf(fn_->cls) : TypeInfo{fn_->cls};
        em.op(OP_getlocal0);
        break;
    case EK::RegExp: {
        uint32_t mn = b_.qname(pkgNs(""), "RegExp");
        em.opU(OP_findpropstrict, mn);
        em.opU(OP_pushstring, b_.str(e->str));
        em.opU(OP_pushstring, b_.str(e->flags));
        em.opUU(OP_constructprop, mn, 2);
        t.cls = tRegExp_;
        t.exact = true;
        break;
    }
    case EK::Array:
        // A hole in the literal is a null entry and still takes up an index: [1,,2] pushes 1,
        // undefined and 2 and makes an array of length 3.
        for (Expr* x : e->list) {
            if (x)
                genExpr(x);
            else
                em.op(OP_pushundefined);
        }
        em.opU(OP_newarray, uint32_t(e->list.size()));
        t.cls = tArray_;
        t.exact = true;
        break;
    case EK::Object:
        // The list alternates key and value, so newobject gets half its size as the number of
        // pairs. Keys are pushed as strings: {1.5: a} stores a under "1.5".
        for (size_t i = 0; i + 1 < e->list.size(); i += 2) {
            Expr* k = e->list[i];
            std::string key = k->kind == EK::Number ? numberKey(k->number) : k->str;
            em.opU(OP_pushstring, b_.str(key));
            genExpr(e->list[i + 1]);
        }
        em.opU(OP_newobject, uint32_t(e->list.size() / 2));
        t.cls = tObject_;
        t.exact = true;
        break;
    case EK::Function:
        t = genFunctionExpr(e);
        break;
    case EK::Ident:
        t = genIdent(e);
        break;
    case EK::Member:
    case EK::Index:
    case EK::Descendants:
    case EK::SuperMember:
    case EK::QualifiedRuntime:
        t = genMember(e);
        break;
    case EK::Filter:
        t = genFilter(e);
        break;
    case EK::New:
        t = genNew(e);
        break;
    case EK::Unary:
        t = genUnary(e);
        break;
    case EK::Binary:
        t = genBinary(e);
        break;
    case EK::Logical:
        t = genLogical(e);
        break;
    case EK::Conditional: {
        Emitter::Label elseL = em.newLabel(), end = em.newLabel();
        genCondJump(e->a, JumpWhen::False, elseL);
        TypeInfo t1 = genExpr(e->b);
        em.branch(OP_jump, end);
        em.place(elseL);
        TypeInfo t2 = genExpr(e->c);
        em.place(end);
        // The result has a static type only if both branches agree on the class and on whether it
        // is an instance or the class object. In c ? 1 : "a" it stays unknown.
        if (t1.cls == t2.cls && t1.classObject == t2.classObject)
            t = t1;
        break;
    }
    case EK::Xml:
        t = genXml(e);
        break;
    case EK::VectorLit:
    case EK::TypeApply:
        t = genVectorExpr(e);
        break;
    }
    if (!wantValue)
        em.op(OP_pop);
    return t;
}

// Finds the constructor in the class's source: the plain, non-static function with the name of the
// class. Null means that nothing is known from source, because the class has none or is an
// interface; genNew and super() then turn to the recorded arity of external classes.
FunctionNode* Compiler::constructorOf(ClassInfo* c) {
    if (!c || !c->node || c->isInterface)
        return nullptr;
    for (Stmt* s : c->node->members)
        if (s->kind == SK::Function && s->fn->name == c->name && s->fn->accessor == FnKind::Normal &&
            !(s->attrs && s->attrs->isStatic))
            return s->fn;
    // The default constructor takes nothing.
    static FunctionNode none;
    // One static node serves all classes without a written constructor and is renamed on each such
    // call. Use the result for the check at hand and do not keep it.
    none.name = c->name;
    return &none;
}

// Turns a parameter list into an arity. For function f(a, b = 1) that is one required argument and
// at most two; with a ...rest parameter the limit is lifted, while the rest parameter itself is
// not counted. A function that uses the arguments object may also take more than it declares.
void Compiler::checkArgCount(FunctionNode* fnode, uint32_t argc, const SourceLoc& loc) {
    Arity a;
    a.known = true;
    for (const Param& p : fnode->params) {
        if (p.rest) {
            a.extra = true;
            continue;
        }
        a.max++;
        if (!p.init)
            a.required++;
    }
    a.extra |= fnode->usesArguments;
    checkArity(a, fnode->name, argc, loc);
}

// A literal number, string or Boolean stored where its type can never be
// converted implicitly: the strict-mode error of the language. Only literals
// are judged, so no valid program is refused.
void Compiler::checkArity(const Arity& a, const std::string& name, uint32_t argc, const SourceLoc& loc) {
    if (!a.known)
        return;
    if (argc < a.required || (!a.extra && argc > a.max)) {
        // The wording follows the limits: "2" when required and maximum are equal, "1 to 2" with
        // an optional parameter, and "at least 1" whenever extra arguments are allowed, which
        // replaces the other two.
        std::string expected = a.required == a.max ? std::to_string(a.required)
                                                   : std::to_string(a.required) + " to " + std::to_string(a.max);
        if (a.extra)
            expected = "at least " + std::to_string(a.required);
        error(loc, "wrong number of arguments to " + name + ": expected " + expected + ", got " + std::to_string(argc));
    }
}

// The class object of a type: a Vector type is applied at run time
// (getlex Vector, its element class, applytype), since a type name is no
// name that a lookup finds; null stands for *.
void Compiler::genClassValue(ClassInfo* c) {
    Emitter& em = fn_->em;
    if (!c)
        em.op(OP_pushnull);
    else if (c->isVector)
        genVectorClassValue(c->vectorOf);
    else
        em.opU(OP_getlex, typeMultiname(c));
}

// Calls genClassValue for the element, which comes back here for a nested vector.
// Vector.<Vector.<int>> thus gives getlex Vector, getlex Vector, getlex int and then two applytype
// instructions, the inner type being applied first.
void Compiler::genVectorClassValue(ClassInfo* element) {
    fn_->em.opU(OP_getlex, b_.qname(pkgNs("__AS3__.vec"), "Vector"));
    genClassValue(element);
    fn_->em.opU(OP_applytype, 1);
}

// Vector literals and Vector.<T> type applications; kept out of genExpr so
// that its frame stays small (expressions recurse through it).
TypeInfo Compiler::genVectorExpr(Expr* e) {
    Emitter& em = fn_->em;
    TypeInfo t;
    if (e->kind == EK::VectorLit) {
        ClassInfo* elem = resolveType(*fn_->unit, e->type);
        genVectorClassValue(elem);
        em.opU(OP_construct, 0);
        uint32_t mn = b_.multinameL(b_.nsSet({pkgNs("")}));
        // The vector is built empty and filled by index in rising order, so each store lands at
        // the current length and extends the vector by one. The dup gives setproperty a copy to
        // consume, and the vector itself stays on the stack as the result.
        for (size_t i = 0; i < e->list.size(); i++) {
            em.op(OP_dup);
            genNumber(double(i), NumberForm::Integer);
            genExpr(e->list[i]);
            em.opU(OP_setproperty, mn);
        }
        TypeExpr te;
        te.name = "Vector";
        te.param = e->type;
        te.loc = e->loc;
        t.cls = resolveTypeName(*fn_->unit, &te, UnknownType::Silent);
        return t;
    }
    {
        genExpr(e->a);
        genClassValue(resolveType(*fn_->unit, e->type));
        em.opU(OP_applytype, 1);
        TypeExpr te;
        te.name = "Vector";
        te.param = e->type;
        te.loc = e->loc;
        // A static type is claimed only when the name written before the brackets is plainly
        // Vector. For other expressions the type is still applied at run time, but the result is
        // untyped.
        if (e->a->kind == EK::Ident && e->a->str == "Vector")
            t = TypeInfo::classObjectOf(resolveTypeName(*fn_->unit, &te, UnknownType::Silent));
        return t;
    }
}

TypeInfo Compiler::genFunctionExpr(Expr* e) {
    Emitter& em = fn_->em;
    FunctionNode* fnode = e->fn;
    if (fnode->name.empty()) {
        // The function is compiled first, since newfunction needs its index. Its outer depth is
        // the enclosing function's own outer depth plus the scopes open at this point.
        uint32_t m = compileFunction(fnode, FnRole::Closure, fn_->cls, fn_->side(), fn_->unit, "",
                                     fn_->outerDepth + em.scope());
        em.opU(OP_newfunction, m);
        return TypeInfo{tFunction_};
    }
    // A named function expression sees its own name: it is a property of a
    // scope object that sits between the function and its surroundings.
    uint32_t holder = temp();
    em.opU(OP_newobject, 0);
    em.op(OP_dup);
    em.setLocal(holder);
    // The holder must be on the scope stack, both in the emitted code and in the compiler's own
    // list, before the body is compiled and before newfunction runs. The body then resolves its
    // name through the holder, and the function object captures it. The depth passed to
    // compileFunction includes this scope, so it has to be read after the push.
    em.pushScope(Emitter::Scope::With);
    fn_->scopes.push_back({ScopeEntry::With, holder});
    pendingSelfName_ = fnode->name;
    uint32_t m = compileFunction(fnode, FnRole::Closure, fn_->cls, fn_->side(), fn_->unit, fnode->name,
                                 fn_->outerDepth + em.scope());
    em.opU(OP_newfunction, m);
    // The function is stored in the holder only now, as it did not exist before. The stack goes
    // from function, function, holder through the swap to function, holder, function; setproperty
    // takes the upper two and leaves the function as the value of the expression.
    em.op(OP_dup);
    em.getLocal(holder);
    em.op(OP_swap);
    em.opU(OP_setproperty, b_.qname(pkgNs(""), fnode->name));
    fn_->scopes.pop_back();
    em.popScope();
    freeTemp(holder);
    return TypeInfo{tFunction_};
}

// Chooses the call instruction by the form of the callee, because the form decides the receiver. A
// name or member is called as a property, so the object it was found on becomes this. Other
// callees are evaluated to a value and called with a null receiver. Where the callee is known,
// argument count and types are checked and the return type is passed on.
TypeInfo Compiler::genCall(Expr* e, ValueUse use) {
    const bool wantValue = use == ValueUse::Wanted;
    Emitter& em = fn_->em;
    Expr* callee = e->a;
    qualifyPackagePath(callee);
    uint32_t argc = uint32_t(e->list.size());
    Callee params; // the callee's parameter types, when it is known
    // Pushes the arguments from left to right and then checks them. The lambda sees params by
    // reference, so the branches below must fill it in before they call args(), and must have
    // pushed the callee or receiver by then, since the arguments lie above it on the stack.
    auto args = [&]() {
        std::vector<TypeInfo> types;
        for (Expr* a : e->list)
            types.push_back(genExpr(a));
        checkArguments(params, e->list, types);
    };
    auto callProp = [&](uint32_t mn, int extraPops) {
        if (wantValue)
            em.opUU(OP_callproperty, mn, argc);
        else
            em.opUU(OP_callpropvoid, mn, argc);
    };
    TypeInfo result;
    auto declaredVoid = [](FunctionNode* fn) { return fn && fn->returnType && fn->returnType->isVoid; };
    if (callee->kind == EK::Ident && !callee->parenthesized && !callee->attr && runtimeQualifier(callee)) {
        uint32_t t = pushRuntimeNamespace(callee);
        uint32_t mn = b_.rtqname(callee->str);
        em.getLocal(t);
        em.opU(OP_findpropstrict, mn);
        em.getLocal(t);
        args();
        callProp(mn, 1);
        freeTemp(t);
        return result;
    }
    // Attribute names cannot be called by name (the verifier refuses
    // callproperty with them): they are read, then called.
    if (callee->kind == EK::Ident && !callee->parenthesized && !callee->attr) {
        Ref r;
        TypeInfo ct = resolveName(callee, &r);
        if (r.constant) {
            genIdent(callee);
            em.op(OP_pushnull);
            args();
            em.opU(OP_call, argc);
            if (!wantValue)
                em.op(OP_pop);
            return TypeInfo{};
        }
        // Conversions by the builtin classes.
        if (ct.classObject && argc == 1 && r.kind == Ref::Scope) {
            uint8_t conv = 0;
            if (ct.cls == tInt_) conv = OP_convert_i;
            else if (ct.cls == tUint_) conv = OP_convert_u;
            else if (ct.cls == tNumber_) conv = OP_convert_d;
            else if (ct.cls == tBoolean_) conv = OP_convert_b;
            else if (ct.cls == tString_) conv = OP_convert_s;
            else if (ct.cls == tFloat_) {
                conv = OP_convert_f;
                usesFloat_ = true;
            }
            if (conv) {
                genExpr(e->list[0]);
                em.op(conv);
                if (!wantValue)
                    em.op(OP_pop);
                return TypeInfo{ct.cls};
            }
        }
        // Functions with source are checked against their parameter list, resolved in the unit
        // that declares them, since type names there may mean something else than here. Those
        // without source have only a recorded arity and signature.
        if (r.member && r.member->kind == Member::Method && r.member->fn) {
            checkArgCount(r.member->fn, argc, e->loc);
            params = parameterTypes(r.member->fn, r.member->owner ? r.member->owner->unit : nullptr);
        } else if (r.member && r.member->kind == Member::Method) {
            checkArity(r.member->arity, r.member->name, argc, e->loc);
            params = parameterTypes(r.member->signature);
        } else if (r.def && r.def->kind == GlobalDef::Function && r.def->decl && r.def->decl->fn) {
            checkArgCount(r.def->decl->fn, argc, e->loc);
            params = parameterTypes(r.def->decl->fn, r.def->unit);
        } else if (r.def && r.def->kind == GlobalDef::Function) {
            checkArity(r.def->arity, r.def->name, argc, e->loc);
            params = parameterTypes(r.def->signature);
        }
        // A class called as a function converts its argument to the class;
        // Date, called so, gives the current time as text.
        if (ct.classObject)
            result.cls = ct.cls && ct.cls->name == "Date" && ct.cls->ns == pkgNs("") ? tString_ : ct.cls;
        else if (r.member && r.member->kind == Member::Method)
            result.cls = r.member->type;
        if (!ct.classObject && r.member && r.member->kind == Member::Method)
            result.voidCall = declaredVoid(r.member->fn) || r.member->arity.returnsVoid;
        else if (!ct.classObject && r.def && r.def->kind == GlobalDef::Function)
            result.voidCall = (r.def->decl && declaredVoid(r.def->decl->fn)) || r.def->arity.returnsVoid;
        else if (r.def && r.def->kind == GlobalDef::Function && r.def->decl && r.def->decl->fn &&
                 r.def->decl->fn->returnType && !r.def->decl->fn->returnType->isVoid && r.def->unit)
            result.cls = resolveTypeName(*r.def->unit, r.def->decl->fn->returnType, UnknownType::Silent);
        // A variable holds a function value, so it is pushed, followed by a null receiver, and run
        // with OP_call. A property of this or a name on the scope chain is called by name with the
        // object that holds it as receiver.
        switch (r.kind) {
        case Ref::Register:
        case Ref::Slot:
            if (r.kind == Ref::Register)
                em.getLocal(r.reg);
            else {
                em.getLocal(r.reg);
                em.opU(OP_getslot, r.slot);
            }
            em.op(OP_pushnull);
            args();
            em.opU(OP_call, argc);
            if (!wantValue)
                em.op(OP_pop);
            return result;
        case Ref::Property:
            em.op(OP_getlocal0);
            args();
            callProp(r.mn, 0);
            return result;
        default:
            em.opU(OP_findpropstrict, r.mn);
            args();
            callProp(r.mn, 0);
            return result;
        }
    }
    if ((callee->kind == EK::Member || callee->kind == EK::Descendants) && !callee->parenthesized &&
        !(callee->kind == EK::Member && callee->attr)) {
        if (callee->kind == EK::Descendants) {
            genMember(callee);
            em.op(OP_pushnull);
            args();
            em.opU(OP_call, argc);
            if (!wantValue)
                em.op(OP_pop);
            return TypeInfo{};
        }
        // callproperty expects the object first, then any part of the name known only at run time,
        // then the arguments. The static type of the object is also needed before the member can
        // be looked up, so the order of these steps is fixed.
        TypeInfo ot = genExpr(callee->a);
        bool rn, rns;
        ClassInfo* mt;
        Member* m;
        uint32_t mn = nameMultiname(callee, rn, rns, ot, &mt, &m);
        if (m && m->kind == Member::Method && m->fn) {
            checkArgCount(m->fn, argc, e->loc);
            params = parameterTypes(m->fn, m->owner ? m->owner->unit : nullptr);
        } else if (m && m->kind == Member::Method) {
            checkArity(m->arity, m->name, argc, e->loc);
            params = parameterTypes(m->signature);
        }
        args();
        callProp(mn, rns ? 1 : 0);
        if (m && m->kind == Member::Method) {
            result.cls = m->type;
            result.voidCall = declaredVoid(m->fn) || m->arity.returnsVoid;
        }
        return result;
    }
    if (callee->kind == EK::Index && !callee->parenthesized && !callee->attr) {
        // In a[i](x) the index stays on the stack as the run-time part of the name, so the element
        // is fetched and called in one instruction and a becomes the receiver.
        genExpr(callee->a);
        genExpr(callee->b);
        args();
        callProp(b_.multinameL(memberSet(callee->a)), 1);
        return result;
    }
    if (callee->kind == EK::SuperMember) {
        if (!fn_->cls || fn_->isStatic || !fn_->cls->base || fn_->parent ||
            (fn_->role != FnRole::Method && fn_->role != FnRole::Constructor))
            error(callee->loc, "super is only available in instance methods of a class with a base class");
        // The method is searched for from the base class on, but the receiver is still this. A
        // computed name is pushed above the receiver, and with it neither the member nor its
        // return type is known.
        em.op(OP_getlocal0);
        uint32_t mn;
        if (callee->b) {
            genExpr(callee->b);
            mn = b_.multinameL(openSet());
        } else {
            Member* m = fn_->cls && fn_->cls->base ? findMember(fn_->cls->base, callee->str, MemberSide::Instance, openNamespaces())
                                                   : nullptr;
            mn = m ? b_.qname(m->ns, callee->str) : b_.multiname(callee->str, openSet());
            if (m && m->kind == Member::Method) {
                result.cls = m->type;
                result.voidCall = declaredVoid(m->fn) || m->arity.returnsVoid;
            }
        }
        args();
        if (wantValue)
            em.opUU(OP_callsuper, mn, argc);
        else
            em.opUU(OP_callsupervoid, mn, argc);
        return result;
    }
    // Everything else is read as a plain value and then called. A parenthesized callee comes here
    // on purpose of the tests above: (a.b)(x) reads a.b first and passes a null receiver.
    genExpr(callee);
    em.op(OP_pushnull);
    args();
    em.opU(OP_call, argc);
    if (!wantValue)
        em.op(OP_pop);
    return result;
}

// Emits a construction. A class reachable by name is built with constructprop on the object where
// it is found, which saves reading the class first; a class held in a variable or produced by an
// expression is evaluated and then built with construct. As in genCall, params must be filled
// before args() runs.
TypeInfo Compiler::genNew(Expr* e) {
    Emitter& em = fn_->em;
    Expr* callee = e->a;
    qualifyPackagePath(callee);
    uint32_t argc = uint32_t(e->list.size());
    Callee params;
    auto args = [&]() {
        std::vector<TypeInfo> types;
        for (Expr* a : e->list)
            types.push_back(genExpr(a));
        checkArguments(params, e->list, types);
    };
    if (callee->kind == EK::Ident && !callee->parenthesized && !callee->attr) {
        Ref r;
        TypeInfo ct = resolveName(callee, &r);
        TypeInfo result;
        if (ct.classObject)
            result.cls = ct.cls;
        // new Object(v) answers v itself when it is an object or converts it.
        result.exact = ct.classObject && ct.cls && !(ct.cls == tObject_ && argc > 0);
        if (ct.classObject && ct.cls) {
            if (ct.cls->isInterface) {
                error(callee->loc, "an interface cannot be instantiated");
            } else if (FunctionNode* ctor = constructorOf(ct.cls)) {
                checkArgCount(ctor, argc, e->loc);
                params = parameterTypes(ctor, ct.cls->unit);
            } else if (ct.cls->external) {
                checkArity(ct.cls->ctorArity, ct.cls->name, argc, e->loc);
            }
        }
        if (r.kind == Ref::Scope && !r.constant) {
            em.opU(OP_findpropstrict, r.mn);
            args();
            em.opUU(OP_constructprop, r.mn, argc);
            return result;
        }
        if (r.kind == Ref::Property) {
            em.op(OP_getlocal0);
            args();
            em.opUU(OP_constructprop, r.mn, argc);
            return result;
        }
        // Registers, slots and the constants have no property name to construct by, so the value
        // itself is pushed before the arguments.
        genIdent(callee);
        args();
        em.opU(OP_construct, argc);
        return result;
    }
    if (callee->kind == EK::Member && !callee->parenthesized && !callee->attr) {
        TypeInfo ot = genExpr(callee->a);
        bool rn, rns;
        ClassInfo* mt;
        Member* m;
        uint32_t mn = nameMultiname(callee, rn, rns, ot, &mt, &m);
        args();
        em.opUU(OP_constructprop, mn, argc);
        return TypeInfo{};
    }
    TypeInfo ct = genExpr(callee);
    args();
    em.opU(OP_construct, argc);
    // If the expression is known to be a class object, the result is an instance of that class, as
    // in new Vector.<int>(3).
    return ct.classObject ? TypeInfo{ct.cls} : TypeInfo{};
}

// Plain and compound operators share an opcode, so genAssign uses this table too. Ne and StrictNe
// map to the equality test, and genBinary adds a not. An operator that is not listed gives 0, so
// callers must handle such operators before they come here.
static uint8_t binaryOpcode(Tok op) {
    switch (op) {
    case Tok::Plus: case Tok::PlusAssign: return OP_add;
    case Tok::Minus: case Tok::MinusAssign: return OP_subtract;
    case Tok::Star: case Tok::StarAssign: return OP_multiply;
    case Tok::Slash: case Tok::SlashAssign: return OP_divide;
    case Tok::Percent: case Tok::PercentAssign: return OP_modulo;
    case Tok::Shl: case Tok::ShlAssign: return OP_lshift;
    case Tok::Shr: case Tok::ShrAssign: return OP_rshift;
    case Tok::UShr: case Tok::UShrAssign: return OP_urshift;
    case Tok::Amp: case Tok::AmpAssign: return OP_bitand;
    case Tok::Pipe: case Tok::PipeAssign: return OP_bitor;
    case Tok::Caret: case Tok::CaretAssign: return OP_bitxor;
    case Tok::Eq: case Tok::Ne: return OP_equals;
    case Tok::StrictEq: case Tok::StrictNe: return OP_strictequals;
    case Tok::Lt: return OP_lessthan;
    case Tok::Gt: return OP_greaterthan;
    // The ordered comparisons have opcodes of their own and cannot be made by negating another:
    // with NaN on one side both a <= b and a > b are false.
    case Tok::Le: return OP_lessequals;
    case Tok::Ge: return OP_greaterequals;
    case Tok::KwInstanceof: return OP_instanceof;
    case Tok::KwIn: return OP_in;
    default: return 0;
    }
}

TypeInfo Compiler::genBinary(Expr* e) {
    Emitter& em = fn_->em;
    if (e->op == Tok::KwIs || e->op == Tok::KwAs) {
        genExpr(e->a);
        // A type named statically gets istype/astype; anything else the late forms.
        Expr* rhs = e->b;
        // istype and astype name their type in the instruction, so they need a class name resolved
        // at compile time on the scope chain. A variable that holds a class does not qualify; its
        // value is pushed and tested by the late form, and the result of as is then untyped.
        if (rhs->kind == EK::Ident && !rhs->a && !rhs->attr) {
            Ref r;
            TypeInfo ct = resolveName(rhs, &r);
            if (ct.classObject && r.kind == Ref::Scope && !r.constant) {
                em.opU(e->op == Tok::KwIs ? OP_istype : OP_astype, typeMultiname(ct.cls));
                return e->op == Tok::KwIs ? TypeInfo{tBoolean_} : TypeInfo{ct.cls};
            }
        }
        genExpr(rhs);
        em.op(e->op == Tok::KwIs ? OP_istypelate : OP_astypelate);
        return e->op == Tok::KwIs ? TypeInfo{tBoolean_} : TypeInfo{};
    }
    TypeInfo a = genExpr(e->a);
    TypeInfo b = genExpr(e->b);
    uint8_t op = binaryOpcode(e->op);
    em.op(op);
    if (e->op == Tok::Ne || e->op == Tok::StrictNe)
        em.op(OP_not);
    // Addition is the one operator whose result depends on the operands. It is a String if one
    // side surely is one, and Number if both are numeric, since int + int can leave the int range:
    // 2147483647 + 1 is 2147483648. Anything else stays unknown, because an untyped operand may
    // turn out to be a string.
    switch (op) {
    case OP_add:
        if (isStringValue(a) || isStringValue(b))
            return stringValue();
        if (a.cls == tFloat_ && b.cls == tFloat_)
            return TypeInfo{tFloat_};
        if (isNumeric(a, tInt_, tUint_, tNumber_, tFloat_) && isNumeric(b, tInt_, tUint_, tNumber_, tFloat_))
            return TypeInfo{tNumber_};
        return TypeInfo{};
    case OP_subtract: case OP_multiply: case OP_divide: case OP_modulo:
        if (a.cls == tFloat_ && b.cls == tFloat_)
            return TypeInfo{tFloat_};
        return TypeInfo{tNumber_};
    case OP_lshift: case OP_rshift: case OP_bitand: case OP_bitor: case OP_bitxor:
        return TypeInfo{tInt_};
    // The unsigned shift has a type of its own as its result can exceed int: -1 >>> 0 is
    // 4294967295.
    case OP_urshift:
        return TypeInfo{tUint_};
    default:
        return TypeInfo{tBoolean_};
    }
}

TypeInfo Compiler::genLogical(Expr* e) {
    Emitter& em = fn_->em;
    Emitter::Label end = em.newLabel();
    TypeInfo a = genExpr(e->a);
    // The branch consumes the copy, so the left value is still there as the result when the jump
    // is taken. For 0 || 5 the copy of 0 is false, no jump happens, the pop removes the 0 and 5
    // becomes the result. Both paths reach the end with one value.
    em.op(OP_dup);
    em.branch(e->op == Tok::AndAnd ? OP_iffalse : OP_iftrue, end);
    em.op(OP_pop);
    TypeInfo b = genExpr(e->b);
    em.place(end);
    if (a.cls == b.cls && a.classObject == b.classObject)
        return a;
    return TypeInfo{};
}

TypeInfo Compiler::genUnary(Expr* e) {
    Emitter& em = fn_->em;
    switch (e->op) {
    case Tok::Minus: {
        TypeInfo t = genExpr(e->a);
        em.op(OP_negate);
        return TypeInfo{t.cls == tFloat_ ? tFloat_ : tNumber_};
    }
    case Tok::Plus: {
        TypeInfo t = genExpr(e->a);
        // Unary plus on a number changes nothing, so no instruction is emitted and the narrower
        // type, such as int, is kept.
        if (isNumeric(t, tInt_, tUint_, tNumber_, tFloat_))
            return t;
        em.op(OP_convert_d);
        return TypeInfo{tNumber_};
    }
    case Tok::Bang:
        genExpr(e->a);
        em.op(OP_not);
        return TypeInfo{tBoolean_};
    case Tok::Tilde:
        genExpr(e->a);
        em.op(OP_bitnot);
        return TypeInfo{tInt_};
    case Tok::KwVoid:
        genExpr(e->a, ValueUse::Discarded);
        em.op(OP_pushundefined);
        return TypeInfo{};
    case Tok::KwTypeof: {
        Expr* a = e->a;
        if (a->kind == EK::Ident && !a->a && !a->attr) {
            // An undefined name gives "undefined" rather than an error.
            Ref r;
            resolveName(a, &r);
            if (r.kind == Ref::Scope && !r.constant) {
                // findproperty falls back to the global object where findpropstrict and getlex
                // would throw for an unknown name; reading the missing property then gives
                // undefined, on which typeof works.
                em.opU(OP_findproperty, r.mn);
                em.opU(OP_getproperty, r.mn);
            } else {
                genIdent(a);
            }
        } else {
            genExpr(a);
        }
        em.op(OP_typeof);
        return stringValue();
    }
    case Tok::KwDelete: {
        Expr* a = e->a;
        switch (a->kind) {
        case EK::Member: {
            TypeInfo ot = genExpr(a->a);
            bool rn, rns;
            ClassInfo* mt;
            Member* m;
            uint32_t mn = nameMultiname(a, rn, rns, ot, &mt, &m);
            em.opU(OP_deleteproperty, mn);
            return TypeInfo{tBoolean_};
        }
        case EK::Index:
            genExpr(a->a);
            genExpr(a->b);
            em.opU(OP_deleteproperty, b_.multinameL(memberSet(a->a), nameKindOf(a->attr)));
            return TypeInfo{tBoolean_};
        case EK::Ident: {
            Ref r;
            resolveName(a, &r);
            // Only properties can be deleted. A name on the scope chain or on this gets a real
            // deleteproperty, while registers, slots and constants simply answer false.
            if (r.kind == Ref::Scope && !r.constant) {
                em.opU(OP_findproperty, r.mn);
                em.opU(OP_deleteproperty, r.mn);
            } else if (r.kind == Ref::Property) {
                em.op(OP_getlocal0);
                em.opU(OP_deleteproperty, r.mn);
            } else {
                em.op(OP_pushfalse);
            }
            return TypeInfo{tBoolean_};
        }
        case EK::Descendants:
            error(a->loc, "descendants cannot be deleted");
            em.op(OP_pushfalse);
            return TypeInfo{tBoolean_};
        default:
            // The operand is no property, so it runs for its effects only, as in delete f(), and
            // the answer is true.
            genExpr(a, ValueUse::Discarded);
            em.op(OP_pushtrue);
            return TypeInfo{tBoolean_};
        }
    }
    default:
        error(e->loc, "internal compiler error: unknown unary operator");
        em.op(OP_pushundefined);
        return TypeInfo{};
    }
}

// Handles plain, logical and compound assignment. The target is prepared by lvalue before the
// right side is evaluated, so in a[i()] = v() the call of i comes first. Each branch then leaves
// the new value on top of whatever the target has on the stack, ready for setRef.
TypeInfo Compiler::genAssign(Expr* e, ValueUse use) {
    const bool wantValue = use == ValueUse::Wanted;
    Emitter& em = fn_->em;
    Ref r = lvalue(e->a);
    TypeInfo vt;
    if (e->op == Tok::Assign) {
        // The literal check works on the syntax tree alone and can run at once. The second check
        // needs the type of the right side, which is known only after its code has been generated.
        checkLiteralCoercion(r.type ? r.type : r.value.cls, e->b);
        vt = genExpr(e->b);
        checkImplicitCoercion(r.type ? r.type : r.value.cls, e->b, vt);
    } else if (e->op == Tok::AndAndAssign || e->op == Tok::OrOrAssign) {
        // The read uses up one copy of the base and the store needs another, so the base is
        // duplicated rather than evaluated twice.
        dupBase(r);
        getRef(r);
        Emitter::Label keep = em.newLabel();
        em.op(OP_dup);
        em.branch(e->op == Tok::AndAndAssign ? OP_iffalse : OP_iftrue, keep);
        em.op(OP_pop);
        genExpr(e->b);
        // Both paths meet here with one value above the base. The store that follows runs in
        // either case, so when the right side is skipped the old value is written back.
        em.place(keep);
    } else {
        dupBase(r);
        TypeInfo old = getRef(r);
        TypeInfo rhs = genExpr(e->b);
        em.op(binaryOpcode(e->op));
        // The type of the result follows the operator. The unsigned shift is tested first because
        // the next test takes in every token from ShlAssign on; that test relies on the order of
        // Tok, so a token added after ShlAssign would be treated as int here.
        if (e->op == Tok::PlusAssign)
            vt = isStringValue(old) || isStringValue(rhs) ? stringValue() : TypeInfo{};
        else if (e->op == Tok::UShrAssign)
            vt = TypeInfo{tUint_};
        else if (e->op >= Tok::ShlAssign || e->op == Tok::AmpAssign || e->op == Tok::PipeAssign ||
                 e->op == Tok::CaretAssign)
            vt = TypeInfo{tInt_};
        else
            vt = TypeInfo{tNumber_};
    }
    if (!wantValue) {
        setRef(r, vt);
        releaseRef(r);
        return TypeInfo{};
    }
    if (r.kind == Ref::Register) {
        // The conversion comes before the dup, so the register and the expression get the same
        // value: with an int variable i, the value of (i = 3.7) is 3.
        coerceTo(r.type, vt);
        em.op(OP_dup);
        em.setLocal(r.reg);
        releaseRef(r);
        return r.type ? TypeInfo{r.type} : vt;
    }
    // The store consumes the value together with the base below it, so a copy is kept in a
    // temporary and pushed again afterwards. This copy is the value as computed, and the target is
    // not read a second time, which would run a getter.
    uint32_t t = temp();
    em.op(OP_dup);
    em.setLocal(t);
    setRef(r, vt);
    em.getLocal(t);
    freeTemp(t);
    releaseRef(r);
    return vt;
}

TypeInfo Compiler::genIncDec(Expr* e, ValueUse use) {
    const bool wantValue = use == ValueUse::Wanted;
    Emitter& em = fn_->em;
    bool inc = e->op == Tok::PlusPlus;
    bool post = e->kind == EK::PostInc;
    Ref r = lvalue(e->a);
    ClassInfo* t = r.type;
    bool isInt = t == tInt_;
    // The short form changes the register in place and leaves no value, so it serves only
    // discarded results. It is limited to int and untyped variables; a uint variable, for one,
    // takes the long way, where coerceTo brings the result back to its type.
    if (r.kind == Ref::Register && !wantValue && (isInt || !t)) {
        em.opU(isInt ? (inc ? OP_inclocal_i : OP_declocal_i) : (inc ? OP_inclocal : OP_declocal), r.reg);
        return TypeInfo{};
    }
    dupBase(r);
    getRef(r);
    // The old value becomes a number before it is saved, since that is what a postfix operator
    // returns: with an untyped x holding "5", x++ gives the number 5 and stores 6.
    if (!isInt && t != tNumber_)
        em.op(OP_convert_d);
    uint32_t saved = 0;
    if (wantValue && post) {
        em.op(OP_dup);
        saved = temp();
        em.setLocal(saved);
    }
    em.op(isInt ? (inc ? OP_increment_i : OP_decrement_i) : (inc ? OP_increment : OP_decrement));
    TypeInfo vt{isInt ? tInt_ : tNumber_};
    // This must precede the saving of the prefix result. For a uint variable holding 0, --u
    // computes -1, which is converted to 4294967295, and this is both stored and returned.
    if (r.kind == Ref::Register && t && t != tInt_ && t != tNumber_)
        coerceTo(t, vt);
    if (wantValue && !post) {
        em.op(OP_dup);
        saved = temp();
        em.setLocal(saved);
    }
    setRef(r, vt);
    releaseRef(r);
    if (wantValue) {
        em.getLocal(saved);
        freeTemp(saved);
    }
    return vt;
}

// Builds the source text of the literal at run time and hands it to the XML or XMLList
// constructor. The constructor is looked up first because constructprop wants its object below the
// text.
TypeInfo Compiler::genXml(Expr* e) {
    Emitter& em = fn_->em;
    uint32_t mn = b_.qname(pkgNs(""), e->xmlList ? "XMLList" : "XML");
    em.opU(OP_findpropstrict, mn);
    // The parts are copied because the text is trimmed below, and the syntax tree must stay as it
    // was parsed.
    std::vector<XmlPart> parts = e->xml;
    if (e->xmlList && !parts.empty()) {
        // The XMLList constructor takes the content between <> and </>.
        if (!parts.front().expr && parts.front().text.compare(0, 2, "<>") == 0)
            parts.front().text.erase(0, 2);
        // One part may be both first and last: "<></>" loses "<>" in the step above and "</>"
        // here, which leaves an empty text. The length test guards the subtraction against a
        // shorter text.
        if (!parts.back().expr && parts.back().text.size() >= 3 &&
            parts.back().text.compare(parts.back().text.size() - 3, 3, "</>") == 0)
            parts.back().text.erase(parts.back().text.size() - 3);
    }
    bool first = true;
    for (const XmlPart& p : parts) {
        if (p.expr) {
            // Embedded expressions are escaped according to their place, so a "<" in element
            // content stays text and does not open a tag. All three instructions give a string, so
            // the add below always concatenates.
            genExpr(p.expr);
            if (p.context == XmlPart::Element)
                em.op(OP_esc_xelem);
            else if (p.context == XmlPart::Attribute)
                em.op(OP_esc_xattr);
            else
                em.op(OP_convert_s);
        } else {
            em.opU(OP_pushstring, b_.str(p.text));
        }
        if (!first)
            em.op(OP_add);
        first = false;
    }
    // No part was pushed, yet constructprop still needs its one argument.
    if (first)
        em.opU(OP_pushstring, b_.str(""));
    em.opUU(OP_constructprop, mn, 1);
    return TypeInfo{e->xmlList ? tXMLList_ : tXML_};
}

// Compiles list.(condition) to a loop that tries the condition on each item and gathers the
// matches in a new XMLList. Five temporaries hold the state, since the loop may not keep values on
// the stack between rounds.
TypeInfo Compiler::genFilter(Expr* e) {
    Emitter& em = fn_->em;
    uint32_t list = temp(), index = temp(), result = temp(), item = temp(), count = temp();
    genExpr(e->a);
    // checkfilter throws a TypeError if the value is neither XML nor XMLList, so the loop only
    // meets values it can walk.
    em.op(OP_checkfilter);
    em.setLocal(list);
    uint32_t xmlList = b_.qname(pkgNs(""), "XMLList");
    em.opU(OP_findpropstrict, xmlList);
    em.opU(OP_pushstring, b_.str(""));
    em.opUU(OP_constructprop, xmlList, 1);
    em.setLocal(result);
    // Index is the iteration state that hasnext2 advances, and 0 means before the first item.
    // Count is separate: it is the next free position in the result and rises only on a match, so
    // if items 1 and 3 of a list match, they are stored at 0 and 1.
    em.pushByte(0);
    em.setLocal(index);
    em.pushByte(0);
    em.setLocal(count);
    Emitter::Label body = em.newLabel(), check = em.newLabel(), skip = em.newLabel();
    // The loop is entered at its check by a jump, so nothing falls through into the body. The
    // depths are noted before that jump and given to the loop head, as they cannot be carried over
    // from the instruction before it.
    int stack = em.stack(), scope = em.scope();
    em.branch(OP_jump, check);
    em.placeLoopHead(body, stack, scope);
    em.getLocal(list);
    em.getLocal(index);
    em.op(OP_nextvalue);
    em.op(OP_dup);
    em.setLocal(item);
    // The item becomes a scope object, so that a name in the condition, as in list.(@id == 3), is
    // looked up on the item first. The compiler's scope list and withDepth are raised in step, so
    // that names in the condition resolve accordingly.
    em.pushScope(Emitter::Scope::With);
    fn_->scopes.push_back({ScopeEntry::With, item});
    fn_->withDepth++;
    genCondJump(e->b, JumpWhen::False, skip);
    em.getLocal(result);
    em.getLocal(count);
    em.getLocal(item);
    em.opU(OP_setproperty, b_.multinameL(b_.nsSet({pkgNs("")})));
    em.opU(OP_inclocal_i, count);
    // The skip label stands before popScope on purpose: matching and rejected items both arrive
    // with the item's scope still open, and both must close it before the next round.
    em.place(skip);
    fn_->withDepth--;
    fn_->scopes.pop_back();
    em.popScope();
    em.place(check);
    em.opUU(OP_hasnext2, list, index);
    em.branch(OP_iftrue, body);
    // The result is pushed before the temporaries are released, as their registers may be given to
    // other code from then on.
    em.getLocal(result);
    freeTemp(list);
    freeTemp(index);
    freeTemp(item);
    freeTemp(count);
    freeTemp(result);
    return TypeInfo{tXMLList_};
}

} // namespace tuvo::as3c
