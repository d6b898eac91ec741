// The translator of one method body (MethodTranslator.h gives the entry).
//
// The work is split by concept, one file each:
//   MethodTranslator.cpp      decoding, stack depths, live registers, the
//                             forward pass over working-value types, and the
//                             dispatch of each instruction to its emitters;
//   MethodFrame.cpp           the function around the body: catch records,
//                             registers, frame, parameters, handler loop;
//   TranslateValues.cpp       working-value representations, constants,
//                             locals, stack shuffles, arithmetic, comparisons,
//                             conversions and type tests;
//   TranslateProperties.cpp   property reads and writes (inline-cache sites,
//                             scope lookups, slots);
//   ElementAccess.cpp         elements and lengths of vectors and Arrays;
//   TranslateCalls.cpp        calls, constructions and object creation;
//   TranslateControl.cpp      branches, switches, returns, throws, scopes,
//                             enumeration and debug records.
//
// Each instruction is offered first to the typed forms, in the order of
// kTypedForms (MethodTranslator.cpp); the first that takes it writes its
// statement over typed working values. An instruction none takes gets its
// operands as value words and is offered to the value-word forms
// (kValueForms), which call the VM's late-bound routines. A new family of
// instructions adds one member function per form and one entry in each list.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bytecode/OpcodeTable.h"
#include "tools/abc/AbcFile.h"
#include "tools/aot/InstructionEffect.h"
#include "tools/aot/MethodTranslator.h"
#include "tools/aot/WorkingValueTypes.h"

namespace tuvo::aot {

class BlockClasses;

// One decoded instruction and what the walk over the body learnt of it.
struct Instruction {
    uint32_t offset;
    uint32_t next;
    DecodedInstruction ins;
    std::vector<uint32_t> targets;  // branch targets (lookupswitch: default first)
    int stack = -1;                 // operand-stack depth before (-1: unreachable)
    int scope = -1;
};

// The start of the line after a statement that holds its quiet form.
inline constexpr const char* kQuietFormMark = "//quiet: ";

// What a form did with an instruction: wrote it, left it to the next form,
// or refused the body (the reason set).
enum class Emit { Taken, Declined, Failed };

class BodyTranslator {
public:
    BodyTranslator(const abc::AbcFile& f, const abc::MethodBody& body, const std::string& functionName,
                   const TranslateOptions& options, std::string& reason);
    bool translate(std::string& out);

    using Form = Emit (BodyTranslator::*)();
    // How a working value is read as one target: a pattern per
    // representation ('@' its variable).
    struct Reading {
        const char* i;
        const char* u;
        const char* l;
        const char* d;
        const char* b;
        const char* v;
    };

private:
    // The forms, in the order they are offered an instruction.
    static const Form kTypedForms[];
    static const Form kValueForms[];

    // --- The walk over the body (MethodTranslator.cpp).
    bool decode();
    bool walkDepths();
    void findLiveRegisters();
    void findLocalAppends();
    void findNames();
    void setEntryTypes();
    void merge(size_t target, const std::vector<Ty>& types, int depth);
    bool forwardPass();
    bool writeBody(std::string& text);
    // Translates list[idx] with the types at its entry into `st`, leaving
    // the types after it in `OS`.
    bool translateOne(size_t idx, const std::vector<Ty>& types);
    void releaseAppendedLocals();
    // The result types of an instruction in its value-word form.
    void valueFormTypes();

    // --- The function around the body (MethodFrame.cpp).
    std::string catchRecords() const;
    bool leafBody(const std::string& text) const;
    // How a function's text keeps its frame: linked at entry, none (a
    // leaf), or none on the quiet entry path (quietPath).
    enum class FrameUse { Linked, Leaf, Quiet };
    std::string quietPath(const std::string& text, const std::string& restart) const;
    std::string frameBody(const std::string& text, FrameUse use, const std::string& restart = {});
    std::string function(const std::string& text);

    // --- Working values (TranslateValues.cpp).
    std::string var(int k, char rep);
    std::string X(int k, Ty t) { return var(k, repOf(t)); }
    std::string read(int k, Ty t, const Reading& r);
    std::string boxed(int k, Ty t);
    // Whether values of type t compare with null by their word alone: null,
    // and instances of classes of a block other than the builtin one.
    bool nullComparable(Ty t) const;
    std::string num(int k, Ty t);
    std::string i32(int k, Ty t);
    std::string truth(int k, Ty t);
    std::string index(int k, Ty t);
    std::string toArray(int k, Ty t);
    // Stack slot p's value word into s[p] (toArray).
    std::string spill(int p) { return toArray(sk(p), T(p)); }
    std::string convert(int k, Ty from, Ty to);
    std::string compare(const char* op);
    static std::string sequenced(const std::string& ta, const std::string& ea, const std::string& tb,
                                 const std::string& eb);
    bool nextIs(std::initializer_list<uint8_t> ops);
    uint32_t coercionNextTo(Ty t);
    // A guard's test whose other branch takes the late-bound route.
    static std::string inlinePath(const std::string& test) { return calls("aotInlinePath(") + test + ")"; }
    Ty typeOfName(uint32_t name);
    bool inLoop(uint32_t offset) const;
    std::string poolConstant(const char* routine, char kind, uint32_t index);
    Emit typedValue();
    Emit valueWordValue();

