// Sums and differences of three 32-bit integers (int and uint, at their
// limits) converted back to int and uint: the 32-bit conversion of the
// exact sum, as node computes it with | 0 and >>> 0.
function sums(a:int, b:uint, c:int):String {
    var i1:int = a + b + c;
    var i2:int = a - b + c;
    var i3:int = a + c - b;
    var u1:uint = a + b - c;
    var u2:uint = b + b + b;
    var i4:int = (a + c) + (b - c);
    var u3:uint = (b - a) - (c + a);
    return i1 + " " + i2 + " " + i3 + " " + u1 + " " + u2 + " " + i4 + " " + u3;
}
var ints:Array = [2147483647, -2147483648, -1, 0, 1, 1073741824, -1073741825];
var uints:Array = [4294967295, 0, 1, 2147483648, 3000000000];
var out:Array = [];
for (var x:int = 0; x < ints.length; x++)
    for (var y:int = 0; y < uints.length; y++)
        for (var z:int = 0; z < ints.length; z++)
            out.push(sums(ints[x], uints[y], ints[z]));
trace(out.join("\n"));
