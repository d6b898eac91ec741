// RegExp exec, test, match, replace, search and split with flags, groups and
// lastIndex, on 8-bit and 16-bit subjects. Plain ECMAScript: node runs this
// same program and must print the same lines (see run_node.sh).
// A match array as text: its elements (U for undefined) and its index.
function show(m) {
    if (m === null)
        return "null";
    var out = "[";
    for (var i = 0; i < m.length; i++)
        out += (i ? "," : "") + (m[i] === undefined ? "U" : m[i]);
    return out + "]@" + m.index;
}
function list(a) {
    var out = "";
    for (var i = 0; i < a.length; i++)
        out += (i ? "|" : "") + (a[i] === undefined ? "U" : a[i]);
    return a.length + ":" + out;
}
var re = /(\d+)-(\d+)?/;
var subject = "ab 12- 34-56";
var m = re.exec(subject);
trace("exec", show(m), m.input === subject, re.lastIndex, show(re.exec("34-56")), show(/x/.exec("abc")));
var g = /a(b)?/g;
trace("global exec", show(g.exec("ab a ab")), g.lastIndex, show(g.exec("ab a ab")), g.lastIndex,
      show(g.exec("ab a ab")), g.lastIndex, show(g.exec("ab a ab")), g.lastIndex);
g.lastIndex = 100;
trace("lastIndex beyond", show(g.exec("ab")), g.lastIndex);
g.lastIndex = -3;
trace("lastIndex negative", show(g.exec("xab")), g.lastIndex);
var once = /a/g;
trace("once", show(once.exec("a")), show(once.exec("a")), once.lastIndex);
var t = /b/g;
trace("test", t.test("abc"), t.lastIndex, t.test("abc"), t.lastIndex, /B/i.test("abc"), /^b/.test("abc"));
trace("match", show("abc".match(/(b)(c)/)), show("abc".match(/x/)), list("a1b22c333".match(/\d+/g)),
      list("x1y".match(/\d/g)));
trace("flags", /a/gi.global, /a/gi.ignoreCase, /a/gi.multiline, /a/m.multiline, /a/.source, new RegExp("a+", "g").source,
      String(/ab+c/gi), String(new RegExp("x", "mig")));
trace("multiline", list("ab\nab\nxab".match(/^ab/gm)), list("ab\nab".match(/^ab/g)),
      /a.b/.test("a\nb"), /a.b/s.test("a\nb"), /a.b/s.dotAll === undefined || /a.b/s.dotAll);
trace("ignoreCase", list("aAbB\u00e9\u00c9".match(/[a\u00e9]/gi)), "\u0391\u03b1".replace(/\u03b1/gi, "x"));
trace("replace", "abc".replace(/b/, "[$&]"), "abc".replace(/(b)(c)/, "$2$1"), "abc".replace(/b/, "$`|$'"),
      "abc".replace(/b/, "$$"), "abc".replace(/b/, "$"), "abc".replace(/b/, "$x"), "abc".replace(/(a)(b)(c)/, "$10$4"),
      "abc".replace(/(a)|(z)/, "[$2]"), "aaa".replace(/a/, "b"), "aaa".replace(/a/g, "b"));
trace("replace empty", "abc".replace(/x*/g, "-"), "aab".replace(/b*/g, "-"), "abc".replace(/$/g, "!"), "".replace(/^/, "+"));
trace("replace function", "aXbX".replace(/X/g, function (m, i, s) { return "<" + m + i + s.length + ">"; }),
      "2+3=5".replace(/(\d)\+(\d)/, function (m, a, b, i, s) { return String(Number(a) + Number(b)) + "@" + i; }));
trace("search", "abc".search(/c/), "abc".search(/C/i), "abc".search(/x/), "aXbX".search(/X/g));
trace("split", list("a1b2c".split(/\d/)), list("a1b2c".split(/(\d)/)), list("a1b2c".split(/\d/, 2)),
      list("".split(/x/)), list("abc".split(new RegExp())), list("abc".split(new RegExp(), 2)), list("a,b,".split(/,/)),
      list("a1b".split(/(\d)(x)?/)), list("abc".split(/b/, 0)));
trace("split string", list("a,b,".split(",")), list("abc".split("")), list("abc".split("", 2)), list("".split(",")),
      list("a,b".split(",", 0)), list("abc".split()), list("aXbXc".split("X", 4294967295)), list("aXbXc".split("X", undefined)));
var pair = "\ud83d\ude00b\ud83d\ude00b";
var pb = /b/g;
trace("surrogates", show(/b/.exec("a\ud83d\ude00b")), pb.exec(pair).index, pb.lastIndex, pb.exec(pair).index, pb.lastIndex,
      "a\ud83d\ude00b".search(/b/), list(pair.split(/b/)).length, pair.replace(/b/g, "c") === "\ud83d\ude00c\ud83d\ude00c");
var lone = "x\udc00y\ud800z";
trace("unpaired", lone.search(/y/), lone.search(/z/), lone.replace(/y/, "Y") === "x\udc00Y\ud800z", show(/y.z/.exec("y\ud800z")).length,
      lone.split(/y/)[0] === "x\udc00", lone.match(/z/).index);
var latin = "caf\u00e9 cr\u00e8me br\u00fbl\u00e9e";
trace("latin1", latin.search(/cr/), latin.replace(/\u00e9/g, "e"),
      list(latin.split(/ /)), latin.match(/br/).index);
var calls = 0;
var viaExec = /o/g;
while (viaExec.exec("foo boo") !== null)
    calls++;
trace("loop", calls, viaExec.lastIndex);
