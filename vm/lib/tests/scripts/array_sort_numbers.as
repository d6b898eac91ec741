// Comparators declared (Number, Number):Number: package functions, function
// expressions and bound methods, over numbers, integers, strings and
// objects with valueOf; fractional and NaN results; errors they throw.
function errorOf(f:Function):String {
    try {
        f();
    } catch (e:Error) {
        return e.name + " " + e.errorID;
    }
    return "none";
}
function byValue(a:Number, b:Number):Number { return a - b; }
function byValueDown(a:Number, b:Number):Number { return b - a; }
function quarters(a:Number, b:Number):Number { return (a - b) / 4; }
function withNaN(a:Number, b:Number):Number { return a < b ? -1 : (a > b ? 1 : NaN); }
function withDefault(a:Number, b:Number = 0):Number { return a - b; }
class Scale {
    public var k:Number;
    public function Scale(k:Number) { this.k = k; }
    public function compare(a:Number, b:Number):Number { return (a - b) * k; }
}
var log:Array = [];
class Loud {
    public var name:String;
    public var v:Number;
    public function Loud(name:String, v:Number) { this.name = name; this.v = v; }
    public function valueOf():Number { log.push(name); return v; }
}

trace([3, 1.5, -2, 10, 0, -0.25].sort(byValue));
trace([3, 1.5, -2, 10, 0, -0.25].sort(byValueDown));
trace([3, 1, 2].sort(byValue, Array.DESCENDING));
trace(["10", "9", "1e1", " 2 ", "0x10"].sort(byValue));
trace([5, 3, 4, 1, 2].sort(quarters));
trace([2, 3, 1, 3, 2].sort(withNaN));
trace([3, 1, 2].sort(withDefault));
trace([3, 1, 2].sort(new Scale(-1).compare));
var s:Scale = new Scale(2);
trace([0.25, -1, 7].sort(s.compare));
trace([2, 1, 3].sort(byValue, Array.RETURNINDEXEDARRAY));
trace([5, 1, 4].sort(function(a:Number, b:Number):Number { return a - b; }));
var loud:Array = [new Loud("a", 2), new Loud("b", 1), new Loud("c", 3)];
loud.sort(byValue);
trace(log.join(","), loud[0].name, loud[1].name, loud[2].name);
trace([NaN, 1, undefined, 0, -1].sort(byValue));
trace([1].sort(byValue), [].sort(byValue).length);
var big:Array = [];
for (var i:int = 0; i < 2000; i++)
    big.push((i * 7919) % 2000 - 1000.5);
big.sort(byValue);
var inOrder:Boolean = true;
for (i = 1; i < big.length; i++)
    if (big[i - 1] > big[i])
        inOrder = false;
trace(inOrder, big[0], big[1999]);
trace(errorOf(function():void {
    [1, 2].sort(function(a:Number, b:Number):Number { throw new RangeError("r", 7); });
}));
trace(errorOf(function():void { [new Loud("x", 1), {valueOf: function():* { throw new TypeError("t", 9); }}].sort(byValue); }));

// Over numbers alone a typed comparator and the numeric sort take their
// keys before the sort: the comparator must still see the calls an untyped
// one sees, in the same order, and both sorts must order as it does.
var seen:Array = [];
function typedLogged(a:Number, b:Number):Number { seen.push(a + ":" + b); return a - b; }
function untypedLogged(a:*, b:*):* { seen.push(a + ":" + b); return a - b; }
function sameAsUntyped(values:Array, options:uint):String {
    seen = [];
    var typed:String = values.concat().sort(typedLogged, options).join();
    var typedCalls:String = seen.join();
    seen = [];
    var untyped:String = values.concat().sort(untypedLogged, options).join();
    var untypedCalls:String = seen.join();
    var numeric:String = values.concat().sort(Array.NUMERIC | options).join();
    return (typed == untyped) + " " + (typedCalls == untypedCalls) + " " + (numeric == untyped) + " " + typed;
}
var mixed:Array = [3, -0.5, 7, 1e300, -Infinity, 2, 0, 2.5, -7, 3, Infinity, 1, -0.5];
trace(sameAsUntyped(mixed, 0));
trace(sameAsUntyped(mixed, Array.DESCENDING));
var spread:Array = [];
var next:int = 77;
for (i = 0; i < 300; i++) {
    next = (next * 1103 + 12345) % 65536;
    spread.push(i % 3 == 0 ? next : next / 8 - 4000);
}
trace(sameAsUntyped(spread, 0).substr(0, 16), sameAsUntyped(spread, Array.DESCENDING).substr(0, 16));
trace([NaN, 2, -1, NaN, 0.5].sort(Array.NUMERIC), [NaN, 2, -1, NaN, 0.5].sort(Array.NUMERIC | Array.DESCENDING));
trace([2, 1, 3, 1].sort(byValue, Array.UNIQUESORT), [2.5, 1, 3].sort(byValue, Array.UNIQUESORT | Array.RETURNINDEXEDARRAY));
