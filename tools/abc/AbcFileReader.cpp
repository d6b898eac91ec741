// Reader of ABC blocks into the AbcFile model. Every read is bounded by the block;
// every count is checked against the bytes left (each entry takes at least one
// byte), so a hostile count cannot make us allocate more than the input size.

#include "tools/abc/AbcFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tuvo::abc {
namespace {

// Cursor over a byte range it does not own, so the buffer must outlive the reader. Each read tests
// the bounds before moving pos_, which keeps start_ <= pos_ <= end_ and stops left() from wrapping
// around.
class AbcFileReader {
public:
    AbcFileReader(const uint8_t* data, size_t size) : start_(data), pos_(data), end_(data + size) {}

    // The offset is where the cursor stands now, after whatever was already consumed: an unknown
    // kind byte at offset 20 is reported as offset 21.
    [[noreturn]] void fail(const char* what) const {
        throw AbcError(std::string("corrupt block: ") + what + " at offset " + std::to_string(offset()),
                       long(offset()));
    }
    size_t offset() const { return size_t(pos_ - start_); }
    size_t left() const { return size_t(end_ - pos_); }

    uint8_t byte() {
        if (pos_ >= end_)
            fail("read past the end");
        return *pos_++;
    }
    // Low byte first. The first byte is read in its own statement because the operands of | have
    // no fixed order of evaluation.
    uint16_t u16() {
        uint16_t lo = byte();
        return uint16_t(lo | byte() << 8);
    }
    // The variable-length 32-bit form: the fifth byte is taken whole.
    uint32_t u32() {
        // Seven bits per byte, lowest group first, with the high bit meaning that more follows: AC
        // 02 gives 0x2C | 2 << 7 = 300.
        uint32_t result = 0;
        for (int i = 0; i < 4; i++) {
            uint8_t b = byte();
            result |= uint32_t(b & 0x7F) << (7 * i);
            if (!(b & 0x80))
                return result;
        }
        // After the shift by 28 only the low four bits of the fifth byte remain, and its high bit
        // does not ask for a sixth.
        return result | uint32_t(byte()) << 28;
    }
    uint32_t u30() {
        const uint8_t* at = pos_;
        uint32_t v = u32();
        // Either of the top two bits means a value of 2^30 or more. The cursor goes back first, so
        // that the error names the number's first byte and not the one after it.
        if (v & 0xC0000000u) {
            pos_ = at;
            fail("u30 value above 30 bits");
        }
        return v;
    }
    // A count of entries that each take at least one byte.
    uint32_t count() {
        // Callers resize vectors to this result, so the check has to come before they allocate: a
        // count of 5 with 4 bytes left fails here.
        uint32_t n = u30();
        if (n > left())
            fail("count above the bytes left");
        return n;
    }
    double f64() {
        if (left() < 8)
            fail("read past the end");
        double d;
        // Copied bytewise because pos_ can stand at any alignment, where a direct load through a
        // double pointer would be undefined.
        std::memcpy(&d, pos_, 8);
        pos_ += 8;
        return d;
    }
    float f32() {
        if (left() < 4)
            fail("read past the end");
        float f;
        std::memcpy(&f, pos_, 4);
        pos_ += 4;
        return f;
    }
    // The explicit length keeps zero bytes inside the text, and n = 0 gives an empty string. The
    // bytes are not checked as UTF-8.
    std::string bytes(uint32_t n) {
        if (n > left())
            fail("string past the end");
        std::string s(reinterpret_cast<const char*>(pos_), n);
        pos_ += n;
        return s;
    }
    bool atEnd() const { return pos_ == end_; }

private:
    const uint8_t* start_;
    const uint8_t* pos_;
    const uint8_t* end_;
};

// Shared by instances, classes, scripts and method bodies, whose trait lists have the same layout.
// It leaves the cursor just after the last trait.
void readTraits(AbcFileReader& r, std::vector<Trait>& traits) {
    uint32_t n = r.count();
    traits.resize(n);
    for (Trait& t : traits) {
        t.name = r.u30();
        // One byte carries both parts: 0x46 splits into kind 6 (const) and attrs 0x40, which
        // announces a metadata list.
        uint8_t kb = r.byte();
        t.kind = kb & 0x0F;
        t.attrs = kb & 0xF0;
        switch (t.kind) {
        case TK_Slot:
        case TK_Const:
            t.id = r.u30();
            t.index = r.u30();
            t.value = r.u30();
            // The kind byte exists only for a nonzero value. Reading it after a zero would shift
            // every later field by one byte.
            if (t.value)
                t.valueKind = r.byte();
            break;
        case TK_Method:
        case TK_Getter:
        case TK_Setter:
        case TK_Class:
            t.id = r.u30();
            t.index = r.u30();
            break;
        default:
            r.fail("unsupported trait kind");
        }
        // The metadata list follows the fields of the kind, so this has to stay after the switch.
        if (t.attrs & TA_Metadata) {
            uint32_t m = r.count();
            t.metadata.resize(m);
            for (uint32_t& x : t.metadata)
                x = r.u30();
        }
    }
}

} // namespace

