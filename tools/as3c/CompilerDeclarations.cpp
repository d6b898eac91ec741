// Declarations: packages' definitions, class headers and members, their
// namespaces and API versions, overrides, and the class order.

#include "tools/as3c/CompilerContext.h"

#include <algorithm>

namespace tuvo::as3c {

// Gives a placeholder for a class that is named but not known. A class already registered under
// the same key is returned instead, so asking twice yields one object. The placeholder counts as
// external with its header resolved, so resolveClassHeader leaves it alone and orderClasses does
// not place it. declareClass puts a real class in its place in classByKey_ when the key turns up
// in the sources.
ClassInfo* Compiler::phantom(const NsVal& ns, const std::string& name) {
    std::string key = qualifiedKey(ns, name);
    auto it = classByKey_.find(key);
    if (it != classByKey_.end())
        return it->second;
    // The address of this entry goes into classByKey_ and out to callers, so classes_ has to be a
    // container whose elements stay put when it grows.
    classes_.emplace_back();
    ClassInfo* c = &classes_.back();
    c->ns = ns;
    c->name = name;
    c->display = ns.uri.empty() ? name : ns.uri + "." + name;
    c->phantom = true;
    c->external = true;
    c->headerResolved = true;
    c->isDynamic = true;
    classByKey_[key] = c;
    return c;
}

// Looks in the unnamed package first and falls back to a phantom, so callers get a usable class
// even when no block defines the builtin.
ClassInfo* Compiler::builtinType(const std::string& name) {
    auto it = classByKey_.find(qualifiedKey(pkgNs(""), name));
    if (it != classByKey_.end())
        return it->second;
    return phantom(pkgNs(""), name);
}

// The API index of [API("version")] metadata, -1 when there is none.
int Compiler::apiVersion(Attributes* a) {
    // -1 makes versioned() leave the namespace unmarked.
    if (!a)
        return -1;
    // The first API entry that has an item decides; later ones are not looked at, even when the
    // first is rejected.
    for (const MetadataNode& md : a->metadata) {
        if (md.name != "API" || md.items.empty())
            continue;
        const std::string& v = md.items[0].value;
        char* end = nullptr;
        long n = strtol(v.c_str(), &end, 10);
        // strtol stops at the first character that is not a digit, so a leftover character rejects
        // text like "12a". Empty text leaves nothing over and needs its own test. The accepted
        // range is half open: first + count is already too high.
        if (*end || v.empty() || n < kFirstApiVersion || n >= kFirstApiVersion + kApiVersionCount) {
            error(md.loc, "API metadata needs an API version from " + std::to_string(kFirstApiVersion) + " to " +
                              std::to_string(kFirstApiVersion + kApiVersionCount - 1));
            return -1;
        }
        // The index counts from zero: kFirstApiVersion itself gives 0, the version after it 1.
        return int(n - kFirstApiVersion);
    }
    return -1;
}

// Only namespaces of the public kinds take part in API versioning.
static NsVal versioned(NsVal ns, int api) {
    // The mark becomes part of the uri, so code that compares package names has to strip it first,
    // as checkImports does. The namespace is passed by value, so the unit's own publicNs stays
    // unmarked.
    if (api >= 0 && (ns.kind == NS_Package || ns.kind == NS_Namespace))
        ns.uri += versionMark(api);
    return ns;
}

// Finds the namespace that a name used as an attribute stands for, and writes out only on success.
// A null class skips straight to the package-level search, which is how definitionNs calls it. The
// nearest class in the base chain wins, so inherited constants are found only once the base links
// are set.
bool Compiler::resolveNamespaceAttr(UnitCtx& u, ClassInfo* c, const std::string& name, NsVal& out) {
    // A class's own static namespace constant first, then package-level namespaces.
    for (ClassInfo* k = c; k; k = k->base) {
        auto range = k->byName.equal_range(name);
        // Other members of the same name are passed over and do not end the search.
        for (auto it = range.first; it != range.second; ++it)
            if (it->second->hasNsValue) {
                out = it->second->nsValue;
                return true;
            }
        // A class that is its own base would keep this loop going forever.
        if (k->base == k)
            break;
    }
    auto range = globalsByName_.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        GlobalDef* d = it->second;
        // Namespaces of this name that the unit cannot see are skipped, so one in another package
        // does not hide a visible one.
        if (d->kind == GlobalDef::Namespace && visible(u, *d, {})) {
            out = d->nsValue;
            return true;
        }
    }
    return false;
}

