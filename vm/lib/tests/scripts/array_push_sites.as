// push of one value on values typed Array, from one call site that sees
// every kind of Array in turn: dense ones growing past their first blocks,
// ones with holes up to the length, sparse ones, a length set by hand,
// subclasses that keep or override push, and null; and comparisons of
// untyped numbers read back from them.
function pushOne(a:Array, v:*):uint {
    return a.push(v);
}
function pushQuietly(a:Array, v:*):void {
    a.push(v);
}
function describe(a:Array):String {
    var parts:Array = [];
    for (var i:int = 0; i < a.length; i++)
        parts.push(i in a ? String(a[i]) : "_");
    return a.length + "[" + parts.join(",") + "]";
}

// Dense, through several growths, with every kind of value.
var dense:Array = [];
var lengths:Array = [];
for (var i:int = 0; i < 300; i++) {
    var n:uint = pushOne(dense, i % 7 == 0 ? null : i % 7 == 1 ? undefined : i % 7 == 2 ? "s" + i : i % 7 == 3 ? i / 4 : i);
    if (i % 37 == 0)
        lengths.push(n);
}
trace("dense", dense.length, lengths.join(","), dense[0], dense[1], dense[2 + 7 * 40], dense[3 + 7 * 41], dense[299]);
var objects:Array = [];
for (i = 0; i < 50; i++)
    pushQuietly(objects, {id: i});
var idSum:int = 0;
for (i = 0; i < objects.length; i++)
    idSum += objects[i].id;
trace("objects", objects.length, idSum);

// Holes up to the length, then pushes after them.
var holes:Array = [1, 2];
holes.length = 5;
trace("holes", pushOne(holes, "a"), describe(holes));
var gap:Array = [];
gap[3] = "three";
trace("gap", pushOne(gap, "four"), describe(gap));
// A deleted last element leaves a hole; the push goes after it.
var deleted:Array = [1, 2, 3];
delete deleted[2];
trace("deleted", pushOne(deleted, 4), describe(deleted));
// Sparse: an index far past the dense part.
var sparse:Array = [0];
sparse[100000] = "far";
trace("sparse", pushOne(sparse, "next"), sparse.length, sparse[100001], sparse[100000]);
// Shortened, then pushed.
var shortened:Array = [1, 2, 3, 4, 5];
shortened.length = 2;
trace("shortened", pushOne(shortened, 9), describe(shortened));
// From a literal and from the constructor with a length.
var made:Array = new Array(3);
trace("constructed", pushOne(made, "x"), describe(made));
var literal:Array = [5, 6, 7];
trace("literal", pushOne(literal, 8), describe(literal));
// Near the largest length: the push raises as the Array's own rules say.
var huge:Array = [];
huge.length = 4294967295;
try {
    pushOne(huge, 1);
    trace("huge", huge.length);
} catch (e:Error) {
    trace("huge error", e.errorID, huge.length);
}

// Subclasses: one keeps push, one overrides it; the same site serves them
// and plain Arrays in turn.
dynamic class Kept extends Array {
}
dynamic class Counting extends Array {
    public var pushes:int = 0;
    override AS3 function push(...values):uint {
        pushes++;
        var r:uint = length;
        for each (var v:* in values)
            r = super.push(v);
        return r;
    }
}
var kept:Kept = new Kept();
var counting:Counting = new Counting();
var plain:Array = [];
for (i = 0; i < 6; i++) {
    pushOne(i % 3 == 0 ? plain : i % 3 == 1 ? kept : counting, i);
    pushQuietly(i % 2 == 0 ? counting : plain, -i);
}
trace("kept", describe(kept), "counting", describe(counting), counting.pushes, "plain", describe(plain));

// null receivers raise.
try {
    pushOne(null, 1);
} catch (e:Error) {
    trace("null error", e.errorID);
}

// Untyped numbers from an Array compared: doubles, integers, NaN, -0 and
// the infinities, mixed.
var numbers:Array = [0.5, -0, 0, 1, 1.5, NaN, Infinity, -Infinity, 2, 1e300, -1e-300, 3];
var table:Array = [];
for (i = 0; i < numbers.length; i++) {
    var row:String = "";
    for (var j:int = 0; j < numbers.length; j++) {
        var x:* = numbers[i], y:* = numbers[j];
        row += (x < y ? "<" : "") + (x > y ? ">" : "") + (x <= y ? "l" : "") + (x >= y ? "g" : "") + " ";
        if (!(x < y) && !(x >= y))
            row += "? ";
    }
    table.push(row);
}
trace(table.join("\n"));
