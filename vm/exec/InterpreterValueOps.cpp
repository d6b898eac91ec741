/*
 * Computes on the words at the top of a frame's operand stack and writes each result over the
 * lowest operand. Cases test for integer or double words first and fall back to ExecCore for
 * conversions, with float operands treated as floats only where the block allows them in the
 * arithmetic steps. The increment and compare functions take an ExecCore instead of a frame, so
 * compiled code can share them. Domain memory opcodes all go through domainMemory, which checks
 * the range before a pointer is formed. An opcode of another group makes executeValueOp return
 * false.
 */
#include <cmath>
#include <cstring>

#include "BuiltinClassNumbers.h"
#include "vm/core/MathUtils.h"
#include "vm/core/String.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/Interpreter.h"
#include "vm/exec/InterpreterSupport.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"

// The interpreter's opcodes that compute on values: arithmetic, bitwise
// and comparison operators, conversions, coercions, type tests, sign
// extension and domain memory.

namespace tuvo::interp {

// Three results are needed because "not less" and "not comparable" differ: a caller testing for 0
// must not accept a NaN.
int compareLess(ExecCore* core, ScriptValue a, ScriptValue b, PoolFloats floats) {
    if (isIntegerValue(a) && isIntegerValue(b))
        return integerPayload(a) < integerPayload(b);
    if (isDoubleValue(a) && isDoubleValue(b)) {
        double x = numberOf(a), y = numberOf(b);
        // Without this test a NaN would compare as false and return 0, which the callers read as
        // "greater or equal".
        if (std::isnan(x) || std::isnan(y))
            return -1;
        return x < y;
    }
    // Undefined is ruled out explicitly before the float test, so a comparison with undefined goes
    // to compareValues.
    if (floats == PoolFloats::Present && a != kUndefinedValue && b != kUndefinedValue && isFloatValue(a) &&
        isFloatValue(b)) {
        float x = floatOf(a), y = floatOf(b);
        if (std::isnan(x) || std::isnan(y))
            return -1;
        return x < y;
    }
    ScriptValue r = core->compareValues(a, b);
    // compareValues answers with a script value. Whatever is neither true nor false means
    // undefined and becomes -1.
    return r == kTrueValue ? 1 : r == kFalseValue ? 0 : -1;
}

ScriptValue incrementNumberValue(ExecCore* core, ScriptValue v, int32_t delta, PoolFloats floats) {
    if (isIntegerValue(v)) {
        // The sum is made in 64 bits and then tested, so an integer that leaves the payload's
        // range continues as a double instead of wrapping.
        int64_t r = integerPayload(v) + delta;
        return fitsIntegerPayload(r) ? integerToValue(r) : core->doubleToValue(double(r));
    }
    if (isDoubleValue(v))
        return core->doubleToValue(numberOf(v) + delta);
    if (floats == PoolFloats::Present && isFloatValue(v))
        return floatToValue(core->gc(), floatOf(v) + float(delta));
    return core->incrementNumber(v, delta);
}

// The result wraps as an int32, unlike incrementNumberValue: 2147483647 plus 1 gives -2147483648.
// The addition is done on uint32_t because signed overflow is undefined in C++.
ScriptValue incrementIntValue(ExecCore* core, ScriptValue v, int32_t delta) {
    if (isIntegerValue(v))
        return intToValue(int32_t(uint32_t(low32(v)) + uint32_t(delta)));
    // A double is saturated before the addition, not wrapped. So 3e9 first becomes 2147483647, and
    // adding 1 then wraps it to -2147483648.
    if (isDoubleValue(v))
        return intToValue(int32_t(uint32_t(saturatedInt32(numberOf(v))) + uint32_t(delta)));
    if (isFloatValue(v))
        return intToValue(int32_t(uint32_t(saturatedInt32(double(floatOf(v)))) + uint32_t(delta)));
    return core->incrementInt32(v, delta);
}

namespace {

// Numbers for the binary operators of the general case (Number or float).
struct NumericPair {
    // True only if both operands were floats. x and y then hold their exact values widened to
    // double, and numericResult narrows the result again.
    bool floats;
    double x, y;
};

// The left operand is converted before the right one. The separate statements fix that order,
// which matters when a conversion has effects of its own.
NumericPair numericOperands(LoopState& s, ScriptValue a, ScriptValue b) {
    if (s.floatPool) {
        ScriptValue na = s.core->toNumericValue(a);
        ScriptValue nb = s.core->toNumericValue(b);
        if (isFloatValue(na) && isFloatValue(nb))
            return {true, double(floatOf(na)), double(floatOf(nb))};
        // One float beside another kind of number is computed as Number, so a mixed pair gives a
        // Number result. The operands already converted are passed on, not the original values.
        return {false, s.core->valueToNumber(na), s.core->valueToNumber(nb)};
    }
    double x = s.core->valueToNumber(a);
    double y = s.core->valueToNumber(b);
    return {false, x, y};
}

// Must be given the pair the result was computed from, since its floats flag decides the kind of
// the result.
ScriptValue numericResult(LoopState& s, const NumericPair& p, double r) {
    if (p.floats)
        return floatToValue(s.core->gc(), float(r));
    return s.core->doubleToValue(r);
}

// Domain memory access of n bytes at the address value: the byte pointer,
// or RangeError 1506.
uint8_t* domainMemory(LoopState& s, ScriptValue address, uint32_t n) {
    // The address is converted before the base and size are read, so both reflect the memory as it
    // is after the conversion. A negative address becomes a large unsigned one: -1 turns into
    // 4294967295.
    uint32_t a = uint32_t(toInt32(s.core, address));
    AbcEnvironment* abc = s.env->abcEnv();
    ScriptDomainEnv* denv = abc ? abc->domainEnv() : nullptr;
    uint8_t* base = denv ? denv->memoryBase() : nullptr;
    uint64_t size = denv ? uint64_t(uint32_t(denv->memorySize())) : 0;
    // The sum is made in 64 bits so that it cannot wrap. With a size of 1024 and n 4, address 1020
    // passes since 1024 is not above the size, and 1021 fails. A missing environment or memory
    // raises the same error.
    if (!base || uint64_t(a) + n > size)
        s.toplevel->raiseRangeError(kErrorInvalidRange);
    return base + a;
}

// Numbers of both kinds as doubles, for the fast paths.
inline bool bothDoubles(ScriptValue a, ScriptValue b) { return isDoubleValue(a) && isDoubleValue(b); }
inline bool bothIntegers(ScriptValue a, ScriptValue b) { return isIntegerValue(a) && isIntegerValue(b); }

}  // namespace

// Binary operators pop the right operand b and leave sp at the left one, a, whose slot then
// receives the result. Unary ones replace the top word and leave sp alone.
bool executeValueOp(LoopState& s, const uint8_t* pc, const DecodedInstruction& ins) {
    ExecCore* core = s.core;
    Toplevel* tl = s.toplevel;
    ScriptValue*& sp = s.sp;
    // Recorded first because the conversions below can throw, and the offset must then be that of
    // this instruction.
    s.savedPc = pc - s.codeStart;
    switch (ins.opcode) {
    // ---- arithmetic ----
    case OP_add: {
        ScriptValue b = *sp--, a = *sp;
        // Integers are added exactly in 64 bits and turn into a double only when the sum no longer
        // fits the payload.
        if (bothIntegers(a, b)) {
            int64_t r = integerPayload(a) + integerPayload(b);
            *sp = fitsIntegerPayload(r) ? integerToValue(r) : core->doubleToValue(double(r));
        } else if (bothDoubles(a, b)) {
            *sp = core->doubleToValue(numberOf(a) + numberOf(b));
        } else if (s.floatPool && isFloatValue(a) && isFloatValue(b)) {
            *sp = floatToValue(core->gc(), floatOf(a) + floatOf(b));
        } else {
            *sp = addValues(core, a, b);
        }
        return true;
    }
    case OP_subtract:
    case OP_multiply:
    case OP_divide:
    case OP_modulo: {
        ScriptValue b = *sp--, a = *sp;
        uint8_t op = ins.opcode;
        // Only subtraction and modulo have an integer path here. Multiplying or dividing two
        // integers goes through doubles, and numericResult makes the value from the double.
        if (op == OP_subtract && bothIntegers(a, b)) {
            int64_t r = integerPayload(a) - integerPayload(b);
            *sp = fitsIntegerPayload(r) ? integerToValue(r) : core->doubleToValue(double(r));
            return true;
        }
        // A zero divisor is left to the double path, because integer remainder by zero is
        // undefined in C++.
        if (op == OP_modulo && bothIntegers(a, b) && integerPayload(b) != 0) {
            // The remainder takes the sign of the left operand: -7 modulo 3 gives -1. For -4
            // modulo 2 the integer remainder is 0, but the result must be -0, which only a double
            // can hold.
            int64_t x = integerPayload(a), r = x % integerPayload(b);
            *sp = (r == 0 && x < 0) ? core->doubleToValue(-0.0) : integerToValue(r);
            return true;
        }
        // Two doubles skip the conversions. Every other mix, two integers included, is converted
        // by numericOperands.
        NumericPair p = bothDoubles(a, b) ? NumericPair{false, numberOf(a), numberOf(b)} : numericOperands(s, a, b);
        double r;
        switch (op) {
        case OP_subtract: r = p.x - p.y; break;
        case OP_multiply: r = p.x * p.y; break;
        case OP_divide: r = p.x / p.y; break;
        // Floats take the remainder in float precision. Numbers use numberModulo.
        default: r = p.floats ? double(std::fmod(float(p.x), float(p.y))) : numberModulo(p.x, p.y); break;
        }
        *sp = numericResult(s, p, r);
        return true;
    }
    case OP_negate: {
        ScriptValue v = *sp;
        // Two integers cannot be negated as integers: 0, whose negation is the double -0, and the
        // smallest payload, whose negation does not fit. Both fall through to the double path.
        if (isIntegerValue(v) && integerPayload(v) != 0 && integerPayload(v) != kMinIntegerPayload)
            *sp = integerToValue(-integerPayload(v));
        else if (s.floatPool && isFloatValue(v))
            *sp = negateFloatValue(core->gc(), v);
        else
            *sp = core->doubleToValue(-core->valueToNumber(v));
        return true;
    }
    case OP_increment: *sp = incrementNumberValue(s, *sp, 1); return true;
    case OP_decrement: *sp = incrementNumberValue(s, *sp, -1); return true;
    case OP_inclocal: s.registers[ins.operand1] = incrementNumberValue(s, s.registers[ins.operand1], 1); return true;
    case OP_declocal: s.registers[ins.operand1] = incrementNumberValue(s, s.registers[ins.operand1], -1); return true;
    case OP_increment_i: *sp = incrementIntValue(s, *sp, 1); return true;
    case OP_decrement_i: *sp = incrementIntValue(s, *sp, -1); return true;
    case OP_inclocal_i: s.registers[ins.operand1] = incrementIntValue(s, s.registers[ins.operand1], 1); return true;
    case OP_declocal_i: s.registers[ins.operand1] = incrementIntValue(s, s.registers[ins.operand1], -1); return true;
    // Subtracting from an unsigned zero wraps, so -2147483648 negates to itself without signed
    // overflow.
    case OP_negate_i: *sp = intToValue(int32_t(0u - uint32_t(toInt32(core, *sp)))); return true;
    case OP_add_i:
    case OP_subtract_i:
    case OP_multiply_i: {
        ScriptValue b = *sp--, a = *sp;
        // The operands are held unsigned so that all three operations wrap modulo 2^32. Adding 1
        // to 2147483647 gives -2147483648, and 65536 times 65536 gives 0.
        uint32_t x, y;
        if (bothIntegers(a, b)) {
            // An integer payload can be wider than 32 bits, so just its low half takes part.
            x = uint32_t(low32(a));
            y = uint32_t(low32(b));
        } else if (bothDoubles(a, b)) {
            x = uint32_t(VMCore::doubleToInt32(numberOf(a)));
            y = uint32_t(VMCore::doubleToInt32(numberOf(b)));
        } else {
            x = uint32_t(core->valueToInt32(a));
            y = uint32_t(core->valueToInt32(b));
        }
        uint32_t r = ins.opcode == OP_add_i ? x + y : ins.opcode == OP_subtract_i ? x - y : x * y;
        *sp = intToValue(int32_t(r));
        return true;
    }

    // ---- bitwise ----
    case OP_lshift:
    case OP_rshift:
    case OP_urshift:
    case OP_bitand:
    case OP_bitor:
    case OP_bitxor: {
        ScriptValue b = *sp--, a = *sp;
        // Both operands are reduced to int32 first, the left before the right, whatever kind of
        // value they were.
        int32_t x = toInt32(core, a);
        int32_t y = toInt32(core, b);
        switch (ins.opcode) {
        // The count is masked to 0 to 31, so a shift by 33 shifts by 1. A count of 32 or more
        // would be undefined in C++. Shifting as unsigned also lets bits reach the sign position.
        case OP_lshift: *sp = intToValue(int32_t(uint32_t(x) << (y & 31))); break;
        case OP_rshift: *sp = intToValue(x >> (y & 31)); break;
        // The result is unsigned and may exceed int32, hence uintToValue: -1 shifted by 0 gives
        // 4294967295.
        case OP_urshift: *sp = uintToValue(uint32_t(x) >> (y & 31)); break;
        case OP_bitand: *sp = intToValue(x & y); break;
        case OP_bitor: *sp = intToValue(x | y); break;
        default: *sp = intToValue(x ^ y); break;
        }
        return true;
    }
    case OP_bitnot: *sp = intToValue(~toInt32(core, *sp)); return true;

    // ---- logical and comparison ----
    case OP_not: *sp = boolToValue(!truthOf(core, *sp)); return true;
    case OP_equals: {
        // Two integer words are equal exactly when the words are. All other pairs, including an
        // integer with a double, go to the core's rules.
        ScriptValue b = *sp--;
        *sp = bothIntegers(*sp, b) ? boolToValue(*sp == b) : core->equals(*sp, b);
        return true;
    }
    case OP_strictequals: {
        ScriptValue b = *sp--;
        *sp = core->strictEquals(*sp, b);
        return true;
    }
    case OP_lessthan: { ScriptValue b = *sp--; *sp = boolToValue(compareLess(s, *sp, b) == 1); return true; }
    // Computed as "b is not less than a": for 2 and 2 the comparison gives 0 and the answer is
    // true. Testing for exactly 0 keeps a NaN, which gives -1, from counting as less or equal.
    case OP_lessequals: { ScriptValue b = *sp--; *sp = boolToValue(compareLess(s, b, *sp) == 0); return true; }
    case OP_greaterthan: { ScriptValue b = *sp--; *sp = boolToValue(compareLess(s, b, *sp) == 1); return true; }
    // Here "a is not less than b", again tested against 0 so that a NaN makes the answer false.
    case OP_greaterequals: { ScriptValue b = *sp--; *sp = boolToValue(compareLess(s, *sp, b) == 0); return true; }

    // ---- conversions ----
    case OP_convert_s: *sp = stringToValue(core->valueToString(*sp)); return true;
    // Null and undefined become the null string here and are not converted to text, which is how
    // this differs from convert_s. A string stays as it is.
    case OP_coerce_s:
        if (!isStringValue(*sp))
            *sp = isNullOrUndefined(*sp) ? kNullString : stringToValue(core->valueToString(*sp));
        return true;
    case OP_convert_i:
    case OP_coerce_i: *sp = intToValue(toInt32(core, *sp)); return true;
    case OP_convert_u:
    case OP_coerce_u: {
        ScriptValue v = *sp;
        // An integer already within the uint range is kept. Others are taken modulo 2^32: -1
        // becomes 4294967295 and 4294967296 becomes 0.
        if (!(isIntegerValue(v) && integerPayload(v) >= 0 && integerPayload(v) <= int64_t(UINT32_MAX)))
            *sp = uintToValue(uint32_t(toInt32(core, v)));
        return true;
    }
    case OP_convert_d:
    case OP_coerce_d:
        // Integer words are Numbers too, so they stay as they are and need no double.
        if (!isNumberValue(*sp))
            *sp = core->toNumberValue(*sp);
        return true;
    case OP_convert_b:
    case OP_coerce_b:
        if (!isBooleanValue(*sp))
            *sp = boolToValue(truthOf(core, *sp));
        return true;
    // Only a check: null and undefined throw, and any other value stays on the stack unchanged.
    case OP_convert_o: nullCheck(tl, *sp); return true;
    case OP_coerce_o:
        if (*sp == kUndefinedValue)
            *sp = kNullObject;
        return true;
    case OP_convert_f:
        // Undefined is tested separately so that it is converted even if isFloatValue accepts its
        // word.
        if (!isFloatValue(*sp) || *sp == kUndefinedValue)
            *sp = floatToValue(core->gc(), core->valueToFloat(*sp));
        return true;
    case OP_unplus:
        if (!isFloatValue(*sp) || *sp == kUndefinedValue)
            *sp = core->toNumericValue(*sp);
        return true;
    case OP_esc_xelem: *sp = stringToValue(core->escapeElementValue(*sp)); return true;
    case OP_esc_xattr: *sp = stringToValue(core->escapeAttributeValue(*sp)); return true;
    case OP_typeof: *sp = stringToValue(core->typeOf(*sp)); return true;
    case OP_checkfilter:
        // XML and XMLList values pass and stay on the stack. Every other value raises a TypeError
        // that carries its text.
        if (!core->isObjectOfBuiltinType(*sp, kBuiltinXML) && !core->isObjectOfBuiltinType(*sp, kBuiltinXMLList))
            tl->raiseTypeError(kErrorFilterNotSupported, tl->text(*sp));
        return true;

    // ---- type tests ----
    case OP_coerce: {
        Traits* t = lookupCoercionType(ins.operand1, s.pool, tl);
        // A null type means no coercion is asked for. keptByCoercion spares the call when the
        // value would come back unchanged.
        if (t && !keptByCoercion(*sp, t))
            *sp = coerceToType(tl, *sp, t);
        return true;
    }
    case OP_astype: {
        Traits* t = lookupCoercionType(ins.operand1, s.pool, tl);
        // A value of another type becomes null instead of raising an error, in contrast to coerce.
        if (t && !core->isType(*sp, t))
            *sp = kNullObject;
        return true;
    }
    case OP_istype: {
        Traits* t = lookupCoercionType(ins.operand1, s.pool, tl);
        *sp = boolToValue(!t || core->isType(*sp, t));
        return true;
    }
    case OP_astypelate:
    case OP_istypelate: {
        ScriptValue c = *sp--;
        // The type comes from a class value on the stack rather than from the instruction, so it
        // is found at run time. The tested value lies below it.
        Traits* t = tl->classInstanceTraits(c);
        bool is = core->isType(*sp, t);
        if (ins.opcode == OP_istypelate)
            *sp = boolToValue(is);
        else if (!is)
            *sp = kNullObject;
        return true;
    }
    case OP_instanceof: {
        ScriptValue b = *sp--;
        *sp = tl->instanceOf(*sp, b);
        return true;
    }
    case OP_in: {
        ScriptValue b = *sp--;
        *sp = tl->in(*sp, b);
        return true;
    }

    // ---- sign extension ----
    case OP_sxi1: *sp = intToValue(-(toInt32(core, *sp) & 1)); return true;
    // The cast keeps the low 8 bits and extends their sign: 127 stays 127, 128 becomes -128 and
    // 255 becomes -1.
    case OP_sxi8: *sp = intToValue(int8_t(toInt32(core, *sp))); return true;
    case OP_sxi16: *sp = intToValue(int16_t(toInt32(core, *sp))); return true;

    // ---- domain memory ----
    case OP_li8: *sp = intToValue(domainMemoryLoad8(domainMemory(s, *sp, 1))); return true;
    // The byte count given to domainMemory must match the width of the load, since it is what the
    // range check covers.
    case OP_li16: *sp = intToValue(domainMemoryLoad16(domainMemory(s, *sp, 2))); return true;
    case OP_li32: *sp = intToValue(domainMemoryLoad32(domainMemory(s, *sp, 4))); return true;
    case OP_lf32: *sp = core->doubleToValue(domainMemoryLoadFloat(domainMemory(s, *sp, 4))); return true;
    case OP_lf64: *sp = core->doubleToValue(domainMemoryLoadDouble(domainMemory(s, *sp, 8))); return true;
    case OP_si8:
    case OP_si16:
    case OP_si32: {
        // The address is on top and the value below it. Both are popped, and a store leaves no
        // result.
        ScriptValue address = *sp--, value = *sp--;
        // The value is converted before domainMemory runs, so the pointer is obtained last and no
        // conversion comes between the range check and the store.
        int32_t v = toInt32(core, value);
        if (ins.opcode == OP_si8)
            domainMemoryStore8(domainMemory(s, address, 1), v);
        else if (ins.opcode == OP_si16)
            domainMemoryStore16(domainMemory(s, address, 2), v);
        else
            domainMemoryStore32(domainMemory(s, address, 4), v);
        return true;
    }
    case OP_sf32:
    case OP_sf64: {
        ScriptValue address = *sp--, value = *sp--;
        // Converted ahead of the address check, as for the integer stores. A value that fails to
        // convert therefore throws before the range is looked at.
        double d = core->valueToNumber(value);
        if (ins.opcode == OP_sf32)
            domainMemoryStoreFloat(domainMemory(s, address, 4), d);
        else
            domainMemoryStoreDouble(domainMemory(s, address, 8), d);
        return true;
    }
    default:
        // Up to here only savedPc has been written, so the operands are intact for whoever handles
        // the opcode next.
        return false;
    }
}

}  // namespace tuvo::interp
