// Shape checks of method bodies by abstract interpretation of depths only:
// every reachable instruction gets one (stack depth, scope depth) pair, and
// every way into it must agree.

#include "tools/abc/AbcChecker.h"

#include "bytecode/OpcodeTable.h"

#include <algorithm>
#include <map>

namespace tuvo::abc {
namespace {

// Value kinds the simulation tracks: just enough for the rules that demand
// an exact type (lookupswitch and the enumeration opcodes want int, object
// literal names want String, run-time namespaces want Namespace).
enum Kind : uint8_t { K_Any, K_Int, K_Uint, K_Number, K_Boolean, K_String, K_Null, K_Undefined, K_Namespace };

// Indexed by the Kind value, so the strings must stay in the order of the enum: K_Int is 1 and
// gives "int". There is no range check; callers pass kinds that come from the simulated state.
const char* kindName(uint8_t k) {
    static const char* const names[] = {"*", "int", "uint", "Number", "Boolean", "String", "null", "void",
                                        "Namespace"};
    return names[k];
}

// What is known on arrival at one instruction. The stack grows at the back, so back() is the top,
// and regs has one kind for each local register. Kinds may weaken to K_Any when paths meet, but
// the two depths are fixed by the first arrival.
struct State {
    bool set = false;
    // Counts just the scopes this body has pushed itself. It starts at 0 whatever initScopeDepth
    // is, which is why it is compared with maxScope_ and not with maxScopeDepth.
    int scope = 0;
    std::vector<uint8_t> stack;
    std::vector<uint8_t> regs;
};

// Simulates one body with a worklist. run() checks the header and seeds the entry state, step()
// applies one instruction to a copy of its recorded state, and edge() hands the result to each
// successor, queueing it again when something new was learned. Problems go to report() as text;
// the simulation carries on along other paths, so one body can give several messages.
class BodyChecker {
public:
    // Keeps references to the file, the body and the message list, so they must outlive the
    // checker. bodyIndex must be valid, since it is used here without a check.
    BodyChecker(const AbcFile& f, size_t bodyIndex, std::vector<std::string>& out)
        : f_(f), b_(f.bodies[bodyIndex]), bodyIndex_(bodyIndex), out_(out) {}

