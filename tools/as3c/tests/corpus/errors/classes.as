package p {
    public class Base {
        public function f():void {}
        public final function g():void {}
    }
    public class Derived extends Base {
        public function f():void {}
        override public function g():void {}
        override public function h():void {}
        public function Derived() { return 5; }
    }
    public final class Sealed {}
    public class Sub extends Sealed {}
    public interface I { var x:int; }
    public class Impl extends I {}
    public class Twice { public var a:int; public var a:String; }
}
