/*
 * Turns the bytes of an ABC block into a filled AbcPool and raises a VerifyError when they are
 * malformed. parseAbcBlock checks the version, follows a reference to a compiled block if that is
 * what it was given, and passes the bytes to parseFull. There one AbcParser reads the sections in
 * file order through a single cursor, pos_, and later sections look up what earlier ones put into
 * the pool. Strings, names, metadata and bodies are recorded as positions in the block, so its
 * bytes must stay in place while those positions are in use.
 */
#include "vm/exec/AbcParser.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vm/core/ErrorMessages.h"
#include "vm/core/MultinameHashtable.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/LoaderCore.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/lists/TracedPointerList.h"

namespace tuvo {

// Joins two little-endian halves, minor first: the bytes 10 00 2E 00 give 0x002E0010, which is
// 46.16. The result is 0 or an error id. Version 0 passes as well, and the caller decides what it
// means. For an unknown version *version is still filled in, because the caller puts it into the
// error text; for fewer than four bytes it stays 0.
int32_t checkAbcVersion(const uint8_t* data, size_t length, uint32_t* version) {
    *version = 0;
    if (length < 4)
        return kErrorCorruptAbc;
    uint32_t minor = uint32_t(data[0]) | uint32_t(data[1]) << 8;
    uint32_t major = uint32_t(data[2]) | uint32_t(data[3]) << 8;
    uint32_t v = minor | major << 16;
    *version = v;
    if (v == 0 || v == kAbcVersion46_16 || (v >= kAbcVersion47_12 && v <= kAbcVersion47_16))
        return 0;
    return kErrorNotAbcFile;
}

namespace {

// Whether the Traits being read may be extended or overridden.
enum class Finality : bool { Open, Final };

constexpr uint32_t kMaxInterfaces = (1u << 28) - 1;

// Default sizes of objects whose class has no native entry.
constexpr uint16_t kDefaultInstanceSize = 32;
constexpr uint16_t kDefaultClassSize = 48;

// Reader for a single parse of a single block: it owns the cursor and the scratch lists, while the
// results go into pool_, which lives on. A failed check raises and does not come back, so the code
// after a check can count on it. The cursor starts at byte 4, behind the version, which means the
// caller must have made sure of at least four bytes.
class AbcParser {
public:
    AbcParser(LoaderCore* core, AbcPool* pool, const uint8_t* data, size_t length, Toplevel* toplevel,
              ScriptDomain* /*domain: the pool holds it*/, NativeInitializer* natives, uint32_t version)
        : core_(core),
          pool_(pool),
          start_(data),
          end_(data + length),
          pos_(data + 4),
          toplevel_(toplevel),
          natives_(natives),
          version_(version),
          instances_(core->gc()),
          bound_(core->gc()) {}

    void parse();

private:
    [[noreturn]] void fail(ErrorId id, String* a1 = nullptr, String* a2 = nullptr) {
        core_->raise(toplevel_, ErrorKind::VerifyError, id, a1, a2);
    }
    [[noreturn]] void corrupt() { fail(kErrorCorruptAbc); }
    String* num(int64_t v) { return core_->intText(v); }

    // ---- checked readers: the bounds are checked before every byte ----
    uint8_t readByte() {
        if (pos_ < start_ || pos_ >= end_)
            corrupt();
        return *pos_++;
    }
    // Seven bits per byte, low group first, the top bit saying that another byte follows: AC 02
    // gives 0x2C + (2 << 7) = 300. A fifth byte ends the number whatever its top bit says, and
    // only its low four bits survive the shift by 28.
    uint32_t readU32() {
        uint32_t result = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b = readByte();
            result |= uint32_t(b & 0x7F) << (7 * i);
            if (!(b & 0x80))
                return result;
        }
        return result | uint32_t(readByte()) << 28;
    }
    // Used for indexes and counts. A value with either of the two top bits set is refused, not
    // masked.
    uint32_t readU30() {
        uint32_t v = readU32();
        if (v & 0xC0000000u)
            corrupt();
        return v;
    }
    // Relies on pos_ never passing end_; otherwise the difference would wrap to a huge size and
    // the length checks would let everything through.
    size_t bytesLeft() const { return size_t(end_ - pos_); }
    // A count must not exceed the bytes left (every entry takes a byte).
    uint32_t readCount() {
        // This also limits what a count can make the parser allocate: with 20 bytes left, a count
        // of 21 is refused before an array is sized by it.
        uint32_t n = readU30();
        if (n > bytesLeft())
            corrupt();
        return n;
    }
    // For code that reads through pos_ directly instead of readByte, as the double and float loops
    // do. It must come before the first such access.
    void need(size_t n) {
        if (n > bytesLeft())
            corrupt();
    }

    // ---- checked pool lookups ----
    Namespace* namespaceAt(uint32_t i) {
        // Index 0 means no namespace and gives null, whereas stringAt refuses 0. Callers that
        // cannot do without a namespace have to test for it.
        if (i == 0)
            return nullptr;
        if (i >= pool_->namespaceCount())
            fail(kErrorCpoolIndexRange, num(i), num(pool_->namespaceCount()));
        return pool_->namespaceAt(i);
    }
    String* stringAt(uint32_t i) {
        if (i == 0 || i >= pool_->stringCount())
            fail(kErrorCpoolIndexRange, num(i), num(pool_->stringCount()));
        return pool_->stringAt(i);
    }
    // Checks the range only and resolves nothing, because method signatures are read before the
    // classes they may name. Index 0 passes; it is the untyped case, shown as "*" in the trace.
    void checkTypeName(uint32_t i) {
        if (i >= pool_->multinameCount())
            fail(kErrorCpoolIndexRange, num(i), num(pool_->multinameCount()));
    }
    void qnameAt(uint32_t i, Multiname& out) { pool_->qnameAt(i, out, toplevel_ ? toplevel_ : kRaise()); }
    // The pool raises only with a Toplevel; the parser raises always, so it
    // passes a marker when it has none.
    static Toplevel* kRaise() { return LoaderCore::raisingWithoutToplevel(); }
    // Usable once parseMethods has filled the table, which holds for the instance, class, script
    // and body sections.
    MethodInfo* methodAt(uint32_t i) {
        if (i >= pool_->methodCount())
            fail(kErrorMethodInfoExceedsCount, num(i), num(pool_->methodCount()));
        MethodInfo* m = pool_->methodAt(i);
        if (!m)
            fail(kErrorMethodInfoOrder, num(i));
        return m;
    }
    Traits* resolveType(uint32_t i) { return pool_->resolveTypeName(i, toplevel_ ? toplevel_ : kRaise()); }
    String* traitsName(Traits* t) { return t ? t->formatName() : core_->text("*"); }

