// Names and references: resolving identifiers and member names to places a
// value is read from or stored to.

#include "tools/as3c/CompilerContext.h"

namespace tuvo::as3c {

// Resolves an identifier without writing code.
TypeInfo Compiler::resolveName(Expr* e, Ref* out) {
    Ref& r = *out;
    FnCtx& f = *fn_;
    const std::string& name = e->str;
    if (e->a) {
        // ns::name
        Expr* q = e->a;
        NsVal ns;
        bool found = false;
        if (q->kind == EK::Ident && !q->a) {
            if (q->str == "public") {
                ns = pkgNs("");
                found = true;
            } else if (q->str == "private" && f.cls) {
                ns = f.cls->privateNs;
                found = true;
            } else if (q->str == "protected" && f.cls) {
                ns = f.isStatic ? f.cls->staticProtectedNs : f.cls->protectedNs;
                found = true;
            } else if (q->str == "internal" && f.unit) {
                ns = f.unit->internalNs;
                found = true;
            } else if (!q->anyName) {
                found = resolveNamespaceAttr(*f.unit, f.cls, q->str, ns);
            }
        }
        r.kind = Ref::Scope;
        if (q->anyName) {
            r.mn = b_.anyNamespace(name, nameKindOf(e->attr));
            return TypeInfo{};
        }
        if (!found) {
            error(q->loc, "namespace " + q->str + " is not defined");
            r.mn = b_.multiname(name, openSet(), nameKindOf(e->attr));
            return TypeInfo{};
        }
        r.mn = b_.qname(ns, name, nameKindOf(e->attr));
        // A class member in that namespace gives the static type (and the
        // namespace with its API version mark, when it has one).
        if (f.cls) {
            auto range = f.cls->byName.equal_range(name);
            for (auto it = range.first; it != range.second; ++it)
                if (sameNsIgnoringVersion(it->second->ns, ns)) {
                    r.member = it->second;
                    r.mn = b_.qname(it->second->ns, name, nameKindOf(e->attr));
                    r.value.cls = it->second->type;
                    if (!it->second->isStatic && !f.parent &&
                        (f.role == FnRole::Method || f.role == FnRole::Constructor) && !f.isStatic) {
                        r.kind = Ref::Property;
                        r.viaThis = true;
                    }
                }
        }
        return r.value;
    }
    if (e->attr) {
        r.kind = Ref::Scope;
        r.mn = b_.multiname(e->anyName ? "*" : name, openSet(), NameKind::Attribute);
        return TypeInfo{};
    }
    if (!e->package.empty()) {
        if (GlobalDef* d = packageDefinition(e->package, name, f.unit))
            return globalRef(d, r);
        // Loose mode: a definition imported from a block we do not have.
        r.kind = Ref::Scope;
        r.mn = b_.qname(pkgNs(e->package), name);
        return TypeInfo{};
    }
    // Locals of this function, then of enclosing functions.
    for (FnCtx* g = &f; g; g = g->parent) {
        const LocalVar* v = nullptr;
        for (size_t i = g->shadows.size(); i-- > 0;)
            if (g->shadows[i].first == name) {
                v = &g->shadows[i].second;
                break;
            }
        if (!v) {
            auto it = g->vars.find(name);
            if (it != g->vars.end())
                v = &it->second;
        }
        if (!v) {
            if (!g->selfName.empty() && g->selfName == name) {
                // Found on the scope object that holds the function itself.
                r.kind = Ref::Scope;
                r.mn = b_.qname(pkgNs(""), name);
                r.value.cls = tFunction_;
                return r.value;
            }
            continue;
        }
        if (g == &f) {
            if (f.withDepth > 0 && v->where != LocalVar::Register) {
                r.kind = Ref::Scope;
                r.mn = b_.multiname(name, openSet());
                return TypeInfo{};
            }
            r.isConst = v->isConst;
            r.type = v->type;
            r.value.cls = v->type;
            if (v->where == LocalVar::Register) {
                r.kind = Ref::Register;
                r.reg = v->reg;
            } else {
                r.kind = Ref::Slot;
                r.reg = v->where == LocalVar::ActivationSlot ? f.activationReg : v->reg;
                r.slot = v->slot;
            }
            return r.value;
        }
        // A variable of an enclosing function lives in its activation (or
        // catch scope), which is on this function's scope chain.
        r.kind = Ref::Scope;
        r.mn = b_.qname(pkgNs(""), name);
        r.value.cls = v->type;
        r.isConst = v->isConst;
        return r.value;
    }
    if (f.withDepth > 0) {
        r.kind = Ref::Scope;
        r.mn = b_.multiname(name, openSet());
        return TypeInfo{};
    }
    if (name == "undefined" || name == "NaN" || name == "Infinity") {
        r.kind = Ref::Scope;
        r.constant = name == "undefined" ? 1 : name == "NaN" ? 2 : 3;
        r.mn = b_.multiname(name, openSet());
        r.value.cls = name == "undefined" ? nullptr : tNumber_;
        return r.value;
    }
    std::vector<NsVal> open = openNamespaces();
    if (f.cls) {
        if (!f.isStatic) {
            ClassInfo* in = nullptr;
            if (Member* m = findMember(f.cls, name, MemberSide::Instance, open, &in)) {
                r.member = m;
                r.mn = b_.qname(in && in->isInterface ? in->interfaceNs : m->ns, name);
                r.value.cls = m->kind == Member::Method ? tFunction_ : m->type;
                r.isConst = m->kind == Member::Const;
                if (!f.parent && (f.role == FnRole::Method || f.role == FnRole::Constructor)) {
                    r.kind = Ref::Property;
                    r.viaThis = true;
                } else {
                    r.kind = Ref::Scope;
                }
                return r.value;
            }
        }
        for (ClassInfo* k = f.cls; k; k = k->base) {
            if (Member* m = findMember(k, name, MemberSide::Static, open)) {
                r.member = m;
                r.kind = Ref::Scope;
                r.mn = b_.qname(m->ns, name);
                r.value.cls = m->kind == Member::Method ? tFunction_ : m->type;
                r.isConst = m->kind == Member::Const;
                return r.value;
            }
        }
        // A class object is an instance of Class: in static code the
        // members of Class (prototype, ...) are found on the class object.
        if (f.isStatic && tClass_ && !tClass_->phantom) {
            if (Member* m = findMember(tClass_, name, MemberSide::Instance, open)) {
                r.kind = Ref::Scope;
                r.mn = b_.qname(m->ns, name);
                r.value.cls = m->kind == Member::Method ? tFunction_ : m->type;
                return r.value;
            }
        }
    }
    if (f.unit) {
        std::vector<NsVal> used;
        for (FnCtx* g = &f; g; g = g->parent)
            used.insert(used.end(), g->used.begin(), g->used.end());
        if (f.cls)
            used.insert(used.end(), f.cls->used.begin(), f.cls->used.end());
        if (GlobalDef* d = findGlobal(*f.unit, name, e->loc, used))
            return globalRef(d, r);
    }
    if (loose_) {
        // Without the builtin block, the builtin classes are known by name only.
        auto it = classByKey_.find(qualifiedKey(pkgNs(""), name));
        if (it != classByKey_.end() && it->second->phantom && !it->second->isVector) {
            r.kind = Ref::Scope;
            r.mn = b_.qname(pkgNs(""), name);
            r.value = TypeInfo::classObjectOf(it->second);
            return r.value;
        }
    } else if (!(f.cls && f.cls->isDynamic && !f.isStatic)) {
        error(e->loc, "access of undefined property " + name);
    }
    r.kind = Ref::Scope;
    r.mn = b_.multiname(name, openSet());
    return TypeInfo{};
}

// A reference to a package-level definition, found on the scope chain.
TypeInfo Compiler::globalRef(GlobalDef* d, Ref& r) {
    r.def = d;
    r.kind = Ref::Scope;
    r.mn = b_.qname(d->ns, d->name);
    r.isConst = d->kind == GlobalDef::Const || d->kind == GlobalDef::Class || d->kind == GlobalDef::Function ||
                d->kind == GlobalDef::Namespace;
    switch (d->kind) {
    case GlobalDef::Class: r.value = TypeInfo::classObjectOf(d->cls); break;
    case GlobalDef::Function: r.value.cls = tFunction_; break;
    case GlobalDef::Namespace: r.value.cls = tNamespace_; break;
    default: r.value.cls = d->type; break;
    }
    return r.value;
}

// The definition name of the package (public, or internal when the unit is
// in that package), nullptr when there is none.
GlobalDef* Compiler::packageDefinition(const std::string& package, const std::string& name, UnitCtx* unit) {
    auto range = globalsByName_.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        GlobalDef* d = it->second;
        if (d->ns.kind == NS_Package && stripMark(d->ns.uri) == package)
            return d;
        if (d->ns.kind == NS_PackageInternal && d->ns.uri == package && unit && unit->inPackage && unit->pkg == package)
            return d;
    }
    return nullptr;
}

