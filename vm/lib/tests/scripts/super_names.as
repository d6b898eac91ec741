// Reads, writes and calls through `super` see only what the base class
// defines: a name it does not define raises, even when the receiver is
// dynamic and holds a property of that name.
dynamic class Base {
    public var v:String = "bv";
    public function m():String { return "bm"; }
    public function get g():String { return "bg"; }
    public function set w(x:String):void { v = x; }
}
dynamic class Derived extends Base {
    public function readBound():String { return super.v + " " + super.m() + " " + super.g; }
    public function writeBound():void { super.v = "set"; super.w = "via setter"; }
    public function readMissing():* { return super.missing; }
    public function writeMissing():void { super.missing = 1; }
    public function callMissing():* { return super.missing(); }
}
function attempt(label:String, f:Function):void {
    try {
        trace(label, f());
    } catch (e:Error) {
        trace(label, e.errorID, e is ReferenceError, e is TypeError);
    }
}
var d:Derived = new Derived();
d.missing = function ():String { return "dynamic"; };
for (var round:int = 0; round < 2; round++) {
    attempt("read bound", d.readBound);
    attempt("write bound", function ():String { d.writeBound(); return d.v; });
    attempt("read missing", d.readMissing);
    attempt("write missing", function ():* { d.writeMissing(); return "stored"; });
    attempt("call missing", d.callMissing);
    trace(typeof d.missing, d.missing());
}
