// Constructors that only store their arguments and constants into the
// fields of their class: every storage, null and constants, a field
// written twice, the same object in two fields, a constant field, fields
// with declared values the constructor leaves alone, converted arguments,
// a subclass, and many objects linked and dropped (their counts must stay
// right for the walks that follow).
class Cell {
    public var i:int;
    public var u:uint;
    public var b:Boolean;
    public var n:Number;
    public var next:Cell;
    public var ints:Vector.<int>;

    public function Cell(i:int, u:uint, b:Boolean, n:Number, next:Cell, ints:Vector.<int>) {
        this.i = i;
        this.u = u;
        this.b = b;
        this.n = n;
        this.next = next;
        this.ints = ints;
    }

    public function text():String {
        return i + "/" + u + "/" + b + "/" + n + "/" + (next == null ? "-" : String(next.i)) + "/" +
            (ints == null ? "-" : ints.join(","));
    }
}

class Pair {
    public var left:Cell;
    public var right:Cell;
    public var count:int;
    public var scale:Number;
    public var on:Boolean;

    public function Pair(left:Cell, right:Cell) {
        this.left = left;
        this.right = left;
        this.right = right;
        this.count = 7;
        this.scale = -3;
        this.on = true;
    }
}

class Twice {
    public var a:Cell;
    public var b:Cell;

    public function Twice(c:Cell) {
        this.a = c;
        this.b = c;
        this.a = null;
    }
}

class Fixed {
    public const id:int;
    public var tag:int;

    public function Fixed(id:int, tag:int) {
        this.id = id;
        this.tag = tag;
    }
}

class Defaults {
    public var start:int = 5;
    public var label:String = "d";
    public var n:Number;
    public var next:Defaults;

    public function Defaults(next:Defaults) {
        this.next = next;
    }
}

class Wider extends Cell {
    public var extra:int;

    public function Wider(i:int, extra:int) {
        super(i, 1, false, 0.5, null, null);
        this.extra = extra;
    }
}

function cells():void {
    var v:Vector.<int> = new Vector.<int>();
    v.push(3);
    v.push(4);
    var last:Cell = new Cell(-2147483648, 4294967295, true, -0.1, null, v);
    trace(last.text());
    var c:Cell = new Cell(1, 2, false, NaN, last, null);
    trace(c.text());
    var d:Number = 3.7;
    var big:Number = 1e10;
    var k:int = -5;
    trace(new Cell(d, k, k, k, c, v).text());
    trace(new Cell(big, big, d, d, null, null).text());
    var w:Wider = new Wider(9, 10);
    trace(w.text() + " " + w.extra);
}

function pairs():void {
    var a:Cell = new Cell(10, 0, false, 0, null, null);
    var b:Cell = new Cell(20, 0, false, 0, null, null);
    var p:Pair = new Pair(a, b);
    trace(p.left.i + " " + p.right.i + " " + p.count + " " + p.scale + " " + p.on);
    var q:Pair = new Pair(null, null);
    trace((q.left == null) + " " + (q.right == null) + " " + q.count);
    var t:Twice = new Twice(a);
    trace((t.a == null) + " " + t.b.i);
    a = null;
    trace(t.b.text());
    var fx:Fixed = new Fixed(11, 12);
    trace(fx.id + " " + fx.tag);
    var df:Defaults = new Defaults(new Defaults(null));
    trace(df.start + " " + df.label + " " + df.n + " " + df.next.start + " " + (df.next.next == null));
}

function chains():void {
    var total:int = 0;
    for (var round:int = 0; round < 3; round++) {
        var head:Cell = null;
        for (var j:int = 0; j < 2000; j++)
            head = new Cell(j, j, (j & 1) == 0, j * 0.5, head, null);
        var held:Twice = new Twice(head.next);
        head = new Cell(-1, 0, false, 0, null, null);
        var sum:int = 0;
        for (var p:Cell = held.b; p != null; p = p.next)
            sum += p.i;
        total += sum + head.i;
    }
    trace("chains " + total);
}

cells();
pairs();
chains();