    void parseConstantPools();
    void parseNamespaces();
    void parseMultinames();
    void checkTypeNameCycles();
    void parseMethods();
    void parseMetadata();
    void parseInstances();
    void resolveLaterInterfaces();
    void parseClasses();
    void parseScripts();
    void parseBodies();
    Traits* parseTraits(uint16_t nativeSize, uint16_t slotOffset, Traits* base, Namespace* ns, String* name,
                        MethodInfo* init, const uint8_t* position, TraitsKind kind, Namespace* protectedNs,
                        Finality finality);
    void parseExecPolicy(const uint8_t* metadata, MethodInfo* m);
    void fillBuiltinTypes();

    LoaderCore* core_;
    AbcPool* pool_;
    const uint8_t* start_;
    const uint8_t* end_;
    const uint8_t* pos_;
    Toplevel* toplevel_;
    NativeInitializer* natives_;
    uint32_t version_;
    uint32_t classCount_ = 0;
    std::vector<String*> metadataNames_;  // held by the pool's string table
    // Indexed by class number. parseClasses uses it to pair each class with its instance side, and
    // resolveLaterInterfaces to rebuild.
    TracedPointerList instances_;
    // Interfaces named by a class before their declaration (blocks with
    // native code only): the class's number and the interface's name index.
    struct LaterInterface {
        uint32_t classIndex;
        uint32_t nameIndex;
    };
    std::vector<LaterInterface> laterInterfaces_;
    TracedPointerList bound_;  // methods recorded for binding by the current trait list
    // Remembers the last OSR value that was decoded, keyed by the address of its string, so that
    // methods sharing one policy text do not have it checked digit by digit again.
    String* lastPolicyKey_ = nullptr;
    uint32_t lastPolicyValue_ = 0;
    // The console while the verbose category "parse" is on, else null.
    TextWriter* trace_ = nullptr;
};

// Names of the constant kinds (trait kinds follow at 31 + kind).
const char* const kKindNames[] = {
    "const-0", "utf8", "float", "int", "uint", "private", "double", "qname", "namespace", "multiname",
    "false", "true", "null", "@qname", "@multiname", "rtqname", "@rtqname", "rtqnamelate", "@rtqnamelate", "",
    "", "namespaceset", "namespace", "internal", "protected", "explicit", "staticprotected", "multinamelate",
    "@multinamelate", "typename", "float4", "slot", "method", "getter", "setter", "class", "", "const",
};
const char* kindName(uint32_t k) { return k < sizeof kKindNames / sizeof kKindNames[0] ? kKindNames[k] : ""; }

// The order is that of the file and cannot change, since a section is found only by reading up to
// it. The builtin types are filled in between instances and classes: they need the finished
// instances, and parseClasses then takes the Class type as the base of each static side.
void AbcParser::parse() {
    if ((core_->verboseFlags() & kVerboseParse) && core_->console())
        trace_ = core_->console();
    parseConstantPools();
    parseMethods();
    parseMetadata();
    parseInstances();
    // Without a Class type in the core, this block may be the one that defines the builtins.
    bool firstBlock = !core_->hasBuiltinTypes() || core_->builtinTraits(kBuiltinClass) == nullptr;
    if (firstBlock)
        fillBuiltinTypes();
    parseClasses();
    parseScripts();
    parseBodies();
}

// Entry 0 of a pool is implied and not stored, so a count of 3 is followed by entries 1 and 2, and
// counts of 0 and 1 both mean no entries. The arrays still get their entry 0, which keeps the
// file's indexes usable as they are. The pools have no separators, so each loop must consume
// exactly its own bytes.
void AbcParser::parseConstantPools() {
    // int
    uint32_t n = readCount();
    pool_->ints.assign(n ? n : 1, 0);
    const uint8_t* section = pos_;
    // Captures section by reference and prints offsets relative to it, so each pool sets section
    // again before its loop.
    auto head = [&](const char* pool, uint32_t i, uint32_t kind, const uint8_t* at) -> TextWriter& {
        trace_->writeCString("    ").writeUInt64(uint64_t(at - section)).writeCString(":").writeCString(pool);
        trace_->writeCString("[").writeUInt32(i).writeCString("]=").writeCString(kindName(kind)).writeCString(" ");
        return *trace_;
    };
    for (uint32_t i = 1; i < n; ++i) {
        const uint8_t* at = pos_;
        // Full 32 bits are allowed here, hence readU32 and not readU30: FF FF FF FF 0F gives
        // 0xFFFFFFFF, which is stored as -1.
        pool_->ints[i] = int32_t(readU32());
        if (trace_)
            head("cpool_int", i, 3, at).writeInt32(pool_->ints[i]).writeCString("\n");
    }
    // uint
    n = readCount();
    section = pos_;
    pool_->uints.assign(n ? n : 1, 0);
    for (uint32_t i = 1; i < n; ++i) {
        const uint8_t* at = pos_;
        pool_->uints[i] = readU32();
        if (trace_)
            head("cpool_uint", i, 4, at).writeUInt32(pool_->uints[i]).writeCString("\n");
    }
    // double
    n = readCount();
    section = pos_;
    pool_->doubles.assign(n ? n : 1, 0.0);
    for (uint32_t i = 1; i < n; ++i) {
        const uint8_t* at = pos_;
        need(8);
        // Shifting the bytes together low first and copying the bits with memcpy makes the result
        // independent of the host's byte order, and the source needs no alignment.
        uint64_t bits = 0;
        for (int k = 0; k < 8; ++k)
            bits |= uint64_t(pos_[k]) << (8 * k);
        pos_ += 8;
        double d;
        std::memcpy(&d, &bits, 8);
        pool_->doubles[i] = d;
        if (trace_)
            head("cpool_double", i, 6, at).writeDouble(d).writeCString("\n");
    }
    // float (47.16 and later)
    n = version_ >= kAbcVersion47_16 ? readCount() : 0;
    section = pos_;
    pool_->floats.assign(n ? n : 1, 0.0f);
    for (uint32_t i = 1; i < n; ++i) {
        const uint8_t* at = pos_;
        need(4);
        uint32_t bits = uint32_t(pos_[0]) | uint32_t(pos_[1]) << 8 | uint32_t(pos_[2]) << 16 |
                        uint32_t(pos_[3]) << 24;
        pos_ += 4;
        float f;
        std::memcpy(&f, &bits, 4);
        pool_->floats[i] = f;
        if (trace_)
            head("cpool_float", i, 2, at).writeDouble(double(f)).writeCString("\n");
    }
    // strings: positions only, made on first use
    n = readCount();
    pool_->stringPositions.assign(n ? n : 1, nullptr);
    for (uint32_t i = 1; i < n; ++i) {
        const uint8_t* at = pos_;
        uint32_t len = readU30();
        // The bytes must end before the end of the block.
        if (len >= bytesLeft()) {
            // Drops the positions collected so far before raising, leaving just the null entry 0.
            pool_->stringPositions.assign(1, nullptr);
            corrupt();
        }
        pos_ += len;
        // The recorded position is that of the length, not of the text, so a later reader has to
        // decode the length first.
        pool_->stringPositions[i] = at;
    }
    // Printing goes through stringAt, so a traced parse makes strings that an untraced one leaves
    // until they are needed.
    if (trace_) {
        section = pool_->stringPositions.size() > 1 ? pool_->stringPositions[1] : pos_;
        for (uint32_t i = 1; i < n; ++i)
            head("cpool_string", i, 1, pool_->stringPositions[i]).writeString(pool_->stringAt(i)).writeCString("\n");
    }
    parseNamespaces();
    // namespace sets
    n = readCount();
    pool_->namespaceSets.add(nullptr);
    section = pos_;
    for (uint32_t i = 1; i < n; ++i) {
        const uint8_t* at = pos_;
        uint32_t count = readCount();
        NamespaceSet* set = NamespaceSet::create(core_->gc(), count);
        pool_->namespaceSets.add(set);
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t index = readU30();
            // A set may have no members, but a member may not be index 0: namespaceAt would answer
            // null for it and the set would end up with a hole.
            if (index == 0)
                fail(kErrorIllegalNamespace);
            set->setAt(k, namespaceAt(index));
        }
        if (trace_)
            head("cpool_ns_set", i, 21, at).writeNamespaceSet(set).writeCString("\n");
    }
    parseMultinames();
}

