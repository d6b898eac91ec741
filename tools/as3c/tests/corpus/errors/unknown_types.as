package {
    public class Object {}
    public class Boolean {}
    public class String {}
}
package p {
    public class K {
        public function get a():Missing1 { return null; }
        public function set b(v:Missing2):void {}
        public function c(x:Missing3):Missing4 { return null; }
    }
    public interface I {
        function m():Missing5;
    }
}
var o:Object = null;
var yes:Boolean = o is Missing6;
var k:Object = o as Missing7;
function f():Missing8 { return null; }
