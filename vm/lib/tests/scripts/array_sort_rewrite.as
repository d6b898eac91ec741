// Sorts of Arrays built by push whose comparator changes the array while
// it runs (the rewrite must then go element by element), of subclasses
// (dynamic, and sealed in either form) and of arrays with holes; pushes
// through growth on a subclass that keeps Array's push.
function byValue(a:Number, b:Number):Number {
    return a - b;
}
function show(a:Array):String {
    var parts:Array = [];
    for (var i:int = 0; i < a.length; i++)
        parts.push(i in a ? String(a[i]) : "_");
    return a.length + "[" + parts.join(",") + "]";
}
function fill(a:Array, n:int):Array {
    var seed:int = 99;
    for (var i:int = 0; i < n; i++) {
        seed = seed * 16807 % 2147483647;
        a.push(seed % 1000 / 8);
    }
    return a;
}
function sorted(a:Array):Boolean {
    for (var i:int = 1; i < a.length; i++)
        if (a[i - 1] > a[i])
            return false;
    return true;
}

// Whole, plain.
var plain:Array = fill([], 3000);
plain.sort(byValue);
trace("plain", plain.length, sorted(plain), plain[0], plain[2999]);

// The comparator pushes: the array grows past the sorted elements, which
// are still written from index 0.
var growing:Array = fill([], 12);
var grown:int = 0;
growing.sort(function (a:Number, b:Number):Number {
    if (grown < 3) {
        grown++;
        growing.push(-1 - grown);
    }
    return a - b;
});
trace("growing", show(growing));

// The comparator empties the array: the rewrite sets each index again.
var emptied:Array = fill([], 12);
var emptiedOnce:Boolean = false;
emptied.sort(function (a:Number, b:Number):Number {
    if (!emptiedOnce) {
        emptiedOnce = true;
        emptied.length = 0;
    }
    return a - b;
});
trace("emptied", show(emptied));

// The comparator deletes an element: a hole in the dense part.
var holed:Array = fill([], 12);
var deletedOnce:Boolean = false;
holed.sort(function (a:Number, b:Number):Number {
    if (!deletedOnce) {
        deletedOnce = true;
        delete holed[5];
    }
    return a - b;
});
trace("holed", show(holed));

// Holes from the start, and a dense part that ends before the length.
var gaps:Array = fill([], 10);
delete gaps[2];
delete gaps[7];
gaps.length = 13;
gaps.sort();
trace("gaps", show(gaps));

// Subclasses: a dynamic one keeps Array's push and sort; sealed ones.
dynamic class Kept extends Array {
}
class Sealed extends Array {
}
var kept:Kept = new Kept();
var pushed:uint = 0;
for (var i:int = 0; i < 700; i++)
    pushed = kept.push(700 - i);
kept.sort(byValue);
trace("kept", pushed, kept.length, sorted(kept), kept[0], kept[699]);
var sealed:Sealed = new Sealed();
try {
    sealed.push(3, 1, 2);
    sealed.sort(byValue);
    trace("sealed", show(sealed));
} catch (e:Error) {
    trace("sealed error", e.errorID, sealed.length);
}
