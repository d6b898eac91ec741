// Untyped values stored into typed variables of the script and typed fields
// of an object, from one store site each that sees every kind of value in
// turn: each variable's type converts what is not already of that type.
var values:Array = [0, 1, -1, 2147483647, -2147483648, 2147483648, 4294967295, 4294967296, -4294967297,
                    9007199254740991, 0.5, -0.5, 1.5e10, -0, NaN, Infinity, -Infinity, true, false, null, undefined,
                    "", "12", " 7 ", "0x10", "abc", "1e3", {}, [3], {valueOf: function ():* { return 42; },
                    toString: function ():String { return "text"; }}];

var i:int, u:uint, n:Number, b:Boolean, s:String, o:Object, any:*;
class Holder {
    public var i:int = 5;
    public var u:uint = 5;
    public var n:Number = 5;
    public var b:Boolean = true;
    public var s:String = "five";
}
var h:Holder = new Holder();

function show(v:*):String {
    if (v is Number && v == 0 && 1 / v < 0)
        return "-0";
    return typeof v + ":" + String(v);
}

for (var k:int = 0; k < values.length; k++) {
    var v:* = values[k];
    i = v;
    u = v;
    n = v;
    b = v;
    s = v;
    o = v;
    any = v;
    h.i = v;
    h.u = v;
    h.n = v;
    h.b = v;
    h.s = v;
    trace(k, show(v), "|", i, u, show(n), b, show(s), show(o), show(any), "|", h.i, h.u, show(h.n), h.b, show(h.s));
}

// Declared with an initial value in a loop (the initializing store), the
// value read back from an Array each time.
var total:Number = 0;
var names:String = "";
for (k = 0; k < values.length; k++) {
    var asInt:int = values[k];
    var asNumber:Number = values[k];
    var asString:String = values[k];
    var asBoolean:Boolean = values[k];
    total += asInt + (isFinite(asNumber) ? asNumber % 7 : 0) + (asBoolean ? 1 : 0);
    names += (asString == null ? "<null>" : asString.length) + " ";
}
trace("initialized", total, names);
