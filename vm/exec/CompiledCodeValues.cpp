// The support routines of compiled code that compute on values: the frame,
// conversions, boxing, the operators, and the invokers' argument and result
// conversions.
#include <cmath>
#include <cstring>
#include <new>

#include "BuiltinClassNumbers.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Namespace.h"
#include "vm/core/NumberToText.h"
#include "vm/core/String.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/CompiledCode.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/Interpreter.h"
#include "vm/exec/InterpreterSupport.h"
#include "vm/exec/MethodFrameEnvironment.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

// entryLimitHit builds a CallStackEntry in the frame's raw debugEntryStorage_, where the compiler
// checks neither size nor alignment. This check stops the build if the entry outgrows those
// bounds.
static_assert(sizeof(CallStackEntry) <= 96 && alignof(CallStackEntry) <= 8);

// Two duties share this out-of-line path: the core's handling of a reached limit, and opening a
// debug entry when a call stack is wanted. With no call stack wanted, debugEntry_ is left as it
// was.
void CompiledFrame::entryLimitHit() {
    FrameEnvironment* fenv = env->frameEnvironment();
    core()->entryLimitHit(fenv);
    if (__builtin_expect(core()->callStackWanted(), 0))
        debugEntry_ = env->beginCall(debugEntryStorage_, nullptr, nullptr, nullptr);
}

// Valid only while a debug entry is open, that is after entryLimitHit made one and before
// leaveDebugEntry: the pointer is used without a test.
void CompiledFrame::showDebugRegisters(ScriptValue* registers) {
    static_cast<CallStackEntry*>(debugEntry_)->setFrameValues(registers, nullptr);
}

void CompiledFrame::leaveDebugEntry() {
    env->endCall(static_cast<CallStackEntry*>(debugEntry_));
    // Cleared so that a closed entry, whose storage still lies in the frame, is not taken for an
    // open one.
    debugEntry_ = nullptr;
}

// Makes repeated appending to one local cheap. *owned names the string this local made itself, or
// is null; only that string may grow in place, because any other may be visible elsewhere. With s
// = "ab" not owned, s += "c" builds a new string and records it in *owned; a following s += "d"
// finds left equal to *owned and tries to extend it, returning the same value word.
ScriptValue aotAppendToLocal(CompiledFrame* f, ScriptValue left, ScriptValue right, String** owned) {
    if (isStringValue(left) && left != kNullString) {
        String* l = stringOf(left);
        String* r = nullptr;
        const void* chars = nullptr;
        int32_t n = 0;
        CharWidth w = kWidth8;
        char digits[kIntTextCapacity];
        if (isStringValue(right) && right != kNullString) {
            r = stringOf(right);
            chars = r->chars();
            n = r->length();
            w = r->width();
        } else if (isIntegerValue(right)) {
            // The decimal digits, as the number's string conversion writes
            // them, right-aligned in the buffer.
            int64_t value = integerPayload(right);
            // Negated as unsigned, since negating the lowest int64_t would overflow. For -12, u is
            // 12, the loop writes 2 and then 1 leftwards, the sign goes in front, and n is 3.
            uint64_t u = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
            char* end = digits + sizeof digits;
            char* p = end;
            // The body runs before the test so that zero still yields one digit.
            do {
                *--p = char('0' + u % 10);
                u /= 10;
            } while (u);
            if (value < 0)
                *--p = '-';
            chars = p;
            n = int32_t(end - p);
        } else {
            // A null right string, a double, an object and so on need the full rules of addition,
            // so clearing l skips the append and falls through to aotAdd.
            l = nullptr;
        }
        if (l) {
            if (l == *owned && l->appendInPlace(chars, n, w)) {
                // chars points into r, and nothing after the copy mentions r; this keeps the
                // collector from freeing it while its characters are being read.
                if (r)
                    r->keepAlive();
                return left;
            }
            // Reached when left is not the local's own string or could not grow in place. For
            // digits r is null, and chars points into the buffer on this stack frame, which dies
            // on return, so the characters have to be copied.
            String* s = String::appendChars(f->core(), l, r, chars, n, w);
            // A new string is the local's own; the one-character constants
            // and left itself (nothing appended) are not new.
            if (s != l)
                *owned = l->length() == 0 && n == 1 ? nullptr : s;
            return stringToValue(s);
        }
    }
    *owned = nullptr;
    // Ownership is dropped first: the general addition may return a value that others hold too,
    // and a later append must not change it in place.
    return aotAdd(f, left, right);
}

