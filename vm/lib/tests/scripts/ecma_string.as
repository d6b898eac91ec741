// String methods on 8-bit (Latin-1) and 16-bit strings, with surrogate
// pairs and unpaired surrogates. Plain ECMAScript: node runs this same
// program and must print the same lines (see run_node.sh).
var latin = "caf\u00e9 cr\u00e8me";
var wide = "\u03b1\u03b2\u03b3 \u20ac\u0141";
var pair = "a\ud83d\ude00b\ud83d\ude00";
var lone = "x\udc00y\ud800";
// The code units of s in hexadecimal.
function codes(s) {
    var digits = "0123456789abcdef";
    var out = "";
    for (var i = 0; i < s.length; i++) {
        var c = s.charCodeAt(i);
        var hex = "";
        do {
            hex = digits.charAt(c % 16) + hex;
            c = (c - c % 16) / 16;
        } while (c > 0);
        out += (i ? " " : "") + hex;
    }
    return out;
}
trace("length", latin.length, wide.length, pair.length, lone.length);
trace("indexOf", latin.indexOf("\u00e9"), wide.indexOf("\u20ac"), pair.indexOf("\ude00"), pair.indexOf("b"),
      pair.indexOf("\ud83d\ude00", 2), lone.indexOf("\ud800"), latin.indexOf(""), latin.indexOf("", 99));
trace("indexOf starts", "abc".indexOf("c", -5), "abc".indexOf("a", 0.9), "abc".indexOf("c", NaN), "abc".indexOf("c", 3),
      "abcabc".indexOf("b", 2), "abc".indexOf("", 2), "abc".indexOf("", 5), "abc".indexOf());
trace("lastIndexOf", "abc".lastIndexOf("a", -0.5), "abcabc".lastIndexOf("b"), "abcabc".lastIndexOf("b", 3),
      "abcabc".lastIndexOf("b", NaN), "abc".lastIndexOf("", 1), "abc".lastIndexOf("abcd"), pair.lastIndexOf("\ud83d"),
      wide.lastIndexOf("\u03b2", 100), "xundefinedx".lastIndexOf());
trace("charAt", "abc".charAt(3) === "", "abc".charAt(-0.5), "abc".charAt(1.9), "abc".charAt(NaN), pair.charAt(1) === "\ud83d",
      wide.charAt(5) === "\u0141", "abc".charAt() === "a");
trace("charCodeAt", "abc".charCodeAt(-1), "abc".charCodeAt(3), latin.charCodeAt(3), wide.charCodeAt(4), pair.charCodeAt(2),
      lone.charCodeAt(3), "abc".charCodeAt(NaN), "abc".charCodeAt(2.99));
trace("slice", "abcdef".slice(4, 1) === "", "abcdef".slice(-2), "abcdef".slice(-20, 2), "abcdef".slice(2, -1),
      "abcdef".slice(NaN, 3), "abcdef".slice(1.7, 4.2), codes(pair.slice(1, 2)), codes(wide.slice(-2)));
trace("substring", "abcdef".substring(4, 1), "abcdef".substring(-3, 2), "abcdef".substring(NaN, 2),
      "abcdef".substring(3), "abcdef".substring(2, 99), codes(lone.substring(1, 4)), latin.substring(3, 6));
trace("substr", "abcdef".substr(-2), "abcdef".substr(1, 3), "abcdef".substr(-3, 2), "abcdef".substr(2),
      "abcdef".substr(NaN, 2), "abcdef".substr(10) === "", codes(pair.substr(1, 2)));
trace("case", latin.toUpperCase(), wide.toUpperCase(), "\u00ff".toUpperCase() === "\u0178", "\u00c0\u00de".toLowerCase(),
      "ABC".toLowerCase(), "\u0391\u0392".toLowerCase(), codes(lone.toUpperCase()), codes("\u0101".toUpperCase()));
trace("locale", "ABC".toLocaleLowerCase(), "abc".toLocaleUpperCase());
trace("starts", "abc".startsWith("ab"), "abc".startsWith("b"), "abc".startsWith(""), "ab".startsWith("abc"),
      "abc".endsWith("bc"), "abc".endsWith(""), "abc".endsWith("abcd"), pair.endsWith("\ud83d\ude00"));
trace("replace", "ab".replace("b", function (m, i, s) { return "<" + m + "," + i + "," + s + ">"; }),
      "aXbX".replace("X", "-"), "abc".replace("z", "-"), "a.c".replace(".", "!"), latin.replace("\u00e9", "e"),
      codes(pair.replace("\ud83d\ude00", "\u00e9")));
trace("search string", "a.c".search("."), "abc".search("c"), "abc".search("z"), latin.search("\u00e8"));
trace("fromCharCode", String.fromCharCode(72, 105), String.fromCharCode() === "", String.fromCharCode(0xe9, 0x20ac) === "\u00e9\u20ac",
      String.fromCharCode(0xd83d, 0xde00) === "\ud83d\ude00", String.fromCharCode(65.7));
trace("convert", String(null), String(undefined), String(12), String(true), String(1.5), String(), "a" + 1, String("x"));
trace("equality", "caf\u00e9" == "caf" + String.fromCharCode(0xe9), pair == "a" + "\ud83d\ude00" + "b\ud83d\ude00", "a" < "b", "\u00e9" > "z");
var proto = String.prototype;
function parts(a) {
    var out = "";
    for (var i = 0; i < a.length; i++)
        out += (i ? "|" : "") + a[i];
    return a.length + ":" + out;
}
trace("split", parts("a,b,".split(",")), parts("abc".split("")), parts("abc".split("", 2)), parts("".split(",")),
      parts("a,b".split(",", 0)), parts("abc".split()), parts("aXbXc".split("X", 2)), parts("aXbXc".split("X", undefined)),
      parts(pair.split("\ud83d\ude00")), parts(latin.split(" ")), parts(wide.split("")));
trace("concat", "a".concat(null, 1, undefined, true), "".concat(), latin.concat(wide) === latin + wide, proto.concat.call(1, 2));
trace("prototype", proto.toUpperCase.call(12), proto.indexOf.call(12345, 3), proto.charAt.call(true, 1),
      proto.toString.call("s"), proto.valueOf.call("v"));
var keys = "";
for (var k in proto)
    keys += k;
trace("enumerable", keys === "");
