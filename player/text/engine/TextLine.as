// TextLine: one line of a text block laid out by the font engine; a display
// object whose glyphs its render node draws. Only the block makes lines.
package zarvel.text.engine {
    import zarvel.display.DisplayObjectContainer;

    public final class TextLine extends DisplayObjectContainer {
        public static const MAX_LINE_WIDTH:int = 1000000;

        internal var _block:TextBlock;
        internal var _next:TextLine;
        internal var _previous:TextLine;
        internal var _validity:String = "valid";
        internal var _rawTextLength:int;
        internal var _beginIndex:int;
        public var userData:*;

        public function TextLine() {
            Error.throwError(ArgumentError, 2012, "TextLine");
        }

        public function get textBlock():TextBlock { return _block; }
        public function get nextLine():TextLine { return _next; }
        public function get previousLine():TextLine { return _previous; }
        public function get validity():String { return _validity; }
        public function get rawTextLength():int { return _rawTextLength; }
        public function get textBlockBeginIndex():int { return _beginIndex; }
    }
}