// ---------------------------------------------------------------------------
// Conversions and boxing

namespace {
void throwNullOrUndefined(MethodEnv* env, ScriptValue v) {
    env->toplevel()->raiseTypeError(v == kUndefinedValue ? kErrorUndefinedObject : kErrorNullObject);
}

// Null and undefined become a null pointer, not the texts "null" and "undefined"; this is the
// coercion to String, as opposed to the conversion OP_convert_s does in aotUnary.
String* coerceToString(CompiledFrame* f, ScriptValue v) {
    if (isNullOrUndefined(v))
        return nullptr;
    return f->core()->valueToString(v);
}
}  // namespace

int32_t aotNumberToInt32(void*, double d) { return VMCore::doubleToInt32(d); }

double aotToNumber(CompiledFrame* f, ScriptValue v) {
    if (isIntegerValue(v))
        return double(integerPayload(v));
    return f->core()->valueToNumber(v);
}

int32_t aotToInt(CompiledFrame* f, ScriptValue v) {
    // The payload can be wider than 32 bits, so the low 32 are kept: 4294967295 gives -1.
    if (isIntegerValue(v))
        return int32_t(uint32_t(uint64_t(integerPayload(v))));
    if (isBooleanValue(v))
        return booleanOf(v) ? 1 : 0;
    double d = aotToNumber(f, v);
    // Strictly inside the int32 range a plain cast truncates correctly, 3.9 to 3 and -3.9 to -3.
    // Outside it the C++ cast is undefined, so those values go to doubleToInt32, and so does NaN,
    // which fails both comparisons.
    if (d > -2147483648.0 && d < 2147483647.0)
        return int32_t(d);
    return VMCore::doubleToInt32(d);
}

int32_t aotLooseEquals(CompiledFrame* f, ScriptValue a, ScriptValue b) {
    return f->core()->equals(a, b) == kTrueValue;
}

int32_t aotStrictEquals(CompiledFrame* f, ScriptValue a, ScriptValue b) {
    return f->core()->strictEquals(a, b) == kTrueValue;
}

int32_t aotIsType(CompiledFrame* f, ScriptValue v, ScriptValue classValue) {
    Traits* t = f->toplevel()->classInstanceTraits(classValue);
    return f->core()->isType(v, t);
}

ScriptValue aotAsType(CompiledFrame* f, ScriptValue v, ScriptValue classValue) {
    return aotIsType(f, v, classValue) ? v : kNullObject;
}

int32_t aotInstanceOf(CompiledFrame* f, ScriptValue v, ScriptValue function) {
    return f->toplevel()->instanceOf(v, function) == kTrueValue;
}

int32_t aotIn(CompiledFrame* f, ScriptValue name, ScriptValue object) {
    // A string that names no binding, on a plain Object: the general rule
    // finds no binding and asks the object and its prototypes for the
    // interned name, which this does at once.
    if (isObjectValue(object)) {
        ScriptObject* o = objectOf(object);
        ScriptValue key, value;
        switch (aotPlainObjectKey(f, o, name, PlainKeyUse::Find, &key)) {
        // Answers no without asking the prototypes, so Absent has to mean that no object on the
        // chain can hold the name.
        case PlainKey::Absent: return 0;
        case PlainKey::Name:
            if (o->lookupInlineKey(key, &value))
                return 1;
            // The object itself has just been asked, so the walk starts at its prototype and ends
            // at the first holder or at the end of the chain.
            for (ScriptObject* p = o->proto(); p; p = p->proto())
                if (p->hasKeyProperty(key))
                    return 1;
            return 0;
        case PlainKey::General: break;
        }
    }
    return f->toplevel()->in(name, object) == kTrueValue;
}

