// Methods of classes reading their script's definitions (classes,
// variables, functions) and comparing instances with null: a class's own
// static of the same name as a script definition takes precedence inside
// that class only.
var label:String = "script label";
var made:int = 0;
function twice(x:int):int { return 2 * x; }

class Node {
    public var next:Node;
    public function Node(n:Node) { next = n; made++; }
    public function length():int {
        var n:int = 0;
        for (var p:Node = this; p != null; p = p.next)
            n++;
        return n;
    }
    public function tail():String {
        if (next === null)
            return "tail";
        if (next == undefined)
            return "never";
        return "inner";
    }
    public static function chain(k:int):Node { return k == 0 ? new Node(null) : new Node(chain(k - 1)); }
    public function describe():String { return label + " " + twice(length()); }
}
class Shadow {
    public static var label:String = "static label";
    public function describe():String { return label; }
    public static function describeStatic():String { return label; }
}

var n:Node = Node.chain(4);
trace(n.length(), n.tail(), n.next.next.next.next.tail(), made, n.describe());
trace(new Shadow().describe(), Shadow.describeStatic(), label);
label = "changed";
trace(n.describe(), new Shadow().describe());
var none:Node = null;
trace(none == null, none === null, n == null, n === null, n.next != null, n.next !== null);
