// Element reads and writes, and lengths, on receivers whose static type is a
// Vector or Array, with int, uint and Number indexes: in compiled code the
// in-range case is done in place and everything else takes the late-bound
// route, so every line must read the same however the program runs.
class Point {
    public var x:int;
    public function Point(x:int) { this.x = x; }
    public function toString():String { return "P" + x; }
}
class Other {}
dynamic class LooseArray extends Array {}
class SealedArray extends Array {}
dynamic class LongArray extends Array {
    override public function get length():uint { return 99; }
}

function show(v:*):String {
    if (v is Number && v == 0 && 1 / v < 0) return "-0";
    return typeof v + ":" + v;
}
function outcome(f:Function):String {
    try { return show(f()); } catch (e:Error) { return "error " + e.errorID + " " + e.message; }
    return "";
}

function vi_i(v:Vector.<int>, i:int):* { return v[i]; }
function vi_u(v:Vector.<int>, i:uint):* { return v[i]; }
function vi_n(v:Vector.<int>, i:Number):* { return v[i]; }
function vu_i(v:Vector.<uint>, i:int):* { return v[i]; }
function vu_u(v:Vector.<uint>, i:uint):* { return v[i]; }
function vu_n(v:Vector.<uint>, i:Number):* { return v[i]; }
function vd_i(v:Vector.<Number>, i:int):* { return v[i]; }
function vd_u(v:Vector.<Number>, i:uint):* { return v[i]; }
function vd_n(v:Vector.<Number>, i:Number):* { return v[i]; }
function va_i(v:Vector.<*>, i:int):* { return v[i]; }
function va_u(v:Vector.<*>, i:uint):* { return v[i]; }
function va_n(v:Vector.<*>, i:Number):* { return v[i]; }
function vp_i(v:Vector.<Point>, i:int):* { return v[i]; }
function vp_u(v:Vector.<Point>, i:uint):* { return v[i]; }
function vp_n(v:Vector.<Point>, i:Number):* { return v[i]; }
function ar_i(a:Array, i:int):* { return a[i]; }
function ar_u(a:Array, i:uint):* { return a[i]; }
function ar_n(a:Array, i:Number):* { return a[i]; }
function vi_b(v:Vector.<int>, i:Boolean):* { return v[i]; }
function ar_b(a:Array, i:Boolean):* { return a[i]; }

function wvi_i(v:Vector.<int>, i:int, x:Number):void { v[i] = x; }
function wvi_n(v:Vector.<int>, i:Number, x:*):void { v[i] = x; }
function wvu_u(v:Vector.<uint>, i:uint, x:Number):void { v[i] = x; }
function wvu_n(v:Vector.<uint>, i:Number, x:int):void { v[i] = x; }
function wvd_i(v:Vector.<Number>, i:int, x:Number):void { v[i] = x; }
function wvd_u(v:Vector.<Number>, i:uint, x:*):void { v[i] = x; }
function wva_i(v:Vector.<*>, i:int, x:*):void { v[i] = x; }
function wva_n(v:Vector.<*>, i:Number, x:*):void { v[i] = x; }
function wvo_u(v:Vector.<Object>, i:uint, x:*):void { v[i] = x; }
function wvp_i(v:Vector.<Point>, i:int, x:*):void { v[i] = x; }
function wvp_n(v:Vector.<Point>, i:Number, x:Point):void { v[i] = x; }
function war_i(a:Array, i:int, x:*):void { a[i] = x; }
function war_u(a:Array, i:uint, x:Number):void { a[i] = x; }
function war_n(a:Array, i:Number, x:*):void { a[i] = x; }

function len_vi(v:Vector.<int>):uint { return v.length; }
function len_vu(v:Vector.<uint>):* { return v.length; }
function len_vd(v:Vector.<Number>):Number { return v.length; }
function len_va(v:Vector.<*>):int { return v.length; }
function len_vp(v:Vector.<Point>):uint { return v.length; }
function len_ar(a:Array):uint { return a.length; }

var indexes:Array = [0, 1, 2, 3, 4, -1, 2147483647, 2147483648, 4294967295, 1.5, NaN, -0, Infinity];

function readAll(label:String, readers:Array, receiver:*):void {
    for (var k:int = 0; k < readers.length; k++) {
        var line:String = label + " " + ["int", "uint", "Number"][k] + ":";
        for (var j:int = 0; j < indexes.length; j++) {
            var i:* = indexes[j];
            line += " [" + i + "] " + outcome(function():* { return readers[k](receiver, i); });
        }
        trace(line);
    }
}

