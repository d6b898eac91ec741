// Appends to a function's local string: the local may grow its own string
// in place while nothing else holds it, and every string handed out keeps
// its value. Plain ECMAScript: node runs this same program and must print
// the same.
function aliases() {
    var t = "a";
    var kept = [];
    for (var i = 0; i < 12; i++) {
        t += "b";
        if (i % 4 == 1)
            kept.push(t);
        t = t + i;
    }
    var alias = t;
    t += "end";
    trace(t, alias, kept.join(","), t.length, alias.length);
}
aliases();

// The caller's string arrives in a parameter: appends leave it alone.
function parameter(s, n) {
    for (var i = 0; i < n; i++)
        s += i;
    return s;
}
var shared = "base";
var grown = parameter(shared, 5);
trace(shared, grown, parameter(grown, 3), grown);

// The right operand reads the local itself.
function selfAppend() {
    var t = "xy";
    for (var i = 0; i < 4; i++)
        t = t + t;
    var u = "q";
    for (var j = 0; j < 5; j++)
        u += u.charAt(u.length - 1) + j;
    trace(t.length, t.substr(0, 10), u);
}
selfAppend();

// Substrings share the buffer the local grows in.
function substringsStay() {
    var t = "0123456789";
    var parts = [];
    for (var i = 0; i < 6; i++) {
        t += "+";
        parts.push(t.substring(8));
        t += i;
    }
    trace(parts.join(" "), t);
}
substringsStay();

// Every kind of right operand, numbers in the same instruction, 16-bit text.
function mixedOperands() {
    var t = "";
    var o = { toString: function () { return "obj"; } };
    var values = [1, -2, 3.5, null, undefined, true, o, "s", 2147483647, -0, NaN, 1e21, -2147483648];
    for (var i = 0; i < values.length; i++)
        t += values[i];
    var n = 5;
    for (var m = 0; m < 3; m++)
        n += m;
    var w = "\u03b1";
    for (var k = 0; k < 3; k++)
        w += "z" + k;
    var v = "abc";
    v += "\u4e00";
    v += "d";
    var x = 1;
    x += "1";
    x += 2;
    trace(t, n, w, v, v.length, x);
}
mixedOperands();

// Each level of a recursion appends to its own local.
function recursive(prefix, depth) {
    var t = prefix;
    for (var i = 0; i < 3; i++)
        t += depth;
    if (depth > 0) {
        var inner = recursive(t, depth - 1);
        t += "|";
        return t + inner;
    }
    return t;
}
trace(recursive("r", 3));

// A right operand that throws leaves the local as it was.
function throwsInside() {
    var t = "start";
    var bad = { toString: function () { throw new Error("no text"); } };
    for (var i = 0; i < 3; i++) {
        try {
            t += "-";
            t += (i == 1 ? bad : i);
        } catch (e) {
            t += "caught";
        }
    }
    trace(t);
}
throwsInside();

// A local a closure captures.
function closures() {
    var t = "c";
    var get = function () { return t; };
    for (var i = 0; i < 3; i++)
        t += i;
    var before = get();
    t += "!";
    trace(before, get(), t);
}
closures();

// Strings held by an object and an array while the local goes on.
function heldElsewhere() {
    var t = "h";
    var box = { v: null };
    var list = [];
    for (var i = 0; i < 5; i++) {
        t += i;
        if (i == 2) {
            box.v = t;
            list[0] = t;
        }
        t += ".";
    }
    trace(t, box.v, list[0]);
}
heldElsewhere();
