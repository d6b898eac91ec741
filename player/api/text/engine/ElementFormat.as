// ElementFormat: the character formatting of one content element. A format
// is locked once a content element takes it (or when the script locks it);
// then every setter fails. The font metrics come from the font the format's
// description resolves to (ElementFormatNatives.cpp).
package zarvel.text.engine {
    import zarvel.errors.IllegalOperationError;
    import zarvel.geom.Rectangle;

    public final class ElementFormat {
        private static const BASELINES:Array = ["ideographicTop", "ideographicCenter", "ideographicBottom", "roman",
                                                "ascent", "descent", "useDominantBaseline"];
        private static const CASES:Array = ["default", "title", "caps", "smallCaps", "uppercase", "lowercase",
                                            "capsAndSmallCaps"];
        private static const BREAKS:Array = ["auto", "none", "any", "all"];
        private static const DIGIT_CASES:Array = ["default", "lining", "oldStyle"];
        private static const DIGIT_WIDTHS:Array = ["default", "proportional", "tabular"];
        private static const LIGATURES:Array = ["none", "minimum", null, "common", null, null, null, "uncommon",
                                                null, null, null, null, null, null, null, "exotic"];
        private static const KERNINGS:Array = ["off", "on", "auto"];
        private static const ROTATIONS:Array = ["rotate0", "rotate270", "rotate180", "rotate90", "auto"];

        private var _alignmentBaseline:int;
        private var _alpha:Number = 0;
        private var _baselineShift:Number = 0;
        private var _color:uint;
        private var _dominantBaseline:int;
        private var _fontDescription:FontDescription;
        private var _fontSize:Number = 0;
        private var _locale:String;
        private var _trackingRight:Number = 0;
        private var _trackingLeft:Number = 0;
        private var _typographicCase:int;
        private var _breakOpportunity:int;
        private var _digitCase:int;
        private var _digitWidth:int;
        private var _ligatureLevel:int;
        private var _kerning:int;
        private var _textRotation:int;
        private var _locked:Boolean;

        public function ElementFormat(fontDescription:FontDescription = null, fontSize:Number = 12.0, color:uint = 0,
                                      alpha:Number = 1.0, textRotation:String = "auto",
                                      dominantBaseline:String = "roman",
                                      alignmentBaseline:String = "useDominantBaseline", baselineShift:Number = 0.0,
                                      kerning:String = "on", trackingRight:Number = 0.0, trackingLeft:Number = 0.0,
                                      locale:String = "en", breakOpportunity:String = "auto",
                                      digitCase:String = "default", digitWidth:String = "default",
                                      ligatureLevel:String = "common", typographicCase:String = "default") {
            if (fontDescription == null) fontDescription = new FontDescription();
            this.fontDescription = fontDescription;
            this.fontSize = fontSize;
            this.color = color;
            this.alpha = alpha;
            this.textRotation = textRotation;
            this.dominantBaseline = dominantBaseline;
            this.alignmentBaseline = alignmentBaseline;
            this.baselineShift = baselineShift;
            this.kerning = kerning;
            this.trackingRight = trackingRight;
            this.trackingLeft = trackingLeft;
            this.locale = locale;
            this.breakOpportunity = breakOpportunity;
            this.digitCase = digitCase;
            this.digitWidth = digitWidth;
            this.ligatureLevel = ligatureLevel;
            this.typographicCase = typographicCase;
        }

        private function checkLock():void {
            if (_locked) Error.throwError(IllegalOperationError, 2184);
        }

        // The code of value in names (its index), checked as every coded
        // setter checks: the lock, null, then the accepted names (limit: how
        // many of the first names are accepted).
        private function codeOf(value:String, names:Array, name:String, limit:int):int {
            checkLock();
            if (value == null) Error.throwError(TypeError, 2007, name);
            for (var i:int = 0; i < limit; i++)
                if (names[i] != null && names[i] == value) return i;
            Error.throwError(ArgumentError, 2008, name);
            return -1;
        }

        private static function nameOf(names:Array, code:int):String {
            return code >= 0 && code < names.length ? names[code] : null;
        }

        public function get alignmentBaseline():String { return nameOf(BASELINES, _alignmentBaseline); }
        public function set alignmentBaseline(value:String):void {
            _alignmentBaseline = codeOf(value, BASELINES, "alignmentBaseline", 7);
        }

        public function get alpha():Number { return _alpha; }
        public function set alpha(value:Number):void {
            checkLock();
            _alpha = isNaN(value) || value < 0 ? 0 : value > 1 ? 1 : value;
        }

        public function get baselineShift():Number { return _baselineShift; }
        public function set baselineShift(value:Number):void {
            checkLock();
            _baselineShift = value;
        }

        public function get breakOpportunity():String { return nameOf(BREAKS, _breakOpportunity); }
        public function set breakOpportunity(value:String):void {
            _breakOpportunity = codeOf(value, BREAKS, "breakOpportunity", 4);
        }

        public function get color():uint { return _color; }
        public function set color(value:uint):void {
            checkLock();
            _color = value;
        }

        public function get digitCase():String { return nameOf(DIGIT_CASES, _digitCase); }
        public function set digitCase(value:String):void { _digitCase = codeOf(value, DIGIT_CASES, "digitCase", 3); }

        public function get digitWidth():String { return nameOf(DIGIT_WIDTHS, _digitWidth); }
        public function set digitWidth(value:String):void {
            _digitWidth = codeOf(value, DIGIT_WIDTHS, "digitWidth", 3);
        }

        public function get dominantBaseline():String { return nameOf(BASELINES, _dominantBaseline); }
        public function set dominantBaseline(value:String):void {
            _dominantBaseline = codeOf(value, BASELINES, "dominantBaseline", 6);
        }

        public function get fontDescription():FontDescription { return _fontDescription; }
        public function set fontDescription(value:FontDescription):void {
            checkLock();
            if (value == null) Error.throwError(TypeError, 2007, "fontDescription");
            _fontDescription = value;
            if (!value.locked) value.locked = true;
        }

        public function get fontSize():Number { return _fontSize; }
        public function set fontSize(value:Number):void {
            checkLock();
            if (isNaN(value)) value = 0;
            if (value < 0) Error.throwError(ArgumentError, 2004);
            _fontSize = value;
        }

        public function get kerning():String { return nameOf(KERNINGS, _kerning); }
        public function set kerning(value:String):void { _kerning = codeOf(value, KERNINGS, "kerning", 3); }

        public function get ligatureLevel():String { return nameOf(LIGATURES, _ligatureLevel); }
        public function set ligatureLevel(value:String):void {
            _ligatureLevel = codeOf(value, LIGATURES, "ligatureLevel", 16);
        }

        public function get locale():String { return _locale; }
        public function set locale(value:String):void {
            checkLock();
            if (value == null) Error.throwError(TypeError, 2007, "locale");
            _locale = value;
        }

        public function get locked():Boolean { return _locked; }
        public function set locked(value:Boolean):void {
            checkLock();
            _locked = value;
        }

        public function get textRotation():String { return nameOf(ROTATIONS, _textRotation); }
        public function set textRotation(value:String):void {
            _textRotation = codeOf(value, ROTATIONS, "textRotation", 5);
        }

        public function get trackingLeft():Number { return _trackingLeft; }
        public function set trackingLeft(value:Number):void {
            checkLock();
            _trackingLeft = isNaN(value) ? 0 : value;
        }

        public function get trackingRight():Number { return _trackingRight; }
        public function set trackingRight(value:Number):void {
            checkLock();
            _trackingRight = isNaN(value) ? 0 : value;
        }

        public function get typographicCase():String { return nameOf(CASES, _typographicCase); }
        public function set typographicCase(value:String):void {
            _typographicCase = codeOf(value, CASES, "typographicCase", 7);
        }

        public function clone():ElementFormat {
            var fd:FontDescription = fontDescription;
            return new ElementFormat(fd != null ? fd.clone() : null, fontSize, color, alpha, textRotation,
                                     dominantBaseline, alignmentBaseline, baselineShift, kerning, trackingRight,
                                     trackingLeft, locale, breakOpportunity, digitCase, digitWidth, ligatureLevel,
                                     typographicCase);
        }

        public function getFontMetrics():FontMetrics {
            var fd:FontDescription = _fontDescription;
            // unitsPerEm, strikeout position and size, underline position and
            // thickness, the em box (left, bottom, right, top), subscript size
            // and offset, superscript size and offset, line gap: font units.
            var m:Array = _fontMetrics(fd.fontName, fd.styleBits, fd.embedded);
            var u:Number = m[0];
            var s:Number = _fontSize;
            var box:Rectangle = new Rectangle(s * m[5] / u, -s * m[8] / u, s * (m[7] - m[5]) / u,
                                              s * (m[8] - m[6]) / u);
            return new FontMetrics(box, -s * m[1] / u, s * m[2] / u, -s * m[3] / u, s * m[4] / u, m[10] / u,
                                   m[9] / u, -m[12] / u, m[11] / u, s * m[13] / u);
        }

        // The codes and values line creation reads.
        internal function get codes():Array {
            return [_alignmentBaseline, _dominantBaseline, _typographicCase, _breakOpportunity, _digitCase,
                    _digitWidth, _ligatureLevel, _kerning, _textRotation];
        }

        internal function get rotationCode():int { return _textRotation; }

        // What the layout takes of the format (see TextBlockObject.cpp):
        // font names, style, lookup, size, colour with alpha, baseline shift,
        // dominant and alignment baselines, tracking, digit case and width,
        // typographic case, break opportunity, ligature level, kerning,
        // locale, and the CFF hinting and rendering mode codes the line's
        // drawing reads.
        internal function get engineEntry():Array {
            var fd:FontDescription = _fontDescription;
            var colorWord:Number = int(_alpha * 255) * 16777216 + (_color & 0xFFFFFF);
            return [fd.fontName, fd.styleBits, fd.embedded, _fontSize, colorWord, _baselineShift, _dominantBaseline,
                    _alignmentBaseline == 6 ? _dominantBaseline : _alignmentBaseline, _trackingLeft, _trackingRight,
                    _digitCase, _digitWidth, _typographicCase, _breakOpportunity, _ligatureLevel, _kerning, _locale,
                    fd.hintingCode, fd.renderingCode];
        }

        private static native function _fontMetrics(name:String, style:int, embedded:Boolean):Array;
    }
}