// The namespace a "use namespace" directive names: by its name (a visible
// namespace definition or a class's namespace constant), or by its
// package-qualified name (use namespace pkg.ns).
bool Compiler::usedNamespace(UnitCtx& u, ClassInfo* c, Expr* e, NsVal& out) {
    if (e->kind == EK::Ident && !e->a && e->package.empty())
        return resolveNamespaceAttr(u, c, e->str, out);
    std::string path;
    if (e->kind != EK::Member || !dottedPath(e, path))
        return false;
    // The last dot separates package and name: a.b.ns is looked up as ns in package a.b.
    size_t dot = path.rfind('.');
    GlobalDef* d = packageDefinition(path.substr(0, dot), path.substr(dot + 1), &u);
    // A class, function or variable of that name does not count. The caller reports the error.
    if (!d || d->kind != GlobalDef::Namespace)
        return false;
    out = d->nsValue;
    return true;
}

// Picks the namespace of a top-level definition from its attributes and from whether the unit lies
// in a package. Errors do not stop it: after reporting, it falls back to the file's namespace
// outside a package and to the internal one inside, so the caller can still enter the definition.
NsVal Compiler::definitionNs(UnitCtx& u, Attributes* a, const SourceLoc& loc) {
    if (!u.inPackage) {
        // Outside packages definitions are private to the file, unless they
        // name a namespace of their own; "internal" says just that (file-
        // private helpers after the package block).
        if (a && (a->isPublic || a->isPrivate || a->isProtected))
            error(loc, "access attributes are only allowed in packages and classes");
        // Only the first named namespace is used. There is no enclosing class here, hence the null
        // class in the lookup.
        if (a && !a->namespaces.empty()) {
            NsVal ns;
            if (resolveNamespaceAttr(u, nullptr, a->namespaces[0].first, ns))
                return versioned(ns, apiVersion(a));
            error(a->namespaces[0].second, "namespace " + a->namespaces[0].first + " is not defined");
        }
        return u.fileNs;
    }
    // After this error the definition is handled as if the attribute were absent, so it ends up
    // internal unless a namespace is named too.
    if (a && (a->isPrivate || a->isProtected))
        error(loc, "package-level definitions can only be public or internal");
    if (a && a->isPublic)
        return versioned(u.publicNs, apiVersion(a));
    if (a && !a->namespaces.empty()) {
        NsVal ns;
        if (resolveNamespaceAttr(u, nullptr, a->namespaces[0].first, ns))
            return versioned(ns, apiVersion(a));
        error(a->namespaces[0].second, "namespace " + a->namespaces[0].first + " is not defined");
    }
    // Reached without attributes, with an explicit "internal", and after an unknown namespace was
    // reported.
    return u.internalNs;
}

// The counterpart of definitionNs for class members. It reads c->unit, so for anything but an
// interface the class must come from the sources. API versions apply to public members and to
// those in a named namespace; private, protected and internal ones ignore the metadata.
NsVal Compiler::memberNs(ClassInfo* c, Attributes* a, MemberSide side, const SourceLoc& loc) {
    if (c->isInterface) {
        // The attribute is reported and then ignored: members of an interface share its one
        // namespace.
        if (a && (a->isPublic || a->isPrivate || a->isProtected || a->isInternal))
            error(loc, "interface members cannot have access attributes");
        return c->interfaceNs;
    }
    if (a) {
        // Each named namespace counts separately, so "public ns1" makes 2 and so does "ns1 ns2".
        // After the error the first matching test below still decides: "public ns1" becomes
        // public.
        int count = int(a->isPublic) + int(a->isPrivate) + int(a->isProtected) + int(a->isInternal) +
                    int(a->namespaces.size());
        if (count > 1)
            error(loc, "only one namespace attribute is allowed on a definition");
        // Public members live in the unnamed package's namespace, whatever package the class
        // belongs to.
        if (a->isPublic)
            return versioned(pkgNs(""), apiVersion(a));
        if (a->isPrivate)
            return c->privateNs;
        // Static and instance members get protected namespaces of different kinds, so the side has
        // to be known before the namespace is chosen.
        if (a->isProtected)
            return side == MemberSide::Static ? c->staticProtectedNs : c->protectedNs;
        if (a->isInternal)
            return c->unit->internalNs;
        if (!a->namespaces.empty()) {
            NsVal ns;
            if (resolveNamespaceAttr(*c->unit, c, a->namespaces[0].first, ns))
                return versioned(ns, apiVersion(a));
            error(a->namespaces[0].second, "namespace " + a->namespaces[0].first + " is not defined");
        }
    }
    return c->unit->internalNs;
}

