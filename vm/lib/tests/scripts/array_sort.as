// sort and sortOn: options, comparators, undefined elements and holes; the
// order of equal elements is the quicksort's (ECMAScript's sort is stable:
// checked against a second implementation of the same quicksort below).
function errorOf(f:Function):String {
    try { f(); } catch (e:Error) { return String(e.errorID); }
    return "none";
}
trace([3, 1, 2].sort(), [10, 9, 1].sort(), [10, 9, 1].sort(Array.NUMERIC));
trace([-1, 5, -10, 2.5, 0].sort(Array.NUMERIC), [-1, 5, -10].sort(Array.NUMERIC | Array.DESCENDING));
trace([3, NaN, 1, NaN, 2].sort(Array.NUMERIC), [Infinity, -Infinity, 0].sort(Array.NUMERIC));
trace(["b", "C", "a"].sort(Array.CASEINSENSITIVE), ["b", "C", "a"].sort(), ["b", "C", "a"].sort(Array.DESCENDING));
trace(["10", "9", "1"].sort(Array.NUMERIC), [true, 2, "1.5"].sort(Array.NUMERIC));
// NUMERIC refuses what is not a number (undefined and holes included).
trace(errorOf(function():void { [1, undefined].sort(Array.NUMERIC); }));
trace(errorOf(function():void { [1, "x"].sort(Array.NUMERIC); }));
var h:Array = new Array(5);
h[0] = 9;
h[2] = 4;
trace(errorOf(function():void { h.sort(Array.NUMERIC); }));
// Without NUMERIC: the sorted elements, then undefined ones, then the holes
// deleted.
var u:Array = [3, undefined, 1];
u[5] = 0;
u.sort();
trace(u.length, u, 3 in u, 4 in u, 5 in u);
h.sort();
trace(h.length, h, 1 in h, 2 in h);
// RETURNINDEXEDARRAY and UNIQUESORT leave the receiver alone.
var r:Array = [5, 7, 6];
trace(r.sort(Array.DESCENDING | Array.RETURNINDEXEDARRAY), r, r.sort(Array.RETURNINDEXEDARRAY));
trace([2, 1, 2].sort(Array.UNIQUESORT), [2, 1, 3].sort(Array.UNIQUESORT), [undefined, 1, undefined].sort(Array.UNIQUESORT));
var uq:Array = [2, 1, 2];
uq.sort(Array.UNIQUESORT);
trace(uq);
// Comparators: the function gets the two values; a fractional result
// counts by its sign.
trace([3, 1, 2].sort(function(a:*, b:*):Number { return a - b; }));
trace([3, 1, 2].sort(function(a:*, b:*):Number { return b - a; }, Array.DESCENDING));
trace([1, 2].sort(function(a:*, b:*):Number { return 0.5; }), [2, 1].sort(function(a:*, b:*):Number { return -0.5; }));
trace([1, 2, 3].sort(function(a:*, b:*):Number { return a - b; }, Array.RETURNINDEXEDARRAY | Array.DESCENDING));
// Bad arguments.
trace(errorOf(function():void { [1].sort(null); }), errorOf(function():void { [1].sort(undefined); }));
trace(errorOf(function():void { [1].sort("x"); }), errorOf(function():void { [1].sort(function(a:*, b:*):int { return 0; }, "x"); }));
trace(errorOf(function():void { [1, 2].sort({}); }));
// An error of the comparator passes through.
trace(errorOf(function():void { [1, 2].sort(function(a:*, b:*):int { throw new RangeError("r", 7); }); }));
// sortOn: one field, several fields with their own options.
var objs:Array = [{a: 2}, 5, {a: 1}];
objs.sortOn("a");
trace(objs[0].a, objs[1].a, objs[2]);
var two:Array = [{a: 1, b: 1}, {a: 0, b: 5}, {a: 1, b: 3}];
two.sortOn(["a", "b"], [0, Array.DESCENDING]);
trace(two[0].b, two[1].b, two[2].b);
two.sortOn(["b"], Array.NUMERIC | Array.DESCENDING);
trace(two[0].b, two[1].b, two[2].b);
var idx:Array = [{n: "b"}, {n: "C"}, {n: "a"}].sortOn("n", Array.CASEINSENSITIVE | Array.RETURNINDEXEDARRAY);
trace(idx);
var partial:Array = [{k: 2}, {}, {k: 1}];
partial.sortOn(["k", "z"]);
trace(partial[0].k, partial[1].k, partial[2].k);
trace([{a: 1}, {a: 1}].sortOn("a", Array.UNIQUESORT));
// Sorting something that is not an Array.
var o:Object = {length: 3, 0: "c", 1: "a", 2: "b"};
Array.prototype.public::sort.call(o);
trace(o[0], o[1], o[2]);
// A long sparse array: only its elements are read and moved.
var sparse:Array = [];
sparse[200000000] = 2;
sparse[5] = 1;
sparse[100] = 3;
sparse[7] = undefined;
sparse.sort();
trace(sparse.length, sparse[0], sparse[1], sparse[2], 3 in sparse, sparse[3], 4 in sparse, 100 in sparse, 200000000 in sparse);
var sparse2:Array = [];
sparse2[100000] = "b";
sparse2[3] = "a";
trace(sparse2.sort(Array.UNIQUESORT), sparse2.sort(Array.RETURNINDEXEDARRAY).slice(0, 4), sparse2.length);
// Equal elements end where the quicksort puts them: the same quicksort
// written here gives the same order for every input.
function referenceSort(values:Array, cmp:Function):Array {
    var p:Array = [];
    var i:int;
    for (i = 0; i < values.length; i++)
        p.push(i);
    var c:Function = function(x:int, y:int):int { return cmp(values[p[x]], values[p[y]]); };
    var swap:Function = function(x:int, y:int):void { var t:* = p[x]; p[x] = p[y]; p[y] = t; };
    var stack:Array = [];
    var lo:int = 0, hi:int = values.length - 1;
    while (true) {
        var size:int = hi - lo + 1;
        if (size >= 2 && size <= 3) {
            if (c(lo, lo + 1) > 0) swap(lo, lo + 1);
            if (size == 3 && c(lo + 1, lo + 2) > 0) {
                swap(lo + 1, lo + 2);
                if (c(lo, lo + 1) > 0) swap(lo, lo + 1);
            }
        } else if (size > 3) {
            swap(lo, lo + (size >> 1));
            var a:int = lo, b:int = hi + 1;
            while (true) {
                do { a++; } while (a <= hi && c(a, lo) <= 0);
                do { b--; } while (b > lo && c(b, lo) >= 0);
                if (b < a) break;
                swap(a, b);
            }
            swap(lo, b);
            var leftSize:Number = b - 1 - lo < 0 ? 4294967295 : b - 1 - lo;
            var rightSize:Number = hi - a < 0 ? 4294967295 : hi - a;
            if (leftSize < rightSize) {
                if (hi - a >= 1) stack.push([a, hi]);
                hi = b - 1;
            } else {
                if (b - 1 - lo >= 1) stack.push([lo, b - 1]);
                lo = a;
            }
            continue;
        }
        if (stack.length == 0) break;
        var range:Array = stack.pop();
        lo = range[0];
        hi = range[1];
    }
    var out:Array = [];
    for (i = 0; i < p.length; i++)
        out.push(values[p[i]]);
    return out;
}
var seed:uint = 12345;
function next(n:int):int {
    seed = uint(seed * 1103515245 + 12345);
    return int((seed >>> 16) % n);
}
var byKey:Function = function(x:*, y:*):int { return x.key - y.key; };
var mismatches:int = 0;
var firstOrder:String = "";
for (var round:int = 0; round < 60; round++) {
    var n:int = next(40) + 1;
    var items:Array = [];
    for (var k:int = 0; k < n; k++)
        items.push({key: next(4), id: k});
    var expected:Array = referenceSort(items, byKey);
    var actual:Array = items.slice().sort(byKey);
    var same:Boolean = true;
    for (k = 0; k < n; k++)
        if (expected[k].id != actual[k].id)
            same = false;
    if (!same)
        mismatches++;
    if (round == 3)
        for (k = 0; k < n; k++)
            firstOrder += actual[k].key + ":" + actual[k].id + " ";
}
trace("mismatches", mismatches);
trace(firstOrder);
// Lengths past 0x0fffffff are left unsorted; more sortOn names than that are
// refused with a catchable error.
var unsorted:Array = [];
unsorted[300000000] = 1;
unsorted[0] = 2;
unsorted.sort();
trace(unsorted[0], unsorted[300000000], unsorted.length);
var names:Array = [];
names.length = 0x10000000;
trace(errorOf(function():void { [{a: 1}].sortOn(names); }));