// Whether an unqualified name means something here other than the first
// part of a package name: a local, a member of the class, a definition.
bool Compiler::nameIsBound(const std::string& name) {
    FnCtx& f = *fn_;
    for (FnCtx* g = &f; g; g = g->parent) {
        if (g->vars.count(name) || g->selfName == name)
            return true;
        for (const auto& s : g->shadows)
            if (s.first == name)
                return true;
    }
    std::vector<NsVal> open = openNamespaces();
    for (ClassInfo* k = f.cls; k; k = k->base)
        if (findMember(k, name, MemberSide::Instance, open) || findMember(k, name, MemberSide::Static, open))
            return true;
    if (!f.unit)
        return false;
    std::vector<NsVal> used;
    for (FnCtx* g = &f; g; g = g->parent)
        used.insert(used.end(), g->used.begin(), g->used.end());
    if (f.cls)
        used.insert(used.end(), f.cls->used.begin(), f.cls->used.end());
    return findGlobal(*f.unit, name, SourceLoc{}, used) != nullptr;
}

// The text of a chain of plain names (a, a.b, a.b.c); false for anything else.
bool Compiler::dottedPath(Expr* e, std::string& path) {
    std::vector<const std::string*> parts;
    Expr* x = e;
    while (x->kind == EK::Member && !x->b && !x->attr && !x->anyName && !x->parenthesized) {
        parts.push_back(&x->str);
        x = x->a;
    }
    if (x->kind != EK::Ident || x->a || x->attr || x->anyName || x->parenthesized || !x->package.empty())
        return false;
    path = x->str;
    for (size_t i = parts.size(); i-- > 0;)
        path += "." + *parts[i];
    return true;
}

