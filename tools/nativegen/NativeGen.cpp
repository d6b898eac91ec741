// nativegen: the native tables of a library block.
//
//   nativegen --name NAME [--namespace NS] -o out.cpp block.abc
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
#include <cstdio>
#include <string>

#include "tools/abc/AbcFile.h"
#include "tools/nativegen/NativeTables.h"

using namespace tuvo::abc;

namespace {

int usage() {
    std::fputs("usage: nativegen --name NAME -o out.cpp block.abc\n", stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string name, output, input;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--name" || a == "-o") && i + 1 < argc)
            (a == "-o" ? output : name) = argv[++i];
        else if (a == "--help" || a == "-h")
            return usage();
        else
            input = a;
    }
    if (name.empty() || output.empty() || input.empty())
        return usage();
    std::string bytes;
    AbcFile f;
    if (!readAbcFile(input, "nativegen", bytes, f))
        return 1;
    FILE* out = std::fopen(output.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "nativegen: error: cannot write %s\n", output.c_str());
        return 1;
    }
    tuvo::nativegen::BlockSource block;
    block.name = name;
    block.input = input;
    block.bytes = &bytes;
    block.file = &f;
    tuvo::nativegen::writeBlockPrologue(out, block);
    tuvo::nativegen::writeBlockFunction(out, block);
    std::fclose(out);
    return 0;
}