// ---------------------------------------------------------------------------
// Constants and operators

ScriptValue aotPoolFloat(CompiledFrame* f, uint32_t index) { return f->pool()->floatAt(index); }
ScriptValue aotPoolString(CompiledFrame* f, uint32_t index) { return stringToValue(f->pool()->stringAt(index)); }
ScriptValue aotPoolNamespace(CompiledFrame* f, uint32_t index) {
    return namespaceToValue(f->pool()->namespaceAt(index));
}

namespace {

// Float semantics depend on the version of the code's pool; a frame without a pool counts as
// having none.
bool floatPool(CompiledFrame* f) { return f->pool() && f->pool()->version() > kLastVersionWithoutFloat; }

// floats is set only when both operands were floats, in which case x and y hold them widened,
// which loses nothing. The caller uses it to choose the type of the result.
struct NumericPair {
    bool floats;
    double x, y;
};

NumericPair numericOperands(CompiledFrame* f, ScriptValue a, ScriptValue b) {
    ExecCore* core = f->core();
    if (isDoubleValue(a) && isDoubleValue(b))
        return {false, numberOf(a), numberOf(b)};
    if (floatPool(f)) {
        // Each operand is reduced to a numeric value once, a before b, since converting an object
        // can run its script. The later valueToNumber calls work on these results, not on the
        // objects. A float paired with a double is computed as double.
        ScriptValue na = core->toNumericValue(a);
        ScriptValue nb = core->toNumericValue(b);
        if (isFloatValue(na) && isFloatValue(nb))
            return {true, double(floatOf(na)), double(floatOf(nb))};
        return {false, core->valueToNumber(na), core->valueToNumber(nb)};
    }
    // A braced list is evaluated left to right, so a is converted before b; as arguments of an
    // ordinary call the order would be unspecified.
    return {false, core->valueToNumber(a), core->valueToNumber(b)};
}

interp::PoolFloats poolFloats(CompiledFrame* f) {
    return floatPool(f) ? interp::PoolFloats::Present : interp::PoolFloats::Absent;
}

}  // namespace

ScriptValue aotAddSlow(CompiledFrame* f, ScriptValue a, ScriptValue b) {
    ExecCore* core = f->core();
    // Building text: the concatenation's own fast paths come first.
    if (isStringValue(a))
        return addValues(core, a, b);
    // Payloads are narrower than int64_t, so the sum is exact here and is rounded at most once, on
    // its way to double.
    if (isIntegerValue(a) && isIntegerValue(b))
        return core->doubleToValue(double(integerPayload(a) + integerPayload(b)));
    if (isDoubleValue(a) && isDoubleValue(b))
        return core->doubleToValue(numberOf(a) + numberOf(b));
    if (floatPool(f) && isFloatValue(a) && isFloatValue(b))
        return floatToValue(core->gc(), floatOf(a) + floatOf(b));
    return addValues(core, a, b);
}

