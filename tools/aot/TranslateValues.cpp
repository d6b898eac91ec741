// Working values and the instructions on values: constants, locals, stack
// shuffles, arithmetic, comparisons, conversions and type tests.
#include <cstring>

#include "tools/aot/BlockClasses.h"
#include "tools/aot/BodyTranslator.h"

namespace tuvo::aot {

using namespace tuvo::abc;

namespace {

// The opcode is written as a decimal number with a cast, 160 becoming uint8_t(160), so that one
// run-time routine can serve a family of instructions and pick the operation from this argument.
std::string op(uint8_t opcode) { return "uint8_t(" + std::to_string(opcode) + ")"; }

// The six patterns stand in the order int, uint, long, double, Boolean, value word, the order in
// which read picks them; a pattern in the wrong place would read a variable of another C++ type. A
// value word is boxed already and passes unchanged.
const BodyTranslator::Reading kBoxed = {calls("aotBoxInt(@)"),     calls("aotBoxUint(@)"),
                                        calls("aotBoxLong(@)"),    calls("aotBoxNumberValue(env, @)"),
                                        calls("aotBoxBoolean(@)"), "@"};
const BodyTranslator::Reading kNumber = {"double(@)", "double(@)", "double(@)",
                                         "@",         "double(@)", calls("aotToNumber(&f, @)")};
// A long is cut to its low 32 bits through unsigned types, as script conversion wraps instead of
// saturating: 4294967301 (2^32 + 5) reads as 5. A double needs a routine, because a C++ cast of an
// out-of-range double or a NaN is undefined.
const BodyTranslator::Reading kInt32 = {"@",
                                        "int32_t(@)",
                                        "int32_t(uint32_t(uint64_t(@)))",
                                        calls("aotDoubleToInt32(@)"),
                                        "int32_t(@)",
                                        calls("aotInt32Of(&f, @)")};
// A double cannot use the plain test against 0: a NaN differs from 0 in C++, yet it is false in
// script.
const BodyTranslator::Reading kTruth = {
    "(@ != 0)", "(@ != 0)", "(@ != 0)", calls("aotDoubleTruth(@)"), "@", calls("aotTruth(&f, @)")};
// An element index: no list reaches the index of a negative or
// non-integral number.
const BodyTranslator::Reading kIndex = {"uint64_t(int64_t(@))",     "uint64_t(@)", "uint64_t(@)",
                                        calls("aotDoubleIndex(@)"), "uint64_t(@)", "@"};

}  // namespace

// The variable of slot k (registers first, then the operand stack) in one
// representation; 'v' is its word in the arrays. A method with handlers
// keeps its registers' value words in r[] (a handler reads them there), and
// so does one with debug information (the debugger reads them there).
std::string BodyTranslator::var(int k, char rep) {
    // With three registers, slot 1 as an int is ri1, and slot 4 is stack position 1: sd1 as a
    // double, s[1] as a value word.
    bool isReg = k < nregs;
    int n = isReg ? k : k - nregs;
    // An object-typed register shares the array word when registers live in the frame, so a
    // handler or the debugger sees its current value. Stack slots keep a separate variable for
    // that representation.
    if (rep == 'v' || (rep == 'o' && isReg && registersInFrame()))
        return std::string(isReg ? "r[" : "s[") + std::to_string(n) + "]";
    // Only the separate variables are noted in used; names of array words have returned above.
    used.insert({rep, k});
    return std::string(1, isReg ? 'r' : 's') + rep + std::to_string(n);
}

// A slot read as one target: a pattern per representation of the slot's
// type, '@' standing for its variable.
std::string BodyTranslator::read(int k, Ty t, const Reading& r) {
    char rep = repOf(t);
    // 'o' and 'v' are both value words.
    const char* pattern = rep == 'i' ? r.i : rep == 'u' ? r.u : rep == 'l' ? r.l : rep == 'd' ? r.d : rep == 'b' ? r.b : r.v;
    std::string x = X(k, t), text;
    // Each '@' gives way to the slot's variable and other characters are copied: the pattern
    // int32_t(@) on a uint in register 1 gives int32_t(ru1).
    for (const char* c = pattern; *c; ++c)
        text += *c == '@' ? x : std::string(1, *c);
    return text;
}

std::string BodyTranslator::boxed(int k, Ty t) { return read(k, t, kBoxed); }
// The text for a value word calls aotToNumber, which may run script, so its place among the other
// emitted reads matters. For the native types it is a cast or the bare variable.
std::string BodyTranslator::num(int k, Ty t) { return read(k, t, kNumber); }
std::string BodyTranslator::i32(int k, Ty t) { return read(k, t, kInt32); }

// An instance of a class, a vector or an Array is true unless null (a value word of
// these types holds an object or one of the nulls).
std::string BodyTranslator::truth(int k, Ty t) {
    // One comparison does the work of a call to aotTruth, relying on both nulls being at or below
    // kUndefinedValue and object words above it.
    return isClassTy(t) || isIndexable(t) ? "(" + X(k, t) + " > kUndefinedValue)" : read(k, t, kTruth);
}

// A value word comes back as it is, not as a uint64_t, so the caller has to handle that case by
// the slot's type. A negative int is sign-extended first: -1 becomes 2^64 - 1, beyond the end of
// any list.
std::string BodyTranslator::index(int k, Ty t) { return read(k, t, kIndex); }

// The statement that puts slot k's value word (boxed, for a number) in its
// array word, where a routine reads it from there; nothing when it is
// there already.
std::string BodyTranslator::toArray(int k, Ty t) {
    // Comparing the two texts tells whether the value is in place: a value word in register 1
    // gives r[1] for both and needs no statement, while an int there gives r[1] = aotBoxInt(ri1).
    // The trailing space lets callers join statements.
    std::string w = var(k, 'v'), x = boxed(k, t);
    return w == x ? "" : w + " = " + x + "; ";
}

// The code that moves slot k from its type on an edge to the type its
// target expects.
std::string BodyTranslator::convert(int k, Ty from, Ty to) {
    // Types that share a representation share the variable, so going from Vector.<int> to Array,
    // for instance, costs nothing. Top on either side asks for no move.
    if (to == Ty::Top || from == Ty::Top || repOf(from) == repOf(to))
        return "";
    if (repOf(to) == 'v')
        return toArray(k, from);
    // The target may be a variable of its own or, for a register kept in the frame, the array word
    // itself; in the latter case a value word is already there and the texts match.
    if (repOf(to) == 'o') {
        std::string x = X(k, to), w = boxed(k, from);
        return x == w ? "" : x + " = " + w + "; ";
    }
    // Between native types a cast is enough, for example rd1 = double(ri1). The source has to be
    // native too: a cast does not unbox a value word.
    return var(k, repOf(to)) + " = " + repType(repOf(to)) + "(" + X(k, from) + "); ";
}

// The two numeric operands compared by op (next below top, op, top).
std::string BodyTranslator::compare(const char* op) {
    int x = nxt, y = top;
    // Both sides are widened to int64_t because C++ would compare a mixed pair as unsigned: int -1
    // would equal uint 4294967295. In 64 bits they differ, as in script.
    if (exactPair)
        return "int64_t(" + X(sk(x), T(x)) + ") " + op + " int64_t(" + X(sk(y), T(y)) + ")";
    return num(sk(x), T(x)) + " " + op + " " + num(sk(y), T(y));
}

// Two operands in order (a script's valueOf may run for each).
std::string BodyTranslator::sequenced(const std::string& ta, const std::string& ea, const std::string& tb,
                                      const std::string& eb) {
    // C++ leaves the order in which operands of an operator are evaluated open, so each goes into
    // a named local first. The text opens a block that the caller must close, after using x and y
    // in it.
    return "{ " + ta + " x = " + ea + "; " + tb + " y = " + eb + "; ";
}

// Whether the next instruction, reached only by falling through, is one of
// ops.
bool BodyTranslator::nextIs(std::initializer_list<uint8_t> ops) {
    // A jump to the next instruction could bring a value that was not prepared for the pair, so a
    // label there rules the shortcut out. An offset without a decoded instruction does too.
    if (labels.count(in.next) || !at.count(in.next))
        return false;
    // This only looks ahead. The next instruction is still translated in its turn and must work on
    // the type the current one leaves.
    uint8_t o = list[at[in.next]].ins.opcode;
    for (uint8_t x : ops)
        if (x == o)
            return true;
    return false;
}

// The multiname of a coercion to the class type t that is the next
// instruction (not a jump's target), else 0.
uint32_t BodyTranslator::coercionNextTo(Ty t) {
    if (!nextIs({OP_coerce}))
        return 0;
    uint32_t name = list[at[in.next]].ins.operand1;
    return typeOfName(name) == t ? name : 0;
}

bool BodyTranslator::inLoop(uint32_t offset) const {
    // Both bounds are inside: for a loop from 10 to 40, offsets 10 and 40 count and 41 does not.
    // Loops may nest, and one match is enough.
    for (const auto& [from, to] : loops)
        if (from <= offset && offset <= to)
            return true;
    return false;
}

// A constant of the pool (a string, namespace or float value word). Inside
// a loop the body reads it once and keeps it (the pool keeps it alive).
std::string BodyTranslator::poolConstant(const char* routine, char kind, uint32_t index) {
    std::string read = std::string(routine) + "(&f, " + std::to_string(index) + ")";
    if (!inLoop(in.offset))
        return read;
    poolCaches.insert({kind, index});
    // The kind letter keeps the pools apart, since string 3 and namespace 3 are different
    // constants: ps3 and pn3.
    std::string v = std::string("p") + kind + std::to_string(index);
    // The cached word itself says whether the read has happened, so the variable must start out
    // false. The result is an expression, usable inside a larger statement.
    return "(" + v + " ? " + v + " : (" + v + " = " + read + "))";
}

// The type of a value a type name declares, when it is one the translator
// follows.
Ty BodyTranslator::typeOfName(uint32_t name) {
    switch (kindOfType(f, name)) {
    case Kind::Int: return Ty::I;
    case Kind::Uint: return Ty::U;
    case Kind::Number: return Ty::D;
    case Kind::Boolean: return Ty::B;
    case Kind::String: return Ty::S;
    case Kind::Object: {
        uint32_t element = 0;
        // The vector of a known class is tried before the general vector types, because
        // vectorTypeOf would answer VO for it and the element class would be lost.
        if (vectorTypeOf(f, name) == Ty::VO && classes && vectorTypeName(f, name, element)) {
            int c = classes->classOfTypeName(element);
            if (c >= 0)
                return classVectorTy(c);
        }
        if (vectorTypeOf(f, name) != Ty::Top)
            return vectorTypeOf(f, name);
        int c = classes ? classes->classOfTypeName(name) : -1;
        // V, a plain value word, can hold whatever the name declares, so it is the answer when the
        // name leads to no class or there is no class table.
        return c >= 0 ? classTy(c) : Ty::V;
    }
    default: return Ty::V;
    }
}

// Translates an instruction to C++ on native variables when its operand types allow. Declined is
// decided before anything is emitted or recorded for the instruction, so another routine can still
// take it; Failed, with a reason, is for a constant index outside its pool. The operand is often
// read after out has recorded the result type, so the reading must go by the type from before the
// instruction.
Emit BodyTranslator::typedValue() {
    bool typed = true;
    switch (i.opcode) {
    // Taking the instruction without a statement needs exactly the same class type; a value typed
    // as any other class, derived or not, is declined.
    case OP_coerce:
        // A value already of the class needs no check.
        if (!classes || !isClassTy(typeOfName(a1)) || T(top) != typeOfName(a1))
            typed = false;
        break;
    // The immediate byte is signed: 255 pushes -1. The short below is narrowed to 16 bits and
    // sign-extended in the same way, 65535 giving -1.
    case OP_pushbyte: out(d, Ty::I); st += X(sk(d), Ty::I) + " = " + std::to_string(int8_t(i.imm8)) + ";"; break;
    case OP_pushshort:
        out(d, Ty::I);
        st += X(sk(d), Ty::I) + " = " + std::to_string(int16_t(uint16_t(a1))) + ";";
        break;
    case OP_pushint:
        if (a1 >= f.ints.size()) {
            reason = "pushint index";
            return Emit::Failed;
        }
        out(d, Ty::I);
        // The ll suffix lets the smallest int be written: in -2147483648 the digits are read
        // before the minus sign and do not fit a 32-bit int.
        st += X(sk(d), Ty::I) + " = int32_t(" + std::to_string(int64_t(f.ints[a1])) + "ll);";
        break;
    case OP_pushuint:
        if (a1 >= f.uints.size()) {
            reason = "pushuint index";
            return Emit::Failed;
        }
        out(d, Ty::U);
        st += X(sk(d), Ty::U) + " = " + std::to_string(f.uints[a1]) + "u;";
        break;
    case OP_pushdouble: {
        if (a1 >= f.doubles.size()) {
            reason = "pushdouble index";
            return Emit::Failed;
        }
        uint64_t bits;
        double v = f.doubles[a1];
        // The constant travels as its bit pattern because decimal text could round it, and
        // infinities and NaNs have no literal. 1.0 is emitted as 4607182418800017408ull.
        std::memcpy(&bits, &v, sizeof bits);
        out(d, Ty::D);
        st += X(sk(d), Ty::D) + calls(" = aotDoubleFromBits(") + std::to_string(bits) + "ull);";
        break;
    }
    case OP_pushnan:
        out(d, Ty::D);
        st += X(sk(d), Ty::D) + calls(" = aotDoubleFromBits(0x7FFFFFFFE0000000ull);");
        break;
    case OP_pushtrue: case OP_pushfalse:
        out(d, Ty::B);
        st += X(sk(d), Ty::B) + (i.opcode == OP_pushtrue ? " = true;" : " = false;");
        break;
    case OP_getlocal: case OP_getlocal0: case OP_getlocal1: case OP_getlocal2: case OP_getlocal3: {
        uint32_t k = reg(OP_getlocal0);
        Ty t = R(k);
        out(d, t);
        st += X(sk(d), t) + " = " + X(int(k), t) + ";";
        break;
    }
    case OP_setlocal: case OP_setlocal0: case OP_setlocal1: case OP_setlocal2: case OP_setlocal3: {
        uint32_t k = reg(OP_setlocal0);
        Ty t = T(top);
        // A native value is boxed on its way into a frame register, and the register's type falls
        // back to V, so later reads go to r[]. Keeping the native type would make them read a
        // variable that was never written.
        if (registersInFrame() && isNative(t)) {
            OS[k] = Ty::V;
            st += var(int(k), 'v') + " = " + boxed(sk(top), t) + ";";
        } else {
            OS[k] = t;
            st += X(int(k), t) + " = " + X(sk(top), t) + ";";
        }
        break;
    }
    // The type becomes V along with the store, so later reads use the array word and not a native
    // variable that still holds the old value.
    case OP_kill: OS[a1] = Ty::V; st += "r[" + n1 + "] = kUndefinedValue;"; break;
    case OP_dup: out(d, T(top)); st += X(sk(d), T(top)) + " = " + X(sk(top), T(top)) + ";"; break;
    case OP_swap: {
        Ty ta = T(nxt), tb = T(top);
        out(nxt, tb);
        out(top, ta);
        // With one representation the two slots trade the same pair of variables, so a temporary
        // is needed; its type is spelled out for value words because repType would answer bool for
        // them. With two representations sources and targets are different variables: an int below
        // a double gives sd0 = sd1; si1 = si0; and nothing is overwritten early.
        if (repOf(ta) == repOf(tb))
            st += std::string("{ ") + (repOf(ta) == 'v' ? "ScriptValue" : repType(repOf(ta))) + " t = " +
                  X(sk(top), tb) + "; " + X(sk(top), tb) + " = " + X(sk(nxt), ta) + "; " + X(sk(nxt), ta) +
                  " = t; }";
        else
            st += X(sk(nxt), tb) + " = " + X(sk(top), tb) + "; " + X(sk(top), ta) + " = " + X(sk(nxt), ta) + ";";
        break;
    }
    case OP_pop: break;
    case OP_inclocal_i: case OP_declocal_i:
        // A register in the frame must be updated in r[], which this form does not do, so it is
        // declined.
        if (registersInFrame() || !isExact(R(a1))) {
            typed = false;
            break;
        }
        // The step is done unsigned because signed overflow is undefined in C++; 2147483647 plus 1
        // wraps to -2147483648.
        st += var(int(a1), 'i') + " = int32_t(uint32_t(" + i32(int(a1), R(a1)) + ")" +
              (i.opcode == OP_inclocal_i ? " + 1u);" : " - 1u);");
        OS[a1] = Ty::I;
        break;
    case OP_inclocal: case OP_declocal:
        if (registersInFrame() || !isNumeric(R(a1))) {
            typed = false;
            break;
        }
        // Without the _i suffix the result is a Number, so the register turns into a double and
        // 2147483647 goes on to 2147483648.
        st += var(int(a1), 'd') + " = " + num(int(a1), R(a1)) + (i.opcode == OP_inclocal ? " + 1;" : " - 1;");
        OS[a1] = Ty::D;
        break;
    case OP_increment: case OP_decrement: case OP_negate:
        if (!isNumeric(T(top))) {
            typed = false;
            break;
        }
        out(top, Ty::D);
        // Negation works on the double even for an int operand, so that 0 gives -0, which an
        // integer cannot hold.
        st += X(sk(top), Ty::D) + " = " +
              (i.opcode == OP_negate ? "-" + num(sk(top), T(top))
                                     : num(sk(top), T(top)) + (i.opcode == OP_increment ? " + 1" : " - 1")) + ";";
        break;
    case OP_increment_i: case OP_decrement_i: case OP_negate_i: {
        if (!isExact(T(top))) {
            typed = false;
            break;
        }
        std::string x = "uint32_t(" + i32(sk(top), T(top)) + ")";
        out(top, Ty::I);
        st += X(sk(top), Ty::I) + " = int32_t(" +
              (i.opcode == OP_negate_i ? "0u - " + x : x + (i.opcode == OP_increment_i ? " + 1u" : " - 1u")) + ");";
        break;
    }
    // From here to convert_d the operand may be of any type: the readings contain the run-time
    // call for a value word, so these cases never decline.
    case OP_bitnot: out(top, Ty::I); st += X(sk(top), Ty::I) + " = ~" + i32(sk(top), T(top)) + ";"; break;
    case OP_not: out(top, Ty::B); st += X(sk(top), Ty::B) + " = !" + truth(sk(top), T(top)) + ";"; break;
    case OP_convert_b: case OP_coerce_b:
        out(top, Ty::B);
        st += X(sk(top), Ty::B) + " = " + truth(sk(top), T(top)) + ";";
        break;
    case OP_convert_i: case OP_coerce_i:
        out(top, Ty::I);
        st += X(sk(top), Ty::I) + " = " + i32(sk(top), T(top)) + ";";
        break;
    case OP_convert_u: case OP_coerce_u:
        out(top, Ty::U);
        // Signed and unsigned conversion share their low 32 bits, so the int reading is reused: -1
        // becomes 4294967295.
        st += X(sk(top), Ty::U) + " = uint32_t(" + i32(sk(top), T(top)) + ");";
        break;
    case OP_convert_d: case OP_coerce_d:
        out(top, Ty::D);
        st += X(sk(top), Ty::D) + " = " + num(sk(top), T(top)) + ";";
        break;
    case OP_add: case OP_subtract: {
        const char* op = i.opcode == OP_add ? " + " : " - ";
        // A long holds the exact sum where 32 bits would wrap: 4294967295 + 4294967295 =
        // 8589934590. This test comes before the one for a following conversion, which would
        // otherwise catch the same pairs.
        if (integralPair) {
            out(nxt, Ty::L);
            st += X(sk(nxt), Ty::L) + " = int64_t(" + X(sk(nxt), T(nxt)) + ")" + op + "int64_t(" +
                  X(sk(top), T(top)) + ");";
        } else if (exactPair && nextIs({OP_convert_i, OP_coerce_i, OP_convert_u, OP_coerce_u})) {
            // A long (a sum or difference of two 32-bit integers, below 2^33)
            // with another exact integer: the sum is exact in int64 as in a
            // double, and its 32-bit conversion is its low 32 bits.
            out(nxt, Ty::I);
            // The result is an int even ahead of a conversion to uint, whose own cast restores the
            // unsigned reading: 4294967296 + 4294967295 has the low bits of -1 here and becomes
            // 4294967295 there.
            st += X(sk(nxt), Ty::I) + " = int32_t(uint32_t(uint64_t(int64_t(" + X(sk(nxt), T(nxt)) + ")" + op +
                  "int64_t(" + X(sk(top), T(top)) + "))));";
        } else if (numericPair) {
            std::string r = num(sk(nxt), T(nxt)) + op + num(sk(top), T(top));
            out(nxt, Ty::D);
            st += X(sk(nxt), Ty::D) + " = " + r + ";";
        } else {
            // A value word may hold a string, for which + joins text, so the choice is left to run
            // time.
            typed = false;
        }
        break;
    }
    case OP_multiply: case OP_divide: case OP_modulo: {
        if (!numericPair) {
            typed = false;
            break;
        }
        // The low bits of an int64 product would not do here: a product of two 32-bit integers can
        // pass 2^53, where the script's double rounds before it is converted. A routine therefore
        // takes the pair.
        if (i.opcode == OP_multiply && integralPair &&
            nextIs({OP_convert_i, OP_coerce_i, OP_convert_u, OP_coerce_u})) {
            std::string r =
                calls("aotMultiplyToInt32(int64_t(") + X(sk(nxt), T(nxt)) + "), int64_t(" + X(sk(top), T(top)) + "))";
            out(nxt, Ty::I);
            st += X(sk(nxt), Ty::I) + " = " + r + ";";
            break;
        }
        std::string x = num(sk(nxt), T(nxt)), y = num(sk(top), T(top));
        // The operands are doubles by now, so 7 / 2 is 3.5 and division by zero gives an infinity
        // or NaN instead of an integer trap.
        std::string r = i.opcode == OP_multiply ? x + " * " + y
                        : i.opcode == OP_divide ? x + " / " + y
                                                : calls("aotModulo(") + x + ", " + y + ")";
        out(nxt, Ty::D);
        st += X(sk(nxt), Ty::D) + " = " + r + ";";
        break;
    }
    case OP_add_i: case OP_subtract_i: case OP_multiply_i: case OP_bitand: case OP_bitor: case OP_bitxor:
    case OP_lshift: case OP_rshift: case OP_urshift: {
        // Operands of any type are accepted, and reading a value word may run script. The formulas
        // below therefore name x and y, the locals that sequenced fills in order.
        std::string ea = i32(sk(nxt), T(nxt)), eb = i32(sk(top), T(top));
        std::string r;
        switch (i.opcode) {
        case OP_add_i: r = "int32_t(uint32_t(x) + uint32_t(y))"; break;
        case OP_subtract_i: r = "int32_t(uint32_t(x) - uint32_t(y))"; break;
        case OP_multiply_i: r = "int32_t(uint32_t(x) * uint32_t(y))"; break;
        case OP_bitand: r = "x & y"; break;
        case OP_bitor: r = "x | y"; break;
        case OP_bitxor: r = "x ^ y"; break;
        // Script uses the low five bits of the count, so a shift by 33 is a shift by 1; in C++ a
        // count of 32 or more is undefined.
        case OP_lshift: r = "int32_t(uint32_t(x) << (y & 31))"; break;
        case OP_rshift: r = "x >> (y & 31)"; break;
        default: r = "uint32_t(x) >> (y & 31)"; break;
        }
        // The unsigned shift is the one whose result is a uint: -1 shifted by 0 gives 4294967295.
        Ty t = i.opcode == OP_urshift ? Ty::U : Ty::I;
        out(nxt, t);
        st += sequenced("int32_t", ea, "int32_t", eb) + X(sk(nxt), t) + " = " + r + "; }";
        break;
    }
    case OP_equals: case OP_strictequals: {
        bool ok = i.opcode == OP_equals ? (numericPair) : strictPair;
        if (!ok) {
            typed = false;
            break;
        }
        std::string c = (T(nxt) == Ty::B && T(top) == Ty::B)
                            ? X(sk(nxt), Ty::B) + " == " + X(sk(top), Ty::B)
                            : compare("==");
        out(nxt, Ty::B);
        st += X(sk(nxt), Ty::B) + " = " + c + ";";
        break;
    }
    case OP_lessthan: case OP_lessequals: case OP_greaterthan: case OP_greaterequals: {
        if (!numericPair) {
            typed = false;
            break;
        }
        const char* op = i.opcode == OP_lessthan ? "<" : i.opcode == OP_lessequals ? "<=" : i.opcode == OP_greaterthan ? ">" : ">=";
        std::string c = compare(op);
        out(nxt, Ty::B);
        st += X(sk(nxt), Ty::B) + " = " + c + ";";
        break;
    }
    default: return Emit::Declined;
    }
    return typed ? Emit::Taken : Emit::Declined;
}

// The general form: operands and results are value words, and run-time routines do the work for
// whatever they hold. It records no result type and never fails; an opcode outside its lists is
// declined.
Emit BodyTranslator::valueWordValue() {
    switch (i.opcode) {
    case OP_nop: case OP_label: case OP_bkpt: case OP_timestamp: case OP_coerce_a: case OP_debug:
    case OP_bkptline:
        break;
    case OP_pushnull: st += S(d) + " = kNullObject;"; break;
    case OP_pushundefined: st += S(d) + " = kUndefinedValue;"; break;
    case OP_pushfloat: st += S(d) + " = " + poolConstant(routine("aotPoolFloat"), 'f', a1) + ";"; break;
    case OP_pushstring: st += S(d) + " = " + poolConstant(routine("aotPoolString"), 's', a1) + ";"; break;
    case OP_pushnamespace: st += S(d) + " = " + poolConstant(routine("aotPoolNamespace"), 'n', a1) + ";"; break;
    case OP_add:
        // An addition listed in localAppends also hands over the address of its own numbered
        // variable, rb followed by the number stored for this offset. Other additions call aotAdd.
        if (auto k = localAppends.find(in.offset); k != localAppends.end())
            st += a + calls(" = aotAppendToLocal(&f, ") + a + ", " + b + ", &rb" + std::to_string(k->second) + ");";
        else
            st += a + calls(" = aotAdd(&f, ") + a + ", " + b + ");";
        break;
    case OP_subtract: st += a + calls(" = aotSubtract(&f, ") + a + ", " + b + ");"; break;
    case OP_multiply: case OP_divide: case OP_modulo: case OP_add_i: case OP_subtract_i:
    case OP_multiply_i: st += a + calls(" = aotArithmetic(&f, ") + op(i.opcode) + ", " + a + ", " + b + ");"; break;
    case OP_lshift: case OP_rshift: case OP_urshift: case OP_bitand: case OP_bitor:
    case OP_bitxor: st += a + calls(" = aotBitwise(&f, ") + op(i.opcode) + ", " + a + ", " + b + ");"; break;
    case OP_negate: case OP_increment: case OP_decrement: case OP_increment_i: case OP_decrement_i:
    case OP_negate_i: case OP_bitnot: case OP_not: case OP_typeof: case OP_convert_s: case OP_coerce_s:
    case OP_convert_i: case OP_coerce_i: case OP_convert_u: case OP_coerce_u: case OP_convert_d:
    case OP_coerce_d: case OP_convert_b: case OP_coerce_b: case OP_convert_o: case OP_coerce_o:
    case OP_convert_f: case OP_unplus: case OP_esc_xelem: case OP_sxi1: case OP_sxi8:
    case OP_sxi16: st += b + calls(" = aotUnary(&f, ") + op(i.opcode) + ", " + b + ");"; break;
    case OP_inclocal: case OP_declocal: case OP_inclocal_i: case OP_declocal_i: {
        // The register forms are mapped to the matching stack opcodes, so aotUnary needs no
        // knowledge of registers; the result goes back to the same word of r[].
        uint8_t u = i.opcode == OP_inclocal     ? OP_increment
                    : i.opcode == OP_declocal   ? OP_decrement
                    : i.opcode == OP_inclocal_i ? OP_increment_i
                                                : OP_decrement_i;
        st += "r[" + n1 + calls("] = aotUnary(&f, ") + op(u) + ", r[" + n1 + "]);";
        break;
    }
    case OP_equals: st += a + calls(" = boolToValue(aotEqualsBool(&f, ") + a + ", " + b + "));"; break;
    case OP_strictequals: st += a + calls(" = boolToValue(aotStrictEquals(&f, ") + a + ", " + b + ") != 0);"; break;
    case OP_lessthan: st += a + calls(" = boolToValue(aotCompare(&f, ") + a + ", " + b + ") == 1);"; break;
    // Less-or-equal asks the reversed question: 3 <= 5 holds because 5 < 3 answers 0. Testing for
    // 0, not for anything but 1, matters because a script comparison with NaN is neither true nor
    // false, and all four operators must then give false.
    case OP_lessequals: st += a + calls(" = boolToValue(aotCompare(&f, ") + b + ", " + a + ") == 0);"; break;
    case OP_greaterthan: st += a + calls(" = boolToValue(aotCompare(&f, ") + b + ", " + a + ") == 1);"; break;
    case OP_greaterequals: st += a + calls(" = boolToValue(aotCompare(&f, ") + a + ", " + b + ") == 0);"; break;
    case OP_coerce: {
        // To a Vector type: the type the element type applied to Vector
        // gives, resolved once per run of the body.
        uint32_t element;
        if (!vectorTypeName(f, a1, element)) {
            // Through the site's cache of the resolved type and of the
            // class of the objects that passed.
            if (options.siteCount)
                st += b + calls(" = aotCoerceAtSite(&f, ") + b + ", " + n1 + ", &" + siteRef(in.offset) + ");";
            else
                st += b + calls(" = aotCoerce(&f, ") + b + ", " + n1 + ");";
            break;
        }
        // Noting the name goes with the variable vt plus its index used below, which must start
        // out null for the first pass to resolve the type. Unlike a pool constant, it is cached
        // outside loops as well.
        vectorTypes.insert(a1);
        std::string vt = "vt" + n1;
        // Element name 0 is the any type, Vector.<*>, which has no type to look up and is passed
        // as nullptr.
        std::string el = element ? calls("aotTypeNamed(&f, ") + std::to_string(element) + ")" : std::string("nullptr");
        st += b + calls(" = aotCoerceToType(&f, ") + b + ", " + vt + " ? " + vt + " : (" + vt +
              calls(" = aotVectorTypeFor(&f, ") + el + ")), " + n1 + ");";
        break;
    }
    case OP_astype: st += b + calls(" = aotAsTypeName(&f, ") + b + ", " + n1 + ");"; break;
    // This routine's result is stored directly as a value word, while those of the next four cases
    // except aotAsType are tested against 0 and boxed as a Boolean.
    case OP_istype: st += b + calls(" = aotIsTypeName(&f, ") + b + ", " + n1 + ");"; break;
    case OP_astypelate: st += a + calls(" = aotAsType(&f, ") + a + ", " + b + ");"; break;
    case OP_istypelate: st += a + calls(" = boolToValue(aotIsType(&f, ") + a + ", " + b + ") != 0);"; break;
    case OP_instanceof: st += a + calls(" = boolToValue(aotInstanceOf(&f, ") + a + ", " + b + ") != 0);"; break;
    case OP_in: st += a + calls(" = boolToValue(aotIn(&f, ") + a + ", " + b + ") != 0);"; break;
    // The call is made for its check alone; the value stays where it is.
    case OP_checkfilter: st += calls("aotCheckFilter(&f, ") + b + ");"; break;
    case OP_esc_xattr: st += b + calls(" = aotEscapeXmlAttribute(&f, ") + b + ");"; break;
    case OP_li8: case OP_li16: case OP_li32: case OP_lf32:
    case OP_lf64: st += b + calls(" = aotDomainLoad(&f, ") + op(i.opcode) + ", " + b + ");"; break;
    // A store leaves no result, so its call is a bare statement, whereas a load above overwrites
    // its operand's slot.
    case OP_si8: case OP_si16: case OP_si32: case OP_sf32:
    case OP_sf64: st += calls("aotDomainStore(&f, ") + op(i.opcode) + ", " + a + ", " + b + ");"; break;
    default: return Emit::Declined;
    }
    return Emit::Taken;
}

}  // namespace tuvo::aot
