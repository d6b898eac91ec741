// Products of integer words in the loop's multiply: small and large
// factors, zeros with either sign of the other factor (-0 only from a
// negative one), products past 2^53 (rounded as doubles are), factors that
// are integer words past the int range (made by additions), and the
// results used again (a remainder, a comparison, an int slot, text).
function product(a:*, b:*):* { return a * b; }
function show(r:*):String {
    return String(r) + (r == 0 ? (1 / r < 0 ? " (-0)" : " (+0)") : "");
}
var big:* = 2147483647;
big = big + 1;            // 2^31, an integer word past the int range
var bigger:* = big + big; // 2^32
var pairs:Array = [
    [3, 4], [-3, 4], [3, -4], [-3, -4],
    [0, 5], [0, -5], [-5, 0], [0, 0], [-0, 7],
    [16807, 2147483646], [46341, 46341], [65536, 65536],
    [67108864, 67108864], [94906265, 94906265], [94906267, 94906267],
    [134217728, 67108864], [-134217728, 67108864], [134217728, -134217728],
    [big, big], [bigger, 2097151], [bigger, 2097152], [bigger, -2097152], [bigger, -2097153],
    [2147483647, 2147483647], [-2147483648, -2147483648], [-2147483648, 2147483647],
    [1.5, 4], [4, 0.25], [NaN, 0], [Infinity, 0], [-1, Infinity]
];
for (var i:int = 0; i < pairs.length; i++) {
    var a:* = pairs[i][0], b:* = pairs[i][1];
    var r:* = product(a, b);
    trace(String(a) + " * " + String(b) + " = " + show(r) + " | % 7 = " + show(r % 7) +
          " | > 2^53 " + (r > 9007199254740992) + " | int " + int(r) + " | uint " + uint(r));
}
// The generator the map program uses: the product stays an integer word.
var seed:int = 12345;
for (i = 0; i < 5; i++) {
    seed = seed * 16807 % 2147483647;
    trace(seed);
}
