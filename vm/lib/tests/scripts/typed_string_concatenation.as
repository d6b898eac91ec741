// `+` with a String-typed operand that may be null adds numerically
// (null + 1 is 1); only a string that is surely there makes it a
// concatenation. Stores into String locals, slots and results convert.
// The expected output is node's run of the same program with each store
// into a String wrapped in String().
var t:String = null; t += 0; t += 1; t += 2; trace(t);
var u:String = null; var v:String = null; var w:String = u + v; trace(w);
var x:String = null; x = x + 5; trace(x, typeof x);
var y:String = "a"; y += 1; y = y + 2; trace(y);
function f(s:String, n:int):String { return s + n; }
trace(f(null, 3), f("b", 3));
class Holder { public var s:String; }
var h:Holder = new Holder();
for (var i:int = 0; i < 3; i++) h.s += i;
trace(h.s);
var z:String = null;
for (var j:int = 0; j < 4; j++) z = z + j;
trace(z);
var q:String = null; q += "x"; trace(q);
var r:String = null; r = typeof r + r; trace(r);
