// fannkuch-redux over Vector.<int>: the largest number of flips among the
// permutations of 1..n, and the checksum.
function fannkuch(n:int):int {
    var perm:Vector.<int> = new Vector.<int>(n);
    var perm1:Vector.<int> = new Vector.<int>(n);
    var count:Vector.<int> = new Vector.<int>(n);
    for (var i:int = 0; i < n; ++i)
        perm1[i] = i;
    var maxFlips:int = 0, checksum:int = 0, permCount:int = 0;
    var r:int = n;
    while (true) {
        while (r != 1) { count[r - 1] = r; --r; }
        for (var a:int = 0; a < n; ++a)
            perm[a] = perm1[a];
        var flips:int = 0;
        var k:int;
        while ((k = perm[0]) != 0) {
            var k2:int = (k + 1) >> 1;
            for (var b:int = 0; b < k2; ++b) {
                var t:int = perm[b]; perm[b] = perm[k - b]; perm[k - b] = t;
            }
            ++flips;
        }
        if (flips > maxFlips) maxFlips = flips;
        checksum += (permCount % 2 == 0) ? flips : -flips;
        while (true) {
            if (r == n) return maxFlips * 100000 + checksum;
            var p0:int = perm1[0];
            for (var c:int = 0; c < r; ++c)
                perm1[c] = perm1[c + 1];
            perm1[r] = p0;
            count[r] = count[r] - 1;
            if (count[r] > 0) break;
            ++r;
        }
        ++permCount;
    }
    return 0;
}
trace(fannkuch(9));
