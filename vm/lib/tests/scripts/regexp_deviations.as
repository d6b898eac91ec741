// RegExp behaviour where the VM differs from ECMAScript on purpose (kept for
// content written against it); each line says what node would do instead.
function show(m) {
    if (m === null)
        return "null";
    var out = "[";
    for (var i = 0; i < m.length; i++)
        out += (i ? "," : "") + (m[i] === undefined ? "U" : m[i]);
    return out + "]@" + m.index;
}
function list(a) {
    if (a === null)
        return "null";
    var out = "";
    for (var i = 0; i < a.length; i++)
        out += (i ? "|" : "") + (a[i] === undefined ? "U" : a[i]);
    return a.length + ":" + out;
}
// Without a flags argument, letters after a second unescaped "/" of the
// source are flags; the slashes stay in the pattern (node: a plain pattern).
var slashed = new RegExp("a/b/g");
trace(slashed.global, slashed.source, slashed.test("xa/b/g"), new RegExp("a/b/g", "").global, new RegExp("a\\/b/g").global);
// Named groups are read from the (?P<name>) form (node: a syntax error); an
// unset named group is the empty string, an unset numbered group undefined;
// the (?<name>) form is numbered only (node: a groups object).
var named = /(?P<year>\d+)-(?P<tag>[a-z]+)?/.exec("on 2024-");
trace(named.year, named.tag === "", named[2] === undefined, named.index, /(?<n>x)/.exec("x").n === undefined);
// Patterns with 49 or more groups match, named groups beyond 48 too.
var many = "";
for (var i = 0; i < 52; i++)
    many += "(x)?";
var big = new RegExp(many + "(?P<last>y)");
var bm = big.exec("y");
trace(bm !== null, bm.length, bm.last, bm[53]);
// A global match stops at an empty match (node: keeps going, collecting the
// empty strings); with nothing found it is an empty array (node: null).
trace(list("abc".match(/x*/g)), list("aaa".match(/a*/g)), list("baaa".match(/a*/g)), list("abc".match(/z/g)));
// lastIndex after a global match: 0, or 1 when it was 0 before (node: 0).
var li = /a/g;
"aa".match(li);
var first = li.lastIndex;
li.lastIndex = 5;
"aa".match(li);
trace(first, li.lastIndex);
// An empty match ends a split unless the pattern is empty (node: splits
// between characters).
trace(list("abc".split(/x*/)), list("abc".split(new RegExp())));
// The replacer gets the empty string for an unset group (node: undefined)
// and is not called again for an empty match at the very end (node: it is).
var seen = "";
"ab".replace(/(a)|(z)/, function (m, a, z, i, s) { seen = "[" + a + "," + z + "]"; return m; });
var calls = 0;
var text = "aab".replace(/b*/g, function (m) { calls++; return "-"; });
trace(seen, calls, text, "aab".replace(/b*/g, "-"));
// "$<name>" is not read in replacement texts (node: the named group).
trace("ab".replace(/(?<x>b)/, "[$<x>]"));
// Patterns match by code point: "." takes a whole surrogate pair and an
// empty match steps over one (node: code units), \w and \d know Unicode
// letters and digits (node: ASCII only).
var smile = "\ud83d\ude00";
trace(/./.exec(smile)[0].length, (smile + smile).replace(/(?:)/g, "-").length, /\w+/.exec("caf\u00e9")[0].length,
      /^\d$/.test("\u0663"));
// lastIndex between the units of a pair starts the match at the pair
// (node: at the low unit).
var at = new RegExp(smile + "|b", "g");
at.lastIndex = 1;
trace(at.exec(smile + "b").index, at.lastIndex);
// A pattern that does not compile makes a RegExp that never matches (node:
// SyntaxError at construction).
var broken = new RegExp("(");
trace(broken.test("("), "a(b".search(broken), "a(b".replace(broken, "x"), list("a(b".split(broken)), show(broken.exec("(")));
// A runaway match raises an Error (node: runs for minutes).
try {
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab".search(/(a|aa)+$/);
    trace("no error");
} catch (e) {
    trace(e is Error, e.message);
}
// Flags s and x, the dotall and extended getters, and the fixed flag order
// of toString (node: dotAll, no x flag).
var flagged = new RegExp("a b", "xsmig");
trace(flagged.dotall, flagged.extended, String(flagged), flagged.test("AB"), /a.b/s.dotall);
// Constructing from a RegExp with flags raises TypeError 1100 (node: a new
// RegExp with those flags); calling RegExp with one returns it (node too);
// constructing copies it with lastIndex 0.
var orig = /q/g;
orig.lastIndex = 3;
var copy = new RegExp(orig);
trace(RegExp(orig) === orig, copy === orig, copy.global, copy.lastIndex, copy.source);
try {
    new RegExp(orig, "i");
} catch (e) {
    trace(e is TypeError, e.errorID);
}
// A RegExp can be called: it runs exec (node: TypeError); exec of null
// searches "null".
var callable = /b+/;
trace(show(callable("abbc")), show(/null/.exec(null)));
// The prototype functions need a RegExp receiver: TypeError 1034.
try {
    RegExp.prototype.toString.call({});
} catch (e) {
    trace(e is TypeError, e.errorID);
}
// The prototype is the RegExp (?:); a RegExp of no arguments has the empty
// source and prints as // (node: (?:) for both).
trace(String(RegExp.prototype), RegExp.length, new RegExp().source === "", String(new RegExp()));