// Tries integer pairs first, then the wrapping _i operators, and only then converts both operands
// through numericOperands. Any op not named in the switch is taken as modulo, so callers must pass
// only the arithmetic opcodes.
ScriptValue aotArithmetic(CompiledFrame* f, uint8_t op, ScriptValue a, ScriptValue b) {
    ExecCore* core = f->core();
    if (op == OP_subtract && isIntegerValue(a) && isIntegerValue(b)) {
        int64_t r = integerPayload(a) - integerPayload(b);
        return fitsIntegerPayload(r) ? integerToValue(r) : core->doubleToValue(double(r));
    }
    // A zero divisor is kept out because integer division by zero is undefined in C++; the
    // floating path below handles it.
    if (op == OP_modulo && isIntegerValue(a) && isIntegerValue(b) && integerPayload(b) != 0) {
        int64_t x = integerPayload(a), r = x % integerPayload(b);
        // The remainder takes the sign of the dividend, and an integer cannot hold negative zero:
        // -4 % 2 must be -0 and so becomes a double, while -7 % 3 is simply -1.
        return (r == 0 && x < 0) ? core->doubleToValue(-0.0) : integerToValue(r);
    }
    if (op == OP_add_i || op == OP_subtract_i || op == OP_multiply_i) {
        // Unsigned arithmetic wraps modulo 2^32, where signed overflow would be undefined: 65536 *
        // 65536 gives 0, and 2147483647 + 1 gives -2147483648.
        uint32_t x = uint32_t(aotInt32Of(f, a)), y = uint32_t(aotInt32Of(f, b));
        uint32_t r = op == OP_add_i ? x + y : op == OP_subtract_i ? x - y : x * y;
        return intToValue(int32_t(r));
    }
    NumericPair p = numericOperands(f, a, b);
    double r;
    switch (op) {
    case OP_subtract: r = p.x - p.y; break;
    case OP_multiply: r = p.x * p.y; break;
    case OP_divide: r = p.x / p.y; break;
    default: r = p.floats ? double(std::fmod(float(p.x), float(p.y))) : aotModulo(p.x, p.y); break;
    }
    // For two floats the result was computed in double and is narrowed here. A double has more
    // than twice the precision of a float, so this second rounding gives the same value as float
    // arithmetic.
    return p.floats ? floatToValue(core->gc(), float(r)) : core->doubleToValue(r);
}

ScriptValue aotUnary(CompiledFrame* f, uint8_t op, ScriptValue v) {
    ExecCore* core = f->core();
    switch (op) {
    case OP_negate:
        // Two integers cannot be negated as integers: 0, whose negation is the double -0, and the
        // lowest payload, whose negation does not fit. Both go on to the double path.
        if (isIntegerValue(v) && integerPayload(v) != 0 && integerPayload(v) != kMinIntegerPayload)
            return integerToValue(-integerPayload(v));
        if (floatPool(f) && isFloatValue(v))
            return negateFloatValue(core->gc(), v);
        return core->doubleToValue(-core->valueToNumber(v));
    case OP_increment: return interp::incrementNumberValue(f->core(), v, 1, poolFloats(f));
    case OP_decrement: return interp::incrementNumberValue(f->core(), v, -1, poolFloats(f));
    case OP_increment_i: return interp::incrementIntValue(f->core(), v, 1);
    case OP_decrement_i: return interp::incrementIntValue(f->core(), v, -1);
    // Subtracting from unsigned zero lets -2147483648 wrap to itself without signed overflow.
    case OP_negate_i: return intToValue(int32_t(0u - uint32_t(aotInt32Of(f, v))));
    case OP_bitnot: return intToValue(~aotInt32Of(f, v));
    case OP_not: return boolToValue(!aotTruth(f, v));
    case OP_typeof: return stringToValue(core->typeOf(v));
    case OP_convert_s: return stringToValue(core->valueToString(v));
    case OP_coerce_s:
        if (isStringValue(v))
            return v;
        // Unlike OP_convert_s above, null and undefined become the null string here instead of
        // text.
        return isNullOrUndefined(v) ? kNullString : stringToValue(core->valueToString(v));
    case OP_convert_i:
    case OP_coerce_i: return intToValue(aotInt32Of(f, v));
    case OP_convert_u:
    case OP_coerce_u:
        // An integer already in the uint range is its own result. Others are reduced to 32 bits
        // and read as unsigned: -1 becomes 4294967295.
        if (isIntegerValue(v) && integerPayload(v) >= 0 && integerPayload(v) <= int64_t(UINT32_MAX))
            return v;
        return uintToValue(uint32_t(aotInt32Of(f, v)));
    case OP_convert_d:
    case OP_coerce_d: return isNumberValue(v) ? v : core->toNumberValue(v);
    case OP_convert_b:
    case OP_coerce_b: return isBooleanValue(v) ? v : boolToValue(aotTruth(f, v));
    case OP_convert_o:
        // Conversion to an object rejects both null and undefined, while OP_coerce_o below accepts
        // them and turns undefined into null.
        if (isNullOrUndefined(v))
            throwNullOrUndefined(f->env, v);
        return v;
    case OP_coerce_o: return v == kUndefinedValue ? kNullObject : v;
    case OP_convert_f:
        // Undefined is excluded by its exact word, so that it is converted by valueToFloat and not
        // handed back as if it were a float.
        if (isFloatValue(v) && v != kUndefinedValue)
            return v;
        return floatToValue(core->gc(), core->valueToFloat(v));
    case OP_unplus:
        if (isFloatValue(v) && v != kUndefinedValue)
            return v;
        return core->toNumericValue(v);
    case OP_esc_xelem: return stringToValue(core->escapeElementValue(v));
    // Spreads the lowest bit over the whole word: 3 gives -1 and 2 gives 0. The two cases below do
    // the same from bit 7 and bit 15, so OP_sxi8 turns 200 into -56.
    case OP_sxi1: return intToValue(-(aotInt32Of(f, v) & 1));
    case OP_sxi8: return intToValue(int8_t(aotInt32Of(f, v)));
    case OP_sxi16: return intToValue(int16_t(aotInt32Of(f, v)));
    default: break;
    }
    // No return follows, so raiseVerifyError must not come back.
    f->toplevel()->raiseVerifyError(kErrorIllegalOpcode, core->intToString(op));
}

