// The with statement.
var o:Object = {a: 1, b: 2};
with (o) {
    trace(a + b);
    a = 10;
}
trace(o.a);
function f(p:Object):int {
    with (p) {
        return a * 2;
    }
}
trace(f(o));
