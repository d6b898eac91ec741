// Disassembler: writes a block in the textual form the assembler reads.

#include "tools/abc/AbcText.h"

#include "bytecode/OpcodeTable.h"
#include "tools/abc/AbcTextNames.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace tuvo::abc {
namespace {

// Produces a quoted literal on a single line. Bytes from 0x80 up are copied unchanged, so UTF-8
// text stays readable; c has to be unsigned, or those bytes would compare below 0x20 and be
// escaped. A byte of 7 becomes \x07.
std::string quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// Callers pass 17 digits for a double and 9 for a float, enough to read the same number back. NaN
// and the infinities get fixed words, because what printf writes for them differs between
// platforms.
std::string fmtDouble(double d, int digits) {
    if (std::isnan(d))
        return "nan";
    if (std::isinf(d))
        return d < 0 ? "-inf" : "inf";
    char buf[40];
    snprintf(buf, sizeof buf, "%.*g", digits, d);
    return buf;
}

// Writes entries with raw indexes into the pools and tables. What follows a " ; " repeats them in
// readable form: the entry's own index and resolved names. The helpers str(), ns() and mn() build
// those notes and accept bad indexes, so a damaged block can still be printed.
class Disassembler {
public:
    explicit Disassembler(const AbcFile& f) : f_(f) {}

    // An entry's own index appears just in its note, so its position in the output is what defines
    // it. Lists must be written in order and without gaps.
    std::string run() {
        o_ << "version " << f_.major << " " << f_.minor << "\n";
        pools();
        for (size_t i = 0; i < f_.methods.size(); i++) {
            const MethodInfo& m = f_.methods[i];
            o_ << "method ret=" << m.returnType << " name=" << m.name << " flags=" << unsigned(m.flags)
               << " params=" << list(m.paramTypes);
            if (!m.options.empty()) {
                o_ << " options=[";
                for (size_t k = 0; k < m.options.size(); k++)
                    o_ << (k ? " " : "") << m.options[k].value << ":" << unsigned(m.options[k].kind);
                o_ << "]";
            }
            if (!m.paramNames.empty())
                o_ << " names=" << list(m.paramNames);
            o_ << " ; " << i << " " << str(m.name) << "\n";
        }
        for (size_t i = 0; i < f_.metadata.size(); i++) {
            const Metadata& md = f_.metadata[i];
            o_ << "metadata name=" << md.name << " items=[";
            for (size_t k = 0; k < md.keys.size(); k++)
                o_ << (k ? " " : "") << md.keys[k] << ":" << md.values[k];
            o_ << "] ; " << i << " " << str(md.name);
            // A key of 0 means the item has a value alone, and is left out of the note instead of
            // being shown as "-".
            for (size_t k = 0; k < md.keys.size(); k++)
                o_ << " " << (md.keys[k] ? str(md.keys[k]) + "=" : std::string()) << str(md.values[k]);
            o_ << "\n";
        }
        for (size_t i = 0; i < f_.instances.size(); i++) {
            const InstanceInfo& ii = f_.instances[i];
            o_ << "instance name=" << ii.name << " super=" << ii.superName << " flags=" << unsigned(ii.flags);
            // The field exists just when the flag is set, so printing follows the flag, not the
            // value.
            if (ii.flags & IF_ProtectedNs)
                o_ << " protns=" << ii.protectedNs;
            o_ << " interfaces=" << list(ii.interfaces) << " iinit=" << ii.iinit << " ; " << i << " "
               << mn(ii.name) << "\n";
            traits(ii.traits);
        }
        for (size_t i = 0; i < f_.classes.size(); i++) {
            o_ << "class cinit=" << f_.classes[i].cinit << " ; " << i << "\n";
            traits(f_.classes[i].traits);
        }
        for (size_t i = 0; i < f_.scripts.size(); i++) {
            o_ << "script init=" << f_.scripts[i].init << " ; " << i << "\n";
            traits(f_.scripts[i].traits);
        }
        for (const MethodBody& b : f_.bodies)
            body(b);
        return o_.str();
    }

private:
    const AbcFile& f_;
    std::ostringstream o_;

