// Text followed by integers: the digits are appended behind the text's
// characters, and every string built on one buffer keeps its own value.
// Plain ECMAScript: node runs this same program and must print the same.
var base = "k";
var a = base + 1;
var b = base + 23;
trace(base, a, b, a + -7, "" + 0, "" + 12, "x" + -2147483648, "y" + 4294967295);
// A chain of appends on one buffer, with branches taken from its middle.
var t = "p";
var u = t + 12;
var w = u + 3;
var z = u + 4;
var v = w + 56 + 7;
trace(t, u, w, z, v, u.length, v.length);
// 16-bit text gets 8-bit digits.
var wide = "\u03b1" + 10;
var wide2 = wide + 20;
trace(wide, wide2, wide.length, wide2.charCodeAt(0), wide2.charCodeAt(4));
// Integers beyond 32 bits that are still integral.
var big = 4294967296 * 3;
trace("big" + big, "neg" + -big, "sum" + (2147483647 + 1));
// A loop like the string-building kernel.
var s = "";
for (var i = 0; i < 25; i++) {
    s += "ab";
    s = s + (i % 10);
}
trace(s, s.length);