var vi:Vector.<int> = new Vector.<int>();
vi.push(5, -7, 2147483647);
var vu:Vector.<uint> = new Vector.<uint>();
vu.push(1, 4294967295, 0);
var vd:Vector.<Number> = new Vector.<Number>();
vd.push(0.5, -0, NaN);
var va:Vector.<*> = new Vector.<*>();
va.push(undefined, null, "s");
var vp:Vector.<Point> = new Vector.<Point>();
vp.push(new Point(1), null, new Point(3));
var ar:Array = [1, , "x"];

readAll("Vector.<int>", [vi_i, vi_u, vi_n], vi);
readAll("Vector.<uint>", [vu_i, vu_u, vu_n], vu);
readAll("Vector.<Number>", [vd_i, vd_u, vd_n], vd);
readAll("Vector.<*>", [va_i, va_u, va_n], va);
readAll("Vector.<Point>", [vp_i, vp_u, vp_n], vp);
readAll("Array", [ar_i, ar_u, ar_n], ar);

// Null and undefined receivers; a Vector.<*> grown by its length reads
// its new elements as the interpreter does.
trace("null", outcome(function():* { return vi_i(null, 0); }), outcome(function():* { return ar_n(null, 1.5); }),
      outcome(function():* { return vp_u(null, 0); }), outcome(function():* { return len_ar(null); }),
      outcome(function():* { return len_va(null); }));
va.length = 5;
trace("grown", va_i(va, 3), va_i(va, 4), len_va(va));

// Holes: undefined until the prototype chain has the index, then its value.
var holes:Array = [10, , 30];
holes[6] = 70;
trace("holes", ar_i(holes, 1), ar_n(holes, 4), ar_u(holes, 6), len_ar(holes));
Array.prototype[1] = "proto1";
Array.prototype[4] = "proto4";
trace("proto", ar_i(holes, 1), ar_n(holes, 4), ar_i(holes, 0), ar_i([], 1));
delete Array.prototype[1];
delete Array.prototype[4];
trace("proto gone", ar_i(holes, 1), ar_n(holes, 4));
// An Array whose dense part starts past 0, and a sparse one.
var late:Array = [];
late[3] = "three";
late[4] = "four";
var sparse:Array = [];
sparse[1] = "one";
sparse[1000000] = "million";
sparse[4294967294] = "last";
trace("late", ar_i(late, 2), ar_i(late, 3), ar_u(late, 4), ar_n(late, 5), len_ar(late));
trace("sparse", ar_i(sparse, 1), ar_u(sparse, 1000000), ar_n(sparse, 4294967294), ar_i(sparse, 2), len_ar(sparse));
// Names that are not indexes reach dynamic properties.
var named:Array = [0, 1];
named["-1"] = "minus";
named["1.5"] = "half";
named["NaN"] = "nan";
named["true"] = "yes";
trace("named", ar_i(named, -1), ar_n(named, -1), ar_n(named, 1.5), ar_n(named, NaN), ar_u(named, 4294967295),
      ar_b(named, true), ar_b(named, false), outcome(function():* { return vi_b(vi, true); }));

// Writes: in range, at the length, past it, and every kind of index.
function contents(target:*):String {
    if (!(target is Array))
        return target.join("|");
    var s:String = "";
    for (var k:int = 0; k < 5; k++)
        s += (k in target ? String(target[k]) : "-") + "|";
    for (var name:String in target)
        if (!(uint(name) < 5 && String(uint(name)) == name))
            s += name + "=" + target[name] + ";";
    return s;
}
function writeAll(label:String, writer:Function, make:Function, value:*):void {
    var line:String = label + ":";
    for (var j:int = 0; j < indexes.length; j++) {
        var target:* = make();
        var i:* = indexes[j];
        var r:String = outcome(function():* { writer(target, i, value); return target.length; });
        line += " [" + i + "] " + r + " " + contents(target);
    }
    trace(line);
}
function threeInts():Vector.<int> { var v:Vector.<int> = new Vector.<int>(); v.push(1, 2, 3); return v; }
function threeUints():Vector.<uint> { var v:Vector.<uint> = new Vector.<uint>(); v.push(1, 2, 3); return v; }
function threeNumbers():Vector.<Number> { var v:Vector.<Number> = new Vector.<Number>(); v.push(1, 2, 3); return v; }
function threeAny():Vector.<*> { var v:Vector.<*> = new Vector.<*>(); v.push(1, "2", null); return v; }
function threeObjects():Vector.<Object> { var v:Vector.<Object> = new Vector.<Object>(); v.push(1, "2", null); return v; }
function threePoints():Vector.<Point> { var v:Vector.<Point> = new Vector.<Point>(); v.push(new Point(1), null, new Point(3)); return v; }
function threeFixed():Vector.<int> { return new Vector.<int>(3, true); }
function threeFixedPoints():Vector.<Point> { var v:Vector.<Point> = new Vector.<Point>(3, true); return v; }
function threeArray():Array { return [1, , 3]; }

