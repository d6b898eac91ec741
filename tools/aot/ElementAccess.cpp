// Typed element access: a[i] reads and writes and a.length where the
// receiver holds a Vector.<int>, Vector.<uint>, Vector.<Number>, an object
// vector or an Array (or null) and the index is an int, a uint, an exact
// integer sum or a Number. The in-range case is done in place through
// vm/exec/CompiledElements.h; everything else takes exactly the late-bound
// routine of the value-word form, which keeps every observable rule.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "tools/aot/BodyTranslator.h"

namespace tuvo::aot {

using namespace tuvo::abc;

namespace {

// An index type the access takes (a Boolean index names the property
// "true" or "false", not an element).
bool isIndexType(Ty t) { return t == Ty::I || t == Ty::U || t == Ty::L || t == Ty::D; }

// The type an element of a receiver of type t is read as: a vector of a
// class holds instances of it (or of a subclass) or null.
Ty elementTypeOf(Ty receiver) {
    switch (receiver) {
    case Ty::VI: return Ty::I;
    case Ty::VU: return Ty::U;
    case Ty::VD: return Ty::D;
    default: return isClassVectorTy(receiver) ? classTy(classOfClassVectorTy(receiver)) : Ty::V;
    }
}

// The routines of a receiver type (CompiledElements.h). A value word of a
// numeric vector type holds that vector or null (every way the type pass
// gives one coerces to the builtin vector type or makes one), so its forms
// test for null only, as do those of a vector of a class of the block;
// other object vectors (perhaps a Vector.<float>) and Arrays (perhaps a
// sealed subclass) are recognised by their class word. Object
// vectors and Arrays have no view; only numeric vectors are written here.
struct ElementRoutines {
    const char* read;
    const char* write;
    const char* length;
    const char* view;
};

ElementRoutines routinesOf(Ty receiver) {
    switch (receiver) {
    case Ty::VI:
        return {routine("aotExactIntVectorRead"), routine("aotExactIntVectorWrite"), routine("aotExactIntVectorLength"),
                routine("aotExactIntVectorView")};
    case Ty::VU:
        return {routine("aotExactUintVectorRead"), routine("aotExactUintVectorWrite"),
                routine("aotExactUintVectorLength"), routine("aotExactUintVectorView")};
    case Ty::VD:
        return {routine("aotExactDoubleVectorRead"), routine("aotExactDoubleVectorWrite"),
                routine("aotExactDoubleVectorLength"), routine("aotExactDoubleVectorView")};
    case Ty::VO: return {routine("aotObjectVectorRead"), nullptr, routine("aotObjectVectorLength"), nullptr};
    default:
        if (isClassVectorTy(receiver))
            return {routine("aotClassVectorRead"), nullptr, routine("aotClassVectorLength"), nullptr};
        return {routine("aotArrayRead"), nullptr, routine("aotArrayLength"), nullptr};
    }
}

// A value word (the late-bound result) read as the element type.
std::string asElement(Ty element, const std::string& word) {
    switch (element) {
    case Ty::I: return calls("aotInt32Of(&f, ") + word + ")";
    case Ty::U: return calls("uint32_t(aotInt32Of(&f, ") + word + "))";
    case Ty::D: return calls("aotToNumber(&f, ") + word + ")";
    default: return word;
    }
}

bool isPublic(const AbcFile& f, uint32_t ns) {
    return ns < f.namespaces.size() && f.namespaces[ns].kind == NS_Package && abcString(f, f.namespaces[ns].name).empty();
}

// `length` in a namespace (set) holding the public namespace: on a vector
// or an Array, the length (neither class has another binding of that name).
bool isLengthName(const AbcFile& f, uint32_t index) {
    if (index >= f.multinames.size())
        return false;
    const Multiname& m = f.multinames[index];
    if (abcString(f, m.name) != "length")
        return false;
    if (m.kind == MN_QName)
        return isPublic(f, m.ns);
    if (m.kind != MN_Multiname || m.nsSet >= f.nsSets.size())
        return false;
    for (uint32_t ns : f.nsSets[m.nsSet])
        if (isPublic(f, ns))
            return true;
    return false;
}

// Whether a statement may call out of line (anything but the leaf routines
// of the list, which neither run script code nor allocate).
bool callsOut(const std::string& st) {
    if (st.find("&f") != std::string::npos || st.find("env") != std::string::npos)
        return true;
    for (size_t at = st.find("aot"); at != std::string::npos; at = st.find("aot", at + 1)) {
        size_t end = at;
        while (end < st.size() && (std::isalnum(static_cast<unsigned char>(st[end])) || st[end] == '_'))
            ++end;
        const SupportRoutine* r = findSupportRoutine(std::string_view(st).substr(at, end - at));
        if (!r || !r->leaf || end >= st.size() || st[end] != '(')
            return true;
    }
    return false;
}

}  // namespace

void BodyTranslator::startRun() {
    valueIds.resize(size_t(nslots));
    for (int& id : valueIds)
        id = nextValueId++;
    if (selfFixed)
        valueIds[0] = kSelfValue;
    views.clear();
    runViews.clear();
    guards.clear();
    runGuards = 0;
}

// After an instruction: which slots hold the same values, and which views
// still stand.
void BodyTranslator::followValues() {
    if (!viewAccess && callsOut(st))
        views.clear();
    std::vector<uint32_t> uses, defs;
    registerUse(i, uses, defs);
    int pushedFrom = d - e.pops;
    bool store = i.opcode == OP_setlocal || (i.opcode >= OP_setlocal0 && i.opcode <= OP_setlocal3);
    for (uint32_t r : defs)
        if (r < uint32_t(nregs))
            valueIds[r] = store ? valueIds[size_t(sk(top))] : nextValueId++;
    if (i.opcode == OP_swap) {
        std::swap(valueIds[size_t(sk(top))], valueIds[size_t(sk(nxt))]);
        return;
    }
    // dup pops its value and pushes it twice: both copies keep its id.
    int duplicated = i.opcode == OP_dup ? valueIds[size_t(sk(top))] : -1;
    for (int p = pushedFrom; p < outDepth; ++p)
        valueIds[size_t(sk(p))] = duplicated >= 0 ? duplicated : nextValueId++;
    if (duplicated >= 0)
        return;
    else if (i.opcode == OP_getlocal || (i.opcode >= OP_getlocal0 && i.opcode <= OP_getlocal3))
        valueIds[size_t(sk(d))] = valueIds[reg(OP_getlocal0)];
}

// The view of the numeric vector in slot: false when the access goes
// without one (no later access of the run would use it); else its
// variables, and in `made` the statement that makes it when this run has
// none of that value yet.
bool BodyTranslator::viewOf(int slot, Ty receiver, std::string& made, std::string& elements, std::string& length) {
    char element = receiver == Ty::VI ? 'i' : receiver == Ty::VU ? 'u' : 'd';
    int id = valueIds[size_t(slot)];
    auto it = views.find(id);
    bool exists = it != views.end() && it->second.element == element;
    if (!exists && !countingViews && !viewUses[in.offset])
        return false;
    View v = exists ? it->second : View{element, runViews[element]++, in.offset};
    std::string n = std::string(1, element) + std::to_string(v.number);
    elements = "vw" + n;
    length = "vl" + n;
    viewAccess = true;
    made.clear();
    if (exists) {
        if (countingViews)
            ++viewUses[v.maker];
        return true;
    }
    views[id] = v;
    viewCount[element] = std::max(viewCount[element], v.number + 1);
    made = length + " = " + routinesOf(receiver).view + std::string("(") + X(slot, receiver) + ", &" + elements + "); ";
    return true;
}

std::string BodyTranslator::dropViews() const {
    std::string o;
    for (const auto& [id, v] : views)
        o += "vl" + std::string(1, v.element) + std::to_string(v.number) + " = 0; ";
    return o;
}

Emit BodyTranslator::typedElement() {
    switch (i.opcode) {
    case OP_getproperty: {
        if (d >= 1 && isIndexable(T(top)) && isLengthName(f, a1)) {
            // The slice is the receiver alone.
            std::string x = X(sk(top), Ty::U);
            st += "if (!" + inlinePath(routinesOf(T(top)).length + ("(" + X(sk(top), T(top)) + ", &" + x + ")")) + ") { " +
                  (emitting ? dropViews() : "") + spill(top) + x + " = " +
                  asElement(Ty::U, calls("getPropertyByName(&f, ") + n1 + ", &" + S(top) + ")") + "; }";
            viewAccess = true;
            out(top, Ty::U);
            return Emit::Taken;
        }
        if (d >= 1 && (T(top) == Ty::S || T(top) == Ty::V) && isLengthName(f, a1) && classes) {
            // A String's length (String is final: its class binds `length`
            // to its own getter), without the getter's call while no
            // interrupt, debugger or sampler waits for entries; any other
            // value takes the site.
            bool typedString = T(top) == Ty::S;
            std::string w = boxed(sk(top), T(top)), x = X(sk(top), typedString ? Ty::U : Ty::V);
            std::string late = calls("aotGetSite(&f, ") + n1 + ", &" + S(top) + ", &" + siteRef(in.offset) +
                               ", kSiteNone)";
            std::string fromLate = typedString ? calls("uint32_t(aotInt32Of(&f, ") + late + "))" : late;
            st += calls("{ uint32_t n; if (aotQuietEntry(&f) && aotStringLength(") + w + ", &n)) " + x + " = " +
                  (typedString ? std::string("n") : calls("aotBoxUint(n)")) + "; else { " + spill(top) + x + " = " +
                  fromLate + "; } }";
            out(top, typedString ? Ty::U : Ty::V);
            return Emit::Taken;
        }
        if (d < 2 || !isPublicIndexName(f, a1) || !isIndexable(T(nxt)) || !isIndexType(T(top)))
            return Emit::Declined;
        // The slice: the receiver, then the index's value word.
        Ty el = elementTypeOf(T(nxt));
        // An element of a vector of a class is an instance of the class
        // only where the coercion to it follows (a typed local's store):
        // the late route's word (a prototype's property, for a negative
        // index) passes that coercion here, which leaves the following one
        // nothing to do.
        uint32_t coercion = isClassTy(el) ? coercionNextTo(el) : 0;
        if (isClassTy(el) && !coercion)
            el = Ty::V;
        std::string lateWord = calls("getPropertyByName(&f, ") + n1 + ", &" + S(nxt) + ")";
        if (coercion)
            lateWord = calls("aotCoerce(&f, ") + lateWord + ", " + std::to_string(coercion) + ")";
        std::string x = X(sk(nxt), el);
        std::string w, n, made;
        if (emitting && isVector(T(nxt)) && viewOf(sk(nxt), T(nxt), made, w, n)) {
            st += made + "{ uint64_t ix = " + index(sk(top), T(top)) + "; if (ix < " + n + ") " + x + " = " + w +
                  "[ix]; else { " + dropViews() + spill(nxt) + spill(top) + x + " = " +
                  asElement(el, calls("getPropertyByName(&f, ") + n1 + ", &" + S(nxt) + ")") + "; } }";
            out(nxt, el);
            return Emit::Taken;
        }
        // x may be the receiver's own variable: the receiver goes to the
        // slice before x is written.
        st += "if (!" +
              inlinePath(routinesOf(T(nxt)).read + ("(" + X(sk(nxt), T(nxt)) + ", " + index(sk(top), T(top)) + ", &" + x + ")")) +
              ") { " + (emitting ? dropViews() : "") + spill(nxt) + spill(top) +
              x + " = " + asElement(el, lateWord) + "; }";
        viewAccess = true;
        out(nxt, el);
        return Emit::Taken;
    }
    case OP_setproperty: {
        if (d < 3 || !isPublicIndexName(f, a1) || !isIndexable(T(d - 3)) || !isIndexType(T(nxt)))
            return Emit::Declined;
        Ty v = T(d - 3);
        std::string object = X(sk(d - 3), v), idx = index(sk(nxt), T(nxt));
        std::string boxValue = spill(top);
        std::string late =
            spill(d - 3) + spill(nxt) + calls("setPropertyByName(&f, ") + n1 + ", &" + S(d - 3) + ", " + S(top) + ");";
        if (isVector(v) && isNumeric(T(top))) {
            // In place: a numeric vector's element in its machine form,
            // below the length (no conversion, no references). Else the
            // vector's own index operation (appending at the length).
            std::string value = v == Ty::VI   ? i32(sk(top), T(top))
                                : v == Ty::VU ? "uint32_t(" + i32(sk(top), T(top)) + ")"
                                              : num(sk(top), T(top));
            std::string w, n, made;
            if (emitting && viewOf(sk(d - 3), v, made, w, n)) {
                st += made + "{ uint64_t ix = " + idx + "; if (ix < " + n + ") " + w + "[ix] = " + value + "; else { " +
                      dropViews() + boxValue + calls("if (!aotIndexWrite(") + object + ", ix, " + S(top) + ")) { " +
                      late + " } } }";
                return Emit::Taken;
            }
            st += "if (!" + inlinePath(routinesOf(v).write + ("(" + object + ", " + idx + ", " + value + ")")) + ") { " +
                  (emitting ? dropViews() : "") + boxValue + calls("if (!aotIndexWrite(") + object + ", " + idx + ", " +
                  S(top) + ")) { " + late + " } }";
            viewAccess = true;
            return Emit::Taken;
        }
        // A value word: over a present element of an Array's dense part in
        // place (with the write barrier); else the object's own index
        // operation converts or coerces, keeps the write barrier, appends
        // and grows.
        std::string own = calls("!aotIndexWrite(") + object + ", " + idx + ", " + S(top) + ")";
        if (v == Ty::A)
            own = calls("!aotArrayWrite(") + object + ", " + idx + ", " + S(top) + ") && " + own;
        st += boxValue + "if (" + own + ") { " + late + " }";
        return Emit::Taken;
    }
    default: return Emit::Declined;
    }
}

}  // namespace tuvo::aot