// The var of the same file, name and namespace that an earlier declaration
// made, or null.
GlobalDef* Compiler::redeclaredVar(const UnitCtx& u, const std::string& name, const NsVal& ns) {
    // Files are compared, not units, so a var declared in another unit of the same file is found
    // as well. The namespace must match too, which keeps a package's var apart from a file-private
    // one of the same name.
    auto [it, end] = globalsByName_.equal_range(name);
    for (; it != end; ++it) {
        GlobalDef* d = it->second;
        if (d->kind == GlobalDef::Var && !d->external && d->unit && d->unit->file == u.file && d->ns == ns)
            return d;
    }
    return nullptr;
}

// Enters the top-level definitions of one unit into globals_ and its two indexes, in source order.
// Function bodies and initial values are not looked at. definitionNs can only find namespaces that
// are already in globalsByName_, so a namespace has to be entered before a definition that uses it
// as an attribute.
void Compiler::declareUnit(UnitCtx& u) {
    for (Stmt* s : u.ast->directives) {
        switch (s->kind) {
        case SK::Import: {
            const std::string& n = s->label;
            // "a.b.*" is stored as the package "a.b", anything else as a full name.
            if (n.size() > 2 && n.compare(n.size() - 2, 2, ".*") == 0)
                u.importAll.push_back(n.substr(0, n.size() - 2));
            else
                u.importNames.push_back(n);
            break;
        }
        case SK::Class:
            declareClass(u, s);
            // Imports written inside a class body join the unit's lists, so they hold for the
            // whole unit and not just for that class.
            for (Stmt* m : s->cls->members)
                if (m->kind == SK::Import) {
                    const std::string& n = m->label;
                    if (n.size() > 2 && n.compare(n.size() - 2, 2, ".*") == 0)
                        u.importAll.push_back(n.substr(0, n.size() - 2));
                    else
                        u.importNames.push_back(n);
                }
            break;
        case SK::NamespaceDef: {
            // The indexes keep pointers to this entry, so globals_ must not move its elements when
            // it grows.
            globals_.emplace_back();
            GlobalDef* d = &globals_.back();
            d->kind = GlobalDef::Namespace;
            d->name = s->label;
            d->ns = definitionNs(u, s->attrs, s->loc);
            d->decl = s;
            d->unit = &u;
            d->nsValue.kind = NS_Namespace;
            // With a string the uri is that string. Without one it is made from package and name:
            // ns in package a.b gets "a.b:ns", and outside a package just "ns".
            if (s->expr) {
                if (s->expr->kind != EK::String)
                    error(s->expr->loc, "a namespace is initialized with a string literal");
                else
                    d->nsValue.uri = s->expr->str;
            } else {
                d->nsValue.uri = u.pkg.empty() ? s->label : u.pkg + ":" + s->label;
            }
            globalsByName_.emplace(d->name, d);
            // The key is the statement plus a position in it. Only var statements define several
            // names; functions and namespaces use position 0.
            globalByDecl_[{s, 0}] = d;
            break;
        }
        case SK::Function: {
            globals_.emplace_back();
            GlobalDef* d = &globals_.back();
            d->kind = GlobalDef::Function;
            d->name = s->fn->name;
            d->ns = definitionNs(u, s->attrs, s->loc);
            d->decl = s;
            d->unit = &u;
            // The definition is entered all the same after this error.
            if (s->fn->accessor != FnKind::Normal)
                error(s->loc, "getters and setters are only allowed in classes");
            globalsByName_.emplace(d->name, d);
            globalByDecl_[{s, 0}] = d;
            break;
        }
        case SK::Var:
            warnEmbed(s);
            for (size_t i = 0; i < s->vars.size(); i++) {
                NsVal ns = definitionNs(u, s->attrs, s->vars[i].loc);
                // A var declared again in the same scope is the same
                // variable: the later declaration only assigns its value.
                if (GlobalDef* earlier = s->isConst ? nullptr : redeclaredVar(u, s->vars[i].name, ns)) {
                    // Both declarations now lead to one GlobalDef. For "var x = 1; var x = 2;" the
                    // second statement maps to the entry of the first, and globals_ gets no second
                    // x. A repeated const is not merged, so checkDuplicateGlobals can report it.
                    globalByDecl_[{s, i}] = earlier;
                    continue;
                }
                globals_.emplace_back();
                GlobalDef* d = &globals_.back();
                d->kind = s->isConst ? GlobalDef::Const : GlobalDef::Var;
                d->name = s->vars[i].name;
                d->ns = ns;
                d->decl = s;
                // Tells which binding of the statement this is; checkDuplicateGlobals needs it to
                // point at the right name.
                d->varIndex = i;
                d->unit = &u;
                globalsByName_.emplace(d->name, d);
                globalByDecl_[{s, i}] = d;
            }
            break;
        case SK::UseNamespace:
            break; // resolved when the unit's code is compiled
        default:
            if (u.inPackage && s->attrs)
                error(s->loc, "unexpected attributes");
            break;
        }
    }
}

