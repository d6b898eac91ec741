// Typed fields read and written through the inline caches of property
// instructions, with numbers computed in the running method: every storage
// kind, values that need converting on the way in, a second class at the
// same instruction, and a null receiver.
class Cell {
    public var n:Number = 0.5;
    public var i:int = 3;
    public var u:uint = 4;
    public var b:Boolean = false;
    public var s:String = "s";
    public var o:Object = null;
    public var any:* = undefined;
    public var next:Cell = null;
}

class WideCell extends Cell {
    public var extra:Number = 9.75;
}

function touch(c:Cell, k:Number):String {
    c.n = c.n * k + 0.125;
    c.i = c.n * 2;
    c.u = c.n * 3;
    c.b = c.n;
    c.s = String(c.n * 10);
    c.o = c.n + 1;
    c.any = c.n - 1;
    var before:Number = c.n;
    c.n += 1.5;
    return [c.n, before, c.i, c.u, c.b, c.s, c.o, c.any, c.next].join(" ");
}

var plain:Cell = new Cell();
var wide:Cell = new WideCell();
for (var round:int = 0; round < 3; round++) {
    trace(touch(plain, 1.5 + round));
    trace(touch(wide, -2.25 * round));
}
plain.next = wide;
trace(plain.next.n, plain.next === wide, (wide as WideCell).extra * 2);

var loose:Object = plain;
loose.n = "2.5";
loose.i = -7.9;
loose.u = -1;
loose.next = undefined;
trace(plain.n, plain.i, plain.u, plain.next);

var sum:Number = 0;
for (var k:int = 0; k < 100; k++) {
    plain.n = plain.n * 1.01 + k * 0.5;
    sum += plain.n;
}
trace(sum, plain.n);

try {
    loose.next = 1.5;
} catch (e:TypeError) {
    trace("TypeError", e.errorID);
}
var missing:Cell = null;
try {
    missing.n = sum * 2;
} catch (e:TypeError) {
    trace("TypeError", e.errorID);
}
try {
    trace(missing.n * 2);
} catch (e:TypeError) {
    trace("TypeError", e.errorID);
}