ScriptValue aotBitwise(CompiledFrame* f, uint8_t op, ScriptValue a, ScriptValue b) {
    int32_t x = aotInt32Of(f, a);
    int32_t y = aotInt32Of(f, b);
    switch (op) {
    // Masking with 31 follows the script rule and avoids C++ shifts of 32 or more, which are
    // undefined: 1 << 33 is 2. The left shift is done unsigned because x may be negative.
    case OP_lshift: return intToValue(int32_t(uint32_t(x) << (y & 31)));
    case OP_rshift: return intToValue(x >> (y & 31));
    // The result is boxed as unsigned, since -1 >>> 0 is 4294967295, which an int cannot hold.
    case OP_urshift: return uintToValue(uint32_t(x) >> (y & 31));
    case OP_bitand: return intToValue(x & y);
    case OP_bitor: return intToValue(x | y);
    default: return intToValue(x ^ y);
    }
}

bool aotTruthSlow(CompiledFrame* f, ScriptValue v) { return f->core()->valueToBoolean(v); }

int aotCompareLess(CompiledFrame* f, ScriptValue a, ScriptValue b) {
    return interp::compareLess(f->core(), a, b, poolFloats(f));
}

ScriptValue aotCoerce(CompiledFrame* f, ScriptValue v, uint32_t typeName) {
    // The final 0 stops the two functions from calling each other for ever: if the lookup yields
    // null, aotCoerceToType sees no name to resolve and returns v unchanged.
    return aotCoerceToType(f, v, lookupCoercionType(typeName, f->pool(), f->toplevel()), 0);
}

ScriptValue aotCoerceToType(CompiledFrame* f, ScriptValue v, Traits* t, uint32_t typeName) {
    // A caller may pass null traits along with the type's name, which is then looked up at this
    // point.
    if (!t && typeName)
        return aotCoerce(f, v, typeName);
    if (t && !valueKindSatisfies(v, t->builtinType()))
        return coerceToType(f->toplevel(), v, t);
    return v;
}

Traits* aotTypeNamed(CompiledFrame* f, uint32_t typeName) { return lookupCoercionType(typeName, f->pool(), f->toplevel()); }

ScriptValue aotAsTypeName(CompiledFrame* f, ScriptValue v, uint32_t typeName) {
    Traits* t = lookupCoercionType(typeName, f->pool(), f->toplevel());
    // Null traits stand for the untyped case, which accepts any value as it is; aotIsTypeName
    // answers true for it likewise.
    return !t || f->core()->isType(v, t) ? v : kNullObject;
}

ScriptValue aotIsTypeName(CompiledFrame* f, ScriptValue v, uint32_t typeName) {
    Traits* t = lookupCoercionType(typeName, f->pool(), f->toplevel());
    return boolToValue(!t || f->core()->isType(v, t));
}