// Long arrays, past the length from which a sort reads an array by its
// present indexes: one that has every index and the same with a hole sort
// alike, by a typed comparator and as strings, the hole last; numerically,
// the one with a hole raises 1034 for it, as a short one does.
var whole:Array = [];
for (var k:int = 0; k < 70000; k++)
    whole.push((k * 7919) % 70001);
var holed:Array = whole.concat();
var removed:* = holed[35000];
delete holed[35000];
function ascendingNumbers(a:Number, b:Number):Number { return a - b; }
function sortsAlike(sorted:Function, text:Boolean):void {
    var w:Array = sorted(whole.concat());
    var h:Array = sorted(holed.concat());
    var alike:Boolean = h.length == w.length && !((w.length - 1) in h);
    var inOrder:Boolean = true;
    for (var j:int = 0, i:int = 0; j < w.length; j++) {
        if (w[j] === removed)
            continue;
        if (h[i++] !== w[j])
            alike = false;
        if (j > 0 && (text ? String(w[j - 1]) > String(w[j]) : w[j - 1] > w[j]))
            inOrder = false;
    }
    trace(w.length, alike, inOrder, w[0], w[1], w[69999]);
}
sortsAlike(function (a:Array):Array { return a.sort(ascendingNumbers); }, false);
sortsAlike(function (a:Array):Array { return a.sort(); }, true);
var numeric:Array = whole.concat().sort(Array.NUMERIC);
trace(numeric.length, numeric[0], numeric[1], numeric[35000], numeric[69999]);
try {
    holed.concat().sort(Array.NUMERIC);
} catch (e:TypeError) {
    trace(e.errorID);
}
