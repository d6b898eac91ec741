// Reading the declarations of the blocks the sources depend on.

#include "tools/as3c/CompilerContext.h"

#include "tools/abc/AbcFile.h"

namespace tuvo::as3c {

// Reads the definitions of a dependency block: its classes with their
// visible members, and its script definitions.
void Compiler::loadDependency(const DependencyBlock& dep) {
    AbcFile f;
    try {
        f = readAbc(dep.bytes);
    } catch (const AbcError& e) {
        // The block is registered as a file so that the error has a location to point at. Nothing
        // of the block has been entered at this point.
        int file = diags_.addFile(dep.name);
        diags_.error(SourceLoc{file, 1, 1}, std::string("cannot read the dependency block: ") + e.what());
        return;
    }
    // An index beyond the pool gives an empty string, so a bad reference does not read outside the
    // table.
    auto string = [&](uint32_t i) -> std::string { return i < f.strings.size() ? f.strings[i] : std::string(); };
    auto nsOf = [&](uint32_t i, NsVal& out) -> bool {
        // Entry 0 of the ABC namespace pool stands for no particular namespace, so it cannot
        // qualify a name.
        if (i == 0 || i >= f.namespaces.size())
            return false;
        out.kind = f.namespaces[i].kind;
        out.uri = string(f.namespaces[i].name);
        // Namespaces from a block get no number of their own. Private names, the ones that would
        // need it, are skipped when the traits are read.
        out.unique = 0;
        return true;
    };
    // The qualified name a multiname stands for ("" when it is none).
    auto nameOf = [&](uint32_t mn, NsVal& ns, std::string& name) -> bool {
        if (mn == 0 || mn >= f.multinames.size())
            return false;
        const Multiname& m = f.multinames[mn];
        if (m.kind == MN_QName) {
            name = string(m.name);
            return nsOf(m.ns, ns);
        }
        // A name with a set of namespaces is taken to mean the first of the set. The other kinds
        // of multiname do not give a fixed qualified name.
        if (m.kind == MN_Multiname && m.nsSet < f.nsSets.size() && !f.nsSets[m.nsSet].empty()) {
            name = string(m.name);
            return nsOf(f.nsSets[m.nsSet][0], ns);
        }
        return false;
    };
    // An empty key means there is no name, as with the untyped "*" at index 0; callers test for it
    // before asking for a type.
    auto keyOf = [&](uint32_t mn) -> std::string {
        NsVal ns;
        std::string name;
        if (!nameOf(mn, ns, name))
            return "";
        return qualifiedKey(ns, name);
    };
    // The value of a constant trait, when it has one of the plain kinds.
    auto valueOf = [&](const Trait& tr) {
        ConstantValue v;
        // In a trait, value 0 says that there is none. Slots are left out because a var can
        // change, so its initial value is no constant.
        if (tr.kind != TK_Const || tr.value == 0)
            return v;
        auto number = [&](const auto& pool) {
            // An index past the pool leaves the result as if there were no value.
            if (tr.value < pool.size()) {
                v.kind = ConstantValue::Number;
                v.number = double(pool[tr.value]);
            }
        };
        switch (tr.valueKind) {
        case CK_Int: number(f.ints); break;
        case CK_UInt: number(f.uints); break;
        case CK_Double: number(f.doubles); break;
        case CK_Utf8:
            if (tr.value < f.strings.size())
                v.kind = ConstantValue::String, v.text = f.strings[tr.value];
            break;
        case CK_True:
        case CK_False:
            v.kind = ConstantValue::Boolean;
            // Booleans are kept in the number field, 1 for true and 0 for false.
            v.number = tr.valueKind == CK_True;
            break;
        case CK_Null:
            v.kind = ConstantValue::Null;
            break;
        default:
            break;
        }
        return v;
    };
    auto arityOf = [&](uint32_t method) {
        Arity a;
        if (method >= f.methods.size())
            return a;
        const MethodInfo& mi = f.methods[method];
        a.known = true;
        a.max = uint32_t(mi.paramTypes.size());
        // With 3 parameters of which 1 has a default, max is 3 and required is 2. The min keeps
        // the unsigned subtraction from wrapping when a block lists more defaults than parameters.
        a.required = a.max - uint32_t(std::min(mi.options.size(), mi.paramTypes.size()));
        // Each of these flags means that the method takes more arguments than it declares.
        a.extra = (mi.flags & (MF_NeedArguments | MF_NeedRest | MF_IgnoreRest)) != 0;
        a.returnsVoid = keyOf(mi.returnType) == qualifiedKey(pkgNs(""), "void");
        return a;
    };
    auto signatureType = [&](uint32_t mn) {
        SignatureType t;
        // Peels off one Vector per round: Vector.<Vector.<int>> gives depth 2 and the key of int,
        // and the loop further down puts the text together again. The limit of 100 ends the walk
        // when a type name refers to itself.
        while (mn && mn < f.multinames.size() && f.multinames[mn].kind == MN_TypeName &&
               f.multinames[mn].params.size() == 1 && t.vectorDepth < 100) {
            t.vectorDepth++;
            mn = f.multinames[mn].params[0];
        }
        NsVal ns;
        std::string name;
        if (nameOf(mn, ns, name)) {
            t.key = qualifiedKey(ns, name);
            // The API mark is for matching names, not for reading, so the text leaves it out.
            std::string uri = stripMark(ns.uri);
            t.text = uri.empty() ? name : uri + "." + name;
        }
        for (int i = 0; i < t.vectorDepth; i++)
            t.text = "Vector.<" + t.text + ">";
        return t;
    };
    // A method index outside the table gives a signature that is not marked as known.
    auto signatureOf = [&](uint32_t method) {
        Signature s;
        if (method >= f.methods.size())
            return s;
        const MethodInfo& mi = f.methods[method];
        s.known = true;
        s.result = signatureType(mi.returnType);
        for (uint32_t p : mi.paramTypes)
            s.params.push_back(signatureType(p));
        s.optional = std::min(mi.options.size(), mi.paramTypes.size());
        return s;
    };
    // Runs parallel to f.instances, since class traits refer to classes by that index. Entries
    // stay null for classes without a usable name and for those that are already registered.
    std::vector<ClassInfo*> depClasses(f.instances.size(), nullptr);
    for (size_t i = 0; i < f.instances.size(); i++) {
        const InstanceInfo& ii = f.instances[i];
        NsVal ns;
        std::string name;
        if (!nameOf(ii.name, ns, name))
            continue;
        std::string key = qualifiedKey(ns, name);
        // The first definition of a class wins. A later block that has it again adds neither the
        // class nor its members.
        if (classByKey_.count(key))
            continue;
        classes_.emplace_back();
        ClassInfo* c = &classes_.back();
        c->ns = ns;
        c->name = name;
        c->display = ns.uri.empty() ? name : ns.uri + "." + name;
        c->external = true;
        c->isInterface = ii.flags & IF_Interface;
        c->isFinal = ii.flags & IF_Final;
        // The flag says the opposite: a class that is not sealed is dynamic.
        c->isDynamic = !(ii.flags & IF_Sealed);
        // Base and interfaces may lie in a block that is loaded later, so only their keys are kept
        // and resolveClassHeader makes the links.
        c->baseKey = keyOf(ii.superName);
        for (uint32_t x : ii.interfaces)
            c->interfaceKeys.push_back(keyOf(x));
        if (ii.flags & IF_ProtectedNs) {
            c->hasProtectedNs = nsOf(ii.protectedNs, c->protectedNs);
        }
        // Has to have the same form as in declareClass, package, colon and name, so that both
        // describe an interface's namespace alike.
        if (c->isInterface)
            c->interfaceNs = NsVal{NS_Namespace, ns.uri.empty() ? name : ns.uri + ":" + name, 0};
        c->ctorArity = arityOf(ii.iinit);
        classByKey_[key] = c;
        depClasses[i] = c;
    }
    // Members: types are resolved by key once every block is loaded.
    struct PendingType {
        Member* m;
        std::string key;
    };
    auto pending = std::make_shared<std::vector<PendingType>>();
    auto addTraits = [&](ClassInfo* c, const std::vector<Trait>& traits, MemberSide side) {
        const bool isStatic = side == MemberSide::Static;
        for (const Trait& t : traits) {
            NsVal ns;
            std::string name;
            // Private members cannot be named from the sources, so they are dropped.
            if (!nameOf(t.name, ns, name) || ns.kind == NS_Private)
                continue;
            Member m;
            m.name = name;
            m.ns = ns;
            m.isStatic = isStatic;
            m.owner = c;
            m.isFinal = t.attrs & TA_Final;
            std::string typeKey;
            switch (t.kind) {
            case TK_Slot:
            case TK_Const:
                m.kind = t.kind == TK_Slot ? Member::Var : Member::Const;
                m.value = valueOf(t);
                typeKey = keyOf(t.index);
                // A constant that holds a namespace gets it as nsValue, so resolveNamespaceAttr
                // can find namespaces declared in classes of a block.
                if (t.kind == TK_Const && t.value && t.valueKind >= CK_Namespace - 3 &&
                    (t.valueKind == CK_Namespace || t.valueKind == CK_PackageNs ||
                     t.valueKind == CK_PackageInternalNs || t.valueKind == CK_ProtectedNs ||
                     t.valueKind == CK_ExplicitNs || t.valueKind == CK_StaticProtectedNs)) {
                    m.hasNsValue = nsOf(t.value, m.nsValue);
                }
                break;
            case TK_Method:
            case TK_Getter:
            case TK_Setter: {
                if (t.index >= f.methods.size())
                    continue;
                const MethodInfo& mi = f.methods[t.index];
                if (t.kind == TK_Method) {
                    m.kind = Member::Method;
                    m.arity = arityOf(t.index);
                    m.signature = signatureOf(t.index);
                    typeKey = keyOf(mi.returnType);
                } else {
                    // Accessors: merge getter and setter into one member.
                    Member* existing = nullptr;
                    auto range = c->byName.equal_range(name);
                    for (auto it = range.first; it != range.second; ++it)
                        if (it->second->ns == ns && it->second->isStatic == isStatic &&
                            it->second->kind == Member::Accessor)
                            existing = it->second;
                    // As in declareMembers, a getter's type is what it returns and a setter's is
                    // its first parameter.
                    std::string k = t.kind == TK_Getter ? keyOf(mi.returnType)
                                                        : (mi.paramTypes.empty() ? "" : keyOf(mi.paramTypes[0]));
                    // The other half of the property came earlier in the same list. Its member is
                    // completed and no second one is added.
                    if (existing) {
                        (t.kind == TK_Getter ? existing->hasGetter : existing->hasSetter) = true;
                        (t.kind == TK_Getter ? existing->signature : existing->setterSignature) = signatureOf(t.index);
                        if (!k.empty())
                            pending->push_back({existing, k});
                        continue;
                    }
                    m.kind = Member::Accessor;
                    (t.kind == TK_Getter ? m.hasGetter : m.hasSetter) = true;
                    (t.kind == TK_Getter ? m.signature : m.setterSignature) = signatureOf(t.index);
                    typeKey = k;
                }
                break;
            }
            default:
                continue;
            }
            // The pending entry must point at the stored member, because m is gone after this
            // round.
            Member* added = c->addMember(m);
            if (!typeKey.empty())
                pending->push_back({added, typeKey});
        }
    };
    for (size_t i = 0; i < f.instances.size(); i++) {
        if (!depClasses[i])
            continue;
        addTraits(depClasses[i], f.instances[i].traits, MemberSide::Instance);
        // In ABC the class at index i holds the static traits of the instance at index i.
        if (i < f.classes.size())
            addTraits(depClasses[i], f.classes[i].traits, MemberSide::Static);
    }
    for (const ScriptInfo& si : f.scripts) {
        for (const Trait& t : si.traits) {
            NsVal ns;
            std::string name;
            if (!nameOf(t.name, ns, name) || ns.kind == NS_Private)
                continue;
            globals_.emplace_back();
            GlobalDef* d = &globals_.back();
            d->ns = ns;
            d->name = name;
            d->external = true;
            switch (t.kind) {
            case TK_Class:
                d->kind = GlobalDef::Class;
                // Null here means that the class was skipped above, usually because an earlier
                // block had it; the lookup by name then finds that earlier one.
                if (t.index < depClasses.size())
                    d->cls = depClasses[t.index];
                if (!d->cls) {
                    auto it = classByKey_.find(qualifiedKey(ns, name));
                    d->cls = it != classByKey_.end() ? it->second : nullptr;
                }
                break;
            case TK_Method:
                d->kind = GlobalDef::Function;
                d->arity = arityOf(t.index);
                d->signature = signatureOf(t.index);
                break;
            case TK_Const:
                d->kind = GlobalDef::Const;
                d->value = valueOf(t);
                // A constant whose value is none of the plain kinds is tried as a namespace. nsOf
                // stands last so that it runs only for those, and the definition turns into a
                // namespace only when it succeeds.
                if (t.value && t.valueKind != CK_Utf8 && t.valueKind != CK_Int && t.valueKind != CK_UInt &&
                    t.valueKind != CK_Double && t.valueKind != CK_Float && t.valueKind != CK_True &&
                    t.valueKind != CK_False && t.valueKind != CK_Null && nsOf(t.value, d->nsValue))
                    d->kind = GlobalDef::Namespace;
                break;
            // Slots and whatever other traits a script has are treated as variables.
            default:
                d->kind = GlobalDef::Var;
                break;
            }
            globalsByName_.emplace(name, d);
        }
    }
    // The entries hold pointers to members inside the classes, so those members must not move
    // until the types are filled in.
    for (auto& p : *pending)
        pendingTypeKeys_.push_back({p.m, p.key});
}

} // namespace tuvo::as3c
