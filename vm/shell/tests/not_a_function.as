// A call of a property that holds no function, named by the name alone in
// the error's message (not by the namespaces the call searched).
var o:Object = {};
try {
    o.foo();
} catch (e:TypeError) {
    trace(e.message);
}
o.missing();
