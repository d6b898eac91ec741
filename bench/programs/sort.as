// Sort 200,000 numbers in an Array with a comparator function, several
// times over fresh data; prints checksums of the sorted order.
var seed:int = 4242;
function nextRandom():int {
    seed = seed * 16807 % 2147483647;
    return seed;
}

function byValue(a:Number, b:Number):Number {
    return a - b;
}

var checksum:Number = 0;
var inOrder:Boolean = true;
for (var round:int = 0; round < 5; round++) {
    var values:Array = [];
    for (var i:int = 0; i < 200000; i++)
        values.push(nextRandom() / 1024);
    values.sort(byValue);
    for (i = 1; i < values.length; i++) {
        if (values[i - 1] > values[i])
            inOrder = false;
    }
    for (i = 0; i < values.length; i += 1000)
        checksum += values[i];
}
trace(inOrder, checksum);
