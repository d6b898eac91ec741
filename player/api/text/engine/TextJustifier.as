// The justifiers a text block spaces its lines with: TextJustifier, the
// abstract base, SpaceJustifier (widens spaces and, optionally, letters) and
// EastAsianJustifier (Chinese, Japanese and Korean text). A block keeps its
// own clone; the layout reads the clone's settings when it first needs them.
package zarvel.text.engine {
    public class TextJustifier {
        private static const JUSTIFICATIONS:Array = ["unjustified", "allButLast", "allIncludingLast",
                                                     "allButMandatoryBreak"];
        private var _locale:String;
        private var _lineJustification:int;

        public function TextJustifier(locale:String, lineJustification:String) {
            if (Object(this).constructor == TextJustifier)
                Error.throwError(ArgumentError, 2012, "TextJustifier");
            setLocale(locale);
            this.lineJustification = lineJustification;
        }

        public function get locale():String { return _locale; }

        protected function setLocale(value:String):void {
            if (value == null) Error.throwError(TypeError, 2007, "locale");
            if (value.length < 2) Error.throwError(ArgumentError, 2004);
            _locale = value;
        }

        public function get lineJustification():String { return JUSTIFICATIONS[_lineJustification]; }
        public function set lineJustification(value:String):void {
            if (value == null) Error.throwError(TypeError, 2007, "lineJustification");
            var code:int = JUSTIFICATIONS.indexOf(value);
            if (code < 0) Error.throwError(ArgumentError, 2008, "lineJustification");
            _lineJustification = code;
        }

        public function clone():TextJustifier { return null; }

        // The settings the layout's justifier engine is made from: kind (0
        // space, 1 East Asian), line justification, then the kind's own.
        internal function get engineSettings():Array { return null; }
        internal function get justificationCode():int { return _lineJustification; }

        public static function getJustifierForLocale(locale:String):TextJustifier {
            if (locale == null || locale.length < 2) Error.throwError(ArgumentError, 2004);
            var language:String = locale.substr(0, 2);
            if (language == "zh" || language == "ja" || language == "ko")
                return new EastAsianJustifier(locale, LineJustification.ALL_BUT_LAST,
                                              JustificationStyle.PUSH_IN_KINSOKU);
            return new SpaceJustifier(locale, LineJustification.UNJUSTIFIED, false);
        }
    }

    public final class SpaceJustifier extends TextJustifier {
        private var _letterSpacing:Boolean;
        private var _minimumSpacing:Number = 0.5;
        private var _optimumSpacing:Number = 1.0;
        private var _maximumSpacing:Number = 1.5;

        public function SpaceJustifier(locale:String = "en", lineJustification:String = "unjustified",
                                       letterSpacing:Boolean = false) {
            super(locale, lineJustification);
            this.letterSpacing = letterSpacing;
        }

        public function get letterSpacing():Boolean { return _letterSpacing; }
        public function set letterSpacing(value:Boolean):void { _letterSpacing = value; }

        public function get minimumSpacing():Number { return _minimumSpacing; }
        public function set minimumSpacing(value:Number):void {
            if (value < 0 || value > _optimumSpacing) Error.throwError(ArgumentError, 2004);
            _minimumSpacing = value;
        }

        public function get optimumSpacing():Number { return _optimumSpacing; }
        public function set optimumSpacing(value:Number):void {
            if (value < _minimumSpacing || value > _maximumSpacing) Error.throwError(ArgumentError, 2004);
            _optimumSpacing = value;
        }

        public function get maximumSpacing():Number { return _maximumSpacing; }
        public function set maximumSpacing(value:Number):void {
            if (value < _optimumSpacing) Error.throwError(ArgumentError, 2004);
            _maximumSpacing = value;
        }

        public function cloneSpacing(other:SpaceJustifier):void {
            _minimumSpacing = other._minimumSpacing;
            _optimumSpacing = other._optimumSpacing;
            _maximumSpacing = other._maximumSpacing;
        }

        override public function clone():TextJustifier {
            var copy:SpaceJustifier = new SpaceJustifier(locale, lineJustification, letterSpacing);
            copy.cloneSpacing(this);
            return copy;
        }

        override internal function get engineSettings():Array {
            return [0, justificationCode, _letterSpacing ? 1 : 0, _minimumSpacing, _optimumSpacing,
                    _maximumSpacing];
        }
    }

    public final class EastAsianJustifier extends TextJustifier {
        private static const STYLES:Array = ["pushInKinsoku", "pushOutOnly", "prioritizeLeastAdjustment"];
        private var _justificationStyle:int;
        private var _composeTrailingIdeographicSpaces:Boolean;

        public function EastAsianJustifier(locale:String = "ja", lineJustification:String = "allButLast",
                                           justificationStyle:String = "pushInKinsoku") {
            super(locale, lineJustification);
            this.justificationStyle = justificationStyle;
        }

        public function get justificationStyle():String { return STYLES[_justificationStyle]; }
        public function set justificationStyle(value:String):void {
            if (value == null) Error.throwError(TypeError, 2007, "justificationStyle");
            var code:int = STYLES.indexOf(value);
            if (code < 0) Error.throwError(ArgumentError, 2008, "justificationStyle");
            _justificationStyle = code;
        }

        public function get composeTrailingIdeographicSpaces():Boolean { return _composeTrailingIdeographicSpaces; }
        public function set composeTrailingIdeographicSpaces(value:Boolean):void {
            _composeTrailingIdeographicSpaces = value;
        }

        override public function clone():TextJustifier {
            var copy:EastAsianJustifier = new EastAsianJustifier(locale, lineJustification, justificationStyle);
            copy.composeTrailingIdeographicSpaces = _composeTrailingIdeographicSpaces;
            return copy;
        }

        override internal function get engineSettings():Array {
            return [1, justificationCode, _justificationStyle, _composeTrailingIdeographicSpaces ? 1 : 0];
        }
    }

    public final class TabStop {
        private static const ALIGNMENTS:Array = ["start", "center", "end", "decimal"];
        private var _alignment:int;
        private var _position:Number = 0;
        private var _decimalAlignmentToken:String;

        public function TabStop(alignment:String = "start", position:Number = 0.0,
                                decimalAlignmentToken:String = "") {
            this.alignment = alignment;
            this.position = position;
            this.decimalAlignmentToken = decimalAlignmentToken;
        }

        public function get alignment():String { return ALIGNMENTS[_alignment]; }
        public function set alignment(value:String):void {
            if (value == null) Error.throwError(TypeError, 2007, "alignment");
            var code:int = ALIGNMENTS.indexOf(value);
            if (code < 0) Error.throwError(ArgumentError, 2008, "alignment");
            _alignment = code;
        }

        public function get position():Number { return _position; }
        public function set position(value:Number):void {
            if (value < 0) Error.throwError(ArgumentError, 2004);
            _position = value;
        }

        public function get decimalAlignmentToken():String { return _decimalAlignmentToken; }
        public function set decimalAlignmentToken(value:String):void {
            if (value == null) Error.throwError(TypeError, 2007, "decimalAlignmentToken");
            _decimalAlignmentToken = value;
        }

        internal function get alignmentCode():int { return _alignment; }
    }
}
