// Math.sqrt in compiled code is the machine's square root, and the builtin
// Math is read only where something other than such a call takes it: sqrt
// of a value made through a branch, Math kept in a variable and compared,
// another method of Math around a sqrt, in a method and at the top level.
class Roots {
    public function many(x:Number, flag:Boolean):String {
        var m:Class = Math;
        var through:Number = Math.sqrt(flag ? x : -x);
        return Math.sqrt(x) + "/" + through + "/" + m.sqrt(x * 4) + "/" + Math.max(Math.sqrt(x), 3) + "/" +
            (m == Math) + "/" + Math.sqrt(Math.sqrt(x)) + "/" + Math.sqrt(int(x) - 10);
    }
}
trace(new Roots().many(16, true), new Roots().many(9, false), new Roots().many(-0, true));
var total:Number = 0;
for (var i:int = 0; i < 10; i++)
    total += Math.sqrt(i) * Math.PI;
trace(total.toFixed(6), Math.sqrt(2), Math.sqrt(-1), Math.sqrt(Infinity));
