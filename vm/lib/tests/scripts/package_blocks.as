// Several package blocks in one file, and the file's own code after them:
// the statements of each one find names through that one's imports and its
// own package. A namespace is opened by its package-qualified name too.
package shapes {
    import zarvel.utils.ByteArray;
    public namespace detail = "urn:shapes:detail";
    public class Square {
        public var side:int;
        public function Square(side:int) { this.side = side; }
        public function bytes():int {
            var b:ByteArray = new ByteArray();
            b.writeInt(side);
            return b.length;
        }
        detail function area():int { return side * side; }
    }
    public const UNIT:int = new ByteArray().length + 1;
}
package colours {
    import zarvel.utils.Dictionary;
    import shapes.Square;
    public class Palette {
        public var names:Dictionary = new Dictionary();
        public function swatch(side:int):int {
            use namespace shapes.detail;
            return new Square(side).area();
        }
    }
    public var standard:Palette = new Palette();
    standard.names["red"] = 0xff0000;
}
import shapes.Square;
import shapes.UNIT;
import colours.Palette;
import colours.standard;
var square:Square = new Square(3);
trace(square.bytes(), UNIT);
var palette:Palette = new Palette();
palette.names["blue"] = 255;
trace(palette.names["blue"], standard.names["red"]);
use namespace shapes.detail;
trace(square.area(), palette.swatch(5));
