// Name lookup: visibility of definitions, open namespaces, type names and
// class members.

#include "tools/as3c/CompilerContext.h"

namespace tuvo::as3c {

// A URI without its trailing API version mark.
std::string stripMark(const std::string& uri) {
    // Decodes the last three bytes as one UTF-8 character, for example E2 82 AC to U+20AC. The
    // lead byte test accepts just three-byte sequences, and shorter URIs are returned unchanged.
    // At most one mark is removed.
    if (uri.size() >= 3) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(uri.data() + uri.size() - 3);
        uint32_t cp = uint32_t(p[0] & 0x0F) << 12 | uint32_t(p[1] & 0x3F) << 6 | uint32_t(p[2] & 0x3F);
        if ((p[0] & 0xF0) == 0xE0 && isApiVersionMark(cp))
            return uri.substr(0, uri.size() - 3);
    }
    return uri;
}

bool sameNsIgnoringVersion(const NsVal& a, const NsVal& b) {
    if (a == b)
        return true;
    // Marks are ignored for package and plain namespaces alone. Private, protected and other kinds
    // must match exactly.
    if (a.kind != b.kind || a.unique != b.unique || (a.kind != NS_Package && a.kind != NS_Namespace))
        return false;
    return stripMark(a.uri) == stripMark(b.uri);
}

// Tests for an exact match first, then retries without the version mark. This works one way: a
// marked namespace is open if its unmarked form is listed, but an unmarked one is not matched by a
// marked entry.
bool Compiler::isOpen(const NsVal& ns, const std::vector<NsVal>& open) {
    for (const NsVal& o : open)
        if (o == ns)
            return true;
    if ((ns.kind == NS_Package || ns.kind == NS_Namespace) && ns.uri.size() >= 3) {
        NsVal plain = ns;
        plain.uri = stripMark(ns.uri);
        for (const NsVal& o : open)
            if (o == plain)
                return true;
    }
    return false;
}

// Decides whether code in unit u may name the global d unqualified: through the unit's own
// namespaces, the unnamed or same package, imports, used namespaces, or those in extra.
bool Compiler::visible(UnitCtx& u, const GlobalDef& d, const std::vector<NsVal>& extra) {
    if (d.ns == u.publicNs || d.ns == u.internalNs || d.ns == u.fileNs)
        return true;
    if (d.ns.kind == NS_Package) {
        std::string uri = stripMark(d.ns.uri);
        if (uri.empty() || uri == u.pkg)
            return true;
        for (const std::string& p : u.importAll)
            if (p == uri)
                return true;
        // Compares the import with package, dot and name without building a string. For
        // flash.display and Sprite the import must have 13 + 1 + 6 = 20 characters, with the dot
        // at index 13.
        for (const std::string& p : u.importNames)
            if (p.size() == uri.size() + 1 + d.name.size() && p.compare(0, uri.size(), uri) == 0 &&
                p[uri.size()] == '.' && p.compare(uri.size() + 1, std::string::npos, d.name) == 0)
                return true;
    }
    for (const NsVal& n : u.used)
        if (n == d.ns)
            return true;
    return isOpen(d.ns, extra);
}

// Picks the visible global of this name, or returns null if there is none. Several definitions in
// one namespace are not ambiguous: the first found is kept.
GlobalDef* Compiler::findGlobal(UnitCtx& u, const std::string& name, const SourceLoc& loc,
                                const std::vector<NsVal>& extra) {
    GlobalDef* found = nullptr;
    auto range = globalsByName_.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        GlobalDef* d = it->second;
        if (!visible(u, *d, extra))
            continue;
        if (found && !(found->ns == d->ns)) {
            // The unit's own definitions hide imported ones.
            bool foundLocal = found->unit == &u || (found->unit && found->unit->file == u.file);
            bool dLocal = d->unit == &u || (d->unit && d->unit->file == u.file);
            // Two namespaces compete. If one definition is from this file it wins, whichever came
            // first. If both or neither are, the error is reported and the earlier find is
            // returned so that compilation can go on.
            if (foundLocal == dLocal) {
                error(loc, "ambiguous reference to " + name);
                return found;
            }
            if (dLocal)
                found = d;
            continue;
        }
        if (!found)
            found = d;
    }
    return found;
}

