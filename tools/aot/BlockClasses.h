// What the translator knows of the classes a block declares: which type
// names surely denote them, whose method a body is, and what a qualified
// name is bound to in a class and its bases of the block.
//
// None of it decides what compiled code does with an object: every early
// path is guarded at run time by the receiver's dispatch table
// (vm/exec/CompiledSites.h). It decides only the representation of values
// (an int slot read into an int32_t) and which body a call site may call
// directly, so it must hold for every receiver the guard lets through and
// for every value the late-bound path can give:
//  - a class type (a value word holding an instance of the class or a
//    subclass, or null; for an interface, of a class implementing it)
//    comes from `this` in the class's instance methods,
//    or from a type name (declared parameter, coerce, slot or result type)
//    that surely denotes the class: one in a private namespace (no other
//    block can define it), or any of the builtin block (the root domain,
//    where no earlier definition can take the name), except the builtin
//    classes whose methods see primitive receivers (Object, Boolean,
//    Number, int, uint, String, Namespace, float);
//  - a qualified name found in the class or an in-block base is bound to
//    the same slot, or the same dispatch id of a method with the same
//    signature, in every subclass (a subclass can redeclare neither; an
//    override keeps the signature).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "tools/abc/AbcFile.h"

namespace tuvo::aot {

// The translator numbers the types of a block's classes, of their class
// objects and of the vectors of them in three ranges of 21,760
// (tools/aot/WorkingValueTypes.h); classes of a larger block past that
// count are not followed (their values are plain value words), so no two
// types share a number.
constexpr int kFollowedClassLimit = 0x5500;

// The builtin block, whose public classes are the types their names mean
// everywhere, or a program's block.
enum class BlockKind { Program, Builtin };

class BlockClasses {
public:
    BlockClasses(const abc::AbcFile& f, BlockKind kind);

    // The instance index of the class or interface the type name surely
    // denotes, or -1 (also for a class past kFollowedClassLimit).
    int classOfTypeName(uint32_t multiname) const;
    // Whether the instance is an interface (its values: null or an object
    // of a class implementing it; its methods have no bodies).
    bool isInterface(int cls) const;
    // The class whose instance initializer or instance method (accessors
    // included) the method is, or -1.
    int classOfMethod(uint32_t method) const;
    // The class whose static initializer or static method (accessors
    // included) the method is, or -1. Such a method's receiver is that
    // class's class object.
    int classOfStaticMethod(uint32_t method) const;
    // Whether the class's base is Object (whose constructor, called with
    // no arguments, does nothing).
    bool baseIsObject(int cls) const;

    // The trait a qualified name (a QName multiname) names in the class or
    // its bases of the block; null when it is not found there or the chain
    // leaves the block before it is found.
    const abc::Trait* findMember(int cls, uint32_t multiname) const;
    // The static trait a qualified name names on the class object of the
    // class, or null (statics are not inherited).
    const abc::Trait* findStaticMember(int cls, uint32_t multiname) const;
    // Whether the method (an initializer, static initializer, method or
    // accessor of a class, static or not) can search no scope whose traits
    // hold one of the builtin class names the translator binds early
    // (isSureBuiltinName): no class of the block has such a trait, the
    // class's bases stay in the block down to Object, and the one script
    // initializer that makes the class pushes no scope but the global
    // object and the class objects of Object and of classes of the block.
    bool builtinNamesSureIn(uint32_t method) const;
    // For a method of a class whose scopes are known as above (builtin
    // names aside): the script whose initializer makes the class (its
    // global object is the outermost scope of the method), else -1.
    int scopeScriptOf(uint32_t method) const;
    // The byte offset in an instance at which the VM lays out the slot a
    // qualified name names in the class or an in-block base, worked out
    // from the classes' declarations; 0 when the translator cannot tell (a
    // base outside the block, a dynamic or native class, slot numbers with
    // gaps, the builtin block). The VM checks it before the inline path of
    // a site uses it (vm/exec/CompiledSites.h: aotSiteKindAt, and the
    // class keys). `storage`, where given, receives the storage kind the
    // VM gives the slot by its declared type (kSlotValue ... kSlotNumber,
    // 8 for float).
    uint32_t expectedSlotOffset(int cls, uint32_t multiname, uint32_t* storage = nullptr) const;
    // Whether a trait of a class of the block (instance or static) has the
    // qualified name.
    bool classesBind(uint32_t multiname) const;
    // Whether this is the builtin block (whose class types include XML and
    // XMLList).
    bool builtinBlock() const { return builtin_; }
    // Whether two multinames are the same qualified name.
    bool sameQName(uint32_t a, uint32_t b) const;

private:
    void findSureScopes();
    int blockClassNamed(uint32_t multiname) const;

    const abc::AbcFile& f_;
    bool builtin_;
    std::map<uint32_t, int> methodClass_;
    std::map<uint32_t, int> staticMethodClass_;
    std::set<int> excluded_;  // classes of primitive values
    std::set<uint32_t> builtinNamesSure_;  // methods of classes whose scopes are sure
    std::map<uint32_t, size_t> sureScopeScript_;  // method -> script making its class
    std::vector<uint32_t> classTraitNames_;
    std::set<int> native_;  // classes a native class entry backs
};

}  // namespace tuvo::aot
