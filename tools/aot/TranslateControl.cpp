// Control flow: branches with the conversions their targets expect, the
// switch, returns and throws, the scope stack, enumeration and debug
// records.
#include "tools/aot/BodyTranslator.h"

#include "tools/aot/BlockClasses.h"

namespace tuvo::aot {

using namespace tuvo::abc;

namespace {

// Appends to st the C++ text for branches, switches, returns, throws, scopes, enumeration and
// debug records. typedControl handles what the known operand types allow to be written inline and
// declines the rest, while valueWordControl writes mostly runtime calls on value words for many of
// the same opcodes. Conditional branches go through cond and then jump, which puts the register
// and stack conversions ahead of the goto; the switch composes the same pieces itself. Both return
// paths compute the result first and leave the catch frame and the method frame afterwards, in
// that order.
std::string returnOf(Kind k, const std::string& v) {
    switch (k) {
    case Kind::Int: return calls("aotReturnInt(&f, ") + v + ")";
    case Kind::Uint: return calls("aotReturnUint(&f, ") + v + ")";
    case Kind::Boolean: return calls("aotReturnBoolean(&f, ") + v + ")";
    case Kind::Number: return calls("aotReturnNumber(&f, ") + v + ")";
    case Kind::Float: return calls("aotReturnFloat(&f, ") + v + ")";
    case Kind::String: return calls("aotReturnString(&f, ") + v + ")";
    case Kind::Namespace: return calls("aotReturnNamespace(&f, ") + v + ")";
    case Kind::Object: return calls("aotReturnObject(&f, ") + v + ")";
    default: return calls("aotReturnValue(&f, ") + v + ")";
    }
}

}  // namespace

// The conversions of every register and operand-stack slot on the edge to
// target (nothing while the target's types are not known yet).
std::string BodyTranslator::conversions(uint32_t target) {
    std::string c;
    const std::vector<Ty>& want = state[at[target]];
    if (want.empty())
        return c;
    for (int k = 0; k < nregs; ++k)
        c += convert(k, OS[size_t(k)], want[size_t(k)]);
    // Only the outDepth slots live on this edge are converted. They sit in the same vectors as the
    // registers, at the index sk(p) gives, so a known target state needs entries for both.
    for (int p = 0; p < outDepth; ++p)
        c += convert(sk(p), OS[size_t(sk(p))], want[size_t(sk(p))]);
    return c;
}

// The interrupt poll of a backward branch. What it raises is thrown from
// the branch, so a handler around the loop must see the branch's offset.
std::string BodyTranslator::backEdgePoll() const {
    // The empty text lets callers append the poll unconditionally.
    if (!options.interruptPolls)
        return "";
    return (handlers ? "f.pos = " + std::to_string(in.offset) + "; " : std::string()) +
           calls("aotBackEdge(&f, interrupts); ");
}

// A branch to target; a backward one polls for interrupts first.
std::string BodyTranslator::jump(uint32_t target) {
    std::string j = conversions(target);
    // A branch to its own offset is also a loop, hence <= and not <. From offset 40 to 12 the text
    // is the conversions, the poll, then goto L12; the goto has to stay last, as nothing after it
    // would run.
    if (target <= in.offset)
        j += backEdgePoll();
    return j + "goto L" + std::to_string(target) + ";";
}

// The conversions and the poll stand inside the braces, so they run only when the branch is taken
// and the fall-through path keeps its variables as they were.
void BodyTranslator::cond(const std::string& c) { st += "if (" + c + ") { " + jump(in.targets[0]) + " }"; }

// Null itself qualifies even without class information; class instances and vectors need it, and
// need the block not to be the builtin one.
bool BodyTranslator::nullComparable(Ty t) const {
    return t == Ty::N || (classes && !classes->builtinBlock() && (isClassTy(t) || isVector(t)));
}

// Each path that declines does so before appending to st, so the instruction can still be
// translated another way without leftover text.
Emit BodyTranslator::typedControl() {
    bool typed = true;
    switch (i.opcode) {
    case OP_pushscope:
        // A body that reads no scope pushes its receiver for nothing: its
        // word is not even moved to the stack array (the value form's spill).
        if (!scopesUnread)
            return Emit::Declined;
        st += "/* the receiver's scope: never read */";
        break;
    case OP_iftrue: case OP_iffalse:
        finish();
        // The negation is put directly before the text from truth, which must therefore bind as a
        // single operand.
        cond(std::string(i.opcode == OP_iffalse ? "!" : "") + truth(sk(top), T(top)));
        break;
    case OP_ifeq: case OP_ifne: case OP_ifstricteq: case OP_ifstrictne: case OP_iflt: case OP_ifle:
    case OP_ifgt: case OP_ifge: case OP_ifnlt: case OP_ifnle: case OP_ifngt: case OP_ifnge: {
        bool strict = i.opcode == OP_ifstricteq || i.opcode == OP_ifstrictne;
        bool negate = i.opcode == OP_ifne || i.opcode == OP_ifstrictne;
        // An instance of a class of the block (never an XMLList, whose
        // empty lists equal undefined) against null: a word compare, as a
        // null of any kind is a word below 4 and undefined is 4.
        int object = T(nxt) == Ty::N && nullComparable(T(top)) ? top
                     : T(top) == Ty::N && nullComparable(T(nxt)) ? nxt
                                                                  : -1;
        // Only the four equality opcodes may use the word test. A relational comparison converts
        // null to the number 0, which a test of the word against 4 would not reproduce.
        if (object >= 0 && i.opcode != OP_iflt && i.opcode != OP_ifle && i.opcode != OP_ifgt && i.opcode != OP_ifge &&
            i.opcode != OP_ifnlt && i.opcode != OP_ifnle && i.opcode != OP_ifngt && i.opcode != OP_ifnge) {
            // Undefined equals null loosely but not strictly, so a word of 4 satisfies ifeq and
            // fails ifstricteq, while words 0 to 3 satisfy both. The outer parentheses make the
            // later ! cover the whole comparison.
            std::string c = "(" + boxed(sk(object), T(object)) + (strict ? " < 4)" : " <= 4)");
            finish();
            cond(negate ? "!" + c : c);
            break;
        }
        if (!(strict ? strictPair : numericPair)) {
            typed = false;
            break;
        }
        std::string c;
        switch (i.opcode) {
        case OP_ifeq: case OP_ifstricteq: case OP_ifne: case OP_ifstrictne: {
            std::string eq = (T(nxt) == Ty::B && T(top) == Ty::B) ? X(sk(nxt), Ty::B) + " == " + X(sk(top), Ty::B)
                                                                   : compare("==");
            c = (i.opcode == OP_ifne || i.opcode == OP_ifstrictne) ? "!(" + eq + ")" : eq;
            break;
        }
        case OP_iflt: c = compare("<"); break;
        case OP_ifle: c = compare("<="); break;
        case OP_ifgt: c = compare(">"); break;
        case OP_ifge: c = compare(">="); break;
        // The negated forms wrap the whole comparison instead of using the opposite operator
        // because of NaN: with NaN and 1, < is false, so ifnlt must branch, yet >= is false too
        // and would not.
        case OP_ifnlt: c = "!(" + compare("<") + ")"; break;
        case OP_ifnle: c = "!(" + compare("<=") + ")"; break;
        case OP_ifngt: c = "!(" + compare(">") + ")"; break;
        default: c = "!(" + compare(">=") + ")"; break;
        }
        finish();
        cond(c);
        break;
    }
    case OP_returnvalue: {
        Ty t = T(top);
        std::string r;
        if (isNative(t)) {
            // A result kind not listed here leaves r empty, which declines the instruction.
            switch (shape.result) {
            case Kind::Int: r = i32(sk(top), t); break;
            case Kind::Uint: r = "uint32_t(" + i32(sk(top), t) + ")"; break;
            case Kind::Number: r = num(sk(top), t); break;
            case Kind::Boolean: r = "int32_t(" + truth(sk(top), t) + ")"; break;
            default: break;
            }
        } else if (shape.result == Kind::Object && classes) {
            // A value the declared result type surely accepts needs no
            // coercion.
            Ty want = typeOfName(info.returnType);
            // The types must be identical: an instance of a subclass of the declared type is not
            // taken here, although it would fit.
            if ((isClassTy(t) || isVector(t)) && t == want)
                r = calls("aotObjectOf(") + X(sk(top), t) + ")";
            else if (t == Ty::N && (isClassTy(want) || isVector(want)))
                r = "nullptr";
        }
        if (r.empty()) {
            typed = false;
            break;
        }
        // The braces give each return its own result variable, so several can stand in one
        // function and a goto to a later label does not cross its initialization.
        st += std::string("{ ") + cppType(shape.result) + " result = " + r + "; " +
              (handlers ? "catchFrame.leave(); " : "") + "f.leave(); return result; }";
        break;
    }
    default: return Emit::Declined;
    }
    return typed ? Emit::Taken : Emit::Declined;
}

Emit BodyTranslator::valueWordControl() {
    switch (i.opcode) {
    case OP_pushscope:
    case OP_pushwith:
        // A pushwith is emitted even when scopesUnread is set; only the plain push is dropped.
        if (scopesUnread && i.opcode == OP_pushscope) {
            st += "/* the receiver's scope: never read */";
            break;
        }
        st += calls("aotPushScope(&f, ") + b + ", " + std::to_string(sd) + ", " +
              (i.opcode == OP_pushwith ? "ScopeKind::With" : "ScopeKind::Plain") + ");";
        break;
    case OP_popscope:
        if (!scopesUnread)
            st += calls("aotPopScope(&f, ") + std::to_string(sd - 1) + ");";
        break;
    case OP_getscopeobject: st += S(d) + " = sc[" + std::to_string(i.imm8) + "];"; break;
    case OP_getouterscope: st += S(d) + calls(" = aotOuterScope(&f, ") + n1 + ");"; break;
    case OP_getglobalscope: st += S(d) + " = f.global;"; break;
    case OP_jump: st += jump(in.targets[0]); break;
    case OP_ifeq: cond(calls("aotEqualsBool(&f, ") + a + ", " + b + ")"); break;
    case OP_ifne: cond(calls("!aotEqualsBool(&f, ") + a + ", " + b + ")"); break;
    case OP_ifstricteq: cond(calls("aotStrictEqualsBool(&f, ") + a + ", " + b + ")"); break;
    case OP_ifstrictne: cond(calls("!aotStrictEqualsBool(&f, ") + a + ", " + b + ")"); break;
    // The eight relational branches share one less-than call. Swapping the operands gives the
    // other direction: a <= b is tested as b < a being 0. Testing for exactly 1 or 0 leaves room
    // for a third outcome, which NaN needs: iflt and ifle then do not branch, while ifnlt and
    // ifnle do.
    case OP_iflt: cond(calls("aotCompare(&f, ") + a + ", " + b + ") == 1"); break;
    case OP_ifle: cond(calls("aotCompare(&f, ") + b + ", " + a + ") == 0"); break;
    case OP_ifgt: cond(calls("aotCompare(&f, ") + b + ", " + a + ") == 1"); break;
    case OP_ifge: cond(calls("aotCompare(&f, ") + a + ", " + b + ") == 0"); break;
    case OP_ifnlt: cond(calls("aotCompare(&f, ") + a + ", " + b + ") != 1"); break;
    case OP_ifnle: cond(calls("aotCompare(&f, ") + b + ", " + a + ") != 0"); break;
    case OP_ifngt: cond(calls("aotCompare(&f, ") + b + ", " + a + ") != 1"); break;
    case OP_ifnge: cond(calls("aotCompare(&f, ") + a + ", " + b + ") != 0"); break;
    case OP_lookupswitch: {
        // One poll before the switch serves all targets, so it also runs when the chosen case goes
        // forward, as long as one target, the default included, is at or before this offset.
        bool back = false;
        for (uint32_t t : in.targets)
            back |= t <= in.offset;
        if (back)
            st += backEdgePoll();
        st += calls("switch (aotSwitchIndex(") + b + ", " + n2 + ")) {";
        // Target 0 is the default, so case numbers are one less than the target index: targets 90,
        // 20, 30 give case 0 to L20, case 1 to L30 and default to L90. Each case carries its own
        // conversions, since targets may expect different types, and ends in a goto, so none falls
        // through.
        for (size_t c = 1; c < in.targets.size(); ++c)
            st += " case " + std::to_string(c - 1) + ": " + conversions(in.targets[c]) + "goto L" + std::to_string(in.targets[c]) + ";";
        st += " default: " + conversions(in.targets[0]) + "goto L" + std::to_string(in.targets[0]) + "; }";
        break;
    }
    case OP_hasnext: st += a + calls(" = aotHasNext(&f, ") + a + ", " + b + ");"; break;
    case OP_nextname: st += a + calls(" = aotNextName(&f, ") + a + ", " + b + ");"; break;
    case OP_nextvalue: st += a + calls(" = aotNextValue(&f, ") + a + ", " + b + ");"; break;
    // The two registers are passed by address because the call advances the enumeration by
    // updating them in place, besides giving its result.
    case OP_hasnext2: st += S(d) + calls(" = aotHasNext2(&f, &r[") + n1 + "], &r[" + n2 + "]);"; break;
    case OP_throw: st += calls("aotThrow(&f, ") + b + ");"; break;
    case OP_dxns: st += calls("aotDxns(&f, ") + n1 + ");"; break;
    case OP_dxnslate: st += calls("aotDxnsLate(&f, ") + b + ");"; break;
    case OP_debugline: st += calls("aotDebugLine(&f, ") + n1 + ");"; break;
    case OP_debugfile: st += calls("aotDebugFile(&f, ") + n1 + ");"; break;
    case OP_returnvoid:
    case OP_returnvalue: {
        // The value is coerced while the method's handlers still cover
        // the instruction; then the catch frame and the frame link go. A
        // result of any type is not coerced.
        std::string v = i.opcode == OP_returnvoid ? "kUndefinedValue" : b;
        // A returnvoid is coerced like a value: with an int result the text calls aotReturnInt on
        // kUndefinedValue.
        st += std::string("{ ") + cppType(shape.result) + " result = " +
              (info.returnType == 0 && shape.result == Kind::Value ? v : returnOf(shape.result, v)) + "; " +
              (handlers ? "catchFrame.leave(); " : "") + "f.leave(); return result; }";
        break;
    }
    case OP_newcatch:
        // The index is checked during translation because the emitted text indexes the kCatch_
        // table directly. With two exceptions 0 and 1 pass and 2 fails; Failed comes with a
        // reason, unlike Declined.
        if (a1 >= body.exceptions.size()) {
            reason = "newcatch index";
            return Emit::Failed;
        }
        st += S(d) + calls(" = aotNewCatchScope(&f, &kCatch_") + functionName + "[" + n1 + "]);";
        break;
    default: return Emit::Declined;
    }
    return Emit::Taken;
}

}  // namespace tuvo::aot