    static std::string list(const std::vector<uint32_t>& v) {
        std::string s = "[";
        for (size_t i = 0; i < v.size(); i++)
            s += (i ? " " : "") + std::to_string(v[i]);
        return s + "]";
    }
    // Index 0 gives "-", which keeps an absent name apart from an empty string, printed as two
    // quotes. An index beyond the pool becomes a marker instead of a read past the end.
    std::string str(uint32_t i) const {
        if (i == 0)
            return "-";
        if (i >= f_.strings.size())
            return "<bad string " + std::to_string(i) + ">";
        return quote(f_.strings[i]);
    }
    std::string ns(uint32_t i) const {
        if (i == 0)
            return "*";
        if (i >= f_.namespaces.size())
            return "<bad ns " + std::to_string(i) + ">";
        return std::string(nsKindName(f_.namespaces[i].kind)) + ":" + str(f_.namespaces[i].name);
    }
    // Readable form of a multiname, for notes. Parts supplied at run time show as <rt>. Since a
    // type name refers to other multinames and may, in a damaged file, refer to itself, depth ends
    // the recursion after a few levels.
    std::string mn(uint32_t i, int depth = 0) const {
        if (i == 0)
            return "*";
        if (i >= f_.multinames.size() || depth > 4)
            return "<bad multiname " + std::to_string(i) + ">";
        const Multiname& m = f_.multinames[i];
        switch (m.kind) {
        case MN_QName: case MN_QNameA:
            return std::string(m.kind == MN_QNameA ? "@" : "") + ns(m.ns) + "::" + str(m.name);
        case MN_RTQName: case MN_RTQNameA:
            return std::string(m.kind == MN_RTQNameA ? "@" : "") + "<rt>::" + str(m.name);
        case MN_RTQNameL: case MN_RTQNameLA:
            return "<rt>::<rt>";
        case MN_Multiname: case MN_MultinameA:
            return std::string(m.kind == MN_MultinameA ? "@" : "") + "{set " + std::to_string(m.nsSet) + "}::" +
                   str(m.name);
        case MN_MultinameL: case MN_MultinameLA:
            return "{set " + std::to_string(m.nsSet) + "}::<rt>";
        // A generic type with base A and parameters B and C is shown as A.<B,C>, each part
        // resolved one level deeper.
        case MN_TypeName: {
            std::string s = mn(m.base, depth + 1) + ".<";
            for (size_t k = 0; k < m.params.size(); k++)
                s += (k ? "," : "") + mn(m.params[k], depth + 1);
            return s + ">";
        }
        }
        return "?";
    }

    // Entry 0 of each pool is implicit, so the loops start at 1. A pool of size 3 gives two lines
    // and no count line, since the lines themselves show the size.
    void pools() {
        // A pool of count 1 (only the implicit entry) differs in its bytes from one of count 0.
        auto count = [&](const char* name, size_t n) {
            if (n == 1)
                o_ << "pool " << name << " count 1\n";
        };
        count("int", f_.ints.size());
        for (size_t i = 1; i < f_.ints.size(); i++)
            o_ << "int " << f_.ints[i] << " ; " << i << "\n";
        count("uint", f_.uints.size());
        for (size_t i = 1; i < f_.uints.size(); i++)
            o_ << "uint " << f_.uints[i] << " ; " << i << "\n";
        count("double", f_.doubles.size());
        for (size_t i = 1; i < f_.doubles.size(); i++)
            o_ << "double " << fmtDouble(f_.doubles[i], 17) << " ; " << i << "\n";
        // The float pool belongs just to files whose version has it; for others not even a count
        // is written.
        if (f_.hasFloatPool()) {
            count("float", f_.floats.size());
            for (size_t i = 1; i < f_.floats.size(); i++)
                o_ << "float " << fmtDouble(f_.floats[i], 9) << " ; " << i << "\n";
        }
        count("string", f_.strings.size());
        for (size_t i = 1; i < f_.strings.size(); i++)
            o_ << "string " << quote(f_.strings[i]) << " ; " << i << "\n";
        count("namespace", f_.namespaces.size());
        for (size_t i = 1; i < f_.namespaces.size(); i++)
            o_ << "namespace " << nsKindName(f_.namespaces[i].kind) << " " << f_.namespaces[i].name << " ; " << i
               << " " << str(f_.namespaces[i].name) << "\n";
        count("nsset", f_.nsSets.size());
        for (size_t i = 1; i < f_.nsSets.size(); i++) {
            o_ << "nsset";
            for (uint32_t x : f_.nsSets[i])
                o_ << " " << x;
            o_ << " ; " << i << "\n";
        }
        count("multiname", f_.multinames.size());
        for (size_t i = 1; i < f_.multinames.size(); i++) {
            const Multiname& m = f_.multinames[i];
            const char* kname = "?";
            for (auto& e : kMnKinds)
                if (e.kind == m.kind)
                    kname = e.name;
            o_ << "multiname " << kname;
            switch (m.kind) {
            // The operand order differs by kind: a QName has the namespace before the name, a
            // Multiname has the name before the namespace set.
            case MN_QName: case MN_QNameA: o_ << " " << m.ns << " " << m.name; break;
            case MN_RTQName: case MN_RTQNameA: o_ << " " << m.name; break;
            case MN_Multiname: case MN_MultinameA: o_ << " " << m.name << " " << m.nsSet; break;
            case MN_MultinameL: case MN_MultinameLA: o_ << " " << m.nsSet; break;
            case MN_TypeName:
                o_ << " " << m.base;
                for (uint32_t x : m.params)
                    o_ << " " << x;
                break;
            default: break;
            }
            o_ << " ; " << i << " " << mn(uint32_t(i)) << "\n";
        }
    }