    void run() {
        // Must come first: the header checks below and operandChecks() both index f_.methods with
        // this number.
        if (b_.method >= f_.methods.size()) {
            report(0, "method index " + std::to_string(b_.method) + " out of range");
            return;
        }
        const MethodInfo& m = f_.methods[b_.method];
        if (m.flags & MF_Native)
            report(0, "native method has a body");
        // One register per parameter, one for the receiver in register 0, and one more when the
        // method takes an arguments or rest array. Two parameters with MF_NeedRest need 2 + 1 + 1
        // = 4.
        size_t need = m.paramTypes.size() + 1 + ((m.flags & (MF_NeedArguments | MF_NeedRest)) ? 1 : 0);
        if (b_.localCount < need)
            report(0, "local count " + std::to_string(b_.localCount) + " below the " + std::to_string(need) +
                          " registers of the parameters");
        if (b_.maxScopeDepth < b_.initScopeDepth)
            report(0, "max scope depth below init scope depth");
        // Room left for scopes pushed by this body: an initial depth of 4 and a maximum of 6 allow
        // two. A negative result, already reported above, makes the first pushscope overflow.
        maxScope_ = int(b_.maxScopeDepth) - int(b_.initScopeDepth);
        len_ = b_.code.size();
        if (len_ == 0) {
            report(0, "empty code");
            return;
        }
        // One state per code byte, each with every register: refuse sizes
        // whose product would take more memory than a check deserves.
        if (b_.localCount > 65536 || uint64_t(b_.localCount + 1) * len_ > (uint64_t(1) << 26)) {
            // With 999 locals the product is 1000 times the code length, so the limit of 2^26
            // admits code of up to 67108 bytes.
            report(0, "local count and code length too large to simulate");
            return;
        }
        for (size_t i = 0; i < b_.exceptions.size(); i++) {
            const ExceptionInfo& e = b_.exceptions[i];
            // Requires from <= to <= target < len_, so a handler lies at or behind the end of the
            // range it protects. An empty range with from equal to to passes.
            if (e.to < e.from || e.target < e.to || e.target >= len_)
                report(e.from, "exception " + std::to_string(i) + " has an illegal range or target");
            if (e.type >= f_.multinames.size() || e.name >= f_.multinames.size())
                report(e.from, "exception " + std::to_string(i) + " names a multiname out of range");
        }
        // A handler is entered with the caught value on its stack, so one slot is the minimum as
        // soon as there is an exception entry.
        if (b_.maxStack < 1 && !b_.exceptions.empty())
            report(0, "max stack leaves no room for a caught exception");
        // Indexed directly by code position. Bytes that never turn out to start a reached
        // instruction keep an unset state.
        states_.assign(len_, State{});
        State entry;
        entry.set = true;
        entry.regs.assign(b_.localCount, K_Any);
        // Seeds the worklist with position 0. It is passed as a fall-through because source and
        // target are both 0 here; as a branch it would count as backward and demand a label at the
        // start of the code.
        edge(0, 0, entry, EdgeKind::FallOrException);
        // Terminates because a target's depths never change once set and a kind can change just
        // once, to K_Any. The limit of 200 counts the whole shared list, including messages from
        // bodies checked earlier.
        while (!work_.empty() && out_.size() < 200) {
            size_t pc = work_.back();
            work_.pop_back();
            // Cleared before step(), because the instruction may lead back to itself with weaker
            // kinds and must then be able to enter the queue again.
            queued_[pc] = false;
            step(pc);
        }
        // Instructions decoded from two different starts must not overlap.
        size_t lastEnd = 0, lastStart = 0;
        // The map is ordered by start, so overlaps show up against the furthest end seen so far.
        // If one instruction covers 4 up to 8 and another was decoded from 6, then 6 < 8 is
        // reported.
        for (auto& [start, end] : insns_) {
            if (start < lastEnd)
                report(start, "branch target inside the instruction at " + std::to_string(lastStart));
            lastStart = start;
            lastEnd = std::max(lastEnd, end);
        }
    }

private:
    // Compares msg with the tail of the stored lines, so the prefix with body, method and position
    // does not count. The same problem at a second position, or in a later body sharing the list,
    // adds no line.
    void report(size_t pc, const std::string& msg) {
        for (const std::string& o : out_)
            if (o.size() >= msg.size() && o.compare(o.size() - msg.size(), msg.size(), msg) == 0)
                return; // once per message is enough
        out_.push_back("body " + std::to_string(bodyIndex_) + " (method " + std::to_string(b_.method) + ") at " +
                       std::to_string(pc) + ": " + msg);
    }

    // How control reaches a target: by a branch, which may go back only to a
    // label, or by falling through or to an exception handler.
    enum class EdgeKind : uint8_t { Branch, FallOrException };
    // Control reaches target with st (from an instruction at from). Depths
    // must agree with what reached it before; kinds are merged.
    void edge(size_t from, long target, const State& st, EdgeKind kind) {
        // The target is signed so that a branch to before the code shows up as negative; it has to
        // be tested before the conversion to size_t.
        if (target < 0 || size_t(target) >= len_) {
            report(from, "branch target " + std::to_string(target) + " outside the code");
            return;
        }
        size_t t = size_t(target);
        // A branch to its own position counts as backward too. The message does not stop the state
        // from being passed on, so the code at the target is still checked.
        if (kind == EdgeKind::Branch && t <= from && b_.code[t] != OP_label)
            report(from, "backward branch to " + std::to_string(target) + " which is not a label");
        State& s = states_[t];
        // Sized on the first call, which is the entry edge made by run() after len_ is known.
        if (queued_.size() != len_)
            queued_.assign(len_, false);
        // The first arrival fixes the depths for this position; later ones are measured against
        // them.
        if (!s.set) {
            s = st;
            s.set = true;
            if (!queued_[t]) {
                queued_[t] = true;
                work_.push_back(t);
            }
            return;
        }
        // The message gives the new depth first and the recorded one second: arriving with 2
        // values where 1 was recorded reads "2 != 1". Returning leaves the recorded state
        // untouched, and the merge below relies on equal sizes.
        if (s.stack.size() != st.stack.size()) {
            report(from, "stack depth unbalanced at " + std::to_string(target) + ": " +
                             std::to_string(st.stack.size()) + " != " + std::to_string(s.stack.size()));
            return;
        }
        if (s.scope != st.scope) {
            report(from, "scope depth unbalanced at " + std::to_string(target) + ": " + std::to_string(st.scope) +
                             " != " + std::to_string(s.scope));
            return;
        }
        bool changed = false;
        // Two different kinds always meet at K_Any, even int and uint; there is no common numeric
        // kind. K_Any never becomes precise again, which keeps the worklist finite.
        auto merge = [&](uint8_t& a, uint8_t b) {
            if (a != b && a != K_Any) {
                a = K_Any;
                changed = true;
            }
        };
        for (size_t i = 0; i < s.stack.size(); i++)
            merge(s.stack[i], st.stack[i]);
        for (size_t i = 0; i < s.regs.size(); i++)
            merge(s.regs[i], st.regs[i]);
        // A target already visited has to be stepped again when a kind weakened, since a later
        // instruction that demands an exact type may now fail.
        if (changed && !queued_[t]) {
            queued_[t] = true;
            work_.push_back(t);
        }
    }

