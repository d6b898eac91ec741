#pragma once
// In-memory model of one ABC block, as close to the bytes as possible so that
// reading and writing a block gives the same bytes back. Pool vectors hold
// entry 0 as a placeholder whenever the block's count is at least 1, so that
// vector index = pool index and size() = the count written.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tuvo::abc {

// A defect of a block (reader, assembler) or of a request on the model. The
// offset is a byte offset in the input (or a line for the assembler), -1 when
// none applies.
class AbcError : public std::runtime_error {
public:
    AbcError(const std::string& message, long offset = -1)
        : std::runtime_error(message), offset_(offset) {}
    long offset() const { return offset_; }

private:
    long offset_;
};

enum NamespaceKind : uint8_t {
    NS_Private = 0x05, NS_Namespace = 0x08, NS_Package = 0x16, NS_PackageInternal = 0x17,
    NS_Protected = 0x18, NS_Explicit = 0x19, NS_StaticProtected = 0x1A,
};

enum MultinameKind : uint8_t {
    MN_QName = 0x07, MN_QNameA = 0x0D, MN_RTQName = 0x0F, MN_RTQNameA = 0x10,
    MN_RTQNameL = 0x11, MN_RTQNameLA = 0x12, MN_Multiname = 0x09, MN_MultinameA = 0x0E,
    MN_MultinameL = 0x1B, MN_MultinameLA = 0x1C, MN_TypeName = 0x1D,
};

enum MethodFlags : uint8_t {
    MF_NeedArguments = 0x01, MF_NeedActivation = 0x02, MF_NeedRest = 0x04,
    MF_HasOptional = 0x08, MF_IgnoreRest = 0x10, MF_Native = 0x20, MF_SetDxns = 0x40,
    MF_HasParamNames = 0x80,
};

enum InstanceFlags : uint8_t {
    IF_Sealed = 0x01, IF_Final = 0x02, IF_Interface = 0x04, IF_ProtectedNs = 0x08,
};

enum TraitKind : uint8_t {
    TK_Slot = 0, TK_Method = 1, TK_Getter = 2, TK_Setter = 3, TK_Class = 4, TK_Const = 6,
};

enum TraitAttr : uint8_t { TA_Final = 0x10, TA_Override = 0x20, TA_Metadata = 0x40 };

// Constant kinds of slot values and optional parameter defaults.
enum ConstantKind : uint8_t {
    CK_Utf8 = 0x01, CK_Float = 0x02, CK_Int = 0x03, CK_UInt = 0x04, CK_PrivateNs = 0x05,
    CK_Double = 0x06, CK_Namespace = 0x08, CK_False = 0x0A, CK_True = 0x0B, CK_Null = 0x0C,
    CK_Undefined = 0x00, CK_PackageNs = 0x16, CK_PackageInternalNs = 0x17,
    CK_ProtectedNs = 0x18, CK_ExplicitNs = 0x19, CK_StaticProtectedNs = 0x1A,
};

struct Namespace {
    uint8_t kind = NS_Package;
    uint32_t name = 0;
    bool operator==(const Namespace&) const = default;
};

struct Multiname {
    uint8_t kind = MN_QName;
    uint32_t ns = 0;      // QName kinds
    uint32_t name = 0;    // all kinds with a name
    uint32_t nsSet = 0;   // Multiname kinds
    uint32_t base = 0;    // TypeName
    std::vector<uint32_t> params; // TypeName
    bool operator==(const Multiname&) const = default;
};

struct OptionDetail {
    uint32_t value = 0;
    uint8_t kind = 0;
};

struct MethodInfo {
    std::vector<uint32_t> paramTypes;
    uint32_t returnType = 0;
    uint32_t name = 0;
    uint8_t flags = 0;
    std::vector<OptionDetail> options;
    std::vector<uint32_t> paramNames;
};

struct Metadata {
    uint32_t name = 0;
    std::vector<uint32_t> keys;
    std::vector<uint32_t> values;
};

