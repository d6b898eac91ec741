// Arguments passed to typed parameters, each method called several times
// so that the later calls go through its prepared per-parameter tests:
// values already of the type, values that need the conversion, values
// that cannot convert, and methods of many, optional and untyped
// parameters.

class Shape {
    public var name:String;
    public function Shape(name:String) { this.name = name; }
}
class Square extends Shape {
    public function Square() { super("square"); }
}
class Other {}

function asInt(i:int):String { return i + " " + (1 / i); }
function asNumber(n:Number):String { return n + " " + (1 / n); }
function asUint(u:uint):String { return String(u); }
function asString(s:String):String { return s === null ? "null" : "[" + s + "]"; }
function asBoolean(b:Boolean):String { return String(b); }
function asShape(s:Shape):String { return s === null ? "null" : s.name; }
function asAny(a:*, o:Object):String { return String(a) + " " + String(o); }
function mixed(i:int, n:Number, s:Shape, t:String):String { return asInt(i) + "|" + asNumber(n) + "|" + asShape(s) + "|" + asString(t); }
function nine(a:int, b:int, c:int, d:int, e:int, f:int, g:int, h:int, k:Number):String {
    return [a, b, c, d, e, f, g, h, k].join(",");
}
function optional(i:int, n:Number = 2.5, s:Shape = null):String { return i + " " + n + " " + asShape(s); }

// The value as an untyped one (the calls below pass values of other types).
function w(v:*):* { return v; }

function attempt(f:Function, v:*):String {
    try {
        return f(v);
    } catch (e:TypeError) {
        return "TypeError " + e.errorID;
    }
    return "";
}

var ints:Array = [7, 2147483647, 2147483648, -2147483648, -2147483649, 4294967301, 1.5, -1.5, -0.0, "12", null,
                  undefined, true, NaN, 9007199254740993];
var numbers:Array = [7, 9007199254740992, -9007199254740992, 1.5, -0.0, 0, "3.5", null, undefined, true, "x"];
var shapes:Array = [new Shape("plain"), new Square(), null, undefined, new Other(), 3, "s"];
for (var round:int = 0; round < 3; round++) {
    var line:Array = [];
    for each (var v:* in ints) {
        line.push(asInt(v));
        line.push(asUint(v));
    }
    trace(line.join("; "));
    line = [];
    for each (v in numbers)
        line.push(asNumber(v));
    trace(line.join("; "));
    line = [];
    for each (v in shapes)
        line.push(attempt(asShape, v));
    trace(line.join("; "));
    trace([asString("a"), asString(null), asString(undefined), asString(w(5)), asBoolean(w(0)), asBoolean(w("x")),
           asBoolean(undefined), asAny(undefined, null), asAny(null, undefined)].join("; "));
    trace(mixed(3, 4, new Square(), "t"), mixed(2147483648, 1, null, null), mixed(-0.0, -0.0, undefined, undefined));
    trace(nine(1, 2, 3, 4, 5, 6, 7, 8, 9), nine(1.5, w("2"), w(null), w(true), 2147483648, -1, 0, 8, w("x")));
    trace(optional(1), optional(2, 3), optional(3.5, w("4"), new Square()));
}