    // Also used for the traits of a body, which pass a deeper indent.
    void traits(const std::vector<Trait>& ts, const char* indent = "  ") {
        for (const Trait& t : ts) {
            o_ << indent << "trait " << kTraitKindNames[t.kind & 15] << " name=" << t.name;
            // The metadata flag is dropped when a list follows, because meta= already implies it.
            // A flag set with an empty list stays in attrs, so that this case is not lost.
            uint8_t attrs = t.attrs;
            if (!t.metadata.empty())
                attrs &= uint8_t(~TA_Metadata);
            if (attrs)
                o_ << " attrs=" << unsigned(attrs);
            o_ << " id=" << t.id;
            // The same index field is a type for slots and constants, a class for class traits and
            // a method for the rest, so the label is what tells the reader which table is meant.
            if (t.kind == TK_Slot || t.kind == TK_Const) {
                o_ << " type=" << t.index << " value=" << t.value;
                // A value of 0 means there is no initial value, and then there is no kind to
                // print.
                if (t.value)
                    o_ << " vkind=" << unsigned(t.valueKind);
            } else if (t.kind == TK_Class) {
                o_ << " class=" << t.index;
            } else {
                o_ << " method=" << t.index;
            }
            if (!t.metadata.empty())
                o_ << " meta=" << list(t.metadata);
            o_ << " ; " << mn(t.name) << "\n";
        }
    }

    // Readable form of an operand that refers to a pool. An empty result means that no note is
    // written.
    std::string operandNote(uint8_t op, uint32_t a) const {
        switch (op) {
        case OP_pushstring: case OP_debugfile: case OP_dxns: return str(a);
        case OP_pushint: return a < f_.ints.size() ? std::to_string(f_.ints[a]) : "<bad>";
        case OP_pushuint: return a < f_.uints.size() ? std::to_string(f_.uints[a]) : "<bad>";
        case OP_pushdouble: return a < f_.doubles.size() ? fmtDouble(f_.doubles[a], 17) : "<bad>";
        case OP_pushfloat: return a < f_.floats.size() ? fmtDouble(f_.floats[a], 9) : "<bad>";
        case OP_pushnamespace: return ns(a);
        case OP_getsuper: case OP_setsuper: case OP_callsuper: case OP_callsupervoid:
        case OP_callproperty: case OP_callproplex: case OP_callpropvoid: case OP_constructprop:
        case OP_getproperty: case OP_setproperty: case OP_initproperty: case OP_deleteproperty:
        case OP_getdescendants: case OP_findpropstrict: case OP_findproperty: case OP_finddef:
        case OP_getlex: case OP_coerce: case OP_astype: case OP_istype:
            return mn(a);
        default: return "";
        }
    }