    // For the constant pools, whose entry 0 is implicit and counted in the size. A pool of size 5
    // therefore accepts 1 to 4. Tables whose entry 0 is a real one, such as methods and classes,
    // are compared directly instead.
    bool checkIndex(size_t pc, uint32_t index, size_t count, const char* what) {
        if (index == 0 || index >= count) {
            report(pc, std::string(what) + " index " + std::to_string(index) + " out of range " + std::to_string(count));
            return false;
        }
        return true;
    }

    // Reports but does not stop the caller, so step() compares register numbers with regs.size()
    // again before it touches a register.
    bool reg(size_t pc, uint32_t r) {
        if (r >= b_.localCount) {
            report(pc, "register " + std::to_string(r) + " beyond local count " + std::to_string(b_.localCount));
            return false;
        }
        return true;
    }

    // depth counts from the top, starting at 1. A depth beyond the stack is ignored here, because
    // underflow has its own message in step(). K_Any does not satisfy a demand: a value whose kind
    // was lost in a merge is reported just like a wrong one.
    void expect(size_t pc, const State& st, size_t depth, uint8_t kind, const char* what) {
        if (depth == 0 || depth > st.stack.size())
            return;
        uint8_t have = st.stack[st.stack.size() - depth];
        if (have != kind)
            report(pc, std::string(what) + " must be " + kindName(kind) + ", not " + kindName(have));
    }

    // Finds the kind that a coerce to this multiname leaves on the stack. The name must be a plain
    // QName in a package namespace with an empty name; a class called "int" in a named package
    // stays K_Any, as does an index out of range.
    uint8_t coerceKind(uint32_t mn) const {
        if (mn == 0 || mn >= f_.multinames.size())
            return K_Any;
        const Multiname& m = f_.multinames[mn];
        if (m.kind != MN_QName || m.ns >= f_.namespaces.size() || m.name >= f_.strings.size() || m.ns == 0)
            return K_Any;
        const Namespace& ns = f_.namespaces[m.ns];
        if (ns.kind != NS_Package || ns.name >= f_.strings.size() || !f_.strings[ns.name].empty())
            return K_Any;
        const std::string& n = f_.strings[m.name];
        if (n == "int") return K_Int;
        if (n == "uint") return K_Uint;
        if (n == "Number") return K_Number;
        if (n == "Boolean") return K_Boolean;
        if (n == "String") return K_String;
        if (n == "Namespace") return K_Namespace;
        return K_Any;
    }

    // True for the four kinds that take their namespace from the stack. The late-bound multinames
    // with a namespace set take just a name from there and are left out. A true result also proves
    // that mn is a valid index.
    bool hasRuntimeNs(uint32_t mn) const {
        if (mn == 0 || mn >= f_.multinames.size())
            return false;
        uint8_t k = f_.multinames[mn].kind;
        return k == MN_RTQName || k == MN_RTQNameA || k == MN_RTQNameL || k == MN_RTQNameLA;
    }