// a.b.M, where a.b is a package that defines M and nothing else is named a
// here, becomes the name M qualified by its package (in place), so that it
// is looked up as a definition rather than as properties of a global "a".
bool Compiler::qualifyPackagePath(Expr* e) {
    if (e->kind != EK::Member || e->b || e->attr || e->anyName || !e->a)
        return false;
    // Cheap test first: most member names are no package's definition.
    bool candidate = false;
    auto range = globalsByName_.equal_range(e->str);
    for (auto it = range.first; it != range.second && !candidate; ++it)
        candidate = (it->second->ns.kind == NS_Package || it->second->ns.kind == NS_PackageInternal) &&
                    !stripMark(it->second->ns.uri).empty();
    // Loose mode knows the packages of its imports even without their blocks.
    UnitCtx* u = fn_->unit;
    auto imported = [&](const std::string& path) {
        if (!loose_ || !u)
            return false;
        for (const std::string& p : u->importAll)
            if (p == path)
                return true;
        for (const std::string& p : u->importNames)
            if (p.size() == path.size() + 1 + e->str.size() && p.compare(0, path.size(), path) == 0 &&
                p[path.size()] == '.' && p.compare(path.size() + 1, std::string::npos, e->str) == 0)
                return true;
        return false;
    };
    if (!candidate && !(loose_ && u && (!u->importNames.empty() || u->importAll.size() > 1)))
        return false;
    std::string path;
    if (!dottedPath(e->a, path) || !(packageDefinition(path, e->str, u) || imported(path)) ||
        nameIsBound(path.substr(0, path.find('.'))))
        return false;
    e->kind = EK::Ident;
    e->a = nullptr;
    e->package = path;
    return true;
}