// Asset embedding is not done by the compiler: say so rather than leave the
// variable null without a word.
void Compiler::warnEmbed(Stmt* s) {
    // Gives one warning per variable: [Embed] on "var a, b" warns twice, each time at the
    // metadata.
    if (!s->attrs)
        return;
    for (const MetadataNode& md : s->attrs->metadata)
        if (md.name == "Embed")
            for (const VarBinding& v : s->vars)
                diags_.warning(md.loc, "[Embed] is not supported: assets are not embedded, so " + v.name +
                                           " stays null");
}

// Strict mode: an import that names no definition of the sources or the
// dependency blocks (a misspelt package or name) is warned of.
void Compiler::checkImports() {
    if (loose_)
        return;
    std::set<std::string> packages; // packages that define something
    // Only definitions in public or internal package namespaces make a package count as existing.
    // The API mark is stripped so that a versioned definition counts for its plain package name.
    for (const GlobalDef& d : globals_)
        if (d.ns.kind == NS_Package || d.ns.kind == NS_PackageInternal)
            packages.insert(stripMark(d.ns.uri));
    // Splits names the same way as declareUnit; the two need to agree on what a wildcard import
    // is.
    auto check = [&](UnitCtx& u, Stmt* s) {
        const std::string& n = s->label;
        if (n.size() > 2 && n.compare(n.size() - 2, 2, ".*") == 0) {
            std::string pkg = n.substr(0, n.size() - 2);
            if (!packages.count(pkg))
                diags_.warning(s->loc, "import " + n + ": nothing is defined in package " + pkg);
            return;
        }
        // An import without a dot is warned of even when a class of that name exists in the
        // unnamed package.
        size_t dot = n.rfind('.');
        if (dot == std::string::npos || !packageDefinition(n.substr(0, dot), n.substr(dot + 1), &u))
            diags_.warning(s->loc, "import " + n + ": no such definition");
    };
    // Walks the statements again, since the warning needs the location of each import and the
    // unit's lists hold only the names. Imports inside class bodies are covered as well.
    for (UnitCtx& u : units_)
        for (Stmt* s : u.ast->directives) {
            if (s->kind == SK::Import)
                check(u, s);
            else if (s->kind == SK::Class)
                for (Stmt* m : s->cls->members)
                    if (m->kind == SK::Import)
                        check(u, m);
        }
}