    // Order matters here: decode, exception edges, checks on the incoming state, exact-type
    // demands, effect on stack and registers, scope, then the successors. The early returns pass
    // nothing on to the normal successors, so one broken instruction does not cause follow-up
    // messages behind it.
    void step(size_t pc) {
        const OpcodeDescriptor* table = opcodeTableForVersion(f_.version());
        const uint8_t* code = b_.code.data();
        // A copy, because it is turned into the outgoing state below while the recorded incoming
        // state must stay as the reference for later arrivals.
        State st = states_[pc];
        uint8_t op = code[pc];
        // A negative operand count marks an opcode that the table for this file's version does not
        // have.
        if (table[op].operandCount < 0) {
            report(pc, std::string("illegal opcode ") + table[op].name);
            return;
        }
        DecodedInstruction d;
        const uint8_t* next = decodeInstruction(code + pc, code + len_, d);
        if (!next) {
            report(pc, "instruction exceeds the code");
            return;
        }
        size_t nextPc = size_t(next - code);
        insns_[pc] = nextPc;
        // The mask covers the top two bits, so 0x3FFFFFFF is the largest value accepted. Branch
        // offsets are signed and exempt: an offset of -5 is held as 0xFFFFFFFB.
        if (op != OP_pushshort && !isBranchOpcode(op) &&
            ((d.operandCount >= 1 && (d.operand1 & 0xC0000000u)) ||
             (d.operandCount >= 2 && op != OP_debug && (d.operand2 & 0xC0000000u))))
            report(pc, "u30 operand above 30 bits");
        // A throw may happen before the instruction has done its work, so the handler gets the
        // registers as they were on arrival. It starts with the caught value as its sole stack
        // entry and an empty scope stack. Each range covering pc, with to exclusive, gets an edge,
        // whatever type it catches.
        if (table[op].canThrow) {
            for (const ExceptionInfo& e : b_.exceptions)
                if (pc >= e.from && pc < e.to) {
                    State h;
                    h.set = true;
                    h.scope = 0;
                    h.stack.push_back(K_Any);
                    h.regs = st.regs;
                    edge(pc, long(e.target), h, EdgeKind::FallOrException);
                }
        }
        // Outgoing states are measured further down before they are passed on, so what arrives too
        // deep here is a handler's single value when maxStack is 0.
        if (st.stack.size() > b_.maxStack) {
            report(pc, "stack overflow");
            return;
        }
        operandChecks(pc, d);
        int pops = 0, pushes = 0;
        if (!stackEffect(f_, op, d.operand1, d.operand2, pops, pushes)) {
            report(pc, std::string("no stack rule for ") + table[op].name);
            return;
        }
        // Without this the subtraction of pops from the stack size below would wrap around and ask
        // for a huge stack.
        if (int(st.stack.size()) < pops) {
            report(pc, std::string("stack underflow at ") + table[op].name);
            return;
        }
        // Exact-type demands, checked before the effect.
        switch (op) {
        case OP_lookupswitch:
            expect(pc, st, 1, K_Int, "the lookupswitch index");
            break;
        case OP_hasnext: case OP_nextname: case OP_nextvalue:
            expect(pc, st, 1, K_Int, "the enumeration index");
            break;
        // Names and values lie in pairs with the value on top, so names sit at even depths: for
        // two properties, 2 and 4. The bound of 0xFFFF limits the loop when the operand is
        // absurdly large.
        case OP_newobject:
            for (uint32_t i = 1; i <= d.operand1 && i <= 0xFFFF; i++)
                expect(pc, st, 2 * i, K_String, "an object literal name");
            break;
        // The index lives in a register, not on the stack, hence the direct test. It must be int
        // on every path that reaches this instruction, since a merge with another kind leaves
        // K_Any.
        case OP_hasnext2:
            if (d.operand2 < st.regs.size() && st.regs[d.operand2] != K_Int)
                report(pc, std::string("the hasnext2 index register must be int, not ") + kindName(st.regs[d.operand2]));
            break;
        default:
            break;
        }
        // operand1 is tried as a multiname for every opcode, even where it means something else.
        // The switch sorts that out: opcodes not listed leave depth at 0 and nothing is demanded.
        if (hasRuntimeNs(d.operand1)) {
            uint8_t mk = f_.multinames[d.operand1].kind;
            bool lateName = mk == MN_RTQNameL || mk == MN_RTQNameLA;
            size_t depth = 0;
            switch (op) {
            case OP_getproperty: case OP_getdescendants: case OP_deleteproperty: case OP_getsuper:
            case OP_findpropstrict: case OP_findproperty:
                depth = 1;
                break;
            // The value to store lies above the name parts.
            case OP_setproperty: case OP_initproperty: case OP_setsuper:
                depth = 2;
                break;
            // The arguments lie above the name parts, and operand2 is their count. A callproperty
            // with 3 arguments and a fully run-time name has the local name at depth 4 and the
            // namespace at 5.
            case OP_callproperty: case OP_callproplex: case OP_callpropvoid: case OP_constructprop:
            case OP_callsuper: case OP_callsupervoid:
                depth = size_t(d.operand2) + 1;
                break;
            default:
                break;
            }
            if (depth) {
                // The local name is pushed after the namespace, so it comes first from the top and
                // moves the namespace one deeper.
                if (lateName) {
                    expect(pc, st, depth, K_String, "a run-time local name");
                    depth++;
                }
                expect(pc, st, depth, K_Namespace, "a run-time namespace");
            }
        }
        // The effect on kinds.
        uint8_t result = K_Any;
        switch (op) {
        case OP_pushbyte: case OP_pushshort: case OP_pushint: case OP_convert_i: case OP_coerce_i:
        case OP_increment_i: case OP_decrement_i: case OP_negate_i: case OP_add_i: case OP_subtract_i:
        case OP_multiply_i: case OP_lshift: case OP_rshift: case OP_bitand: case OP_bitor: case OP_bitxor:
        case OP_bitnot: case OP_sxi1: case OP_sxi8: case OP_sxi16: case OP_li8: case OP_li16: case OP_li32:
        case OP_hasnext:
            result = K_Int;
            break;
        case OP_pushuint: case OP_convert_u: case OP_coerce_u: case OP_urshift:
            result = K_Uint;
            break;
        case OP_pushdouble: case OP_pushnan: case OP_convert_d: case OP_coerce_d: case OP_lf32: case OP_lf64:
            result = K_Number;
            break;
        case OP_pushtrue: case OP_pushfalse: case OP_convert_b: case OP_coerce_b: case OP_not: case OP_equals:
        case OP_strictequals: case OP_lessthan: case OP_lessequals: case OP_greaterthan: case OP_greaterequals:
        case OP_instanceof: case OP_istype: case OP_istypelate: case OP_in: case OP_deleteproperty:
        case OP_hasnext2:
            result = K_Boolean;
            break;
        case OP_pushstring: case OP_convert_s: case OP_coerce_s: case OP_typeof: case OP_esc_xelem:
        case OP_esc_xattr:
            result = K_String;
            break;
        case OP_pushnull:
            result = K_Null;
            break;
        case OP_pushundefined:
            result = K_Undefined;
            break;
        case OP_pushnamespace:
            result = K_Namespace;
            break;
        case OP_coerce:
            result = coerceKind(d.operand1);
            break;
        default:
            break;
        }
        // These opcodes move existing values, so their kinds must travel along. Going through the
        // general case would replace them with K_Any, and an int index loaded by getlocal would
        // then fail the lookupswitch demand.
        switch (op) {
        case OP_dup:
            st.stack.push_back(st.stack.back());
            break;
        case OP_swap:
            std::swap(st.stack[st.stack.size() - 1], st.stack[st.stack.size() - 2]);
            break;
        case OP_getlocal: case OP_getlocal0: case OP_getlocal1: case OP_getlocal2: case OP_getlocal3: {
            // The short forms have consecutive opcodes, so the distance from the first is the
            // register number, 0 to 3.
            uint32_t r = op == OP_getlocal ? d.operand1 : uint32_t(op - OP_getlocal0);
            st.stack.push_back(r < st.regs.size() ? st.regs[r] : uint8_t(K_Any));
            break;
        }
        case OP_setlocal: case OP_setlocal0: case OP_setlocal1: case OP_setlocal2: case OP_setlocal3: {
            uint32_t r = op == OP_setlocal ? d.operand1 : uint32_t(op - OP_setlocal0);
            if (r < st.regs.size())
                st.regs[r] = st.stack.back();
            st.stack.pop_back();
            break;
        }
        default:
            st.stack.resize(st.stack.size() - size_t(pops));
            for (int i = 0; i < pushes; i++)
                st.stack.push_back(result);
            break;
        }
        // Register changes that do not show on the stack. A counter advanced with inclocal becomes
        // Number and can no longer serve as a hasnext2 index, while inclocal_i keeps it int.
        switch (op) {
        case OP_kill:
            if (d.operand1 < st.regs.size())
                st.regs[d.operand1] = K_Any;
            break;
        case OP_inclocal_i: case OP_declocal_i:
            if (d.operand1 < st.regs.size())
                st.regs[d.operand1] = K_Int;
            break;
        case OP_inclocal: case OP_declocal:
            if (d.operand1 < st.regs.size())
                st.regs[d.operand1] = K_Number;
            break;
        case OP_hasnext2:
            if (d.operand1 < st.regs.size())
                st.regs[d.operand1] = K_Any;
            break;
        default:
            break;
        }
        // Measures the net depth after the instruction and stops before a state that is too deep
        // reaches a successor.
        if (st.stack.size() > b_.maxStack) {
            report(pc, std::string("stack overflow at ") + table[op].name + ": " + std::to_string(st.stack.size()) +
                           " > max stack " + std::to_string(b_.maxStack));
            return;
        }
        switch (op) {
        case OP_pushscope:
        case OP_pushwith:
            if (++st.scope > maxScope_) {
                report(pc, "scope stack overflow");
                return;
            }
            break;
        case OP_popscope:
            // Just scopes pushed by this body can be popped; the ones counted by initScopeDepth
            // belong to the surroundings.
            if (--st.scope < 0) {
                report(pc, "scope stack underflow");
                return;
            }
            break;
        // With two scopes pushed, indexes 0 and 1 are valid. The depth does not change, so the
        // path is followed further even after a message.
        case OP_getscopeobject:
            if (d.imm8 >= st.scope)
                report(pc, "getscopeobject " + std::to_string(d.imm8) + " out of bounds");
            break;
        default:
            break;
        }
        if (isBranchOpcode(op)) {
            if (op == OP_lookupswitch) {
                uint32_t n = d.operand2;
                const uint8_t* p = next;
                // The operand is the number of cases less one, so n + 1 offsets of three bytes
                // follow. The addition is done in 64 bits because n may be 0xFFFFFFFF, which would
                // wrap to 0 and pass.
                if (uint64_t(n + 1ull) * 3 > uint64_t(code + len_ - p)) {
                    report(pc, "lookupswitch cases exceed the code");
                    return;
                }
                // Switch offsets, the default one included, count from the start of the
                // instruction, unlike those of the other branches.
                edge(pc, long(pc) + int32_t(d.operand1), st, EdgeKind::Branch);
                for (uint32_t i = 0; i <= n; i++, p += 3) {
                    int32_t off = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
                    // Spreads the sign of the 24-bit offset: bytes FE FF FF give 0x00FFFFFE,
                    // shifting left makes 0xFFFFFE00, and shifting back gives -2.
                    off = (off << 8) >> 8;
                    edge(pc, long(pc) + off, st, EdgeKind::Branch);
                }
                // Extends the recorded range over the case table, so that a branch into the table
                // is found as an overlap by run().
                insns_[pc] = size_t(p - code);
                return;
            }
            // Counts from the end of the instruction: a 4-byte jump at 10 with offset -8 leads to
            // 6. Both this edge and the fall-through carry the state after the operands were
            // popped.
            edge(pc, long(nextPc) + int32_t(d.operand1), st, EdgeKind::Branch);
            if (op == OP_jump)
                return;
        }
        if (op == OP_throw || op == OP_returnvoid || op == OP_returnvalue)
            return;
        if (nextPc >= len_) {
            report(pc, "code falls off the end");
            return;
        }
        edge(pc, long(nextPc), st, EdgeKind::FallOrException);
    }

