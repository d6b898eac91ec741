// Values coerced to Vector types inside functions (results and local
// variables): vectors of each element kind, of a class, of any type, null
// and undefined, and values of other types (1034), also at one site that
// meets them in turn.
class Item {
    public var n:int;
    function Item(n:int) { this.n = n; }
}
class Other {}
function asInts(x:*):Vector.<int> { return x; }
function asUints(x:*):Vector.<uint> { return x; }
function asNumbers(x:*):Vector.<Number> { var v:Vector.<Number> = x; return v; }
function asItems(x:*):Vector.<Item> { return x; }
function asAny(x:*):Vector.<*> { return x; }
function asStrings(x:*):Vector.<String> { return x; }

var ints:Vector.<int> = new Vector.<int>();
ints.push(1, -2);
var uints:Vector.<uint> = new Vector.<uint>();
uints.push(3000000000);
var numbers:Vector.<Number> = new Vector.<Number>();
numbers.push(0.5);
var items:Vector.<Item> = new Vector.<Item>();
items.push(new Item(7));
var anys:Vector.<*> = new Vector.<*>();
anys.push(undefined, "u");
var strings:Vector.<String> = new Vector.<String>();
strings.push("s");
trace(asInts(ints), asUints(uints), asNumbers(numbers), asItems(items)[0].n, asAny(anys), asStrings(strings));
trace(asInts(null), asItems(undefined), asAny(null), asStrings(undefined));
var total:int = 0;
for (var k:int = 0; k < 50; ++k)
    total += asInts(ints).length + asItems(items).length;
trace(total);
var wrong:Array = [uints, numbers, items, anys, strings, [1, 2], "1,2", 3, new Other()];
for (var w:int = 0; w < wrong.length; ++w) {
    try {
        asInts(wrong[w]);
        trace(w, "accepted");
    } catch (e:TypeError) {
        trace(w, e.errorID);
    }
}
try {
    asItems(new Vector.<Other>());
} catch (e:TypeError) {
    trace("other class", e.errorID);
}
try {
    asAny(ints);
} catch (e:TypeError) {
    trace("int vector as any", e.errorID);
}
