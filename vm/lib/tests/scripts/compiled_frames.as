// Method frames: stack traces through direct calls, natives and callbacks;
// recursion reaching the stack limit; errors unwinding through many frames;
// typed string locals appended in loops.
class Walker {
    public var depth:int = 0;
    public function down(n:int):int {
        if (n == 0)
            throw new Error("bottom");
        return down(n - 1) + 1;
    }
    public function forever(n:int):int {
        depth = n;
        return forever(n + 1) + 1;
    }
}

function viaCallback():void {
    [1].forEach(function (v:*, i:int, a:Array):void { new Walker().down(1); });
}
try {
    viaCallback();
} catch (e:Error) {
    trace(e.getStackTrace());
}
try {
    [3, 1, 2].sort(function (a:*, b:*):int { return new Walker().down(0); });
} catch (e:Error) {
    trace(e.getStackTrace());
}

// Thousands of frames, then the stack limit; afterwards traces list only
// the frames that run.
var w:Walker = new Walker();
try {
    w.forever(0);
} catch (e:Error) {
    trace("overflow", e.errorID, w.depth > 500);
}
try {
    w.down(3);
} catch (e:Error) {
    trace(e.getStackTrace());
}
// An error unwinding through two hundred frames, caught at the top, twice.
for (var round:int = 0; round < 2; round++) {
    try {
        w.down(200);
    } catch (e:Error) {
        trace("round", round, e.message);
    }
}
try {
    w.down(1);
} catch (e:Error) {
    trace(e.getStackTrace());
}

// A method that caught an error thrown from deeper calls, then recursed:
// the trace lists the frames that run, once each.
class Recoverer {
    public function run(n:int):String {
        try {
            new Walker().down(5);
        } catch (e:Error) {
        }
        return again(n);
    }
    public function again(n:int):String {
        return n == 0 ? new Error("again").getStackTrace() : again(n - 1);
    }
}
trace(new Recoverer().run(2));

// A wrong argument count or type raised on the way into a method: the
// caller's frames only.
function two(a:int, b:int):int { return a + b; }
function callsBadly(f:Function):void { f(1); }
try {
    callsBadly(two);
} catch (e:Error) {
    trace(e.errorID, e.getStackTrace());
}

class Builder {
    public function build(n:int):String {
        var t:String = "";
        var snapshot:String = null;
        for (var i:int = 0; i < n; ++i) {
            t += "ab";
            if (i == 2)
                snapshot = t;
            t = t + (i % 10);
        }
        return t + "/" + snapshot;
    }
}
var b:Builder = new Builder();
trace(b.build(6), b.build(0));

// Typed comparators, called by the sort without boxing: one throws from a
// deeper frame, and the trace lists it and the sort; one only computes,
// keeps no frame of its own and leaves none behind (the trace after it
// lists the running frames only).
function byDown(a:Number, b:Number):Number { return new Walker().down(0); }
function byDifference(a:Number, b:Number):Number { return a - b; }
try {
    [3, 1, 2].sort(byDown);
} catch (e:Error) {
    trace(e.getStackTrace());
}
trace([3, 1, 2, 0.5].sort(byDifference), [3, 1, 2, 0.5].sort(byDifference, Array.DESCENDING));
try {
    w.down(0);
} catch (e:Error) {
    trace(e.getStackTrace());
}