// Maps a written type to its class. Null stands both for the untyped * and for a type that was not
// found, so a caller that must tell them apart has to look at t->any or ask for a report.
ClassInfo* Compiler::resolveTypeName(UnitCtx& u, TypeExpr* t, UnknownType unknown) {
    const bool report = unknown == UnknownType::Report;
    if (t->any)
        return nullptr;
    if (t->isVoid)
        return tVoid_;
    if (t->name == "float" && t->qualifier.empty())
        usesFloat_ = true;
    ClassInfo* c = nullptr;
    if (!t->qualifier.empty()) {
        // A qualified name is looked up directly by its key, without regard to imports or
        // visibility.
        auto it = classByKey_.find(qualifiedKey(pkgNs(t->qualifier), t->name));
        if (it != classByKey_.end())
            c = it->second;
        else if (loose_)
            c = phantom(pkgNs(t->qualifier), t->name);
    } else {
        std::vector<NsVal> extra;
        if (fn_) {
            extra = fn_->used;
            if (fn_->cls)
                extra.insert(extra.end(), fn_->cls->used.begin(), fn_->cls->used.end());
        }
        GlobalDef* d = findGlobal(u, t->name, t->loc, extra);
        if (d && d->kind == GlobalDef::Class)
            c = d->cls;
        else if (d && report)
            error(t->loc, t->name + " is not a type");
        else if (t->name == "Vector")
            c = tVector_;
        else if (!d && (loose_ || t->name == "void")) {
            // Unknown in loose mode: in the package it was imported from by
            // name, else in the unnamed package.
            std::string pkg;
            // Looks for an import ending in a dot and the name: a.b.Foo gives package a.b for Foo.
            // The dot test keeps a.b.MyFoo from matching. If several imports fit, the last one
            // counts.
            for (const std::string& imp : u.importNames)
                if (imp.size() > t->name.size() && imp.compare(imp.size() - t->name.size(), std::string::npos, t->name) == 0 &&
                    imp[imp.size() - t->name.size() - 1] == '.')
                    pkg = imp.substr(0, imp.size() - t->name.size() - 1);
            c = phantom(pkgNs(pkg), t->name);
        }
    }
    if (!c) {
        if (report)
            error(t->loc, "type " + (t->qualifier.empty() ? t->name : t->qualifier + "." + t->name) + " was not found");
        return nullptr;
    }
    if (t->param) {
        if (c != tVector_) {
            if (report)
                error(t->loc, "only Vector takes a type parameter");
            return c;
        }
        ClassInfo* elem = resolveTypeName(u, t->param, unknown);
        // All vector classes share one namespace and name, so the display text of an element that
        // is itself a vector is added. Otherwise Vector.<Vector.<int>> and
        // Vector.<Vector.<String>> would get the same key.
        std::string key = "vector|" + (elem ? qualifiedKey(elem->ns, elem->name) + (elem->isVector ? "<" + elem->display : "") : "*");
        auto it = classByKey_.find(key);
        if (it != classByKey_.end())
            return it->second;
        // One ClassInfo is made per element type and found again by key, so types can be compared
        // by pointer. The address is kept in classByKey_, so classes_ must not move its elements
        // when it grows.
        classes_.emplace_back();
        ClassInfo* v = &classes_.back();
        v->isVector = true;
        v->vectorOf = elem;
        v->name = "Vector";
        v->ns = pkgNs("__AS3__.vec");
        v->display = "Vector.<" + (elem ? elem->display : std::string("*")) + ">";
        v->phantom = true;
        v->external = true;
        v->headerResolved = true;
        classByKey_[key] = v;
        return v;
    }
    return c;
}

// Index 0 means any type. Vectors are built from the inside out: Vector.<Vector.<int>> first
// yields the name of int, then wraps it twice.
uint32_t Compiler::typeMultiname(ClassInfo* c) {
    if (!c)
        return 0;
    if (c->isVector)
        return b_.typeName(b_.qname(pkgNs("__AS3__.vec"), "Vector"), typeMultiname(c->vectorOf));
    return b_.qname(c->ns, c->name);
}

