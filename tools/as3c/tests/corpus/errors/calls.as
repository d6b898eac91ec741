package p {
    public class C {
        public function get ro():int { return 1; }
        public function m(a:int, b:int = 2):void {}
        public function v(a:int, ...rest):void {}
        public function test():void {
            m();
            m(1, 2, 3);
            v();
            v(1, 2, 3);
            ro = 2;
            this.ro = 3;
            m = null;
        }
    }
}
function g(x:String):String { return x; }
g();
var named:Function = function self(n:int):int { return n > 0 ? self(n - 1) : 0; };
class A { public function A(x:int) {} }
class B extends A { public function B() { super(); } }
class D extends A { public function D() {} }
new A();
new A(1, 2);
interface J {}
new J();
class S extends A {
    public function S() { super(1); }
    public function m():Function { return function():int { return super.x; }; }
    public static function s():void { super.m(); }
}