// The multiname of a member access (e.Member / e.Descendants); pushes the
// run-time namespace when the qualifier is not a known namespace.
uint32_t Compiler::nameMultiname(Expr* e, bool& runtimeName, bool& runtimeNs, TypeInfo objType,
                                 ClassInfo** memberType, Member** memberOut) {
    runtimeName = false;
    runtimeNs = false;
    *memberType = nullptr;
    *memberOut = nullptr;
    FnCtx& f = *fn_;
    if (e->b) {
        Expr* q = e->b;
        NsVal ns;
        bool found = false;
        if (q->kind == EK::Ident && !q->a && !q->anyName) {
            if (q->str == "public") {
                ns = pkgNs("");
                found = true;
            } else if (q->str == "private" && f.cls) {
                ns = f.cls->privateNs;
                found = true;
            } else if (q->str == "protected" && f.cls) {
                ns = f.cls->protectedNs;
                found = true;
            } else if (q->str == "internal" && f.unit) {
                ns = f.unit->internalNs;
                found = true;
            } else {
                found = resolveNamespaceAttr(*f.unit, f.cls, q->str, ns);
                if (!found) {
                    // A namespace held in a variable: qualified at run time
                    // (the verifier wants the value typed Namespace).
                    genExpr(q);
                    fn_->em.opU(OP_coerce, b_.qname(pkgNs(""), "Namespace"));
                    runtimeNs = true;
                    return b_.rtqname(e->str, nameKindOf(e->attr));
                }
            }
        } else if (q->anyName) {
            return b_.anyNamespace(e->str, nameKindOf(e->attr));
        }
        if (!found) {
            genExpr(q);
            fn_->em.opU(OP_coerce, b_.qname(pkgNs(""), "Namespace"));
            runtimeNs = true;
            return b_.rtqname(e->str, nameKindOf(e->attr));
        }
        if (objType.cls) {
            auto range = objType.cls->byName.equal_range(e->str);
            for (auto it = range.first; it != range.second; ++it)
                if (sameNsIgnoringVersion(it->second->ns, ns)) {
                    *memberType = it->second->type;
                    *memberOut = it->second;
                    ns = it->second->ns;
                }
        }
        return b_.qname(ns, e->str, nameKindOf(e->attr));
    }
    // x.* and x.@*: the any-name in the open namespaces, unqualified, so
    // that it also selects the children that have no name (texts).
    if (e->anyName)
        return b_.multiname("*", openSet(), nameKindOf(e->attr));
    if (e->attr)
        return b_.multiname(e->str, openSet(), NameKind::Attribute);
    // Names on XML values select children and attributes at run time,
    // before the methods (x.name is the name children; x.name() still
    // finds the method then), so they never bind to a member here.
    bool xmlValue = !objType.classObject && objType.cls && (objType.cls == tXML_ || objType.cls == tXMLList_);
    if (objType.cls && !objType.cls->phantom && !xmlValue) {
        std::vector<NsVal> open = openNamespaces();
        ClassInfo* in = nullptr;
        Member* m = findMember(objType.cls, e->str, sideOf(objType.classObject), open, &in);
        if (m) {
            *memberType = m->kind == Member::Method ? nullptr : m->type;
            *memberOut = m;
            return b_.qname(in && in->isInterface ? in->interfaceNs : m->ns, e->str);
        }
        // A sealed class whose whole chain is known has no such property.
        // Only the class itself decides: "dynamic" is not inherited, so a
        // dynamic base (Object is one) leaves its subclasses sealed. A value
        // typed Class is some class object, with static members of its own
        // and dynamic properties: nothing is known of its names.
        bool known = !loose_ && !objType.classObject && !objType.cls->isDynamic && objType.cls != tClass_;
        for (ClassInfo* k = objType.cls; k && known; k = k->base)
            known = !k->phantom;
        if (known)
            error(e->loc, "access of possibly undefined property " + e->str + " through a reference with static type " +
                              objType.cls->display);
        else if (objType.classObject && !classObjectHas(objType.cls, e->str, open))
            error(e->loc, "access of possibly undefined property " + e->str + " through a reference with static type Class");
    }
    return b_.multiname(e->str, memberSet(e->a));
}

