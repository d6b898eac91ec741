// String behaviour where the VM differs from ECMAScript on purpose; each
// line says what node would print instead.
var proto = String.prototype;
// Calling String makes a string value, never a wrapper (node: object).
trace(typeof new String("a"), new String("a") === "a", String.length);
// A string pattern's replacement text is taken literally (node: a$&bX is aXbX).
trace("aXbX".replace("X", "$&"), "ab".replace("b", "$'"));
// fromCharCode: values from 65536 up make a surrogate pair (node: one unit
// from the low 16 bits); negative values keep their low 8 bits (node: 0xFFFF).
trace(String.fromCharCode(0x1F600).length, String.fromCharCode(0x1F600) === "\ud83d\ude00",
      String.fromCharCode(-1).charCodeAt(0), String.fromCharCode(0x10FFFF + 1).length);
// substr with a negative length counts the end from the end of the string
// (node: the empty string).
trace("abcdef".substr(1, -3), "abcdef".substr(-4, -1));
// localeCompare compares code units and answers their difference (node:
// -1, 0 or 1 by the locale's collation).
trace("a".localeCompare("c"), "b".localeCompare("a"), "ab".localeCompare("abc"), "abc".localeCompare("ab"),
      "x".localeCompare("x"), "".localeCompare(undefined), "x".localeCompare(null));
// startsWith and endsWith answer false for null (node: the text "null").
trace("null".startsWith(null), "null".endsWith(null));
// Case mapping is per code unit with simple mappings: no special casing, no
// supplementary characters (node: SS, i with a combining dot, U+10400).
trace("\u00df".toUpperCase() === "\u00df", "\u0130".toLowerCase().length,
      "\ud801\udc28".toUpperCase() === "\ud801\udc28", "\u00b5".toUpperCase() === "\u00b5");
// toLowerCase and toLocaleLowerCase are one function (node: two).
trace(proto.toLowerCase === proto.toLocaleLowerCase, proto.toUpperCase === proto.toLocaleUpperCase);
// The prototype functions convert any receiver to text (node too, except
// for null and undefined, which Function's call turns into the global object
// here).
trace(proto.slice.call(12345, 1, -1), proto.charAt.call(false, 4));
// The prototype's own toString and valueOf answer the empty string; on
// other values they raise TypeError 1004.
trace(proto.toString() === "", proto.valueOf() === "");
try {
    proto.toString.call(5);
} catch (e) {
    trace(e is TypeError, e.errorID);
}
try {
    proto.valueOf.call({});
} catch (e) {
    trace(e is TypeError, e.errorID);
}
// split with a null limit has no limit (node: ToUint32(null) is 0, an empty
// array).
trace(("aXbXc".split("X", null)).length);
// match and search make a pattern of the text of any other value,
// undefined too (node: undefined is the empty pattern).
trace("abc".search(), "xundefined".search(), "abc".match() === null);
