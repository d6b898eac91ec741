// A syntax error in the header of a class or function leaves its body to be
// read: the errors inside are reported too.
package {
    public class Bad extends {
        public function f(a:int b:int):void { trace(1 +); }
        public function g(a = {x: 1} b):void { trace(2 +); }
        public function h(a b { trace(3 +); }
        public function k():void { trace(4 +); }
        public function get x:int { return 1; }
        public function m():void { trace(5 +); }
    }
    interface I {
        function n(a b):void;
        function o():void;
    }
}
var q = function (a b) { return 6 +; };