    // --- Properties (TranslateProperties.cpp).
    std::string siteRef(uint32_t offset);
    const abc::Trait* memberOf(Ty t, uint32_t name);
    uint32_t slotOffsetOf(Ty t, uint32_t name, uint32_t* storage = nullptr);
    // How a guarded access uses its slot: a write marks the class's layout
    // entry as written.
    enum class SlotUse : uint8_t { Read, Write };
    std::string classGuard(int obj, Ty receiver, uint32_t storage, uint32_t at, SlotUse use);
    // The inline test of a site for a receiver of type t, up to its
    // argument list ("aotSiteHit(" or, for object words, "aotObjectSiteHit(").
    static const char* siteHit(Ty t);
    void siteGet(int obj, Ty receiver);
    void siteSet(int obj);
    Emit typedProperty();
    Emit valueWordProperty();

    // --- Elements and lengths of vectors and Arrays (ElementAccess.cpp).
    Emit typedElement();
    // Element views: inside a straight run of code (no label in it), the
    // elements and length of a numeric vector, checked once (null test,
    // guard word) and kept in variables (vw/vl + element letter + number)
    // for the run's later accesses of the same value. Only a call can
    // change a vector's storage or length: a statement that may call ends
    // every view (the translator forgets them); the slow path of an access
    // that goes through views sets every view's length to 0 at run time,
    // so later accesses of the run take the late-bound route.
    void startRun();
    void followValues();
    bool viewOf(int slot, Ty receiver, std::string& made, std::string& elements, std::string& length);
    std::string dropViews() const;

    // --- Calls and object creation (TranslateCalls.cpp).
    bool directArguments(int base, uint32_t method, const SignatureShape& cs, std::string& types,
                         std::string& args, std::vector<std::string>* each = nullptr);
    // The work of a class's instance initializer written where a new
    // instance `o` is made, when that initializer only stores its
    // arguments and constants into slots of the class at offsets known
    // here: the condition under which the stores serve (no interrupt or
    // debugger waits at the entry; the body's key of the class holds the
    // new object's table) and the stores; false when it does more. The
    // quiet guard is the condition on a quiet entry path, whose entry tested
    // for interrupts already and whose late route is its restart.
    bool inlineInitializer(int cls, uint32_t init, const std::vector<std::string>& arguments, std::string& guard,
                           std::string& quietGuard, std::string& stores);
    void interfaceCall(int base, uint32_t method);
    void valueMethodCall(int base);
    bool stringNativeCall(int base);
    bool isSqrtCall(const Instruction& ins) const;
    bool onlyReceiverOfSqrt(size_t k, int slot) const;
    Emit typedCall();
    Emit valueWordCall();

    // --- Control flow (TranslateControl.cpp).
    std::string conversions(uint32_t target);
    std::string jump(uint32_t target);
    std::string backEdgePoll() const;
    void cond(const std::string& c);
    Emit typedControl();
    Emit valueWordControl();

    // Per-instruction accessors.
    static std::string S(int k) { return "s[" + std::to_string(k) + "]"; }
    int sk(int p) const { return nregs + p; }
    Ty T(int p) const {
        Ty t = (*IS)[size_t(sk(p))];
        return t == Ty::Top ? Ty::V : t;
    }
    Ty R(uint32_t k) const {
        Ty t = k < uint32_t(nregs) ? (*IS)[k] : Ty::V;
        return t == Ty::Top ? Ty::V : t;
    }
    void out(int p, Ty t) { OS[size_t(sk(p))] = t; }
    void finish() {
        for (int p = outDepth; p < int(body.maxStack); ++p)
            OS[size_t(sk(p))] = Ty::Top;
    }
    uint32_t reg(uint8_t first) const {
        return i.opcode == OP_getlocal || i.opcode == OP_setlocal ? a1 : uint32_t(i.opcode - first);
    }

