// Comparators declared (Number, Number):Number that the sort calls with
// unboxed numbers, beside the same bodies untyped (called with the array's
// values): every pair of sorts must order alike and make the same calls.
var seen:Array = [];
function typedNegZero(a:Number, b:Number):Number { seen.push(a + ":" + b); return a < b ? -0 : (a > b ? 1 : 0); }
function untypedNegZero(a:*, b:*):* { seen.push(a + ":" + b); return a < b ? -0 : (a > b ? 1 : 0); }
function typedWide(a:Number, b:Number):Number { seen.push(a + ":" + b); return (a - b) * 1e10; }
function untypedWide(a:*, b:*):* { seen.push(a + ":" + b); return (a - b) * 1e10; }
function typedText(a:Number, b:Number):Number { seen.push(a + ":" + b); var r:* = String(a - b); return r; }
function untypedText(a:*, b:*):* { seen.push(a + ":" + b); return Number(String(a - b)); }
function typedNothing(a:Number, b:Number):Number { seen.push(a + ":" + b); var r:*; return r; }
function untypedNothing(a:*, b:*):* { seen.push(a + ":" + b); return NaN; }
function typedKinds(a:Number, b:Number):Number { seen.push(typeof a + (a is int) + typeof b + (b is int)); return a - b; }
function untypedKinds(a:*, b:*):* { seen.push(typeof a + (a is int) + typeof b + (b is int)); return a - b; }
function same(values:Array, typed:Function, untyped:Function, options:uint = 0):String {
    seen = [];
    var t:String = values.concat().sort(typed, options).join();
    var tc:String = seen.join();
    seen = [];
    var u:String = values.concat().sort(untyped, options).join();
    var uc:String = seen.join();
    return (t == u) + " " + (tc == uc) + " " + t;
}
var values:Array = [3, -0.5, 7, 1099511627776, -Infinity, 2, 0, 2.5, -7, 3, Infinity, 1, -0.5, 4294967296.5];
trace(same(values, typedNegZero, untypedNegZero));
trace(same(values, typedWide, untypedWide));
trace(same(values, typedWide, untypedWide, Array.DESCENDING));
trace(same(values, typedText, untypedText));
trace(same(values, typedNothing, untypedNothing).substr(0, 10));
trace(same([1, -0, 0.5, 2147483647, 2147483648, -2147483648, -2147483649], typedKinds, untypedKinds));

// A comparator that sorts again: each sort's frames are its own.
var depth:int = 0;
function nested(a:Number, b:Number):Number {
    if (depth < 2) {
        depth++;
        var inner:Array = [b, a, 5, -5].sort(nested);
        depth--;
        if (inner.join() != [a, b, 5, -5].sort(Array.NUMERIC).join())
            trace("inner out of order", inner);
    }
    return a - b;
}
trace([9, 4, 6, 1, 8].sort(nested));

// A throw from the comparator ends the sort and reaches the caller; the
// sort after it runs as before.
var calls:int = 0;
function failing(a:Number, b:Number):Number {
    if (++calls == 5)
        throw new RangeError("fifth", 5);
    return a - b;
}
try {
    [5, 4, 3, 2, 1, 0].sort(failing);
} catch (e:RangeError) {
    trace(e.message, e.errorID, calls);
}
trace([2.5, 1.5, 3.5].sort(failing));
