// Constructions of the script's own classes by name, which compiled code
// runs by calling the initializer directly: static initializers first,
// typed and untyped arguments, defaults and rest parameters, wrong argument
// counts through a class value, errors thrown by initializers (and their
// stack traces), base initializers with and without arguments, and a class
// whose instances are counted in a loop.
class Log {
    public static var lines:Array = [];
}
class Point {
    public static var made:int = init();
    private static function init():int { Log.lines.push("Point statics"); return 0; }
    public var x:Number, y:Number;
    public function Point(x:Number, y:int) { this.x = x; this.y = y; made++; }
    public function toString():String { return "(" + x + "," + y + ")"; }
}
class Labeled extends Point {
    public var label:String;
    public function Labeled(label:String, x:Number) { super(x, 2.9); this.label = label; }
    override public function toString():String { return label + super.toString(); }
}
class Defaults {
    public var a:int, b:String;
    public function Defaults(a:int = 4, b:String = "dflt") { this.a = a; this.b = b; }
}
class Rest {
    public var n:int;
    public function Rest(first:int, ...more) { n = first + more.length; }
}
class Thrower {
    public function Thrower(fail:Boolean) { if (fail) throw new ArgumentError("refused"); }
}
class FailingBase {
    public static var fail:Boolean = false;
    public var made:String = "no";
    public function FailingBase() { if (fail) throw new Error("base refused"); made = "base"; }
}
class Derived extends FailingBase {
    public function Derived() { super(); made += "+derived"; }
}
class Node {
    public var next:Node;
    public var value:uint;
    public function Node(v:uint, n:Node) { value = v; next = n; }
}

trace(Log.lines.length, Point.made);
var p:Point = new Point(1.5, 7);
trace(p, Point.made, Log.lines);
var i:int = -3;
var u:uint = 4000000000;
var b:Boolean = true;
trace(new Point(i, i), new Point(u, u), new Point(b, b));
trace(new Point(0.1 + 0.2, 1e10), new Point(NaN, 3.7));
var loose:* = "2.5";
trace(new Point(loose, loose), new Point(null, null));
trace(new Labeled("L", 8), Point.made);
var d:Defaults = new Defaults();
var d1:Defaults = new Defaults(9);
trace(d.a, d.b, d1.a, d1.b, new Defaults(1, null).b);
trace(new Rest(1).n, new Rest(1, 2, 3).n);
try {
    new Thrower(false);
    new Thrower(true);
} catch (e:ArgumentError) {
    trace("thrown", e.message);
    trace(e.getStackTrace());
}
// A base initializer without parameters, and one that throws.
trace(new Derived().made);
FailingBase.fail = true;
try {
    new Derived();
} catch (e:Error) {
    trace(e.message);
    trace(e.getStackTrace());
}
var list:Node = null;
for (var k:uint = 0; k < 1000; ++k)
    list = new Node(k, list);
var sum:uint = 0;
for (var n:Node = list; n; n = n.next)
    sum += n.value;
trace(sum, list.value, list.next.value);
// A class value read from a variable is constructed late-bound.
var cls:Class = Point;
trace(new cls(3, 4), Point.made);
try {
    new cls(1);
} catch (e:ArgumentError) {
    trace("too few", e.errorID);
}
cls = null;
try {
    new cls(1, 2);
} catch (e:TypeError) {
    trace("null class", e.errorID);
}
