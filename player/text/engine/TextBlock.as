// TextBlock: a paragraph's content tree and settings, and the chain of the
// lines made from it. Every change of content or settings marks lines
// invalid or possibly invalid; the script re-creates them. The layout runs
// in the font engine over one glyph run per block (TextBlockObject.cpp).
package zarvel.text.engine {
    import zarvel.errors.IllegalOperationError;

    public final class TextBlock {
        private static const BASELINES:Array = ["ideographicTop", "ideographicCenter", "ideographicBottom", "roman",
                                                "ascent", "descent"];
        private static const ROTATIONS:Array = ["rotate0", "rotate270", "rotate180", "rotate90"];

        private var _content:ContentElement;
        private var _lineRotation:int;
        private var _baselineZero:int = 3;
        private var _applyNonLinearFontScaling:Boolean;
        private var _baselineFontDescription:FontDescription;
        private var _baselineFontSize:Number = 12.0;
        private var _bidiLevel:int;
        private var _justifier:TextJustifier;
        private var _tabStops:Vector.<TabStop>;
        private var _firstInvalidLine:TextLine;
        private var _firstInvalidDirty:Boolean;
        internal var _firstLine:TextLine;
        internal var _lastLine:TextLine;
        // 0 no run, 1 run built, 2 run shaped: lines can be broken.
        internal var _creationState:int;
        private var _creationResult:String;
        public var userData:*;

        public function TextBlock(content:ContentElement = null, tabStops:Vector.<TabStop> = null,
                                  textJustifier:TextJustifier = null, lineRotation:String = "rotate0",
                                  baselineZero:String = "roman", bidiLevel:int = 0,
                                  applyNonLinearFontScaling:Boolean = true,
                                  baselineFontDescription:FontDescription = null, baselineFontSize:Number = 12.0) {
            if (content != null) this.content = content;
            if (tabStops != null) this.tabStops = tabStops;
            this.textJustifier = textJustifier != null ? textJustifier : TextJustifier.getJustifierForLocale("en");
            this.lineRotation = lineRotation;
            if (baselineZero != null) this.baselineZero = baselineZero;
            this.bidiLevel = bidiLevel;
            this.applyNonLinearFontScaling = applyNonLinearFontScaling;
            if (baselineFontDescription != null) {
                this.baselineFontDescription = baselineFontDescription;
                this.baselineFontSize = baselineFontSize;
            }
        }

        public function get applyNonLinearFontScaling():Boolean { return _applyNonLinearFontScaling; }
        public function set applyNonLinearFontScaling(value:Boolean):void { _applyNonLinearFontScaling = value; }

        public function get baselineFontDescription():FontDescription { return _baselineFontDescription; }
        public function set baselineFontDescription(value:FontDescription):void { _baselineFontDescription = value; }

        public function get baselineFontSize():Number { return _baselineFontSize; }
        public function set baselineFontSize(value:Number):void {
            if (value < 0) Error.throwError(ArgumentError, 2004);
            _baselineFontSize = value;
        }

        public function get baselineZero():String { return BASELINES[_baselineZero]; }
        public function set baselineZero(value:String):void {
            if (value == null) Error.throwError(TypeError, 2007, "baselineZero");
            var code:int = BASELINES.indexOf(value);
            if (code < 0) Error.throwError(ArgumentError, 2008, "baselineZero");
            _baselineZero = code;
        }

        public function get content():ContentElement { return _content; }
        public function set content(value:ContentElement):void {
            if (value != null &&
                (!(value is TextElement || value is GraphicElement || value is GroupElement) || value._group != null))
                Error.throwError(ArgumentError, 2004);
            if (_content != null) _content.setTextBlock(null);
            _content = value;
            if (value != null) value.setTextBlock(this);
            invalidateLines(_firstLine, _lastLine, true);
        }

        public function get bidiLevel():int { return _bidiLevel; }
        public function set bidiLevel(value:int):void {
            if (value < 0) Error.throwError(ArgumentError, 2004);
            _bidiLevel = value;
            invalidateLines(_firstLine, _lastLine, true);
        }

        public function get lineRotation():String { return ROTATIONS[_lineRotation]; }
        public function set lineRotation(value:String):void {
            if (value == null) Error.throwError(TypeError, 2007, "lineRotation");
            var code:int = ROTATIONS.indexOf(value);
            if (code < 0) Error.throwError(ArgumentError, 2008, "lineRotation");
            _lineRotation = code;
            invalidateLines(_firstLine, _lastLine, true);
        }

        public function get textJustifier():TextJustifier { return getTextJustifier().clone(); }
        public function set textJustifier(value:TextJustifier):void {
            setTextJustifier(value != null ? value.clone() : null);
        }
        public function getTextJustifier():TextJustifier { return _justifier; }
        public function setTextJustifier(value:TextJustifier):void {
            if (value == null) Error.throwError(TypeError, 2007, "textJustifier");
            if (!(value is SpaceJustifier || value is EastAsianJustifier)) Error.throwError(ArgumentError, 2004);
            _justifier = value;
            invalidateLines(_firstLine, _lastLine, true);
        }

        private static function copyTabStops(v:Vector.<TabStop>):Vector.<TabStop> {
            if (v == null) return null;
            var copy:Vector.<TabStop> = new Vector.<TabStop>();
            for each (var t:TabStop in v)
                copy.push(t == null ? null : new TabStop(t.alignment, t.position, t.decimalAlignmentToken));
            return copy;
        }
        public function get tabStops():Vector.<TabStop> { return copyTabStops(getTabStops()); }
        public function set tabStops(value:Vector.<TabStop>):void { setTabStops(copyTabStops(value)); }
        public function getTabStops():Vector.<TabStop> { return _tabStops; }
        public function setTabStops(value:Vector.<TabStop>):void {
            if (value != null) {
                var last:Number = -Infinity;
                for each (var t:TabStop in value) {
                    if (t == null || t.position < last) Error.throwError(ArgumentError, 2004);
                    last = t.position;
                }
            }
            _tabStops = value;
            invalidateLines(_firstLine, _lastLine, true);
        }

        public function get firstLine():TextLine { return _firstLine; }
        public function get lastLine():TextLine { return _lastLine; }
        public function get textLineCreationResult():String { return _creationResult; }

        public function get firstInvalidLine():TextLine {
            if (_firstInvalidDirty) {
                _firstInvalidDirty = false;
                _firstInvalidLine = null;
                for (var l:TextLine = _firstLine; l != null; l = l._next)
                    if (l._validity != TextLineValidity.VALID) {
                        _firstInvalidLine = l;
                        break;
                    }
            }
            return _firstInvalidLine;
        }

        internal function markFirstInvalidDirty():void {
            _firstInvalidDirty = true;
            _firstInvalidLine = null;
        }

        internal function invalidateLines(first:TextLine, last:TextLine, reset:Boolean):void {
            if (first != null && last != null) {
                var l:TextLine = reset && first._previous != null ? first._previous : first;
                var after:Boolean = false;
                for (; l != null; l = l._next) {
                    if (after) {
                        if (reset) l._validity = TextLineValidity.INVALID;
                        else if (l._validity == TextLineValidity.VALID ||
                                 l._validity == TextLineValidity.POSSIBLY_INVALID)
                            l._validity = TextLineValidity.POSSIBLY_INVALID;
                        else l._validity = TextLineValidity.INVALID;
                    } else {
                        l._validity = TextLineValidity.INVALID;
                    }
                    if (l === last) after = true;
                }
                markFirstInvalidDirty();
            }
            if (reset) {
                _creationState = 0;
                _creationResult = null;
            }
        }

        internal function invalidateRange(index:int, length:int, reset:Boolean = true):void {
            var first:TextLine = lineAtIndex(index, true);
            var last:TextLine = length == 0 ? lineAtIndex(index, true) : lineAtIndex(index + length - 1, true);
            if (last == null) last = _lastLine;
            invalidateLines(first, last, reset);
        }

        internal function invalidateFromIndex(index:int):void {
            invalidateLines(lineAtIndex(index, true), _lastLine, true);
        }

        internal function lineAtIndex(i:int, quiet:Boolean):TextLine {
            if (_content == null) return null;
            if (i < 0 || i >= _content.textLength) {
                if (quiet) return null;
                Error.throwError(RangeError, 2006);
            }
            var sum:int = 0;
            for (var l:TextLine = _firstLine; l != null; l = l._next) {
                sum += l._rawTextLength;
                if (i < sum) return l;
            }
            return quiet ? null : _lastLine;
        }

        public function getTextLineAtCharIndex(charIndex:int):TextLine { return lineAtIndex(charIndex, false); }
    }
}
