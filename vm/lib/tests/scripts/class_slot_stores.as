// Stores into fields of a class type from one store site each, every value
// in turn and twice over: an object of exactly the class, one of a
// subclass, null and undefined (stored as null) are taken; any other value
// is refused with TypeError 1034 and leaves the field as it was. The
// objects stored stay reachable through the fields after the loop.
class K {
    public var tag:String;
    public function K(tag:String) { this.tag = tag; }
}
class L extends K {
    public function L() { super("l"); }
}
class Holder {
    public var k:K;
    public var any:Object;
}
var h:Holder = new Holder();
var values:Array = [new K("a"), null, new L(), undefined, new K("c"), {}, "text", 3, new K("b")];
for (var round:int = 0; round < 2; round++) {
    var line:String = "";
    for (var i:int = 0; i < values.length; i++) {
        try {
            h.k = values[i];
            h.any = values[i];
        } catch (e:TypeError) {
            line += e.errorID + ":";
        }
        line += (h.k ? h.k.tag : String(h.k)) + " ";
    }
    trace(line);
}
values = null;
trace(h.k.tag, h.any.tag, h.k is K, h.k === h.any);
