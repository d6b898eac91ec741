// Classes with inheritance, interfaces, getters and setters, statics,
// namespaces, for-in and for-each.
interface IShape {
    function area():Number;
    function get label():String;
}
interface INamed {
    function get name():String;
}
class Shape implements IShape, INamed {
    public static var made:int = 0;
    protected var _name:String;
    function Shape(n:String) { _name = n; made++; }
    public function area():Number { return 0; }
    public function get label():String { return _name + " of area " + area(); }
    public function get name():String { return _name; }
    public function set name(v:String):void { _name = v ? v : "unnamed"; }
    public function toString():String { return "[" + label + "]"; }
}
class Rect extends Shape {
    private var w:Number, h:Number;
    function Rect(w:Number, h:Number) { super("rect"); this.w = w; this.h = h; }
    override public function area():Number { return w * h; }
}
class Square extends Rect {
    function Square(s:Number) { super(s, s); _name = "square"; }
    override public function get label():String { return "square! " + super.label; }
}
var r:Rect = new Rect(2, 3);
var s:Square = new Square(4);
trace(r.area(), r.label, s.area(), s.label, Shape.made);
trace(s is Square, s is Rect, s is IShape, s is INamed, r is Square, s instanceof Shape);
trace(s as Rect != null, r as Square, String(s));
var shapes:IShape = s;
trace(shapes.area(), shapes.label);
r.name = "";
trace(r.name);
r.name = "box";
trace(r.name, r);

// Static members and constants, class-level code.
class Counter {
    public static const STEP:int = 5;
    private static var total:int = 100;
    public static function bump():int { total += STEP; return total; }
}
Counter.bump();
trace(Counter.bump(), Counter.STEP);

// A getter without a setter is read-only.
class ReadOnly {
    public function get value():int { return 7; }
}
var ro:* = new ReadOnly();
try {
    ro.value = 8;
} catch (e) {
    trace("read-only:", e.errorID);
}
trace(ro.value);

// Namespaces on members.
namespace english = "urn:english";
namespace french = "urn:french";
class Greeter {
    english function hello():String { return "hello"; }
    french function hello():String { return "bonjour"; }
    public function both():String { return english::hello() + " / " + french::hello(); }
}
var g:Greeter = new Greeter();
trace(g.english::hello(), g.french::hello(), g.both());
var chosen:Namespace = french;
trace(g.chosen::hello(), chosen.uri);

// Dynamic classes, for-in and for-each (in the order of the object's
// property table, which follows the names and the order they came in).
dynamic class Bag {
    public var fixed:int = 1;
}
var bag:Bag = new Bag();
bag.b = "B";
bag.a = "A";
bag[2] = "two";
bag[1] = "one";
var keys:String = "";
for (var k:String in bag)
    keys += k + "=" + bag[k] + " ";
trace(keys);
var values:String = "";
for each (var v:* in bag)
    values += v + " ";
trace(values);
delete bag.b;
keys = "";
for (k in bag)
    keys += k + " ";
trace(keys, "b" in bag, "a" in bag, "fixed" in bag);
var o:Object = {x: 1, y: 2};
var total:int = 0;
for each (var n:int in o)
    total += n;
trace(total);

// Calls up the chain and through super.
class Base {
    public function describe():String { return "base"; }
}
class Middle extends Base {
    override public function describe():String { return "middle>" + super.describe(); }
}
class Leaf extends Middle {
    override public function describe():String { return "leaf>" + super.describe(); }
}
var leaf:Base = new Leaf();
trace(leaf.describe(), Object(leaf).constructor == Leaf);
