// Global names looked up past the scopes of the running method: a name
// that a nearer scope holds is taken from that scope, before and after
// the global definition has been found (and kept) elsewhere; undefined
// names raise every time; a script runs once, on its first use.
var counter:int = 1;
var log:Array = [];
function readCounter():int { return counter; }
class Holder {
    public static var counter:int = 50;
    public static function read():int { return counter; }
    public var counter:int = 7;
    public function readOwn():int { return counter; }
}
function withScope(o:Object):* {
    with (o) { return counter; }
}
function activation():Function {
    var counter:int = 3;
    return function ():int { return counter; };
}
function caught():* {
    try { throw 11; } catch (counter:*) { return counter; }
    return -1;
}
// (Only a dynamic class's methods may name what nothing declares.)
dynamic class Probe {
    public function missing():* { return notDefinedAnywhere; }
    public function missingType():String { return typeof alsoNotDefined; }
    public function global():int { return counter; }
}
var probe:Probe = new Probe();
function attempt(label:String, f:Function):void {
    try {
        trace(label, f());
    } catch (e:Error) {
        trace(label, e.errorID, e is ReferenceError);
    }
}
for (var round:int = 0; round < 3; round++) {
    trace("round", round);
    attempt("global", readCounter);
    attempt("class static", Holder.read);
    attempt("instance", new Holder().readOwn);
    attempt("with holding it", function ():* { return withScope({counter: 99}); });
    attempt("with not holding it", function ():* { return withScope({other: 1}); });
    attempt("activation", activation());
    attempt("catch", caught);
    attempt("undefined", probe.missing);
    attempt("typeof undefined", probe.missingType);
    attempt("global from a method", probe.global);
    counter++;
}