// Whether a known class's class object may have a property of that name:
// one of the class's own statics (statics are not inherited), what every
// class object is (a Class, and so an Object), or a function of the Object
// prototype. Class objects take new properties at run time, but in strict
// mode any other name is taken for a misspelling.
bool Compiler::classObjectHas(ClassInfo* c, const std::string& name, const std::vector<NsVal>& open) {
    if (loose_ || !c || c->phantom || c->isVector || !tClass_ || tClass_->phantom)
        return true;
    if (findMember(c, name, MemberSide::Static, open) || findMember(tClass_, name, MemberSide::Instance, open))
        return true;
    static const char* const kObjectPrototype[] = {"constructor", "hasOwnProperty", "isPrototypeOf",
                                                   "propertyIsEnumerable", "setPropertyIsEnumerable", "toLocaleString",
                                                   "toString", "valueOf"};
    for (const char* n : kObjectPrototype)
        if (name == n)
            return true;
    return false;
}

Compiler::Ref Compiler::lvalue(Expr* e) {
    Emitter& em = fn_->em;
    Ref r;
    if (e->kind == EK::Member)
        qualifyPackagePath(e);
    switch (e->kind) {
    case EK::Ident: {
        if (runtimeQualifier(e)) {
            uint32_t t = pushRuntimeNamespace(e);
            r.kind = Ref::Property;
            r.mn = b_.rtqname(e->str, nameKindOf(e->attr));
            em.getLocal(t);
            em.opU(OP_findproperty, r.mn);
            em.getLocal(t);
            r.rtParts = 1;
            r.baseCount = 2;
            r.temps.push_back(t);
            return r;
        }
        resolveName(e, &r);
        if (r.constant) {
            error(e->loc, "cannot assign to " + e->str);
            r.constant = 0;
        }
        if (r.member && r.member->kind == Member::Accessor && !r.member->hasSetter)
            error(e->loc, "property " + e->str + " is read-only");
        if (r.member && r.member->kind == Member::Method)
            error(e->loc, "cannot assign to the method " + e->str);
        if (r.isConst) {
            bool allowed = false;
            if (r.member && r.member->kind == Member::Const) {
                allowed = (r.member->isStatic && fn_->role == FnRole::ClassInit) ||
                          (!r.member->isStatic && fn_->role == FnRole::Constructor);
                r.initProperty = allowed;
            }
            if (!allowed)
                error(e->loc, "cannot assign to the constant " + e->str);
        }
        switch (r.kind) {
        case Ref::Register:
            r.baseCount = 0;
            break;
        case Ref::Slot:
            em.getLocal(r.reg);
            r.baseCount = 1;
            break;
        case Ref::Property:
            em.op(OP_getlocal0);
            r.baseCount = 1;
            break;
        default:
            em.opU(OP_findproperty, r.mn);
            r.kind = Ref::Property;
            r.baseCount = 1;
            break;
        }
        return r;
    }
    case EK::Member: {
        TypeInfo ot = genExpr(e->a);
        bool rn, rns;
        ClassInfo* mt;
        Member* m;
        r.mn = nameMultiname(e, rn, rns, ot, &mt, &m);
        r.kind = Ref::Property;
        r.rtParts = rns ? 1 : 0;
        r.baseCount = 1 + r.rtParts;
        r.type = mt;
        r.value.cls = mt;
        if (m && m->kind == Member::Accessor && !m->hasSetter)
            error(e->loc, "property " + e->str + " is read-only");
        if (m && m->kind == Member::Method)
            error(e->loc, "cannot assign to the method " + e->str);
        if (m && m->kind == Member::Const) {
            bool allowed = (m->isStatic && fn_->role == FnRole::ClassInit && m->owner == fn_->cls) ||
                           (!m->isStatic && fn_->role == FnRole::Constructor && m->owner == fn_->cls);
            if (!allowed)
                error(e->loc, "cannot assign to the constant " + e->str);
            r.initProperty = allowed;
        }
        return r;
    }
    case EK::Index: {
        TypeInfo ot = genExpr(e->a);
        (void)ot;
        genExpr(e->b);
        r.kind = Ref::Property;
        if (e->c) {
            NsVal ns;
            if (e->c->kind == EK::Ident && resolveNamespaceAttr(*fn_->unit, fn_->cls, e->c->str, ns))
                r.mn = b_.multinameL(b_.nsSet({ns}), nameKindOf(e->attr));
            else
                r.mn = b_.multinameL(memberSet(e->a), nameKindOf(e->attr));
        } else {
            r.mn = b_.multinameL(memberSet(e->a), nameKindOf(e->attr));
        }
        r.rtParts = 1;
        r.baseCount = 2;
        return r;
    }
    case EK::SuperMember: {
        if (!fn_->cls || fn_->isStatic || !fn_->cls->base || fn_->parent ||
            (fn_->role != FnRole::Method && fn_->role != FnRole::Constructor))
            error(e->loc, "super is only available in instance methods of a class with a base class");
        em.op(OP_getlocal0);
        r.kind = Ref::Super;
        if (e->b) {
            genExpr(e->b);
            r.mn = b_.multinameL(openSet());
            r.rtParts = 1;
            r.baseCount = 2;
        } else {
            Member* m = fn_->cls && fn_->cls->base ? findMember(fn_->cls->base, e->str, MemberSide::Instance, openNamespaces()) : nullptr;
            r.mn = m ? b_.qname(m->ns, e->str) : b_.multiname(e->str, openSet());
            r.type = m ? m->type : nullptr;
            r.baseCount = 1;
        }
        return r;
    }
    default:
        error(e->loc, "invalid assignment target");
        genExpr(e);
        em.op(OP_pop);
        em.op(OP_pushnull);
        r.kind = Ref::Property;
        r.mn = b_.multiname("error", openSet());
        r.baseCount = 1;
        return r;
    }
}

