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
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/abc/AbcFile.h"

using namespace tuvo::abc;

namespace {

std::string identifier(const std::string& s) {
    std::string out;
    for (char c : s)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '_') ? c : '_';
    return out;
}

const std::string& str(const AbcFile& f, uint32_t i) {
    static const std::string empty;
    return i < f.strings.size() ? f.strings[i] : empty;
}

std::string multinameName(const AbcFile& f, uint32_t i) {
    return i < f.multinames.size() ? str(f, f.multinames[i].name) : std::string();
}

struct NativeMethod {
    uint32_t index;
    std::string symbol;
};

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
    if (!readWholeFile(input, bytes)) {
        std::fprintf(stderr, "nativegen: error: cannot read %s\n", input.c_str());
        return 1;
    }
    AbcFile f;
    try {
        f = readAbc(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nativegen: error: %s: %s\n", input.c_str(), e.what());
        return 1;
    }

    // Native methods by owner.
    std::map<uint32_t, std::string> symbols;
    auto visit = [&](const std::string& owner, const std::vector<Trait>& traits) {
        for (const Trait& t : traits) {
            if (t.kind != TK_Method && t.kind != TK_Getter && t.kind != TK_Setter)
                continue;
            if (t.index >= f.methods.size() || !(f.methods[t.index].flags & 0x20))
                continue;
            std::string prefix = t.kind == TK_Getter ? "get_" : t.kind == TK_Setter ? "set_" : "";
            symbols[t.index] = "native_" + identifier(owner) + "_" + prefix + identifier(multinameName(f, t.name));
        }
    };
    std::vector<std::pair<uint32_t, std::string>> nativeClasses;
    for (size_t c = 0; c < f.instances.size(); ++c) {
        std::string cname = multinameName(f, f.instances[c].name);
        visit(cname, f.instances[c].traits);
        visit(cname, f.classes[c].traits);
    }
    for (const ScriptInfo& s : f.scripts) {
        visit("global", s.traits);
        for (const Trait& t : s.traits) {
            if (t.kind != TK_Class)
                continue;
            for (uint32_t md : t.metadata) {
                if (md >= f.metadata.size() || str(f, f.metadata[md].name) != "native")
                    continue;
                const Metadata& m = f.metadata[md];
                for (size_t k = 0; k < m.keys.size(); ++k)
                    if (str(f, m.keys[k]) == "cls")
                        nativeClasses.push_back({t.index, identifier(str(f, m.values[k]))});
            }
        }
    }
    // Every native method must have an owner that names it.
    for (size_t i = 0; i < f.methods.size(); ++i)
        if ((f.methods[i].flags & 0x20) && !symbols.count(uint32_t(i)))
            symbols[uint32_t(i)] = "native_method_" + std::to_string(i);

    FILE* out = std::fopen(output.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "nativegen: error: cannot write %s\n", output.c_str());
        return 1;
    }
    std::fprintf(out, "// Generated by nativegen from %s: do not edit.\n", input.c_str());
    std::fputs("#include <cstdint>\n\n#include \"vm/exec/CompiledBlock.h\"\n#include \"vm/exec/ExecCore.h\"\n"
               "#include \"vm/exec/InstructionRoutines.h\"\n#include \"vm/exec/MethodEnv.h\"\n\n"
               "namespace tuvo {\n\n",
               out);
    std::set<std::string> declared;
    for (auto& [index, symbol] : symbols)
        if (declared.insert(symbol).second)
            std::fprintf(out, "ScriptValue %s(MethodEnv*, int32_t, ScriptValue*) __attribute__((weak));\n",
                         symbol.c_str());
    for (auto& [index, cls] : nativeClasses)
        if (declared.insert("nativeClass_" + cls).second)
            std::fprintf(out, "void nativeClass_%s(NativeClassEntry&) __attribute__((weak));\n", cls.c_str());
    std::fputs("ScriptValue nativeNotImplemented(MethodEnv*, int32_t, ScriptValue*);\n", out);
    std::fprintf(out, "extern const int %sNatives;\n\nnamespace {\n\n", name.c_str());
    std::fprintf(out, "const uint8_t kBytes[%zu] = {", bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(out, "%s%u,", i % 24 ? "" : "\n    ", unsigned(static_cast<uint8_t>(bytes[i])));
    std::fputs("\n};\n\n}  // namespace\n\n", out);
    std::fprintf(out, "BuiltinBlock %s() {\n", name.c_str());
    std::fprintf(out, "    static uintptr_t methodTable[%zu] = {};\n", f.methods.size() ? f.methods.size() : 1);
    std::fprintf(out, "    static NativeMethodEntry methods[%zu];\n", symbols.size() + 1);
    std::fprintf(out, "    static NativeClassEntry classes[%zu];\n", nativeClasses.size() + 1);
    std::fputs("    static aotInfoRecord record;\n    static bool made = false;\n    if (!made) {\n", out);
    std::fprintf(out, "        const int* volatile natives = &%sNatives;\n        (void)natives;\n", name.c_str());
    std::fputs("        record.abcBytes = kBytes;\n        record.abcLength = sizeof kBytes;\n", out);
    std::fputs("        record.methodTable = methodTable;\n", out);
    std::fprintf(out, "        record.methodCount = %zu;\n", f.methods.size());
    std::fputs("        auto thunk = reinterpret_cast<uintptr_t>(&invokeNativeGeneric);\n", out);
    size_t k = 0;
    for (auto& [index, symbol] : symbols)
        std::fprintf(out,
                     "        methods[%zu] = {reinterpret_cast<uintptr_t>(%s ? &%s : &nativeNotImplemented), 0, "
                     "thunk, %u, 0};\n",
                     k++, symbol.c_str(), symbol.c_str(), index);
    std::fprintf(out, "        methods[%zu] = {0, 0, 0, -1, 0};\n", k);
    k = 0;
    for (auto& [index, cls] : nativeClasses) {
        std::fprintf(out, "        classes[%zu] = {0, %u, 0, 0, 0, 0, 0, 0, 0, 0};\n", k, index);
        std::fprintf(out, "        if (nativeClass_%s)\n            nativeClass_%s(classes[%zu]);\n", cls.c_str(),
                     cls.c_str(), k);
        ++k;
    }
    std::fprintf(out, "        classes[%zu] = {0, -1, 0, 0, 0, 0, 0, 0, 0, 0};\n", k);
    std::fputs("        made = true;\n    }\n", out);
    std::fprintf(out, "    return BuiltinBlock{&record, methods, classes, %zuu, %zuu};\n}\n\n", f.methods.size(),
                 f.instances.size());
    std::fputs("}  // namespace tuvo\n", out);
    std::fclose(out);
    return 0;
}
