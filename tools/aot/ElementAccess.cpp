// Typed element access: a[i] reads and writes and a.length where the
// receiver holds a Vector.<int>, Vector.<uint>, Vector.<Number>, an object
// vector or an Array (or null) and the index is an int, a uint, an exact
// integer sum or a Number. The in-range case is done in place through
// vm/exec/CompiledElements.h; everything else takes exactly the late-bound
// routine of the value-word form, which keeps every observable rule.
#include "tools/aot/BodyTranslator.h"

namespace tuvo::aot {

using namespace tuvo::abc;

namespace {

// An index type the access takes (a Boolean index names the property
// "true" or "false", not an element).
bool isIndexType(Ty t) { return t == Ty::I || t == Ty::U || t == Ty::L || t == Ty::D; }

// The type an element of a receiver of type t is read as.
Ty elementTypeOf(Ty receiver) {
    switch (receiver) {
    case Ty::VI: return Ty::I;
    case Ty::VU: return Ty::U;
    case Ty::VD: return Ty::D;
    default: return Ty::V;
    }
}

// The routine family of a receiver type (CompiledElements.h). A value word
// of a numeric vector type holds that vector or null (every way the type
// pass gives one coerces to the builtin vector type or makes one), so its
// forms test for null only; object vectors (perhaps a Vector.<float>) and
// Arrays (perhaps a sealed subclass) are recognised by their class word.
std::string family(Ty receiver) {
    switch (receiver) {
    case Ty::VI: return "aotExactIntVector";
    case Ty::VU: return "aotExactUintVector";
    case Ty::VD: return "aotExactDoubleVector";
    case Ty::VO: return "aotObjectVector";
    default: return "aotArray";
    }
}

// A value word (the late-bound result) read as the element type.
std::string asElement(Ty element, const std::string& word) {
    switch (element) {
    case Ty::I: return "aotInt32Of(&f, " + word + ")";
    case Ty::U: return "uint32_t(aotInt32Of(&f, " + word + "))";
    case Ty::D: return "aotToNumber(&f, " + word + ")";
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

}  // namespace

Emit BodyTranslator::typedElement() {
    switch (i.opcode) {
    case OP_getproperty: {
        if (d >= 1 && isIndexable(T(top)) && isLengthName(f, a1)) {
            // The slice is the receiver alone.
            std::string x = X(sk(top), Ty::U);
            st += "if (!" + family(T(top)) + "Length(" + X(sk(top), T(top)) + ", &" + x + ")) { " + spill(top) + x +
                  " = " + asElement(Ty::U, "getPropertyByName(&f, " + n1 + ", &" + S(top) + ")") + "; }";
            out(top, Ty::U);
            return Emit::Taken;
        }
        if (d < 2 || !isPublicIndexName(f, a1) || !isIndexable(T(nxt)) || !isIndexType(T(top)))
            return Emit::Declined;
        // The slice: the receiver, then the index's value word.
        Ty el = elementTypeOf(T(nxt));
        std::string x = X(sk(nxt), el);
        // x may be the receiver's own variable: the receiver goes to the
        // slice before x is written.
        st += "if (!" + family(T(nxt)) + "Read(" + X(sk(nxt), T(nxt)) + ", " + index(sk(top), T(top)) + ", &" + x +
              ")) { " + spill(nxt) + spill(top) + x + " = " +
              asElement(el, "getPropertyByName(&f, " + n1 + ", &" + S(nxt) + ")") + "; }";
        out(nxt, el);
        return Emit::Taken;
    }
    case OP_setproperty: {
        if (d < 3 || !isPublicIndexName(f, a1) || !isIndexable(T(d - 3)) || !isIndexType(T(nxt)))
            return Emit::Declined;
        Ty v = T(d - 3);
        std::string object = X(sk(d - 3), v), idx = index(sk(nxt), T(nxt));
        std::string boxValue = spill(top);
        std::string late = spill(d - 3) + spill(nxt) + "setPropertyByName(&f, " + n1 + ", &" + S(d - 3) + ", " +
                           S(top) + ");";
        if (isVector(v) && isNumeric(T(top))) {
            // In place: a numeric vector's element in its machine form,
            // below the length (no conversion, no references). Else the
            // vector's own index operation (appending at the length).
            std::string value = v == Ty::VI   ? i32(sk(top), T(top))
                                : v == Ty::VU ? "uint32_t(" + i32(sk(top), T(top)) + ")"
                                              : num(sk(top), T(top));
            st += "if (!" + family(v) + "Write(" + object + ", " + idx + ", " + value + ")) { " + boxValue +
                  "if (!aotIndexWrite(" + object + ", " + idx + ", " + S(top) + ")) { " + late + " } }";
            return Emit::Taken;
        }
        // A value word: the object's own index operation converts or
        // coerces, keeps the write barrier, appends and grows.
        st += boxValue + "if (!aotIndexWrite(" + object + ", " + idx + ", " + S(top) + ")) { " + late + " }";
        return Emit::Taken;
    }
    default: return Emit::Declined;
    }
}

}  // namespace tuvo::aot