// Compares definitions by namespace and name together, so the same name in two namespaces is no
// conflict. The first one in globals_ is kept and each later one is reported at its own place.
void Compiler::checkDuplicateGlobals() {
    std::map<std::string, GlobalDef*> seen;
    for (GlobalDef& d : globals_) {
        // Definitions from dependency blocks take no part, so a source definition may repeat one
        // of theirs without an error here.
        if (d.external || !d.decl)
            continue;
        std::string key = qualifiedKey(d.ns, d.name);
        auto [it, inserted] = seen.emplace(key, &d);
        if (inserted)
            continue;
        // A var declared again is the same var; anything else is a conflict.
        GlobalDef* first = it->second;
        // Both have to be vars: "var x" followed by "const x" is still reported.
        if (first->kind == GlobalDef::Var && d.kind == GlobalDef::Var)
            continue;
        if (first->kind == GlobalDef::Class && d.kind == GlobalDef::Class)
            continue; // reported with the class
        // A var statement can define several names, so the location comes from the binding, not
        // from the statement.
        SourceLoc loc = d.decl->kind == SK::Var ? d.decl->vars[d.varIndex].loc : d.decl->loc;
        error(loc, "duplicate definition of " + d.name);
    }
}

// Registers a class by name only. Base and interfaces wait for resolveClassHeader and the members
// for declareMembers, because they may name classes that are declared later.
void Compiler::declareClass(UnitCtx& u, Stmt* s) {
    ClassNode* n = s->cls;
    classes_.emplace_back();
    ClassInfo* c = &classes_.back();
    c->node = n;
    c->unit = &u;
    c->name = n->name;
    c->ns = definitionNs(u, n->attrs, n->loc);
    // Two spellings of the full name: class C in package a.b has "a.b:C" in its namespaces and
    // "a.b.C" for messages and for the class order option.
    std::string full = u.pkg.empty() ? n->name : u.pkg + ":" + n->name;
    c->display = u.pkg.empty() ? n->name : u.pkg + "." + n->name;
    c->isInterface = n->isInterface;
    Attributes* a = n->attrs;
    if (a)
        for (const MetadataNode& md : a->metadata)
            if (md.name == "Embed")
                diags_.warning(md.loc, "[Embed] is not supported: assets are not embedded, so class " + n->name +
                                           " has no asset data");
    c->isFinal = a && a->isFinal;
    c->isDynamic = a && a->isDynamic;
    if (a && (a->isStatic || a->isOverride || a->isNative))
        error(n->loc, "invalid attribute on a class");
    if (c->isInterface && (c->isFinal || c->isDynamic))
        error(n->loc, "interfaces cannot be final or dynamic");
    // The fresh number goes into the private namespace alone. The protected and interface
    // namespaces carry 0 and are told apart by kind and class name. loadDependency builds
    // interface namespaces in the same form, and the two must match.
    int id = ++uniqueCounter_;
    c->privateNs = NsVal{NS_Private, full, id};
    c->protectedNs = NsVal{NS_Protected, full, 0};
    c->staticProtectedNs = NsVal{NS_StaticProtected, full, 0};
    c->hasProtectedNs = !c->isInterface;
    if (c->isInterface)
        c->interfaceNs = NsVal{NS_Namespace, full, 0};
    std::string key = qualifiedKey(c->ns, c->name);
    auto it = classByKey_.find(key);
    // A phantom gives way to the real class. If a real class already holds the key, it keeps it
    // and the new one is reported, yet the new one still joins sourceClasses_ and globals_ below.
    if (it != classByKey_.end() && !it->second->phantom) {
        error(n->loc, "duplicate definition of class " + c->display);
    } else {
        classByKey_[key] = c;
    }
    sourceClasses_.push_back(c);
    globals_.emplace_back();
    GlobalDef* d = &globals_.back();
    d->kind = GlobalDef::Class;
    d->name = c->name;
    d->ns = c->ns;
    d->cls = c;
    d->decl = s;
    d->unit = &u;
    globalsByName_.emplace(d->name, d);
}

