/*
 * Builds the plain object tree that describes a type, reading its Traits, bindings and metadata as
 * the flag word asks. describeTypeTree picks the Traits and hands them to a TreeBuilder made for
 * that one call; describe makes the outer object, traitsObject the nested one, and members fills
 * the three member lists from the bindings of the whole base chain. A part of the traits object
 * that was not asked for is written as null, not left out, so its properties are the same whatever
 * the flags are. Method signatures are resolved on the way, before their shapes are read.
 */
#include "vm/builtins/TypeDescriptionTree.h"

#include <unordered_set>
#include <vector>

#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/core/MultinameHashtable.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/AbcBytes.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/exec/TraitsMetadata.h"
#include "vm/exec/TypeDescription.h"

namespace tuvo {

namespace {

// Holds the context of one description. No partial result is kept in the fields, so the methods
// share nothing but the toplevel, its core and the flags.
class TreeBuilder {
public:
    TreeBuilder(Toplevel* toplevel, uint32_t flags) : tl_(toplevel), core_(toplevel->core()), flags_(flags) {}

    // t may be null: the three booleans then read false and traits stays null whatever the flags
    // say, while the name is still the one typeName gives for null.
    ScriptValue describe(Traits* t) {
        ScriptObject* d = newObject();
        set(d, "name", stringToValue(typeName(tl_, t)));
        set(d, "isDynamic", boolToValue(t && t->isDynamic()));
        set(d, "isFinal", boolToValue(t && t->isFinal()));
        set(d, "isStatic", boolToValue(t && t->kind() == kTraitsClass));
        set(d, "traits", t && (flags_ & kDescribeIncludeTraits) ? traitsObject(t) : kNullObject);
        return d->toValue();
    }

private:
    // One member name found in the bindings, and the level that binds it.
    struct Member {
        String* name;
        Namespace* ns;
        Binding binding;
        // Its owner is reported as declaredBy. When a deeper level binds the same name the whole
        // record is replaced, so declaredBy names the deepest type that binds it.
        TraitsBindings* level;
    };

    ScriptObject* newObject() { return static_cast<ObjectClass*>(tl_->objectClass())->createPlainObject(); }
    String* text(const char* s) { return core_->internStringLatin1(s); }
    void set(ScriptObject* o, const char* name, ScriptValue v) { tl_->setPublicProperty(o->toValue(), text(name), v); }
    ScriptValue name(Traits* t) { return stringToValue(typeName(tl_, t)); }
    bool has(uint32_t flag) const { return (flags_ & flag) != 0; }

    ScriptValue traitsObject(Traits* t) {
        ScriptObject* o = newObject();
        TraitsBindings* bindings = t->bindings();
        TraitsMetadata* metadata = t->metadata();
        ScriptValue bases = kNullObject, interfaces = kNullObject, classMetadata = kNullObject;
        // Metadata indexes mean something only in the pool they were read from, so the list
        // travels together with its pool.
        if (has(kDescribeIncludeMetadata) && metadata && metadata->classMetadata())
            classMetadata = metadataList(metadata->classMetadata(), metadata->pool());
        if (has(kDescribeIncludeBases)) {
            ArrayObject* a = newArray(tl_);
            // Starts above t, so a type is not among its own bases. The nearest comes first: for C
            // extending B extending Object the array is B, Object.
            for (Traits* b = t->base(); b; b = b->base())
                a->push(name(b));
            bases = a->toValue();
        }
        if (has(kDescribeIncludeInterfaces)) {
            ArrayObject* a = newArray(tl_);
            // The list ends at a null entry. It can hold supertypes that are not interfaces, and t
            // itself, and both are passed over.
            for (Traits* const* s = t->secondarySupertypes(); *s; ++s)
                if ((*s)->isInterface() && *s != t)
                    a->push(name(*s));
            interfaces = a->toValue();
        }
        set(o, "bases", bases);
        set(o, "interfaces", interfaces);
        set(o, "metadata", classMetadata);
        ScriptValue accessors = kNullObject, methods = kNullObject, variables = kNullObject;
        // One walk over the bindings serves all three member lists, so it is made when at least
        // one of them is wanted.
        if (bindings && (has(kDescribeIncludeVariables) || has(kDescribeIncludeAccessors) || has(kDescribeIncludeMethods)))
            members(t, bindings, metadata, &accessors, &methods, &variables);
        set(o, "accessors", accessors);
        set(o, "methods", methods);
        set(o, "variables", variables);
        ScriptValue constructor = kNullObject;
        if (has(kDescribeIncludeConstructor) && t->initializer()) {
            MethodInfo* init = t->initializer();
            init->resolveSignature(tl_);
            // The shape is read after resolveSignature, which has to come first. A constructor
            // without parameters stays null here, whereas a method without parameters gets an
            // empty array in members.
            if (init->shape() && init->shape()->paramCount)
                constructor = parameters(init->shape());
        }
        set(o, "constructor", constructor);
        return o->toValue();
    }

