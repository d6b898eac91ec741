// Remainders of typed integer operands (int % int is a Number): the sign
// of the dividend, -0 for a zero remainder of a negative or -0 dividend,
// NaN for a zero divisor, and the extremes of the int range. The expected
// output is node's for the same program without the type annotations.
function rem(a:int, b:int):Number { return a % b; }
function remU(a:uint, b:uint):Number { return a % b; }
function remD(a:Number, b:Number):Number { return a % b; }
function show(x:Number):String { return x == 0 ? (1 / x > 0 ? "0" : "-0") : String(x); }
var pairs:Array = [[7, 3], [-7, 3], [7, -3], [-7, -3], [6, 3], [-6, 3], [0, 5], [5, 0], [-5, 0], [0, 0],
                   [-2147483648, -1], [-2147483648, 1], [2147483647, -1], [-2147483648, 2147483647],
                   [2147483647, -2147483648], [-1, -2147483648], [9, 10], [-9, 10]];
var out:Array = [];
for (var i:int = 0; i < pairs.length; i++)
    out.push(show(rem(pairs[i][0], pairs[i][1])));
trace(out.join(" "));
trace(show(remU(4294967295, 10)), show(remU(4294967295, 4294967294)), show(remU(3, 0)));
trace(show(remD(-0, 5)), show(remD(5.5, 2)), show(remD(-5.5, 2)), show(remD(1e300, 7)), show(remD(7, Infinity)),
      show(remD(Infinity, 7)), show(remD(2147483648, 10)), show(remD(-2147483649, 10)), show(remD(10, 0.5)));
var sum:Number = 0;
for (var k:int = -20; k < 20; k++)
    sum += k % 7;
trace(sum);
