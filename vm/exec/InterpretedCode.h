// A method's byte code decoded once for the interpreter.
//
// The dispatch loop would otherwise decode every instruction every time it
// runs it (the opcode's operands are variable-length integers). The first
// interpretation of a method decodes its code front to back into entries,
// found by code offset, each with the offset of the instruction after it.
// Offsets that the front-to-back walk did not reach as instruction starts
// (a branch into bytes that are not one) have no entry: the loop decodes
// those as before, so the table changes no behaviour, only cost.
//
// The property access and call instructions with a constant name (and
// getlex, for the property it reads from the object it finds) also get
// an inline cache (a CompiledSite of the method's own site table, the same
// entries compiled code uses): the binding the name had for the dispatch
// table of the last receiver, so a receiver of that table skips the lookup.
// A coerce instruction's entry keeps the type its name resolved to and the
// dispatch table of objects that passed unchanged.
//
// Memory: four bytes per code byte plus 32 per instruction, kept for as
// long as the method lives, and only for methods that were interpreted.
#pragma once

#include <cstdint>

#include "bytecode/OpcodeTable.h"
#include "vm/exec/CompiledSites.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class AbcPool;
class MethodShape;
class PrecomputedMultinames;
class String;
class Traits;

struct PredecodedInstruction {
    // operands: all of the operand stack (an operation whose count of
    // operands the decoding does not know, or too many to keep).
    static constexpr uint16_t kAllOperands = UINT16_MAX;

    DecodedInstruction ins;
    uint32_t next;    // code offset of the following instruction
    uint32_t site;    // index into the site table; kNoSite: none. For
                      // pushstring: its index among the code's constant
                      // strings (InterpretedCode::constantString)
    uint8_t handler;  // the dispatch loop's handler (LoopHandlers.h)
    // An object operation's operands: the words at the top of the operand
    // stack that it takes (and that it may keep).
    uint16_t operands;
};

class InterpretedCode : public GCFinalizedObject {
public:
    static constexpr uint32_t kNoSite = UINT32_MAX;

    // Decodes [codeStart, codeEnd) of a method of pool; initializedTraits:
    // the Traits of which the method is the initializer, or null.
    static InterpretedCode* create(GC* gc, AbcPool* pool, const uint8_t* codeStart, const uint8_t* codeEnd,
                                   Traits* initializedTraits);
    ~InterpretedCode() override;
    InterpretedCode(const InterpretedCode&) = delete;
    InterpretedCode& operator=(const InterpretedCode&) = delete;

    // The entry of the instruction at offset, from 0 to the code length
    // (the caller keeps it in that range). An offset that is no decoded
    // instruction start, and the end of the code, give the undecoded entry:
    // its handler is kUndecodedHandler and it has no site.
    const PredecodedInstruction* fetch(uint32_t offset) const { return &entries_[index_[offset]]; }
    // The entry of offset 0: the first one.
    const PredecodedInstruction* firstEntry() const { return entries_; }
    uint32_t length() const { return length_; }
    // The byte code decoded (in the pool's bytes, which outlive the method).
    const uint8_t* codeStart() const { return codeStart_; }
    const uint8_t* codeEnd() const { return codeStart_ + length_; }
    CompiledSite* site(uint32_t index) const { return static_cast<CompiledSite*>(sites_.get()) + index; }
    // The string a pushstring pushes, by its entry's index (its `site`):
    // null until the first run of one made it, then the pool's own string,
    // which the pool keeps for as long as the method lives.
    String* constantString(uint32_t index) const { return strings_[index]; }
    // Makes the string of pool's string index `poolIndex` for the constant
    // of index `index` and keeps it for the later runs.
    String* makeConstantString(uint32_t index, AbcPool* pool, uint32_t poolIndex);
    // The pool's multinames (null without a pool); the pool keeps them.
    const PrecomputedMultinames* names() const { return names_; }
    // The collected block holding the sites (the container of their barriers).
    const void* siteTable() const { return sites_.get(); }
    // The Traits whose objects the method initializes (they get their
    // slots' declared values before its code runs), or null; the method
    // keeps them.
    Traits* initializedTraits() const { return initializedTraits_; }
    // Whether the code only returns: `returnvoid`, or `getlocal0; pushscope;
    // returnvoid` (what a constructor without statements compiles to). Run
    // on a receiver that is not null or undefined, with no one tracing or
    // listening to calls, such code does nothing that anyone can see, so a
    // call of it need not build a frame.
    bool returnsAtOnce() const { return returnsAtOnce_; }
    // Whether the code begins `getlocal0; pushscope` (as compiled methods
    // do) and goes on after it: a frame whose receiver is not null or
    // undefined may start with the receiver pushed, at the third entry.
    bool pushesReceiverFirst() const { return pushesReceiverFirst_; }

