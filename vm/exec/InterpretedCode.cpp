/*
 * Walks a method's byte code once, front to back, and builds the entry array and the
 * offset-to-entry index that the dispatch loop fetches from. The same walk hands out numbers for
 * inline cache sites and constant strings, and the finished entries are then matched against a few
 * constructor shapes that can run without a frame. Growing data stays in local vectors until its
 * size is known; only then is the collected object made and filled. Where decoding stops early,
 * the remaining offsets lead to one shared undecoded entry placed last.
 */
#include "vm/exec/InterpretedCode.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <vector>

#include "vm/core/Namespace.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/CompiledSites.h"
#include "vm/exec/LoopHandlers.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// The instructions whose constant name gets inline caches, and how many:
// the accesses, calls and constructions that the site routines serve with
// the interpreter's meaning, coercions, and scope lookups (getlex: the
// read, then the lookup).
uint32_t sitesOf(uint8_t opcode) {
    switch (opcode) {
    case OP_getproperty:
    case OP_setproperty:
    case OP_initproperty:
    case OP_callproperty:
    case OP_callpropvoid:
    case OP_constructprop:
    case OP_coerce:
    case OP_findproperty:
    case OP_findpropstrict: return 1;
    case OP_getlex: return 2;
    default: return 0;
    }
}

// The operands of an object operation (see PredecodedInstruction), for
// those whose count the instruction tells: a named access with a site has a
// constant name, so no run-time name parts on the stack.
uint32_t objectOperands(const PredecodedInstruction& e) {
    const DecodedInstruction& i = e.ins;
    bool constantName = e.site != InterpretedCode::kNoSite;
    // Counts are computed in 64 bits so that adding to a 32-bit operand cannot wrap to a small
    // number: an operand of 4294967295 plus 2 stays large and ends as kAllOperands.
    uint64_t all = PredecodedInstruction::kAllOperands;
    uint64_t n = all;
    switch (i.opcode) {
    case OP_getproperty: n = constantName ? 1 : all; break;
    case OP_setproperty:
    case OP_initproperty: n = constantName ? 2 : all; break;
    case OP_callproperty:
    case OP_callpropvoid:
    case OP_constructprop: n = constantName ? uint64_t(i.operand2) + 1 : all; break;
    case OP_findproperty:
    case OP_findpropstrict:
    case OP_getlex: n = constantName ? 0 : all; break;
    case OP_getslot: n = 1; break;
    case OP_setslot: n = 2; break;
    case OP_getglobalslot: n = 0; break;
    case OP_setglobalslot: n = 1; break;
    case OP_call: n = uint64_t(i.operand1) + 2; break;
    case OP_construct:
    case OP_constructsuper:
    case OP_applytype:
    // Besides the arguments, the first three take the object they work on; newarray takes its
    // elements alone. With an operand of 3 that is 4 words against 3.
    case OP_newarray: n = uint64_t(i.operand1) + (i.opcode == OP_newarray ? 0 : 1); break;
    case OP_callmethod:
    case OP_callstatic: n = uint64_t(i.operand2) + 1; break;
    case OP_newobject: n = 2 * uint64_t(i.operand1); break;
    case OP_newfunction:
    case OP_newactivation:
    case OP_newcatch:
    case OP_finddef: n = 0; break;
    case OP_newclass: n = 1; break;
    default: break;
    }
    // 65534 is the largest count kept. Anything from 65535 up becomes kAllOperands, which makes
    // the loop treat the whole stack as operands: slower, but no operand is missed.
    return uint32_t(n < all ? n : all);
}

// Whether the decoded entries of a whole body are only a return, with the
// receiver pushed as a scope first or not.
bool onlyReturns(const std::vector<PredecodedInstruction>& entries, uint32_t length) {
    auto opcodes = [&](std::initializer_list<uint8_t> list) {
        // The size test comes first and the lists are not empty, so back() is never called on an
        // empty vector.
        if (entries.size() != list.size() || entries.back().next != length)
            return false;
        size_t i = 0;
        for (uint8_t op : list)
            if (entries[i++].ins.opcode != op)
                return false;
        return true;
    };
    return opcodes({OP_returnvoid}) || opcodes({OP_getlocal0, OP_pushscope, OP_returnvoid});
}

