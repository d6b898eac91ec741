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
// Missing elements before, inside and after the stored ones.
var rv = [];
rv[5] = 1;
rv.length = 10;
rv.reverse();
trace(rv.indexOf(1), rv.length, 5 in rv);
var sh = [];
sh[3] = "d";
trace(sh.shift(), sh.length, sh.indexOf("d"));
var us = [];
us[3] = "d";
trace(us.unshift("a", "b"), us[0], us[1], us.indexOf("d"), 2 in us);
var pl = [];
pl.length = 3;
trace(pl.push(1), pl.indexOf(1), 0 in pl);
var pg = [1];
pg.length = 3;
trace(pg.pop(), pg.length, pg.pop(), pg.pop(), pg.length, pg.pop(), pg.length);
var holes = [1];
holes[2] = 3;
var tail = [];
tail[1] = 5;
var joined = holes.concat(tail);
trace(joined.length, 1 in joined, 3 in joined, joined[4], joined.join("-"));
var down = [];
down[8] = "i";
down[7] = "h";
down[2] = "c";
trace(down.length, down.join(""), down.indexOf("c"), down.lastIndexOf("h"));
var del = [1, 2, 3];
delete del[2];
trace(del.length, 2 in del, del.join(","));
delete del[0];
delete del[1];
trace(del.length, del.join(","));
var big = [];
big[4294967294] = "top";
trace(big.length, big[4294967294]);
var keyed = [];
keyed["7"] = 7;
keyed["07"] = 0;
trace(keyed.length, keyed[7], keyed["07"]);
// Random numbers with repeats, sorted by a comparison function and by their
// text.
var seed = 7;
function random(n) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return Math.floor(seed / 65536) % n;
}
var numbers = [];
for (var r = 0; r < 300; r++)
    numbers.push(random(200) - 100);
trace(numbers.slice().sort(function (x, y) { return x - y; }).join(" "));
trace(numbers.slice().sort().join(" "));
trace(numbers.slice().sort(function (x, y) { return y - x; }).slice(0, 20).join(" "));
