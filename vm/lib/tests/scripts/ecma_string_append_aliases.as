// A local string that is appended to while a copy of it is taken inside the
// same expression: every copy keeps the value it had when it was taken.
// Plain ECMAScript: node runs this same program and must print the same.

// An assignment inside the left operand copies the local (a dup).
function viaDup() {
    var s = "a";
    var m = "";
    var seen = [];
    for (var i = 0; i < 4; i++) {
        s = (m = s) + "x";
        seen.push(m);
    }
    trace(s, m, seen.join(","));
}
viaDup();

// A plain assignment to another local, then appends.
function viaOtherLocal() {
    var s = "c";
    var copies = [];
    for (var i = 0; i < 4; i++) {
        var m = s;
        s += "y";
        s = s + i;
        copies.push(m);
    }
    trace(s, copies.join(","));
}
viaOtherLocal();

// Stored into an array element and an object property inside the operand.
function viaElementsAndProperties() {
    var s = "d";
    var list = [];
    var box = { v: null };
    for (var i = 0; i < 4; i++) {
        s = (list[i] = s) + "e";
        s = (box.v = s) + "f";
    }
    trace(s, list.join(","), box.v);
}
viaElementsAndProperties();

// Pushed into an array and passed to a function that keeps it.
var kept = [];
function keep(v) {
    kept.push(v);
    return v;
}
function viaArguments() {
    var s = "g";
    var list = [];
    for (var i = 0; i < 4; i++) {
        list.push(s);
        s += "h";
        s = keep(s) + "i";
        s = (keep(s), s) + "j";
    }
    trace(s, list.join(","), kept.join(","));
}
viaArguments();

// Captured by closures made inside the loop: one keeps the value passed to
// it, one reads the local itself.
function snapshot(v) {
    return function () { return v; };
}
function viaCapture() {
    var s = "k";
    var getters = [];
    var live = function () { return s; };
    var t = "o";
    for (var i = 0; i < 4; i++) {
        getters.push(snapshot(s));
        s = s + "l";
        t += live();
    }
    var got = [];
    for (var j = 0; j < getters.length; j++)
        got.push(getters[j]());
    trace(s, got.join(","), t);
}
viaCapture();

// A string held in a property, appended to through a local copy.
function viaProperty() {
    var o = { p: "m" };
    for (var i = 0; i < 3; i++) {
        var s = o.p;
        s = s + "n";
        s += i;
        o.p = s;
        s += "!";
    }
    trace(o.p, s);
}
viaProperty();
