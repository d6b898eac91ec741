// Constant values: defaults of slots and optional parameters, and the
// compile-time constants a parameter default may be written with (constants
// of classes and packages, and operators on them).

#include "tools/as3c/CompilerContext.h"

#include <cfloat>

namespace tuvo::as3c {

namespace {

// ECMAScript ToInt32.
int32_t toInt32(double d) {
    // fmod of an infinity is NaN, and converting NaN to an integer is undefined, so these values
    // leave here as 0.
    if (!std::isfinite(d))
        return 0;
    // fmod keeps the sign of its first argument, so a negative remainder is moved up by 2^32. -1
    // becomes 4294967295, which the casts below turn back into -1.
    double m = std::fmod(std::trunc(d), 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    // m can reach 4294967295, beyond int32_t, so it goes through uint32_t first: 2147483648 comes
    // out as -2147483648.
    return int32_t(uint32_t(m));
}

// Text also gives NaN here, whatever it spells, so a caller must turn strings away itself, as the
// unary and binary cases of foldConstant do.
double toNumber(const ConstantValue& v) {
    switch (v.kind) {
    case ConstantValue::Undefined: return NAN;
    case ConstantValue::Null: return 0;
    case ConstantValue::Boolean:
    case ConstantValue::Number: return v.number;
    default: return NAN;
    }
}

// ECMAScript ToString, for the values whose text is certain here: integral
// numbers (below 1e21), NaN and the infinities. Returns false for others.
bool toText(const ConstantValue& v, std::string& out) {
    switch (v.kind) {
    case ConstantValue::Undefined: out = "undefined"; return true;
    case ConstantValue::Null: out = "null"; return true;
    case ConstantValue::Boolean: out = v.number != 0 ? "true" : "false"; return true;
    case ConstantValue::String: out = v.text; return true;
    case ConstantValue::Number: {
        double d = v.number;
        // Zero is tested before the general integral case because printf would write negative zero
        // as "-0".
        if (std::isnan(d))
            out = "NaN";
        else if (std::isinf(d))
            out = d < 0 ? "-Infinity" : "Infinity";
        else if (d == 0)
            out = "0";
        else if (d == std::trunc(d) && std::fabs(d) < 1e21) {
            // Below 1e21 there are at most 21 digits, so sign, digits and terminator fit.
            char buf[32];
            snprintf(buf, sizeof buf, "%.0f", d);
            out = buf;
        } else
            return false;
        return true;
    }
    default: return false;
    }
}

// ECMAScript ToBoolean.
bool truthy(const ConstantValue& v) {
    switch (v.kind) {
    case ConstantValue::String: return !v.text.empty();
    case ConstantValue::Boolean:
    // NaN compares unequal to 0, so it needs its own test to count as false.
    case ConstantValue::Number: return v.number != 0 && !std::isnan(v.number);
    default: return false;
    }
}

ConstantValue numberValue(double d) {
    ConstantValue v;
    v.kind = ConstantValue::Number;
    v.number = d;
    return v;
}

// Constants of the builtin number classes, for when no block declares them
// (loose mode): their values are fixed by the language.
bool builtinClassConstant(const std::string& cls, const std::string& name, double& out) {
    static const struct {
        const char* cls;
        const char* name;
        double value;
    } kTable[] = {
        {"int", "MAX_VALUE", 2147483647.0}, {"int", "MIN_VALUE", -2147483648.0},
        {"uint", "MAX_VALUE", 4294967295.0}, {"uint", "MIN_VALUE", 0},
        {"Number", "MAX_VALUE", DBL_MAX}, {"Number", "MIN_VALUE", 4.9406564584124654e-324},
        {"Number", "NaN", NAN}, {"Number", "POSITIVE_INFINITY", INFINITY}, {"Number", "NEGATIVE_INFINITY", -INFINITY},
        {"Math", "E", 2.718281828459045}, {"Math", "LN10", 2.302585092994046}, {"Math", "LN2", 0.6931471805599453},
        {"Math", "LOG10E", 0.4342944819032518}, {"Math", "LOG2E", 1.4426950408889634},
        {"Math", "PI", 3.141592653589793}, {"Math", "SQRT1_2", 0.7071067811865476},
        {"Math", "SQRT2", 1.4142135623730951},
    };
    for (const auto& row : kTable)
        if (cls == row.cls && name == row.name) {
            out = row.value;
            return true;
        }
    // out is untouched when no row matches. Callers pass an uninitialized double and may read it
    // only after true.
    return false;
}

} // namespace

// Turns a default's expression into a pool entry. A result with ok false means that e is absent or
// not a constant; no error is reported here.
ConstVal Compiler::constValue(Expr* e, ClassInfo* type, const ConstScope* scope) {
    ConstVal v;
    if (!e)
        return v;
    if (scope) {
        // The literal route goes first because it keeps the form the number was written in.
        // foldConstant returns a bare double, from which a float literal could no longer be told.
        v = constValue(e, type);
        ConstantValue folded;
        if (!v.ok && foldConstant(e, *scope, folded, 0))
            v = constantEntry(folded, type);
        return v;
    }
    switch (e->kind) {
    case EK::Number:
        return numberEntry(e->number, numberFormOf(e), type);
    case EK::Ident:
        // Stops every identifier but the three plain names before the fallthrough, so a
        // package-qualified name is not looked up when no scope was given.
        if (e->a || e->attr || !e->package.empty() || (e->str != "undefined" && e->str != "NaN" && e->str != "Infinity"))
            return v;
        [[fallthrough]];
    case EK::String:
    case EK::True:
    case EK::False:
    case EK::Null: {
        // With no scope, folding finds nothing but the literal itself.
        ConstantValue c;
        foldConstant(e, ConstScope{}, c, 0);
        return constantEntry(c, type);
    }
    case EK::Unary:
        // Without a scope, minus on a plain Infinity is the one unary expression accepted. With a
        // scope, the others get their chance in foldConstant.
        if (e->op == Tok::Minus && e->a->kind == EK::Ident && e->a->str == "Infinity" && !e->a->a)
            return constantEntry(numberValue(-INFINITY), type);
        return v;
    default:
        return v;
    }
}

// The pool entry of a number stored where type is expected: integers take
// int or uint entries unless a Number is expected.
NumberForm Compiler::numberFormOf(const Expr* literal) {
    // Float is tested first, so it wins over isInteger if both flags are set.
    if (literal->isFloat)
        return NumberForm::Float;
    return literal->isInteger ? NumberForm::Integer : NumberForm::Double;
}

// Picks the pool by form, range and expected type. An integer 5 takes an int entry when no type is
// given, uint for uint and double for Number. 3000000000 for int is past the int range and takes
// uint; -1 for uint fails both integer tests and takes double.
ConstVal Compiler::numberEntry(double d, NumberForm form, ClassInfo* type) {
    const bool isInteger = form == NumberForm::Integer, isFloat = form == NumberForm::Float;
    ConstVal v;
    v.ok = true;
    if (isFloat || type == tFloat_) {
        usesFloat_ = true;
        v.kind = CK_Float;
        v.index = b_.floatConst(float(d));
    } else if (isInteger && d >= -2147483648.0 && d <= 2147483647.0 && type != tNumber_ && type != tUint_) {
        // The range test above keeps this cast defined; the uint branch relies on its own test in
        // the same way.
        v.kind = CK_Int;
        v.index = b_.intConst(int32_t(d));
    } else if (isInteger && d >= 0 && d <= 4294967295.0 && type != tNumber_) {
        v.kind = CK_UInt;
        v.index = b_.uintConst(uint32_t(d));
    } else {
        v.kind = CK_Double;
        v.index = b_.doubleConst(d);
    }
    return v;
}

// The pool entry of a folded constant stored where type is expected;
// integral numbers become int or uint entries as literals do.
ConstVal Compiler::constantEntry(const ConstantValue& c, ClassInfo* type) {
    ConstVal v;
    v.ok = true;
    switch (c.kind) {
    case ConstantValue::None:
        v.ok = false;
        return v;
    case ConstantValue::Undefined:
        v.kind = CK_Undefined;
        v.index = 0;
        return v;
    case ConstantValue::Null:
        // These values have no pool to point into. The ABC format reads index 0 in a slot trait as
        // no value, so the kind itself serves as the nonzero index, here and for booleans.
        v.kind = v.index = CK_Null;
        return v;
    case ConstantValue::Boolean:
        v.kind = v.index = c.number != 0 ? CK_True : CK_False;
        return v;
    case ConstantValue::String:
        v.kind = CK_Utf8;
        v.index = b_.str(c.text);
        return v;
    case ConstantValue::Number: {
        double d = c.number;
        // Negative zero must stay a double, since an integer entry would lose its sign. NaN fails
        // the equality and is a double too. An infinity passes as Integer, but numberEntry's range
        // tests still send it to the double pool.
        return numberEntry(d, d == std::trunc(d) && !(d == 0 && std::signbit(d)) ? NumberForm::Integer : NumberForm::Double,
                           type);
    }
    }
    v.ok = false;
    return v;
}

// The class a dotted name or identifier stands for in the scope, if any.
ClassInfo* Compiler::constantClass(Expr* e, const ConstScope& scope) {
    std::string package;
    std::string name = e->str;
    // For a.b.C, dottedPath puts "a.b" in package and name is "C".
    if (e->kind == EK::Member && !e->b && !e->attr && !e->anyName && dottedPath(e->a, package)) {
        GlobalDef* d = packageDefinition(package, name, scope.unit);
        return d && d->kind == GlobalDef::Class ? d->cls : nullptr;
    }
    if (e->kind != EK::Ident || e->a || e->attr || e->anyName)
        return nullptr;
    GlobalDef* d = e->package.empty() ? (scope.unit ? findGlobal(*scope.unit, name, e->loc, {}) : nullptr)
                                      : packageDefinition(e->package, name, scope.unit);
    if (d && d->kind == GlobalDef::Class)
        return d->cls;
    // The class table is a fallback for names with no global definition. A definition that is not
    // a class ends the search with nullptr, so it hides a class of that name.
    auto it = classByKey_.find(qualifiedKey(pkgNs(""), name));
    return !d && it != classByKey_.end() ? it->second : nullptr;
}

// The value of a static constant of class c named name.
bool Compiler::memberConstant(ClassInfo* c, const std::string& name, ConstantValue& out, int depth) {
    // Members can share a name, so instance members and non-constants are passed over. The first
    // static constant decides, even when its initializer cannot be folded.
    auto range = c->byName.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        Member* m = it->second;
        if (!m->isStatic || m->kind != Member::Const)
            continue;
        // The initializer is folded in the scope of the class that declares it, not of the
        // expression that refers to it.
        return declaredConstant(m->value, m->decl, m->varIndex, ConstScope{c->unit, c}, out, depth);
    }
    double d;
    // The empty URI keeps a class called Math in a named package from taking the builtin values.
    if ((c->phantom || c->members.empty()) && builtinClassConstant(c->name, name, d) && c->ns.uri.empty()) {
        out = numberValue(d);
        return true;
    }
    return false;
}

bool Compiler::globalConstant(GlobalDef* d, ConstantValue& out, int depth) {
    // A global var is refused because its value can change at run time. The null class keeps the
    // referring class's members out of the initializer's lookup.
    return d->kind == GlobalDef::Const &&
           declaredConstant(d->value, d->decl, d->varIndex, ConstScope{d->unit, nullptr}, out, depth);
}

// A constant's value: known from its dependency block, or its initializer
// (binding varIndex of the var statement decl) folded in scope.
bool Compiler::declaredConstant(const ConstantValue& known, Stmt* decl, size_t varIndex, const ConstScope& scope,
                                ConstantValue& out, int depth) {
    if (known.kind != ConstantValue::None) {
        out = known;
        return true;
    }
    // The added depth is what ends a cycle: with const A = B and const B = A, each hop adds one
    // until foldConstant gives up. A binding with no initializer passes null and also fails.
    return decl && varIndex < decl->vars.size() && foldConstant(decl->vars[varIndex].init, scope, out, depth + 1);
}

// Evaluates e at compile time when it is made of literals, constants and
// operators; false when it is not (or refers to itself).
bool Compiler::foldConstant(Expr* e, const ConstScope& scope, ConstantValue& out, int depth) {
    constexpr int kMaxFoldDepth = 64;
    // Depth counts both nested operators and hops from constant to constant, so a very deep
    // expression is refused just as a cycle is. On false, out may already hold a partial result
    // and must be ignored.
    if (!e || depth > kMaxFoldDepth)
        return false;
    switch (e->kind) {
    case EK::Number:
        out = numberValue(e->number);
        return true;
    case EK::String:
        // Only the field that belongs to the kind is written, so readers must check kind before
        // using text or number.
        out.kind = ConstantValue::String;
        out.text = e->str;
        return true;
    case EK::True:
    case EK::False:
        out.kind = ConstantValue::Boolean;
        out.number = e->kind == EK::True;
        return true;
    case EK::Null:
        out.kind = ConstantValue::Null;
        return true;
    case EK::Ident: {
        if (e->a || e->attr || e->anyName)
            return false;
        if (!e->package.empty()) {
            GlobalDef* d = packageDefinition(e->package, e->str, scope.unit);
            return d && globalConstant(d, out, depth);
        }
        // These names are taken before any lookup, so a class or global constant with the same
        // name does not replace them.
        if (e->str == "undefined") {
            out.kind = ConstantValue::Undefined;
            return true;
        }
        if (e->str == "NaN" || e->str == "Infinity") {
            out = numberValue(e->str == "NaN" ? NAN : INFINITY);
            return true;
        }
        // The class's own static constants come first, then those of its bases, and globals last.
        for (ClassInfo* k = scope.cls; k; k = k->base)
            if (memberConstant(k, e->str, out, depth))
                return true;
        GlobalDef* d = scope.unit ? findGlobal(*scope.unit, e->str, e->loc, {}) : nullptr;
        return d && globalConstant(d, out, depth);
    }
    case EK::Member: {
        if (e->b || e->attr || e->anyName)
            return false;
        // Once the left side names a class, its answer is final; the builtin table below is tried
        // only when no class was found.
        ClassInfo* c = constantClass(e->a, scope);
        if (c)
            return memberConstant(c, e->str, out, depth);
        // Loose mode knows the builtin classes by name only.
        double d;
        if (!loose_ || e->a->kind != EK::Ident || e->a->a || !builtinClassConstant(e->a->str, e->str, d))
            return false;
        out = numberValue(d);
        return true;
    }
    case EK::Unary: {
        ConstantValue a;
        if (!foldConstant(e->a, scope, a, depth + 1))
            return false;
        switch (e->op) {
        // The value is written before the operand's kind is checked, so a string leaves NaN in out
        // along with false. -true folds to -1.
        case Tok::Minus: out = numberValue(-toNumber(a)); return a.kind != ConstantValue::String;
        case Tok::Plus: out = numberValue(toNumber(a)); return a.kind != ConstantValue::String;
        case Tok::Tilde: out = numberValue(~toInt32(toNumber(a))); return a.kind != ConstantValue::String;
        case Tok::Bang:
            out.kind = ConstantValue::Boolean;
            out.number = !truthy(a);
            return true;
        default: return false;
        }
    }
    case EK::Conditional: {
        ConstantValue test;
        // Only the chosen branch is folded, so the other need not be constant: true ? 1 : f()
        // gives 1.
        return foldConstant(e->a, scope, test, depth + 1) &&
               foldConstant(truthy(test) ? e->b : e->c, scope, out, depth + 1);
    }
    case EK::Logical: {
        // a && b is a when a is false, else b; a || b is a when a is true.
        ConstantValue a;
        if (!foldConstant(e->a, scope, a, depth + 1))
            return false;
        // One test serves both operators, and the result is the operand itself, not a boolean. 0
        // && f() gives 0 without looking at f(), while 0 || "x" goes on to fold "x".
        if (truthy(a) == (e->op == Tok::OrOr)) {
            out = a;
            return true;
        }
        return foldConstant(e->b, scope, out, depth + 1);
    }
    case EK::Binary: {
        ConstantValue a, b;
        if (!foldConstant(e->a, scope, a, depth + 1) || !foldConstant(e->b, scope, b, depth + 1))
            return false;
        // "v" + 2 gives "v2", but "v" + 1.5 is not folded because toText refuses the fraction.
        if (e->op == Tok::Plus && (a.kind == ConstantValue::String || b.kind == ConstantValue::String)) {
            std::string x, y;
            if (!toText(a, x) || !toText(b, y))
                return false;
            out.kind = ConstantValue::String;
            out.text = x + y;
            return true;
        }
        // Text used as a number would need the full string-to-number rules.
        if (a.kind == ConstantValue::String || b.kind == ConstantValue::String)
            return false;
        double x = toNumber(a), y = toNumber(b);
        switch (e->op) {
        case Tok::Plus: out = numberValue(x + y); return true;
        case Tok::Minus: out = numberValue(x - y); return true;
        case Tok::Star: out = numberValue(x * y); return true;
        // The operands are doubles even when written as integers, so 5 / 2 gives 2.5.
        case Tok::Slash: out = numberValue(x / y); return true;
        // fmod takes the sign of the dividend, as the language's % does: -5 % 3 is -2.
        case Tok::Percent: out = numberValue(std::fmod(x, y)); return true;
        // Shifting as uint32_t avoids overflow of a signed value, and the mask keeps the count
        // within 0 to 31: 1 << 33 shifts by 1 and gives 2.
        case Tok::Shl: out = numberValue(int32_t(uint32_t(toInt32(x)) << (uint32_t(toInt32(y)) & 31))); return true;
        case Tok::Shr: out = numberValue(toInt32(x) >> (uint32_t(toInt32(y)) & 31)); return true;
        // The unsigned operand brings in zeros and keeps the result unsigned: -1 >>> 0 is
        // 4294967295, whereas -8 >> 1 above keeps its sign and gives -4.
        case Tok::UShr: out = numberValue(uint32_t(toInt32(x)) >> (uint32_t(toInt32(y)) & 31)); return true;
        case Tok::Amp: out = numberValue(toInt32(x) & toInt32(y)); return true;
        case Tok::Pipe: out = numberValue(toInt32(x) | toInt32(y)); return true;
        case Tok::Caret: out = numberValue(toInt32(x) ^ toInt32(y)); return true;
        // An operator with no case here, such as a comparison, makes the whole expression
        // non-constant.
        default: return false;
        }
    }
    default:
        return false;
    }
}

} // namespace tuvo::as3c