writeAll("Vector.<int> int 3.9", wvi_i, threeInts, 3.9);
writeAll("Vector.<int> Number '-12'", wvi_n, threeInts, "-12");
writeAll("Vector.<int> fixed", wvi_i, threeFixed, -2.5);
writeAll("Vector.<uint> uint -1", wvu_u, threeUints, -1);
writeAll("Vector.<uint> Number 7", wvu_n, threeUints, 7);
writeAll("Vector.<Number> int 0.25", wvd_i, threeNumbers, 0.25);
writeAll("Vector.<Number> uint true", wvd_u, threeNumbers, true);
writeAll("Vector.<*> int undefined", wva_i, threeAny, undefined);
writeAll("Vector.<*> Number point", wva_n, threeAny, new Point(9));
writeAll("Vector.<Object> uint undefined", wvo_u, threeObjects, undefined);
writeAll("Vector.<Point> int point", wvp_i, threePoints, new Point(8));
writeAll("Vector.<Point> int other", wvp_i, threePoints, new Other());
writeAll("Vector.<Point> int string", wvp_i, threePoints, "P8");
writeAll("Vector.<Point> int null", wvp_i, threePoints, null);
writeAll("Vector.<Point> Number point", wvp_n, threePoints, new Point(7));
writeAll("Vector.<Point> fixed", wvp_i, threeFixedPoints, new Point(6));
writeAll("Array int", war_i, threeArray, "a");
writeAll("Array uint 0.5", war_u, threeArray, 0.5);
writeAll("Array Number undefined", war_n, threeArray, undefined);
writeAll("Array int point", war_i, threeArray, new Point(4));
writeAll("Array Number string", war_n, threeArray, "s");
trace("null write", outcome(function():* { wvd_i(null, 0, 1); return 0; }),
      outcome(function():* { war_n(null, 1.5, 1); return 0; }), outcome(function():* { wvp_i(null, 0, null); return 0; }),
      outcome(function():* { wva_i(undefined, 0, 1); return 0; }));

// An Array grows one element at a time by writes at its length, and a
// fill loop over the dense part; a write into a hole fills it.
function fill(a:Array, n:int):void {
    for (var i:int = 0; i < n; i++) a[a.length] = i * i;
    for (var k:uint = 0; k < a.length; k++) a[k] = a[k] + 1;
}
var grown:Array = [];
fill(grown, 40);
trace("fill", len_ar(grown), grown[0], grown[39], ar_u(grown, 20));
var gap:Array = [1, , 3];
war_i(gap, 1, 2);
trace("gap filled", gap.join(), len_ar(gap), 1 in gap);
function bump(v:Vector.<Number>, o:Array):void {
    for (var i:int = 0; i < v.length; i++) { v[i] += 0.5; v[i] *= 2; }
    for (var j:int = 0; j < o.length; j++) o[j] += "!";
}
var bv:Vector.<Number> = threeNumbers();
var bo:Array = ["a", "b"];
bump(bv, bo);
trace("compound", bv.join(), bo.join());

// Array subclasses typed as Array: a dynamic one stores as an Array does, a
// sealed one refuses, one with its own length getter reports that.
var loose:LooseArray = new LooseArray();
war_i(loose, 0, "zero");
war_n(loose, 1, "one");
trace("loose", ar_i(loose, 0), ar_u(loose, 1), len_ar(loose), loose.length);
var sealed:SealedArray = new SealedArray();
trace("sealed", outcome(function():* { war_i(sealed, 0, 1); return 0; }), outcome(function():* { return ar_i(sealed, 0); }),
      outcome(function():* { return len_ar(sealed); }));
var longer:LongArray = new LongArray();
war_i(longer, 0, "x");
trace("own length", len_ar(longer), ar_i(longer, 0), ar_n(longer, 0));

