// Classes and interfaces: inheritance, super, initializers, statics,
// accessors, override, final, dynamic, access namespaces.
package shapes {
    public interface INamed {
        function get name():String;
    }
    public interface IShape extends INamed {
        function area():Number;
    }
    public class Shape implements IShape {
        protected var _name:String;
        public static var count:int = 0;
        public static const UNIT:String = "cm";
        private var id:int = ++count;
        public function Shape(name:String) { _name = name; }
        public function area():Number { return 0; }
        public function get name():String { return _name; }
        public function describe():String { return name + "#" + id + " " + area() + UNIT; }
    }
    public class Rect extends Shape {
        private var w:Number, h:Number;
        public function Rect(w:Number, h:Number) { super("rect"); this.w = w; this.h = h; }
        override public function area():Number { return w * h; }
    }
    public final class Square extends Rect {
        public function Square(s:Number) { super(s, s); _name = "square"; }
        override public function describe():String { return "[" + super.describe() + "]"; }
    }
    public dynamic class Bag {
        public var fixed:int = 1;
    }
}
import shapes.*;
var list:Array = [new Shape("plain"), new Rect(2, 3), new Square(2)];
for each (var s:IShape in list) trace(Shape(s).describe());
trace(Shape.count, Shape.UNIT);
var bag:Bag = new Bag();
bag.extra = "x";
trace(bag.fixed, bag.extra);
var sq:Square = new Square(3);
trace(sq is Rect, sq is IShape, sq.name, (sq as IShape).area());
class Counter {
    private var n:int;
    public function set value(v:int):void { n = v * 2; }
    public function get value():int { return n; }
    static private var instances:int;
    static public function make():Counter { instances++; return new Counter(); }
    static public function get made():int { return instances; }
}
var ctr:Counter = Counter.make();
ctr.value = 5;
trace(ctr.value, Counter.made);
var named:IShape = sq;
trace(named.name, named.area());
