// The namespace of the builtin classes' early-bound methods: typed code binds
// to them through the class's method table; untyped calls by public name
// find the prototype functions, which forward to them. as3c opens it in
// every unit.
package {
    public namespace AS3 = "urn:tuvo:builtin-as3";
}
