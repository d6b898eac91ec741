// Sieve of Eratosthenes over a Vector.<int>.
function sieve(n:int):int {
    var flags:Vector.<int> = new Vector.<int>(n + 1);
    var count:int = 0;
    for (var i:int = 2; i <= n; ++i) {
        if (flags[i] == 0) {
            ++count;
            for (var k:int = i + i; k <= n; k += i)
                flags[k] = 1;
        }
    }
    return count;
}
var total:int = 0;
for (var r:int = 0; r < 2; ++r)
    total += sieve(1000000);
trace(total);
