// Overrides and interface implementations: what a class's methods may
// override, and that an override (or an implementation of an interface
// method) has the signature of the method it replaces, as the loader
// requires of a block.

#include "tools/as3c/CompilerContext.h"

namespace tuvo::as3c {

namespace {

// Checks one class at a time against its interfaces and its base classes. checkOverrides looks up
// the counterpart of each method by name and namespace, then hands the pair to
// signatureDifference, which asks memberSignature for both sides. Signatures are either stored on
// the member (external classes) or built from the syntax tree by sourceSignature, with
// signatureType reducing each class to a comparable key and vector depth. A signature that cannot
// be determined counts as no difference, so unresolved types cause no follow-up errors here. The
// byName tables and base links of the whole chain must be filled beforehand.
SignatureType signatureType(ClassInfo* c) {
    SignatureType t;
    // Peels nested vectors down to the element type: Vector.<Vector.<int>> ends with depth 2 and
    // the key of int, and the loop below wraps the text twice again. The limit of 100 ends the
    // walk even if vectorOf forms a cycle.
    while (c && c->isVector && t.vectorDepth < 100) {
        t.vectorDepth++;
        c = c->vectorOf;
    }
    // A null class keeps the default key and text, the same value sourceSignature gives an untyped
    // declaration.
    if (c) {
        t.key = qualifiedKey(c->ns, c->name);
        t.text = c->display;
    }
    for (int i = 0; i < t.vectorDepth; i++)
        t.text = "Vector.<" + t.text + ">";
    return t;
}

// Visibility classes for overriding: members in public, internal or user
// namespaces override by namespace; protected ones by being protected.
bool sameOverrideNs(const NsVal& a, const NsVal& b) {
    if (a.kind == NS_Protected && b.kind == NS_Protected)
        return true;
    // Equal private namespaces are still no match, so a private method never counts as overriding.
    return a == b && a.kind != NS_Private;
}

} // namespace

// The signature of a method written in the sources.
Signature Compiler::sourceSignature(FunctionNode* fn, UnitCtx& u) {
    Signature s;
    // One unresolved type clears this for the whole signature, not just for its own parameter.
    s.known = true;
    auto typeOf = [&](TypeExpr* t) {
        if (!t || t->any)
            return SignatureType{};
        ClassInfo* c = resolveTypeName(u, t, UnknownType::Silent);
        if (!c)
            s.known = false; // reported where the type is declared
        return signatureType(c);
    };
    s.result = typeOf(fn->returnType);
    for (const Param& p : fn->params) {
        // A rest parameter enters neither count: (a, b = 1, ...rest) gives two parameters, one of
        // them optional.
        if (p.rest)
            continue;
        s.params.push_back(typeOf(p.type));
        if (p.init)
            s.optional++;
    }
    return s;
}

// The signature of a method, or of an accessor's getter or setter.
Signature Compiler::memberSignature(const Member& m, AccessorPart part) {
    // A plain method and a getter share the signature field; only a setter has its own.
    if (m.owner && m.owner->external)
        return part == AccessorPart::Setter ? m.setterSignature : m.signature;
    FunctionNode* fn = m.kind == Member::Method ? m.fn : part == AccessorPart::Setter ? m.setter : m.getter;
    if (!fn || !m.owner || !m.owner->unit)
        return Signature{};
    return sourceSignature(fn, *m.owner->unit);
}

// How the signature of mine differs from that of other (the method it
// overrides or implements), in words; "" when they agree or either is unknown.
std::string Compiler::signatureDifference(const Member& mine, const Member& other) {
    std::vector<AccessorPart> parts;
    if (mine.kind == Member::Accessor) {
        // Only the halves present on both sides are compared. A getter set against a lone setter
        // leaves the list empty, which yields no difference.
        if (mine.hasGetter && other.hasGetter)
            parts.push_back(AccessorPart::Getter);
        if (mine.hasSetter && other.hasSetter)
            parts.push_back(AccessorPart::Setter);
    } else {
        // For a plain method the part is a placeholder that makes memberSignature return its only
        // signature.
        parts.push_back(AccessorPart::Getter);
    }
    for (AccessorPart part : parts) {
        Signature a = memberSignature(mine, part);
        Signature b = memberSignature(other, part);
        if (!a.known || !b.known)
            continue;
        std::string what = mine.kind != Member::Accessor ? "" : part == AccessorPart::Getter ? "the getter's " : "the setter's ";
        if (!(a.result == b.result))
            return what + "result type is " + b.result.text + " there, " + a.result.text + " here";
        // Must precede the loop below, which indexes b.params by the size of a.params. With (a, b
        // = 1) here and (a) there, the text reads "parameter count is 1 (0 optional) there, 2 (1
        // optional) here".
        if (a.params.size() != b.params.size() || a.optional != b.optional)
            return what + "parameter count is " + std::to_string(b.params.size()) + " (" + std::to_string(b.optional) +
                   " optional) there, " + std::to_string(a.params.size()) + " (" + std::to_string(a.optional) +
                   " optional) here";
        for (size_t i = 0; i < a.params.size(); i++)
            if (!(a.params[i] == b.params[i]))
                return what + "parameter " + std::to_string(i + 1) + " is " + b.params[i].text + " there, " +
                       a.params[i].text + " here";
    }
    return "";
}

void Compiler::checkOverrides(ClassInfo* c) {
    if (c->isInterface)
        return;
    // Every method of every interface the class implements needs a public
    // definition (the VM binds interface methods to public ones).
    {
        // A phantom class in the chain might supply the missing methods, so one of them turns off
        // the whole interface check. Object is exempt, since otherwise a phantom Object would
        // disable it for every class deriving from it.
        bool chainKnown = true;
        for (ClassInfo* k = c; k; k = k->base)
            chainKnown &= !k->phantom || k == tObject_;
        std::vector<ClassInfo*> work;
        std::set<ClassInfo*> seen;
        for (ClassInfo* k = c; k && chainKnown; k = k->base)
            for (ClassInfo* i : k->interfaces)
                work.push_back(i);
        while (!work.empty()) {
            ClassInfo* i = work.back();
            work.pop_back();
            // The set keeps an interface reached by several paths from being reported twice, and
            // ends cycles.
            if (!seen.insert(i).second || i->phantom)
                continue;
            for (ClassInfo* j : i->interfaces)
                work.push_back(j);
            for (Member& im : i->members) {
                bool found = false;
                // Starts at the class itself and climbs, so an inherited method can satisfy the
                // interface.
                for (ClassInfo* k = c; k && !found; k = k->base) {
                    auto range = k->byName.equal_range(im.name);
                    for (auto it = range.first; it != range.second; ++it) {
                        Member* m = it->second;
                        if (m->isStatic || !(m->ns == im.ns || (m->ns.kind == NS_Package && stripMark(m->ns.uri).empty())))
                            continue;
                        // An accessor may offer more than the interface asks: a getter and setter
                        // pair satisfies a getter alone. A member of the wrong kind leaves found
                        // false and is reported as not implemented.
                        if (im.kind == Member::Accessor
                                ? (m->kind == Member::Accessor && (!im.hasGetter || m->hasGetter) &&
                                   (!im.hasSetter || m->hasSetter))
                                : m->kind == Member::Method) {
                            found = true;
                            std::string differs = signatureDifference(*m, im);
                            // An inherited method is reported at the class that names the
                            // interface, because its own declaration belongs to another class.
                            if (!differs.empty())
                                error(m->owner == c && m->decl ? m->decl->loc : c->node->loc,
                                      "method " + im.name + " of " + c->display + " does not match the interface " +
                                          i->display + ": " + differs);
                        }
                    }
                }
                if (!found)
                    error(c->node->loc, "class " + c->display + " does not implement " +
                                            (im.kind == Member::Accessor ? "the accessor " : "the method ") + im.name +
                                            " of the interface " + i->display);
            }
        }
    }
    // Unlike above, this only holds back the "overrides nothing" error; overrides that are found
    // are checked even below a phantom base.
    bool chainKnown = true;
    for (ClassInfo* k = c->base; k; k = k->base)
        chainKnown &= !k->phantom || k == tObject_;
    for (Member& m : c->members) {
        if (m.isStatic || (m.kind != Member::Method && m.kind != Member::Accessor))
            continue;
        Member* found = nullptr;
        // The nearest base class with a match decides; definitions further up are not consulted.
        for (ClassInfo* k = c->base; k && !found; k = k->base) {
            auto range = k->byName.equal_range(m.name);
            for (auto it = range.first; it != range.second; ++it)
                if (!it->second->isStatic && sameOverrideNs(it->second->ns, m.ns))
                    found = it->second;
        }
        SourceLoc loc = m.decl ? m.decl->loc : c->node->loc;
        if (found) {
            if (found->kind == Member::Var || found->kind == Member::Const) {
                error(loc, "method " + m.name + " conflicts with a variable of a base class");
            } else if (!m.isOverride) {
                error(loc, "method " + m.name + " overrides a method of " + found->owner->display +
                               " and must be marked override");
            } else if (found->isFinal) {
                error(loc, "method " + m.name + " cannot override the final method of " + found->owner->display);
            } else if ((found->kind == Member::Method) != (m.kind == Member::Method)) {
                error(loc, "method " + m.name + " overrides a member of another kind");
            } else {
                // Reached only when both kinds agree, which signatureDifference relies on, as it
                // chooses the halves to compare from the kind of its first argument.
                std::string differs = signatureDifference(m, *found);
                if (!differs.empty())
                    error(loc, "method " + m.name + " overrides a method of " + found->owner->display +
                                   " with another signature: " + differs);
            }
        } else if (m.isOverride && chainKnown) {
            error(loc, "method " + m.name + " is marked override but overrides nothing");
        }
    }
}

} // namespace tuvo::as3c