void aotCheckFilter(CompiledFrame* f, ScriptValue v) {
    ExecCore* core = f->core();
    if (!core->isObjectOfBuiltinType(v, kBuiltinXML) && !core->isObjectOfBuiltinType(v, kBuiltinXMLList))
        f->toplevel()->raiseTypeError(kErrorFilterNotSupported, f->toplevel()->text(v));
}

ScriptValue aotEscapeXmlAttribute(CompiledFrame* f, ScriptValue v) {
    return stringToValue(f->core()->escapeAttributeValue(v));
}

int32_t aotSwitchIndex(ScriptValue v, uint32_t caseCount) {
    int32_t index = isIntegerValue(v)  ? int32_t(uint32_t(uint64_t(integerPayload(v))))
                    : isDoubleValue(v) ? interp::saturatedInt32(numberOf(v))
                                       : -1;
    // caseCount is itself a valid index. The unsigned comparison also rejects negative numbers,
    // which become huge: with caseCount 3, indexes 0 to 3 pass, while 4 and -1 both give -1.
    return uint32_t(index) <= caseCount ? index : -1;
}

// ---------------------------------------------------------------------------
// Invokers

MethodShape* aotEnterInvoker(MethodEnv* env, int32_t argc) {
    MethodInfo* m = env->method();
    MethodShape* s = m->shape();
    // Signatures are resolved lazily, so the first call may find no shape; it is read again after
    // resolving, because the earlier pointer may be null.
    if (!m->isResolved() || !s) {
        m->resolveSignature(env->toplevel());
        s = m->shape();
    }
    uint32_t params = s->paramCount;
    uint32_t required = params - s->optionalCount;
    bool extra = (m->flags() & (kMethodNeedsRest | kMethodNeedsArguments | kMethodIgnoresRest)) != 0;
    // argc does not count the receiver. With 3 parameters of which 1 is optional, 2 or 3 arguments
    // pass; more pass only if one of the flags above lets the method take extra ones. A negative
    // argc is tested first, since the cast would turn it into a large count.
    if (argc < 0 || uint32_t(argc) < required || (!extra && uint32_t(argc) > params))
        env->argumentCountError(argc);
    if (uint32_t(argc) > kMaxCallArguments)
        env->toplevel()->raiseError(kErrorOutOfMemory);
    return s;
}

uintptr_t aotBodyOf(MethodEnv* env) { return env->method()->handler(); }

namespace {

// Argument i as a value word: passed, or the declared default.
ScriptValue argument(MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i) {
    // argv[0] is the receiver and argv[1] to argv[argc] are the passed arguments, so i equal to
    // argc is still a passed one.
    if (i == 0 || int64_t(i) <= int64_t(argc))
        return argv[i];
    // Defaults are numbered from the first optional parameter: with 3 parameters, 1 optional and
    // argc 2, i = 3 gives 3 - 1 - 2 = 0. The subtraction is unsigned and would wrap for a missing
    // required argument, so aotEnterInvoker must have checked the count first.
    return s->defaultValue(i - 1 - (s->paramCount - s->optionalCount));
}

ScriptValue coercedArgument(MethodEnv* env, MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i) {
    ScriptValue v = argument(s, argc, argv, i);
    Traits* t = s->paramType(i);
    // Null traits mean an untyped parameter. Values that coercion would keep skip the call.
    if (t && !keptByCoercion(v, t))
        v = coerceToType(env->toplevel(), v, t);
    return v;
}

}  // namespace

int32_t aotArgInt(MethodEnv* env, MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i) {
    ScriptValue v = argument(s, argc, argv, i);
    // The declared type is not consulted: reducing to a machine int is the whole coercion.
    // aotArgUint reinterprets the same 32 bits as unsigned.
    return isIntegerValue(v) ? int32_t(uint32_t(uint64_t(integerPayload(v)))) : env->core()->valueToInt32(v);
}

