// Fields of every storage read and written many times on one value in a
// straight run of code (compiled code tests such a value's class once per
// run): receivers of the class, of subclasses (one dynamic), of another
// class through an untyped path, null in the middle of a run, and a local
// that changes value between accesses.
class Node {
    public var count:int = 1;
    public var size:uint = 2;
    public var on:Boolean = true;
    public var weight:Number = 0.5;
    public var label:String = "n";
    public var extra:Object;
    public var any:*;
    public var next:Node;
    public var ints:Vector.<int> = new Vector.<int>();
    public var list:Array = [];
    public const kind:String = "node";

    public function touch(k:int):String {
        count += k;
        size -= 1;
        on = !on;
        weight *= 2;
        label = label + k;
        extra = {k: k};
        any = k & 1 ? "odd" : k;
        ints.push(count);
        list.push(label.length);
        return count + "/" + size + "/" + on + "/" + weight + "/" + label + "/" + extra.k + "/" + any + "/" +
            ints.length + "/" + list.length + "/" + kind;
    }
}
class Heavy extends Node {
    public var more:Number = 7;
    override public function touch(k:int):String { more += k; return super.touch(k) + "/" + more; }
}
dynamic class Loose extends Node {
    public var note:String = "loose";
}
class Other {
    public var count:int = 100;
    public var weight:Number = 9;
}

function link(a:Node, b:Node):int {
    // One value, many fields; then the local takes another value.
    var p:Node = a;
    p.next = b;
    p.count = p.count + p.size;
    p.weight = p.weight + p.count;
    p.label = p.label + p.weight;
    p.any = p.next;
    var first:int = p.count;
    p = b;
    p.count = first * 10;
    p.weight = -p.weight;
    return p.count + (p.next == null ? 0 : 1);
}

function sum(n:Node):Number {
    var total:Number = 0;
    while (n != null) {
        total += n.count + n.size + n.weight + (n.on ? 1 : 0) + n.label.length;
        n = n.next;
    }
    return total;
}

var nodes:Array = [new Node(), new Heavy(), new Loose(), new Node(), new Heavy()];
for (var i:int = 0; i < nodes.length; i++)
    trace("touch", i, nodes[i].touch(i), nodes[i].touch(i + 1));
for (i = 0; i + 1 < nodes.length; i++)
    trace("link", i, link(nodes[i], nodes[i + 1]));
trace("sum", sum(nodes[0]));
var loose:Loose = nodes[2];
loose.dyn = 5;
trace("loose", loose.note, loose.dyn, loose.count, loose.label);

// An untyped path: another class with the same names.
function bump(o:*):String { o.count += 1; o.weight += 0.25; return o.count + ":" + o.weight; }
var others:Array = [new Other(), nodes[0], new Other(), nodes[1]];
for (i = 0; i < others.length; i++)
    trace("bump", i, bump(others[i]));

// Null between two accesses of a run.
function both(a:Node, b:Node):String {
    var r:String = "";
    try {
        a.count = 3;
        r += a.count;
        b.count = 4;
        r += b.count;
    } catch (e:TypeError) {
        r += "|" + e.errorID;
    }
    return r + "|" + a.count;
}
trace("both", both(nodes[3], nodes[4]), both(nodes[3], null));

// Fields written with values of other types.
var n:Node = new Node();
n.count = 3.75;
n.size = -1;
n.on = 0;
n.weight = 1;
n.label = null;
n.extra = n;
n.next = null;
n.any = undefined;
trace("converted", n.count, n.size, n.on, n.weight, n.label, n.extra == n, n.next, n.any);

// Names no class binds, through the same sites again and again: dynamic
// properties that come and go on plain objects and on a dynamic class's
// instances, one found on the prototype, and a sealed object that has none.
function readDyn(o:Object):String { return String(o.dyn) + "/" + String(o.count); }
function writeDyn(o:Object, v:*):void { o.dyn = v; }
var plain:Object = {};
var looseToo:Loose = new Loose();
var targets:Array = [plain, looseToo, plain, looseToo];
for (i = 0; i < targets.length; i++) {
    var before:String = readDyn(targets[i]);
    writeDyn(targets[i], "set" + i);
    var during:String = readDyn(targets[i]);
    delete targets[i].dyn;
    trace("dyn", i, before, during, readDyn(targets[i]));
}
Object.prototype.dyn = "proto";
trace("dyn proto", readDyn(plain), readDyn(looseToo));
delete Object.prototype.dyn;
trace("dyn gone", readDyn(plain));
var sealed:Other = new Other();
try {
    trace(readDyn(sealed));
} catch (e:ReferenceError) {
    trace("dyn read", e.errorID);
}
try {
    writeDyn(sealed, 1);
} catch (e:ReferenceError) {
    trace("dyn write", e.errorID);
}
trace("dyn after", readDyn(plain), readDyn(looseToo));
