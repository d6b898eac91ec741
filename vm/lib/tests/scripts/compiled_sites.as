// Property access and calls on class instances and on the global object
// (early-bound in compiled code, by inline caches keyed by the receiver's
// class): each site meets receivers of the class it expects, of a subclass
// that overrides, of other classes, and null.
class Shape {
    public var name:String;
    public var sides:int;
    public static var made:int = 0;
    public static const KIND:String = "shape";
    public function Shape(n:String, s:int) { name = n; sides = s; made++; }
    public function area():Number { return 0; }
    public function describe():String { return name + "/" + sides + "/" + area(); }
}
class Square extends Shape {
    public var side:Number;
    public function Square(s:Number) { super("square", 4); side = s; }
    override public function area():Number { return side * side; }
}
class Circle extends Shape {
    public var r:Number = 1;
    public function Circle() { super("circle", 0); }
    override public function area():Number { return 3 * r * r; }
}
function areaOf(s:Shape):Number { return s.area(); }
function sidesOf(s:Shape):int { return s.sides; }
function setSides(s:Shape, n:Number):void { s.sides = n; }

var shapes:Array = [new Shape("plain", 2), new Square(1.5), new Circle(), new Shape("dot", 1), new Square(2)];
for (var i:int = 0; i < shapes.length; i++)
    trace("area", shapes[i].name, areaOf(shapes[i]), sidesOf(shapes[i]), shapes[i].describe());
trace("made", Shape.made, Shape.KIND);

// Typed slots written from other types.
class Counters {
    public var i:int;
    public var u:uint;
    public var n:Number;
    public var b:Boolean;
    public var any:*;
    public const fixed:int = 7;
    public function fill(x:Number, y:int):void { i = x; u = y; n = y; b = x; any = x; }
    public function bump():int { i += 1; u -= 1; n += 0.5; return i; }
}
var c:Counters = new Counters();
trace("defaults", c.i, c.u, c.n, c.b, c.any, c.fixed);
c.fill(3.9, -1);
trace("fill", c.i, c.u, c.n, c.b, c.any);
c.fill(-2.5, 0);
trace("fill", c.i, c.u, c.n, c.b, c.any, c.bump(), c.u, c.n);
c.fill(1e10, 2147483647);
trace("fill", c.i, c.u, c.n, c.b, c.bump(), c.i);
c.fill(NaN, 5);
trace("fill", c.i, c.b, c.any);
c.u = 4294967296 + 7;
c.i = 2147483647;
c.i++;
trace("wrap", c.u, c.i);
var loose:* = c;
loose.i = "12";
loose.b = "";
loose.n = "2.5";
trace("loose", c.i, c.b, c.n, loose.fixed);
try {
    loose.fixed = 8;
} catch (e:ReferenceError) {
    trace("const", e.errorID, c.fixed);
}

// One untyped site meeting a slot, an accessor and an override of it.
class WithSlot {
    public var size:int = 1;
}
class WithAccessor {
    private var stored:int = 2;
    public function get size():int { trace("get size"); return stored; }
    public function set size(v:int):void { trace("set size", v); stored = v; }
}
class Scaled extends WithAccessor {
    override public function get size():int { return super.size * 10; }
}
function grow(o:*):* {
    o.size = o.size + 1;
    return o.size;
}
var mixed:Array = [new WithSlot(), new WithAccessor(), new Scaled(), new WithSlot(), {size: 40}];
for (var k:int = 0; k < mixed.length; k++)
    trace("grow", grow(mixed[k]));

// Null receivers at sites that served objects before.
function nullCases(s:Shape, c:Counters):void {
    try { trace(s.sides); } catch (e:TypeError) { trace("null read", e.errorID, e.message); }
    try { s.sides = 3; } catch (e:TypeError) { trace("null write", e.errorID); }
    try { s.area(); } catch (e:TypeError) { trace("null call", e.errorID); }
    try { trace(c.n); } catch (e:TypeError) { trace("null number", e.errorID); }
}
nullCases(new Square(3), new Counters());
nullCases(null, null);
try { areaOf(null); } catch (e:TypeError) { trace("null direct", e.errorID); }
var sides:int = 0;
for (var m:int = 0; m < 3; m++)
    sides += sidesOf(new Square(m));
trace("sides", sides);
setSides(shapes[1], 6.7);
trace("set", shapes[1].sides);

// An error thrown through early-bound calls keeps the stack trace.
class Deep {
    public var depth:int;
    public function Deep(d:int) { depth = d; }
    public function down(n:int):int {
        if (n == 0)
            throw new Error("bottom " + depth);
        return down(n - 1) + 1;
    }
}
try {
    new Deep(5).down(2);
} catch (e:Error) {
    trace(e.getStackTrace());
}
