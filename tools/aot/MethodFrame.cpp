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

// The index of the bracket that closes the one at `open`, npos when the
// text ends first.
size_t closingBrace(const std::string& text, size_t open, char opening, char closing) {
    int depth = 0;
    for (size_t at = open; at < text.size(); ++at) {
        if (text[at] == opening)
            ++depth;
        else if (text[at] == closing && --depth == 0)
            return at;
    }
    return std::string::npos;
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

// The quiet entry path of a body that is no leaf: its text up to each
// path's first statement that could reach the frame chain (a call, a site's
// late-bound route, any routine taking the frame or the environment, a
// store to the heap, a poll), where that path restarts from the entry in
// the linked body (`restart`). What runs before a restart only reads the
// receiver, the parameters and fields behind the body's guards and writes
// the function's own variables, so running it again linked changes
// nothing; a stack trace, the debugger, the sampler or a timeout never see
// a difference, since nothing on the quiet path can reach them (and while
// the chain's entry limit is raised the entry goes straight to the linked
// body). Empty when no path returns quietly (nothing to gain) or the body
// is of a kind this does not serve.
std::string BodyTranslator::quietPath(const std::string& text, const std::string& restart) const {
    if (handlers || debugRegisters || options.initializer || (info.flags & (MF_NeedRest | MF_NeedArguments)) ||
        !loops.empty())
        return {};
    // The routines a quiet statement may name: reads and conversions of
    // words in hand, none of which allocates, stores or throws.
    static constexpr std::string_view kQuietRoutines[] = {
        "aotObjectOf",       "aotBoxInt",          "aotBoxUint",     "aotBoxBoolean",
        "aotBoxString",      "aotBoxNamespace",    "aotBoxObject",   "aotBoxLong",
        "aotDoubleFromBits", "aotDoubleToInt32",   "aotDoubleIndex", "aotDoubleTruth",
        "aotModulo",         "aotMultiplyToInt32", "aotSiteWordAt",  "aotInlinePath",
    };
    const std::string global = "CompiledFrame::outerGlobalOf(env)";
    auto quiet = [&global](std::string st) {
        for (size_t at = st.find(global); at != std::string::npos; at = st.find(global, at))
            st.erase(at, global.size());
        for (const char* use : {"&f", "f.", "env", "ic[", "vw", "interrupts", "reinterpret_cast", "->", "throw"})
            if (st.find(use) != std::string::npos)
                return false;
        for (size_t at = st.find("aot"); at != std::string::npos; at = st.find("aot", at + 1)) {
            size_t end = at;
            while (end < st.size() && (std::isalnum(static_cast<unsigned char>(st[end])) || st[end] == '_'))
                ++end;
            std::string_view name = std::string_view(st).substr(at, end - at);
            bool listed = false;
            for (std::string_view q : kQuietRoutines)
                listed = listed || q == name;
            if (!listed)
                return false;
            at = end;
        }
        return true;
    };
    const std::string leave = "f.leave(); ";
    const std::string otherwise = "; else { ";
    const std::string mark = kQuietFormMark;
    std::string out;
    bool returns = false, reached = true;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t lead = line.find_first_not_of(' ');
        if (line.compare(lead == std::string::npos ? 0 : lead, mark.size(), mark) == 0)
            continue;  // (a quiet form of a statement that restarts anyway)
        if (lead == std::string::npos || line.compare(lead, 2, "//") == 0 ||
            (line.size() > 2 && line.compare(line.size() - 2, 2, ":;") == 0)) {
            reached = reached || (lead == 0 && line[0] == 'L');
            out += line + "\n";
            continue;
        }
        std::string st = line.substr(lead);
        std::string q = "return " + restart + ";";
        // The global scope word, read where it is used as the frame's entry
        // would read it (only a scope push, which restarts, changes it).
        for (size_t at = st.find("f.global"); at != std::string::npos; at = st.find("f.global", at + global.size()))
            st.replace(at, 8, global);
        size_t at;
        if (pos + lead < text.size() && text.compare(pos + lead, mark.size(), mark) == 0) {
            // The emitter's own quiet form of the statement.
            end = text.find('\n', pos);
            q = text.substr(pos + lead + mark.size(), end - pos - lead - mark.size());
            pos = end + 1;
            at = q.find("@restart@");
            q.replace(at, 9, "return " + restart + ";");
        } else if (st.rfind("{ ", 0) == 0 && (at = st.find(leave)) != std::string::npos &&
                   st.compare(at + leave.size(), std::string::npos, "return result; }") == 0) {
            std::string quietReturn = st.substr(0, at) + st.substr(at + leave.size());
            if (quiet(quietReturn))
                q = quietReturn;
        } else if (st.rfind("if (", 0) == 0 && (at = st.find(otherwise)) != std::string::npos &&
                   closingBrace(st, at + otherwise.size() - 2, '{', '}') == st.size() - 1) {
            // A guarded access (`if (gN) A; else { B }`): its inline form
            // stays, its late-bound route restarts.
            size_t test = closingBrace(st, 3, '(', ')');
            if (test < at && st.substr(test + 1, at - test - 1).find_first_of(";{}") == std::string::npos &&
                quiet(st.substr(0, at)))
                q = st.substr(0, at) + "; else " + q;
        } else if (quiet(st)) {
            q = st;
        }
        // A return counts only where the path reaches it quietly (not
        // straight after a restart, before the next label).
        if (q.rfind("return " + restart, 0) == 0)
            reached = false;
        else if (q.rfind("{ ", 0) == 0 && q.find("return result; }") != std::string::npos && reached)
            returns = true;
        out += line.substr(0, lead) + q + "\n";
    }
    return returns ? out : std::string();
}