    // Works in two passes, because a forward branch can name a label whose position is not yet
    // written. The first finds instruction starts and targets, the second prints. Code that cannot
    // be decoded ends both passes at stop and is written as plain bytes.
    void body(const MethodBody& b) {
        o_ << "body method=" << b.method << " maxstack=" << b.maxStack << " locals=" << b.localCount
           << " initscope=" << b.initScopeDepth << " maxscope=" << b.maxScopeDepth << "\n";
        const uint8_t* code = b.code.data();
        size_t len = b.code.size();
        const OpcodeDescriptor* table = opcodeTableForVersion(f_.version());
        // First pass: instruction starts and branch targets.
        std::set<size_t> starts, targets;
        size_t stop = len; // where decoding failed
        for (size_t pc = 0; pc < len;) {
            starts.insert(pc);
            DecodedInstruction d;
            const uint8_t* next = decodeInstruction(code + pc, code + len, d);
            // Tests against the float table, not the one for the file's version, so that opcodes
            // too new for the file are still shown by name. The second pass marks them in the
            // note.
            if (!next || kOpcodeTableFloat[d.opcode].operandCount < 0) {
                stop = pc;
                break;
            }
            size_t nextPc = size_t(next - code);
            if (d.opcode == OP_lookupswitch) {
                // When the case table does not fit into the code, the whole instruction is left to
                // the byte dump.
                if (uint64_t(d.operand2 + 1ull) * 3 > len - nextPc) {
                    stop = pc;
                    break;
                }
                // A target before the code turns into a huge number here, which matches no
                // instruction start and so gets no label.
                targets.insert(size_t(long(pc) + int32_t(d.operand1)));
                // Also moves nextPc over the table, so the next instruction is looked for behind
                // it.
                for (uint32_t i = 0; i <= d.operand2; i++, nextPc += 3) {
                    int32_t off = int32_t(uint32_t(code[nextPc]) | uint32_t(code[nextPc + 1]) << 8 |
                                          uint32_t(code[nextPc + 2]) << 16);
                    targets.insert(size_t(long(pc) + ((off << 8) >> 8)));
                }
            } else if (isBranchOpcode(d.opcode)) {
                targets.insert(size_t(long(nextPc) + int32_t(d.operand1)));
            }
            pc = nextPc;
        }
        // The end of the code may be labelled when decoding got that far, since the to of an
        // exception range can equal the code length.
        if (stop == len)
            starts.insert(len);
        for (const ExceptionInfo& e : b.exceptions) {
            targets.insert(e.from);
            targets.insert(e.to);
            targets.insert(e.target);
        }
        // Gives a label name just for positions where a label line will be written, and an empty
        // string otherwise. This keeps the text free of references to labels that do not exist;
        // callers then print a number.
        auto target = [&](long t) -> std::string {
            if (t >= 0 && size_t(t) <= stop && starts.count(size_t(t)))
                return "L" + std::to_string(t);
            return "";
        };
        for (size_t pc = 0; pc < stop;) {
            if (targets.count(pc))
                o_ << "  L" << pc << ":\n";
            DecodedInstruction d;
            // next needs no null test: the first pass has already decoded each instruction before
            // stop.
            const uint8_t* next = decodeInstruction(code + pc, code + len, d);
            size_t nextPc = size_t(next - code);
            const char* name = kOpcodeTableFloat[d.opcode].name;
            o_ << "    " << name;
            std::string note;
            if (d.opcode == OP_lookupswitch) {
                // Without a label the offset is printed relative to its base and always with a
                // sign, as in +2 or -3, so it cannot be taken for a position.
                auto off = [&](long base, int32_t o) {
                    std::string t = target(base + o);
                    return t.empty() ? (o >= 0 ? "+" : "") + std::to_string(o) : t;
                };
                o_ << " " << off(long(pc), int32_t(d.operand1)) << " [";
                for (uint32_t i = 0; i <= d.operand2; i++, nextPc += 3) {
                    int32_t o = int32_t(uint32_t(code[nextPc]) | uint32_t(code[nextPc + 1]) << 8 |
                                        uint32_t(code[nextPc + 2]) << 16);
                    o_ << (i ? " " : "") << off(long(pc), (o << 8) >> 8);
                }
                o_ << "]";
            } else if (isBranchOpcode(d.opcode)) {
                std::string t = target(long(nextPc) + int32_t(d.operand1));
                o_ << " " << (t.empty() ? ((int32_t(d.operand1) >= 0 ? "+" : "") + std::to_string(int32_t(d.operand1))) : t);
            } else if (d.opcode == OP_pushbyte) {
                // The byte is signed: 0xFF is printed as -1.
                o_ << " " << int(int8_t(d.imm8));
            } else if (d.opcode == OP_pushshort) {
                o_ << " " << d.operand1;
            } else if (d.opcode == OP_debug) {
                o_ << " " << unsigned(d.imm8) << " " << d.operand1 << " " << d.operand2 << " " << d.operand3;
            } else {
                if (d.operandCount >= 1)
                    o_ << " " << d.operand1;
                if (d.operandCount >= 2)
                    o_ << " " << d.operand2;
                note = operandNote(d.opcode, d.operand1);
            }
            if (table[d.opcode].operandCount < 0 && kOpcodeTableFloat[d.opcode].operandCount >= 0)
                note += " (needs version 47.16)";
            if (!note.empty())
                o_ << " ; " << note;
            o_ << "\n";
            pc = nextPc;
        }
        if (stop < len) {
            // target() names the first undecoded byte too (it is in starts).
            if (targets.count(stop))
                o_ << "  L" << stop << ":\n";
            // The undecoded rest goes out as decimal byte values, so no code is lost from the
            // text.
            o_ << "    bytes";
            for (size_t i = stop; i < len; i++)
                o_ << " " << unsigned(code[i]);
            o_ << "\n";
        }
        // A label at the very end has no instruction to stand before, so the loop above has not
        // written it.
        if (targets.count(len) && stop == len)
            o_ << "  L" << len << ":\n";
        for (const ExceptionInfo& e : b.exceptions) {
            // Falls back to the absolute position without a sign, whereas branches fall back to a
            // signed offset.
            auto loc = [&](uint32_t p) {
                std::string t = target(long(p));
                return t.empty() ? std::to_string(p) : t;
            };
            o_ << "    exception from=" << loc(e.from) << " to=" << loc(e.to) << " target=" << loc(e.target)
               << " type=" << e.type << " name=" << e.name << "\n";
        }
        traits(b.traits, "    ");
        o_ << "end\n";
    }
};

} // namespace

std::string disassembleAbc(const AbcFile& file) { return Disassembler(file).run(); }

} // namespace tuvo::abc
