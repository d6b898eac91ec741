#include "tools/nativegen/NativeTables.h"

#include <cctype>
#include <map>
#include <set>
#include <vector>

#include "tools/aot/MethodTranslator.h"

namespace tuvo::nativegen {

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

struct Natives {
    std::map<uint32_t, std::string> symbols;  // method index -> handler name
    std::vector<std::pair<uint32_t, std::string>> classes;
};

Natives collectNatives(const AbcFile& f) {
    Natives n;
    auto visit = [&](const std::string& owner, const std::vector<Trait>& traits) {
        for (const Trait& t : traits) {
            if (t.kind != TK_Method && t.kind != TK_Getter && t.kind != TK_Setter)
                continue;
            if (t.index >= f.methods.size() || !(f.methods[t.index].flags & 0x20))
                continue;
            std::string prefix = t.kind == TK_Getter ? "get_" : t.kind == TK_Setter ? "set_" : "";
            n.symbols[t.index] = "native_" + identifier(owner) + "_" + prefix + identifier(multinameName(f, t.name));
        }
    };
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
                        n.classes.push_back({t.index, identifier(str(f, m.values[k]))});
            }
        }
    }
    // Every native method must have an owner that names it.
    for (size_t i = 0; i < f.methods.size(); ++i)
        if ((f.methods[i].flags & 0x20) && !n.symbols.count(uint32_t(i)))
            n.symbols[uint32_t(i)] = "native_method_" + std::to_string(i);
    return n;
}

// The typed entries of the natives: for each native without rest or
// `arguments` and with at most kTypedEntryParameters parameters, one entry
// per argument count from its required count to its declared count; the
// entries for a list of argument kinds and a declared count are shared.
struct TypedEntries {
    std::set<std::pair<std::string, size_t>> entries;
    std::map<uint32_t, std::vector<std::string>> byMethod;  // method index -> entry names, by argument count
};

TypedEntries collectTypedEntries(const AbcFile& f, const Natives& n) {
    TypedEntries t;
    for (auto& [index, symbol] : n.symbols) {
        aot::SignatureShape shape = aot::shapeOf(f, index);
        size_t params = shape.params.size();
        if (shape.extra || params > aot::kTypedEntryParameters)
            continue;
        size_t optional = std::min(f.methods[index].options.size(), params);
        std::vector<std::string>& names = t.byMethod[index];
        for (size_t passed = params - optional; passed <= params; ++passed) {
            std::string kinds = shape.params.substr(0, passed);
            t.entries.insert({kinds, params});
            names.push_back(aot::nativeEntryName(kinds, params));
        }
    }
    return t;
}

void writeTypedEntries(FILE* out, const TypedEntries& t) {
    if (t.entries.empty())
        return;
    std::fputs("namespace {\n\n", out);
    for (auto& [kinds, params] : t.entries)
        std::fprintf(out, "%s\n", aot::nativeEntrySource(kinds, params).c_str());
    for (auto& [index, names] : t.byMethod) {
        std::fprintf(out, "const uintptr_t typedEntries%u[] = {", index);
        for (size_t i = 0; i < names.size(); ++i)
            std::fprintf(out, "%sreinterpret_cast<uintptr_t>(&%s)", i ? ", " : "", names[i].c_str());
        std::fputs("};\n", out);
    }
    std::fputs("\n}  // namespace\n\n", out);
}

}  // namespace

std::string blockFileName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void writeBlockPrologue(FILE* out, const BlockSource& block) {
    std::fprintf(out, "// Generated from %s: do not edit.\n", blockFileName(block.input).c_str());
    std::fputs("#include <cstdint>\n\n#include \"vm/exec/CompiledBlock.h\"\n#include \"vm/exec/CompiledCode.h\"\n"
               "#include \"vm/exec/ExecCore.h\"\n"
               "#include \"vm/exec/InstructionRoutines.h\"\n#include \"vm/exec/MethodEnv.h\"\n\n"
               "namespace tuvo {\n\n",
               out);
    Natives n = collectNatives(*block.file);
    std::set<std::string> declared;
    for (auto& [index, symbol] : n.symbols)
        if (declared.insert(symbol).second)
            std::fprintf(out, "ScriptValue %s(MethodEnv*, int32_t, ScriptValue*) __attribute__((weak));\n",
                         symbol.c_str());
    for (auto& [index, cls] : n.classes)
        if (declared.insert("nativeClass_" + cls).second)
            std::fprintf(out, "void nativeClass_%s(NativeClassEntry&) __attribute__((weak));\n", cls.c_str());
    if (!n.symbols.empty())
        std::fprintf(out, "extern const int %sNatives;\n", block.name.c_str());
    std::fputs("\n}  // namespace tuvo\n\n", out);
}