std::string BodyTranslator::function(const std::string& written) {
    // The text without the statements' quiet forms (which only quietPath
    // reads).
    std::string text;
    const std::string mark = kQuietFormMark;
    for (size_t pos = 0; pos < written.size();) {
        size_t end = written.find('\n', pos);
        end = end == std::string::npos ? written.size() : end + 1;
        size_t lead = written.find_first_not_of(' ', pos);
        if (lead >= end || written.compare(lead, mark.size(), mark) != 0)
            text.append(written, pos, end - pos);
        pos = end;
    }
    std::string o;
    if (handlers)
        o += catchRecords();
    const std::string result = cppType(shape.result);
    o += result + " " + functionName + "(" + bodyParameters(shape) + ") {\n";
    std::string arguments = "self";
    for (size_t i = 0; i < shape.params.size(); ++i)
        arguments += ", a" + std::to_string(i + 1);
    if (shape.extra)
        arguments += ", extra, extraCount";
    arguments += ", env";
    if (leafBody(text)) {
        // A leaf body runs as a lambda of the function, taking its
        // parameters: inlined on the normal path, which then keeps no frame
        // (no stack, no saved registers); the entry while the chain's entry
        // limit is raised runs it inside a linked frame, out of line
        // (aotLinkedLeaf).
        o += "    auto body = [](" + bodyParameters(shape) + ") -> " + result + " {\n";
        o += frameBody(text, FrameUse::Leaf);
        o += std::string("    };\n    if (__builtin_expect(CompiledFrame::leafEntryLinks(env), 0))\n") +
             calls("        return aotLinkedLeaf(env, body, ") + arguments + ");\n    return body(" + arguments +
             ");\n";
    } else if (std::string quiet = quietPath(written, "linked(" + arguments + ")"); !quiet.empty()) {
        // The linked body, out of line: the paths that call out run there
        // from the entry; the function itself runs the quiet paths with no
        // frame, no stack of its own and no saved registers.
        o += "    auto linked = [](" + bodyParameters(shape) + ") __attribute__((noinline)) -> " + result + " {\n";
        o += frameBody(text, FrameUse::Linked);
        o += "    };\n    if (__builtin_expect(CompiledFrame::leafEntryLinks(env), 0))\n        return linked(" +
             arguments + ");\n";
        o += frameBody(quiet, FrameUse::Quiet, "linked(" + arguments + ")");
    } else {
        o += frameBody(text, FrameUse::Linked);
    }
    o += "}\n";
    return o;
}

// The declarations, frame, parameters and text of a function or of one of
// its lambdas.
std::string BodyTranslator::frameBody(const std::string& text, FrameUse use, const std::string& restart) {
    std::string o;
    const bool framed = use == FrameUse::Linked;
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
    if (framed)
        o += "    CompiledFrame f(env, sc, " + std::to_string(scopeDepth) + ", CompiledFrame::Global::" +
             (readsGlobal ? "Read" : "Unread") + ");\n";
    if (framed && options.interruptPolls && !loops.empty())
        o += "    const uintptr_t* const interrupts = f.interruptWord();\n";
    // The quiet path reads the site table once made (the linked body makes
    // it), and the global scope word as the frame would.
    if (!sites.empty() && use == FrameUse::Quiet)
        o += "    if (env->compiledSites() == nullptr)\n        return " + restart + ";\n" +
             "    CompiledSite* const ic = env->compiledSites()" +
             (options.siteBase.empty() ? std::string() : " + " + options.siteBase) + ";\n";
    else if (!sites.empty())
        o += calls("    CompiledSite* const ic = aotSites(&f, kSiteCount)") +
             (options.siteBase.empty() ? std::string() : " + " + options.siteBase) + ";\n";
    for (int cls : selfGuards) {
        std::string site = std::to_string(sites.at(0x80000000u | uint32_t(cls)));
        if (use == FrameUse::Quiet)
            o += "    const bool gt" + std::to_string(cls) + " = " +
                 (holdsObjectWords(paramTy[0]) ? calls("aotObjectSiteHit(") : calls("aotSiteHit(")) + "ic[" + site +
                 "], self);\n";
        else
            o += "    const bool gt" + std::to_string(cls) +
                 (holdsObjectWords(paramTy[0]) ? calls(" = aotObjectClassKeyHit(&f, self, &ic[")
                                               : calls(" = aotClassKeyHit(&f, self, &ic[")) +
                 site + "], cl" + std::to_string(cls) + ");\n";
    }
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
    if (use == FrameUse::Leaf) {
        std::string leafText = text;
        for (size_t at = leafText.find("f.leave(); "); at != std::string::npos; at = leafText.find("f.leave(); ", at))
            leafText.erase(at, 11);
        o += leafText;
    } else {
        o += text;
    }
    if (handlers)
        o += calls(
                 "        } catch (ScriptThrow& thrown) {\n"
                 "            resume = matchCatchHandler(&f, &catchFrame, thrown, kCatch_") +
             functionName + ", " + std::to_string(body.exceptions.size()) + ", &s[0]);\n        }\n    }\n";
    return o;
}

}  // namespace tuvo::aot
