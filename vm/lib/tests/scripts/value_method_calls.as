// Methods called on typed values that are not objects (int, uint, Number,
// Boolean, String): one call site meeting values of the different
// classes a number can box to, methods added to a prototype (no method of
// the class), and null and undefined String receivers.
function digits(n:Number, radix:int):String { return n.toString(radix); }
function fixed(n:Number):String { return n.toFixed(2); }
var i:int = -42;
var u:uint = 4000000000;
var n:Number = 2.5;
var b:Boolean = false;
trace(i.toString(), i.toString(16), u.toString(16), n.toString(), b.toString(), b.valueOf());
trace(digits(255, 2), digits(-0.5, 10), digits(1e21, 10), digits(u, 36), fixed(3.14159), fixed(i));
var s:String = "compiled";
trace(s.charAt(2), s.indexOf("p"), s.toUpperCase(), s.substr(1, 3), s.split("i").length);
var t:String = "";
for (var k:int = 0; k < 20; ++k)
    t += s.charAt(k % s.length);
trace(t, t.lastIndexOf("d"));
// One site, numbers boxed as integers and as doubles in turn.
var mixed:Array = [1, 1.5, -7, 1e300, 0x7fffffff, 4294967295];
var out:Array = [];
for (var m:int = 0; m < mixed.length; ++m) {
    var x:Number = mixed[m];
    out.push(x.toString(), x.toExponential(1));
}
trace(out);
// Prototype functions, called by names computed at run time.
String.prototype.shout = function():String { return this.toUpperCase() + "!"; };
Number.prototype.twice = function():Number { return this * 2; };
var loud:String = "hey";
trace(loud["shout"](), n["twice"](), i["twice"]());
// A name bound to a getter, not a method: its value is called.
try {
    loud.length();
} catch (e:TypeError) {
    trace("getter called", e.errorID);
}
// Null and undefined receivers of String type.
var none:String = null;
try {
    none.charAt(0);
} catch (e:TypeError) {
    trace("null string", e.errorID);
}
var nothing:String = undefined;
try {
    nothing.toUpperCase();
} catch (e:TypeError) {
    trace("undefined coerced to String", e.errorID);
}
var loose:* = undefined;
try {
    loose.toUpperCase();
} catch (e:TypeError) {
    trace("undefined receiver", e.errorID);
}
// A result discarded.
s.indexOf("x");
n.toFixed(1);
