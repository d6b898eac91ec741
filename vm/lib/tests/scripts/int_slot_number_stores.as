// Numbers that are not integer words stored into int and uint slots, of an
// object of a class and of the script, through a setproperty site and a
// constructor that only stores its parameters: each keeps the ToInt32 /
// ToUint32 of the number (fractions, negatives, NaN, infinities, -0, past
// 2^31 and 2^32, large), and numbers computed in the loop reach the slot
// without a detour. A String and an object with valueOf still convert.
class Cell {
    public var i:int;
    public var u:uint;
    public var n:Number;
}
class Stored {
    public var i:int;
    public var u:uint;
    public function Stored(a:*, b:*) {
        i = a;
        u = b;
    }
}
var si:int, su:uint;
var cell:Cell = new Cell();
var values:Array = [1.5, -1.5, 2.75, -2.75, NaN, Infinity, -Infinity, -0,
                    2147483648.5, 4294967296, 4294967301.25, -4294967301.25,
                    1e20, -1e20, 9007199254740993, 123456789012.5, 0.5, -0.5,
                    "12.9", {valueOf: function ():Number { return -7.5; }}];
for (var k:int = 0; k < values.length; k++) {
    var v:* = values[k];
    cell.i = v;
    cell.u = v;
    si = v;
    su = v;
    var s:Stored = new Stored(v, v);
    trace(String(v) + ": " + cell.i + " " + cell.u + " " + si + " " + su + " " + s.i + " " + s.u);
}
// Computed numbers of the loop (halves, quotients, products past 2^53).
var x:Number = 3;
for (k = 0; k < 6; k++) {
    x = x * 1.75 + 2147483000.5;
    cell.n = x / 3;
    cell.i = x / 3;
    cell.u = -x / 3;
    si = x * x;
    su = x * -x;
    trace(cell.n + ": " + cell.i + " " + cell.u + " " + si + " " + su);
}
