#include "tools/aot/GeneratedText.h"

#include <cstdio>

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

std::vector<std::string> methodLabels(const AbcFile& f) {
    std::vector<std::string> labels(f.methods.size());
    auto label = [&](uint32_t method, const std::string& text) {
        if (method < labels.size() && labels[method].empty())
            labels[method] = text;
    };
    for (size_t c = 0; c < f.instances.size(); ++c) {
        std::string cls = nameOf(f, f.instances[c].name);
        label(f.instances[c].iinit, cls + "/new");
        for (const Trait& t : f.instances[c].traits)
            if (namesMethod(t))
                label(t.index, cls + "/" + traitLabel(f, t));
        if (c < f.classes.size()) {
            label(f.classes[c].cinit, cls + "/static init");
            for (const Trait& t : f.classes[c].traits)
                if (namesMethod(t))
                    label(t.index, cls + "/static " + traitLabel(f, t));
        }
    }
    for (size_t s = 0; s < f.scripts.size(); ++s) {
        label(f.scripts[s].init, "script " + std::to_string(s) + "/init");
        for (const Trait& t : f.scripts[s].traits)
            if (namesMethod(t))
                label(t.index, traitLabel(f, t));
    }
    for (size_t m = 0; m < labels.size(); ++m)
        if (labels[m].empty())
            labels[m] = f.methods[m].name && !stringAt(f, f.methods[m].name).empty()
                            ? "function " + stringAt(f, f.methods[m].name)
                            : "method " + std::to_string(m);
    for (std::string& text : labels)
        text = commentText(text, 100);
    return labels;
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
    text += " " + std::to_string(ins.operand1);
    if (ins.operandCount > 1)
        text += " " + std::to_string(ins.operand2);
    uint32_t a = ins.operand1;
    std::string name;
    if (takesMultiname(op) && a < f.multinames.size())
        name = nameOf(f, a);
    else if ((op == OP_pushstring || op == OP_debugfile || op == OP_dxns) && a < f.strings.size())
        name = "\"" + commentText(f.strings[a]) + "\"";
    else if (op == OP_pushint && a < f.ints.size())
        name = std::to_string(f.ints[a]);
    else if (op == OP_pushuint && a < f.uints.size())
        name = std::to_string(f.uints[a]);
    else if (op == OP_pushdouble && a < f.doubles.size()) {
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", f.doubles[a]);
        name = number;
    }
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
