package q {
    public class C {
        public const K:int = 1;
        mystery function m():void {}
        public function set(): void { K = 2; }
    }
}
function g(a:int = b):void {}
var v:UnknownType;
const c:int = 1;
c = 2;
undefined = 3;
