/*
 * Assembles a bytecode block in memory: one class for each name in the builtin numbering, a global
 * trace function, and a script whose initializer creates the classes. The constructor serializes
 * the block and fills the native tables around it, and block() hands out pointers into this
 * object's members. The block's native methods share one handler, dispatchNative, which picks its
 * behaviour from gRoles. A method's index ties these together: it selects the same method in the
 * file's method list, in gRoles and in the method table, so those tables are sized only after the
 * last method is added.
 */
#include "vm/shell/ShellBuiltins.h"

#include <string>

#include "BuiltinClassNumbers.h"
#include "tools/abc/AbcFile.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodClosure.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeChain.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// What each native method of the block does, by method index. Handlers are
// plain functions, so the table is the process's (one shell block at most).
enum class Role : uint8_t { Nothing, ErrorInit, Trace };
std::vector<Role> gRoles;

// Matches the short name exactly, so a qualified name has to go through shortName first.
bool isErrorClass(const std::string& s) {
    static const char* const kErrors[] = {"Error", "DefinitionError", "EvalError", "RangeError", "ReferenceError",
                                          "SecurityError", "SyntaxError", "TypeError", "URIError", "VerifyError",
                                          "UninitializedError", "ArgumentError", "IOError", "MemoryError",
                                          "IllegalOperationError", "EOFError"};
    for (const char* e : kErrors)
        if (s == e)
            return true;
    return false;
}

// Splits at the last dot: "a.b.C" gives "C" here and "a.b" from packageOf. A name without a dot is
// returned whole, and its package is empty.
std::string shortName(const std::string& q) {
    size_t dot = q.rfind('.');
    return dot == std::string::npos ? q : q.substr(dot + 1);
}
std::string packageOf(const std::string& q) {
    size_t dot = q.rfind('.');
    return dot == std::string::npos ? "" : q.substr(0, dot);
}

// argv[0] is the object being constructed and argc does not count it, so argv[2] exists only when
// argc is above 1. A missing message becomes the empty string and a missing id becomes 0.
ScriptValue initError(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    Toplevel* tl = env->toplevel();
    ExecCore* c = env->core();
    tl->setPublicProperty(argv[0], c->internStringLatin1("message"), argc > 0 ? argv[1] : stringToValue(c->internStringLatin1("")));
    tl->setPublicProperty(argv[0], c->internStringLatin1("errorID"), argc > 1 ? argv[2] : intToValue(0));
    return kUndefinedValue;
}

ScriptValue trace(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    ExecCore* c = env->core();
    TextWriter& out = c->console();
    // Arguments run from argv[1] through argv[argc] inclusive. With no arguments, only the newline
    // is written.
    for (int32_t i = 1; i <= argc; ++i) {
        if (i > 1)
            out.writeChar(' ');
        out.writeString(c->valueToString(argv[i]));
    }
    out.writeChar('\n');
    return kUndefinedValue;
}

ScriptValue dispatchNative(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    int32_t id = env->method()->methodId();
    // An id outside the table falls back to Nothing, so the call just returns undefined.
    Role role = id >= 0 && size_t(id) < gRoles.size() ? gRoles[size_t(id)] : Role::Nothing;
    switch (role) {
    case Role::ErrorInit: return initError(env, argc, argv);
    case Role::Trace: return trace(env, argc, argv);
    case Role::Nothing: break;
    }
    return kUndefinedValue;
}

void* createMethodClosureClass(void* classTable) {
    auto* table = static_cast<DispatchTable*>(classTable);
    // allocate supplies only the memory, with the table's traits; the object is then constructed
    // in place.
    void* mem = ScriptObject::allocate(gcOf(table), table->traits());
    return ::new (mem) MethodClosureClass(table);
}