void writeBlockFunction(FILE* out, const BlockSource& block) {
    const AbcFile& f = *block.file;
    const std::string& bytes = *block.bytes;
    Natives n = collectNatives(f);
    std::fputs("namespace tuvo {\n\n", out);
    std::fputs(block.declarations.c_str(), out);
    std::fprintf(out, "namespace {\n\nconst uint8_t kBytes_%s[%zu] = {", block.name.c_str(),
                 bytes.size() ? bytes.size() : 1);
    for (size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(out, "%s%u,", i % 24 ? "" : "\n    ", unsigned(static_cast<uint8_t>(bytes[i])));
    std::fputs("\n};\n\n}  // namespace\n\n", out);
    TypedEntries typed = collectTypedEntries(f, n);
    writeTypedEntries(out, typed);
    size_t methodSlots = f.methods.size() ? f.methods.size() : 1;
    std::fprintf(out, "BuiltinBlock %s() {\n", block.name.c_str());
    if (block.methodTable.empty())
        std::fprintf(out, "    static uintptr_t methodTable[%zu] = {};\n", methodSlots);
    std::fprintf(out, "    static NativeMethodEntry methods[%zu];\n", n.symbols.size() + 1);
    std::fprintf(out, "    static NativeClassEntry classes[%zu];\n", n.classes.size() + 1);
    std::fputs("    static aotInfoRecord record;\n    static bool made = false;\n    if (!made) {\n", out);
    if (!n.symbols.empty())
        std::fprintf(out, "        const int* volatile natives = &%sNatives;\n        (void)natives;\n",
                     block.name.c_str());
    for (size_t i = 0; i < block.digest.size() && i < 20; ++i)
        std::fprintf(out, "        record.digest[%zu] = %u;\n", i, unsigned(static_cast<uint8_t>(block.digest[i])));
    std::fprintf(out, "        record.abcBytes = kBytes_%s;\n        record.abcLength = %zu;\n", block.name.c_str(),
                 bytes.size());
    std::fprintf(out, "        record.methodTable = %s;\n",
                 block.methodTable.empty() ? "methodTable" : block.methodTable.c_str());
    if (!block.invokerTable.empty())
        std::fprintf(out, "        record.invokerTable = %s;\n", block.invokerTable.c_str());
    if (!block.activationInitializers.empty())
        std::fprintf(out, "        record.activationInitializers = %s;\n", block.activationInitializers.c_str());
    std::fprintf(out, "        record.methodCount = %zu;\n", f.methods.size());
    std::fputs("        auto thunk = reinterpret_cast<uintptr_t>(&invokeNativeGeneric);\n        (void)thunk;\n",
               out);
    size_t k = 0;
    for (auto& [index, symbol] : n.symbols) {
        // A native the runtime does not define yet keeps to the thunk, which
        // raises its error.
        std::string entries =
            typed.byMethod.count(index) ? symbol + " ? typedEntries" + std::to_string(index) + " : nullptr" : "nullptr";
        std::fprintf(out,
                     "        methods[%zu] = {reinterpret_cast<uintptr_t>(%s ? &%s : &nativeNotImplemented), %s, "
                     "thunk, %u, 0};\n",
                     k++, symbol.c_str(), symbol.c_str(), entries.c_str(), index);
    }
    std::fprintf(out, "        methods[%zu] = {0, 0, 0, -1, 0};\n", k);
    k = 0;
    for (auto& [index, cls] : n.classes) {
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
}

}  // namespace tuvo::nativegen
