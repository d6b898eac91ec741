// Writer of the model: shortest encodings throughout, the float pool only for
// versions that have one.

#include "tools/abc/AbcFile.h"

#include <cstring>

namespace tuvo::abc {
namespace {

// Each method appends at the end of out and nothing is patched afterwards, so the order of the
// calls is the order of the bytes in the block, and a size has to be known before its contents go
// out.
class Writer {
public:
    std::vector<uint8_t> out;
    void byte(uint8_t b) { out.push_back(b); }
    void u16(uint16_t v) {
        byte(uint8_t(v));
        byte(uint8_t(v >> 8));
    }
    // Seven bits go out per byte, low bits first, with 0x80 set while more follow. 300 gives 0xAC
    // 0x02: its low seven bits are 0x2C, and the 2 left after the shift ends the value. Four
    // rounds take 28 bits, so a fifth byte holds at most four bits and needs no continuation bit.
    void u32(uint32_t v) {
        for (int i = 0; i < 4; i++) {
            if (v < 0x80) {
                byte(uint8_t(v));
                return;
            }
            byte(uint8_t((v & 0x7F) | 0x80));
            v >>= 7;
        }
        byte(uint8_t(v));
    }
    void u30(uint32_t v) {
        if (v & 0xC0000000u)
            throw AbcError("value " + std::to_string(v) + " does not fit in a u30");
        u32(v);
    }
    template <typename T>
    void raw(const T& v) {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        out.insert(out.end(), b, b + sizeof(T));
    }
    void traits(const std::vector<Trait>& ts) {
        u30(uint32_t(ts.size()));
        for (const Trait& t : ts) {
            u30(t.name);
            uint8_t attrs = t.attrs;
            // The attribute bits already sit in the upper half, so they are masked and not
            // shifted: kind 1 with attributes 0x40 becomes 0x41.
            byte(uint8_t((t.kind & 0x0F) | (attrs & 0xF0)));
            switch (t.kind) {
            case TK_Slot:
            case TK_Const:
                u30(t.id);
                u30(t.index);
                u30(t.value);
                // The kind byte exists only for a nonzero value index; one written after a 0 would
                // shift everything that follows.
                if (t.value)
                    byte(t.valueKind);
                break;
            default:
                u30(t.id);
                u30(t.index);
                break;
            }
            // The flag, not the length of the list, decides whether a count follows; with the flag
            // set, an empty list still writes a 0.
            if (attrs & TA_Metadata) {
                u30(uint32_t(t.metadata.size()));
                for (uint32_t m : t.metadata)
                    u30(m);
            }
        }
    }
};

} // namespace

std::vector<uint8_t> writeAbc(const AbcFile& f) {
    Writer w;
    w.out.reserve(4096);
    w.u16(f.minor);
    w.u16(f.major);
    w.u30(uint32_t(f.ints.size()));
    // Entry 0 of a pool is implied: the count includes it but the loop starts at 1, so three
    // entries write a 3 and two values. The values go through u32, since a negative int such as -5
    // becomes 0xFFFFFFFB, which u30 would refuse.
    for (size_t i = 1; i < f.ints.size(); i++)
        w.u32(uint32_t(f.ints[i]));
    w.u30(uint32_t(f.uints.size()));
    for (size_t i = 1; i < f.uints.size(); i++)
        w.u32(f.uints[i]);
    w.u30(uint32_t(f.doubles.size()));
    for (size_t i = 1; i < f.doubles.size(); i++)
        w.raw(f.doubles[i]);
    // Without a float pool not even a count is written. A list of one entry holds just the implied
    // one and loses nothing, but real constants would have nowhere to go and are refused.
    if (f.hasFloatPool()) {
        w.u30(uint32_t(f.floats.size()));
        for (size_t i = 1; i < f.floats.size(); i++)
            w.raw(f.floats[i]);
    } else if (f.floats.size() > 1) {
        throw AbcError("float constants need version 47.16");
    }
    w.u30(uint32_t(f.strings.size()));
    for (size_t i = 1; i < f.strings.size(); i++) {
        w.u30(uint32_t(f.strings[i].size()));
        w.out.insert(w.out.end(), f.strings[i].begin(), f.strings[i].end());
    }
    w.u30(uint32_t(f.namespaces.size()));
    for (size_t i = 1; i < f.namespaces.size(); i++) {
        w.byte(f.namespaces[i].kind);
        w.u30(f.namespaces[i].name);
    }
    w.u30(uint32_t(f.nsSets.size()));
    for (size_t i = 1; i < f.nsSets.size(); i++) {
        // Only the pool has an implied first entry; the members of a set are all written.
        w.u30(uint32_t(f.nsSets[i].size()));
        for (uint32_t x : f.nsSets[i])
            w.u30(x);
    }
    w.u30(uint32_t(f.multinames.size()));
    for (size_t i = 1; i < f.multinames.size(); i++) {
        const Multiname& mn = f.multinames[i];
        w.byte(mn.kind);
        switch (mn.kind) {
        case MN_QName: case MN_QNameA:
            w.u30(mn.ns);
            w.u30(mn.name);
            break;
        case MN_RTQName: case MN_RTQNameA:
            w.u30(mn.name);
            break;
        case MN_RTQNameL: case MN_RTQNameLA:
            break;
        case MN_Multiname: case MN_MultinameA:
            w.u30(mn.name);
            w.u30(mn.nsSet);
            break;
        case MN_MultinameL: case MN_MultinameLA:
            w.u30(mn.nsSet);
            break;
        case MN_TypeName:
            w.u30(mn.base);
            w.u30(uint32_t(mn.params.size()));
            for (uint32_t x : mn.params)
                w.u30(x);
            break;
        default:
            throw AbcError("unknown multiname kind " + std::to_string(mn.kind));
        }
    }
    w.u30(uint32_t(f.methods.size()));
    for (const MethodInfo& m : f.methods) {
        w.u30(uint32_t(m.paramTypes.size()));
        w.u30(m.returnType);
        for (uint32_t x : m.paramTypes)
            w.u30(x);
        w.u30(m.name);
        w.byte(m.flags);
        if (m.flags & MF_HasOptional) {
            w.u30(uint32_t(m.options.size()));
            for (const OptionDetail& o : m.options) {
                w.u30(o.value);
                w.byte(o.kind);
            }
        }
        // The names carry no count of their own, so their number must equal the parameter count
        // written above.
        if (m.flags & MF_HasParamNames) {
            if (m.paramNames.size() != m.paramTypes.size())
                throw AbcError("parameter names do not match the parameter count");
            for (uint32_t x : m.paramNames)
                w.u30(x);
        }
    }
    w.u30(uint32_t(f.metadata.size()));
    for (const Metadata& md : f.metadata) {
        w.u30(md.name);
        if (md.keys.size() != md.values.size())
            throw AbcError("metadata keys and values differ in number");
        // One count serves both lists, which is why their sizes must agree; all keys come first,
        // then all values.
        w.u30(uint32_t(md.keys.size()));
        for (uint32_t x : md.keys)
            w.u30(x);
        for (uint32_t x : md.values)
            w.u30(x);
    }
    if (f.instances.size() != f.classes.size())
        throw AbcError("instances and classes differ in number");
    w.u30(uint32_t(f.instances.size()));
    for (const InstanceInfo& ii : f.instances) {
        w.u30(ii.name);
        w.u30(ii.superName);
        w.byte(ii.flags);
        if (ii.flags & IF_ProtectedNs)
            w.u30(ii.protectedNs);
        w.u30(uint32_t(ii.interfaces.size()));
        for (uint32_t x : ii.interfaces)
            w.u30(x);
        w.u30(ii.iinit);
        w.traits(ii.traits);
    }
    // No count precedes the classes: the one written for the instances covers both, hence the size
    // check before it.
    for (const ClassInfo& ci : f.classes) {
        w.u30(ci.cinit);
        w.traits(ci.traits);
    }
    w.u30(uint32_t(f.scripts.size()));
    for (const ScriptInfo& si : f.scripts) {
        w.u30(si.init);
        w.traits(si.traits);
    }
    w.u30(uint32_t(f.bodies.size()));
    for (const MethodBody& b : f.bodies) {
        w.u30(b.method);
        w.u30(b.maxStack);
        w.u30(b.localCount);
        w.u30(b.initScopeDepth);
        w.u30(b.maxScopeDepth);
        w.u30(uint32_t(b.code.size()));
        w.out.insert(w.out.end(), b.code.begin(), b.code.end());
        w.u30(uint32_t(b.exceptions.size()));
        for (const ExceptionInfo& e : b.exceptions) {
            w.u30(e.from);
            w.u30(e.to);
            w.u30(e.target);
            w.u30(e.type);
            w.u30(e.name);
        }
        w.traits(b.traits);
    }
    // out is a member of w and not itself a local variable, so without the move the whole buffer
    // would be copied.
    return std::move(w.out);
}

} // namespace tuvo::abc