// The stores of a constructor of the form fieldStores() describes, or
// none (0).
uint32_t fieldStoresOf(const std::vector<PredecodedInstruction>& entries, uint32_t length,
                       InterpretedCode::FieldStore* stores) {
    if (entries.empty() || entries.back().next != length)
        return 0;
    size_t i = 0;
    auto is = [&](uint8_t op) { return i < entries.size() && entries[i].ins.opcode == op; };
    if (is(OP_getlocal0) && i + 1 < entries.size() && entries[i + 1].ins.opcode == OP_pushscope)
        i += 2;
    if (!is(OP_getlocal0))
        return 0;
    ++i;
    if (!is(OP_constructsuper) || entries[i].ins.operand1 != 0)
        return 0;
    ++i;
    uint32_t count = 0;
    // Each round consumes three entries. A ninth store, or any triple of another form, rejects the
    // whole constructor instead of keeping a prefix, because a caller that skips the frame must
    // perform every store. Entries already written to stores are then ignored, since the count
    // returned is 0.
    while (is(OP_getlocal0)) {
        if (count == InterpretedCode::kMaxFieldStores || i + 2 >= entries.size())
            return 0;
        const DecodedInstruction& get = entries[i + 1].ins;
        // getlocal2 gives register 2 and getlocal gives its operand; any other opcode gives 0,
        // which the test below refuses along with the receiver's own register. Whether the
        // register holds a passed argument is not known here, so storeFieldsWithoutFrame compares
        // it with the number passed.
        uint32_t reg = get.opcode == OP_getlocal ? get.operand1
                       : get.opcode >= OP_getlocal1 && get.opcode <= OP_getlocal3 ? uint32_t(get.opcode - OP_getlocal0)
                                                                                : 0;
        const PredecodedInstruction& set = entries[i + 2];
        if (reg == 0 || set.ins.opcode != OP_setproperty || set.site == InterpretedCode::kNoSite)
            return 0;
        stores[count++] = {set.site, reg};
        i += 3;
    }
    return is(OP_returnvoid) && i + 1 == entries.size() ? count : 0;
}

}  // namespace