// Makes the namespaces in index order behind a null entry 0. All kinds but 0x05 pass through
// internNamespace, so equal entries share one object. A 0x05 entry is private and gets a new
// object each time, so two of them stay distinct even with the same URI.
void AbcParser::parseNamespaces() {
    uint32_t n = readCount();
    pool_->namespaces.add(nullptr);
    bool native = pool_->allowsNativeCode();
    const uint8_t* section = pos_;
    for (uint32_t i = 1; i < n; ++i) {
        const uint8_t* at = pos_;
        uint8_t abcKind = readByte();
        int kind = Namespace::kindFromAbc(abcKind);
        if (kind < 0)
            fail(kErrorCpoolEntryWrongType, num(i));
        uint32_t nameIndex = readU30();
        Namespace* ns;
        if (abcKind == 0x05) {
            String* uri = nameIndex == 0 ? core_->strings()->emptyString() : stringAt(nameIndex);
            ns = Namespace::create(core_->gc(), kNullString, uri, kNamespacePrivate, 0);
        } else if (nameIndex != 0) {
            String* uri = stringAt(nameIndex);
            int32_t api = 0;
            bool marked = core_->stripVersionMark(uri, api);
            // Of the named kinds, these two alone get their API version adjusted. In a block with
            // native code, a versioned URI that carries no mark gets 82. In any other block the
            // pool's own version replaces whatever the URI said.
            if (abcKind == 0x08 || abcKind == 0x16) {
                if (native) {
                    if (!marked && core_->isVersionedUri(uri))
                        api = 82;
                } else {
                    api = pool_->apiVersion();
                }
            }
            ns = core_->internNamespace(
                Namespace::create(core_->gc(), kUndefinedValue, uri, NamespaceKind(kind), api));
        } else {
            // No name: the namespace made from the value undefined.
            ns = core_->internNamespace(Namespace::create(core_->gc(), kUndefinedValue,
                                                          core_->text("undefined"), NamespaceKind(kind), 0));
        }
        pool_->namespaces.add(ns);
        if (trace_) {
            trace_->writeCString("    ").writeUInt64(uint64_t(at - section)).writeCString(":cpool_ns[").writeUInt32(i);
            trace_->writeCString("]=").writeCString(kindName(abcKind)).writeCString(" ").writeNamespace(ns);
            trace_->writeCString("\n");
        }
    }
}

// Stores where each name starts and checks its indexes, so that the names can be decoded later
// from their positions without checks; checkTypeNameCycles already does so. Indexes of namespaces
// and strings may be 0, but a namespace set must be a real entry.
void AbcParser::parseMultinames() {
    uint32_t n = readCount();
    pool_->multinamePositions.assign(n ? n : 1, 0);
    uint32_t nsCount = pool_->namespaceCount();
    uint32_t setCount = pool_->namespaceSetCount();
    uint32_t strCount = pool_->stringCount();
    auto checkIndex = [&](uint32_t index, uint32_t count) {
        if (index >= count)
            fail(kErrorCpoolIndexRange, num(index), num(count));
    };
    for (uint32_t i = 1; i < n; ++i) {
        pool_->multinamePositions[i] = uint32_t(pos_ - start_);
        uint8_t kind = readByte();
        // The kind decides which numbers follow, and reading one too many or too few would
        // misplace all later entries. 0x07 has a namespace and a name, 0x0F a name, 0x11 nothing,
        // 0x09 a name and a set, 0x1B a set. The second label of each pair has the same layout.
        switch (kind) {
        case 0x07:
        case 0x0D:
            checkIndex(readU30(), nsCount);
            checkIndex(readU30(), strCount);
            break;
        case 0x0F:
        case 0x10:
            checkIndex(readU30(), strCount);
            break;
        case 0x11:
        case 0x12:
            break;
        case 0x09:
        case 0x0E: {
            checkIndex(readU30(), strCount);
            uint32_t set = readU30();
            if (set == 0)
                fail(kErrorCpoolIndexRange, num(set), num(setCount));
            checkIndex(set, setCount);
            break;
        }
        case 0x1B:
        case 0x1C: {
            uint32_t set = readU30();
            if (set == 0)
                fail(kErrorCpoolIndexRange, num(set), num(setCount));
            checkIndex(set, setCount);
            break;
        }
        // Both indexes are compared with the full count n and not with i, so a type name may refer
        // to an entry further on, or to itself. That is why cycles have to be looked for after the
        // loop. Exactly one parameter is accepted, and the parameter may be 0 while the base may
        // not.
        case 0x1D: {
            uint32_t base = readU30();
            if (base == 0 || base >= n)
                fail(kErrorCpoolIndexRange, num(base), num(n));
            if (readU30() != 1)
                corrupt();
            checkIndex(readU30(), n);
            break;
        }
        default:
            fail(kErrorCpoolEntryWrongType, num(i));
        }
    }
    checkTypeNameCycles();
    if (trace_)
        for (uint32_t i = 1; i < n; ++i) {
            Multiname m;
            pool_->multinameAt(i, m);
            trace_->writeCString("    ").writeUInt32(pool_->multinamePositions[i]).writeCString(":cpool_mn[");
            trace_->writeUInt32(i).writeCString("]=").writeCString(kindName(start_[pool_->multinamePositions[i]]));
            trace_->writeCString(" ").writeMultiname(m).writeCString("\n");
        }
}