// Turns the names in a class header into links to other classes. It runs once per class and
// resolves the classes named there first, so it can be called in any order once the classes are
// registered.
void Compiler::resolveClassHeader(ClassInfo* c) {
    if (c->headerResolved)
        return;
    // Set before any work is done, so that a cycle of classes ends the recursion instead of
    // running on.
    c->headerResolved = true;
    // Classes from blocks carry keys instead of syntax. A key that matches no class is passed over
    // without an error: the base stays unset, or the interface is left out.
    if (c->external) {
        auto find = [&](const std::string& key) -> ClassInfo* {
            auto it = classByKey_.find(key);
            return it != classByKey_.end() ? it->second : nullptr;
        };
        if (!c->baseKey.empty())
            c->base = find(c->baseKey);
        for (auto& k : c->interfaceKeys)
            if (ClassInfo* i = find(k))
                c->interfaces.push_back(i);
        return;
    }
    UnitCtx& u = *c->unit;
    ClassNode* n = c->node;
    if (n->base) {
        ClassInfo* b = resolveTypeName(u, n->base, UnknownType::Report);
        if (b) {
            // Resolving the base first fills in the chain above it, which the cycle check below
            // walks.
            resolveClassHeader(b);
            if (b->isInterface)
                error(n->base->loc, "a class cannot extend the interface " + b->display);
            else if (b->isFinal)
                error(n->base->loc, "a class cannot extend the final class " + b->display);
            else
                c->base = b;
        }
    } else if (!c->isInterface && !(c->ns == pkgNs("") && c->name == "Object")) {
        // Interfaces and Object itself stay without a base, which orderClasses relies on when it
        // looks for Object.
        c->base = tObject_;
    }
    for (TypeExpr* t : n->interfaces) {
        ClassInfo* i = resolveTypeName(u, t, UnknownType::Report);
        if (!i)
            continue;
        resolveClassHeader(i);
        // A phantom is let through because nothing is known about its kind.
        if (!i->isInterface && !i->phantom)
            error(t->loc, (c->isInterface ? "an interface can only extend interfaces, not " : "a class can only implement interfaces, not ") + i->display);
        else
            c->interfaces.push_back(i);
    }
    // Cycles in the base chain.
    std::set<ClassInfo*> seen;
    // For A extends B and B extends A, starting at A: B is resolved first and links to A, whose
    // base is still unset, so B sees no cycle. Then A links to B and the walk A, B, A meets A
    // again. A is reported and loses its base, which leaves B to A as a chain that ends.
    for (ClassInfo* k = c; k; k = k->base) {
        if (!seen.insert(k).second) {
            error(n->loc, "class " + c->display + " extends itself");
            c->base = nullptr;
            break;
        }
    }
}