    // Tests operands against the tables they refer to and the method's flags. It only reports;
    // step() goes on afterwards and therefore guards its own accesses.
    void operandChecks(size_t pc, const DecodedInstruction& d) {
        const MethodInfo& m = f_.methods[b_.method];
        switch (d.opcode) {
        case OP_getlocal: case OP_setlocal: case OP_kill: case OP_inclocal: case OP_declocal:
        case OP_inclocal_i: case OP_declocal_i:
            reg(pc, d.operand1);
            break;
        case OP_getlocal0: case OP_getlocal1: case OP_getlocal2: case OP_getlocal3:
            reg(pc, d.opcode - OP_getlocal0);
            break;
        case OP_setlocal0: case OP_setlocal1: case OP_setlocal2: case OP_setlocal3:
            reg(pc, d.opcode - OP_setlocal0);
            break;
        case OP_hasnext2:
            reg(pc, d.operand1);
            reg(pc, d.operand2);
            if (d.operand1 == d.operand2)
                report(pc, "hasnext2 with one register for object and index");
            break;
        case OP_pushstring: case OP_dxns: case OP_debugfile:
            checkIndex(pc, d.operand1, f_.strings.size(), "string");
            break;
        case OP_pushint:
            checkIndex(pc, d.operand1, f_.ints.size(), "int");
            break;
        case OP_pushuint:
            checkIndex(pc, d.operand1, f_.uints.size(), "uint");
            break;
        case OP_pushdouble:
            checkIndex(pc, d.operand1, f_.doubles.size(), "double");
            break;
        case OP_pushfloat:
            checkIndex(pc, d.operand1, f_.floats.size(), "float");
            break;
        case OP_pushnamespace:
            checkIndex(pc, d.operand1, f_.namespaces.size(), "namespace");
            break;
        // Method, class and exception tables have no implicit first entry, so index 0 is valid and
        // checkIndex() would be wrong for them.
        case OP_newfunction:
            if (d.operand1 >= f_.methods.size())
                report(pc, "method index out of range");
            break;
        case OP_callstatic:
            if (d.operand1 >= f_.methods.size())
                report(pc, "method index out of range");
            break;
        case OP_newclass:
            if (d.operand1 >= f_.classes.size())
                report(pc, "class index out of range");
            break;
        case OP_newcatch:
            if (d.operand1 >= b_.exceptions.size())
                report(pc, "newcatch index beyond the exception table");
            break;
        case OP_newactivation:
            if (!(m.flags & MF_NeedActivation))
                report(pc, "newactivation in a method without the activation flag");
            break;
        case OP_dxnslate:
            break;
        case OP_getsuper: case OP_setsuper: case OP_callsuper: case OP_callsupervoid:
        case OP_callproperty: case OP_callproplex: case OP_callpropvoid: case OP_constructprop:
        case OP_getproperty: case OP_setproperty: case OP_initproperty: case OP_deleteproperty:
        case OP_getdescendants: case OP_findpropstrict: case OP_findproperty: case OP_finddef:
        case OP_getlex: case OP_coerce: case OP_astype: case OP_istype:
            checkIndex(pc, d.operand1, f_.multinames.size(), "multiname");
            break;
        default:
            break;
        }
        // Kept apart from the switch because both opcodes need the flag, while just dxns has a
        // string index to check.
        if (d.opcode == OP_dxns || d.opcode == OP_dxnslate) {
            if (!(m.flags & MF_SetDxns))
                report(pc, "dxns in a method without the default-xml-namespace flag");
        }
    }

