/*
 * Records, while a method is verified, the static scopes under which its classes, functions and
 * activations are made, and hands each instruction on to the base sink. beginMethod has to come
 * first because the other methods reach the pool, the outer scope and the current method through
 * the verifier it stores. The first sighting of a class or function stores a scope list on its
 * traits or method; a later one builds the list again and compares it, so that one declaration
 * cannot end up with two different scopes.
 */
#include "vm/exec/ScopeRecordingSink.h"

#include <vector>

#include "bytecode/OpcodeTable.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VerboseSwitch.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/BytecodeVerifier.h"
#include "vm/exec/LoaderCore.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeTypeList.h"
#include "vm/exec/Traits.h"
#include "vm/exec/VerifierFrame.h"

namespace tuvo {

void ScopeRecordingSink::beginMethod(const VerifierFrame& state, const uint8_t* codeStart,
                                     BytecodeVerifier* verifier) {
    verifier_ = verifier;
    InstructionSink::beginMethod(state, codeStart, verifier);
}

ScopeTypeList* ScopeRecordingSink::scopeOf(const VerifierFrame& state, Traits* owner, Traits* appended,
                                           Traits* extra) const {
    std::vector<uintptr_t> entries;
    entries.reserve(size_t(state.scopeDepth));
    for (int32_t i = 0; i < state.scopeDepth; ++i) {
        const FrameSlot& s = state.scopeEntry(i);
        // The low bit of the traits pointer marks a with-scope, which relies on traits being
        // aligned to at least 2. A with-scope without known traits becomes the bare value 1.
        entries.push_back(reinterpret_cast<uintptr_t>(s.traits) | (s.isWith ? 1 : 0));
    }
    GC* gc = verifier_->pool()->core()->gc();
    return ScopeTypeList::create(gc, owner, verifier_->outerScope(), entries.data(), uint32_t(entries.size()),
                                 appended, extra);
}

void ScopeRecordingSink::trace(const char* label, ScopeTypeList* list) const {
    LoaderCore* core = verifier_->pool()->core();
    if (!core->console() || !core->isVerbose(kVerboseVerify, verifier_->method()))
        return;
    TextWriter& w = *core->console();
    w.writeCString("  ").writeCString(label).writeCString(" = [");
    // fullCount takes in more than the entries of this method, so the outer scopes are printed
    // too. An entry without traits shows as "*!".
    for (uint32_t i = 0; i < list->fullCount(); ++i) {
        if (i)
            w.writeCString(" ");
        if (Traits* t = list->at(i))
            w.writeString(t->formatName());
        else
            w.writeCString("*!");
    }
    w.writeCString("]\n");
}

void ScopeRecordingSink::emitOp(const VerifierFrame& state, const uint8_t* pc, uint8_t opcode, Traits* result) {
    if (opcode == OP_newactivation && result) {
        MethodInfo* m = verifier_->method();
        // Either half missing makes a new list for both, so the method and its activation traits
        // share one list.
        if (!m->activationScope() || !result->declarationScope()) {
            ScopeTypeList* outer = verifier_->outerScope();
            GC* gc = verifier_->pool()->core()->gc();
            // The activation captures the outer scope under its own traits as owner; scopes pushed
            // so far in this method are not included. With no outer scope the list is empty.
            ScopeTypeList* list = outer ? outer->retarget(gc, result)
                                        : ScopeTypeList::create(gc, result, nullptr, nullptr, 0, nullptr, nullptr);
            result->setDeclarationScope(list);
            m->setActivationScope(list);
        }
    }
    InstructionSink::emitOp(state, pc, opcode, result);
}

void ScopeRecordingSink::emitOpU(const VerifierFrame& state, const uint8_t* pc, uint8_t opcode, uint32_t operand,
                                 Traits* result) {
    LoaderCore* core = verifier_->pool()->core();
    if (opcode == OP_newclass && result) {
        Traits* ctraits = result;
        Traits* itraits = ctraits->instanceTraits();
        // Built even when the class already has a scope, because the comparison below needs it.
        // The class traits are passed as the extra entry.
        ScopeTypeList* cscope = scopeOf(state, ctraits, nullptr, ctraits);
        ScopeTypeList* existing = ctraits->declarationScope();
        if (existing) {
            // One class made in two different scopes: the block is damaged.
            if (!existing->equals(cscope))
                core->raise(toplevel_, ErrorKind::VerifyError, kErrorCorruptAbc);
        } else {
            // The instance scope is layered on the class scope with the class traits appended, so
            // cscope must exist first.
            ScopeTypeList* iscope = ScopeTypeList::create(core->gc(), itraits, cscope, nullptr, 0, ctraits, itraits);
            ctraits->setDeclarationScope(cscope);
            if (itraits)
                itraits->setDeclarationScope(iscope);
            trace("class-scope", cscope);
        }
    } else if (opcode == OP_newfunction) {
        MethodInfo* f = verifier_->pool()->methodAt(operand);
        ScopeTypeList* fscope = scopeOf(state, core->builtinTraits(kBuiltinFunction), nullptr, nullptr);
        // Null on the first sighting; from then on it is the scope bindAsFunction stored.
        if (ScopeTypeList* existing = f->declaringScope()) {
            // A function made inside itself sees one scope more than where
            // it was made first; that is the only difference allowed.
            if (!existing->equals(fscope) && f != verifier_->method()) {
                // The console text is only a diagnostic for differing owners; the error below is
                // raised whether or not it is printed.
                if (existing->owner() != fscope->owner() && core->console()) {
                    TextWriter& w = *core->console();
                    w.writeCString("ERROR in ScopeChain::create, mismatched traits ");
                    if (existing->owner())
                        w.writeString(existing->owner()->formatName());
                    w.writeCString(" ");
                    if (fscope->owner())
                        w.writeString(fscope->owner()->formatName());
                    w.writeCString("\n");
                }
                core->raise(toplevel_, ErrorKind::VerifyError, kErrorCorruptAbc);
            }
        } else {
            // A method already bound to traits usually has no declaring scope and so arrives here
            // as well; bindAsFunction raises for it. For others this also resolves the signature.
            f->bindAsFunction(toplevel_, fscope);
            trace("function-scope", fscope);
        }
    }
    // Passed on last, so the base sink runs when the scopes are already recorded.
    InstructionSink::emitOpU(state, pc, opcode, operand, result);
}

}  // namespace tuvo
