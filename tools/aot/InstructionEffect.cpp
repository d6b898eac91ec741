#include "tools/aot/InstructionEffect.h"

namespace tuvo::aot {

using namespace tuvo::abc;

int runtimeParts(const AbcFile& f, uint32_t index) {
    if (index >= f.multinames.size())
        return 0;
    switch (f.multinames[index].kind) {
    case MN_RTQName:
    case MN_RTQNameA:
    case MN_MultinameL:
    case MN_MultinameLA: return 1;
    case MN_RTQNameL:
    case MN_RTQNameLA: return 2;
    default: return 0;
    }
}

Effect effectOf(const AbcFile& f, const DecodedInstruction& ins) {
    Effect e;
    auto rt = [&](uint32_t mn) { return runtimeParts(f, mn); };
    uint32_t a1 = ins.operand1, a2 = ins.operand2;
    switch (ins.opcode) {
    case OP_nop: case OP_label: case OP_bkpt: case OP_timestamp: case OP_coerce_a: case OP_debug:
    case OP_bkptline: case OP_debugline: case OP_debugfile: case OP_kill: case OP_inclocal: case OP_declocal:
    case OP_inclocal_i: case OP_declocal_i: case OP_dxns:
        break;
    case OP_pushnull: case OP_pushundefined: case OP_pushtrue: case OP_pushfalse: case OP_pushnan:
    case OP_pushbyte: case OP_pushshort: case OP_pushint: case OP_pushuint: case OP_pushdouble:
    case OP_pushfloat: case OP_pushstring: case OP_pushnamespace: case OP_getlocal: case OP_getlocal0:
    case OP_getlocal1: case OP_getlocal2: case OP_getlocal3: case OP_getscopeobject: case OP_getouterscope:
    case OP_getglobalscope: case OP_getglobalslot: case OP_newactivation: case OP_newfunction: case OP_finddef:
    case OP_newcatch: case OP_hasnext2:
        e.pushes = 1;
        break;
    case OP_getlex:
        if (rt(a1))
            e.supported = false;
        e.pushes = 1;
        break;
    case OP_dup: e.pops = 1; e.pushes = 2; break;
    case OP_swap: e.pops = 2; e.pushes = 2; break;
    case OP_pop: case OP_setlocal: case OP_setlocal0: case OP_setlocal1: case OP_setlocal2: case OP_setlocal3:
    case OP_iftrue: case OP_iffalse: case OP_lookupswitch: case OP_dxnslate: case OP_setglobalslot:
        e.pops = 1;
        break;
    case OP_pushscope: case OP_pushwith: e.pops = 1; e.scope = 1; break;
    case OP_popscope: e.scope = -1; break;
    case OP_jump: e.ends = true; break;
    case OP_ifeq: case OP_ifne: case OP_ifstricteq: case OP_ifstrictne: case OP_iflt: case OP_ifle:
    case OP_ifgt: case OP_ifge: case OP_ifnlt: case OP_ifnle: case OP_ifngt: case OP_ifnge:
    case OP_si8: case OP_si16: case OP_si32: case OP_sf32: case OP_sf64: case OP_setslot:
        e.pops = 2;
        break;
    case OP_hasnext: case OP_nextname: case OP_nextvalue:
    case OP_add: case OP_subtract: case OP_multiply: case OP_divide: case OP_modulo: case OP_lshift:
    case OP_rshift: case OP_urshift: case OP_bitand: case OP_bitor: case OP_bitxor: case OP_equals:
    case OP_strictequals: case OP_lessthan: case OP_lessequals: case OP_greaterthan: case OP_greaterequals:
    case OP_instanceof: case OP_istypelate: case OP_astypelate: case OP_in: case OP_add_i: case OP_subtract_i:
    case OP_multiply_i:
        e.pops = 2;
        e.pushes = 1;
        break;
    case OP_throw: e.pops = 1; e.ends = true; break;
    case OP_returnvoid: e.ends = true; break;
    case OP_returnvalue: e.pops = 1; e.ends = true; break;
    case OP_negate: case OP_increment: case OP_decrement: case OP_increment_i: case OP_decrement_i:
    case OP_negate_i: case OP_bitnot: case OP_not: case OP_typeof: case OP_convert_s: case OP_convert_i:
    case OP_convert_u: case OP_convert_d: case OP_convert_b: case OP_convert_o: case OP_convert_f:
    case OP_coerce_b: case OP_coerce_i: case OP_coerce_d: case OP_coerce_s: case OP_coerce_u: case OP_coerce_o:
    case OP_coerce: case OP_astype: case OP_istype: case OP_unplus: case OP_esc_xelem: case OP_esc_xattr:
    case OP_checkfilter: case OP_sxi1: case OP_sxi8: case OP_sxi16: case OP_li8: case OP_li16: case OP_li32:
    case OP_lf32: case OP_lf64: case OP_getslot: case OP_newclass:
        e.pops = 1;
        e.pushes = 1;
        break;
    case OP_getproperty: case OP_deleteproperty: case OP_getdescendants: case OP_getsuper:
        e.pops = 1 + rt(a1);
        e.pushes = 1;
        break;
    case OP_setproperty: case OP_initproperty: case OP_setsuper: e.pops = 2 + rt(a1); break;
    case OP_findproperty: case OP_findpropstrict: e.pops = rt(a1); e.pushes = 1; break;
    case OP_call: e.pops = int(a1) + 2; e.pushes = 1; break;
    case OP_construct: case OP_applytype: e.pops = int(a1) + 1; e.pushes = 1; break;
    case OP_constructsuper: e.pops = int(a1) + 1; break;
    case OP_callmethod: case OP_callstatic: e.pops = int(a2) + 1; e.pushes = 1; break;
    case OP_callproperty: case OP_callproplex: case OP_callsuper: case OP_constructprop:
        e.pops = int(a2) + 1 + rt(a1);
        e.pushes = 1;
        break;
    case OP_callpropvoid: case OP_callsupervoid: e.pops = int(a2) + 1 + rt(a1); break;
    case OP_newobject: e.pops = 2 * int(a1); e.pushes = 1; break;
    case OP_newarray: e.pops = int(a1); e.pushes = 1; break;
    default: e.supported = false; break;
    }
    return e;
}

std::vector<int32_t> switchOffsets(const std::vector<uint8_t>& code, uint32_t offset, uint32_t caseCount) {
    const uint8_t* p = code.data() + offset + 1 + 3;
    readVarU30(p);
    std::vector<int32_t> out;
    for (uint32_t i = 0; i <= caseCount; ++i, p += 3) {
        uint32_t raw = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        out.push_back(int32_t(raw << 8) >> 8);
    }
    return out;
}

}  // namespace tuvo::aot
