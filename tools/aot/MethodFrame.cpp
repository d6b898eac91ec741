// The function around a translated body: its catch records, the
// registers and operand stack, the frame, the parameters moved into their
// working values, and the loop that resumes at a handler after a catch.
#include "tools/aot/BodyTranslator.h"

namespace tuvo::aot {

using namespace tuvo::abc;

namespace {

std::string boxParam(Kind k, const std::string& name) {
    switch (k) {
    case Kind::Int: return calls("aotBoxInt(") + name + ")";
    case Kind::Uint: return calls("aotBoxUint(") + name + ")";
    case Kind::Boolean: return calls("aotBoxBoolean(") + name + ")";
    case Kind::Number: return calls("aotBoxDouble(env, ") + name + ")";
    case Kind::Float: return calls("aotBoxFloat(env, ") + name + ")";
    case Kind::String: return calls("aotBoxString(") + name + ")";
    case Kind::Namespace: return calls("aotBoxNamespace(") + name + ")";
    case Kind::Object: return calls("aotBoxObject(") + name + ")";
    default: return name;
    }
}

}  // namespace

// The method's catch records in the order of its exception table.
std::string BodyTranslator::catchRecords() const {
    std::string o;
    o += "const CompiledCatch kCatch_" + functionName + "[] = {\n";
    for (const ExceptionInfo& e : body.exceptions) {
        o += "    {" + std::to_string(e.from) + ", " + std::to_string(e.to) + ", " + std::to_string(e.name) +
             ", " + std::to_string(e.type) + ", {";
        uint32_t v = e.type;
        do {
            uint8_t b = v & 0x7F;
            v >>= 7;
            if (v)
                b |= 0x80;
            o += std::to_string(b) + ", ";
        } while (v);
        o += "}},\n";
    }
    o += "};\n\n";
    return o;
}

// Whether the body (its text as written) needs no frame of its own
// (a leaf: see function()): it hands its frame to no routine and reads nothing
// of it but its exit, calls no other body (no site), has no handler, no
// debug information, no initializer's slot values, no rest or arguments
// array, and of its
// environment only boxes numbers with it (allocation, which sees no frame).
bool BodyTranslator::leafBody(const std::string& text) const {
    if (handlers || debugRegisters || options.initializer || (info.flags & (MF_NeedRest | MF_NeedArguments)) ||
        !sites.empty())
        return false;
    std::string rest = text;
    for (const std::string& allowed : {std::string("f.leave()"), std::string(routine("aotBoxNumberValue")) + "(env",
                                       std::string(routine("aotBoxDouble")) + "(env",
                                       std::string(routine("aotBoxFloat")) + "(env"})
        for (size_t at = rest.find(allowed); at != std::string::npos; at = rest.find(allowed, at))
            rest.erase(at, allowed.size());
    for (const char* use : {"&f", "f.", "ic[", "env"})
        if (rest.find(use) != std::string::npos)
            return false;
    return true;
}

std::string BodyTranslator::function(const std::string& text) {
    std::string o;
    if (handlers)
        o += catchRecords();
    const std::string result = cppType(shape.result);
    o += result + " " + functionName + "(" + bodyParameters(shape) + ") {\n";
    // A leaf body runs as a lambda of the function, taking its parameters:
    // inlined on the normal path, which then keeps no frame (no stack, no
    // saved registers); the entry while the chain's entry limit is raised
    // runs it inside a linked frame, out of line (aotLinkedLeaf).
    const bool leaf = leafBody(text);
    std::string leafText = text;
    if (leaf) {
        for (size_t at = leafText.find("f.leave(); "); at != std::string::npos; at = leafText.find("f.leave(); ", at))
            leafText.erase(at, 11);
        o += "    auto body = [](" + bodyParameters(shape) + ") -> " + result + " {\n";
    }
    // Registers a body never reads are still written at entry: a use keeps
    // the compiler from warning about them. The scope stack starts zeroed
    // (a push the body never reads back writes nothing): the collector
    // scans the frame word by word, and a word an earlier, deeper call left
    // in an unwritten entry would pin a dead object.
    std::string scopes = std::to_string(scopeDepth ? scopeDepth : 1);
    if (debugRegisters) {
        // The registers, then the scope stack: the frame as the debugger
        // reads it.
        o += "    ScriptValue r[" + std::to_string(locals) + " + " + scopes + "] = {};\n    (void)r;\n";
    } else {
        o += "    ScriptValue r[" + std::to_string(locals) + "];\n    (void)r;\n";
    }
    o += "    ScriptValue s[" + std::to_string(body.maxStack ? body.maxStack : 1) + "] = {};\n";
    if (debugRegisters)
        o += "    ScriptValue* const sc = r + " + std::to_string(locals) + ";\n";
    else
        o += "    ScriptValue sc[" + scopes + "] = {};\n";
    for (const auto& [rep, k] : used)
        o += std::string("    ") + repType(rep) + " " + std::string(1, k < nregs ? 'r' : 's') + rep +
             std::to_string(k < nregs ? k : k - nregs) + " = 0;\n";
    for (const auto& [element, n] : viewCount)
        for (int k = 0; k < n; ++k) {
            std::string v = std::string(1, element) + std::to_string(k);
            o += std::string("    ") + (element == 'i' ? "int32_t" : element == 'u' ? "uint32_t" : "double") + "* vw" + v +
                 " = nullptr;\n    uint32_t vl" + v + " = 0;\n";
        }
    for (const auto& [cls, names] : classLayouts) {
        o += "    static const uint32_t cl" + std::to_string(cls) + "[] = {" + std::to_string(names.size());
        for (const auto& [name, at] : names)
            o += ", " + std::to_string(name) + ", " + std::to_string(at);
        o += "};\n";
    }
    for (int k = 0; k < guardCount; ++k)
        o += "    bool g" + std::to_string(k) + " = false;\n";
    for (uint32_t c : lexSites)
        o += "    ScriptValue lex" + std::to_string(c) + " = 0;\n";
    for (uint32_t k : appendRegisters)
        o += "    String* rb" + std::to_string(k) + " = nullptr;\n    (void)rb" + std::to_string(k) + ";\n";
    for (const auto& [kind, index] : poolCaches)
        o += std::string("    ScriptValue p") + kind + std::to_string(index) + " = 0;\n";
    for (uint32_t t : vectorTypes)
        o += "    Traits* vt" + std::to_string(t) + " = nullptr;\n";
    for (uint32_t m : interfaceMethods)
        o += "    MethodInfo* im" + std::to_string(m) + " = nullptr;\n";
    // Only bodies that read the global scope word keep it.
    bool readsGlobal = text.find("f.global") != std::string::npos;
    if (!leaf)
        o += "    CompiledFrame f(env, sc, " + std::to_string(scopeDepth) + ", CompiledFrame::Global::" +
             (readsGlobal ? "Read" : "Unread") + ");\n";
    if (options.interruptPolls && !loops.empty())
        o += "    const uintptr_t* const interrupts = f.interruptWord();\n";
    if (!sites.empty())
        o += calls("    CompiledSite* const ic = aotSites(&f, kSiteCount)") +
             (options.siteBase.empty() ? std::string() : " + " + options.siteBase) + ";\n";
    for (int cls : selfGuards)
        o += "    const bool gt" + std::to_string(cls) +
             (holdsObjectWords(paramTy[0]) ? calls(" = aotObjectClassKeyHit(&f, self, &ic[")
                                           : calls(" = aotClassKeyHit(&f, self, &ic[")) +
             std::to_string(sites.at(0x80000000u | uint32_t(cls))) + "], cl" + std::to_string(cls) + ");\n";
    o += "    r[0] = self;\n";
    if (repOf(paramTy[0]) == 'o' && used.count({'o', 0}))
        o += "    " + var(0, 'o') + " = self;\n";
    bool arguments = (info.flags & MF_NeedArguments) != 0;
    for (uint32_t p = 1; p <= params; ++p) {
        std::string a = "a" + std::to_string(p);
        Ty t = paramTy[p];
        std::string word = boxParam(Kind(shape.params[p - 1]), a);
        if (isNative(t) && used.count({repOf(t), int(p)}))
            o += "    " + var(int(p), repOf(t)) + " = " + (t == Ty::B ? a + " != 0" : a) + ";\n";
        if (repOf(t) == 'o' && used.count({'o', int(p)}))
            o += "    " + var(int(p), 'o') + " = " + word + ";\n";
        // The array word where something reads it there: `arguments`, a
        // handler, a parameter whose type keeps it in r[].
        if (arguments || repOf(t) == 'v' || (repOf(t) == 'o' && registersInFrame()))
            o += "    r[" + std::to_string(p) + "] = " + word + ";\n";
    }
    if (locals > params + 1)
        o += "    for (int i = " + std::to_string(params + 1) + "; i < " + std::to_string(locals) +
             "; ++i)\n        r[i] = kUndefinedValue;\n";
    if (info.flags & MF_NeedRest)
        o += "    r[" + std::to_string(params + 1) + calls("] = aotNewRestArray(&f, extra, extraCount);\n");
    else if (info.flags & MF_NeedArguments)
        o += "    r[" + std::to_string(params + 1) + calls("] = aotCreateArguments(&f, r, ") + std::to_string(params) +
             ", extra, " + std::to_string(params) + " + extraCount);\n";
    if (debugRegisters) {
        // Scopes not pushed yet read as null.
        o += "    for (int i = " + std::to_string(locals) + "; i < " + std::to_string(locals) + " + " + scopes +
             "; ++i)\n        r[i] = kNullValue;\n";
        o += calls("    aotDebugFrame(&f, r);\n");
    }
    if (options.initializer)
        o += calls("    aotInitializeSlots(&f, r[0]);\n");
    if (handlers) {
        o += "    int32_t resume = -1;\n    for (;;) {\n        CatchFrame catchFrame(f.vmCore());\n"
             "        try {\n            switch (resume) {\n";
        for (size_t i = 0; i < body.exceptions.size(); ++i)
            o += "            case " + std::to_string(i) + ": goto L" + std::to_string(body.exceptions[i].target) +
                 ";\n";
        o += "            default: break;\n            }\n";
    }
    o += leaf ? leafText : text;
    if (leaf) {
        std::string arguments = "self";
        for (size_t i = 0; i < shape.params.size(); ++i)
            arguments += ", a" + std::to_string(i + 1);
        if (shape.extra)
            arguments += ", extra, extraCount";
        arguments += ", env";
        o += std::string("    };\n    if (__builtin_expect(CompiledFrame::leafEntryLinks(env), 0))\n") +
             calls("        return aotLinkedLeaf(env, body, ") + arguments + ");\n    return body(" + arguments + ");\n";
    }
    if (handlers)
        o += calls("        } catch (ScriptThrow& thrown) {\n"
                   "            resume = matchCatchHandler(&f, &catchFrame, thrown, kCatch_") +
             functionName + ", " + std::to_string(body.exceptions.size()) + ", &s[0]);\n        }\n    }\n";
    o += "}\n";
    return o;
}

}  // namespace tuvo::aot