// Builds the member table from the class body. An attribute may name a namespace constant
// inherited from a base, so the header must be resolved and the members of the base declared
// before this runs.
void Compiler::declareMembers(ClassInfo* c) {
    ClassNode* n = c->node;
    // "use namespace" in a class body applies to the whole class.
    for (Stmt* s : n->members) {
        if (s->kind != SK::UseNamespace)
            continue;
        NsVal ns;
        Expr* e = s->expr;
        if (usedNamespace(*c->unit, c, e, ns))
            c->used.push_back(ns);
        else
            error(e->loc, "use namespace needs the name of a namespace");
    }
    for (Stmt* s : n->members) {
        Attributes* a = s->attrs;
        bool isStatic = a && a->isStatic;
        // Skipping the statement keeps anything but functions out of an interface's member table.
        if (c->isInterface && s->kind != SK::Function) {
            error(s->loc, "interfaces can only declare methods");
            continue;
        }
        if (s->kind == SK::Var) {
            warnEmbed(s);
            for (size_t i = 0; i < s->vars.size(); i++) {
                Member m;
                m.name = s->vars[i].name;
                m.ns = memberNs(c, a, sideOf(isStatic), s->vars[i].loc);
                m.kind = s->isConst ? Member::Const : Member::Var;
                m.isStatic = isStatic;
                m.owner = c;
                m.decl = s;
                m.varIndex = i;
                m.type = resolveType(*c->unit, s->vars[i].type);
                // Only a pointer into the syntax tree is kept, so the tree has to outlive the
                // members.
                if (a)
                    m.metadata = &a->metadata;
                auto range = c->byName.equal_range(m.name);
                // Members clash only when name, namespace and side are all the same: a static x
                // and an instance x may stand side by side, as may a private and a public x.
                for (auto it = range.first; it != range.second; ++it)
                    if (it->second->ns == m.ns && it->second->isStatic == isStatic)
                        error(s->vars[i].loc, "duplicate definition of " + m.name);
                c->addMember(m);
            }
        } else if (s->kind == SK::Function) {
            FunctionNode* fn = s->fn;
            // The test covers only a plain instance function. A static function or an accessor
            // with the class's name is an ordinary member.
            if (fn->name == c->name && !isStatic && fn->accessor == FnKind::Normal) {
                if (c->isInterface)
                    error(s->loc, "interfaces cannot have constructors");
                continue; // the constructor
            }
            Member m;
            m.name = fn->name;
            m.ns = memberNs(c, a, sideOf(isStatic), s->loc);
            m.isStatic = isStatic;
            m.owner = c;
            m.decl = s;
            m.isFinal = a && a->isFinal;
            m.isOverride = a && a->isOverride;
            if (a)
                m.metadata = &a->metadata;
            if (c->isInterface && isStatic)
                error(s->loc, "interface methods cannot be static");
            if (isStatic && (m.isOverride || m.isFinal))
                error(s->loc, "static methods cannot be override or final");
            bool native = a && a->isNative;
            // A class method needs either a body or the native attribute, and not both. An
            // interface method has no body and needs no attribute.
            if (!fn->body && !native && !c->isInterface)
                error(s->loc, "method " + fn->name + " needs a body (or the native attribute)");
            if (fn->body && (native || c->isInterface))
                error(s->loc, c->isInterface ? "interface methods cannot have a body" : "native methods cannot have a body");
            if (fn->accessor == FnKind::Normal) {
                m.kind = Member::Method;
                m.fn = fn;
                // A method declared void and one without a return type both end up with a null
                // type.
                m.type = fn->returnType && !fn->returnType->isVoid ? resolveType(*c->unit, fn->returnType) : nullptr;
                auto range = c->byName.equal_range(m.name);
                for (auto it = range.first; it != range.second; ++it)
                    if (it->second->ns == m.ns && it->second->isStatic == isStatic)
                        error(s->loc, "duplicate definition of " + m.name);
                c->addMember(m);
            } else {
                // Getter and setter of one property share a single member. The half met first
                // creates it, and the other finds it here by name, namespace and side and fills in
                // the rest.
                Member* existing = nullptr;
                auto range = c->byName.equal_range(m.name);
                for (auto it = range.first; it != range.second; ++it)
                    if (it->second->ns == m.ns && it->second->isStatic == isStatic)
                        existing = it->second;
                bool getter = fn->accessor == FnKind::Getter;
                if (getter && !fn->params.empty())
                    error(s->loc, "a getter takes no parameters");
                if (!getter && fn->params.size() != 1)
                    error(s->loc, "a setter takes exactly one parameter");
                // The type of a getter is what it returns, that of a setter its parameter. A
                // setter without parameters was reported just above and gets null, so the missing
                // parameter is not read.
                ClassInfo* t = getter ? (fn->returnType && !fn->returnType->isVoid ? resolveType(*c->unit, fn->returnType) : nullptr)
                                      : (fn->params.empty() ? nullptr : resolveType(*c->unit, fn->params[0].type));
                if (existing && existing->kind != Member::Accessor) {
                    error(s->loc, "duplicate definition of " + m.name);
                    continue;
                }
                if (existing) {
                    // A second getter or a second setter is a duplicate; only the missing half may
                    // be added.
                    if ((getter && existing->hasGetter) || (!getter && existing->hasSetter)) {
                        error(s->loc, "duplicate definition of " + m.name);
                        continue;
                    }
                    (getter ? existing->hasGetter : existing->hasSetter) = true;
                    (getter ? existing->getter : existing->setter) = fn;
                    (getter ? existing->metadata : existing->setterMetadata) = m.metadata;
                    // The getter decides the type. With a setter taking String followed by a
                    // getter returning Object, the type changes to Object; in the other order it
                    // stays Object, as the setter only fills in a type that is null.
                    if (getter || !existing->type)
                        existing->type = t;
                    // "override" on either half marks the whole property.
                    existing->isOverride |= m.isOverride;
                    continue;
                }
                m.kind = Member::Accessor;
                m.type = t;
                (getter ? m.hasGetter : m.hasSetter) = true;
                (getter ? m.getter : m.setter) = fn;
                // Each half of an accessor keeps its own metadata.
                if (!getter)
                    std::swap(m.metadata, m.setterMetadata);
                c->addMember(m);
            }
        } else if (s->kind == SK::NamespaceDef) {
            // A namespace in a class body is a static constant even without the "static" keyword.
            // hasNsValue is what lets resolveNamespaceAttr find it in this class and in those
            // derived from it.
            Member m;
            m.name = s->label;
            m.ns = memberNs(c, a, MemberSide::Static, s->loc);
            m.kind = Member::Const;
            m.isStatic = true;
            m.owner = c;
            m.decl = s;
            m.type = tNamespace_;
            m.hasNsValue = true;
            m.nsValue.kind = NS_Namespace;
            // Without a string the uri is made from the class: ns in class a.b.C gets "a.b.C:ns".
            if (s->expr && s->expr->kind == EK::String)
                m.nsValue.uri = s->expr->str;
            else if (s->expr)
                error(s->expr->loc, "a namespace is initialized with a string literal");
            else
                m.nsValue.uri = c->display + ":" + s->label;
            c->addMember(m);
        } else if (a) {
            error(s->loc, "unexpected attributes on a statement");
        }
    }
}

