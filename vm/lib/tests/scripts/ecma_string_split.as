// String.split with a string separator, and indexOf with one-unit and
// longer needles: pieces at the ends, runs of separators, the limit, 8-bit
// and 16-bit subjects and separators, pieces of a piece, and results long
// enough to be built in several batches. Plain ECMAScript: node runs this
// same program and must print the same lines (see run_node.sh).
function codes(s) {
    var out = "";
    for (var i = 0; i < s.length; i++)
        out += (i ? " " : "") + s.charCodeAt(i).toString(16);
    return out;
}
function parts(a) {
    var out = "";
    for (var i = 0; i < a.length; i++)
        out += (i ? "|" : "") + (a[i] === "" ? "()" : a[i]);
    return a.length + ":" + out;
}
function wideParts(a) {
    var out = "";
    for (var i = 0; i < a.length; i++)
        out += (i ? "|" : "") + codes(a[i]);
    return a.length + ":" + out;
}
var subjects = [",", ",,", "a", "a,", ",a", ",a,", "a,,b", "a,b,c", ",,a,,b,,", "abc"];
for (var s = 0; s < subjects.length; s++)
    trace("split", JSON.stringify(subjects[s]), parts(subjects[s].split(",")), parts(subjects[s].split(",,")),
          parts(subjects[s].split("a,")), parts(subjects[s].split(subjects[s])), parts(subjects[s].split("x")));
var limits = [0, 1, 2, 3, 4, 5, -1, 2.7, NaN, 4294967297, "2", undefined];
for (var l = 0; l < limits.length; l++)
    trace("limit", String(limits[l]), parts("a,b,,c,".split(",", limits[l])), parts("abc".split("", limits[l])),
          parts("aXYbXYc".split("XY", limits[l])));
trace("overlap", parts("aaa".split("aa")), parts("aaaa".split("aa")), parts("abab".split("aba")),
      parts("ab".split("abc")), parts("xabcabcx".split("abc")), parts("aXaXa".split("aXa")));
var wide = "\u03b1,\u03b2\u20ac,,\u0141\u03b1";
var latin = "caf\u00e9\u00e9cr\u00e8me\u00e9";
trace("wide", wideParts(wide.split(",")), wideParts(wide.split("\u20ac,")), wideParts(wide.split("\u03b1")),
      wideParts(wide.split("")), wideParts(latin.split("\u00e9")), wideParts(latin.split("\u20ac")),
      wideParts(latin.split("\u00e9\u00e9")), wideParts("a\ud83d\ude00b\ud83d\ude00".split("\ude00")));
var line = "id7,name49,city7,note about item 7 in stock";
var field = line.substring(4, 30);
trace("pieces", parts(field.split(",")), parts(field.split(" ")), parts(line.split(",")[3].split(" ")),
      parts(line.substring(3).split(",", 2)));
var many = [];
for (var i = 0; i < 150; i++)
    many.push(i % 7 == 0 ? "" : "p" + i);
var joined = many.join(";");
var back = joined.split(";");
var same = back.length == many.length;
for (var i = 0; i < many.length; i++)
    same = same && back[i] === many[i];
trace("many", back.length, same, back[31], back[32], back[63], back[64], back[149], joined.split(";", 100).length,
      joined.split(";", 64)[63], (joined + ";").split(";").length);
trace("indexOf", "a,b".indexOf(","), "a,b".indexOf(",", 2), "a,b,".indexOf(",", 2), "a,b,".indexOf(",", 4),
      "abc".indexOf("c", 2), "abc".indexOf("a", 1), "\u00e9x\u00e9".indexOf("\u00e9", 1), "ab".indexOf("b", -3),
      "aab".indexOf("ab"), "abab".indexOf("ba", 2), "abc".indexOf("abcd"), wide.indexOf(","), wide.indexOf(",", 5),
      latin.indexOf("\u00e9", 5), line.indexOf("item"), field.indexOf(","), field.indexOf("y", 20));
