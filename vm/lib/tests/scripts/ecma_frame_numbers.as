// Number results that stay inside a running function and those that leave
// it: stored, passed, returned, thrown, captured, moved on the stack while
// the variable they came from changes. Plain ECMAScript: node prints the same.
var x = 1.25;
x = x + (x = 5.5);
trace(x);
var a = 0.1, b = 0.2;
var y = a * 3;
var z = y;
y = y + 1;
trace(y, z, a + b, (a * b) === (b * a), (a + b) == 0.30000000000000004);

// Values kept by objects and arrays while the local goes on changing.
var sums = [];
var sum = 0;
var holder = {};
for (var i = 0; i < 1000; i++) {
    sum = sum + 0.1;
    sums.push(sum);
    holder["k" + (i % 3)] = sum * 2;
}
trace(sums[0], sums[1], sums[9], sums[999], sum, holder.k0, holder.k1, holder.k2);
var o = {p: 1.5, q: 0.25};
o.p += 2.25;
o.q *= o.p;
o.p++;
trace(o.p, o.q);

// Arguments, results, closures and throws.
function half(v) { return v / 2; }
function first() { return arguments[0]; }
function keep(v) { return function() { return v; }; }
var c = 3.75;
var h = half(c * 3);
var f = first(c * 2);
var kept = keep(c + 0.5);
c = c * 100;
trace(h, f, kept(), c);
trace(half(c * 3), half(c * 5) + half(c * 7), first(c / 3, c / 9));
var counters = [];
for (var j = 0; j < 3; j++) {
    var step = j * 1.5 + 0.25;
    counters.push(function() { step = step + 0.5; return step; });
}
trace(counters[0](), counters[1](), counters[2](), counters[0]());
try {
    throw c / 7;
} catch (e) {
    trace(e, typeof e);
}

// Edges of the integer form: -0, NaN, infinities, int32 bounds.
var big = 2147483647;
var neg = -2147483648;
var mz = -0 * 1.5;
trace(big + 1, neg - 1, big * 2, 1 / mz, mz === 0, 0.5 + 0.5, 1 / (0.5 - 0.5));
var nan = 0 / 0;
trace(nan, nan == nan, isNaN(nan * 2), 1 / 0, -1 / 0, -nan);
var d = 1.5;
d++;
++d;
d--;
trace(d, -d, - -d, d - 3.5, 1 / (d - 2.5));

// Moves on the stack: dup, swap and compound assignments.
var m = 2.5, n = m * m;
var p = n = m * 3.5;
trace(m, n, p);
var arr = [1.5, 2.5];
arr[0] += arr[1] * 0.5;
arr[1] = arr[0] - arr[1];
trace(arr[0], arr[1], arr.length);
var text = "v" + (m * 1.1) + ":" + (n - 0.75);
trace(text, String(m / 3), (m * 0.4).toFixed(3));

// A number as a scope and as an enumerated value.
with (m * 2) {
    trace(toFixed(2));
}
var names = 0;
for (var k in {a: m * 2, b: n * 2}) names++;
trace(names);