    // The shape must come from a method whose signature is resolved already.
    ScriptValue parameters(MethodShape* shape) {
        ArrayObject* a = newArray(tl_, shape->paramCount);
        // Parameters count from 1 and the optional ones are the last. With paramCount 3 and
        // optionalCount 1 the test is i > 2, so just the third is marked optional.
        for (uint32_t i = 1; i <= shape->paramCount; ++i) {
            ScriptObject* p = newObject();
            set(p, "type", name(shape->paramType(i)));
            set(p, "optional", boolToValue(i > shape->paramCount - shape->optionalCount));
            a->push(p->toValue());
        }
        return a->toValue();
    }

    // The entries of a metadata list (a count, then metadata indexes).
    ScriptValue metadataList(const uint8_t* p, AbcPool* pool) {
        ArrayObject* a = newArray(tl_);
        // readU30 moves the pointer past the number it read, so the order of the reads below has
        // to follow the layout of the data.
        uint32_t count = abcbytes::readU30(p);
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t index = abcbytes::readU30(p);
            // An index outside the pool is dropped alone: it has been consumed, so the next read
            // still starts at the next index.
            if (index >= pool->metadataCount())
                continue;
            const uint8_t* entry = pool->metadataPositions[index];
            String* entryName = poolString(pool, abcbytes::readU30(entry));
            // In pools that may hold native code, entries with these three names are left out of
            // the description. Other pools keep entries of the same names.
            if (pool->allowsNativeCode() &&
                (entryName->equalsLatin1("Version") || entryName->equalsLatin1("native") || entryName->equalsLatin1("API")))
                continue;
            uint32_t items = abcbytes::readU30(entry);
            // The keys are stored together, then the values: two items lie as key 0, key 1, value
            // 0, value 1. Both runs have to be read before the pairs can be built.
            std::vector<uint32_t> keys(items), values(items);
            for (uint32_t i = 0; i < items; ++i)
                keys[i] = abcbytes::readU30(entry);
            for (uint32_t i = 0; i < items; ++i)
                values[i] = abcbytes::readU30(entry);
            ArrayObject* list = newArray(tl_, items);
            for (uint32_t i = 0; i < items; ++i) {
                ScriptObject* item = newObject();
                set(item, "key", stringToValue(poolString(pool, keys[i])));
                set(item, "value", stringToValue(poolString(pool, values[i])));
                list->push(item->toValue());
            }
            ScriptObject* md = newObject();
            set(md, "name", stringToValue(entryName));
            set(md, "value", list->toValue());
            a->push(md->toValue());
        }
        return a->toValue();
    }

    // Index 0 and indexes past the end read as the empty string instead of being looked up.
    String* poolString(AbcPool* pool, uint32_t index) {
        return index > 0 && index < pool->stringCount() ? pool->stringAt(index) : text("");
    }

    using MemberIndex = TraitsMetadata::MemberIndex;

    // The metadata of a slot or method index as an array; null when it has
    // none or the flag is off.
    ScriptValue memberMetadata(TraitsMetadata* metadata, MemberIndex kind, uint32_t index, int32_t second = -1) {
        if (!has(kDescribeIncludeMetadata) || !metadata)
            return kNullObject;
        // Made when the first list turns up, so a member without metadata gives null. A list whose
        // entries are all skipped still gives an empty array.
        ArrayObject* all = nullptr;
        auto add = [&](uint32_t i) {
            AbcPool* pool = nullptr;
            const uint8_t* list = metadata->memberMetadata(kind, i, &pool);
            if (!list || !pool)
                return;
            ScriptObject* entries = objectOf(metadataList(list, pool));
            if (!all)
                all = newArray(tl_);
            // Entries are copied one by one so that two lists join into one flat array.
            for (uint32_t k = 0; k < entries->getLength(); ++k)
                all->push(entries->getIndexProperty(k));
        };
        // For a getter and setter pair the getter's entries come first, then the setter's. A
        // negative second index means there is no other method to look at.
        add(index);
        if (second >= 0)
            add(uint32_t(second));
        return all ? all->toValue() : kNullObject;
    }