// Follows the parameter of each type name from entry to entry and refuses a chain that returns to
// an entry it has seen, since resolving such a type would never end. With 5 -> 7 -> 5, entry 5 is
// marked, then 7, and then 5 is found marked. A chain that reaches 0 or another kind of name
// passes. It runs after all entries are checked, because it jumps forward freely.
void AbcParser::checkTypeNameCycles() {
    uint32_t n = pool_->multinameCount();
    std::vector<uint8_t> visited;
    auto kindOf = [&](uint32_t i) { return start_[pool_->multinamePositions[i]]; };
    auto typeNameFields = [&](uint32_t i, uint32_t& base, uint32_t& param) {
        const uint8_t* p = start_ + pool_->multinamePositions[i] + 1;
        // No bounds checks: parseMultinames has already read these same bytes through the checked
        // readers.
        auto rd = [&p]() {
            uint32_t r = 0;
            for (int k = 0; k < 5; ++k) {
                uint8_t b = *p++;
                r |= uint32_t(b & 0x7F) << (7 * k);
                if (!(b & 0x80))
                    break;
            }
            return r;
        };
        base = rd();
        // The parameter count, known to be 1 by now, is read just to get past it.
        rd();
        param = rd();
    };
    for (uint32_t i = 1; i < n; ++i) {
        if (kindOf(i) != 0x1D)
            continue;
        uint32_t base, param;
        typeNameFields(i, base, param);
        // With the base required to be an ordinary name, the parameter is the one path along which
        // a cycle could run.
        if (kindOf(base) == 0x1D)
            corrupt();
        // The marks are cleared for each start, because two type names may share a parameter
        // without forming a cycle.
        visited.assign(n, 0);
        visited[i] = 1;
        uint32_t cur = param;
        // The test for 0 must come first: entry 0 has position 0, where the block's version lies
        // and not a name.
        while (cur != 0 && kindOf(cur) == 0x1D) {
            if (visited[cur])
                corrupt();
            visited[cur] = 1;
            typeNameFields(cur, base, param);
            cur = param;
        }
    }
}

// Makes one MethodInfo per entry, in order, so that a method's index is also its id. Type indexes
// are checked for range, while defaults and parameter names are just stepped over. Each MethodInfo
// is given the start of its entry.
void AbcParser::parseMethods() {
    uint32_t n = readCount();
    if (trace_)
        trace_->writeCString("method_count=").writeUInt32(n).writeCString("\n");
    GC* gc = core_->gc();
    if (core_->keepsMethodNames)
        pool_->methodNames.assign(n, 0);
    Traits* numberType = core_->builtinTraits(kBuiltinNumber);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* info = pos_;
        uint32_t paramCount = readU30();
        uint32_t returnType = readU30();
        checkTypeName(returnType);
        for (uint32_t k = 0; k < paramCount; ++k)
            checkTypeName(readU30());
        uint32_t nameIndex = readU30();
        uint8_t flags = readByte();
        const NativeMethodEntry* native = nullptr;
        NativeMethodEntry compiledEntry{};
        uintptr_t code = 0;
        // The native flag needs an entry in the natives table. Code loaded without such a table
        // can therefore not declare a native method.
        if (flags & kMethodNative) {
            native = natives_ ? natives_->nativeMethod(i) : nullptr;
            if (!native)
                fail(kErrorNativeMethodInLoadedCode);
        } else if (natives_) {
            // A method that is not flagged native may still have compiled code in the table. It
            // then gets an entry put together here and is turned into a native method after its
            // creation.
            code = natives_->compiledMethod(i);
            if (code) {
                // Chooses the default invoker: doubleInvoker when the declared return type is
                // Number, generalInvoker otherwise. The type is compared by name, since the
                // classes of this block have not been read yet and it cannot be resolved.
                bool number = false;
                if (numberType && returnType != 0) {
                    Multiname m;
                    pool_->multinameAt(returnType, m);
                    // Same name, same namespace URI and kind (the block's API
                    // version may differ from the builtin block's).
                    Namespace* ns = m.namespaceCount() > 0 ? m.namespaceAt(0) : nullptr;
                    number = m.name == numberType->name() && ns && numberType->ns() &&
                             ns->uriWord() == numberType->ns()->uriWord();
                }
                compiledEntry.thunk = natives_->compiledInvoker(i);
                if (!compiledEntry.thunk)
                    compiledEntry.thunk = number ? NativeInitializer::doubleInvoker : NativeInitializer::generalInvoker;
                compiledEntry.method = int32_t(i);
                native = &compiledEntry;
            }
        }
        if (flags & kMethodHasOptional) {
            uint32_t options = readU30();
            // With the flag set there must be at least one default and no more than there are
            // parameters: for three parameters, 1 to 3 pass and 0 or 4 do not.
            if (options == 0 || options > paramCount)
                corrupt();
            for (uint32_t k = 0; k < options; ++k) {
                readU30();
                readByte();
            }
        }
        if (flags & kMethodHasParamNames)
            for (uint32_t k = 0; k < paramCount; ++k)
                readU30();
        MethodInfo* m = MethodInfo::create(gc, int32_t(i), pool_, info, flags, native);
        if (code) {
            // create was given the flags as the file has them, so the change to a native method is
            // made afterwards.
            m->clearFlags(kMethodInterpretHint);
            m->setFlags(kMethodNative);
            m->setExtFlags(kMethodExtNativeConstructed);
            m->setHandler(code);
        }
        // A positive entry is the string index from the method's own record. parseTraits
        // overwrites it with the negated multiname index when a trait names the method: 12 means
        // string 12, and -12 means multiname 12.
        if (core_->keepsMethodNames)
            pool_->methodNames[i] = int32_t(nameIndex);
        pool_->methods.add(m);
    }
}

// Keeps each entry's position and its name. The items are only stepped over, so code that reads
// them later has to check their string indexes itself, as parseExecPolicy does.
void AbcParser::parseMetadata() {
    uint32_t n = readCount();
    if (trace_)
        trace_->writeCString("metadata_count=").writeUInt32(n).writeCString("\n");
    pool_->metadataPositions.assign(n, nullptr);
    metadataNames_.assign(n, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        pool_->metadataPositions[i] = pos_;
        metadataNames_[i] = stringAt(readU30());
        uint32_t items = readCount();
        // The file has all keys first and then all values, so 3 items take 6 numbers. A count is
        // below 2^30, which keeps the doubled value within 32 bits.
        for (uint32_t k = 0; k < 2 * items; ++k)
            readU30();
    }
}

// Looks the builtin types up by name among the traits of this pool and records each in the core
// and on the traits themselves. A block without native code is passed over, so a class of its own
// called Array is not picked up here.
void AbcParser::fillBuiltinTypes() {
    if (!pool_->allowsNativeCode())
        return;
    static const struct {
        const char* name;
        uint8_t type;
    } kNames[] = {
        {"Object", kBuiltinObject}, {"Class", kBuiltinClass},     {"Function", kBuiltinFunction},
        {"Number", kBuiltinNumber}, {"int", kBuiltinInt},         {"uint", kBuiltinUint},
        {"Boolean", kBuiltinBoolean}, {"String", kBuiltinString}, {"Namespace", kBuiltinNamespace},
        {"float", kBuiltinFloat},   {"Array", kBuiltinArray},     {"Error", kBuiltinError},
    };
    for (const auto& e : kNames) {
        // A type that is already known stays as it is; Object, for one, has usually been set while
        // the instances were read.
        if (core_->builtinTraits(e.type))
            continue;
        if (Traits* t = findPoolTraitsByName(pool_, core_->text(e.name))) {
            core_->setBuiltinTraits(e.type, t);
            t->setBuiltinType(e.type);
        }
    }
}

