package {
    public class Object {}
    public class int {}
    public class String {}
}
package p {
    public class K {
        public function m(x:Missing):void {
            var y:String = undefinedName;
            this.z = 1;
        }
    }
}
var q:p.Nope;
var w:String = 1 +;
