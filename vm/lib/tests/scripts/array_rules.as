// Array rules of this runtime where ECMAScript differs (each marked) and
// the parts ECMAScript lacks.
function errorOf(f:Function):String {
    try { f(); } catch (e:Error) { return String(e.errorID); }
    return "none";
}
// Construction: a single Number is a length, anything else elements.
trace(new Array(3).length, new Array(4294967295).length, new Array("3").length, new Array(1, 2).length);
trace(errorOf(function():void { new Array(-1); }), errorOf(function():void { new Array(3.5); }));
var big:Array = new Array(4294967295);
trace(big.length, 0 in big);
// A length that is no uint is RangeError 2108 for current content (the
// compatibility switch of bug 661330); a uint is taken as it is.
var neg:Array = [1, 2];
var m1:int = -1;
trace(errorOf(function():void { neg.length = m1; }), errorOf(function():void { neg.length = 1.5; }), neg.length);
var lengthOf:* = 1;
neg.length = lengthOf;
trace(neg.length, neg[1]);
// Only the Boolean true counts as a callback's true (ECMAScript: any truthy value).
trace([1, 2, 3].every(function(x:*, i:*, o:*):* { return 1; }));
trace([1, 2, 3].some(function(x:*, i:*, o:*):* { return "yes"; }));
trace([1, 2].filter(function(x:*, i:*, o:*):* { return 1; }).length);
trace([1].some(function(x:*, i:*, o:*):* { return Infinity; }), [1].every(function(x:*, i:*, o:*):* { return {}; }),
      [1].filter(function(x:*, i:*, o:*):* { return "yes"; }).length);
// Holes are visited as undefined (ECMAScript skips them).
var holes:Array = [];
holes[2] = "c";
var seen:Array = [];
holes.forEach(function(x:*, i:*, o:*):* { seen.push(i + "=" + x); });
trace(seen);
trace(holes.indexOf(undefined), holes.lastIndexOf(undefined));
// A negative fromIndex beyond the length searches index 0 (ECMAScript: -1).
trace([5, 6, 7].lastIndexOf(5, -10));
// concat of a receiver that is no Array adds nothing for it (ECMAScript adds it).
trace(Array.prototype.public::concat.call({}, [1], 2).length);
// slice reads holes as undefined elements (ECMAScript keeps the holes).
var sl:Array = holes.slice(0);
trace(sl.length, 0 in sl, sl[2]);
// A method closure as callback with a this object.
class Holder {
    public var k:int = 10;
    public function add(x:*, i:*, o:*):* { return x + k; }
}
var h:Holder = new Holder();
trace(errorOf(function():void { [1].forEach(h.add, {}); }), [1, 2].map(h.add, {}));
trace(errorOf(function():void { [1].every(h.add, undefined); }), [1].every(h.add, null));
// The AS3 methods ECMAScript lacks.
var ins:Array = [1, 2, 3];
ins.insertAt(1, "a");
ins.insertAt(-1, "b");
ins.insertAt(100, "c");
trace(ins);
trace(ins.removeAt(0), ins.removeAt(-1), ins.removeAt(100), ins);
trace(ins.includes("a"), ins.includes(NaN), [NaN].includes(NaN), [].isEmpty(), ins.isEmpty());
// The prototype functions are not enumerable; the class's constants exist.
var names:int = 0;
for (var n:String in Array.prototype)
    names++;
trace(names, Array.CASEINSENSITIVE, Array.DESCENDING, Array.UNIQUESORT, Array.RETURNINDEXEDARRAY, Array.NUMERIC, Array.length);
// toString of something else than an Array.
trace(errorOf(function():void { Array.prototype.public::toString.call({}); }));
trace(Array.prototype.public::join.call({length: 2, 0: "x", 1: "y"}));
// splice without arguments does nothing.
var sp:Array = [1, 2];
trace(sp.splice(), sp);
// Subclasses: a dynamic one keeps elements, a sealed one refuses them.
dynamic class Stack extends Array {
    public function top():* { return this[length - 1]; }
}
class Sealed extends Array {}
var st:Stack = new Stack();
st.push(1, 2, 3);
trace(st.length, st.top(), st is Array, st.join("|"));
var sealed:Sealed = new Sealed();
trace(errorOf(function():void { sealed[0] = 1; }), sealed.length);
// for-in lists dense indexes, then the other properties.
var en:Array = [10, 20];
en.extra = "e";
var keys:Array = [];
for (var key:* in en)
    keys.push(key);
trace(keys);
// toLocaleString: each element's own toLocaleString, null and undefined
// contribute nothing; the receiver must be an Array.
var local:Object = {toLocaleString: function():String { return "L"; }};
trace([1, null, undefined, 2.5].toLocaleString(), [local, local].toLocaleString());
trace(errorOf(function():void { Array.prototype.public::toLocaleString.call({}); }));
// The prototype functions on a receiver that is no object (ECMAScript makes
// it a wrapper object first): the natives' searches and iterations see no
// elements and slice and splice give null; join, push and unshift read and
// write the receiver's properties, which a String (no index properties) or a
// Number (not even a length) does not have.
var A:Object = Array.prototype;
for each (var prim:* in ["abc", 42]) {
    trace(A.public::slice.call(prim, 1), A.public::splice.call(prim, 0, 1), A.public::indexOf.call(prim, "b"),
          A.public::lastIndexOf.call(prim, "b"), A.public::every.call(prim, function(x:*, i:*, o:*):* { return false; }),
          A.public::some.call(prim, function(x:*, i:*, o:*):* { return true; }),
          A.public::map.call(prim, function(x:*, i:*, o:*):* { return x; }).length,
          A.public::filter.call(prim, function(x:*, i:*, o:*):* { return true; }).length,
          A.public::reverse.call(prim) === prim, A.public::pop.call(prim), A.public::shift.call(prim),
          A.public::concat.call(prim, 1, [2]).join());
    trace(errorOf(function():void { A.public::join.call(prim); }), errorOf(function():void { A.public::push.call(prim, 1); }),
          errorOf(function():void { A.public::unshift.call(prim, 1); }),
          errorOf(function():void { A.public::toString.call(prim); }));
}
