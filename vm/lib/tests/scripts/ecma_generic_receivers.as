// The prototype functions of String and Array are generic: String's take
// any receiver as its text, Array's any object with a length, which is
// converted as a number (an object's valueOf, a string, a fraction). Plain
// ECMAScript: node runs this same program and must print the same lines.
// (public:: names the prototype function where Array has its own method.)
var S = String.prototype;
var pos = {valueOf: function () { return 1; }};
var receivers = [12345, true, 1.5e-7, NaN, [1, [2, 3]], {toString: function () { return "xyz"; }},
                 {valueOf: function () { return 42; }}, {toString: function () { return "ab1"; }, valueOf: function () { return 7; }},
                 /a.b/g, "plain"];
function text(v) {
    return v === null ? "null" : typeof v == "object" ? "[" + v.join() + "]" : String(v);
}
for (var i = 0; i < receivers.length; i++) {
    var r = receivers[i];
    trace(i, S.charAt.call(r, pos), S.charCodeAt.call(r, 1), S.indexOf.call(r, "1", pos), S.lastIndexOf.call(r, "1"),
          S.concat.call(r, 1, null), S.slice.call(r, 1, -1), S.substring.call(r, 3, pos), S.substr.call(r, -3, 2));
    trace(i, text(S.match.call(r, /[a-z0-9]/g)), S.replace.call(r, /[0-9]/, "#"), S.search.call(r, "b"),
          S.split.call(r, "").length, text(S.split.call(r, /[.,]/, 2)), S.toUpperCase.call(r), S.toLowerCase.call(r),
          S.toLocaleUpperCase.call(r), S.toLocaleLowerCase.call(r));
}
// The same functions copied onto an object, and called through apply.
var o = {toString: function () { return "hello"; }};
o.charAt = S.charAt; o.indexOf = S.indexOf; o.slice = S.slice; o.split = S.split;
o.toUpperCase = S.toUpperCase; o.replace = S.replace; o.match = S.match; o.substr = S.substr;
trace(o.charAt(1), o.indexOf("l"), o.slice(-3), o.split("l").join("|"), o.toUpperCase(), o.replace("l", "L"),
      o.match(/l+/)[0], o.substr(1, 3));
trace(S.charAt.apply(12345, [2]), S.split.apply(1.25, ["."]).join("|"),
      S.replace.call(1111, /1/g, function () { return "x"; }), S.indexOf.call(["a", "b"], ","));

// Array's functions on objects whose length is not a plain number.
function like(length) {
    return {length: length, 0: "a", 1: "b", 2: "c", 3: "d"};
}
var lengths = [{valueOf: function () { return 2; }}, {toString: function () { return "3"; }}, "2", 2.7, NaN, true,
               null, undefined, {valueOf: function () { return 2; }, toString: function () { return "3"; }}];
var A = Array.prototype;
for (var j = 0; j < lengths.length; j++) {
    var n = lengths[j];
    var seen = "";
    A.public::forEach.call(like(n), function (x) { seen += x; });
    trace(j, A.public::join.call(like(n)), A.public::slice.call(like(n)).join(), A.public::indexOf.call(like(n), "b"),
          A.public::lastIndexOf.call(like(n), "a"), A.public::map.call(like(n), function (x) { return x + x; }).join(), seen,
          A.public::filter.call(like(n), function (x) { return x != "b"; }).join(),
          A.public::some.call(like(n), function (x) { return x == "b"; }),
          A.public::every.call(like(n), function (x) { return x != "b"; }));
    var r1 = like(n), r2 = like(n), r3 = like(n), r4 = like(n), r5 = like(n), r6 = like(n), r7 = like(n);
    A.public::reverse.call(r1);
    var pushed = A.public::push.call(r2, "z");
    var popped = A.public::pop.call(r3);
    var shifted = A.public::shift.call(r4);
    var unshifted = A.public::unshift.call(r5, "z");
    var spliced = A.public::splice.call(r6, 0, 1);
    r7[0] = "z";
    A.public::sort.call(r7);
    trace(j, [r1[0], r1[1], r1[2], r1[3]].join(), pushed, r2.length, popped, r3.length, shifted, r4.length, r4[0],
          unshifted, r5.length, r5[0] + r5[1], spliced.join(), r6.length, r6[0], [r7[0], r7[1], r7[2]].join());
}