    // --- The body and its analysis.
    const abc::AbcFile& f;
    const abc::MethodBody& body;
    const std::string& functionName;
    const TranslateOptions& options;
    std::string& reason;
    const abc::MethodInfo& info;
    SignatureShape shape;
    std::vector<Instruction> list;
    std::map<uint32_t, size_t> at;  // offset -> index in list
    std::set<uint32_t> labels;
    bool handlers = false;
    // The body carries debug information (as3c -g: source lines, register
    // names): its registers stay value words in r[] at every point, with
    // the scope stack right after them, the frame the interpreter keeps,
    // which the debugger's call-stack entry shows (aotDebugFrame): a stop
    // reads and writes them there. Bodies without it keep their typed
    // working values.
    bool debugRegisters = false;
    // Registers kept as value words in r[] at every point: a handler reads
    // them there after a throw from anywhere, the debugger at a stop.
    bool registersInFrame() const { return handlers || debugRegisters; }
    uint32_t params = 0;
    uint32_t locals = 0;
    int scopeDepth = 0;
    const OpcodeDescriptor* table = nullptr;
    int nregs = 0;
    int nslots = 0;
    size_t count = 0;
    std::vector<std::vector<size_t>> successors;
    std::vector<std::vector<bool>> live;  // registers live at each instruction's entry
    bool builtinsSure = false;
    std::map<uint32_t, uint32_t> scriptFunctions;
    const abc::ScriptInfo* ownScript = nullptr;
    std::set<uint32_t> ownGlobals;
    // Every scope the body pushes holds its receiver (findNames): a name
    // bound on the receiver's type is found on the receiver.
    bool scopesOnlyThis = false;
    // Nothing reads the scopes the body pushes (scopeStackUnread, decided on
    // the first writing of the body): the second writes no pushes.
    bool scopesUnread = false;
    bool scopeStackUnread(const std::string& text) const;
    std::set<uint32_t> lexSites;  // offsets of builtin class lookups (their cache variables)
    std::set<uint32_t> interfaceMethods;  // interface methods called (their identity variables)
    std::set<uint32_t> vectorTypes;       // Vector type names coerced to (their type variables)
    // Pool constants read inside loops, each kept in a variable of the body
    // after its first read: (kind letter of the variable, pool index).
    std::set<std::pair<char, uint32_t>> poolCaches;
    // The ranges [target, branch] of the backward branches.
    std::vector<std::pair<uint32_t, uint32_t>> loops;
    // The body's property access and call sites: offset -> the block's site
    // number (its inline cache).
    std::map<uint32_t, uint32_t> sites;
    const BlockClasses* classes = nullptr;
    // `local = local + x` where the `+` takes the local's only copy and its
    // result goes straight back (findLocalAppends): offset of the add ->
    // the register; the offsets of the reads those adds consume; and the
    // registers (each gets a C++ variable `rbK`, the string it holds that no
    // one else has seen, cleared at its every other read).
    std::map<uint32_t, uint32_t> localAppends;
    std::set<uint32_t> appendReads;
    std::set<uint32_t> appendRegisters;
    // Typed variables used by the body: (representation, slot).
    std::set<std::pair<char, int>> used;
    // The types at each instruction's entry (empty: not reached yet).
    std::vector<std::vector<Ty>> state;
    std::vector<Ty> paramTy;
    std::vector<size_t> pending;
    std::vector<bool> queued;

    // --- Class guards (TranslateProperties.cpp), kept while writeBody
    // emits: the fixed-offset accesses of a class's instances test the
    // receiver once per run of code against the body's key of that class
    // (vm/exec/CompiledSites.h: aotClassKeyHit) and keep the answer in a
    // variable (gN) for the run's later accesses of the same value.
    std::map<std::pair<int, int>, int> guards;  // (value id, class) -> its guard in this run
    int runGuards = 0;                          // guards made in this run
    int guardCount = 0;                         // guard variables to declare
    // Per class: the names its guarded accesses use -> aotSiteKindAt(storage,
    // offset), with kClassKeyWritten (0x80) for a name the body writes.
    std::map<int, std::map<uint32_t, uint32_t>> classLayouts;
    // Register 0 (the receiver) is never written: its value keeps the id
    // kSelfValue in every run, and its guards (gtC, per class) are tested
    // once, at entry.
    static constexpr int kSelfValue = 0;
    bool selfFixed = false;
    std::set<int> selfGuards;

    // --- Element views (ElementAccess.cpp), kept while writeBody emits.
    bool emitting = false;
    std::vector<int> valueIds;  // per slot: equal ids, the same value (in this run)
    int nextValueId = kSelfValue + 1;
    struct View {
        char element;  // 'i', 'u', 'd'
        int number;
        uint32_t maker;  // offset of the access that made it
    };
    std::map<int, View> views;      // value id -> its view in this run
    std::map<char, int> runViews;   // views made in this run, per element letter
    std::map<char, int> viewCount;  // view variables to declare, per element letter
    bool viewAccess = false;        // the instruction went through views
    // writeBody runs twice: the first counts the later accesses of each
    // view (by the offset of the access that made it); the second makes
    // only the views some later access uses.
    bool countingViews = false;
    std::map<uint32_t, int> viewUses;

    // --- The instruction being translated. Short names: the emitters read
    // them on nearly every line.
    Instruction in;
    DecodedInstruction i;
    int d = 0;   // operand-stack depth before
    int sd = 0;  // scope depth before
    uint32_t a1 = 0, a2 = 0;
    std::string n1, n2;  // the operands as decimal text
    Effect e;
    int outDepth = 0;
    const std::vector<Ty>* IS = nullptr;  // types before
    std::vector<Ty> OS;                   // types after
    std::string st;                       // the statement
    // The statement's form on a quiet entry path (quietPath), where its
    // emitter gives one: "@restart@" stands for the path's restart.
    std::string quietSt;
    int top = 0, nxt = 0;                 // the top two operand-stack slots
    // Both operands numbers in a native representation (and the stricter
    // kinds of pair).
    bool numericPair = false, exactPair = false, integralPair = false, strictPair = false;
    std::string a, b;  // the top two operand words (value-word forms)
};

}  // namespace tuvo::aot