// The index of value in a pool, appended when missing (entry 0 is the
// pool's placeholder).
template <class T>
uint32_t poolIndex(std::vector<T>& pool, const T& value) {
    // The search skips entry 0, so a value equal to the placeholder still gets an index of its
    // own. The placeholder must already be there, or the first value added would get index 0,
    // which superName uses for "no base".
    for (size_t i = 1; i < pool.size(); ++i)
        if (pool[i] == value)
            return uint32_t(i);
    pool.push_back(value);
    return uint32_t(pool.size() - 1);
}

// Writes seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes
// 0xAC 0x02. The loop tests at the end so that 0 still produces one byte.
void writeU30(std::vector<uint8_t>& code, uint32_t v) {
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        code.push_back(uint8_t(b | (v ? 0x80 : 0)));
    } while (v);
}

// A small writer of the block's pools.
struct Pools {
    abc::AbcFile f;
    uint32_t str(const std::string& s) { return poolIndex(f.strings, s); }
    uint32_t qname(const std::string& qualified) {
        abc::Multiname m;
        m.kind = abc::MN_QName;
        m.ns = poolIndex(f.namespaces, abc::Namespace{abc::NS_Package, str(packageOf(qualified))});
        m.name = str(shortName(qualified));
        return poolIndex(f.multinames, m);
    }
    // Methods are never shared: each call appends a new one, and its index is its identity from
    // then on.
    uint32_t method(uint8_t flags = abc::MF_Native) {
        abc::MethodInfo m;
        m.flags = flags;
        f.methods.push_back(m);
        return uint32_t(f.methods.size() - 1);
    }
};

}  // namespace

