// Constructors that only store their parameters into fields, run many
// times over (the later runs find their stores' sites filled), beside the
// cases that must run the constructor's code itself: conversions, setters,
// subclasses, bases with code, optional parameters, initial values.


class Point {
    public var x:Number;
    public var y:Number;
    public function Point(x:Number, y:Number) {
        this.x = x;
        this.y = y;
    }
}
class Kinds {
    public var n:Number;
    public var i:int;
    public var u:uint;
    public var b:Boolean;
    public var s:String;
    public var p:Point;
    public var any:*;
    public var o:Object;
    public function Kinds(n:*, i:*, u:*, b:*, s:*, p:*, any:*, o:*) {
        this.n = n;
        this.i = i;
        this.u = u;
        this.b = b;
        this.s = s;
        this.p = p;
        this.any = any;
        this.o = o;
    }
    public function text():String {
        return [n, i, u, b, s, p ? p.x + "/" + p.y : p, any, o].join(" ");
    }
}
class WithDefaults {
    public var k:int = 7;
    public var label:String = "none";
    public var a:int;
    public function WithDefaults(a:int, label:String) {
        this.a = a;
        this.label = label;
    }
}
class Optional {
    public var a:int;
    public var b:int;
    public function Optional(a:int, b:int = 5) {
        this.a = a;
        this.b = b;
    }
}
var setterCalls:int = 0;
class WithSetter {
    private var _v:int;
    public function set v(x:int):void { setterCalls++; _v = x * 2; }
    public function get v():int { return _v; }
    public function WithSetter(v:int) {
        this.v = v;
    }
}
var baseLog:Array = [];
class Noisy {
    public var tag:String;
    public function Noisy() { baseLog.push("noisy"); tag = "base"; }
}
class QuietChild extends Noisy {
    public var q:int;
    public function QuietChild(q:int) {
        super();
        this.q = q;
    }
}
class Animal {
    public var name:String;
    public function Animal(name:String) {
        this.name = name;
    }
}
class Dog extends Animal {
    public function Dog(name:String) { super(name + "!"); }
}
class Keeper {
    public var pet:Animal;
    public function Keeper(pet:Animal) {
        this.pet = pet;
    }
}

var sum:Number = 0;
for (var r:int = 0; r < 50; r++) {
    var p:Point = new Point(r, r * 0.5);
    sum += p.x + p.y;
}
trace(sum, new Point(-0, 1e300).x, 1 / new Point(-0, 0).x, new Point(NaN, 2).x);

var last:Kinds;
for (r = 0; r < 3; r++)
    last = new Kinds(1.5, 2, 3, true, "s", new Point(1, 2), null, "obj");
trace(last.text());
// Values the stores must convert: the constructor's own code runs.
trace(new Kinds("2.25", 3.75, -1, 0, 12, null, undefined, undefined).text());
trace(new Kinds(4, 4294967297, 7, "x", null, undefined, [1, 2], 5).text());
for (r = 0; r < 3; r++) {
    try {
        new Kinds(1, 2, 3, true, "s", new Keeper(null), null, null);
        trace("no error");
    } catch (e:TypeError) {
        trace("TypeError", e.errorID);
    }
}

for (r = 0; r < 3; r++)
    var d:WithDefaults = new WithDefaults(r, "L" + r);
trace(d.k, d.label, d.a);
for (r = 0; r < 3; r++)
    var o:Optional = r == 1 ? new Optional(r) : new Optional(r, 10 * r);
trace(o.a, o.b, new Optional(3).b);
for (r = 0; r < 3; r++)
    var w:WithSetter = new WithSetter(r + 1);
trace(w.v, setterCalls);
for (r = 0; r < 3; r++)
    var c:QuietChild = new QuietChild(r);
trace(c.q, c.tag, baseLog.join());
for (r = 0; r < 3; r++)
    var g:Dog = new Dog("rex" + r);
trace(g.name, g is Dog, String(g));
var keepers:Array = [];
for (r = 0; r < 4; r++)
    keepers.push(new Keeper(r % 2 ? new Dog("d" + r) : new Animal("a" + r)));
trace(keepers.map(function(k:Keeper, ...rest):String { return k.pet.name; }).join());

// Near the stack's limit the constructor's frame and its checks run.
var depth:int = 0;
function deep(n:int):Point {
    depth = n;
    var p:Point = new Point(n, n);
    return deep(n + 1) || p;
}
try {
    deep(0);
} catch (e:Error) {
    trace(e.errorID, depth > 100);
}
trace(new Point(3, 4).y);
