// try, catch and finally, as plain ECMAScript: node prints the same.
var log = "";
function step(s) { log += s + " "; }

function f1() {
    try {
        step("try");
        throw new Error("boom");
    } catch (e) {
        step("catch:" + e.message);
    } finally {
        step("finally");
    }
    step("after");
}
f1();
trace(log);

log = "";
function f2() {
    try {
        step("try");
        return "from-try";
    } finally {
        step("finally");
    }
}
trace(f2(), log);

log = "";
function f3() {
    try {
        return "try";
    } finally {
        return "finally-wins";
    }
}
trace(f3());

function f4() {
    try {
        try {
            throw "inner";
        } finally {
            step("inner-finally");
        }
    } catch (e) {
        step("outer-catch:" + e);
        try {
            throw e + "-again";
        } catch (e2) {
            step("rethrown:" + e2);
        }
    }
}
log = "";
f4();
trace(log);

function thrower(v) { throw v; }
var values = "";
for (var i = 0; i < 5; i++) {
    try {
        if (i == 0) thrower(1);
        if (i == 1) thrower("s");
        if (i == 2) thrower(null);
        if (i == 3) thrower(new RangeError("r"));
        values += "none ";
    } catch (e) {
        values += (e === null ? "null" : typeof e) + " ";
    }
}
trace(values);

function loopWithFinally() {
    var s = "";
    for (var j = 0; j < 4; j++) {
        try {
            if (j == 1) continue;
            if (j == 3) break;
            s += "body" + j + " ";
        } finally {
            s += "fin" + j + " ";
        }
    }
    return s;
}
trace(loopWithFinally());

function catchVar() {
    var e = "outer";
    try { throw "inner"; } catch (e) { }
    return e;
}
trace(catchVar());

var depth = 0;
function recurse(n) {
    try {
        if (n == 0) throw new Error("bottom");
        return recurse(n - 1);
    } finally {
        depth++;
    }
}
try { recurse(5); } catch (e) { trace(e.message, depth, e instanceof Error, e); }
try { null.x; } catch (e) { trace(e instanceof TypeError); }
try { undefined(); } catch (e) { trace(e instanceof TypeError); }
