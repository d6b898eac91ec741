// The unparameterized Vector class: it makes no instances; Vector.<T> picks
// Vector$int, Vector$uint, Vector$double or Vector$float for the number
// types, Vector$object for *, and makes the vector class of any other
// element class once per domain. The specialisations' script half is made
// from VectorSpecialization.as.in.
package __AS3__.vec {
    [native(cls="VectorClass", instance="ObjectVectorObject", methods="auto")]
    public final class Vector {
        public function Vector() {}
    }
}