    const AbcFile& f_;
    const MethodBody& b_;
    size_t bodyIndex_;
    // Shared by the checkers of all bodies in one checkAbc() call, so repeated messages and the
    // message limit are judged across bodies.
    std::vector<std::string>& out_;
    size_t len_ = 0;
    int maxScope_ = 0;
    std::vector<State> states_;
    // True while a position is in work_; keeps it from being queued twice.
    std::vector<bool> queued_;
    std::vector<size_t> work_;
    // Start to exclusive end of each decoded instruction, for the overlap check after the
    // simulation. Stepping a position again overwrites its entry.
    std::map<size_t, size_t> insns_;
};

} // namespace

// Looks the opcode up in the float table whatever the file's version is; step() has already
// refused opcodes the version lacks. When it returns false, pops and pushes are left as they were.
bool stackEffect(const AbcFile& f, uint8_t op, uint32_t a, uint32_t b, int& pops, int& pushes) {
    StackEffect effect;
    if (!stackEffectOf(kOpcodeTableFloat[op], a, b, runtimeNameParts(f, a), effect))
        return false;
    pops = effect.pops;
    pushes = effect.pushes;
    return true;
}

std::vector<std::string> checkAbc(const AbcFile& f) {
    std::vector<std::string> out;
    // Body index for each method, with -1 for none. Used to find second bodies here and missing
    // ones at the end.
    std::vector<int> bodyOf(f.methods.size(), -1);
    for (size_t i = 0; i < f.bodies.size(); i++) {
        uint32_t m = f.bodies[i].method;
        // A method index out of range is passed over here, since run() reports it.
        if (m < bodyOf.size()) {
            if (bodyOf[m] >= 0)
                out.push_back("method " + std::to_string(m) + " has two bodies");
            bodyOf[m] = int(i);
        }
        BodyChecker(f, i, out).run();
    }
    // Shared by instances, classes and scripts; where names the owner in the message. What t.index
    // refers to depends on the trait kind, so it is compared with a different table for each.
    auto checkTraits = [&](const std::vector<Trait>& ts, const std::string& where) {
        for (const Trait& t : ts) {
            if (t.name == 0 || t.name >= f.multinames.size() ||
                (f.multinames[t.name].kind != MN_QName && f.multinames[t.name].kind != MN_Multiname))
                out.push_back(where + ": trait name " + std::to_string(t.name) + " is not a qualified name");
            if ((t.kind == TK_Method || t.kind == TK_Getter || t.kind == TK_Setter) && t.index >= f.methods.size())
                out.push_back(where + ": trait method index out of range");
            if (t.kind == TK_Class && t.index >= f.classes.size())
                out.push_back(where + ": trait class index out of range");
            // Type 0 stands for the untyped slot and is accepted, unlike a trait name of 0.
            if ((t.kind == TK_Slot || t.kind == TK_Const) && t.index >= f.multinames.size())
                out.push_back(where + ": slot type out of range");
            for (uint32_t md : t.metadata)
                if (md >= f.metadata.size())
                    out.push_back(where + ": metadata index out of range");
        }
    };
    for (size_t i = 0; i < f.instances.size(); i++) {
        const InstanceInfo& ii = f.instances[i];
        if (ii.iinit >= f.methods.size())
            out.push_back("instance " + std::to_string(i) + ": initializer out of range");
        checkTraits(ii.traits, "instance " + std::to_string(i));
        // Instance i and class i describe the same class. The two lists are separate vectors, so
        // the index is checked before the class half is read.
        if (i < f.classes.size()) {
            if (f.classes[i].cinit >= f.methods.size())
                out.push_back("class " + std::to_string(i) + ": initializer out of range");
            checkTraits(f.classes[i].traits, "class " + std::to_string(i));
        }
    }
    for (size_t i = 0; i < f.scripts.size(); i++) {
        if (f.scripts[i].init >= f.methods.size())
            out.push_back("script " + std::to_string(i) + ": initializer out of range");
        checkTraits(f.scripts[i].traits, "script " + std::to_string(i));
    }
    for (size_t i = 0; i < f.methods.size(); i++) {
        const MethodInfo& m = f.methods[i];
        bool abstract = (m.flags & MF_Native) != 0;
        if (!abstract && bodyOf[i] < 0) {
            // Interface methods have no body; anything else must.
            bool isInterfaceMethod = false;
            for (size_t c = 0; c < f.instances.size(); c++)
                if (f.instances[c].flags & IF_Interface) {
                    if (f.instances[c].iinit == i)
                        isInterfaceMethod = true;
                    // Slot, const and class traits hold a type or class index in the same field.
                    // Without the exclusion, a slot whose type is multiname 7 would excuse method
                    // 7 from having a body.
                    for (const Trait& t : f.instances[c].traits)
                        if (t.index == i && t.kind != TK_Slot && t.kind != TK_Const && t.kind != TK_Class)
                            isInterfaceMethod = true;
                }
            if (!isInterfaceMethod)
                out.push_back("method " + std::to_string(i) + " has no body");
        }
    }
    return out;
}

} // namespace tuvo::abc
