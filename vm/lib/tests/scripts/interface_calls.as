// Calls through values typed by an interface: implementations inherited,
// overridden and declared by subclasses, classes implementing two
// interfaces, typed arguments and results, and null and undefined
// receivers.
interface IArea {
    function area():Number;
    function scaled(k:int, label:String):String;
}
interface ICount {
    function count():int;
    function flag(b:Boolean):Boolean;
}
class Base implements IArea {
    protected var side:Number;
    function Base(s:Number) { side = s; }
    public function area():Number { return side * side; }
    public function scaled(k:int, label:String):String { return label + ":" + (area() * k); }
}
// Inherits both methods of IArea.
class Inherits extends Base {
    function Inherits() { super(3); }
}
// Overrides one of them.
class Overrides extends Base {
    function Overrides() { super(2); }
    override public function area():Number { return 0.5; }
}
// Implements two interfaces; its base implements neither.
class Plain {
    public var n:int = 7;
}
class Two extends Plain implements IArea, ICount {
    public function area():Number { return n + 0.25; }
    public function scaled(k:int, label:String):String { return label + "*" + k; }
    public function count():int { return n * 2; }
    public function flag(b:Boolean):Boolean { return !b; }
}
// A subclass of a class implementing ICount, which implements it again.
class TwoAgain extends Two implements ICount {
    override public function count():int { return -1; }
}

function areaOf(a:IArea):Number { return a.area(); }
function describe(a:IArea, k:int):String { return a.scaled(k, "s"); }
function counted(c:ICount):int { return c.count() + 1; }

var all:Array = [new Base(4), new Inherits(), new Overrides(), new Two(), new TwoAgain()];
for (var i:int = 0; i < all.length; ++i) {
    var a:IArea = all[i];
    trace(i, areaOf(a), describe(a, i + 1), a.area() * 2);
}
var c:ICount = new Two();
trace(counted(c), c.flag(true), c.flag(false));
c = new TwoAgain();
trace(counted(c), c.count());
// One call site meeting several classes in turn.
var total:Number = 0;
for (var r:int = 0; r < 100; ++r)
    total += areaOf(all[r % all.length]);
trace(total);
// A call whose result is discarded.
var t:Two = new Two();
var ic:ICount = t;
ic.count();
ic.flag(true);
// Null and undefined receivers.
var none:IArea = null;
try {
    none.area();
} catch (e:TypeError) {
    trace("null receiver", e.errorID);
}
try {
    trace(areaOf(null));
} catch (e:TypeError) {
    trace("null argument", e.errorID);
}
var nothing:IArea = undefined;
try {
    nothing.scaled(1, "x");
} catch (e:TypeError) {
    trace("undefined coerced to the interface", e.errorID);
}
var loose:* = undefined;
try {
    loose.area();
} catch (e:TypeError) {
    trace("undefined receiver", e.errorID);
}
// A value that does not implement the interface is refused where it is
// coerced to it, before any call.
try {
    var wrong:IArea = IArea(new Plain());
    trace(wrong.area());
} catch (e:TypeError) {
    trace("not an implementer", e.errorID);
}