void Compiler::dupBase(const Ref& rc) {
    Ref& r = const_cast<Ref&>(rc);
    Emitter& em = fn_->em;
    if (r.baseCount == 0)
        return;
    if (r.baseCount == 1) {
        em.op(OP_dup);
        return;
    }
    uint32_t t1 = temp(), t2 = temp();
    em.setLocal(t2);
    em.setLocal(t1);
    em.getLocal(t1);
    em.getLocal(t2);
    em.getLocal(t1);
    em.getLocal(t2);
    r.temps.push_back(t1);
    r.temps.push_back(t2);
}

TypeInfo Compiler::getRef(const Ref& r) {
    Emitter& em = fn_->em;
    switch (r.kind) {
    case Ref::Register:
        em.getLocal(r.reg);
        break;
    case Ref::Slot:
        em.opU(OP_getslot, r.slot);
        break;
    case Ref::Property:
        em.opU(OP_getproperty, r.mn);
        break;
    case Ref::Super:
        em.opU(OP_getsuper, r.mn);
        break;
    case Ref::Scope:
        em.opU(OP_getlex, r.mn);
        break;
    }
    return r.value.cls ? r.value : TypeInfo{r.type};
}

void Compiler::setRef(const Ref& r, const TypeInfo& valueType) {
    Emitter& em = fn_->em;
    switch (r.kind) {
    case Ref::Register:
        coerceTo(r.type, valueType);
        em.setLocal(r.reg);
        break;
    case Ref::Slot:
        em.opU(OP_setslot, r.slot);
        break;
    case Ref::Property:
        em.opU(r.initProperty ? OP_initproperty : OP_setproperty, r.mn);
        break;
    case Ref::Super:
        em.opU(OP_setsuper, r.mn);
        break;
    case Ref::Scope:
        error(SourceLoc{}, "internal compiler error: store to an unprepared name");
        break;
    }
}

void Compiler::releaseRef(const Ref& r) {
    for (uint32_t t : r.temps)
        freeTemp(t);
}

// ns::name whose qualifier is a value (a variable holding a Namespace)
// rather than a namespace definition: qualified at run time.
bool Compiler::runtimeQualifier(Expr* e) {
    if (e->kind != EK::Ident || !e->a)
        return false;
    Expr* q = e->a;
    if (q->kind != EK::Ident || q->a || q->anyName || q->attr)
        return false;
    if (q->str == "public" || q->str == "private" || q->str == "protected" || q->str == "internal")
        return false;
    NsVal ns;
    return !resolveNamespaceAttr(*fn_->unit, fn_->cls, q->str, ns);
}

// Evaluates the qualifier of e into a new temporary register (typed
// Namespace, as the verifier wants run-time namespaces).
uint32_t Compiler::pushRuntimeNamespace(Expr* e) {
    Emitter& em = fn_->em;
    genExpr(e->a);
    em.opU(OP_coerce, b_.qname(pkgNs(""), "Namespace"));
    uint32_t t = temp();
    em.setLocal(t);
    return t;
}

} // namespace tuvo::as3c
