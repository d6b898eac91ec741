// Loaded first: a class and a function that the next block uses.
package shapes {
    public class Square {
        public var side:Number;
        public function Square(side:Number) { this.side = side; }
        public function area():Number { return side * side; }
    }
    public function describe(s:Square):String { return "square of " + s.side; }
}
trace("first loaded");
