// aot: compiles an ABC block ahead of time to C++.
//
//   aot --name NAME -o out.cpp [--parts N] [--builtin] [--interpret] [--verbose] block.abc
//   aot --version
//
// Writes out.cpp with the embedded block, its compiled-block record (digest,
// method table, invoker table), its native method and class tables (as
// nativegen writes them), one invoker per signature shape, and defines
//   tuvo::BuiltinBlock NAME();
// The compiled bodies go to N further files, out_part0.cpp ... (N = 1 by
// default), each script (source file) whole in one of them
// (tools/aot/BlockParts.h): with a part for each script, an edit of one
// file changes that file's part alone. Each part numbers its own sites,
// from a base the block's file gives. A file whose text is already the one
// on disk is left alone, so that the build does not compile it again.
// --builtin compiles
// the builtin block: its public classes are the types their names mean
// (no later block can replace them). Its loops poll for interrupts like
// any other block's, so a script timeout stops a long library call.
// --interpret writes an all-zero method table (every method interpreted).
// A method whose body uses an instruction the translator does not handle
// keeps a zero entry and runs interpreted; --verbose lists them. The
// constructors and class initializers of reserved classes (the free class
// numbers of a library block) keep zero entries too.
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/abc/AbcFile.h"
#include "tools/abc/ReservedClasses.h"
#include "tools/aot/BlockClasses.h"
#include "tools/aot/BlockParts.h"
#include "tools/aot/GeneratedText.h"
#include "tools/aot/MethodTranslator.h"
#include "tools/nativegen/BlockToolInput.h"

using namespace tuvo::abc;
using namespace tuvo::aot;
using namespace tuvo::nativegen;

namespace {

std::string partPath(const std::string& output, int k) {
    std::string base = output;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".cpp") == 0)
        base.resize(base.size() - 4);
    return base + "_part" + std::to_string(k) + ".cpp";
}

// Collects what is written to a FILE* in memory, then writes it to the
// path unless the file there already holds that text (its time stays, and
// the build, which compares times, does nothing for it).
class OutputText {
public:
    explicit OutputText(std::string path) : path_(std::move(path)) { out_ = open_memstream(&data_, &size_); }
    ~OutputText() {
        if (out_)
            std::fclose(out_);
        std::free(data_);
    }
    FILE* file() const { return out_; }
    bool commit() {
        std::fclose(out_);
        out_ = nullptr;
        std::string text(data_ ? data_ : "", size_);
        std::string old;
        if (readWholeFile(path_, old) && old == text)
            return true;
        FILE* out = openToolOutput(path_, "aot");
        if (!out)
            return false;
        bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        return std::fclose(out) == 0 && written;
    }

private:
    std::string path_;
    char* data_ = nullptr;
    size_t size_ = 0;
    FILE* out_ = nullptr;
};

const char* kBodyPrologue =
    "#include <cstdint>\n\n#include \"vm/core/CatchFrame.h\"\n#include \"vm/exec/CompiledCode.h\"\n#include \"vm/exec/CompiledElements.h\"\n#include \"vm/exec/CompiledSites.h\"\n\n";

