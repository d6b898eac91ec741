/*
 * Checks a method's bytecode one instruction at a time against a model of its registers, scopes
 * and operand stack, and hands typed instructions to a sink. A rule normally tests the stack with
 * need, converts or checks the operands, emits, and then updates the frame with push, pop or
 * replace. The order matters: need protects the reads that follow it, and the sink is given the
 * frame as it was before the result is pushed. Branches also record an edge to their target with
 * the verifier. Opcodes that apply doesn't list go on to nameRule.
 */
#include "vm/exec/VerifierRules.h"

#include "bytecode/OpcodeTable.h"
#include "vm/core/String.h"
#include "vm/exec/AbcPool.h"
#include "vm/core/ExceptionHandlerTable.h"
#include "vm/exec/InstructionSink.h"
#include "vm/exec/LoaderCore.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeTypeList.h"
#include "vm/exec/Traits.h"

namespace tuvo {

VerifierRules::VerifierRules(BytecodeVerifier& verifier) : v_(verifier), core_(verifier.core_) {}

// ---------------------------------------------------------------- types

Traits* VerifierRules::builtin(uint32_t type) const { return core_->builtinTraits(type); }

// Finds the class object's type for a builtin instance type by scanning the pool that defines it,
// as only the class points to the instance type. Null is returned when the builtin has no traits
// or no pool, so callers must test for it before comparing.
Traits* VerifierRules::classOf(uint32_t type) {
    Traits* instance = builtin(type);
    if (!instance || !instance->pool())
        return nullptr;
    AbcPool* pool = instance->pool();
    for (uint32_t i = 0; i < pool->classCount(); ++i)
        if (Traits* c = pool->classAt(i); c && c->instanceTraits() == instance)
            return c;
    return nullptr;
}

// An untyped value can be null, so null traits give false.
bool VerifierRules::neverNull(Traits* t) {
    if (!t)
        return false;
    switch (t->builtinType()) {
    case kBuiltinBoolean:
    case kBuiltinInt:
    case kBuiltinNumber:
    case kBuiltinUint:
        return true;
    default:
        return false;
    }
}

bool VerifierRules::isMachineType(Traits* t) { return t && Traits::hasSpecialRepresentation(t); }

bool VerifierRules::isNumeric(Traits* t) const {
    return t && (t->builtinType() == kBuiltinFloat || t->builtinType() == kBuiltinInt ||
                 t->builtinType() == kBuiltinNumber || t->builtinType() == kBuiltinUint);
}

// Such an operand may turn out to be a float or a Number at run time. With floats enabled it must
// go through a numeric conversion that keeps the kind, instead of being forced to Number.
bool VerifierRules::isLooseNumericOperand(Traits* t) const {
    return !t || t->builtinType() == kBuiltinObject || t->builtinType() == kBuiltinNone;
}

bool VerifierRules::floatEnabled() const { return v_.pool_->version() > kLastVersionWithoutFloat; }

// ---------------------------------------------------------------- notation

void VerifierRules::need() { needWithNameParts(0); }

void VerifierRules::need(const Multiname& m) { needWithNameParts(runtimeCount(m)); }

// Pops and pushes come from the opcode table, the operands and the number of runtime name parts. A
// callproperty with 2 arguments and a runtime name takes 4 values (arguments, name, object) and
// pushes 1.
void VerifierRules::needWithNameParts(int32_t nameParts) {
    StackEffect e;
    // The list refuses counts of 2^28 values or more; no frame is that deep
    // (checkLimits keeps frames below 2^27 values), so they underflow.
    if (!stackEffectOf(kOpcodeTableFloat[ins_->opcode], ins_->operand1, ins_->operand2, nameParts, e))
        v_.fail(kErrorStackUnderflow);
    VerifierFrame& fr = f();
    if (fr.stackDepth < e.pops)
        v_.fail(kErrorStackUnderflow);
    // The test is on the depth after the instruction: depth 5 with 2 pops and 1 push needs a
    // declared maximum of at least 4. The 64-bit sum can't wrap for large counts.
    if (int64_t(fr.stackDepth) - e.pops + e.pushes > v_.shape_->maxStack)
        v_.fail(kErrorStackOverflow);
}

// Registers occupy the frame below scopeBase, and the scope entries begin there. A larger index
// would read or overwrite scope or stack entries.
void VerifierRules::checkRegister(uint32_t i) {
    if (i >= uint32_t(f().scopeBase))
        v_.fail(kErrorInvalidRegister, v_.num(i));
}

// Takes a frame index, so it works for registers as well as stack values. The sink is called while
// the slot still has its old type, which it needs to choose a conversion. The nullness mark is
// left as it was.
void VerifierRules::coerce(int32_t index, Traits* t) {
    v_.sink_->emitCoerce(f(), index, t);
    FrameSlot& s = f().slot(index);
    s.traits = t;
    s.isWith = false;
}

// Emits the check once per slot: after it the slot is marked, and further uses need none. Copies
// made later carry the mark, while copies made before it don't.
void VerifierRules::nullCheck(int32_t index) {
    FrameSlot& s = f().slot(index);
    if (s.notNull)
        return;
    v_.sink_->emitNullCheck(f(), index);
    s.notNull = true;
}

// Doesn't test the depth itself; need must have run. All three fields are set because the slot may
// still describe a value that was popped earlier.
void VerifierRules::push(Traits* t, Nullness nullness) {
    VerifierFrame& fr = f();
    FrameSlot& s = fr.slot(fr.stackBase + fr.stackDepth);
    fr.stackDepth++;
    s.traits = t;
    s.notNull = nullness == Nullness::NotNull;
    s.isWith = false;
}

// Lowers the depth and leaves the slots above it untouched.
void VerifierRules::pop(int32_t count) { f().stackDepth -= count; }

// A count of 0 is allowed and makes this a plain push, as for an object literal without members.
void VerifierRules::replace(int32_t count, Traits* t, Nullness nullness) {
    pop(count);
    push(t, nullness);
}

// Demands the very same type: subtypes, other numeric types and untyped values fail, and no
// conversion is emitted.
void VerifierRules::expect(int32_t depth, Traits* t) {
    Traits* actual = at(depth).traits;
    if (actual != t)
        v_.fail(kErrorIllegalOperandType, v_.typeText(actual), v_.typeText(t));
}

// Entry 0 of a constant pool can't be named by these operands. With a count of 5, the indexes 1 to
// 4 pass.
void VerifierRules::checkConstant(uint32_t index, uint32_t count) {
    if (index == 0 || index >= count)
        v_.fail(kErrorCpoolIndexRange, v_.num(index), v_.num(count));
}

void VerifierRules::emitOp(uint8_t op, Traits* t) { v_.sink_->emitOp(f(), pc_, op, t); }
void VerifierRules::emitOpU(uint8_t op, uint32_t operand, Traits* t) { v_.sink_->emitOpU(f(), pc_, op, operand, t); }
void VerifierRules::emitOpUU(uint8_t op, uint32_t a, uint32_t b, Traits* t) {
    v_.sink_->emitOpUU(f(), pc_, op, a, b, t);
}

Traits* VerifierRules::resolveTypeOperand(uint32_t index) {
    checkConstant(index, v_.pool_->multinameCount());
    return v_.pool_->resolveTypeName(index, v_.toplevel_, VoidType::Allowed);
}

// ---------------------------------------------------------------- rules

bool VerifierRules::apply(const DecodedInstruction& ins, const uint8_t* pc, const uint8_t*& next) {
    // Returns true when control doesn't go on to the following instruction, as after a jump,
    // throw, return or switch. The two members are set before anything else because need reads the
    // instruction and the emit helpers read its position.
    pc_ = pc;
    ins_ = &ins;
    uint8_t op = ins.opcode;
    AbcPool* pool = v_.pool_;
    VerifierFrame& fr = f();
    switch (op) {
    // No-ops and debugging.
    case OP_bkpt:
    case OP_nop:
    case OP_bkptline:
    case OP_timestamp:
        emitOp(OP_nop);
        return false;
    case OP_label:
        emitOp(op);
        return false;
    case OP_debugline:
        emitOpU(op, ins.operand1);
        return false;
    case OP_debug:
        // The first operand names a string only for this kind of debug entry. For other kinds it
        // is handed on unchecked.
        if (ins.imm8 == 1)
            checkConstant(ins.operand1, pool->stringCount());
        emitOpUU(op, ins.operand1, ins.operand2);
        return false;
    case OP_debugfile:
        checkConstant(ins.operand1, pool->stringCount());
        emitOpU(op, ins.operand1);
        core_->containsDebugInfo = true;
        return false;

    // Control flow.
    case OP_jump:
        emitOpU(op, ins.operand1);
        branch(ins, next);
        return true;
    case OP_iftrue:
    case OP_iffalse:
        need();
        // The condition is converted before the branch is emitted, so the sink's branch can rely
        // on a Boolean.
        coerce(indexAt(1), builtin(kBuiltinBoolean));
        emitOpU(op, ins.operand1);
        // The condition is popped before the edge is recorded, because the code at the target
        // starts without it. The two-operand branches below follow the same order.
        pop();
        branch(ins, next);
        return false;
    case OP_ifeq: case OP_ifne: case OP_iflt: case OP_ifle: case OP_ifgt: case OP_ifge:
    case OP_ifnlt: case OP_ifnle: case OP_ifngt: case OP_ifnge: case OP_ifstricteq: case OP_ifstrictne:
        need();
        emitOpU(op, ins.operand1);
        pop(2);
        branch(ins, next);
        return false;
    case OP_lookupswitch:
        return lookupSwitch(ins, pc, next);
    case OP_throw:
        need();
        emitOp(op);
        pop();
        return true;
    case OP_returnvoid:
        emitOp(op);
        return true;
    case OP_returnvalue:
        need();
        // A null return type means untyped, and the coerce then just makes the value untyped.
        coerce(indexAt(1), v_.shape_->returnType);
        emitOp(op);
        pop();
        return true;

    // Constants.
    case OP_pushnull:
        pushConstant(op, kBuiltinNull, Nullness::MayBeNull);
        return false;
    case OP_pushundefined:
        pushConstant(op, kBuiltinVoid, Nullness::MayBeNull);
        return false;
    case OP_pushtrue:
    case OP_pushfalse:
        pushConstant(op, kBuiltinBoolean, Nullness::NotNull);
        return false;
    case OP_pushnan:
        pushConstant(op, kBuiltinNumber, Nullness::NotNull);
        return false;
    case OP_pushbyte:
    case OP_pushshort:
        need();
        // The operand of pushbyte is a signed byte: 0xFF becomes -1 and is passed on as
        // 0xFFFFFFFF. A short is passed on as it was decoded.
        emitOpU(op, op == OP_pushbyte ? uint32_t(int32_t(int8_t(ins.imm8))) : ins.operand1, builtin(kBuiltinInt));
        push(builtin(kBuiltinInt), Nullness::NotNull);
        return false;
    case OP_pushint:
    case OP_pushuint:
    case OP_pushdouble:
    case OP_pushfloat: {
        need();
        uint32_t count = op == OP_pushint ? pool->intCount() : op == OP_pushuint ? pool->uintCount()
                         : op == OP_pushdouble ? pool->doubleCount() : pool->floatCount();
        // The count belongs to the pool section that the opcode reads, so the same index may be
        // valid for ints and out of range for doubles.
        checkConstant(ins.operand1, count);
        Traits* t = builtin(op == OP_pushint ? kBuiltinInt : op == OP_pushuint ? kBuiltinUint
                            : op == OP_pushdouble ? kBuiltinNumber : kBuiltinFloat);
        emitOpU(op, ins.operand1, t);
        push(t, Nullness::NotNull);
        return false;
    }
    case OP_pushstring:
        need();
        checkConstant(ins.operand1, pool->stringCount());
        emitOpU(op, ins.operand1, builtin(kBuiltinString));
        push(builtin(kBuiltinString), Nullness::NotNull);
        return false;
    case OP_pushnamespace:
        need();
        checkConstant(ins.operand1, pool->namespaceCount());
        emitOpU(op, ins.operand1, builtin(kBuiltinNamespace));
        push(builtin(kBuiltinNamespace), Nullness::NotNull);
        return false;

    // Stack and registers.
    case OP_pop:
        need();
        emitOp(op);
        pop();
        return false;
    case OP_dup: {
        need();
        emitOp(op);
        FrameSlot top = at(1);
        push(top);
        return false;
    }
    case OP_swap: {
        need();
        emitOp(op);
        // Both slots are copied before either is written, otherwise the first assignment would
        // destroy the second value's type.
        FrameSlot a = at(1), b = at(2);
        at(1) = FrameSlot{b.traits, b.notNull, false};
        at(2) = FrameSlot{a.traits, a.notNull, false};
        return false;
    }
    case OP_getlocal: case OP_getlocal0: case OP_getlocal1: case OP_getlocal2: case OP_getlocal3: {
        // The short forms are numbered consecutively, so the distance from the first one is the
        // register: getlocal2 gives 2.
        uint32_t i = op == OP_getlocal ? ins.operand1 : uint32_t(op - OP_getlocal0);
        need();
        checkRegister(i);
        if (op == OP_getlocal)
            emitOpU(op, i);
        else
            emitOp(op);
        FrameSlot r = fr.slot(int32_t(i));
        push(r);
        return false;
    }
    case OP_setlocal: case OP_setlocal0: case OP_setlocal1: case OP_setlocal2: case OP_setlocal3: {
        uint32_t i = op == OP_setlocal ? ins.operand1 : uint32_t(op - OP_setlocal0);
        need();
        checkRegister(i);
        if (op == OP_setlocal)
            emitOpU(op, i);
        else
            emitOp(op);
        FrameSlot top = at(1);
        // A register has no fixed type here. It takes over the type and nullness of each value
        // stored in it.
        fr.slot(int32_t(i)) = FrameSlot{top.traits, top.notNull, false};
        pop();
        return false;
    }
    case OP_kill:
        checkRegister(ins.operand1);
        emitOpU(op, ins.operand1);
        // Forgets the register's type and nullness, so later reads can't rely on what it held
        // before.
        fr.slot(int32_t(ins.operand1)) = FrameSlot{};
        return false;
    case OP_hasnext2: {
        uint32_t o = ins.operand1, x = ins.operand2;
        need();
        checkRegister(o);
        checkRegister(x);
        // One register holds the object and the other the running index. Both are updated by the
        // instruction, so they can't be the same.
        if (o == x)
            v_.fail(kErrorHasNext2SameRegisters);
        Traits* xt = fr.slot(int32_t(x)).traits;
        if (xt != builtin(kBuiltinInt))
            v_.fail(kErrorIllegalOperandType, v_.typeText(xt), v_.typeText(builtin(kBuiltinInt)));
        emitOpUU(op, o, x, builtin(kBuiltinBoolean));
        // The object register loses its type because the iteration can move on to another object
        // along the prototype chain. The index register stays an int.
        fr.slot(int32_t(o)) = FrameSlot{};
        push(builtin(kBuiltinBoolean), Nullness::NotNull);
        return false;
    }
    case OP_hasnext:
        need();
        expect(1, builtin(kBuiltinInt));
        emitOp(op, builtin(kBuiltinInt));
        replace(2, builtin(kBuiltinInt), Nullness::NotNull);
        return false;
    case OP_nextname:
    case OP_nextvalue:
        need();
        expect(1, builtin(kBuiltinInt));
        emitOp(op);
        replace(2, nullptr, Nullness::MayBeNull);
        return false;

    // Scope stack.
    case OP_pushscope: case OP_pushwith: case OP_popscope: case OP_getscopeobject:
    case OP_getouterscope: case OP_getglobalscope: case OP_dxns: case OP_dxnslate:
        scopeRule(ins);
        return false;

    // Arithmetic and logic.
    case OP_add:
    case OP_subtract: case OP_multiply: case OP_divide: case OP_modulo:
        arithmetic(op);
        return false;
    case OP_negate: case OP_increment: case OP_decrement:
        need();
        unaryNumeric(op, indexAt(1), NumericOperand::Stack);
        return false;
    case OP_inclocal: case OP_declocal:
        // The stack isn't touched by these forms, so the register check takes the place of need.
        checkRegister(ins.operand1);
        unaryNumeric(op, int32_t(ins.operand1), NumericOperand::Register);
        return false;
    case OP_unplus: {
        need();
        Traits* t = at(1).traits;
        Traits* result;
        if (isType(t, kBuiltinFloat)) {
            result = t;
        } else if (isLooseNumericOperand(t)) {
            v_.sink_->emitToNumeric(fr, indexAt(1));
            result = builtin(kBuiltinObject);
        } else {
            coerce(indexAt(1), builtin(kBuiltinNumber));
            result = builtin(kBuiltinNumber);
        }
        emitOp(op, result);
        at(1) = FrameSlot{result, true, false};
        return false;
    }
    case OP_increment_i: case OP_decrement_i: case OP_negate_i: case OP_bitnot:
        need();
        // The value stays in its slot, and coerce has already given that slot the int type, so no
        // pop or push is needed.
        coerce(indexAt(1), builtin(kBuiltinInt));
        emitOp(op, builtin(kBuiltinInt));
        return false;
    case OP_inclocal_i: case OP_declocal_i:
        checkRegister(ins.operand1);
        coerce(int32_t(ins.operand1), builtin(kBuiltinInt));
        emitOpU(op, ins.operand1, builtin(kBuiltinInt));
        return false;
    case OP_lshift: case OP_rshift: case OP_bitand: case OP_bitor: case OP_bitxor:
    case OP_add_i: case OP_subtract_i: case OP_multiply_i: case OP_urshift: {
        need();
        // The operand pushed first is converted first. Conversions can run program code, so
        // swapping the two lines could change visible behaviour.
        coerce(indexAt(2), builtin(kBuiltinInt));
        coerce(indexAt(1), builtin(kBuiltinInt));
        // Only the unsigned shift yields a uint, though its operands are converted to int like the
        // others.
        Traits* result = builtin(op == OP_urshift ? kBuiltinUint : kBuiltinInt);
        emitOp(op, result);
        replace(2, result, Nullness::NotNull);
        return false;
    }

    // Comparison and type tests.
    case OP_equals: case OP_strictequals: case OP_instanceof: case OP_istypelate:
        need();
        emitOp(op, builtin(kBuiltinBoolean));
        replace(2, builtin(kBuiltinBoolean), Nullness::NotNull);
        return false;
    case OP_lessthan: case OP_lessequals: case OP_greaterthan: case OP_greaterequals:
        compare(op);
        return false;
    case OP_in:
        need();
        // The right operand is on top and is the object that gets searched, so it must not be
        // null.
        nullCheck(indexAt(1));
        emitOp(op, builtin(kBuiltinBoolean));
        replace(2, builtin(kBuiltinBoolean), Nullness::NotNull);
        return false;
    case OP_not:
        need();
        coerce(indexAt(1), builtin(kBuiltinBoolean));
        emitOp(op, builtin(kBuiltinBoolean));
        at(1) = FrameSlot{builtin(kBuiltinBoolean), true, false};
        return false;
    case OP_typeof:
        need();
        emitOp(op, builtin(kBuiltinString));
        at(1) = FrameSlot{builtin(kBuiltinString), true, false};
        return false;
    case OP_istype: {
        need();
        // The operand names the type to test against, while the result on the stack is a Boolean
        // whatever that type is.
        Traits* t = resolveTypeOperand(ins.operand1);
        emitOpU(op, ins.operand1, t);
        at(1) = FrameSlot{builtin(kBuiltinBoolean), true, false};
        return false;
    }
    case OP_astype:
        need();
        astype(ins.operand1);
        return false;
    case OP_astypelate: {
        need();
        // The class is on top, so its instance type is the type of the result. If the class isn't
        // known statically, the result is untyped.
        Traits* classType = at(1).traits;
        Traits* result = nullptr;
        if (classType) {
            result = classType->instanceTraits();
            // A failed test yields null, which a value in machine form can't express. A test
            // against int is therefore typed as Object.
            if (isMachineType(result))
                result = builtin(kBuiltinObject);
        }
        emitOp(op, result);
        replace(2, result, nullnessOf(result));
        return false;
    }

    // Conversions.
    case OP_convert_s: case OP_esc_xelem: case OP_esc_xattr:
        need();
        emitOp(op, builtin(kBuiltinString));
        // These forms turn null into text, so the result is marked not null. OP_coerce_s below
        // keeps null as null and therefore leaves the mark alone.
        at(1) = FrameSlot{builtin(kBuiltinString), true, false};
        return false;
    case OP_coerce_s: case OP_convert_i: case OP_coerce_i: case OP_convert_u: case OP_coerce_u:
    case OP_convert_d: case OP_coerce_d: case OP_convert_b: case OP_coerce_b: case OP_convert_f:
    case OP_coerce_o: case OP_coerce: {
        need();
        Traits* t;
        switch (op) {
        case OP_coerce_s: t = builtin(kBuiltinString); break;
        case OP_convert_i: case OP_coerce_i: t = builtin(kBuiltinInt); break;
        case OP_convert_u: case OP_coerce_u: t = builtin(kBuiltinUint); break;
        case OP_convert_d: case OP_coerce_d: t = builtin(kBuiltinNumber); break;
        case OP_convert_b: case OP_coerce_b: t = builtin(kBuiltinBoolean); break;
        case OP_convert_f: t = builtin(kBuiltinFloat); break;
        case OP_coerce_o: t = builtin(kBuiltinObject); break;
        // Only OP_coerce names its type by an operand; the other opcodes stand for a fixed builtin
        // type.
        default: t = resolveTypeOperand(ins.operand1); break;
        }
        if (op == OP_coerce)
            emitOpU(op, ins.operand1, t);
        else
            emitOp(op, t);
        // Type and with flag are replaced and the nullness mark stays, since coercing a reference
        // doesn't remove a null.
        at(1).traits = t;
        at(1).isWith = false;
        return false;
    }
    case OP_coerce_a:
        need();
        emitOp(op);
        at(1).traits = nullptr;
        at(1).isWith = false;
        return false;
    case OP_convert_o: case OP_checkfilter:
        need();
        // These two leave the type unchanged and add just the knowledge that the value isn't null.
        nullCheck(indexAt(1));
        emitOp(op, at(1).traits);
        return false;

    // Domain memory.
    case OP_li8: case OP_li16: case OP_li32: case OP_lf32: case OP_lf64:
    case OP_sxi1: case OP_sxi8: case OP_sxi16:
    case OP_si8: case OP_si16: case OP_si32: case OP_sf32: case OP_sf64:
        domainMemory(op, next);
        return false;

    // Object creation.
    case OP_newfunction: {
        need();
        // Method and class operands count from 0, unlike constants, so only the upper bound is
        // tested.
        if (ins.operand1 >= pool->methodCount())
            v_.fail(kErrorMethodInfoExceedsCount, v_.num(ins.operand1), v_.num(pool->methodCount()));
        emitOpU(op, ins.operand1, builtin(kBuiltinFunction));
        push(builtin(kBuiltinFunction), Nullness::NotNull);
        return false;
    }
    case OP_newclass: {
        need();
        if (ins.operand1 >= pool->classCount())
            v_.fail(kErrorClassInfoExceedsCount, v_.num(ins.operand1), v_.num(pool->classCount()));
        coerce(indexAt(1), builtin(kBuiltinClass));
        Traits* c = pool->classAt(ins.operand1);
        // The class's scope is captured from here: the base class must be
        // the innermost scope, as its static members come right after the
        // class's own in name lookups.
        if (f().scopeDepth == 0)
            v_.failCorrupt();
        if (Traits* base = c->instanceTraits() ? c->instanceTraits()->base() : nullptr) {
            // The entry on the scope stack is the type of the base class object, so its instance
            // type is what gets compared with the base. A class without a base needs only some
            // scope to be present.
            Traits* top = f().scopeEntry(f().scopeDepth - 1).traits;
            if (!top || top->instanceTraits() != base)
                v_.failCorrupt();
        }
        emitOpU(op, ins.operand1, c);
        at(1) = FrameSlot{c, true, false};
        return false;
    }
    case OP_newobject: {
        int64_t n = ins.operand1;
        need();
        // Members lie on the stack as name and value pairs with the value on top. For 2 members
        // the names are at depths 2 and 4. Each must already be a String, as no conversion is
        // emitted.
        for (int64_t k = 1; k <= n; ++k)
            expect(int32_t(2 * k), builtin(kBuiltinString));
        emitOpU(op, ins.operand1, builtin(kBuiltinObject));
        replace(int32_t(2 * n), builtin(kBuiltinObject), Nullness::NotNull);
        return false;
    }
    case OP_newarray:
        need();
        emitOpU(op, ins.operand1, builtin(kBuiltinArray));
        replace(int32_t(ins.operand1), builtin(kBuiltinArray), Nullness::NotNull);
        return false;
    case OP_newactivation: {
        need();
        // The activation type belongs to methods that carry the flag. It is resolved here so that
        // slot access on the pushed object can use its tables.
        if (!(v_.method_->flags() & kMethodNeedsActivation))
            v_.fail(kErrorNewActivationWithoutFlag);
        Traits* a = v_.method_->activationTraits();
        if (a)
            a->resolveAll(v_.toplevel_);
        emitOp(op, a);
        push(a, Nullness::NotNull);
        return false;
    }
    case OP_newcatch:
        newCatch(ins.operand1);
        return false;
    case OP_construct: {
        int64_t argc = ins.operand1;
        need();
        // The constructor lies under its arguments. A class known statically gives the instance
        // type; otherwise the result is untyped, but it still counts as not null.
        Traits* ctor = at(int32_t(argc + 1)).traits;
        Traits* result = ctor ? ctor->instanceTraits() : nullptr;
        emitOpU(op, ins.operand1, result);
        replace(int32_t(argc + 1), result, Nullness::NotNull);
        return false;
    }
    case OP_applytype:
        need();
        emitOpU(op, ins.operand1);
        replace(int32_t(ins.operand1) + 1, nullptr, Nullness::NotNull);
        return false;
    case OP_call:
        need();
        emitOpU(op, ins.operand1);
        // The arguments, the receiver and the function are all consumed, hence the two extra
        // values. Nothing is known about the result.
        replace(int32_t(ins.operand1) + 2, nullptr, Nullness::MayBeNull);
        return false;

    default:
        break;
    }
    // The name and slot instructions handled there continue with the next instruction, so false is
    // returned after them.
    nameRule(ins);
    return false;
}

void VerifierRules::pushConstant(uint8_t op, uint32_t type, Nullness nullness) {
    need();
    emitOp(op, builtin(type));
    push(builtin(type), nullness);
}

void VerifierRules::branch(const DecodedInstruction& ins, const uint8_t* next) {
    // The signed offset counts from the end of the branch instruction: with next at 20, an operand
    // of -12 leads to 8. The sum is formed in 64 bits, so extreme offsets can't wrap back into the
    // code.
    int64_t target = (next - v_.codeStart_) + int64_t(int32_t(ins.operand1));
    if (target < 0 || target >= v_.codeLength_)
        v_.fail(kErrorInvalidBranchTarget);
    v_.recordEdge(pc_, v_.codeStart_ + target, BytecodeVerifier::EdgeKind::Normal);
}

// Ends straight-line control and moves next past the case table, so the table isn't decoded as
// instructions. The index must already be an int, and it is popped before the edges are recorded.
bool VerifierRules::lookupSwitch(const DecodedInstruction& ins, const uint8_t* pc, const uint8_t*& next) {
    need();
    expect(1, builtin(kBuiltinInt));
    emitOp(OP_lookupswitch);
    pop();
    // The offsets of a switch count from the switch instruction itself, not from the instruction
    // after it as in branch.
    int64_t base = pc - v_.codeStart_;
    auto edge = [&](int32_t offset) {
        int64_t target = base + offset;
        if (target < 0 || target >= v_.codeLength_)
            v_.fail(kErrorInvalidBranchTarget);
        v_.recordEdge(pc, v_.codeStart_ + target, BytecodeVerifier::EdgeKind::Normal);
    };
    edge(int32_t(ins.operand1));
    // The operand is one less than the number of table entries: 2 means 3 entries, or 9 bytes. The
    // 64-bit count doesn't wrap to 0 for the largest operand, and the table must fit into the code
    // before it is read.
    uint64_t cases = uint64_t(ins.operand2) + 1;
    if (cases * 3 > uint64_t(v_.codeEnd_ - next))
        v_.fail(kErrorLastInstructionExceedsCodeSize);
    const uint8_t* p = next;
    for (uint64_t i = 0; i < cases; ++i, p += 3) {
        // The entries are 24-bit little-endian numbers, and the shifts below extend their sign.
        // The bytes FE FF FF give 0x00FFFFFE, then 0xFFFFFE00, then -2.
        int32_t offset = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
        edge((offset << 8) >> 8);
    }
    next = p;
    return true;
}

// Chooses the result type from the two operand types, with the left operand at depth 2. Addition
// has its own part because it may also join strings.
void VerifierRules::arithmetic(uint8_t op) {
    need();
    Traits* a = at(2).traits;
    Traits* b = at(1).traits;
    Traits* number = builtin(kBuiltinNumber);
    if (op == OP_add) {
        // One String operand makes the result a String only if it is known not to be null. A
        // String that may be null falls through to Object.
        if ((isType(a, kBuiltinString) && at(2).notNull) || (isType(b, kBuiltinString) && at(1).notNull)) {
            emitOp(op, builtin(kBuiltinString));
            replace(2, builtin(kBuiltinString), Nullness::NotNull);
        } else if (isNumeric(a) && isNumeric(b)) {
            // Two floats stay float; other numeric pairs, such as int with int, give Number, as
            // the sum may leave the int range. No conversion is emitted, so the sink works from
            // the operand types.
            Traits* result = floatEnabled() && isType(a, kBuiltinFloat) && isType(b, kBuiltinFloat)
                                 ? builtin(kBuiltinFloat)
                                 : number;
            emitOp(op, result);
            replace(2, result, Nullness::NotNull);
        } else {
            emitOp(op, builtin(kBuiltinObject));
            replace(2, builtin(kBuiltinObject), Nullness::NotNull);
        }
        return;
    }
    if (floatEnabled()) {
        if (isType(a, kBuiltinFloat) && isType(b, kBuiltinFloat)) {
            coerce(indexAt(2), a);
            coerce(indexAt(1), b);
            emitOp(op, a);
            replace(2, a, Nullness::MayBeNull);
            return;
        }
        // One operand of unknown kind is enough to leave the choice between float and Number to
        // run time. Both are then converted, the deeper one first, and the result is typed as
        // Object.
        if (isLooseNumericOperand(a) || isLooseNumericOperand(b)) {
            v_.sink_->emitToNumeric(f(), indexAt(2));
            at(2) = FrameSlot{builtin(kBuiltinObject), true, false};
            v_.sink_->emitToNumeric(f(), indexAt(1));
            at(1) = FrameSlot{builtin(kBuiltinObject), true, false};
            emitOp(op, builtin(kBuiltinObject));
            replace(2, builtin(kBuiltinObject), Nullness::MayBeNull);
            return;
        }
    }
    // Without floats, untyped operands also end here and are forced to Number. With floats enabled
    // this is for the remaining typed pairs, such as int with uint.
    coerce(indexAt(2), number);
    coerce(indexAt(1), number);
    emitOp(op, number);
    replace(2, number, Nullness::NotNull);
}

// Works on a frame index, so registers and stack values share the rule. The slot is both operand
// and result: the conversion sets its type, and there is nothing to push or pop.
void VerifierRules::unaryNumeric(uint8_t op, int32_t index, NumericOperand operand) {
    FrameSlot& s = f().slot(index);
    Traits* t = builtin(kBuiltinNumber);
    if (floatEnabled() && isType(s.traits, kBuiltinFloat)) {
        t = s.traits;
        coerce(index, t);
    } else if (floatEnabled() && isLooseNumericOperand(s.traits)) {
        v_.sink_->emitToNumeric(f(), index);
        t = builtin(kBuiltinObject);
        f().slot(index) = FrameSlot{t, true, false};
    } else {
        coerce(index, t);
    }
    // Registers lie at the start of the frame, so the frame index is also the register number that
    // the instruction takes.
    if (operand == NumericOperand::Register)
        emitOpU(op, uint32_t(index), t);
    else
        emitOp(op, t);
}

void VerifierRules::compare(uint8_t op) {
    need();
    Traits* a = at(2).traits;
    Traits* b = at(1).traits;
    // When both types are known and just one is numeric, the other operand is converted to Number.
    // For an int compared with a String that is the String at depth 1. Two strings or an untyped
    // operand are left to the comparison itself.
    if (a && b && isNumeric(a) != isNumeric(b))
        coerce(isNumeric(a) ? indexAt(1) : indexAt(2), builtin(kBuiltinNumber));
    emitOp(op, builtin(kBuiltinBoolean));
    replace(2, builtin(kBuiltinBoolean), Nullness::NotNull);
}

void VerifierRules::astype(uint32_t index) {
    Traits* t = resolveTypeOperand(index);
    Traits* have = at(1).traits;
    // Untyped, void and Object count as equivalent, because a test between them can't reject a
    // value.
    auto loose = [this](Traits* x) { return !x || isType(x, kBuiltinVoid) || isType(x, kBuiltinObject); };
    bool satisfied = have == t || (loose(t) && loose(have));
    // Follows the base classes only, so a test against an interface is still emitted. Values in
    // machine form are left out because the instruction changes how they are represented.
    if (!satisfied && !isMachineType(t) && !isMachineType(have) && have) {
        for (Traits* b = have; b; b = b->base())
            if (b == t) {
                satisfied = true;
                break;
            }
    }
    // Nothing is emitted, and the value keeps its present type, which may be more precise than the
    // one asked for.
    if (satisfied)
        return;
    // A failed test gives null, so a target in machine form is widened to Object.
    Traits* result = isMachineType(t) ? builtin(kBuiltinObject) : t;
    emitOpU(OP_astype, index, t);
    at(1) = FrameSlot{result, neverNull(result), false};
}

void VerifierRules::domainMemory(uint8_t op, const uint8_t* next) {
    Traits* intType = builtin(kBuiltinInt);
    switch (op) {
    case OP_li8: case OP_li16: case OP_li32: case OP_lf32: case OP_lf64: {
        need();
        coerce(indexAt(1), intType);
        Traits* result = (op == OP_lf32 || op == OP_lf64) ? builtin(kBuiltinNumber) : intType;
        uint8_t handed = op;
        // A load directly followed by its sign extension is one fused load.
        if (next < v_.codeEnd_ && ((op == OP_li8 && *next == OP_sxi8) || (op == OP_li16 && *next == OP_sxi16)))
            handed = op == OP_li8 ? OP_lix8 : OP_lix16;
        emitOp(handed, result);
        at(1) = FrameSlot{result, true, false};
        return;
    }
    case OP_sxi1: case OP_sxi8: case OP_sxi16:
        need();
        coerce(indexAt(1), intType);
        emitOp(op, intType);
        at(1) = FrameSlot{intType, true, false};
        return;
    default: {
        need();
        Traits* value = (op == OP_sf32 || op == OP_sf64) ? builtin(kBuiltinNumber) : intType;
        // A store has the address on top and the value under it. The value is converted first,
        // since it was pushed first.
        coerce(indexAt(2), value);
        coerce(indexAt(1), intType);
        emitOp(op);
        pop(2);
        return;
    }
    }
}

// Pushes the global object's type, and emits the instruction only when the bytecode itself asked
// for it. The slot rule uses the other mode, because its own instruction already implies the read.
void VerifierRules::getGlobalScope(GlobalScopeRead read) {
    need();
    if (read == GlobalScopeRead::Instruction)
        emitOp(OP_getglobalscope);
    ScopeTypeList* outer = v_.outer_;
    // Captured scopes come before the method's own, so their first entry is the global object.
    // Without them it is the method's first scope, which must have been pushed by then.
    if (outer && outer->count()) {
        push(outer->at(0), Nullness::NotNull);
        return;
    }
    if (f().scopeDepth == 0)
        v_.fail(kErrorGetScopeObjectBounds, v_.num(0));
    FrameSlot s = f().scopeEntry(0);
    push(s);
}

void VerifierRules::scopeRule(const DecodedInstruction& ins) {
    VerifierFrame& fr = f();
    uint8_t op = ins.opcode;
    ScopeTypeList* outer = v_.outer_;
    switch (op) {
    case OP_pushscope:
    case OP_pushwith: {
        need();
        // The limit is the scope depth declared for the method, which bounds the room the frame
        // has for scope entries.
        if (fr.scopeDepth >= v_.shape_->scopeDepth)
            v_.fail(kErrorScopeStackOverflow);
        Traits* top = at(1).traits;
        // The scope list can hold expected types for scopes the method pushes itself, placed after
        // the captured ones. With 2 captured and 1 local scope present, entry 3 of a full 4 is
        // compared. The pushed value must have that type or a subtype, so an untyped value is
        // refused.
        if (op == OP_pushscope && outer && outer->count() + uint32_t(fr.scopeDepth) < outer->fullCount()) {
            Traits* declared = outer->at(outer->count() + uint32_t(fr.scopeDepth));
            if (declared && (!top || (top != declared && !top->isSubtypeOf(declared))))
                v_.fail(kErrorIllegalOperandType, v_.typeText(top), v_.typeText(declared));
        }
        nullCheck(indexAt(1));
        // The operand is the frame index of the new entry, not its position in the scope stack,
        // and is taken before the depth grows.
        emitOpU(op, uint32_t(fr.scopeBase + fr.scopeDepth));
        FrameSlot& entry = fr.scopeEntry(fr.scopeDepth);
        entry = FrameSlot{top, true, op == OP_pushwith};
        // Remembers the outermost with scope; -1 means there is none. Inner ones don't change it.
        if (op == OP_pushwith && fr.withBase == -1)
            fr.withBase = fr.scopeDepth;
        fr.scopeDepth++;
        pop();
        return;
    }
    case OP_popscope:
        if (fr.scopeDepth == 0)
            v_.fail(kErrorScopeStackUnderflow);
        fr.scopeDepth--;
        emitOp(op);
        // The mark is cleared once the scope it names has been popped. With the mark at 2, going
        // from depth 3 to 2 clears it; with the mark at 1 it stays, as that scope is still open.
        if (fr.withBase >= fr.scopeDepth)
            fr.withBase = -1;
        return;
    case OP_getscopeobject: {
        uint32_t index = ins.imm8;
        need();
        // Entries count from the outermost local scope, and just those pushed so far can be read.
        if (int64_t(index) >= fr.scopeDepth)
            v_.fail(kErrorGetScopeObjectBounds, v_.num(index));
        emitOpU(op, index);
        FrameSlot s = fr.scopeEntry(int32_t(index));
        push(s);
        return;
    }
    case OP_getouterscope: {
        need();
        // Captured scopes have their own numbering, so the bound is the captured count and not the
        // current scope depth.
        if (!outer || ins.operand1 >= outer->count())
            v_.fail(kErrorGetScopeObjectBounds, v_.num(ins.operand1));
        Traits* t = outer->at(ins.operand1);
        emitOpU(op, ins.operand1, t);
        push(t, Nullness::NotNull);
        return;
    }
    case OP_getglobalscope:
        getGlobalScope(GlobalScopeRead::Instruction);
        return;
    case OP_dxns:
        // The default XML namespace may be changed only by methods that declare it with a flag.
        // Both forms test this; the late form takes the namespace from the stack instead of the
        // string pool.
        if (!(v_.method_->flags() & kMethodSetsDxns))
            v_.fail(kErrorIllegalSetDefaultXmlNamespace, v_.methodName(v_.method_));
        checkConstant(ins.operand1, v_.pool_->stringCount());
        emitOpU(op, ins.operand1);
        return;
    case OP_dxnslate:
        need();
        if (!(v_.method_->flags() & kMethodSetsDxns))
            v_.fail(kErrorIllegalSetDefaultXmlNamespace, v_.methodName(v_.method_));
        emitOp(op);
        pop();
        return;
    default:
        return;
    }
}

void VerifierRules::newCatch(uint32_t index) {
    need();
    ExceptionHandlerTable* handlers = v_.handlers_;
    if (!handlers || index >= handlers->count())
        v_.fail(kErrorNewActivationWithoutFlag);
    // The type of the catch scope was prepared with the handler table, whose indexes start at 0.
    // The pushed object holds the caught value and is not null.
    Traits* scope = handlers->at(index).scopeTraits;
    emitOpU(OP_newcatch, index, scope);
    push(scope, Nullness::NotNull);
}

}  // namespace tuvo
