#include "tools/aot/GeneratedText.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>

namespace tuvo::aot {

using namespace tuvo::abc;

namespace {

std::string stringAt(const AbcFile& f, uint32_t index) {
    return index < f.strings.size() ? f.strings[index] : std::string();
}

// The local name of a multiname ("*" for any, "[]" for a run-time name).
std::string nameOf(const AbcFile& f, uint32_t index) {
    if (index == 0 || index >= f.multinames.size())
        return "*";
    const Multiname& m = f.multinames[index];
    switch (m.kind) {
    case MN_RTQNameL: case MN_RTQNameLA: case MN_MultinameL: case MN_MultinameLA: return "[]";
    case MN_TypeName: {
        std::string text = nameOf(f, m.name) + ".<";
        for (size_t k = 0; k < m.params.size(); ++k)
            text += (k ? "," : "") + nameOf(f, m.params[k]);
        return text + ">";
    }
    default: return m.name ? stringAt(f, m.name) : "*";
    }
}

std::string traitLabel(const AbcFile& f, const Trait& t) {
    std::string name = nameOf(f, t.name);
    switch (t.kind) {
    case TK_Getter: return "get " + name;
    case TK_Setter: return "set " + name;
    default: return name;
    }
}

bool namesMethod(const Trait& t) { return t.kind == TK_Method || t.kind == TK_Getter || t.kind == TK_Setter; }

// Opcodes whose first operand is a multiname index.
bool takesMultiname(uint8_t op) {
    const OpcodeDescriptor& row = kOpcodeTableFloat[op];
    if (row.counted == StackCount::Name || row.counted == StackCount::Operand2Name)
        return true;
    switch (op) {
    case OP_coerce: case OP_astype: case OP_istype: case OP_getlex: case OP_finddef: return true;
    default: return false;
    }
}

}  // namespace

namespace {

// The package (or other namespace) a QName names, "" for none.
std::string namespaceOf(const AbcFile& f, uint32_t multiname) {
    if (multiname == 0 || multiname >= f.multinames.size())
        return "";
    const Multiname& m = f.multinames[multiname];
    if ((m.kind != MN_QName && m.kind != MN_QNameA) || m.ns == 0 || m.ns >= f.namespaces.size())
        return "";
    return stringAt(f, f.namespaces[m.ns].name);
}

// The words of a name as one identifier: every run of characters other
// than ASCII letters and digits becomes one underscore, none at either end
// (so no identifier the implementation reserves: no "__", no leading "_").
std::string identifierWords(const std::string& text) {
    std::string out;
    bool gap = false;
    for (unsigned char c : text) {
        if (std::isalnum(c) && c < 0x80) {
            if (gap && !out.empty())
                out += '_';
            out += char(c);
            gap = false;
        } else {
            gap = true;
        }
    }
    return out;
}

// What names one method: its label, and the words of its function's name
// (empty when nothing names the method).
struct MethodName {
    std::string label;
    std::string words;
};

}  // namespace

std::vector<ClosureOrigin> closureOrigins(const AbcFile& f) {
    std::vector<ClosureOrigin> origins(f.methods.size());
    for (const MethodBody& body : f.bodies) {
        const uint8_t* pc = body.code.data();
        const uint8_t* end = pc + body.code.size();
        DecodedInstruction ins;
        while (pc < end) {
            const uint8_t* next = decodeInstruction(pc, end, ins);
            if (!next)
                break;
            if (ins.opcode == OP_newfunction && ins.operand1 < origins.size() && origins[ins.operand1].parent < 0 &&
                ins.operand1 != body.method) {
                ClosureOrigin& origin = origins[ins.operand1];
                origin.parent = body.method;
                DecodedInstruction store;
                if (decodeInstruction(next, end, store) &&
                    (store.opcode == OP_setproperty || store.opcode == OP_initproperty)) {
                    std::string name = nameOf(f, store.operand1);
                    if (name != "*" && name != "[]")
                        origin.property = name;
                }
            }
            pc = next;
        }
    }
    return origins;
}

namespace {

std::vector<MethodName> methodNames(const AbcFile& f) {
    std::vector<MethodName> names(f.methods.size());
    auto name = [&](uint32_t method, const std::string& label, const std::string& words) {
        if (method < names.size() && names[method].label.empty())
            names[method] = {label, words};
    };
    // A class's functions carry its short name, or its qualified name where
    // two classes of the block share the short one.
    std::map<std::string, int> shortNames;
    for (const InstanceInfo& i : f.instances)
        ++shortNames[identifierWords(nameOf(f, i.name))];
    for (size_t c = 0; c < f.instances.size(); ++c) {
        std::string cls = nameOf(f, f.instances[c].name);
        std::string owner = identifierWords(cls);
        if (shortNames[owner] > 1)
            owner = identifierWords(namespaceOf(f, f.instances[c].name) + "." + cls);
        name(f.instances[c].iinit, cls + "/new", identifierWords(owner + " new"));
        for (const Trait& t : f.instances[c].traits)
            if (namesMethod(t))
                name(t.index, cls + "/" + traitLabel(f, t), identifierWords(owner + " " + traitLabel(f, t)));
        if (c < f.classes.size()) {
            name(f.classes[c].cinit, cls + "/static init", identifierWords(owner + " static init"));
            for (const Trait& t : f.classes[c].traits)
                if (namesMethod(t))
                    name(t.index, cls + "/static " + traitLabel(f, t),
                         identifierWords(owner + " static " + traitLabel(f, t)));
        }
    }
    for (size_t s = 0; s < f.scripts.size(); ++s) {
        name(f.scripts[s].init, "script " + std::to_string(s) + "/init", "script_" + std::to_string(s) + "_init");
        // A package-level function carries its package ("global" for the
        // unnamed one), so that it never reads as a name of C++.
        for (const Trait& t : f.scripts[s].traits)
            if (namesMethod(t)) {
                std::string package = identifierWords(namespaceOf(f, t.name));
                name(t.index, traitLabel(f, t),
                     identifierWords((package.empty() ? "global" : package) + " " + traitLabel(f, t)));
            }
    }
    // Closures are named after the method that makes them and what it
    // stores them under (a closure's own name otherwise); the outermost
    // first, so that a closure within a closure reads its maker's name.
    std::vector<ClosureOrigin> origins = closureOrigins(f);
    std::vector<uint8_t> state(names.size(), 0);  // 1: being named, 2: done
    std::function<void(size_t)> nameClosure = [&](size_t m) {
        if (state[m] || !names[m].label.empty())
            return;
        state[m] = 1;
        std::string own = f.methods[m].name ? stringAt(f, f.methods[m].name) : std::string();
        const ClosureOrigin& origin = origins[m];
        std::string what = !origin.property.empty() ? origin.property : own;
        size_t parent = size_t(origin.parent);
        if (origin.parent >= 0 && state[parent] != 1) {
            nameClosure(parent);
            const MethodName& maker = names[parent];
            if (!maker.words.empty())
                names[m] = {maker.label + "/function" + (what.empty() ? "" : " " + what),
                            identifierWords(maker.words + " function " + what)};
        }
        if (names[m].label.empty())
            names[m] = {own.empty() ? "method " + std::to_string(m) : "function " + own,
                        own.empty() ? "" : identifierWords("function " + own)};
        state[m] = 2;
    };
    for (size_t m = 0; m < names.size(); ++m)
        nameClosure(m);
    for (MethodName& n : names)
        n.label = commentText(n.label, 100);
    return names;
}

// Names the generated code cannot take for a function: the keywords of
// C++ that an underscore can join (a class "thread" with a member "local"),
// the type names of the C library's convention (ending in "_t"), the
// support routines' prefix, and the names aot gives its tables.
bool takenInGeneratedCode(const std::string& name) {
    static const std::set<std::string> kTaken = {
        "and_eq", "char8_t", "char16_t", "char32_t", "co_await", "co_return", "co_yield", "const_cast",
        "dynamic_cast", "not_eq", "or_eq", "reinterpret_cast", "static_assert", "static_cast", "thread_local",
        "wchar_t", "xor_eq", "kMethodTable", "kInvokerTable", "kActivationInitializers", "kSiteCount",
        "kSiteBases"};
    auto startsWith = [&](const char* prefix) { return name.compare(0, std::strlen(prefix), prefix) == 0; };
    return kTaken.count(name) || (name.size() > 2 && name.compare(name.size() - 2, 2, "_t") == 0) ||
           startsWith("aot") || startsWith("kCatch_") ||
           (startsWith("invoke") && name.find_first_not_of("0123456789", 6) == std::string::npos);
}

}  // namespace

std::vector<std::string> methodLabels(const AbcFile& f) {
    std::vector<std::string> labels;
    for (MethodName& n : methodNames(f))
        labels.push_back(std::move(n.label));
    return labels;
}

std::vector<std::string> functionNames(const AbcFile& f) {
    std::vector<MethodName> names = methodNames(f);
    std::map<std::string, int> uses;
    for (const MethodName& n : names)
        if (!n.words.empty())
            ++uses[n.words];
    // A name two methods share (members of one name in two namespaces, two
    // closures stored under one name) takes each method's number; a method
    // nothing names, or whose name is still taken, is "m" and its number,
    // a form no other name has (every other contains an underscore).
    std::vector<std::string> out(names.size());
    std::set<std::string> given;
    for (size_t m = 0; m < names.size(); ++m) {
        std::string number = std::to_string(m);
        std::string fn = names[m].words;
        if (!fn.empty() && (uses[fn] > 1 || takenInGeneratedCode(fn)))
            fn += "_m" + number;
        if (fn.find('_') == std::string::npos || std::isdigit(static_cast<unsigned char>(fn[0])) ||
            takenInGeneratedCode(fn) || given.count(fn))
            fn = "m" + number;
        given.insert(fn);
        out[m] = fn;
    }
    return out;
}

std::string instructionComment(const AbcFile& f, const OpcodeDescriptor* table, const DecodedInstruction& ins) {
    uint8_t op = ins.opcode;
    std::string text = table[op].name;
    if (op == OP_pushbyte)
        return text + " " + std::to_string(int8_t(ins.imm8));
    if (ins.operandCount <= 0)
        return text;
    if (isBranchOpcode(op))
        return text + " " + std::to_string(int32_t(ins.operand1));
    // A number constant shows its value alone: the generated code holds the
    // value, not the index, so a pool that grows in another file's code
    // leaves this file's text as it was.
    if (op == OP_pushint && ins.operand1 < f.ints.size())
        return text + " " + std::to_string(f.ints[ins.operand1]);
    if (op == OP_pushuint && ins.operand1 < f.uints.size())
        return text + " " + std::to_string(f.uints[ins.operand1]);
    if (op == OP_pushdouble && ins.operand1 < f.doubles.size()) {
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", f.doubles[ins.operand1]);
        return text + " " + number;
    }
    text += " " + std::to_string(ins.operand1);
    if (ins.operandCount > 1)
        text += " " + std::to_string(ins.operand2);
    uint32_t a = ins.operand1;
    std::string name;
    if (takesMultiname(op) && a < f.multinames.size())
        name = nameOf(f, a);
    else if ((op == OP_pushstring || op == OP_debugfile || op == OP_dxns) && a < f.strings.size())
        name = "\"" + commentText(f.strings[a]) + "\"";
    if (!name.empty())
        text += " (" + commentText(name, 80) + ")";
    return text;
}

std::string commentText(const std::string& text, size_t limit) {
    std::string out;
    for (char c : text) {
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        out += c >= 0x20 && c < 0x7F && c != '\\' ? c : '?';
    }
    return out;
}

std::string wrapLines(const std::string& text, size_t limit) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        size_t indent = line.find_first_not_of(' ');
        bool comment = indent != std::string::npos && line.compare(indent, 2, "//") == 0;
        std::string continuation(indent == std::string::npos ? 4 : indent + 4, ' ');
        while (line.size() > limit && !comment) {
            // The last break before the limit: after "; " at depth 0, or
            // after ", " at any depth, outside string and character literals.
            size_t best = 0;
            int depth = 0;
            char quote = 0;
            for (size_t k = 0; k + 1 < line.size() && k < limit; ++k) {
                char c = line[k];
                if (quote) {
                    if (c == '\\')
                        ++k;
                    else if (c == quote)
                        quote = 0;
                    continue;
                }
                if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '(' || c == '[')
                    ++depth;
                else if (c == ')' || c == ']')
                    --depth;
                else if (line[k + 1] == ' ' && ((c == ';' && depth <= 0) || c == ','))
                    best = k + 1;
            }
            if (best <= continuation.size())
                break;
            out += line.substr(0, best) + "\n";
            line = continuation + line.substr(best + 1);
        }
        out += line;
        if (end < text.size())
            out += "\n";
    }
    return out;
}

}  // namespace tuvo::aot
