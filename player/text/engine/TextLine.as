// TextLine: one line of a text block laid out by the font engine; a display
// object whose glyphs its render node draws. Only the block makes lines
// (natives in TextLineObject.cpp); the chain, validity and text range are
// kept here.
package zarvel.text.engine {
    import zarvel.display.DisplayObject;
    import zarvel.display.DisplayObjectContainer;
    import zarvel.errors.IllegalOperationError;
    import zarvel.geom.Point;
    import zarvel.geom.Rectangle;
    import zarvel.events.EventDispatcher;

    [native(cls="TextLineClass", instance="TextLineObject", methods="auto")]
    public final class TextLine extends DisplayObjectContainer {
        public static const MAX_LINE_WIDTH:int = 1000000;
        private static const BASELINES:Array = ["ideographicTop", "ideographicCenter", "ideographicBottom", "roman",
                                                "ascent", "descent"];
        private static const ROTATIONS:Array = ["rotate0", "rotate270", "rotate180", "rotate90"];
        // Set while the block makes a line: scripts cannot.
        internal static var making:Boolean;

        internal var _block:TextBlock;
        internal var _next:TextLine;
        internal var _previous:TextLine;
        internal var _validity:String = "valid";
        internal var _rawTextLength:int;
        internal var _beginIndex:int;
        internal var _specifiedWidth:Number = 0;
        internal var _fitSomething:Boolean;
        internal var _engineBegin:int;
        internal var _engineEnd:int;
        internal var _rawText:String;
        internal var _graphics:Array;  // the graphic elements of the block's last build, by number
        private var _metrics:Array;
        private var _mirrorRegions:Vector.<TextLineMirrorRegion>;
        public var userData:*;

        public function TextLine() {
            if (!making) Error.throwError(ArgumentError, 2012, "TextLine");
            making = false;
            super();
        }

        internal function takeMetrics():void { _metrics = _measures(); }
        private function m(i:int):Number {
            if (_metrics == null) _metrics = _measures();
            return _metrics[i];
        }

        public function get textBlock():TextBlock { return _block; }
        public function get nextLine():TextLine { return _next; }
        public function get previousLine():TextLine { return _previous; }
        public function get mirrorRegions():Vector.<TextLineMirrorRegion> { return _mirrorRegions; }
        public function get rawTextLength():int { return _rawTextLength; }
        public function get textBlockBeginIndex():int { return _beginIndex; }
        public function get specifiedWidth():Number { return _specifiedWidth; }
        public function get hasGraphicElement():Boolean { return false; }
        public function get hasTabs():Boolean { return m(5) != 0; }
        public function get ascent():Number { return m(0) / 2048; }
        public function get descent():Number { return -m(1) / 2048; }
        public function get textHeight():Number { return (m(0) - m(1)) / 2048; }
        public function get textWidth():Number { return m(2); }
        public function get unjustifiedTextWidth():Number { return m(3); }
        public function get atomCount():int { return m(4); }
        public function get totalAscent():Number { return Math.max(m(0) / 2048, m(6) / 2048); }
        public function get totalDescent():Number { return Math.max(-m(1) / 2048, -m(7) / 2048); }
        public function get totalHeight():Number { return totalAscent + totalDescent; }

        public function get validity():String { return _validity; }
        public function set validity(value:String):void {
            if (value == null) Error.throwError(TypeError, 2007, "validity");
            if (value == _validity) return;
            var allowed:Boolean = _validity == TextLineValidity.INVALID ? value == TextLineValidity.STATIC
                : _validity != TextLineValidity.STATIC &&
                  (value == TextLineValidity.INVALID || value == TextLineValidity.STATIC);
            if (!allowed) Error.throwError(ArgumentError, 2008, "validity");
            setValidity(value, true);
        }

        internal function setValidity(value:String, notify:Boolean):void {
            _validity = value;
            if (value == TextLineValidity.STATIC) _block = null;
            if (notify && _block != null) _block.markFirstInvalidDirty();
        }

        // The atom's data: [number, left, top, right, bottom, centre, text
        // begin, text end, rotation, bidi level, word boundary, graphic].
        private function atom(i:int):Array {
            if (i < 0 || i >= atomCount) Error.throwError(RangeError, 2006);
            return _atom(2, i, 0);
        }

        public function getAtomBounds(atomIndex:int):Rectangle {
            var a:Array = atom(atomIndex);
            return new Rectangle(a[1] / 2048, a[2] / 2048, (a[3] - a[1]) / 2048, (a[4] - a[2]) / 2048);
        }
        public function getAtomCenter(atomIndex:int):Number { return atom(atomIndex)[5] / 2048; }
        public function getAtomBidiLevel(atomIndex:int):int { return atom(atomIndex)[9]; }
        public function getAtomTextBlockBeginIndex(atomIndex:int):int { return atom(atomIndex)[6]; }
        public function getAtomTextBlockEndIndex(atomIndex:int):int { return atom(atomIndex)[7]; }
        public function getAtomWordBoundaryOnLeft(atomIndex:int):Boolean { return atom(atomIndex)[10] != 0; }
        public function getAtomTextRotation(atomIndex:int):String { return ROTATIONS[atom(atomIndex)[8] & 3]; }
        public function getAtomGraphic(atomIndex:int):DisplayObject {
            var a:Array = atom(atomIndex);
            return null;
        }

        public function getAtomIndexAtCharIndex(charIndex:int):int {
            var a:Array = _atom(1, charIndex, 0);
            return a == null ? -1 : a[0];
        }

        public function getAtomIndexAtPoint(stageX:Number, stageY:Number):int {
            var p:Point = globalToLocal(new Point(isNaN(stageX) ? 0 : stageX, isNaN(stageY) ? 0 : stageY));
            var a:Array = _atom(0, Math.round(p.x * 2048), Math.round(p.y * 2048));
            return a == null ? -1 : a[0];
        }

        public function getBaselinePosition(baseline:String):Number {
            if (baseline == null) Error.throwError(TypeError, 2007, "baseline");
            var i:int = BASELINES.indexOf(baseline);
            if (i < 0) Error.throwError(ArgumentError, 2008, "dominantBaseline");
            return -m(8 + i) / 2048;
        }

        public function getMirrorRegion(mirror:EventDispatcher):TextLineMirrorRegion {
            // Lines carry no mirror regions yet.
            if (_mirrorRegions == null) Error.throwError(TypeError, 1009);
            return null;
        }

        public function flushAtomData():void {}

        public function dump():String {
            if (_validity != TextLineValidity.VALID) return null;
            return "<?xml version='1.0' encoding='UTF-8'?>\n" + _dumpLine(0);
        }

        private static function refuse():void { Error.throwError(IllegalOperationError, 2181); }
        override public function set tabChildren(value:Boolean):void { refuse(); }
        override public function set tabEnabled(value:Boolean):void { refuse(); }
        override public function set tabIndex(value:int):void { refuse(); }
        public function get focusRect():Object { return null; }
        public function set focusRect(value:Object):void { refuse(); }
        public function get contextMenu():Object { return null; }
        public function set contextMenu(value:Object):void { refuse(); }

        private native function _measures():Array;
        private native function _atom(mode:int, a:int, b:int):Array;
        internal native function _clear():void;
        internal native function _dumpLine(level:int):String;
    }
}
