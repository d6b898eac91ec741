// The namespace of the builtin classes' early-bound methods: typed code binds
// to them through the class's method table; untyped calls by public name
// find the prototype functions, which forward to them.
package {
    public namespace AS3 = "http://tuvo.dev/AS3/builtin";
}
