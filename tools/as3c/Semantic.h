#pragma once
// What the compiler knows about definitions: classes and interfaces with
// their members, and package-level definitions, from the sources and from
// dependency blocks.

#include "tools/as3c/AbcBuilder.h"
#include "tools/as3c/Ast.h"

#include <deque>
#include <unordered_map>

namespace tuvo::as3c {

struct ClassInfo;

// The side of a class a member belongs to: its instances, or the class
// object itself (static).
enum class MemberSide : uint8_t { Instance, Static };
inline MemberSide sideOf(bool isStatic) { return isStatic ? MemberSide::Static : MemberSide::Instance; }
struct UnitCtx;

// How many arguments a function takes (from a dependency block's method
// signature; source functions are counted from their syntax).
struct Arity {
    bool known = false;
    uint32_t required = 0;
    uint32_t max = 0;
    bool extra = false; // rest, arguments or ignored extras
    bool returnsVoid = false;
};

// A value known at compile time: a constant of a dependency block, or an
// expression folded by the compiler.
struct ConstantValue {
    enum Kind : uint8_t { None, Undefined, Null, Boolean, Number, String } kind = None;
    double number = 0; // Number; Boolean: 0 or 1
    std::string text;  // String
};

// A type in a method's signature: the qualified key of the type ("" for the
// any type) inside vectorDepth Vector.<> wrappers, and its name for messages.
struct SignatureType {
    std::string key;
    int vectorDepth = 0;
    std::string text = "*";
    bool operator==(const SignatureType& o) const { return key == o.key && vectorDepth == o.vectorDepth; }
};

// What the loader compares between a method and the method it overrides or
// the interface method it implements: the result, the parameters (a rest
// parameter is not one) and how many of them are optional.
struct Signature {
    bool known = false; // false: a type could not be named; nothing is compared
    SignatureType result;
    std::vector<SignatureType> params;
    size_t optional = 0;
};

struct Member {
    std::string name;
    NsVal ns;
    enum Kind : uint8_t { Var, Const, Method, Accessor } kind = Var;
    ClassInfo* type = nullptr;      // slot type, method return type, accessor value type
    bool isStatic = false;
    bool isFinal = false;
    bool isOverride = false;
    bool hasGetter = false, hasSetter = false;
    MemberSide side() const { return sideOf(isStatic); }
    ClassInfo* owner = nullptr;
    Stmt* decl = nullptr;            // source member (var statement or function)
    size_t varIndex = 0;             // binding within a var statement
    FunctionNode* fn = nullptr;      // method
    FunctionNode* getter = nullptr;
    FunctionNode* setter = nullptr;
    std::vector<MetadataNode>* metadata = nullptr;        // an accessor's: the getter's
    std::vector<MetadataNode>* setterMetadata = nullptr;  // an accessor's setter's
    bool hasNsValue = false;         // a static const holding a namespace
    NsVal nsValue;
    Arity arity;                     // dependency methods
    Signature signature;             // dependency methods, and getters of dependency accessors
    Signature setterSignature;       // setters of dependency accessors
    ConstantValue value;             // dependency constants with a known value
};

struct ClassInfo {
    NsVal ns;
    std::string name;
    std::string display;             // "pkg.Name" or "Name"
    ClassInfo* base = nullptr;
    std::vector<ClassInfo*> interfaces;
    std::string baseKey;             // dependency classes: qualified key of the base
    std::vector<std::string> interfaceKeys;
    bool isInterface = false, isFinal = false, isDynamic = false;
    bool external = false;           // from a dependency block
    bool phantom = false;            // unknown type named in loose mode
    bool headerResolved = false;
    NsVal privateNs, protectedNs, staticProtectedNs;
    bool hasProtectedNs = false;
    NsVal interfaceNs;               // interfaces: namespace of their methods
    std::deque<Member> members;
    std::unordered_multimap<std::string, Member*> byName;
    ClassNode* node = nullptr;
    UnitCtx* unit = nullptr;
    int classIndex = -1;
    int visiting = 0;
    bool usesFloatType = false;
    ClassInfo* vectorOf = nullptr;    // Vector.<T> instantiation: its element type (nullptr for *)
    std::vector<NsVal> used;          // "use namespace" in the class body
    bool isVector = false;
    Arity ctorArity;                  // dependency classes: the instance initializer
    Member* addMember(Member m) {
        members.push_back(std::move(m));
        Member* p = &members.back();
        byName.emplace(p->name, p);
        return p;
    }
};

struct GlobalDef {
    NsVal ns;
    std::string name;
    enum Kind : uint8_t { Class, Function, Var, Const, Namespace } kind = Var;
    ClassInfo* cls = nullptr;   // Class
    ClassInfo* type = nullptr;  // Var/Const type, Function return type
    NsVal nsValue;              // Namespace
    Stmt* decl = nullptr;
    size_t varIndex = 0;
    UnitCtx* unit = nullptr;
    bool external = false;
    Arity arity;                // dependency functions
    Signature signature;        // dependency functions
    ConstantValue value;        // dependency constants with a known value
};

// One package block (or the definitions outside packages) of one file.
struct UnitCtx {
    int file = 0;
    std::string pkg;
    bool inPackage = false;
    NsVal publicNs, internalNs, fileNs;
    std::vector<std::string> importAll;   // packages imported with .*
    std::vector<std::string> importNames; // "pkg.Name"
    std::vector<NsVal> used;              // use namespace at unit level
    Program::Unit* ast = nullptr;
};

} // namespace tuvo::as3c