// Reads the instance side of each class and registers it under its name as the last step. Base and
// interfaces are looked up before that, so a class cannot find its own entry as its base, and a
// base from the same block must be declared earlier.
void AbcParser::parseInstances() {
    classCount_ = readCount();
    if (trace_)
        trace_->writeCString("class_count=").writeUInt32(classCount_).writeCString("\n");
    const uint8_t* section = pos_;
    for (uint32_t i = 0; i < classCount_; ++i) {
        const uint8_t* declaration = pos_;
        uint32_t nameIndex = readU30();
        Multiname qname;
        qnameAt(nameIndex, qname);
        Namespace* ns = qname.namespaceAt(0);
        if (!ns)
            fail(kErrorIllegalNamespace);
        uint32_t baseIndex = readU30();
        Traits* base = baseIndex ? resolveType(baseIndex) : nullptr;
        String* name = qname.name;
        if (base) {
            // Function can be extended by blocks with native code only, while a final class and
            // Class itself can be extended by none. base is not null here, so a builtin the core
            // does not have yet cannot match by accident.
            bool functionBase = base == core_->builtinTraits(kBuiltinFunction) && !pool_->allowsNativeCode();
            if (base->isFinal() || base == core_->builtinTraits(kBuiltinClass) || functionBase) {
                if ((core_->verboseFlags() & kVerboseParse) && core_->console()) {
                    TextWriter& w = *core_->console();
                    w.writeString(name).writeCString(" can't extend final class ");
                    base->printName(w);
                    w.writeCString("\n");
                }
                fail(kErrorCannotExtendFinal, name);
            }
            if (base->isInterface())
                fail(kErrorCannotExtend, name, traitsName(base));
        }
        // Bit 0x01 means sealed, 0x02 final, 0x04 interface, and 0x08 that a protected namespace
        // index follows. That index must be read exactly when the bit is set, or each later field
        // would be taken from the wrong place.
        uint8_t flags = readByte();
        Namespace* protectedNs = nullptr;
        if (flags & 0x08)
            protectedNs = namespaceAt(readU30());
        uint32_t interfaceCount = readU30();
        if (interfaceCount > kMaxInterfaces || interfaceCount > bytesLeft())
            corrupt();
        for (uint32_t k = 0; k < interfaceCount; ++k) {
            uint32_t index = readU30();
            checkTypeName(index);
            // Class numbers of a block with native code are fixed forever,
            // so an interface added later gets a number after the classes
            // that implement it: such a class may name an interface that
            // its own block declares further on. Interfaces themselves, and
            // every other block, name only types that already exist.
            if (pool_->allowsNativeCode() && !(flags & 0x04) && !pool_->resolveTypeName(index, nullptr)) {
                // The lookup above passes no Toplevel, so a missing type gives null instead of an
                // error. resolveLaterInterfaces asks again, with errors on, once all instances are
                // registered.
                laterInterfaces_.push_back({i, index});
                continue;
            }
            Traits* it = resolveType(index);
            if (!it || !it->isInterface())
                fail(kErrorCannotImplement, name, traitsName(it));
        }
        uint32_t initIndex = readU30();
        MethodInfo* init = methodAt(initIndex);
        if (trace_) {
            trace_->writeCString("    ").writeUInt64(uint64_t(declaration - section)).writeCString(":instance[");
            trace_->writeUInt32(i).writeCString("] ").writeMultiname(qname);
            if (base) {
                trace_->writeCString(" extends ");
                base->printName(*trace_);
            }
            trace_->writeCString(" interface_count=").writeUInt32(interfaceCount).writeCString(" iinit_index=");
            trace_->writeUInt32(initIndex).writeCString("\n");
        }
        uint16_t nativeSize = 0, slotOffset = 0;
        const NativeClassEntry* nc = natives_ ? natives_->nativeClass(i) : nullptr;
        if (nc && nc->instanceSize) {
            nativeSize = nc->instanceSize;
            slotOffset = nc->instanceSlotOffset;
        } else {
            // Without a native entry the object must still have room for what it inherits, so it
            // takes the size of the nearest ancestor above the default: behind bases of 32 and
            // then 56 bytes it gets 56.
            nativeSize = kDefaultInstanceSize;
            for (Traits* b = base; b; b = b->base())
                if (b->nativeSize() > kDefaultInstanceSize) {
                    nativeSize = b->nativeSize();
                    break;
                }
        }
        TraitsKind kind = (flags & 0x04) ? kTraitsInterface : kTraitsInstance;
        Traits* t = parseTraits(nativeSize, slotOffset, base, ns, name, init, declaration, kind, protectedNs,
                                (flags & 0x02) ? Finality::Final : Finality::Open);
        // In a core without an Object type, the first class that has no base becomes Object. This
        // happens at once, because fillBuiltinTypes runs only after the last instance.
        if (!base && kind == kTraitsInstance && !core_->builtinTraits(kBuiltinObject)) {
            core_->setBuiltinTraits(kBuiltinObject, t);
            t->setBuiltinType(kBuiltinObject);
        }
        if (!(flags & 0x01))
            t->setFlags(kTraitsDynamic);
        // A method can initialise one traits only, so a second class naming the same method is
        // refused here.
        if (init->declaringTraits())
            fail(kErrorAlreadyBound, init->name(), traitsName(init->declaringTraits()));
        init->bindToTraits(t);
        t->setInitializer(init);
        registerPoolTraits(pool_, name, ns, t);
        instances_.add(t);
    }
    resolveLaterInterfaces();
}

// By now all instances of the block are registered, so a name that still cannot be resolved is an
// error. The supertype lists were built without these interfaces and have to be made again, for
// the waiting classes and for those after them that may inherit from them.
void AbcParser::resolveLaterInterfaces() {
    if (laterInterfaces_.empty())
        return;
    // classCount_ is above any class number, so the minimum ends at the lowest waiting class: with
    // classes 9 and 4 waiting, the rebuild starts at 4.
    uint32_t first = classCount_;
    for (const LaterInterface& later : laterInterfaces_) {
        Traits* it = resolveType(later.nameIndex);
        if (!it || !it->isInterface())
            fail(kErrorCannotImplement, static_cast<Traits*>(instances_.get(later.classIndex))->name(), traitsName(it));
        first = std::min(first, later.classIndex);
    }
    // In block order a base comes before its subclasses, so each rebuild
    // starts from its base's finished lists.
    for (uint32_t i = first; i < classCount_; ++i)
        static_cast<Traits*>(instances_.get(i))->rebuildSupertypes();
    laterInterfaces_.clear();
}

