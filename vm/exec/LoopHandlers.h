// The handlers of the interpreter's dispatch loop, numbered: which opcodes
// the loop runs itself, and the position of each one's handler in the
// loop's table. The decoded code (InterpretedCode) keeps each instruction's
// handler number, so that the loop jumps through one table load.
#pragma once

#include <array>
#include <cstdint>

#include "bytecode/OpcodeTable.h"

namespace tuvo::interp {

// The opcodes the dispatch loop runs itself (each has the label
// OP_x_handler in the loop); the others go to the general handlers.
#define TUVO_LOOP_OPCODES(X)                                                                                           \
    X(OP_nop)                                                                                                          \
    X(OP_label) X(OP_bkpt) X(OP_timestamp) X(OP_coerce_a) X(OP_debug) X(OP_bkptline) X(OP_pushnull)                    \
        X(OP_pushundefined) X(OP_pushtrue) X(OP_pushfalse) X(OP_pushnan) X(OP_pushbyte) X(OP_pushshort) X(OP_pushint)  \
            X(OP_pushuint) X(OP_pushdouble) X(OP_pushfloat) X(OP_pushstring) X(OP_pushnamespace) X(OP_pop) X(OP_dup)   \
                X(OP_swap) X(OP_getlocal) X(OP_setlocal) X(OP_getlocal0) X(OP_getlocal1) X(OP_getlocal2)               \
                    X(OP_getlocal3) X(OP_setlocal0) X(OP_setlocal1) X(OP_setlocal2) X(OP_setlocal3) X(OP_kill)         \
                        X(OP_add) X(OP_subtract) X(OP_multiply) X(OP_divide) X(OP_modulo) X(OP_negate) X(OP_increment) \
                            X(OP_decrement) X(OP_inclocal) X(OP_declocal) X(OP_convert_d) X(OP_coerce_d) X(OP_coerce)  \
                                X(OP_convert_s) X(OP_coerce_s) X(OP_convert_i) X(OP_coerce_i) X(OP_convert_u)          \
                                    X(OP_coerce_u) X(OP_getproperty) X(OP_setproperty) X(OP_pushscope) X(OP_pushwith)  \
                                        X(OP_popscope) X(OP_getscopeobject) X(OP_getouterscope) X(OP_getglobalscope)   \
                                            X(OP_jump) X(OP_iftrue) X(OP_iffalse) X(OP_ifeq) X(OP_ifne)                \
                                                X(OP_ifstricteq) X(OP_ifstrictne) X(OP_iflt) X(OP_ifle) X(OP_ifgt)     \
                                                    X(OP_ifge) X(OP_ifnlt) X(OP_ifnle) X(OP_ifngt) X(OP_ifnge)         \
                                                        X(OP_lookupswitch) X(OP_hasnext) X(OP_nextname)                \
                                                            X(OP_nextvalue) X(OP_hasnext2) X(OP_throw) X(OP_dxns)      \
                                                                X(OP_dxnslate) X(OP_debugline) X(OP_debugfile)         \
                                                                    X(OP_returnvoid) X(OP_returnvalue)                 \
                                                                        X(OP_findproperty) X(OP_findpropstrict)        \
                                                                            X(OP_getlex) X(OP_callproperty)            \
                                                                                X(OP_callpropvoid) X(OP_constructprop)

// The opcodes that name properties, call, construct and make objects
// (executeObjectOp): those the loop does not run itself go there directly,
// past the value operations, and the loop's own send what their inline
// caches do not serve there too.
#define TUVO_OBJECT_OPCODES(X) X(OP_getproperty) X(OP_setproperty) X(OP_initproperty) X(OP_deleteproperty) \
    X(OP_getdescendants) X(OP_getsuper) X(OP_setsuper) X(OP_getslot) X(OP_setslot) X(OP_getglobalslot) \
    X(OP_setglobalslot) X(OP_findproperty) X(OP_findpropstrict) X(OP_getlex) X(OP_finddef) X(OP_call) \
    X(OP_construct) X(OP_callmethod) X(OP_callstatic) X(OP_callsuper) X(OP_callsupervoid) X(OP_callproperty) \
    X(OP_callproplex) X(OP_callpropvoid) X(OP_constructprop) X(OP_constructsuper) X(OP_applytype) \
    X(OP_newobject) X(OP_newarray) X(OP_newactivation) X(OP_newfunction) X(OP_newclass) X(OP_newcatch)

// Handler 0: the general handlers.
constexpr uint8_t kGeneralHandler = 0;

// Per opcode: its handler's number.
constexpr std::array<uint8_t, 256> makeLoopHandlerIndex() {
    std::array<uint8_t, 256> index{};
    uint8_t n = kGeneralHandler;
#define TUVO_HANDLER_INDEX(op) index[op] = ++n;
    TUVO_LOOP_OPCODES(TUVO_HANDLER_INDEX)
#undef TUVO_HANDLER_INDEX
    return index;
}
constexpr std::array<uint8_t, 256> kLoopHandlerIndex = makeLoopHandlerIndex();

// The handler of an offset the decoding did not reach as an instruction
// start: the loop decodes the bytes there itself. It follows the last
// opcode's handler.
constexpr uint8_t kUndecodedHandler = [] {
    uint8_t last = 0;
    for (uint8_t h : kLoopHandlerIndex)
        last = h > last ? h : last;
    return uint8_t(last + 1);
}();

// The handler of the object operations that the loop does not run itself;
// it follows the undecoded offsets' handler.
constexpr uint8_t kObjectOpHandler = kUndecodedHandler + 1;

// Per opcode: the handler the decoded code keeps (the loop's own, the
// object operations', or the general one).
constexpr std::array<uint8_t, 256> makeDecodedHandlerIndex() {
    std::array<uint8_t, 256> index = kLoopHandlerIndex;
#define TUVO_OBJECT_HANDLER_INDEX(op) \
    if (index[op] == kGeneralHandler) \
        index[op] = kObjectOpHandler;
    TUVO_OBJECT_OPCODES(TUVO_OBJECT_HANDLER_INDEX)
#undef TUVO_OBJECT_HANDLER_INDEX
    return index;
}
constexpr std::array<uint8_t, 256> kDecodedHandlerIndex = makeDecodedHandlerIndex();

}  // namespace tuvo::interp
