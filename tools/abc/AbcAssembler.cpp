// Assembler of the textual form (its syntax is described in AbcText.h).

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

// ---------------------------------------------------------------- tokens

struct Line {
    // 1-based position in the source text, carried along so that errors found long after
    // tokenizing still name the right line.
    int number;
    // A quoted string is stored with a leading quote as a marker and no closing one, so `"ab"`
    // becomes the three characters `"ab` and even an empty string gives a non-empty word. Later
    // code tests the first character to tell text from a bare word and takes substr(1) for the
    // content.
    std::vector<std::string> words; // strings keep their quotes, decoded
};

// Every syntax error goes through here. The line is put both in the message and in the exception
// itself. Because it is [[noreturn]], callers can use it as the last statement of a path that
// would otherwise have to return a value.
[[noreturn]] void fail(int line, const std::string& msg) {
    throw AbcError("line " + std::to_string(line) + ": " + msg, line);
}

// Splits the text in one pass over a single index. Spaces, tabs, carriage returns and commas only
// separate words, so `[a, b]` and `[a b]` give the same result. A Line in the result has at least
// one word, which is what lets directive() and body() read words[0] unchecked.
std::vector<Line> tokenize(const std::string& text) {
    std::vector<Line> lines;
    size_t i = 0;
    int number = 0;
    while (i < text.size()) {
        // Counted for every physical line, also those that are blank or hold only a comment and so
        // produce no Line. Strings cannot cross a newline, so the count stays in step with the
        // text.
        number++;
        Line line{number, {}};
        while (i < text.size() && text[i] != '\n') {
            char c = text[i];
            if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
                i++;
            } else if (c == ';') {
                // The newline itself is left in place, since it is what ends the enclosing loop. A
                // semicolon inside quotes does not get here because the string branch consumes it.
                while (i < text.size() && text[i] != '\n')
                    i++;
            } else if (c == '"') {
                std::string s = "\"";
                i++;
                while (true) {
                    if (i >= text.size() || text[i] == '\n')
                        fail(number, "unterminated string");
                    // The character is consumed before it is examined, so the closing quote is
                    // already skipped when the loop breaks.
                    char d = text[i++];
                    if (d == '"')
                        break;
                    if (d != '\\') {
                        s += d;
                        continue;
                    }
                    if (i >= text.size())
                        fail(number, "unterminated string");
                    char e = text[i++];
                    switch (e) {
                    case 'n': s += '\n'; break;
                    case 't': s += '\t'; break;
                    case 'r': s += '\r'; break;
                    case '0': s += '\0'; break;
                    case '\\': s += '\\'; break;
                    case '"': s += '"'; break;
                    case 'x': {
                        // Exactly two hex digits are taken: `\x41` gives the byte 0x41, and in
                        // `\x412` the 2 is an ordinary character after it. The size test comes
                        // first so that the digit tests stay inside the text.
                        if (i + 2 > text.size() || !isxdigit(uint8_t(text[i])) || !isxdigit(uint8_t(text[i + 1])))
                            fail(number, "bad \\x escape");
                        s += char(std::stoi(text.substr(i, 2), nullptr, 16));
                        i += 2;
                        break;
                    }
                    default:
                        fail(number, std::string("unknown escape \\") + e);
                    }
                }
                line.words.push_back(s);
            } else if (c == '[' || c == ']') {
                // Brackets are words of their own even without spaces around them, so `params=[1
                // 2]` becomes `params=`, `[`, `1`, `2`, `]`, the shape that Args looks for.
                line.words.push_back(std::string(1, c));
                i++;
            } else if (c == '\0') {
                // strchr below finds the set's terminator for it: no word
                // would start or end here.
                fail(number, "NUL byte in the text");
            } else {
                size_t start = i;
                // strchr also matches the terminating NUL of its set, so a NUL byte ends the word
                // here and is then rejected on the next round.
                while (i < text.size() && !strchr(" \t\r\n,;[]\"", text[i]))
                    i++;
                std::string w = text.substr(start, i - start);
                // key=[ ... ] and key="..." come apart here; key= stays with its word.
                line.words.push_back(w);
            }
        }
        // Steps over the newline. At the end of the text it moves one past the size, which simply
        // ends the outer loop.
        i++;
        if (!line.words.empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

// Base 0 lets the prefix choose the radix: `16`, `0x10` and `020` are all sixteen. The whole word
// has to be consumed.
int64_t parseInt(int line, const std::string& w) {
    if (w.empty())
        fail(line, "number expected");
    // strtoll reports overflow only through errno and does not clear it on success, so a value
    // left by an earlier call would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(w.c_str(), &end, 0);
    if (*end || errno)
        fail(line, "bad number '" + w + "'");
    return v;
}

uint32_t parseU(int line, const std::string& w) {
    int64_t v = parseInt(line, w);
    // The signed 64-bit parse keeps negatives visible: `-1` is refused here instead of wrapping to
    // 4294967295, which is itself the largest value accepted.
    if (v < 0 || v > 0xFFFFFFFFll)
        fail(line, "number out of range '" + w + "'");
    return uint32_t(v);
}

double parseDouble(int line, const std::string& w) {
    if (w == "nan")
        return NAN;
    if (w == "inf")
        return INFINITY;
    if (w == "-inf")
        return -INFINITY;
    char* end = nullptr;
    double d = strtod(w.c_str(), &end);
    if (*end || w.empty())
        fail(line, "bad number '" + w + "'");
    return d;
}

// key=value arguments of a line, with [lists].
class Args {
public:
    // `from` skips the words that are not arguments: 1 after a directive name, 2 for a trait,
    // whose kind comes second. The split is at the first `=`, so `a=b=c` has the key `a` and the
    // value `b=c`. A repeated key of the same form replaces the earlier one.
    Args(const Line& line, size_t from) : line_(line.number) {
        const auto& w = line.words;
        for (size_t i = from; i < w.size(); i++) {
            size_t eq = w[i].find('=');
            if (eq == std::string::npos || w[i][0] == '"')
                fail(line_, "key=value expected, found '" + w[i] + "'");
            std::string key = w[i].substr(0, eq);
            std::string val = w[i].substr(eq + 1);
            std::vector<std::string> list;
            // A list is recognised only when nothing follows the `=` in the same word and the next
            // word is `[`. The first `]` closes it, so lists do not nest.
            if (val.empty() && i + 1 < w.size() && w[i + 1] == "[") {
                i += 2;
                while (i < w.size() && w[i] != "]")
                    list.push_back(w[i++]);
                if (i >= w.size())
                    fail(line_, "missing ]");
                // i now stands on the `]`, and the loop's own increment moves past it.
                lists_[key] = list;
            } else {
                values_[key] = val;
            }
        }
    }
    // An optional number falls back to dflt, 0 unless given. Only a key that was found is marked
    // as used, so the call order does not matter as long as done() comes last.
    uint32_t u(const char* key, uint32_t dflt = 0, bool required = false) {
        auto it = values_.find(key);
        if (it == values_.end()) {
            if (required)
                fail(line_, std::string("missing ") + key + "=");
            return dflt;
        }
        used_.insert(key);
        return parseU(line_, it->second);
    }
    std::string s(const char* key) {
        auto it = values_.find(key);
        if (it == values_.end())
            fail(line_, std::string("missing ") + key + "=");
        used_.insert(key);
        return it->second;
    }
    bool has(const char* key) const { return values_.count(key) || lists_.count(key); }
    std::vector<std::string> list(const char* key) {
        used_.insert(key);
        auto it = lists_.find(key);
        return it == lists_.end() ? std::vector<std::string>() : it->second;
    }
    std::vector<uint32_t> ulist(const char* key) {
        std::vector<uint32_t> out;
        for (auto& w : list(key))
            out.push_back(parseU(line_, w));
        return out;
    }
    // To be called after all the getters. Any key that no getter asked for is an error, which
    // catches misspellings and also arguments that do not fit the chosen kind, such as `method=`
    // on a slot trait.
    void done() {
        for (auto& [k, v] : values_)
            if (!used_.count(k))
                fail(line_, "unknown argument " + k + "=");
        for (auto& [k, v] : lists_)
            if (!used_.count(k))
                fail(line_, "unknown argument " + k + "=");
    }

private:
    int line_;
    std::map<std::string, std::string> values_;
    std::map<std::string, std::vector<std::string>> lists_;
    // Names claimed by the getters, shared by single values and lists, and compared with both maps
    // in done().
    std::set<std::string> used_;
};

// Splits at the first colon: `3:6` gives {3, 6}. Both halves must be numbers, so `3:` fails in
// parseInt.
std::pair<uint32_t, uint32_t> pairOf(int line, const std::string& w) {
    size_t c = w.find(':');
    if (c == std::string::npos)
        fail(line, "A:B expected, found '" + w + "'");
    return {parseU(line, w.substr(0, c)), parseU(line, w.substr(c + 1))};
}

// ---------------------------------------------------------------- assembler

class Assembler {
public:
    // Builds the whole AbcFile first and serializes it once. Truncation and appended bytes then
    // act on the finished block, in that order, wherever their lines stand in the text: a 100-byte
    // block with `truncate 40` and `append 1 2` ends as 42 bytes.
    std::vector<uint8_t> run(const std::string& text) {
        lines_ = tokenize(text);
        // body() advances idx_ itself up to its `end` line, and this increment then steps past it.
        // The index is a member for that reason.
        for (idx_ = 0; idx_ < lines_.size(); idx_++)
            directive(lines_[idx_]);
        std::vector<uint8_t> bytes = writeAbc(f_);
        if (truncate_ >= 0) {
            if (size_t(truncate_) > bytes.size())
                fail(truncateLine_, "truncate beyond the block's " + std::to_string(bytes.size()) + " bytes");
            bytes.resize(size_t(truncate_));
        }
        bytes.insert(bytes.end(), append_.begin(), append_.end());
        return bytes;
    }

private:
    // Where the next trait line goes; null until an instance, class, script or body has been seen.
    // It points into an element of one of f_'s vectors, and growing that vector may move the
    // element, so the pointer is set again after each such insertion.
    std::vector<Trait>* traitTarget_ = nullptr;
    AbcFile f_;
    std::vector<Line> lines_;
    size_t idx_ = 0;
    // -1 means that no truncate line was given, which keeps `truncate 0` usable. A later truncate
    // line replaces an earlier one.
    long truncate_ = -1;
    int truncateLine_ = 0;
    std::vector<uint8_t> append_;

    template <typename T>
    void add(std::vector<T>& pool, T v) {
        // Has to run before the push, because callers take size() - 1 as the new entry's index.
        // The lookups further down start at 1 and leave entry 0 out, as index 0 of an ABC constant
        // pool is reserved.
        ensurePlaceholder(pool);
        pool.push_back(std::move(v));
    }

    void directive(const Line& l) {
        const auto& w = l.words;
        const std::string& d = w[0];
        int n = l.number;
        // The count includes the directive word, so need(3) stands for two operands, and the
        // message subtracts one again.
        auto need = [&](size_t count) {
            if (w.size() != count)
                fail(n, d + " takes " + std::to_string(count - 1) + " operands");
        };
        if (d == "version") {
            need(3);
            f_.major = uint16_t(parseU(n, w[1]));
            f_.minor = uint16_t(parseU(n, w[2]));
        } else if (d == "pool") {
            // pool KIND count N: an explicit count for an empty pool (0 or 1).
            need(4);
            uint32_t c = parseU(n, w[3]);
            if (c > 1 || w[2] != "count")
                fail(n, "pool KIND count 0|1");
            // resize can also shrink, so a pool line that follows entries of the same kind cuts
            // them down to the given count.
            auto sz = [&](auto& v) { v.resize(c); };
            if (w[1] == "int") sz(f_.ints);
            else if (w[1] == "uint") sz(f_.uints);
            else if (w[1] == "double") sz(f_.doubles);
            else if (w[1] == "float") sz(f_.floats);
            else if (w[1] == "string") sz(f_.strings);
            else if (w[1] == "namespace") sz(f_.namespaces);
            else if (w[1] == "nsset") sz(f_.nsSets);
            else if (w[1] == "multiname") sz(f_.multinames);
            else fail(n, "unknown pool " + w[1]);
        } else if (d == "int") {
            need(2);
            int64_t v = parseInt(n, w[1]);
            // The range is that of a signed 32-bit value, so `0xFFFFFFFF` is refused and minus one
            // has to be written as `-1`.
            if (v < INT32_MIN || v > INT32_MAX)
                fail(n, "int out of range");
            add(f_.ints, int32_t(v));
        } else if (d == "uint") {
            need(2);
            add(f_.uints, parseU(n, w[1]));
        } else if (d == "double") {
            need(2);
            add(f_.doubles, parseDouble(n, w[1]));
        } else if (d == "float") {
            need(2);
            // Parsed in double precision and then narrowed, so `nan`, `inf` and `-inf` work here
            // too.
            add(f_.floats, float(parseDouble(n, w[1])));
        } else if (d == "string") {
            need(2);
            if (w[1].empty() || w[1][0] != '"')
                fail(n, "string expects a quoted text");
            add(f_.strings, w[1].substr(1));
        } else if (d == "namespace") {
            need(3);
            Namespace ns;
            bool found = false;
            for (auto& e : kNsKindNames)
                if (w[1] == e[0]) {
                    ns.kind = uint8_t(e[1][0]);
                    found = true;
                }
            // A kind without a name in the table can still be written as a number.
            if (!found)
                ns.kind = uint8_t(parseU(n, w[1]));
            ns.name = parseU(n, w[2]);
            add(f_.namespaces, ns);
        } else if (d == "nsset") {
            std::vector<uint32_t> set;
            for (size_t i = 1; i < w.size(); i++)
                set.push_back(parseU(n, w[i]));
            add(f_.nsSets, set);
        } else if (d == "multiname") {
            if (w.size() < 2)
                fail(n, "multiname kind expected");
            Multiname mn;
            const MnKindName* k = nullptr;
            for (auto& e : kMnKinds)
                if (w[1] == e.name)
                    k = &e;
            if (!k)
                fail(n, "unknown multiname kind " + w[1]);
            mn.kind = k->kind;
            // Operand order depends on the kind: the QName forms take the namespace and then the
            // name, while the Multiname forms take the name and then the namespace set. The RT and
            // L forms leave out whatever is supplied at run time.
            switch (mn.kind) {
            case MN_QName: case MN_QNameA:
                need(4);
                mn.ns = parseU(n, w[2]);
                mn.name = parseU(n, w[3]);
                break;
            case MN_RTQName: case MN_RTQNameA:
                need(3);
                mn.name = parseU(n, w[2]);
                break;
            case MN_RTQNameL: case MN_RTQNameLA:
                need(2);
                break;
            case MN_Multiname: case MN_MultinameA:
                need(4);
                mn.name = parseU(n, w[2]);
                mn.nsSet = parseU(n, w[3]);
                break;
            case MN_MultinameL: case MN_MultinameLA:
                need(3);
                mn.nsSet = parseU(n, w[2]);
                break;
            case MN_TypeName:
                if (w.size() < 3)
                    fail(n, "typename BASE PARAM...");
                mn.base = parseU(n, w[2]);
                // Parameters are optional: `multiname` with this kind and only a base gives an
                // empty params list.
                for (size_t i = 3; i < w.size(); i++)
                    mn.params.push_back(parseU(n, w[i]));
                break;
            }
            add(f_.multinames, mn);
        } else if (d == "method") {
            Args a(l, 1);
            MethodInfo m;
            m.returnType = a.u("ret");
            m.name = a.u("name");
            m.flags = uint8_t(a.u("flags"));
            m.paramTypes = a.ulist("params");
            // Options are written as VALUE:KIND, so `options=[3:6]` stores value 3 with kind 6.
            for (auto& o : a.list("options")) {
                auto [v, k] = pairOf(n, o);
                m.options.push_back({v, uint8_t(k)});
            }
            m.paramNames = a.ulist("names");
            a.done();
            f_.methods.push_back(m);
        } else if (d == "metadata") {
            Args a(l, 1);
            Metadata md;
            md.name = a.u("name");
            for (auto& it : a.list("items")) {
                auto [k, v] = pairOf(n, it);
                md.keys.push_back(k);
                md.values.push_back(v);
            }
            a.done();
            f_.metadata.push_back(md);
        } else if (d == "instance") {
            Args a(l, 1);
            InstanceInfo ii;
            ii.name = a.u("name");
            ii.superName = a.u("super");
            ii.flags = uint8_t(a.u("flags"));
            ii.protectedNs = a.u("protns");
            ii.interfaces = a.ulist("interfaces");
            ii.iinit = a.u("iinit");
            a.done();
            f_.instances.push_back(ii);
            // Taken after the push_back, so it refers to the stored copy and not to the local ii.
            // Trait lines that follow belong to this instance until another owner appears; lines
            // such as `method` or `string` in between do not change that.
            traitTarget_ = &f_.instances.back().traits;
        } else if (d == "class") {
            Args a(l, 1);
            ClassInfo ci;
            ci.cinit = a.u("cinit");
            a.done();
            f_.classes.push_back(ci);
            traitTarget_ = &f_.classes.back().traits;
        } else if (d == "script") {
            Args a(l, 1);
            ScriptInfo si;
            si.init = a.u("init");
            a.done();
            f_.scripts.push_back(si);
            traitTarget_ = &f_.scripts.back().traits;
        } else if (d == "trait") {
            if (w.size() < 2)
                fail(n, "trait kind expected");
            if (!traitTarget_)
                fail(n, "trait outside an instance, class, script or body");
            Trait t;
            bool found = false;
            // The position in the name table is the kind's numeric value.
            for (int k = 0; k < 16; k++)
                if (w[1] == kTraitKindNames[k]) {
                    t.kind = uint8_t(k);
                    found = true;
                }
            if (!found)
                fail(n, "unknown trait kind " + w[1]);
            Args a(l, 2);
            t.name = a.u("name");
            t.attrs = uint8_t(a.u("attrs"));
            t.id = a.u("id");
            // The kind decides which keys are read, and `index` holds a type, class or method
            // index accordingly. Keys belonging to another kind stay unclaimed and make done()
            // fail.
            if (t.kind == TK_Slot || t.kind == TK_Const) {
                t.index = a.u("type");
                t.value = a.u("value");
                t.valueKind = uint8_t(a.u("vkind"));
            } else if (t.kind == TK_Class) {
                t.index = a.u("class");
            } else {
                t.index = a.u("method");
            }
            t.metadata = a.ulist("meta");
            // The flag follows from the list, so the text need not set it in `attrs=`; a list
            // without the flag would contradict the trait's attributes.
            if (!t.metadata.empty())
                t.attrs |= TA_Metadata;
            a.done();
            traitTarget_->push_back(t);
        } else if (d == "body") {
            body(l);
        } else if (d == "truncate") {
            need(2);
            truncate_ = long(parseU(n, w[1]));
            truncateLine_ = n;
        } else if (d == "append") {
            // Bytes from several append lines accumulate in the order of the text.
            for (size_t i = 1; i < w.size(); i++) {
                uint32_t b = parseU(n, w[i]);
                if (b > 255)
                    fail(n, "byte out of range");
                append_.push_back(uint8_t(b));
            }
        } else {
            fail(n, "unknown directive '" + d + "'");
        }
    }

    // Conveniences for hand-written code: "text" for a string operand or, for
    // a multiname operand, a public name; #VALUE for pushint, pushuint and
    // pushdouble. The entries are added to the pools when first used.
    uint32_t internString(const std::string& text) {
        for (size_t i = 1; i < f_.strings.size(); i++)
            if (f_.strings[i] == text)
                return uint32_t(i);
        add(f_.strings, text);
        return uint32_t(f_.strings.size() - 1);
    }
    // Turns the first operand word of an instruction into its number. The opcode decides which
    // pool a quoted text or a # value goes to, and a plain number passes through unchanged,
    // without a check against the pool's size.
    uint32_t firstOperand(uint8_t op, const std::string& word, int line) {
        if (!word.empty() && word[0] == '"') {
            std::string text = word.substr(1);
            switch (op) {
            case OP_pushstring: case OP_debugfile: case OP_dxns:
                return internString(text);
            case OP_getsuper: case OP_setsuper: case OP_callsuper: case OP_callsupervoid:
            case OP_callproperty: case OP_callproplex: case OP_callpropvoid: case OP_constructprop:
            case OP_getproperty: case OP_setproperty: case OP_initproperty: case OP_deleteproperty:
            case OP_getdescendants: case OP_findpropstrict: case OP_findproperty: case OP_finddef:
            case OP_getlex: case OP_coerce: case OP_astype: case OP_istype: {
                uint32_t empty = internString("");
                // 0 serves as "not found", which works because the search starts at index 1.
                uint32_t ns = 0;
                for (size_t i = 1; i < f_.namespaces.size() && !ns; i++)
                    if (f_.namespaces[i].kind == NS_Package && f_.namespaces[i].name == empty)
                        ns = uint32_t(i);
                if (!ns) {
                    add(f_.namespaces, Namespace{NS_Package, empty});
                    ns = uint32_t(f_.namespaces.size() - 1);
                }
                // The name is compared by index in the loop below. As internString returns the
                // first of several equal strings, a multiname that refers to a later duplicate
                // does not match, and a new entry is made.
                uint32_t name = internString(text);
                for (size_t i = 1; i < f_.multinames.size(); i++)
                    if (f_.multinames[i].kind == MN_QName && f_.multinames[i].ns == ns && f_.multinames[i].name == name)
                        return uint32_t(i);
                Multiname m;
                m.kind = MN_QName;
                m.ns = ns;
                m.name = name;
                add(f_.multinames, m);
                return uint32_t(f_.multinames.size() - 1);
            }
            default:
                fail(line, "a quoted operand is only for strings and names");
            }
        }
        if (!word.empty() && word[0] == '#') {
            std::string v = word.substr(1);
            switch (op) {
            case OP_pushint: {
                int64_t x = parseInt(line, v);
                if (x < INT32_MIN || x > INT32_MAX)
                    fail(line, "int out of range");
                // Unlike strings there is no lookup: each # operand appends its own entry, so two
                // `pushint #7` lines take two indices.
                add(f_.ints, int32_t(x));
                return uint32_t(f_.ints.size() - 1);
            }
            case OP_pushuint:
                add(f_.uints, parseU(line, v));
                return uint32_t(f_.uints.size() - 1);
            case OP_pushdouble:
                add(f_.doubles, parseDouble(line, v));
                return uint32_t(f_.doubles.size() - 1);
            default:
                fail(line, "a #value operand is only for pushint, pushuint and pushdouble");
            }
        }
        return parseU(line, word);
    }

    struct Fixup {
        // Position in the code of the first of three bytes, written as zeros until the labels are
        // known.
        size_t at;     // where the s24 goes
        size_t base;   // offsets are relative to this position
        std::string label;
        int line;
    };

    // Reads lines from the one after head up to `end`, emitting code as it goes. Labels may be
    // used before they are defined, so branch offsets and exception ranges are filled in only
    // after the last line has been read.
    void body(const Line& head) {
        Args a(head, 1);
        f_.bodies.emplace_back();
        // This reference has to stay valid to the end of the method. It does, because nothing in
        // the loop adds another body: the only directive passed on from here is `trait`.
        MethodBody& b = f_.bodies.back();
        b.method = a.u("method");
        b.maxStack = a.u("maxstack");
        b.localCount = a.u("locals");
        b.initScopeDepth = a.u("initscope");
        b.maxScopeDepth = a.u("maxscope");
        a.done();
        std::map<std::string, size_t> labels;
        std::vector<Fixup> fixups;
        struct PendingException {
            std::string from, to, target;
            uint32_t type, name;
            int line;
        };
        std::vector<PendingException> pending;
        std::vector<uint8_t>& code = b.code;
        // Writes seven bits per byte, low group first, with the high bit set on all but the last:
        // 300 becomes AC 02. After four groups the rest goes out as a fifth byte, so a full 32-bit
        // value fits: 0xFFFFFFFF becomes FF FF FF FF 0F.
        auto u30 = [&](uint32_t v) {
            for (int i = 0; i < 4; i++) {
                if (v < 0x80) {
                    code.push_back(uint8_t(v));
                    return;
                }
                code.push_back(uint8_t((v & 0x7F) | 0x80));
                v >>= 7;
            }
            code.push_back(uint8_t(v));
        };
        // Low byte first, in two's complement: -5 becomes FB FF FF.
        auto s24 = [&](int32_t v) {
            code.push_back(uint8_t(v));
            code.push_back(uint8_t(v >> 8));
            code.push_back(uint8_t(v >> 16));
        };
        bool ended = false;
        for (idx_++; idx_ < lines_.size(); idx_++) {
            const Line& l = lines_[idx_];
            const auto& w = l.words;
            int n = l.number;
            const std::string& m = w[0];
            if (m == "end") {
                ended = true;
                break;
            }
            // A label must be alone on its line. It stands for the position of the next byte
            // emitted, so one placed just before `end` equals the code's length, which is useful
            // as the end of an exception range.
            if (m.size() > 1 && m.back() == ':' && w.size() == 1) {
                std::string name = m.substr(0, m.size() - 1);
                if (labels.count(name))
                    fail(n, "label " + name + " defined twice");
                labels[name] = code.size();
                continue;
            }
            if (m == "trait") {
                // Set before the call, so that directive() adds to this body and not to the owner
                // that was current before it.
                traitTarget_ = &b.traits;
                directive(l);
                continue;
            }
            if (m == "exception") {
                Args ea(l, 1);
                // Positions are kept as text because their labels may come later. The line number
                // is kept with them so that an undefined label is reported where it was used.
                PendingException pe{ea.s("from"), ea.s("to"), ea.s("target"), ea.u("type"), ea.u("name"), n};
                ea.done();
                pending.push_back(pe);
                continue;
            }
            if (m == "bytes") {
                // Raw bytes enter the code unchecked as instructions, but they count towards the
                // label positions after them.
                for (size_t i = 1; i < w.size(); i++) {
                    uint32_t v = parseU(n, w[i]);
                    if (v > 255)
                        fail(n, "byte out of range");
                    code.push_back(uint8_t(v));
                }
                continue;
            }
            int op = -1;
            for (int i = 0; i < 256; i++)
                if (m == kOpcodeTableFloat[i].name) {
                    op = i;
                    break;
                }
            if (op < 0)
                fail(n, "unknown instruction '" + m + "'");
            // Position of the opcode byte, taken before it is pushed; the bases of branch offsets
            // are computed from it.
            size_t at = code.size();
            code.push_back(uint8_t(op));
            auto branch = [&](const std::string& target, size_t base) {
                // A target that starts with a digit or a sign is the literal offset, written as it
                // stands without using base: `jump 0` goes to the next instruction. A label whose
                // name starts that way therefore cannot be reached by a branch.
                if (!target.empty() && (isdigit(uint8_t(target[0])) || target[0] == '-' || target[0] == '+')) {
                    int64_t v = parseInt(n, target[0] == '+' ? target.substr(1) : target);
                    if (v < -0x800000 || v > 0x7FFFFF)
                        fail(n, "branch offset out of range");
                    s24(int32_t(v));
                } else {
                    // code.size() has to be recorded before the zeros are pushed, so that it
                    // points at the first of them.
                    fixups.push_back({code.size(), base, target, n});
                    s24(0);
                }
            };
            auto operands = [&](size_t count) {
                if (w.size() != count + 1)
                    fail(n, m + " takes " + std::to_string(count) + " operands");
            };
            if (op == OP_lookupswitch) {
                // lookupswitch DEFAULT [CASE...]
                if (w.size() < 4 || w[2] != "[" || w.back() != "]")
                    fail(n, "lookupswitch DEFAULT [CASES...]");
                // All offsets of a lookupswitch count from its own opcode byte, not from its end
                // as for the other branches.
                branch(w[1], at);
                size_t cases = w.size() - 4;
                if (cases == 0)
                    fail(n, "lookupswitch needs at least one case");
                // The format stores the number of cases minus one: `lookupswitch d [a b c]` writes
                // 2 and then three offsets. This is why an empty list is refused above.
                u30(uint32_t(cases - 1));
                for (size_t i = 3; i + 1 < w.size(); i++)
                    branch(w[i], at);
            } else if (isBranchOpcode(uint8_t(op))) {
                operands(1);
                // The offset counts from the end of the instruction (4 bytes).
                branch(w[1], at + 4);
            } else if (op == OP_pushbyte) {
                operands(1);
                int64_t v = parseInt(n, w[1]);
                // Signed and unsigned spellings are both accepted: `-1` and `255` give the same
                // byte FF.
                if (v < -128 || v > 255)
                    fail(n, "pushbyte value out of range");
                code.push_back(uint8_t(v));
            } else if (op == OP_debug) {
                operands(4);
                code.push_back(uint8_t(parseU(n, w[1])));
                // The operands alternate between a single byte and a variable-length number, which
                // the general path below, with u30s only, could not write.
                u30(parseU(n, w[2]));
                code.push_back(uint8_t(parseU(n, w[3])));
                u30(parseU(n, w[4]));
            } else if (op == OP_pushshort) {
                operands(1);
                int64_t v = parseInt(n, w[1]);
                if (v < -32768 || v > 0xFFFFFFFFll)
                    fail(n, "pushshort value out of range");
                // A negative value is cut to 30 bits, so -1 becomes 0x3FFFFFFF and is written as
                // FF FF FF FF 03. Values from zero up keep all 32 bits.
                u30(uint32_t(v) & (v < 0 ? 0x3FFFFFFFu : 0xFFFFFFFFu));
            } else {
                int count = kOpcodeTableFloat[op].operandCount;
                if (count < 0)
                    count = int(w.size()) - 1; // internal opcodes: take what is given as u30s
                operands(size_t(count));
                // Only the first operand may be quoted text or a # value. In `callproperty "f" 2`
                // the name goes through firstOperand, and the argument count has to be a plain
                // number.
                for (int i = 0; i < count; i++)
                    u30(i == 0 ? firstOperand(uint8_t(op), w[1], n) : parseU(n, w[size_t(i) + 1]));
            }
        }
        if (!ended)
            fail(head.number, "body without end");
        // Turns a label into a code position. Labels win over numbers, so a label named `12` hides
        // position 12. The numeric form is an absolute position and serves exception lines, as
        // branch() has already handled targets that start with a digit.
        auto resolve = [&](const std::string& name, int line) -> size_t {
            auto it = labels.find(name);
            if (it != labels.end())
                return it->second;
            if (!name.empty() && isdigit(uint8_t(name[0])))
                return parseU(line, name);
            fail(line, "undefined label " + name);
        };
        for (const Fixup& fx : fixups) {
            // Example: a jump at position 10 has base 14, so a label at 0 gives -14, stored as F2
            // FF FF.
            int64_t off = int64_t(resolve(fx.label, fx.line)) - int64_t(fx.base);
            code[fx.at] = uint8_t(off);
            code[fx.at + 1] = uint8_t(off >> 8);
            code[fx.at + 2] = uint8_t(off >> 16);
        }
        for (const PendingException& pe : pending)
            b.exceptions.push_back({uint32_t(resolve(pe.from, pe.line)), uint32_t(resolve(pe.to, pe.line)),
                                    uint32_t(resolve(pe.target, pe.line)), pe.type, pe.name});
        // Trait lines after `end` also go to this body, even if it had none inside.
        traitTarget_ = &b.traits;
    }
};

} // namespace

// A new Assembler for each call, so no pools, trait target or truncation carry over. Malformed
// text ends in an AbcError and returns no partial result.
std::vector<uint8_t> assembleAbc(const std::string& text) { return Assembler().run(text); }

} // namespace tuvo::abc
