// The Array methods on dense arrays, where ActionScript and ECMAScript agree
// (node prints the expected output).
var a = [1, 2, 3];
trace(a.length, a.push(4, 5), a.length, a);
trace(a.pop(), a.pop(), a.length, a);
trace(a.unshift(-1, 0), a);
trace(a.shift(), a);
trace([].pop(), [].shift(), [].push(), [].unshift());
trace([1, null, undefined, 2].join(), [1, 2].join(null), [1, 2].join(undefined), [1, 2].join(""), [].join());
trace([[1, 2], [3]].toString(), String([1, [2, [3, [4]]]]));
trace([1, 2, 3, 4, 5].slice(-2), [1, 2, 3, 4, 5].slice(1, -1), [1, 2, 3].slice(), [1, 2, 3].slice(NaN));
trace([1, 2, 3].slice("1", "3"), [1, 2, 3].slice(5), [1, 2, 3].slice(2, 1), [1, 2, 3].slice(-10, 10));
trace([1, 2, 3].slice(1.9), [1, 2, 3].slice(-1.5));
var s = [1, 2, 3, 4];
trace(s.splice(1), s);
s = [1, 2, 3, 4, 5];
trace(s.splice(1, 2, "a", "b", "c"), s);
s = [1, 2, 3, 4, 5];
trace(s.splice(-2, 1), s);
s = [1, 2, 3];
trace(s.splice(1, 0, "x"), s);
s = [1, 2, 3];
trace(s.splice(0, -5), s);
s = [1, 2, 3];
trace(s.splice(1, 10), s);
s = [1, 2, 3];
trace(s.splice(NaN, 1), s);
trace([1, 2].concat([3, [4, 5]], 6, [], [[7]]), [].concat(1), [1].concat());
trace([1, 2, 3].reverse(), [].reverse(), [1].reverse(), ["a", "b"].reverse());
trace([1, 2, 3, 2, 1].indexOf(2), [1, 2, 3].indexOf(3, -1), [1, 2, 3].indexOf(1, 1), [NaN].indexOf(NaN));
trace([1, 2, 3].indexOf(1, -5), [1, 2, 3].indexOf(3, 10), ["1"].indexOf(1), [undefined].indexOf(null));
trace([1, 2, 3, 2, 1].lastIndexOf(2), [1, 2, 3, 2, 1].lastIndexOf(2, 2), [1, 2, 3].lastIndexOf(3, -1));
trace([1, 2, 3].lastIndexOf(4), [1, 2, 3].lastIndexOf(1, 100));
var calls = [];
trace([1, 2, 3].every(function (x, i, o) { calls.push(x + ":" + i + ":" + o.length); return x < 3; }), calls);
calls = [];
trace([1, 2, 3].some(function (x, i, o) { calls.push(x); return x == 2; }), calls);
trace([].every(function (x) { return false; }), [].some(function (x) { return true; }));
var sum = 0;
trace([1, 2, 3].forEach(function (x) { sum += x; }), sum);
trace([1, 2, 3, 4].filter(function (x) { return x % 2 == 0; }));
trace([1, 2, 3].map(function (x, i) { return x * 10 + i; }));
var self = {k: 5};
trace([1, 2].map(function (x) { return x + this.k; }, self));
// Sorting by the string conversion; undefined elements go last.
trace([3, 1, 2].sort(), [10, 9, 1, 100].sort(), ["b", "C", "a", "B"].sort());
trace([3, undefined, 1, undefined, 2].sort(), [true, false, null, "n"].sort());
trace(["é", "e", "z", "E"].sort(), ["b", "ab", "a", ""].sort());
trace([5, 1, 4, 2, 3].sort(function (x, y) { return x - y; }));
trace([5, 1, 4, 2, 3].sort(function (x, y) { return y - x; }));
trace([0.5, 0.25, 0.75].sort(function (x, y) { return x - y; }));
var pairs = [[2, "b"], [1, "z"], [2, "a"], [0, "q"]];
pairs.sort(function (x, y) { return x[0] - y[0] || (x[1] < y[1] ? -1 : 1); });
trace(pairs.join(";"));
var words = ["pear", "fig", "banana", "kiwi"];
trace(words.sort(function (x, y) { return x.length - y.length || (x < y ? -1 : 1); }));
// length: growing adds missing elements, shrinking drops them.
var g = [1, 2, 3];
g.length = 5;
trace(g.length, g, 4 in g);
g.length = 1;
trace(g.length, g, 1 in g);
g[4] = "x";
trace(g.length, g);
// Array called and constructed.
trace(new Array(3).length, new Array(1, 2).length, new Array("3").length, new Array("3")[0]);
trace(Array(2).length, Array(1, 2, 3).join("+"), new Array().length, new Array(0).length);
// Generic methods applied to other objects (the prototype functions are
// public; the class's own methods would bind to Array.prototype).
var o = {length: 3, 0: "a", 1: "b", 2: "c"};
trace(Array.prototype.public::join.call(o, "-"), Array.prototype.public::slice.call(o, 1));
trace(Array.prototype.public::indexOf.call(o, "c"), Array.prototype.public::reverse.call(o)[0]);
var p = {};
trace(Array.prototype.public::push.call(p, "x", "y"), p.length, p[1]);
trace(Array.prototype.public::pop.call(p), p.length, p[1]);
var q = {length: 2, 0: "a", 1: "b"};
trace(Array.prototype.public::unshift.call(q, "z"), q.length, q[0], q[1], q[2]);
trace(Array.prototype.public::shift.call(q), q.length, q[0], q[1], q[2]);