uint32_t aotArgUint(MethodEnv* env, MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i) {
    return uint32_t(aotArgInt(env, s, argc, argv, i));
}

int32_t aotArgBoolean(MethodEnv* env, MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i) {
    return env->core()->valueToBoolean(argument(s, argc, argv, i)) ? 1 : 0;
}

double aotArgNumber(MethodEnv* env, MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i) {
    ScriptValue v = argument(s, argc, argv, i);
    return isIntegerValue(v) ? double(integerPayload(v)) : env->core()->valueToNumber(v);
}

float aotArgFloat(MethodEnv* env, MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i) {
    ScriptValue v = argument(s, argc, argv, i);
    return isFloatValue(v) && v != kUndefinedValue ? floatOf(v) : env->core()->valueToFloat(v);
}

String* aotArgString(MethodEnv* env, MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i) {
    ScriptValue v = argument(s, argc, argv, i);
    if (isStringValue(v))
        return stringOf(v);
    return isNullOrUndefined(v) ? nullptr : env->core()->valueToString(v);
}

Namespace* aotArgNamespace(MethodEnv* env, MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i) {
    ScriptValue v = coercedArgument(env, s, argc, argv, i);
    // Coercion to the declared type can leave a null, which reaches the compiled body as a null
    // pointer; aotArgObject works the same way.
    return isNamespaceValue(v) ? namespaceOf(v) : nullptr;
}

ScriptObject* aotArgObject(MethodEnv* env, MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i) {
    ScriptValue v = coercedArgument(env, s, argc, argv, i);
    return isObjectValue(v) ? objectOf(v) : nullptr;
}

ScriptValue aotArgValue(MethodEnv* env, MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i) {
    // The receiver is passed on untouched, as the parameter types are applied only from index 1.
    return i == 0 ? argv[0] : coercedArgument(env, s, argc, argv, i);
}

ScriptValue aotBoxDouble(MethodEnv* env, double v) { return env->core()->doubleToValue(v); }
ScriptValue aotBoxFloat(MethodEnv* env, float v) { return floatToValue(env->core()->gc(), v); }

namespace {

ScriptValue coerceResult(CompiledFrame* f, ScriptValue v) {
    MethodShape* s = f->env->method()->shape();
    // A method without a shape, or with no declared return type, returns its value uncoerced.
    Traits* t = s ? s->returnType : nullptr;
    if (t && !keptByCoercion(v, t))
        v = coerceToType(f->toplevel(), v, t);
    return v;
}

}  // namespace

ScriptValue aotReturnValue(CompiledFrame* f, ScriptValue v) { return coerceResult(f, v); }
// The results with a machine form convert straight to it and need no traits; only the value,
// namespace and object forms go through coerceResult.
int32_t aotReturnInt(CompiledFrame* f, ScriptValue v) { return aotInt32Of(f, v); }
uint32_t aotReturnUint(CompiledFrame* f, ScriptValue v) { return uint32_t(aotInt32Of(f, v)); }
int32_t aotReturnBoolean(CompiledFrame* f, ScriptValue v) { return aotTruth(f, v) ? 1 : 0; }
double aotReturnNumber(CompiledFrame* f, ScriptValue v) { return aotToNumber(f, v); }
float aotReturnFloat(CompiledFrame* f, ScriptValue v) {
    return isFloatValue(v) && v != kUndefinedValue ? floatOf(v) : f->core()->valueToFloat(v);
}
String* aotReturnString(CompiledFrame* f, ScriptValue v) { return coerceToString(f, v); }
Namespace* aotReturnNamespace(CompiledFrame* f, ScriptValue v) {
    v = coerceResult(f, v);
    return isNamespaceValue(v) ? namespaceOf(v) : nullptr;
}
ScriptObject* aotReturnObject(CompiledFrame* f, ScriptValue v) {
    // Coerced first, because the declared class may reject or change the value; whatever is not an
    // object afterwards is returned as null.
    v = coerceResult(f, v);
    return isObjectValue(v) ? objectOf(v) : static_cast<ScriptObject*>(nullptr);
}

}  // namespace tuvo