InterpretedCode* InterpretedCode::create(GC* gc, AbcPool* pool, const uint8_t* codeStart, const uint8_t* codeEnd,
                                         Traits* initializedTraits) {
    uint32_t length = uint32_t(codeEnd - codeStart);
    std::vector<PredecodedInstruction> entries;
    // Offsets start at the undecoded entry (the last one, made below).
    constexpr uint32_t kUndecoded = UINT32_MAX;
    // One element more than the code has bytes, so that the offset just past the end can be
    // fetched too and gives the undecoded entry.
    std::vector<uint32_t> index(size_t(length) + 1, kUndecoded);
    uint32_t sites = 0;
    uint32_t strings = 0;
    uint32_t names = pool ? pool->multinameCount() : 0;
    const uint8_t* pc = codeStart;
    while (pc < codeEnd) {
        PredecodedInstruction e;
        const uint8_t* next = decodeInstruction(pc, codeEnd, e.ins);
        if (!next)
            break;  // the rest is left to the loop, which reports it when reached
        e.next = uint32_t(next - codeStart);
        e.site = kNoSite;
        e.handler = interp::kDecodedHandlerIndex[e.ins.opcode];
        // The bound on the name index keeps at() within the pool's multinames; without a pool the
        // bound is 0 and no name gets a site. A getlex reserves two neighbouring sites but records
        // the first: if that is 4, the loop reads through site 4 and finds through site 5.
        if (uint32_t n = sitesOf(e.ins.opcode); n && e.ins.operand1 < names) {
            const Multiname& m = pool->precomputedMultinames()->at(e.ins.operand1);
            if (!m.isRuntimeName() && !m.isRuntimeNamespace()) {
                e.site = sites;
                sites += n;
            }
        }
        if (e.ins.opcode == OP_pushstring)
            e.site = strings++;
        // This has to follow the choice of site, because objectOperands takes the presence of a
        // site as proof that the name is constant.
        e.operands = uint16_t(objectOperands(e));
        index[size_t(pc - codeStart)] = uint32_t(entries.size());
        entries.push_back(e);
        // A lookupswitch's case offsets follow its operands: the walk goes
        // on after them.
        if (e.ins.opcode == OP_lookupswitch) {
            // The table holds one offset more than the operand says, three bytes each: an operand
            // of 2 means 3 offsets, or 9 bytes. If fewer bytes remain, the walk stops with pc
            // still at the switch, so the whole-body tests below see that the end was not reached.
            size_t table = checkedSizeMultiply(size_t(e.ins.operand2) + 1, 3);
            if (size_t(codeEnd - next) < table)
                break;
            next += table;
            entries.back().next = uint32_t(next - codeStart);
        }
        pc = next;
    }
    bool returnsAtOnce = pc == codeEnd && onlyReturns(entries, length);
    FieldStore stores[kMaxFieldStores];
    uint32_t storeCount = pc == codeEnd && initializedTraits ? fieldStoresOf(entries, length, stores) : 0;
    PredecodedInstruction undecoded{};
    undecoded.site = kNoSite;
    undecoded.handler = interp::kUndecodedHandler;
    undecoded.operands = PredecodedInstruction::kAllOperands;
    // The undecoded entry is appended right after this loop, so the current size is the position
    // it will have. Being last, it also catches the loop when it steps from the final decoded
    // entry to the next one.
    for (uint32_t& i : index)
        if (i == kUndecoded)
            i = uint32_t(entries.size());
    entries.push_back(undecoded);

    auto* code = new (gc, AllocZeroed | AllocWithPointers) InterpretedCode();
    code->codeStart_ = codeStart;
    code->length_ = length;
    code->initializedTraits_ = initializedTraits;
    code->names_ = pool ? pool->precomputedMultinames() : nullptr;
    code->returnsAtOnce_ = returnsAtOnce;
    // The undecoded entry is already counted, so a size of 3 guarantees two decoded instructions.
    // The last test demands code after pushscope, as a frame may start at the third entry.
    code->pushesReceiverFirst_ = entries.size() >= 3 && entries[0].ins.opcode == OP_getlocal0 &&
                                 entries[1].ins.opcode == OP_pushscope && entries[1].next < length;
    code->fieldStoreCount_ = storeCount;
    std::copy(stores, stores + storeCount, code->fieldStores_);
    code->index_ = static_cast<uint32_t*>(std::malloc(checkedSizeMultiply(index.size(), sizeof(uint32_t))));
    code->entries_ = static_cast<PredecodedInstruction*>(
        std::malloc(checkedSizeMultiply(entries.size(), sizeof(PredecodedInstruction))));
    // At least one element is requested, so a null result here can only mean that the allocation
    // failed.
    code->strings_ = static_cast<String**>(std::calloc(strings ? strings : 1, sizeof(String*)));
    if (!code->index_ || !code->entries_ || !code->strings_)
        throw std::bad_alloc();
    std::copy(index.begin(), index.end(), code->index_);
    std::copy(entries.begin(), entries.end(), code->entries_);
    // The sites live in collected memory, zeroed so that they start out empty, and are attached
    // through the member's barrier. Code without sites leaves the member null, and none of its
    // entries then carries a site index.
    if (sites)
        code->sites_.set(code, gc->alloc(checkedSizeMultiply(sites, sizeof(CompiledSite)),
                                         AllocZeroed | AllocWithPointers));
    return code;
}

// Frees just the malloc'd arrays; the site table belongs to the collector and the strings and
// names to the pool.
InterpretedCode::~InterpretedCode() {
    std::free(index_);
    std::free(entries_);
    std::free(strings_);
}

String* InterpretedCode::makeConstantString(uint32_t index, AbcPool* pool, uint32_t poolIndex) {
    String* s = pool->stringAt(poolIndex);
    strings_[index] = s;
    return s;
}

// With more parameters than the array holds, nothing is recorded and hasParameterChecks() stays
// false, so interpretedEntry tests each argument against its declared type instead. checks[0]
// belongs to parameter 1. A count of 0 leaves the method marked untyped, which lets the entry skip
// the argument loop.
void InterpretedCode::setParameterChecks(const ValueCheck* checks, uint32_t count) {
    if (count > kMaxCheckedParameters)
        return;
    bool untyped = true;
    for (uint32_t i = 0; i < count; ++i) {
        parameterChecks_[i] = checks[i];
        untyped = untyped && checks[i] == ValueCheck::Any;
    }
    parametersUntyped_ = untyped;
    hasParameterChecks_ = true;
}

}  // namespace tuvo
