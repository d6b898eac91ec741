/*
 * Builds a method body's bytes while simulating the depths of its two stacks. An instruction is
 * written only while live_ is true, then passed to effect(), which updates the depths and clears
 * live_ when control cannot fall through. Labels are indexes into labels_; branches leave three
 * zero bytes and a fixup there, and note() records the depths at which the label is reached.
 * Placing a reached label makes the stream live again with those depths. finish() must come last,
 * as it fills in the offsets and hands the bytes over.
 */
#include "tools/as3c/Emitter.h"

namespace tuvo::as3c {

Emitter::Label Emitter::newLabel() {
    labels_.emplace_back();
    return Label(labels_.size() - 1);
}

// Keeps the first message only, since one wrong depth tends to cause more. Writing goes on, and
// the error surfaces in finish().
void Emitter::mismatch(const char* what) {
    if (error_.empty())
        error_ = std::string(what) + " at code offset " + std::to_string(code_.size());
}

// The first arrival at a label fixes its depths, and each later one must agree, since code after a
// join can assume only one depth.
void Emitter::note(Label l) {
    LabelInfo& li = labels_[size_t(l)];
    if (li.stack < 0) {
        li.stack = stack_;
        li.scope = scope_;
        return;
    }
    if (li.stack != stack_)
        mismatch("stack depth differs at a join");
    if (li.scope != scope_)
        mismatch("scope depth differs at a join");
}

void Emitter::place(Label l) {
    LabelInfo& li = labels_[size_t(l)];
    li.pos = int(code_.size());
    if (suppressed_)
        return;
    if (live_) {
        note(l);
        return;
    }
    // Only a forward branch has reached this label, so its depths replace those left over from the
    // dead code. With no recorded depth the stream stays dead.
    if (li.stack >= 0) {
        stack_ = li.stack;
        scope_ = li.scope;
        live_ = true;
    }
}

// The depths are passed in because the backward branches that reach the head are not written yet;
// note() later checks them against these.
void Emitter::placeLoopHead(Label l, int stack, int scope) {
    LabelInfo& li = labels_[size_t(l)];
    if (suppressed_) {
        li.pos = int(code_.size());
        return;
    }
    if (live_ && (stack != stack_ || scope != scope_))
        mismatch("loop head depth differs");
    stack_ = stack;
    scope_ = scope;
    live_ = true;
    li.pos = int(code_.size());
    note(l);
    byte(OP_label);
}

void Emitter::placeHandler(Label l) {
    if (suppressed_) {
        labels_[size_t(l)].pos = int(code_.size());
        return;
    }
    live_ = true;
    stack_ = 0;
    scope_ = 0;
    // The caught value is the one entry on the stack. Going through adjust() makes maxStack_ at
    // least 1.
    adjust(0, 1);
    LabelInfo& li = labels_[size_t(l)];
    li.pos = int(code_.size());
}

void Emitter::adjust(int pops, int pushes) {
    // Pops come first, so an instruction that pops 2 and pushes 1 at depth 5 ends at 4 and leaves
    // the maximum alone.
    stack_ -= pops;
    if (stack_ < 0) {
        mismatch("stack underflow");
        stack_ = 0;
    }
    stack_ += pushes;
    if (stack_ > maxStack_)
        maxStack_ = stack_;
}

// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
void Emitter::u30(uint32_t v) {
    while (v >= 0x80) {
        byte(uint8_t((v & 0x7F) | 0x80));
        v >>= 7;
    }
    byte(uint8_t(v));
}

void Emitter::effect(uint8_t opcode, uint32_t a, uint32_t b) {
    const OpcodeDescriptor& row = kOpcodeTableFloat[opcode];
    bool named = row.counted == StackCount::Name || row.counted == StackCount::Operand2Name;
    StackEffect e;
    // The operands matter here because an argument count or a run-time name changes how many
    // values are popped. Without a pool, names count as having no run-time parts.
    if (!stackEffectOf(row, a, b, named && pool_ ? abc::runtimeNameParts(*pool_, a) : 0, e)) {
        mismatch(row.operandCount < 0 ? "an opcode that is no instruction" : "an argument count beyond any body");
        return;
    }
    adjust(e.pops, e.pushes);
    if (row.scopeChange) {
        scope_ += row.scopeChange;
        if (scope_ < 0) {
            mismatch("scope underflow");
            scope_ = 0;
        }
        if (scope_ > maxScope_)
            maxScope_ = scope_;
    }
    if (!fallsThrough(row.flow))
        live_ = false;
}

void Emitter::op(uint8_t opcode) {
    if (!live_)
        return;
    byte(opcode);
    effect(opcode, 0, 0);
}

void Emitter::opU(uint8_t opcode, uint32_t operand) {
    if (!live_)
        return;
    byte(opcode);
    u30(operand);
    effect(opcode, operand, 0);
}

void Emitter::opUU(uint8_t opcode, uint32_t a, uint32_t b) {
    if (!live_)
        return;
    byte(opcode);
    u30(a);
    u30(b);
    effect(opcode, a, b);
}

void Emitter::registerName(uint32_t name, uint32_t reg) {
    // The register field is one byte wide, so higher registers get no debug record.
    if (!live_ || reg > 255)
        return;
    byte(OP_debug);
    byte(1);  // a register name
    u30(name);
    byte(uint8_t(reg));
    u30(0);
    effect(OP_debug, name, 0);
}

void Emitter::pushByte(int8_t v) {
    if (!live_)
        return;
    byte(OP_pushbyte);
    byte(uint8_t(v));
    effect(OP_pushbyte, 0, 0);
}

void Emitter::branch(uint8_t opcode, Label target) {
    if (!live_)
        return;
    byte(opcode);
    size_t at = code_.size();
    byte(0);
    byte(0);
    byte(0);
    // Runs before note(), so that the label records the depth after the branch has popped its
    // operands.
    effect(opcode, 0, 0);
    // A branch offset counts from the end of its three offset bytes, whereas lookupswitch counts
    // from its own opcode.
    labels_[size_t(target)].fixups.push_back({at, code_.size()});
    note(target);
}

void Emitter::lookupswitch(Label dflt, const std::vector<Label>& cases) {
    if (!live_)
        return;
    size_t base = code_.size();
    byte(OP_lookupswitch);
    effect(OP_lookupswitch, 0, 0);
    auto slot = [&](Label l) {
        size_t at = code_.size();
        byte(0);
        byte(0);
        byte(0);
        labels_[size_t(l)].fixups.push_back({at, base});
        note(l);
    };
    slot(dflt);
    // The format stores the case count less one, so cases must hold at least one label.
    u30(uint32_t(cases.size() - 1));
    for (Label l : cases)
        slot(l);
}

void Emitter::pushScope(Scope kind) {
    if (!live_)
        return;
    uint8_t opcode = kind == Scope::With ? OP_pushwith : OP_pushscope;
    byte(opcode);
    effect(opcode, 0, 0);
}

void Emitter::popScope() {
    if (!live_)
        return;
    byte(OP_popscope);
    effect(OP_popscope, 0, 0);
}

void Emitter::getLocal(uint32_t r) {
    // Registers 0 to 3 have one-byte instructions with consecutive opcodes.
    if (r < 4)
        op(uint8_t(OP_getlocal0 + r));
    else
        opU(OP_getlocal, r);
}

void Emitter::setLocal(uint32_t r) {
    if (r < 4)
        op(uint8_t(OP_setlocal0 + r));
    else
        opU(OP_setlocal, r);
}

void Emitter::kill(uint32_t r) { opU(OP_kill, r); }

bool Emitter::finish(std::vector<uint8_t>& out, std::string& error) {
    for (LabelInfo& li : labels_) {
        if (li.fixups.empty() || li.stack < 0)
            continue; // branches written while the stream was dead are not in the code
        if (li.pos < 0) {
            mismatch("branch to a label that was never placed");
            break;
        }
        for (auto [at, base] : li.fixups) {
            // For a jump at 10 the base is 14: a label at 20 gives 6, and one at 4 gives -10,
            // stored low byte first as F6 FF FF.
            long off = long(li.pos) - long(base);
            if (off < -0x800000 || off > 0x7FFFFF) {
                mismatch("a branch spans more than the 8 MiB an s24 offset reaches");
                break;
            }
            code_[at] = uint8_t(off);
            code_[at + 1] = uint8_t(off >> 8);
            code_[at + 2] = uint8_t(off >> 16);
        }
    }
    if (!error_.empty()) {
        error = error_;
        return false;
    }
    // Moves the code out, so a successful finish() can be done only once.
    out = std::move(code_);
    return true;
}

} // namespace tuvo::as3c
