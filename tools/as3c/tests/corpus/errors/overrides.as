// Overrides and interface methods keep the signature of what they replace:
// the loader refuses a block where they do not.
package p {
    public class Base {
        public function f(a:int):void {}
        public function g(a:int, b:String = "x"):String { return b; }
        public function h():Base { return this; }
        public function get v():int { return 1; }
        public function set v(x:int):void {}
        public function k(a:Vector.<int>):void {}
        public function same(a:*, ...rest):Object { return null; }
    }
    public interface Shape {
        function area(scale:Number):Number;
    }
    public class Sub extends Base implements Shape {
        override public function f(a:String):void {}
        override public function g(a:int, b:String):String { return b; }
        override public function h():Sub { return this; }
        override public function set v(x:Number):void {}
        override public function k(a:Vector.<uint>):void {}
        override public function same(a:*, ...more):Object { return null; }
        public function area(scale:int):Number { return 0; }
    }
}