    // A constructor that only calls its base class's constructor without
    // arguments and stores parameters into properties of the new object:
    // `getlocal0; pushscope` (or not), `getlocal0; constructsuper 0`, then
    // per store `getlocal0; getlocal N; setproperty name` (a name with a
    // site), and `returnvoid`. Each store names the parameter's register and
    // the setproperty's site, in code order; none when the code is of
    // another form.
    struct FieldStore {
        uint32_t site;
        uint32_t reg;
    };
    static constexpr uint32_t kMaxFieldStores = 8;
    uint32_t fieldStoreCount() const { return fieldStoreCount_; }
    const FieldStore* fieldStores() const { return fieldStores_; }

    // The quick test of a value against a declared type: one that, when it
    // holds, shows the value already of the type (a coercion would change
    // nothing); when it does not, the general test and the coercion run.
    enum class ValueCheck : uint8_t {
        Any,         // untyped: nothing to do
        Int,         // an int word of the int32 range
        Number,      // an int or a double word
        ExactClass,  // the null object, or an object of exactly the type
        General,     // keptByCoercion
    };
    // The invocation entry's tests of the declared parameters and the
    // return's test of the declared result, set with the first frame from
    // the method's resolved signature (its types never change after).
    static constexpr uint32_t kMaxCheckedParameters = 8;
    // Whether the parameters' tests are set: false until then, and for a
    // method of more parameters than kMaxCheckedParameters.
    bool hasParameterChecks() const { return hasParameterChecks_; }
    // No parameter has a declared type.
    bool parametersUntyped() const { return parametersUntyped_; }
    // The test of parameter i (1 for the first).
    ValueCheck parameterCheck(uint32_t i) const { return parameterChecks_[i - 1]; }
    void setParameterChecks(const ValueCheck* checks, uint32_t count);
    ValueCheck resultCheck() const { return resultCheck_; }
    void setResultCheck(ValueCheck check) { resultCheck_ = check; }

    // Whether the method's block may hold float values (it is of a version
    // that has them).
    bool poolHasFloats() const { return poolHasFloats_; }
    void setPoolHasFloats(bool floats) { poolHasFloats_ = floats; }

    // The frame every call of the method builds, decided with the first
    // frame from the method's resolved signature and flags (neither changes
    // after), so that a call only copies its arguments into it. Sizes in
    // words of the register file, which holds the receiver, the parameters,
    // the other locals, the scope stack and the operand stack in that order.
    struct FrameLayout {
        MethodShape* shape;  // the method's signature; the method keeps it
        uint32_t params;     // declared parameters
        // A count of arguments argc is accepted when uint32_t(argc) -
        // requiredArgs <= extraArgRange (which a negative count never is).
        uint32_t requiredArgs;
        uint32_t extraArgRange;
        int32_t localCount;
        int32_t scopeDepth;
        int32_t maxStack;
        // Bytes of the register file, and of the native-stack block of a
        // frame that nobody watches: the register file with a double beside
        // each word when both fit, the register file alone when only it
        // fits, 0 when the frame takes the collector's scratch memory.
        uint32_t registerBytes;
        uint32_t nativeBytes;
        // The unwatched frame keeps its numbers beside its words.
        bool keepsNumbers;
        // Optional parameters, or a rest array or arguments object: their
        // registers need filling per call.
        bool extraParameters;
        // The body has exception handlers to run under.
        bool catches;
        // The body starts `getlocal0; pushscope` and has a scope stack.
        bool pushesReceiver;
    };
    // Set before the code is first run (interpretedCodeOf makes both).
    const FrameLayout& layout() const { return layout_; }
    void setLayout(const FrameLayout& layout) { layout_ = layout; }

private:
    InterpretedCode() = default;

    const uint8_t* codeStart_ = nullptr;
    uint32_t length_ = 0;
    uint32_t* index_ = nullptr;                  // per code offset and the end: entry index
    PredecodedInstruction* entries_ = nullptr;   // malloc'd; the undecoded entry last
    String** strings_ = nullptr;                 // malloc'd, zeroed: per pushstring
    GCMember<void> sites_;                       // CompiledSite[siteCount], zeroed
    const PrecomputedMultinames* names_ = nullptr;
    Traits* initializedTraits_ = nullptr;
    bool returnsAtOnce_ = false;
    bool pushesReceiverFirst_ = false;
    uint32_t fieldStoreCount_ = 0;
    FieldStore fieldStores_[kMaxFieldStores] = {};
    bool poolHasFloats_ = false;
    FrameLayout layout_ = {};
    bool hasParameterChecks_ = false;
    bool parametersUntyped_ = false;
    ValueCheck resultCheck_ = ValueCheck::General;
    ValueCheck parameterChecks_[kMaxCheckedParameters] = {};
};

}  // namespace tuvo