AbcFile readAbc(const uint8_t* data, size_t size) {
    AbcFileReader r(data, size);
    AbcFile f;
    // Tested before the version is read, so a tiny input gets this message and not a general read
    // error.
    if (size < 4)
        throw AbcError("corrupt block: shorter than its header", 0);
    f.minor = r.u16();
    f.major = r.u16();
    uint32_t v = f.version();
    // The major number is in the high half: 46.16 is accepted, and 47.12 to 47.16.
    if (v != 0x2E0010 && !(v >= 0x2F000C && v <= 0x2F0010))
        throw AbcError("not an ABC block of a supported version: major_version=" + std::to_string(f.major) +
                       " minor_version=" + std::to_string(f.minor), 0);

    // In the pools the count includes entry 0, which has no bytes: a count of 3 is followed by
    // entries 1 and 2. Counts 0 and 1 both store nothing, but the vector size keeps them apart.
    uint32_t n = r.count();
    f.ints.resize(n);
    for (uint32_t i = 1; i < n; i++)
        f.ints[i] = int32_t(r.u32());
    n = r.count();
    f.uints.resize(n);
    for (uint32_t i = 1; i < n; i++)
        f.uints[i] = r.u32();
    n = r.count();
    f.doubles.resize(n);
    for (uint32_t i = 1; i < n; i++)
        f.doubles[i] = r.f64();
    // Other versions have no count at this place, so reading one would swallow the count of the
    // strings.
    if (f.hasFloatPool()) {
        n = r.count();
        f.floats.resize(n);
        for (uint32_t i = 1; i < n; i++)
            f.floats[i] = r.f32();
    }
    n = r.count();
    f.strings.resize(n);
    // The length is a plain u30 because bytes() does its own check against the bytes left.
    for (uint32_t i = 1; i < n; i++)
        f.strings[i] = r.bytes(r.u30());
    n = r.count();
    f.namespaces.resize(n);
    for (uint32_t i = 1; i < n; i++) {
        Namespace& ns = f.namespaces[i];
        ns.kind = r.byte();
        switch (ns.kind) {
        case NS_Private: case NS_Namespace: case NS_Package: case NS_PackageInternal:
        case NS_Protected: case NS_Explicit: case NS_StaticProtected:
            break;
        default:
            r.fail("unknown namespace kind");
        }
        ns.name = r.u30();
    }
    n = r.count();
    f.nsSets.resize(n);
    for (uint32_t i = 1; i < n; i++) {
        uint32_t m = r.count();
        f.nsSets[i].resize(m);
        for (uint32_t& x : f.nsSets[i])
            x = r.u30();
    }
    n = r.count();
    f.multinames.resize(n);
    for (uint32_t i = 1; i < n; i++) {
        Multiname& mn = f.multinames[i];
        mn.kind = r.byte();
        // The kind decides which fields are stored and in which order; the others keep their
        // default of 0. QName kinds put the namespace before the name, while Multiname kinds put
        // the name before the set.
        switch (mn.kind) {
        case MN_QName: case MN_QNameA:
            mn.ns = r.u30();
            mn.name = r.u30();
            break;
        case MN_RTQName: case MN_RTQNameA:
            mn.name = r.u30();
            break;
        case MN_RTQNameL: case MN_RTQNameLA:
            break;
        case MN_Multiname: case MN_MultinameA:
            mn.name = r.u30();
            mn.nsSet = r.u30();
            break;
        case MN_MultinameL: case MN_MultinameLA:
            mn.nsSet = r.u30();
            break;
        case MN_TypeName: {
            mn.base = r.u30();
            uint32_t pc = r.count();
            mn.params.resize(pc);
            for (uint32_t& x : mn.params)
                x = r.u30();
            break;
        }
        default:
            r.fail("unknown multiname kind");
        }
    }

    n = r.count();
    f.methods.resize(n);
    // From here on the lists have no implicit entry, so the loops start at index 0.
    for (MethodInfo& m : f.methods) {
        // The parameter count comes before the return type, but the types come after it, hence the
        // wait before the resize.
        uint32_t pc = r.count();
        m.returnType = r.u30();
        m.paramTypes.resize(pc);
        for (uint32_t& x : m.paramTypes)
            x = r.u30();
        m.name = r.u30();
        m.flags = r.byte();
        if (m.flags & MF_HasOptional) {
            uint32_t oc = r.count();
            // Keeps options no longer than paramTypes and never empty when the flag is set: with 2
            // parameters, 1 or 2 defaults pass and 0 or 3 fail.
            if (oc == 0 || oc > pc)
                r.fail("bad optional parameter count");
            m.options.resize(oc);
            for (OptionDetail& o : m.options) {
                o.value = r.u30();
                o.kind = r.byte();
            }
        }
        // Names have no count of their own; there is one for each parameter.
        if (m.flags & MF_HasParamNames) {
            m.paramNames.resize(pc);
            for (uint32_t& x : m.paramNames)
                x = r.u30();
        }
    }

    n = r.count();
    f.metadata.resize(n);
    for (Metadata& md : f.metadata) {
        md.name = r.u30();
        uint32_t ic = r.count();
        md.keys.resize(ic);
        md.values.resize(ic);
        // All keys come first, then all values: two items are stored as k0 k1 v0 v1, so the loops
        // cannot be merged.
        for (uint32_t& x : md.keys)
            x = r.u30();
        for (uint32_t& x : md.values)
            x = r.u30();
    }

    n = r.count();
    f.instances.resize(n);
    for (InstanceInfo& ii : f.instances) {
        ii.name = r.u30();
        ii.superName = r.u30();
        ii.flags = r.byte();
        if (ii.flags & IF_ProtectedNs)
            ii.protectedNs = r.u30();
        uint32_t ic = r.count();
        ii.interfaces.resize(ic);
        for (uint32_t& x : ii.interfaces)
            x = r.u30();
        ii.iinit = r.u30();
        readTraits(r, ii.traits);
    }
    // No count is stored for classes. n must still hold the instance count here, which gives both
    // vectors the same size.
    f.classes.resize(n);
    for (ClassInfo& ci : f.classes) {
        ci.cinit = r.u30();
        readTraits(r, ci.traits);
    }
    n = r.count();
    f.scripts.resize(n);
    for (ScriptInfo& si : f.scripts) {
        si.init = r.u30();
        readTraits(r, si.traits);
    }
    n = r.count();
    f.bodies.resize(n);
    for (MethodBody& b : f.bodies) {
        b.method = r.u30();
        b.maxStack = r.u30();
        b.localCount = r.u30();
        b.initScopeDepth = r.u30();
        b.maxScopeDepth = r.u30();
        uint32_t len = r.u30();
        if (len > r.left())
            r.fail("code past the end");
        std::string code = r.bytes(len);
        b.code.assign(code.begin(), code.end());
        uint32_t ec = r.count();
        b.exceptions.resize(ec);
        for (ExceptionInfo& e : b.exceptions) {
            e.from = r.u30();
            e.to = r.u30();
            e.target = r.u30();
            e.type = r.u30();
            e.name = r.u30();
        }
        readTraits(r, b.traits);
    }
    // The block must fill the input exactly; leftover bytes are an error.
    if (!r.atEnd())
        r.fail("bytes after the last method body");
    return f;
}

