// Closures and activations, as plain ECMAScript: node prints the same.
function makeCounter(start) {
    var n = start;
    return {
        next: function() { n++; return n; },
        reset: function() { n = start; return n; }
    };
}
var c1 = makeCounter(10);
var c2 = makeCounter(0);
c1.next();
c1.next();
c2.next();
trace(c1.next(), c2.next(), c1.reset(), c2.next());

function adder(a) {
    return function(b) {
        return function(c) { return a + b + c; };
    };
}
trace(adder(1)(2)(3), adder("a")("b")("c"));

// Loop variables are function-scoped: every closure sees the last value.
var fs = {};
for (var i = 0; i < 3; i++) fs[i] = function() { return i; };
trace(fs[0](), fs[1](), fs[2]());
// A closure per call captures that call's activation.
function capture(v) { return function() { return v; }; }
var gs = {};
for (var j = 0; j < 3; j++) gs[j] = capture(j);
trace(gs[0](), gs[1](), gs[2]());

var fact = function f(n) { return n <= 1 ? 1 : n * f(n - 1); };
trace(fact(10));

function outer() {
    var x = "outer-x";
    function inner() { return x + "/" + typeof hoisted; }
    var r = inner();
    var hoisted = 1;
    return r + " " + inner();
}
trace(outer());

function shared() {
    var total = 0;
    function add(v) { total += v; return total; }
    function get() { return total; }
    add(5);
    add(7);
    return get();
}
trace(shared());

var self = { name: "obj", get: function() { return this.name; } };
var detached = self.get;
trace(self.get(), detached.call({ name: "other" }));

var compose = function(f, g) { return function(x) { return f(g(x)); }; };
var inc = function(x) { return x + 1; };
var dbl = function(x) { return x * 2; };
trace(compose(inc, dbl)(5), compose(dbl, inc)(5));

function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
trace(fib(20));

var memo = {};
function slowSquare(n) {
    if (memo[n] !== undefined) return "cached " + memo[n];
    memo[n] = n * n;
    return "computed " + memo[n];
}
trace(slowSquare(4), slowSquare(4), slowSquare(5));

(function(x) { trace("immediately", x); })(42);