// Reads the static side of each class. The section has no count of its own: entry i belongs to
// instance i, and the number read by parseInstances applies. The result is a final, dynamic traits
// based on Class and named after the instance with a "$" added, so Point gives Point$.
void AbcParser::parseClasses() {
    Traits* classType = core_->builtinTraits(kBuiltinClass);
    const uint8_t* section = pos_;
    for (uint32_t i = 0; i < classCount_; ++i) {
        const uint8_t* declaration = pos_;
        uint32_t initIndex = readU30();
        MethodInfo* init = methodAt(initIndex);
        Traits* itraits = static_cast<Traits*>(instances_.get(i));
        if (trace_) {
            trace_->writeCString("    ").writeUInt64(uint64_t(declaration - section)).writeCString(":class[");
            trace_->writeUInt32(i).writeCString("] ").writeNamespace(itraits->ns()).writeCString("::");
            trace_->writeString(itraits->name()).writeCString(" cinit_index=").writeUInt32(initIndex);
            trace_->writeCString("\n");
        }
        const NativeClassEntry* nc = natives_ ? natives_->nativeClass(i) : nullptr;
        // Without a native entry the slots start at byte 48, directly behind the default class
        // object.
        uint16_t size = kDefaultClassSize, slotOffset = kDefaultClassSize;
        if (nc && nc->classSize) {
            size = nc->classSize;
            slotOffset = nc->classSlotOffset;
        }
        TextBuffer buffer(core_->gc());
        TextWriter w(&buffer);
        w.writeString(itraits->name()).writeCString("$");
        String* cname = core_->internUTF8(reinterpret_cast<const uint8_t*>(buffer.text()), buffer.length());
        Traits* ct = parseTraits(size, slotOffset, classType, itraits->ns(), cname, init, declaration, kTraitsClass,
                                 itraits->protectedNamespace(), Finality::Final);
        if (nc) {
            // The low three bits of constructFlag become bits 5 to 7 of the traits flags: a value
            // of 2 turns into 0x40.
            ct->setFlags(uint16_t((nc->constructFlag & 7) << 5));
            ct->setCreationFunction(reinterpret_cast<ClassCreationFunction>(nc->createClass));
            if (nc->restricted)
                itraits->setFlags(kTraitsRestricted);
            if (nc->abstract)
                itraits->setFlags(kTraitsAbstract);
        }
        if (init->declaringTraits())
            fail(kErrorAlreadyBound, init->name(), traitsName(init->declaringTraits()));
        init->bindToTraits(ct);
        ct->setInitializer(init);
        ct->setInstanceTraits(itraits);
        ct->setFlags(kTraitsDynamic);
        init->setFlags(kMethodStaticInit);
        pool_->classTraits.add(ct);
    }
}

// Builds the traits of each script's global object, based on Object. They come after the classes,
// so a script's trait may name any class of the block. Passing init matters: parseTraits records
// it with each name the script exports.
void AbcParser::parseScripts() {
    uint32_t n = readCount();
    if (trace_)
        trace_->writeCString("script_count=").writeUInt32(n).writeCString("\n");
    Traits* objectType = core_->builtinTraits(kBuiltinObject);
    const uint8_t* section = pos_;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* declaration = pos_;
        uint32_t initIndex = readU30();
        MethodInfo* init = methodAt(initIndex);
        if (trace_) {
            trace_->writeCString("    ").writeUInt64(uint64_t(declaration - section)).writeCString(":script[");
            trace_->writeUInt32(i).writeCString("] init_index=").writeUInt32(initIndex).writeCString("\n");
        }
        if (init->declaringTraits())
            fail(kErrorAlreadyBound, init->name(), traitsName(init->declaringTraits()));
        Traits* st = parseTraits(kDefaultInstanceSize, 0, objectType, core_->publicNamespace(pool_->apiVersion()),
                                 core_->text("global"), init, declaration, kTraitsScript, nullptr, Finality::Final);
        st->setFlags(kTraitsDynamic);
        init->bindToTraits(st);
        st->setInitializer(init);
        init->setFlags(kMethodStaticInit);
        pool_->scriptTraits.add(st);
    }
}

// Gives the methods their code. Length, exception types and variable names are checked here, while
// the instructions themselves are stepped over unread.
void AbcParser::parseBodies() {
    uint32_t n = readCount();
    if (trace_)
        trace_->writeCString("bodies_count=").writeUInt32(n).writeCString("\n");
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t methodIndex = readU30();
        MethodInfo* m = methodAt(methodIndex);
        // The body position is kept after the method index: readers of the
        // body start at max_stack.
        const uint8_t* body = pos_;
        readU30();  // max_stack
        readU30();  // local_count
        readU30();  // init_scope_depth
        readU30();  // max_scope_depth
        uint32_t codeLength = readU30();
        // Equality is refused too, because the exception and trait counts still have to follow the
        // code.
        if (codeLength >= bytesLeft())
            corrupt();
        pos_ += codeLength;
        uint32_t exceptions = readCount();
        if (exceptions)
            m->setFlags(kMethodHasExceptions);
        for (uint32_t k = 0; k < exceptions; ++k) {
            readU30();
            readU30();
            readU30();
            checkTypeName(readU30());
            uint32_t varName = readU30();
            // A handler without a variable has 0 here.
            if (varName)
                checkTypeName(varName);
        }
        // Sized on the first body and unchanged by the later calls. An offset of 0 means that the
        // method has no body; no body can start there, since that is where the version lies.
        pool_->methodBodyOffsets.resize(pool_->methodCount(), 0);
        pool_->methodBodyOffsets[methodIndex] = uint32_t(body - pool_->data());
        // A native method does not run the block's code, so its body is not attached and the two
        // checks below do not apply. Its trait list is read all the same, to keep the cursor in
        // step.
        if (!m->isNative()) {
            Traits* declarer = m->declaringTraits();
            if (declarer && declarer->isInterface())
                fail(kErrorIllegalInterfaceMethodBody, m->name());
            if (m->body())
                fail(kErrorDuplicateMethodBody, m->name());
            m->setBody(body);
        }
        const uint8_t* traitList = pos_;
        // Read here only to decide. parseTraits reads the count itself, so the cursor is set back
        // before the call; without the call it is already in the right place for the next body. A
        // method that needs an activation gets one even with no traits listed.
        uint32_t traitCount = readCount();
        if ((m->flags() & kMethodNeedsActivation) || traitCount) {
            pos_ = traitList;
            String* name = core_->keepsMethodNames ? m->name() : nullptr;
            // An activation is a script object: its slots follow the object
            // header, as those of a catch scope do. (At offset 0 a slot's
            // storage word would read as "not laid out".)
            Traits* at = parseTraits(kDefaultInstanceSize, kDefaultInstanceSize, nullptr, nullptr, name, nullptr,
                                     traitList, kTraitsActivation, nullptr, Finality::Final);
            m->setActivationTraits(at);
        }
    }
}

