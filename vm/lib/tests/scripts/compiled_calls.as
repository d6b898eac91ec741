// Calls compiled code binds to a compiled body: static methods calling
// themselves on their class, final and private methods on the receiver, a
// method a subclass overrides called on the receiver from the base class
// (the receiver's class decides, call after call), calls on typed values
// that are null (TypeError 1009, as the late-bound call raises), objects
// made by an initializer that only stores its arguments, fields of typed
// values read and written, null among them, and the stack trace of an
// error thrown several direct calls deep.
class Tree {
    public var left:Tree;
    public var right:Tree;
    public function Tree(left:Tree, right:Tree) {
        this.left = left;
        this.right = right;
    }
    public final function count():int {
        if (left == null)
            return 1;
        return 1 + left.count() + right.count();
    }
    private function depthBelow(d:int):int {
        return left == null ? d : left.depthBelow(d + 1);
    }
    public function depth():int { return depthBelow(0); }
    public static function build(d:int):Tree {
        if (d > 0)
            return new Tree(build(d - 1), build(d - 1));
        return new Tree(null, null);
    }
    public static function leftOf(t:Tree):Tree { return t.left; }
    public static function setRight(t:Tree, r:Tree):void { t.right = r; }
    public static function failAt(d:int):int {
        if (d == 0)
            throw new RangeError("bottom");
        return failAt(d - 1) + 1;
    }
}
class Shape {
    public function area():Number { return 0; }
    public function describe():String { return "area " + area(); }
}
class Square extends Shape {
    public var side:Number;
    public function Square(side:Number) { this.side = side; }
    override public function area():Number { return side * side; }
}
class Holder {
    public var item:Shape;
    public var other:Shape;
    public var n:int;
    public function Holder(item:Shape, other:Shape, n:int) {
        this.item = item;
        this.other = other;
        this.n = n;
    }
}

var t:Tree = Tree.build(10);
trace(t.count(), t.depth(), Tree.build(0).count());
var total:int = 0;
for (var i:int = 0; i < 200; i++)
    total += Tree.build(i % 6).count();
trace(total);
var shapes:Array = [new Shape(), new Square(3), new Shape(), new Square(0.5)];
var text:String = "";
for (var k:int = 0; k < 8; k++)
    text += Shape(shapes[k % 4]).describe() + ";";
trace(text);
var empty:Tree = null;
try {
    empty.count();
} catch (e:TypeError) {
    trace("count on null", e.errorID);
}
var leaf:Tree = new Tree(null, null);
try {
    leaf.right.depth();
} catch (e:TypeError) {
    trace("depth on null", e.errorID);
}
var pair:Tree = Tree.build(1);
Tree.setRight(pair, leaf);
trace("fields", Tree.leftOf(pair).count(), pair.right == leaf, Tree.leftOf(leaf) == null);
try {
    Tree.leftOf(null);
} catch (e:TypeError) {
    trace("field of null", e.errorID);
}
try {
    Tree.setRight(Tree.leftOf(leaf), pair);
} catch (e:TypeError) {
    trace("field set on null", e.errorID);
}
try {
    Tree.failAt(3);
} catch (e:RangeError) {
    trace(e.getStackTrace());
}
var sq:Square = new Square(2);
var hs:Array = [];
for (var m:int = 0; m < 1000; m++)
    hs.push(new Holder(m % 2 ? sq : null, m % 3 ? null : sq, m));
var seen:int = 0;
for each (var h:Holder in hs)
    seen += (h.item ? 1 : 0) + (h.other ? 2 : 0) + h.n;
trace(seen, Holder(hs[3]).item.area(), Holder(hs[3]).other.area(), Holder(hs[4]).item);