bool readWholeFile(const std::string& path, std::string& out, std::string* why) {
    auto failed = [&](int error) {
        if (why)
            *why = path + ": " + std::strerror(error);
        return false;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    // A directory opens for reading, but its first read fails: refused here
    // with the reason instead of reading as an empty file.
    struct stat st {};
    // st starts zeroed, so when fstat fails S_ISDIR is false and errno is chosen. It is saved
    // before close, which may change it.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return failed(error);
    }
    // Cleared only once the file is open and no directory, so earlier failures leave out as it
    // was. A later read error can leave part of the content in it.
    out.clear();
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal interrupted the read before any data arrived; try again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            return failed(error);
        }
        if (n == 0)
            break;
        out.append(chunk, size_t(n));
    }
    ::close(fd);
    return true;
}

bool readAbcFile(const std::string& path, const char* tool, std::string& bytes, AbcFile& out) {
    std::string why;
    if (!readWholeFile(path, bytes, &why)) {
        std::fprintf(stderr, "%s: error: cannot read %s\n", tool, why.c_str());
        return false;
    }
    try {
        // out is assigned only after a complete parse, so a corrupt block leaves the old model in
        // place, though bytes already holds the new content.
        out = readAbc(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: error: %s: %s\n", tool, path.c_str(), e.what());
        return false;
    }
    return true;
}

} // namespace tuvo::abc
