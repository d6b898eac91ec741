// nativegen: the native tables of a library block.
//
//   nativegen --name NAME [--namespace NS] -o out.cpp block.abc
//   nativegen --version
//
// Writes C++ that embeds the block's bytes and defines
//   tuvo::BuiltinBlock NAME();
// returning the block's compiled-block record (an all-zero method table:
// every script method runs interpreted until compiled code replaces it)
// with its native method and native class tables.
//
// Binding by name: the native method m of class C (a method, getter or
// setter; instance or static) is bound to the function
//   tuvo::ScriptValue native_C_m(tuvo::MethodEnv*, int32_t, tuvo::ScriptValue*)
// (getters native_C_get_m, setters native_C_set_m; package functions
// native_global_m; "$" and "." in names become "_"), and a class whose
// metadata reads [native(cls="K", ...)] to
//   void nativeClass_K(tuvo::NativeClassEntry&)
// which fills in its creation function and sizes. Both are referenced
// weakly: a native the runtime does not define yet is bound to a handler
// that raises Error 1001 (not implemented), a missing class function leaves
// the class a plain script class. The native library grows without the
// generator knowing it. The library that defines them also defines
//   extern const int NAMENatives;
// which the block refers to, so that the linker takes the definitions in.
//
// Each native without rest or `arguments` also gets typed entries, one per
// argument count from its required to its declared count: functions with
// the compiled-code calling convention (the arguments in their native
// representations) that box the arguments and call the handler without the
// generic thunk's conversions. Natives whose parameters begin alike share
// them. Compiled call sites that know the arguments' types call them.
#include <cstdio>
#include <cstring>

#include "tools/nativegen/BlockToolInput.h"

int main(int argc, char** argv) {
    using namespace tuvo::nativegen;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("nativegen (Tuvo) %s\n", TUVO_VERSION);
        return 0;
    }
    BlockToolInput in;
    if (!readBlockToolInput(argc, argv, "nativegen", "nativegen --name NAME -o out.cpp block.abc", {}, in))
        return 1;
    FILE* out = openToolOutput(in.output, "nativegen");
    if (!out)
        return 1;
    BlockSource block = in.source();
    writeBlockPrologue(out, block);
    writeBlockFunction(out, block);
    std::fclose(out);
    return 0;
}