ShellBuiltins::ShellBuiltins() {
    Pools p;
    p.f.major = 46;
    p.f.minor = 16;
    abc::ensurePlaceholder(p.f.strings);
    abc::ensurePlaceholder(p.f.namespaces);
    abc::ensurePlaceholder(p.f.multinames);
    std::vector<abc::Trait> exports;
    // The script initializer makes every class in order, with its base
    // class (null for Object), and stores it in its global slot.
    std::vector<uint8_t> init = {0xD0, 0x30};  // getlocal0 pushscope
    std::vector<uint32_t> errorInits;
    // i serves as instance index, class index, trait index and newclass operand alike. A base must
    // come before its subclasses in the numbering, because getlex reads the slot that the base's
    // own initproperty filled.
    for (uint32_t i = 0; i < kBuiltinClassCount; ++i) {
        std::string name = kBuiltinClassNames[i];
        std::string s = shortName(name);
        uint32_t q = p.qname(name);
        // "RangeError" gets Error, "Error" itself gets Object, "MethodClosure" gets Function, and
        // "Object" gets no base.
        std::string base = s == "Object" ? "" : isErrorClass(s) && s != "Error" ? "Error"
                                               : s == "MethodClosure"           ? "Function"
                                                                                : "Object";
        abc::InstanceInfo ii;
        ii.name = q;
        ii.superName = base.empty() ? 0 : p.qname(base);
        // Error classes are left out and stay dynamic: they declare no traits, so initError adds
        // message and errorID as dynamic properties.
        bool sealed = s == "Boolean" || s == "Number" || s == "int" || s == "uint" || s == "String" ||
                      s == "Namespace" || s == "float" || s == "Class" || s == "MethodClosure";
        ii.flags = sealed ? uint8_t(abc::IF_Final | abc::IF_Sealed) : uint8_t(0);
        bool error = isErrorClass(s);
        // Error constructors take (message, id).
        ii.iinit = p.method(error ? uint8_t(abc::MF_Native | abc::MF_NeedRest) : uint8_t(abc::MF_Native));
        if (error)
            errorInits.push_back(ii.iinit);
        abc::ClassInfo ci;
        ci.cinit = p.method();
        p.f.instances.push_back(ii);
        p.f.classes.push_back(ci);
        abc::Trait t;
        t.name = q;
        t.kind = abc::TK_Class;
        t.index = i;
        exports.push_back(t);
        // The global object stays on the stack beneath the base; newclass replaces the base with
        // the new class, and initproperty then consumes both.
        init.push_back(0xD0);  // getlocal0
        if (ii.superName) {
            init.push_back(0x60);  // getlex
            writeU30(init, ii.superName);
        } else {
            init.push_back(0x20);  // pushnull
        }
        init.push_back(0x58);  // newclass
        writeU30(init, i);
        init.push_back(0x68);  // initproperty
        writeU30(init, q);
    }
    init.push_back(0x47);  // returnvoid
    uint32_t traceMethod = p.method(abc::MF_Native | abc::MF_NeedRest);
    {
        abc::Trait t;
        t.name = p.qname("trace");
        t.kind = abc::TK_Method;
        t.index = traceMethod;
        exports.push_back(t);
    }
    abc::ScriptInfo script;
    // Flags 0 make this the one method that is not native: it runs the bytecode body below and
    // gets no entry in methods_.
    script.init = p.method(0);
    script.traits = exports;
    p.f.scripts.push_back(script);
    abc::MethodBody body;
    body.method = script.init;
    body.maxStack = 3;
    body.localCount = 1;
    body.initScopeDepth = 0;
    body.maxScopeDepth = 1;
    body.code = init;
    p.f.bodies.push_back(body);

    // The error constructors were collected in a list because the table could not be sized until
    // all methods existed.
    gRoles.assign(p.f.methods.size(), Role::Nothing);
    gRoles[traceMethod] = Role::Trace;
    for (uint32_t m : errorInits)
        gRoles[m] = Role::ErrorInit;

    bytes_ = abc::writeAbc(p.f);
    record_ = std::make_unique<aotInfoRecord>();
    // The record points into bytes_ and methodTable_ without copying, so neither vector may be
    // resized after this.
    record_->abcBytes = bytes_.data();
    record_->abcLength = bytes_.size();
    methodTable_.assign(p.f.methods.size(), 0);
    record_->methodTable = methodTable_.data();
    record_->methodCount = p.f.methods.size();
    for (uint32_t i = 0; i < p.f.methods.size(); ++i)
        if (p.f.methods[i].flags & abc::MF_Native)
            methods_.push_back({reinterpret_cast<uintptr_t>(&dispatchNative), 0,
                            reinterpret_cast<uintptr_t>(&invokeNativeGeneric), int32_t(i), 0});
    // The row with id -1 closes the table.
    methods_.push_back({0, 0, 0, -1, 0});
    // Only Function and MethodClosure have rows, while classCount in block() counts all the
    // block's classes; the final -1 row is therefore what marks the end here.
    classes_.push_back({0, int32_t(kClassFunction), 0, 0, uint16_t(sizeof(FunctionObject)),
                        uint16_t(sizeof(FunctionObject)), 0, 0, 0, 0});
    classes_.push_back({reinterpret_cast<uintptr_t>(&createMethodClosureClass), int32_t(kClassMethodClosure),
                        uint16_t(sizeof(MethodClosureClass)), uint16_t(sizeof(MethodClosureClass)),
                        uint16_t(sizeof(MethodClosure)), uint16_t(sizeof(MethodClosure)), 0, 0, 0, 0});
    classes_.push_back({0, -1, 0, 0, 0, 0, 0, 0, 0, 0});
}

// Runs before the members are destroyed, so the record and the bytes it points to still exist
// during the release.
ShellBuiltins::~ShellBuiltins() {
    if (record_)
        releaseCompiledRecord(record_.get());
}

BuiltinBlock ShellBuiltins::block() {
    BuiltinBlock b;
    b.record = record_.get();
    b.methods = methods_.data();
    b.classes = classes_.data();
    b.methodCount = uint32_t(methodTable_.size());
    b.classCount = kBuiltinClassCount;
    return b;
}

// A function class that is already set is kept, so a repeated call changes nothing.
void ShellBuiltins::completeToplevel(Toplevel* toplevel) {
    if (!toplevel->functionClass())
        toplevel->setFunctionClass(toplevel->builtinClass(kClassFunction));
}

}  // namespace tuvo