// Reads one trait list, starting at its count, for instances, classes, scripts and activations
// alike. Each trait is a name, a kind byte, the fields of that kind and, if flagged, a metadata
// list. Methods are flagged on the way but bound only at the end, after the bindings have been
// built from the checked list.
Traits* AbcParser::parseTraits(uint16_t nativeSize, uint16_t slotOffset, Traits* base, Namespace* ns, String* name,
                               MethodInfo* init, const uint8_t* position, TraitsKind kind, Namespace* protectedNs,
                               Finality finality) {
    const bool isFinal = finality == Finality::Final;
    const bool isScript = kind == kTraitsScript;
    uint32_t count = readCount();
    if (trace_)
        trace_->writeCString("        trait_count=").writeUInt32(count).writeCString("\n");
    // An interface states its parents in its interface list, so a base is an error.
    if (kind == kTraitsInterface && base)
        fail(kErrorCannotExtend, name, traitsName(base));
    Traits* t = Traits::create(core_, pool_, base, nativeSize, slotOffset, position, kind);
    t->setName(name, ns);
    t->setProtectedNamespace(protectedNs);
    // This list serves one trait list after another, so it has to be empty when a new one starts.
    bound_.clear();
    String* execPolicy = core_->text("ExecPolicy");
    String* needsDxns = core_->text("NeedsDxns");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameIndex = readU30();
        Multiname qname;
        qnameAt(nameIndex, qname);
        uint8_t kindByte = readByte();
        // The low four bits are the kind and the upper ones attributes: 0x10 final, 0x20 override,
        // 0x40 metadata follows. So 0x51 is a final method with metadata.
        uint8_t traitKind = kindByte & 0x0F;
        MethodInfo* method = nullptr;
        uint32_t classIndex = 0;
        switch (traitKind) {
        case 0:
        case 6: {
            uint32_t id = readU30();
            uint32_t type = readU30();
            checkTypeName(type);
            uint32_t value = readU30();
            // The byte for the value's kind is present only when there is a value. Reading it for
            // index 0 would put the cursor one byte off for the rest of the block.
            if (value)
                readByte();
            if (trace_) {
                trace_->writeCString("            ").writeCString(kindName(31 + traitKind)).writeCString(" name=");
                trace_->writeMultiname(qname).writeCString(" slot_id=").writeUInt32(id);
                trace_->writeCString(" value_index=").writeUInt32(value).writeCString(" type=");
                Multiname tn;
                if (type)
                    pool_->multinameAt(type, tn);
                if (type)
                    trace_->writeMultiname(tn);
                else
                    trace_->writeCString("*");
                trace_->writeCString("\n");
            }
            break;
        }
        case 1:
        case 2:
        case 3: {
            uint32_t id = readU30();  // dispatch id, ignored
            uint32_t index = readU30();
            method = methodAt(index);
            if (trace_) {
                trace_->writeCString("            ").writeCString(kindName(31 + traitKind)).writeCString(" name=");
                trace_->writeMultiname(qname).writeCString(" disp_id=").writeUInt32(id);
                trace_->writeCString(" (ignored) method_index=").writeUInt32(index).writeCString(" attr=");
                trace_->writeCString((kindByte & 0x10) ? "final" : "virtual");
                if (kindByte & 0x20)
                    trace_->writeCString("|override");
                trace_->writeCString("\n");
            }
            break;
        }
        case 4: {
            uint32_t id = readU30();  // slot id
            classIndex = readU30();
            if (classIndex >= classCount_)
                fail(kErrorClassInfoExceedsCount, num(classIndex), num(classCount_));
            // A class joins the pool when its static side is finished, so while class 3 is being
            // read, a trait naming class 3 or a later one is refused.
            if (classIndex >= pool_->classCount() || !pool_->classAt(classIndex))
                fail(kErrorClassInfoOrder, num(classIndex));
            if (trace_) {
                trace_->writeCString("            class name=").writeMultiname(qname).writeCString(" slot_id=");
                trace_->writeUInt32(id).writeCString(" type=");
                pool_->classAt(classIndex)->printName(*trace_);
                trace_->writeCString("\n");
            }
            break;
        }
        default:
            fail(kErrorUnsupportedTraitsKind, num(traitKind));
        }
        const uint8_t* metadata = nullptr;
        bool hasPolicy = false, hasDxns = false;
        if (kindByte & 0x40) {
            // The start of the list is kept because parseExecPolicy reads the list a second time,
            // and a class trait hands it on to its instance traits.
            metadata = pos_;
            uint32_t m = readCount();
            for (uint32_t k = 0; k < m; ++k) {
                uint32_t index = readU30();
                if (index >= metadataNames_.size())
                    corrupt();
                // Compared by address, which relies on equal text being one interned string in the
                // pool and in the core.
                if (metadataNames_[index] == execPolicy)
                    hasPolicy = true;
                if (metadataNames_[index] == needsDxns)
                    hasDxns = true;
                if (trace_)
                    trace_->writeCString("            [").writeString(metadataNames_[index]).writeCString("]\n");
            }
        }
        if (method) {
            bound_.add(method);
            if (traitKind == 2)
                method->setFlags(kMethodGetter);
            if (traitKind == 3)
                method->setFlags(kMethodSetter);
            // In a final class each method becomes final, whether its own trait says so or not.
            if ((kindByte & 0x10) || isFinal)
                method->setFlags(kMethodFinal);
            if (kindByte & 0x20)
                method->setFlags(kMethodOverride);
            if (hasDxns)
                method->setFlags(kMethodNeedsDxns);
            if (hasPolicy)
                parseExecPolicy(metadata, method);
            if (core_->keepsMethodNames && method->methodId() >= 0)
                pool_->methodNames[uint32_t(method->methodId())] = -int32_t(nameIndex);
        }
        // Metadata on a class trait describes the class, so it is kept with the instance traits
        // and not with the script that holds the trait.
        if (traitKind == 4 && metadata)
            pool_->classAt(classIndex)->instanceTraits()->setMetadataPosition(metadata);
        if (isScript) {
            // Exported in the name's namespace; a namespace set gives its
            // first member.
            Namespace* exportNs = qname.namespaceAt(0);
            exportScriptDefinition(pool_, qname.name, exportNs, init);
            // A class is made known twice: as a definition that the script's initializer provides,
            // and as a type through its instance traits.
            if (traitKind == 4)
                registerDomainTraits(pool_, qname.name, exportNs, pool_->classAt(classIndex)->instanceTraits());
        }
    }
    if (isFinal)
        t->setFlags(kTraitsFinal);
    t->buildBindings(toplevel_ ? toplevel_ : kRaise(), BindingsLayout::Without);
    for (uint32_t i = 0; i < bound_.length(); ++i) {
        auto* m = static_cast<MethodInfo*>(bound_.get(i));
        if (!m->bindToTraits(t))
            corrupt();
    }
    bound_.clear();
    return t;
}