// The activation-initializer table: for each compiled method whose
// activation has slots, the compiled initializer that gives them their
// declared values when the activation is made (the VM would otherwise
// synthesize one and interpret it). False when no method needs one.
bool writeActivationInitializers(FILE* out, const AbcFile& f, const std::vector<std::string>& bodyName) {
    std::vector<int32_t> entries(f.methods.size(), -1);
    bool any = false;
    for (const MethodBody& body : f.bodies)
        if (body.method < f.methods.size() && (f.methods[body.method].flags & MF_NeedActivation) &&
            !body.traits.empty() && !bodyName[body.method].empty()) {
            entries[body.method] = int32_t(body.method);
            any = true;
        }
    if (!any)
        return false;
    std::fprintf(out, "const ActivationInitializerEntry kActivationInitializers[%zu] = {\n", entries.size());
    for (int32_t e : entries)
        if (e < 0)
            std::fputs("    {-1, 0, 0},\n", out);
        else
            std::fprintf(out, calls("    {%d, 0, reinterpret_cast<uintptr_t>(&aotActivationInitializer)},\n"), e);
    std::fputs("};\n\n", out);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("aot (Tuvo) %s\n", TUVO_VERSION);
        return 0;
    }
    int parts = 1;
    bool builtin = false, interpret = false, verbose = false;
    BlockToolInput in;
    const std::vector<ToolOption> options = {
        {"--parts", true, [&](const std::string& v) { parts = std::max(1, std::atoi(v.c_str())); }},
        {"--builtin", false, [&](const std::string&) { builtin = true; }},
        {"--interpret", false, [&](const std::string&) { interpret = true; }},
        {"--verbose", false, [&](const std::string&) { verbose = true; }},
    };
    if (!readBlockToolInput(argc, argv, "aot",
                            "aot --name NAME -o out.cpp [--parts N] [--builtin] [--interpret] [--verbose] block.abc",
                            options, in))
        return 1;
    const AbcFile& f = in.file;
    const std::string& name = in.name;
    const std::string& output = in.output;
    const std::string& input = in.input;

    // The methods that initialize a class, an instance or a script and
    // must give its slots their declared values first: those with a slot
    // whose value is not zero memory (a constant, a Number's NaN, the
    // undefined of an untyped slot). Slots of the other types start as
    // zeros (0, false, null), which the object already holds.
    auto startsZero = [&](const std::vector<Trait>& traits) {
        for (const Trait& t : traits)
            if (!startsAsZeros(f, t))
                return false;
        return true;
    };
    std::set<uint32_t> initializers;
    for (const InstanceInfo& i : f.instances)
        if (!startsZero(i.traits))
            initializers.insert(i.iinit);
    for (const ClassInfo& c : f.classes)
        if (!startsZero(c.traits))
            initializers.insert(c.cinit);
    for (const ScriptInfo& s : f.scripts)
        if (!startsZero(s.traits))
            initializers.insert(s.init);

    // The constructors and class initializers of the reserved class
    // numbers get no function: nothing runs them but a program that names
    // such a class, which the interpreter serves from the byte code.
    std::set<uint32_t> reserved;
    for (size_t k = 0; k < f.instances.size(); ++k)
        if (isReservedClass(f, f.instances[k])) {
            reserved.insert(f.instances[k].iinit);
            if (k < f.classes.size())
                reserved.insert(f.classes[k].cinit);
        }

    std::string ns = "aot_" + name;
    std::vector<std::string> partText(static_cast<size_t>(parts));
    std::vector<std::string> partDeclarations(static_cast<size_t>(parts));
    const std::vector<uint32_t> partOf = partOfMethods(f, size_t(parts));
    std::vector<uint32_t> partSites(static_cast<size_t>(parts), 0);
    std::vector<std::string> bodyName(f.methods.size());
    std::vector<std::string> invokerName(f.methods.size());
    std::map<std::string, std::string> invokers;  // shape key -> name
    std::string declarations;
    size_t compiled = 0, withBody = 0, reservedBodies = 0;
    BlockClasses classes(f, builtin ? BlockKind::Builtin : BlockKind::Program);
    const std::vector<std::string> labels = methodLabels(f);
    const std::vector<std::string> names = functionNames(f);
    // Bodies that translate to the same text share one function: the empty
    // class initializer and the constructor with nothing to do of every
    // class without members (the player's placeholder classes among them),
    // and any other body repeated word for word.
    // A body is translated under a stand-in for its function's name, so
    // that the texts compare; the function takes the name of the first
    // method it serves, and its comment names every one. Bodies with sites
    // share a function only within a part: the same text means other
    // sites in another part.
    static const std::string kNameStandIn = "\x01function\x01";
    struct Function {
        uint32_t method;
        std::string text;
        std::vector<uint32_t> serves;
    };
    std::vector<Function> functions;
    std::map<std::string, size_t> functionOfText;
    for (const MethodBody& body : f.bodies) {
        if (body.method >= f.methods.size() || (f.methods[body.method].flags & MF_Native))
            continue;
        ++withBody;
        if (interpret)
            continue;
        if (reserved.count(body.method)) {
            ++reservedBodies;
            continue;
        }
        uint32_t part = partOf[body.method];
        uint32_t sitesBefore = partSites[part];
        TranslateOptions options;
        options.initializer = initializers.count(body.method) != 0;
        options.classes = &classes;
        options.siteCount = &partSites[part];
        options.siteBase = "kSiteBases[" + std::to_string(part) + "]";
        std::string text, reason;
        if (!translateMethod(f, body, kNameStandIn, options, text, reason)) {
            partSites[part] = sitesBefore;
            if (verbose)
                std::fprintf(stderr, "aot: %s: method %u (%s) stays interpreted: %s\n", name.c_str(), body.method,
                             labels[body.method].c_str(), reason.c_str());
            continue;
        }
        ++compiled;
        std::string key = partSites[part] == sitesBefore ? text : std::to_string(part) + ":" + text;
        auto [known, added] = functionOfText.insert({std::move(key), functions.size()});
        if (added)
            functions.push_back({body.method, std::move(text), {}});
        Function& fn = functions[known->second];
        fn.serves.push_back(body.method);
        bodyName[body.method] = ns + "::" + names[fn.method];
        SignatureShape shape = shapeOf(f, body.method);
        auto [it, newShape] = invokers.insert({shape.key(), "invoke" + std::to_string(invokers.size())});
        invokerName[body.method] = ns + "::" + it->second;
    }
    for (size_t k = 0; k < functions.size(); ++k) {
        const Function& fn = functions[k];
        const std::string& cppName = names[fn.method];
        SignatureShape shape = shapeOf(f, fn.method);
        std::string declaration =
            std::string(cppType(shape.result)) + " " + cppName + "(" + bodyParameters(shape) + ");\n";
        declarations += declaration;
        size_t part = partOf[fn.method];
        partDeclarations[part] += declaration;
        std::string comment = "// " + labels[fn.method] + "\n";
        if (fn.serves.size() > 1) {
            comment += "// (and " + std::to_string(fn.serves.size() - 1) + " more with this body:)\n";
            for (size_t i = 1; i < fn.serves.size(); ++i)
                comment += "// " + labels[fn.serves[i]] + "\n";
        }
        std::string text = fn.text;
        for (size_t at; (at = text.find(kNameStandIn)) != std::string::npos;)
            text.replace(at, kNameStandIn.size(), cppName);
        partText[part] += comment + text + "\n";
    }

    // A part names only its own functions and the block's site table,
    // whose size and bases the block's file holds: nothing in it changes
    // with another part's code. A part without functions is a comment.
    uint32_t siteCount = 0;
    std::vector<uint32_t> siteBases(static_cast<size_t>(parts), 0);
    for (int k = 0; k < parts; ++k) {
        siteBases[size_t(k)] = siteCount;
        siteCount += partSites[size_t(k)];
    }
    for (int k = 0; k < parts; ++k) {
        OutputText part(partPath(output, k));
        FILE* out = part.file();
        std::fprintf(out, "// Generated by aot from %s: do not edit.\n", blockFileName(input).c_str());
        if (!partText[size_t(k)].empty()) {
            std::fputs(kBodyPrologue, out);
            std::fprintf(out, "namespace tuvo::%s {\n\n", ns.c_str());
            std::fputs(wrapLines(partDeclarations[size_t(k)]).c_str(), out);
            std::fputs("extern const uint32_t kSiteCount;\nextern const uint32_t kSiteBases[];\n\n", out);
            std::fputs(wrapLines(partText[size_t(k)]).c_str(), out);
            std::fprintf(out, "}  // namespace tuvo::%s\n", ns.c_str());
        }
        if (!part.commit())
            return 1;
    }

    OutputText blockFile(output);
    FILE* out = blockFile.file();
    BlockSource block = in.source();
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(in.bytes.data()), in.bytes.size(), digest);
    block.digest.assign(reinterpret_cast<const char*>(digest), sizeof digest);
    writeBlockPrologue(out, block);
    std::fputs("#include \"vm/exec/CompiledCode.h\"\n\n", out);
    std::fprintf(out, "namespace tuvo::%s {\n\n", ns.c_str());
    std::fputs(wrapLines(declarations).c_str(), out);
    std::fprintf(out, "\nextern const uint32_t kSiteCount = %u;\n", siteCount);
    std::string bases = "extern const uint32_t kSiteBases[" + std::to_string(parts) + "] = {";
    for (int k = 0; k < parts; ++k)
        bases += (k ? ", " : "") + std::to_string(siteBases[size_t(k)]);
    std::fputs(wrapLines(bases + "};\n\n").c_str(), out);
    for (auto& [key, fn] : invokers) {
        SignatureShape shape;
        shape.result = Kind(key[0]);
        shape.extra = key.back() == '+';
        shape.params = key.substr(1, key.size() - 1 - (shape.extra ? 1 : 0));
        std::fputs(wrapLines(invokerSource(shape, fn)).c_str(), out);
        std::fputs("\n", out);
    }
    size_t slots = f.methods.size() ? f.methods.size() : 1;
    std::fprintf(out, "const uintptr_t kMethodTable[%zu] = {\n", slots);
    for (size_t i = 0; i < slots; ++i)
        std::fprintf(out, "    %s,\n",
                     i < bodyName.size() && !bodyName[i].empty()
                         ? ("reinterpret_cast<uintptr_t>(&" + bodyName[i] + ")").c_str()
                         : "0");
    std::fputs("};\n\n", out);
    std::fprintf(out, "const uintptr_t kInvokerTable[%zu] = {\n", slots);
    for (size_t i = 0; i < slots; ++i)
        std::fprintf(out, "    %s,\n",
                     i < invokerName.size() && !invokerName[i].empty()
                         ? ("reinterpret_cast<uintptr_t>(&" + invokerName[i] + ")").c_str()
                         : "0");
    std::fputs("};\n\n", out);
    bool activations = writeActivationInitializers(out, f, bodyName);
    std::fprintf(out, "}  // namespace tuvo::%s\n\n", ns.c_str());
    if (activations)
        block.activationInitializers = ns + "::kActivationInitializers";
    block.methodTable = ns + "::kMethodTable";
    block.invokerTable = ns + "::kInvokerTable";
    writeBlockFunction(out, block);
    if (!blockFile.commit())
        return 1;
    if (verbose)
        std::fprintf(stderr,
                     "aot: %s: %zu of %zu method bodies compiled into %zu functions, %zu invokers; "
                     "%zu bodies of reserved classes left uncompiled\n",
                     name.c_str(), compiled, withBody, functions.size(), invokers.size(), reservedBodies);
    return 0;
}
