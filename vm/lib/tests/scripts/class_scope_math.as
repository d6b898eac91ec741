// A class that defines its own Math: getlex Math in the methods of its
// block's classes finds the class's own definition, never the builtin one.
class Geometry {
    public static var Math:Object = {sqrt: function(x:Number):Number { return -x; }};
    public function root(x:Number):Number { return Math.sqrt(x); }
    public static function staticRoot(x:Number):Number { return Math.sqrt(x); }
}
class Plain {
    public function root(x:Number):Number { return Math.sqrt(x); }
}
trace(new Geometry().root(16), Geometry.staticRoot(9), new Plain().root(4));