// Puts the source classes in an order where each follows what it depends on: first the fixed list
// from the options, then the rest. In "visiting", 1 means in progress and 2 means placed. Headers
// must be resolved before, since bases and interfaces are read here.
void Compiler::orderClasses() {
    std::vector<ClassInfo*> order;
    for (const std::string& name : options_.classOrder) {
        ClassInfo* c = nullptr;
        for (ClassInfo* k : sourceClasses_)
            if (k->display == name)
                c = k;
        if (!c) {
            diags_.error("the class order names " + name + ", which is not a class of the sources");
            continue;
        }
        // Nothing but this loop has placed classes so far, so a placed one must have been listed
        // before.
        if (c->visiting == 2) {
            diags_.error("the class order names " + name + " twice");
            continue;
        }
        // A fixed order only ever grows at its end, so an interface added
        // later comes after the classes that implement it: a class may name
        // an interface listed further on (loaders of blocks with native code
        // resolve those once the block's classes exist). Bases, and the
        // interfaces an interface extends, must come first.
        std::vector<ClassInfo*> needs;
        // An interface missing from the list is placed after the whole list, so a listed class
        // that implements it is reported. One that is listed further on is left out of "needs" and
        // accepted.
        if (c->isInterface)
            needs = c->interfaces;
        else
            for (ClassInfo* i : c->interfaces)
                if (std::find(options_.classOrder.begin(), options_.classOrder.end(), i->display) ==
                    options_.classOrder.end())
                    needs.push_back(i);
        if (c->base)
            needs.push_back(c->base);
        // Classes of other blocks are not part of this order and count as available. A violation
        // is reported, but the class is still placed so that the remaining names can be checked.
        for (ClassInfo* n : needs)
            if (!n->external && n->visiting != 2)
                diags_.error("the class order puts " + name + " before " + n->display + ", which it depends on");
        c->visiting = 2;
        c->classIndex = int(order.size());
        order.push_back(c);
    }
    // Places a class after its base and its interfaces, depth first. For C extends B implements I,
    // visiting C gives B, I, C with rising indexes.
    std::function<void(ClassInfo*)> visit = [&](ClassInfo* c) {
        if (c->external || c->visiting == 2)
            return;
        if (c->visiting == 1)
            return; // a cycle, reported with the header
        c->visiting = 1;
        if (c->base)
            visit(c->base);
        for (ClassInfo* i : c->interfaces)
            visit(i);
        c->visiting = 2;
        c->classIndex = int(order.size());
        order.push_back(c);
    };
    // The VM takes the first class without a base for Object: when the
    // sources define Object, it comes first.
    for (ClassInfo* c : sourceClasses_)
        if (c->ns == pkgNs("") && c->name == "Object" && !c->base && !c->isInterface)
            visit(c);
    // Classes already placed return at once, so the listed ones keep their positions and the rest
    // follow in source order as far as their dependencies allow.
    for (ClassInfo* c : sourceClasses_)
        visit(c);
    // From here on a class's classIndex is its position in this list.
    sourceClasses_ = order;
}

} // namespace tuvo::as3c
