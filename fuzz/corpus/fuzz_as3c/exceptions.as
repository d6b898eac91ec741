// try/catch/finally: typed catches, exits through finally, rethrow.
function test(n:int):String {
    var log:String = "";
    try {
        log += "t";
        if (n == 1) throw new Error("e1");
        if (n == 2) throw new TypeError("e2");
        if (n == 3) return log + "r";
        log += "n";
    } catch (e:TypeError) {
        log += "T:" + e.message;
    } catch (e:Error) {
        log += "E:" + e.message;
    } finally {
        log += "f";
    }
    return log;
}
trace(test(0), test(1), test(2), test(3));
function loops():String {
    var s:String = "";
    for (var i:int = 0; i < 4; i++) {
        try {
            if (i == 1) continue;
            if (i == 3) break;
            s += i;
        } finally {
            s += "f";
        }
    }
    return s;
}
trace(loops());
function nested():String {
    var s:String = "";
    try {
        try {
            throw "x";
        } finally {
            s += "a";
        }
    } catch (e:*) {
        s += "b" + e;
    }
    return s;
}
trace(nested());
function rethrow():String {
    try {
        try { throw new Error("inner"); }
        catch (e:Error) { throw new Error("outer:" + e.message); }
    } catch (e2:Error) { return e2.message; }
    return "none";
}
trace(rethrow());
var caught:Boolean = false;
try { null.foo(); } catch (e:TypeError) { caught = true; }
trace(caught);
function retFin():int { try { return 1; } finally { trace("cleanup"); } return 0; }
trace(retFin());
function closureInCatch():Function {
    try { throw "boom"; } catch (err:String) { return function():String { return err; }; }
    return null;
}
trace(closureInCatch()());