// Collects the namespaces in which an unqualified name may be found at the current point, taking
// unit, class and function from fn_. Outside a function just the unnamed package is open.
std::vector<NsVal> Compiler::openNamespaces() {
    std::vector<NsVal> open;
    UnitCtx* u = fn_ ? fn_->unit : nullptr;
    open.push_back(pkgNs(""));
    if (u) {
        if (u->inPackage) {
            if (!u->pkg.empty())
                open.push_back(u->publicNs);
            open.push_back(u->internalNs);
        } else {
            open.push_back(u->fileNs);
            open.push_back(u->internalNs);
        }
        for (auto& p : u->importAll)
            open.push_back(pkgNs(p));
        for (auto& p : u->importNames) {
            // Importing a.b.C opens a.b. A name without a dot lies in the unnamed package, which
            // is open already.
            size_t dot = p.rfind('.');
            if (dot != std::string::npos)
                open.push_back(pkgNs(p.substr(0, dot)));
        }
        for (auto& n : u->used)
            open.push_back(n);
    }
    ClassInfo* c = fn_ ? fn_->cls : nullptr;
    if (c)
        for (auto& n : c->used)
            open.push_back(n);
    // Private names are open for the class itself, protected ones for its whole base chain. The
    // static protected namespace is added just for classes that are not external.
    if (c && !c->isInterface) {
        open.push_back(c->privateNs);
        for (ClassInfo* k = c; k; k = k->base) {
            if (k->hasProtectedNs) {
                open.push_back(k->protectedNs);
                if (!k->external)
                    open.push_back(k->staticProtectedNs);
            }
            // A class recorded as its own base would otherwise loop forever.
            if (k->base == k)
                break;
        }
    }
    // A closure also sees what the functions around it opened with use namespace.
    for (FnCtx* f = fn_; f; f = f->parent)
        for (auto& n : f->used)
            open.push_back(n);
    // Without duplicates, in first-seen order.
    std::vector<NsVal> out;
    for (auto& n : open) {
        bool dup = false;
        for (auto& o : out)
            dup |= o == n;
        if (!dup)
            out.push_back(n);
    }
    return out;
}

uint32_t Compiler::openSet() { return b_.nsSet(openNamespaces()); }

// The namespaces a member of object is looked up in. A prototype object
// (X.prototype, or prototype in a class's own code) is an instance of its
// class's base (Array.prototype is an Array, every other one an Object),
// so with AS3 open a name such as slice or hasOwnProperty would find the
// AS3 method bound to the prototype itself rather than the prototype
// function that works on any receiver; and a store would hit the method
// (ReferenceError 1037). What is kept on prototypes is public and
// dynamic: AS3 is left out there.
uint32_t Compiler::memberSet(const Expr* object) {
    // Matches a plain property or identifier named prototype. Attributes, wildcard names and the
    // forms that carry a further operand are left out. A null object takes the ordinary set.
    bool prototypeObject = object && object->str == "prototype" && !object->attr && !object->anyName &&
                           ((object->kind == EK::Member && !object->b) || (object->kind == EK::Ident && !object->a));
    if (!prototypeObject || as3Ns_.kind == 0)
        return openSet();
    std::vector<NsVal> open = openNamespaces();
    open.erase(std::remove(open.begin(), open.end(), as3Ns_), open.end());
    return b_.nsSet(open);
}

// Searches c and then its ancestors, and returns the first member whose side and namespace fit.
// foundIn is written on success alone, so callers must not read it after a null result.
Member* Compiler::findMember(ClassInfo* c, const std::string& name, MemberSide side, const std::vector<NsVal>& open,
                             ClassInfo** foundIn) {
    const bool wantStatic = side == MemberSide::Static;
    std::vector<ClassInfo*> work{c};
    std::set<ClassInfo*> seen;
    while (!work.empty()) {
        ClassInfo* k = work.front();
        work.erase(work.begin());
        // Instance members are inherited, so the search climbs the base chain. Static ones are
        // not, so it stays with k.
        for (; k; k = wantStatic ? nullptr : k->base) {
            // An interface can be reached along several paths; the set keeps each type from being
            // searched twice and ends any cycle.
            if (!seen.insert(k).second)
                break;
            auto range = k->byName.equal_range(name);
            for (auto it = range.first; it != range.second; ++it) {
                Member* m = it->second;
                if (m->isStatic != wantStatic)
                    continue;
                // Instance members of an interface match by name alone, whatever namespaces are
                // open.
                if (isOpen(m->ns, open) || (k->isInterface && !wantStatic)) {
                    if (foundIn)
                        *foundIn = k;
                    return m;
                }
            }
            // Parent interfaces are queued and searched after the current chain. Those a class
            // implements are not followed.
            if (k->isInterface)
                for (ClassInfo* i : k->interfaces)
                    work.push_back(i);
        }
    }
    return nullptr;
}

} // namespace tuvo::as3c
