package d {
    public interface I { function m():void; function get g():int; function set s(v:int):void; }
    public interface J extends I { function n():int; }
    public class Full implements J {
        public function m():void {}
        public function get g():int { return 1; }
        public function set s(v:int):void {}
        public function n():int { return 0; }
    }
    public class Partial implements J {
        public function m():void {}
        public function get s():int { return 1; }
    }
    public function twice():void {}
    public function twice():void {}
    public var v:int;
    public var v:int;
    public const k:int = 1;
    public function k():void {}
    public var w:int;
    public var w:String;
}
