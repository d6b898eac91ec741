#include "tools/aot/ElementAccess.h"

#include "tools/aot/MethodTranslator.h"

namespace tuvo::aot {

using namespace tuvo::abc;

namespace {

// The routine family of a receiver type: "aotIntVector", ..., "aotArray".
const char* family(Ty receiver) {
    switch (receiver) {
    case Ty::VI: return "aotIntVector";
    case Ty::VU: return "aotUintVector";
    case Ty::VD: return "aotDoubleVector";
    case Ty::VO: return "aotObjectVector";
    default: return "aotArray";
    }
}

// A value word read as the element type (the late-bound route's result).
std::string asElement(Ty element, const std::string& word) {
    switch (element) {
    case Ty::I: return "aotInt32Of(&f, " + word + ")";
    case Ty::U: return "uint32_t(aotInt32Of(&f, " + word + "))";
    case Ty::D: return "aotToNumber(&f, " + word + ")";
    default: return word;
    }
}

bool holdsPublic(const AbcFile& f, uint32_t ns) {
    return ns < f.namespaces.size() && f.namespaces[ns].kind == NS_Package && abcString(f, f.namespaces[ns].name).empty();
}

}  // namespace

Ty elementTypeOf(Ty receiver) {
    switch (receiver) {
    case Ty::VI: return Ty::I;
    case Ty::VU: return Ty::U;
    case Ty::VD: return Ty::D;
    default: return Ty::V;
    }
}

bool isLengthName(const AbcFile& f, uint32_t index) {
    if (index >= f.multinames.size())
        return false;
    const Multiname& m = f.multinames[index];
    if (abcString(f, m.name) != "length")
        return false;
    if (m.kind == MN_QName)
        return holdsPublic(f, m.ns);
    if (m.kind != MN_Multiname || m.nsSet >= f.nsSets.size())
        return false;
    for (uint32_t ns : f.nsSets[m.nsSet])
        if (holdsPublic(f, ns))
            return true;
    return false;
}

std::string elementRead(const ElementSite& s, const std::string& result) {
    std::string late = asElement(elementTypeOf(s.receiver),
                                 "getPropertyByName(&f, " + std::to_string(s.name) + ", &" + s.object + ")");
    return std::string("if (!") + family(s.receiver) + "Read(" + s.object + ", " + s.index + ", &" + result + ")) { " +
           s.boxIndex + " " + result + " = " + late + "; }";
}

std::string elementWrite(const ElementSite& s, const std::string& native, const std::string& value,
                         const std::string& boxValue) {
    std::string late = s.boxIndex + " setPropertyByName(&f, " + std::to_string(s.name) + ", &" + s.object + ", " +
                       value + ");";
    // In place: a numeric vector's element in its machine form, below the
    // length (nothing to convert, no references).
    if (!native.empty())
        return std::string("if (!") + family(s.receiver) + "Write(" + s.object + ", " + s.index + ", " + native +
               ")) { " + boxValue + " " + late + " }";
    // A value word: the object's own index operation converts, coerces,
    // keeps the barrier and grows; other receivers and indexes go late.
    return boxValue + " if (!aotIndexWrite(" + s.object + ", " + s.index + ", " + value + ")) { " + late + " }";
}

std::string lengthRead(Ty receiver, const std::string& object, uint32_t name, const std::string& result) {
    return std::string("if (!") + family(receiver) + "Length(" + object + ", &" + result + ")) " + result + " = " +
           asElement(Ty::U, "getPropertyByName(&f, " + std::to_string(name) + ", &" + object + ")") + ";";
}

}  // namespace tuvo::aot
