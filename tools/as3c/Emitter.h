#pragma once
// Byte-code writer of one method body. It keeps the operand-stack and
// scope-stack depths as code is written, so that max stack and max scope
// depth come out exact, and it drops code that no path reaches (after a
// jump, return or throw until a label that some live path targets).

#include "bytecode/OpcodeTable.h"
#include "tools/abc/AbcFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo::as3c {

class Emitter {
public:
    using Label = int;

    Label newLabel();
    // Places a label; code after it is live when a live branch targets it
    // or the code before it falls through.
    void place(Label l);
    // Places a loop head: reached by a backward branch, so it gets a "label"
    // instruction and is live with the given depths.
    void placeLoopHead(Label l, int stack, int scope);
    // Places an exception handler entry: live with one value and no scopes.
    void placeHandler(Label l);

    // The block whose multinames the instructions name: the stack effect of
    // an instruction with a run-time name counts the name's parts.
    void setPool(const abc::AbcFile* pool) { pool_ = pool; }

    // An instruction; its stack and scope effect comes from the instruction
    // list.
    void op(uint8_t opcode);
    void opU(uint8_t opcode, uint32_t operand);
    void opUU(uint8_t opcode, uint32_t a, uint32_t b);
    // A debug record naming a register (for debuggers).
    void registerName(uint32_t name, uint32_t reg);
    void pushByte(int8_t v);
    void branch(uint8_t opcode, Label target); // jump, iftrue, ifstricteq, ...
    void lookupswitch(Label dflt, const std::vector<Label>& cases);
    enum class Scope { Plain, With };  // pushscope, pushwith
    void pushScope(Scope kind);
    void popScope();
    void getLocal(uint32_t r);
    void setLocal(uint32_t r);
    void kill(uint32_t r);

    bool live() const { return live_; }
    // While suppressed, code is checked but nothing is written and no
    // label revives the stream (statements no path reaches).
    void suppress() {
        suppressed_++;
        live_ = false;
    }
    void unsuppress() { suppressed_--; }
    int stack() const { return stack_; }
    int scope() const { return scope_; }
    int maxStack() const { return maxStack_; }
    int maxScope() const { return maxScope_; }
    uint32_t position(Label l) const { return uint32_t(labels_[size_t(l)].pos); }
    bool placed(Label l) const { return labels_[size_t(l)].pos >= 0; }
    size_t size() const { return code_.size(); }

    // Finishes the body: patches branches. Returns false (with a message) on
    // an internal inconsistency (depth mismatch at a join, unplaced label).
    bool finish(std::vector<uint8_t>& out, std::string& error);
    const std::string& error() const { return error_; }

private:
    struct LabelInfo {
        int pos = -1;
        int stack = -1;
        int scope = -1;
        std::vector<std::pair<size_t, size_t>> fixups; // (s24 position, base position)
    };
    void u30(uint32_t v);
    void byte(uint8_t b) { code_.push_back(b); }
    void adjust(int pops, int pushes);
    // Applies the listed effect of an instruction just written.
    void effect(uint8_t opcode, uint32_t a, uint32_t b);
    void note(Label l);
    void mismatch(const char* what);

    const abc::AbcFile* pool_ = nullptr;
    std::vector<uint8_t> code_;
    std::vector<LabelInfo> labels_;
    int stack_ = 0;
    int scope_ = 0;
    int maxStack_ = 0;
    int maxScope_ = 0;
    bool live_ = true;
    int suppressed_ = 0;
    std::string error_;
};

} // namespace tuvo::as3c