// Sets a method's threshold from the OSR key of its ExecPolicy entries. The shared cursor is
// borrowed for jumps into the metadata section: back leads to the trait's list again and saved to
// where parseTraits was. The indexes in the list are used unchecked, so parseTraits must have gone
// through it first.
void AbcParser::parseExecPolicy(const uint8_t* metadata, MethodInfo* m) {
    // Re-reads the trait's metadata list, then each ExecPolicy entry's items.
    const uint8_t* saved = pos_;
    pos_ = metadata;
    uint32_t count = readU30();
    String* execPolicy = core_->text("ExecPolicy");
    String* osr = core_->text("OSR");
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t index = readU30();
        if (metadataNames_[index] != execPolicy)
            continue;
        const uint8_t* back = pos_;
        pos_ = pool_->metadataPositions[index];
        readU30();  // name
        uint32_t items = readU30();
        const uint8_t* keys = pos_;
        for (uint32_t j = 0; j < items; ++j)
            readU30();
        const uint8_t* values = pos_;
        // Keys and values lie in two runs, k1 k2 v1 v2 for two items, so two positions take turns
        // in pos_, each saved again after its read.
        for (uint32_t j = 0; j < items; ++j) {
            pos_ = keys;
            uint32_t keyIndex = readU30();
            keys = pos_;
            pos_ = values;
            uint32_t valueIndex = readU30();
            values = pos_;
            // First range check of these indexes, as parseMetadata stepped over them.
            if (keyIndex >= pool_->stringCount() || valueIndex >= pool_->stringCount())
                corrupt();
            // An item without a key has index 0 and is passed over before any string is fetched
            // for it.
            if (keyIndex == 0 || pool_->stringAt(keyIndex) != osr)
                continue;
            String* text = pool_->stringAt(valueIndex);
            uint32_t value;
            // The same string object means the same text, which has been checked and converted
            // already.
            if (text == lastPolicyKey_ && text) {
                value = lastPolicyValue_;
            } else {
                // An array index: decimal digits without leading zeros, below 2^32 - 1.
                if (!text || text->isEmpty() || text->length() > 10)
                    corrupt();
                // Ten digits can reach 9999999999, more than 32 bits hold, so the sum is kept in
                // 64 bits: 4294967294 is accepted and 4294967295 refused.
                uint64_t v = 0;
                for (int32_t c = 0; c < text->length(); ++c) {
                    uint32_t ch = text->charAt(c);
                    // A zero in front is refused unless it is the only digit, so "0" passes and
                    // "05" does not.
                    if (ch < '0' || ch > '9' || (c == 0 && ch == '0' && text->length() > 1))
                        corrupt();
                    v = v * 10 + (ch - '0');
                }
                if (v >= 0xFFFFFFFFull)
                    corrupt();
                value = uint32_t(v);
                lastPolicyKey_ = text;
                lastPolicyValue_ = value;
            }
            if (core_->execPolicyEnabled && !m->isNative()) {
                m->setOsrThreshold(int32_t(value));
                // A threshold of 0 is stored as well, but without the flag.
                if (value)
                    m->setExtFlags(kMethodExtHasOsrThreshold);
            }
            if ((core_->verboseFlags() & kVerboseExecPolicy) && core_->console()) {
                TextWriter& w = *core_->console();
                w.writeCString("execpolicy OSR=").writeUInt32(value).writeCString(" (");
                w.writeInt32(m->methodId()).writeCString(") ");
                m->print(w);
                w.writeCString("\n");
            }
        }
        pos_ = back;
    }
    pos_ = saved;
}

// Makes the pool and runs one parser over it. The domain and the permission for native code must
// be set before parse, because namespaces, base classes, interfaces and builtin types are treated
// according to them.
AbcPool* parseFull(LoaderCore* core, const uint8_t* data, size_t length, Toplevel* toplevel, ScriptDomain* domain,
                   NativeInitializer* natives, int32_t apiVersion, uint32_t version) {
    AbcPool* pool = AbcPool::create(core, data, length, apiVersion);
    pool->setDomain(domain);
    pool->setAllowsNativeCode(natives && natives->hasNativeSlots());
    AbcParser reader(core, pool, data, length, toplevel, domain, natives, version);
    reader.parse();
    // The pair is recorded only once the parse has succeeded, so that a pool
    // whose parse failed (or is still running) is never handed out; the
    // pool's finalizer removes it again.
    if (aotInfoRecord* record = natives ? natives->record() : nullptr) {
        pool->setRecord(record);
        recordPoolOfBlock(record, pool, core);
    }
    // Numbers the methods across all blocks of the core: if 500 have been counted and this block
    // has 20, its base is 500 and the next block starts at 520.
    pool->setMethodNumberBase(core->methodTotal);
    core->methodTotal += int32_t(pool->methodCount());
    return pool;
}

}  // namespace

// With natives, data is the block itself. Without them it must be a 24-byte reference of version
// 0, which findCompiledBlock turns into a record whose own bytes are parsed; any other block is
// refused as corrupt. Either way a block that already has a pool in this core gets that pool back.
AbcPool* parseAbcBlock(LoaderCore* core, const uint8_t* data, size_t length, Toplevel* toplevel, ScriptDomain* domain,
                       NativeInitializer* natives, int32_t apiVersion) {
    uint32_t version = 0;
    int32_t error = checkAbcVersion(data, length, &version);
    if ((core->verboseFlags() & kVerboseParse) && core->console() && length >= 4) {
        TextWriter& w = *core->console();
        w.writeCString("major=").writeUInt32(version >> 16).writeCString(" minor=").writeUInt32(version & 0xFFFF);
        w.writeCString("\n");
    }
    if (error == kErrorNotAbcFile)
        core->raise(toplevel, ErrorKind::VerifyError, kErrorNotAbcFile, core->intText(version >> 16),
                         core->intText(version & 0xFFFF));
    if (error)
        core->raise(toplevel, ErrorKind::VerifyError, kErrorCorruptAbc);
    if (natives) {
        // A pool found here is returned as it stands; the domain and the API version of this call
        // are not applied to it.
        if (aotInfoRecord* record = natives->record())
            if (AbcPool* pool = poolOfBlock(record, core))
                return pool;
        // checkAbcVersion lets 0 through for the sake of references, but here the data has to be a
        // real block.
        if (version == 0)
            core->raise(toplevel, ErrorKind::VerifyError, kErrorCorruptAbc);
        return parseFull(core, data, length, toplevel, domain, natives, apiVersion, version);
    }
    // Without binding information only a reference to a compiled block is accepted.
    if (version != 0 || length != 24)
        core->raise(toplevel, ErrorKind::VerifyError, kErrorCorruptAbc);
    aotInfoRecord* record = findCompiledBlock(data, length);
    if (!record)
        core->raise(toplevel, ErrorKind::VerifyError, kErrorCorruptAbc);
    NativeInitializer referenced(core, record, 0, 0);
    if (AbcPool* pool = poolOfBlock(record, core))
        return pool;
    // The record's bytes have to be a block in their own right. Refusing version 0 keeps a
    // reference from leading to another reference.
    uint32_t blockVersion = 0;
    if (checkAbcVersion(record->abcBytes, size_t(record->abcLength), &blockVersion) != 0 || blockVersion == 0)
        core->raise(toplevel, ErrorKind::VerifyError, kErrorCorruptAbc);
    return parseFull(core, record->abcBytes, size_t(record->abcLength), toplevel, domain, &referenced, apiVersion,
                     blockVersion);
}

}  // namespace tuvo