// Vectors made in the body: their type comes from the type application.
// One of float elements is no object vector, and its elements take the
// late-bound route.
function localPoints(n:int):int {
    var v:Vector.<Point> = new Vector.<Point>();
    for (var i:int = 0; i < n; i++) v[i] = new Point(i);
    var s:int = 0;
    for (var j:int = 0; j < v.length; j++) s += v[j].x;
    return s + v.length;
}
function localFloats():String {
    var fv:Vector.<float> = new Vector.<float>(2);
    fv[0] = 1.5;
    fv[1] = fv[0] * 3;
    fv[2] = 0.1;
    return fv.length + " " + fv[0] + " " + fv[1] + " " + fv[2] + " " + (fv is Vector.<float>);
}
trace("local", localPoints(10), localFloats());

// Lengths of every kind.
trace("lengths", len_vi(vi), len_vu(vu), len_vd(vd), len_va(va), len_vp(vp), len_ar(ar), len_vi(threeFixed()));

// Values stored through the typed paths survive collections: the stores
// go through the write barrier.
function storeAll(v:Vector.<Point>, a:Array, w:Vector.<*>, n:int):void {
    for (var i:int = 0; i < n; i++) {
        v[i] = new Point(i);
        a[i] = new Point(-i);
        w[i] = "s" + i;
    }
}
function checkAll(v:Vector.<Point>, a:Array, w:Vector.<*>, n:int):String {
    var bad:int = 0;
    for (var i:int = 0; i < n; i++) {
        var p:Point = v[i];
        if (p.x != i) bad++;
        if (a[i].x != -i) bad++;
        if (w[i] != "s" + i) bad++;
    }
    return "checked " + n + " bad " + bad;
}
var keepV:Vector.<Point> = new Vector.<Point>(3000);
var keepA:Array = new Array(3000);
var keepW:Vector.<*> = new Vector.<*>(3000);
storeAll(keepV, keepA, keepW, 3000);
var churn:Array = [];
for (var c:int = 0; c < 200000; c++) {
    churn[c % 1000] = new Point(c);
    if (c % 50000 == 0) storeAll(keepV, keepA, keepW, 3000);
}
trace(checkAll(keepV, keepA, keepW, 3000));

// Runs of accesses without a label between them: an append in the middle
// (the late-bound route; the vector may move its elements) must not leave
// the later in-range accesses of the run on the old storage, nor a shrink
// done by a call between them.
function appendsInRun(v:Vector.<int>):String {
    v[0] = 1;
    v[v.length] = 9;
    v[1] = 2;
    v[2] = v[0] + v[1];
    return v.join(",");
}
function numbersInRun(v:Vector.<Number>, w:Vector.<Number>):String {
    w[0] = v[0] * 2;
    v[v.length] = 0.5;
    w[1] = v[1] + v[v.length - 1];
    v[1] = w[0] + w[1];
    return v.join(",") + "|" + w.join(",");
}
function shrinkInRun(v:Vector.<uint>):String {
    var a:uint = v[3];
    v.length = 2;
    var b:* = uintOutcome(v);
    v[1] = a;
    return a + " " + b + " " + v.join(",");
}
function uintOutcome(v:Vector.<uint>):String {
    try { return String(v[3]); } catch (e:RangeError) { return "RangeError " + e.errorID; }
    return "";
}
function sameVectorTwice(v:Vector.<int>, u:Vector.<int>):String {
    v[0] = 5;
    u[0] = u[0] + 1;
    v[1] = v[0] * 10;
    return v.join(",") + "|" + u.join(",");
}
for (var n:int = 3; n <= 9; n++) {
    var runInts:Vector.<int> = new Vector.<int>(n);
    var nums:Vector.<Number> = new Vector.<Number>(n);
    for (var q:int = 0; q < n; q++) nums[q] = q + 0.25;
    trace("run", n, appendsInRun(runInts), numbersInRun(nums, new Vector.<Number>(2)));
}
var shrunk:Vector.<uint> = new Vector.<uint>(5);
shrunk[3] = 4000000000;
trace("run shrink", shrinkInRun(shrunk));
var twice:Vector.<int> = new Vector.<int>(2);
trace("run alias", sameVectorTwice(twice, twice));
trace("run null", outcome(function():* { return appendsInRun(null); }));
var fixedRun:Vector.<int> = new Vector.<int>(3, true);
trace("run fixed", outcome(function():* { return appendsInRun(fixedRun); }), fixedRun.join(","));
