// The per-instruction rules of the verifier: what each instruction requires
// of the current frame, what it hands to the sinks and how it changes the
// frame. Names, slots and early binding (the instructions that take a
// multiname, a slot number or a method) are in VerifierNames.cpp.
#pragma once

#include <cstdint>

#include "vm/core/Namespace.h"
#include "vm/exec/BytecodeVerifier.h"
#include "vm/exec/TraitsBindings.h"

namespace tuvo {

struct DecodedInstruction;

// Whether a value the rules push is known never to be null or undefined.
enum class Nullness { MayBeNull, NotNull };
// Where a unary numeric rule's operand lies: on the operand stack, or in a
// register (the increment and decrement of a local).
enum class NumericOperand { Stack, Register };
// Whether getglobalscope is the instruction itself (emitted to the sinks)
// or the start of another rule that reads the global scope's type.
enum class GlobalScopeRead { Instruction, WithinRule };
// Whether a name rule checks its multiname against attribute names.
enum class AttributeNames { Allowed, Refused };

class VerifierRules {
public:
    explicit VerifierRules(BytecodeVerifier& verifier);

    // Applies the rule of ins at pc; true when the block ends (next is then
    // where the walk stops).
    bool apply(const DecodedInstruction& ins, const uint8_t* pc, const uint8_t*& next);

    // The type a type operand (multiname index) names: any for a type
    // application of no parameter, never void-checked.
    Traits* resolveTypeOperand(uint32_t index);

    // Boolean, int, Number and uint values are never null.
    static bool neverNull(Traits* t);
    static Nullness nullnessOf(Traits* t) { return neverNull(t) ? Nullness::NotNull : Nullness::MayBeNull; }

private:
    VerifierFrame& f() { return *v_.current_; }
    Traits* builtin(uint32_t type) const;
    Traits* classOf(uint32_t type);
    bool isType(Traits* t, uint32_t type) const { return t && t == builtin(type); }
    bool isNumeric(Traits* t) const;
    static bool isMachineType(Traits* t);
    // none, Object or a type that is no builtin type.
    bool isLooseNumericOperand(Traits* t) const;
    bool floatEnabled() const;

    // Notation shared by the rules.
    // Checks the operand-stack depth the current instruction takes and
    // leaves, from its row of the instruction list: VerifyError 1024 for too
    // few values, 1023 beyond the body's maximum. The second form is for the
    // rows that also take the run-time parts of their multiname, m.
    void need();
    void need(const Multiname& m);
    void checkRegister(uint32_t i);
    void coerce(int32_t index, Traits* t);
    void nullCheck(int32_t index);
    void push(Traits* t, Nullness nullness);
    // Pushes a copy of a slot's type and nullness.
    void push(const FrameSlot& s) { push(s.traits, s.notNull ? Nullness::NotNull : Nullness::MayBeNull); }
    void pop(int32_t count = 1);
    void replace(int32_t count, Traits* t, Nullness nullness);
    void expect(int32_t depth, Traits* t);
    void checkConstant(uint32_t index, uint32_t count);
    int32_t indexAt(int32_t depth) { return f().indexAtDepth(depth); }
    FrameSlot& at(int32_t depth) { return f().atDepth(depth); }

    void emitOp(uint8_t op, Traits* t = nullptr);
    void emitOpU(uint8_t op, uint32_t operand, Traits* t = nullptr);
    void emitOpUU(uint8_t op, uint32_t a, uint32_t b, Traits* t = nullptr);

    // Rule groups.
    void pushConstant(uint8_t op, uint32_t type, Nullness nullness);
    void branch(const DecodedInstruction& ins, const uint8_t* next);
    bool lookupSwitch(const DecodedInstruction& ins, const uint8_t* pc, const uint8_t*& next);
    void arithmetic(uint8_t op);
    void unaryNumeric(uint8_t op, int32_t index, NumericOperand operand);
    void compare(uint8_t op);
    void astype(uint32_t index);
    void domainMemory(uint8_t op, const uint8_t* next);
    void scopeRule(const DecodedInstruction& ins);
    void getGlobalScope(GlobalScopeRead read);
    void newCatch(uint32_t index);

    // Names, slots and early binding (VerifierNames.cpp).
    bool nameRule(const DecodedInstruction& ins);
    void multinameOperand(uint32_t index, Multiname& m);
    int32_t runtimeCount(const Multiname& m) const;
    void checkRuntimeParts(const Multiname& m, int32_t depth);
    // The shared start of the rules that take a multiname operand: the
    // name, need(m), the attribute test when asked for, the run-time parts
    // above the first above values; the depth of the object.
    int32_t nameOperands(uint32_t index, int32_t above, AttributeNames attributes, Multiname& m);
    void checkAttributeName(const Multiname& m);
    Binding lookupBinding(Traits* t, const Multiname& m, Traits** declarer = nullptr);
    Traits* valueTypeOf(Traits* t, Binding b);
    // The method at a dispatch id of t's bindings (null without a table).
    MethodInfo* methodOf(Traits* t, uint32_t dispatchId);
    Traits* coerceToSuperType(int32_t index);
    void checkCallArguments(MethodInfo* m, uint32_t argc);
    bool admitsArgumentCount(MethodInfo* m, uint32_t argc);
    void checkSlotAccess(Traits* t);
    Traits* slotTypeOf(Traits* t, uint32_t slot);
    MethodInfo* findDefinition(const Multiname& m);
    Traits* globalTraitsOf(MethodInfo* scriptInit);
    void findPropertyStatic(uint8_t op, uint32_t index, const Multiname& m);
    void typeGetProperty(uint32_t index, const Multiname& m, int32_t depth);
    void setProperty(uint8_t op, uint32_t index);
    void callProperty(uint8_t op, uint32_t index, uint32_t argc);
    bool bindMethodCall(uint8_t op, Traits* t, Binding b, const Multiname& m, uint32_t argc, int32_t depth);
    bool bindClassCall(uint8_t op, Traits* slotType, uint32_t argc);
    bool isVectorElementAccess(Traits* t, const Multiname& m, int32_t nameDepth, Traits** element);
    bool hasPublicNamespace(const Multiname& m) const;
    void superRule(uint8_t op, uint32_t index, uint32_t argc);
    void callStatic(uint32_t methodIndex, uint32_t argc);
    void constructSuper(uint32_t argc);
    void slotRule(uint8_t op, uint32_t slot);

    void needWithNameParts(int32_t nameParts);

    BytecodeVerifier& v_;
    LoaderCore* core_;
    const uint8_t* pc_ = nullptr;
    const DecodedInstruction* ins_ = nullptr;  // the instruction apply works on
};

}  // namespace tuvo
