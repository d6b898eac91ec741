// Coercions to class types at one site that meets many values: objects of
// the class, of subclasses and of other classes, null, undefined and
// primitives, in changing order (compiled code caches the resolved type and
// the class of the objects that passed at each site).
class Base {
    public var tag:String;
    public function Base(t:String) { tag = t; }
}
class Derived extends Base {
    public function Derived(t:String) { super(t); }
}
class Other {
    public var tag:String = "other";
}
interface Named {
    function get label():String;
}
class Label implements Named {
    public function get label():String { return "label"; }
}

function toBase(x:*):String {
    var b:Base = x;
    return b == null ? "null" : b.tag;
}
function toNamed(x:*):String {
    var n:Named = x;
    return n == null ? "null" : n.label;
}
function tryBoth(x:*, what:String):void {
    try {
        trace(what, "Base", toBase(x));
    } catch (e:TypeError) {
        trace(what, "Base TypeError", e.errorID);
    }
    try {
        trace(what, "Named", toNamed(x));
    } catch (e:TypeError) {
        trace(what, "Named TypeError", e.errorID);
    }
}

var values:Array = [new Base("b1"), new Base("b2"), new Derived("d1"), new Other(), null, undefined,
                    new Label(), 12, "text", new Derived("d2"), new Base("b3"), {tag: "plain"}, new Other()];
var names:Array = ["base", "base", "derived", "other", "null", "undefined", "label", "int", "string",
                   "derived", "base", "object", "other"];
for (var round:int = 0; round < 2; round++)
    for (var i:int = 0; i < values.length; i++)
        tryBoth(values[i], names[i]);

// A loop whose site sees one class, then another, then the first again.
var mixed:Vector.<Object> = new Vector.<Object>();
for (i = 0; i < 6; i++)
    mixed.push(i % 3 == 2 ? new Derived("d" + i) : new Base("b" + i));
var seen:String = "";
for (i = 0; i < mixed.length; i++) {
    var b:Base = mixed[i] as Base;
    var c:Base = Base(mixed[i]);
    seen += b.tag + (c == b ? "=" : "!") + " ";
}
trace(seen);

// Math in a class method: the builtin class, with its edge cases.
class Roots {
    public function root(x:Number):Number { return Math.sqrt(x); }
    public static function hyp(a:Number, b:Number):Number { return Math.sqrt(a * a + b * b); }
}
var r:Roots = new Roots();
trace(r.root(16), r.root(2), r.root(-1), 1 / r.root(-0), r.root(Infinity), Roots.hyp(3, 4));