// One trait. For slots and consts: id = slot id, index = type name, value and
// valueKind. For methods, getters and setters: id = dispatch id, index = method.
// For classes: id = slot id, index = class.
struct Trait {
    uint32_t name = 0;
    uint8_t kind = TK_Slot;   // low four bits of the kind byte
    uint8_t attrs = 0;        // high four bits of the kind byte, unshifted (0x10, 0x20, 0x40)
    uint32_t id = 0;
    uint32_t index = 0;
    uint32_t value = 0;
    uint8_t valueKind = 0;
    std::vector<uint32_t> metadata;
};

struct InstanceInfo {
    uint32_t name = 0;
    uint32_t superName = 0;
    uint8_t flags = 0;
    uint32_t protectedNs = 0;
    std::vector<uint32_t> interfaces;
    uint32_t iinit = 0;
    std::vector<Trait> traits;
};

struct ClassInfo {
    uint32_t cinit = 0;
    std::vector<Trait> traits;
};

struct ScriptInfo {
    uint32_t init = 0;
    std::vector<Trait> traits;
};

struct ExceptionInfo {
    uint32_t from = 0, to = 0, target = 0, type = 0, name = 0;
};

struct MethodBody {
    uint32_t method = 0;
    uint32_t maxStack = 0;
    uint32_t localCount = 0;
    uint32_t initScopeDepth = 0;
    uint32_t maxScopeDepth = 0;
    std::vector<uint8_t> code;
    std::vector<ExceptionInfo> exceptions;
    std::vector<Trait> traits;
};

struct AbcFile {
    uint16_t minor = 16;
    uint16_t major = 46;
    std::vector<int32_t> ints;
    std::vector<uint32_t> uints;
    std::vector<double> doubles;
    std::vector<float> floats;          // written only when version >= 47.16
    std::vector<std::string> strings;   // UTF-8 bytes as they stand
    std::vector<Namespace> namespaces;
    std::vector<std::vector<uint32_t>> nsSets;
    std::vector<Multiname> multinames;
    std::vector<MethodInfo> methods;
    std::vector<Metadata> metadata;
    std::vector<InstanceInfo> instances; // instances[i] and classes[i] describe class i
    std::vector<ClassInfo> classes;
    std::vector<ScriptInfo> scripts;
    std::vector<MethodBody> bodies;

    uint32_t version() const { return uint32_t(minor) | uint32_t(major) << 16; }
    bool hasFloatPool() const { return version() >= 0x2F0010; }
};

// Pool entry 0 is implicit: make sure a pool that is about to receive its
// first entry holds the placeholder.
template <typename T>
void ensurePlaceholder(std::vector<T>& pool) {
    if (pool.empty())
        pool.emplace_back();
}

// FNV-1a over the bytes of a text: the same in every run and on every
// machine (std::hash is neither), for layouts that must not move from one
// build to the next.
inline uint64_t stableHash(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Reads a block; throws AbcError (with the byte offset) on a read outside the
// block, a count above the bytes left, a u30 of more than 30 bits or an
// unknown kind. Index values are not checked (see AbcChecker).
AbcFile readAbc(const uint8_t* data, size_t size);
inline AbcFile readAbc(const std::vector<uint8_t>& bytes) { return readAbc(bytes.data(), bytes.size()); }

// Writes a block with the shortest encodings; a block read from canonical
// bytes is written back identical.
std::vector<uint8_t> writeAbc(const AbcFile& file);

// The run-time parts (namespace, name: 0 to 2) the multiname at index takes
// from the operand stack; 0 for an index out of range.
inline int32_t runtimeNameParts(const AbcFile& f, uint32_t index) {
    if (index == 0 || index >= f.multinames.size())
        return 0;
    switch (f.multinames[index].kind) {
    case MN_RTQName: case MN_RTQNameA: case MN_MultinameL: case MN_MultinameLA: return 1;
    case MN_RTQNameL: case MN_RTQNameLA: return 2;
    default: return 0;
    }
}

// Reads a whole file (a block, a source or a text form) into out; false when
// it cannot be opened or read (a directory cannot), with "PATH: reason" in
// why when one is given.
bool readWholeFile(const std::string& path, std::string& out, std::string* why = nullptr);

// Reads the block in the file at path (its bytes) and parses it; on failure
// writes "TOOL: error: ..." to standard error and answers false.
bool readAbcFile(const std::string& path, const char* tool, std::string& bytes, AbcFile& out);

} // namespace tuvo::abc