    void members(Traits* t, TraitsBindings* bindings, TraitsMetadata* metadata, ScriptValue* accessors,
                 ScriptValue* methods, ScriptValue* variables) {
        // The levels from the root down; a deeper level replaces a name.
        std::vector<TraitsBindings*> levels;
        // Inserting at the front turns the walk from t upwards around: C, B, Object ends as
        // Object, B, C. The merge below relies on this order.
        for (TraitsBindings* b = bindings; b; b = b->base())
            levels.insert(levels.begin(), b);
        // After the reversal the first level is the root. An interface keeps all its levels, and a
        // type with a single level keeps that one, so describing the root itself still lists its
        // members.
        if (has(kDescribeHideObject) && !t->isInterface() && levels.size() > 1)
            levels.erase(levels.begin());
        std::vector<Member> found;
        // Finds a member by name and namespace, or gives -1. Names are compared by pointer, so
        // equal names meet only when the tables hold the same String for them.
        auto indexOf = [&](String* n, Namespace* ns) -> int32_t {
            for (size_t i = 0; i < found.size(); ++i)
                if (found[i].name == n && Namespace::equals(found[i].ns, ns))
                    return int32_t(i);
            return -1;
        };
        for (TraitsBindings* level : levels) {
            MultinameBindingTable* table = level->names();
            if (!table)
                continue;
            // Index 0 is both the start value and the end mark of a table walk.
            for (uint32_t i = table->nextIndex(0); i; i = table->nextIndex(i)) {
                Member m{table->keyAt(i), table->namespaceAt(i), table->valueAt(i), level};
                int32_t at = indexOf(m.name, m.ns);
                // The later, deeper binding takes over the record but keeps its place, so a name
                // that Object binds first and C binds again stays at Object's position with C's
                // binding and level.
                if (at >= 0)
                    found[size_t(at)] = m;
                else
                    found.push_back(m);
            }
        }
        // Names the interfaces declare stand for the class's own methods
        // (bound under the interface namespaces as well): they describe
        // nothing themselves.
        for (Traits* const* s = t->secondarySupertypes(); *s; ++s) {
            if (!(*s)->isInterface() || *s == t || !(*s)->bindings() || !(*s)->bindings()->names())
                continue;
            MultinameBindingTable* table = (*s)->bindings()->names();
            for (uint32_t i = table->nextIndex(0); i; i = table->nextIndex(i)) {
                int32_t at = indexOf(table->keyAt(i), table->namespaceAt(i));
                // Marked, not erased, so the positions in found stay valid; the output loop passes
                // over kBindNone.
                if (at >= 0)
                    found[size_t(at)].binding = kBindNone;
            }
        }
        // URIs of non-public namespaces in which the levels above t bind names; t's own level is
        // not read. A member in a namespace with such a URI is then hidden, be it a method, an
        // accessor or a variable. Without the flag the set stays empty and hides nothing.
        std::unordered_set<uintptr_t> hiddenUris;
        if (has(kDescribeHideNsUriMethods)) {
            for (TraitsBindings* b = bindings->base(); b; b = b->base()) {
                MultinameBindingTable* table = b->names();
                if (!table)
                    continue;
                for (uint32_t i = table->nextIndex(0); i; i = table->nextIndex(i)) {
                    Namespace* ns = table->namespaceAt(i);
                    if (ns && !ns->isPublic() && ns->uri() && ns->uri()->length())
                        hiddenUris.insert(ns->uriWord());
                }
            }
        }
        ArrayObject* accessorList = nullptr;
        ArrayObject* methodList = nullptr;
        ArrayObject* variableList = nullptr;
        for (const Member& m : found) {
            // A namespace of the public kind can still carry a URI. Such members are listed, and
            // the URI is reported with them.
            if (!m.ns || m.ns->kind() != kNamespacePublic || m.binding == kBindNone)
                continue;
            if (hiddenUris.count(m.ns->uriWord()))
                continue;
            uint32_t kind = bindingKind(m.binding);
            uint32_t index = bindingIndex(m.binding);
            ScriptObject* o = nullptr;
            ScriptValue md = kNullObject;
            if ((kind == kBindGetter || kind == kBindSetter || kind == kBindGetSet) && has(kDescribeIncludeAccessors)) {
                // The getter sits at the binding's index, the setter after it.
                bool getter = kind != kBindSetter;
                // For a pair at index 10 the type comes from the getter at 10 and the metadata
                // from 10 and 11. For a lone setter at 10 both come from method 11, and the type
                // is that of its first parameter.
                MethodInfo* info = methodAt(bindings, getter ? index : index + 1);
                o = newObject();
                set(o, "declaredBy", name(m.level->owner()));
                set(o, "access", stringToValue(text(kind == kBindGetter   ? "readonly"
                                                    : kind == kBindSetter ? "writeonly"
                                                                          : "readwrite")));
                // Stays null when there is no method at the index or a setter declares no
                // parameter; the type is then the name typeName gives for null.
                Traits* type = nullptr;
                if (info) {
                    info->resolveSignature(tl_);
                    MethodShape* shape = info->shape();
                    type = getter ? shape->returnType : shape->paramCount ? shape->paramType(1) : nullptr;
                }
                set(o, "type", name(type));
                md = memberMetadata(metadata, MemberIndex::Method, getter ? index : index + 1,
                                    kind == kBindGetSet ? int32_t(index + 1) : -1);
                // Each list is made with its first member, so a kind that was not asked for or has
                // no members ends as null, not as an empty array.
                if (!accessorList)
                    accessorList = newArray(tl_);
                accessorList->push(o->toValue());
            } else if (kind == kBindMethod && has(kDescribeIncludeMethods)) {
                MethodInfo* info = methodAt(bindings, index);
                o = newObject();
                set(o, "declaredBy", name(m.level->owner()));
                // These defaults stand when the dispatch table has no method at the index: the
                // name for a null type and an empty parameter array.
                ScriptValue returnType = name(nullptr);
                ScriptValue params = newArray(tl_)->toValue();
                if (info) {
                    info->resolveSignature(tl_);
                    returnType = name(info->shape()->returnType);
                    params = parameters(info->shape());
                }
                set(o, "returnType", returnType);
                set(o, "parameters", params);
                md = memberMetadata(metadata, MemberIndex::Method, index);
                if (!methodList)
                    methodList = newArray(tl_);
                methodList->push(o->toValue());
            } else if ((kind == kBindVar || kind == kBindConst) && has(kDescribeIncludeVariables)) {
                o = newObject();
                set(o, "access", stringToValue(text(kind == kBindConst ? "readonly" : "readwrite")));
                // The slot's type is read from t's own bindings, not from the level that binds the
                // name. Without tables, or with an index past the slots, the type is null.
                Traits* type = bindings->hasTables() && index < bindings->slotCount() ? bindings->slot(index).type
                                                                                        : nullptr;
                set(o, "type", name(type));
                md = memberMetadata(metadata, MemberIndex::Slot, index);
                if (!variableList)
                    variableList = newArray(tl_);
                variableList->push(o->toValue());
            }
            // No object was made: the binding is of another kind, or the flag for its kind is off.
            if (!o)
                continue;
            set(o, "name", stringToValue(m.name));
            String* uri = m.ns->uri();
            set(o, "uri", uri && uri->length() ? stringToValue(uri) : kNullObject);
            set(o, "metadata", md);
        }
        *accessors = accessorList ? accessorList->toValue() : kNullObject;
        *methods = methodList ? methodList->toValue() : kNullObject;
        *variables = variableList ? variableList->toValue() : kNullObject;
    }

    // The method of a dispatch index in the type's own (complete) table.
    static MethodInfo* methodAt(TraitsBindings* bindings, uint32_t index) {
        // Null when the tables are absent or the index lies past their end. Callers must test for
        // it, and describe such a member with default types.
        return bindings->hasTables() && index < bindings->methodCount() ? bindings->method(index) : nullptr;
    }

    Toplevel* tl_;
    ExecCore* core_;
    uint32_t flags_;
};

}  // namespace

ScriptValue describeTypeTree(Toplevel* toplevel, ScriptValue value, uint32_t flags) {
    // Without kDescribeUseInstanceTraits a null t goes on to describe, which copes with it. With
    // the flag, a value without traits or without instance traits ends the call with null instead
    // of an object.
    Traits* t = describedTraits(toplevel, value);
    if (flags & kDescribeUseInstanceTraits) {
        t = t ? t->instanceTraits() : nullptr;
        if (!t)
            return kNullObject;
    }
    return TreeBuilder(toplevel, flags).describe(t);
}

}  // namespace tuvo
