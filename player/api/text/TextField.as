// TextField: the script face of the text field engine (natives in
// TextFieldObject.cpp). Lengths are pixels; the engine keeps twips.
package zarvel.text {
    import zarvel.display.InteractiveObject;

    [native(cls="TextFieldClass", instance="TextFieldObject", methods="auto")]
    public class TextField extends InteractiveObject {
        public function TextField() { super(); }

        public native function get text():String;
        public native function set text(value:String):void;
        public native function get htmlText():String;
        public native function set htmlText(value:String):void;
        public native function get length():int;

        private var _styleSheet:StyleSheet;
        public function get styleSheet():StyleSheet { return _styleSheet; }
        public function set styleSheet(value:StyleSheet):void {
            _styleSheet = value;
            _useStyleSheet(value != null);
        }
        private native function _useStyleSheet(on:Boolean):void;
        public native function get numLines():int;
        public function appendText(newText:String):void { _replace(length, length, newText); }
        public function replaceText(beginIndex:int, endIndex:int, newText:String):void {
            _replace(beginIndex, endIndex, newText);
        }
        private native function _replace(beginIndex:int, endIndex:int, newText:String):void;

        public function get defaultTextFormat():TextFormat {
            var format:TextFormat = new TextFormat();
            _readDefault(format);
            return format;
        }
        public native function set defaultTextFormat(format:TextFormat):void;
        public function getTextFormat(beginIndex:int = -1, endIndex:int = -1):TextFormat {
            var format:TextFormat = new TextFormat();
            _readRange(format, beginIndex, endIndex);
            return format;
        }
        public native function setTextFormat(format:TextFormat, beginIndex:int = -1, endIndex:int = -1):void;
        public function getTextRuns(beginIndex:int = 0, endIndex:int = 2147483647):Array {
            var end:int = Math.min(length, endIndex);
            var at:int = Math.max(beginIndex, 0);
            if (end < at)
                Error.throwError(ArgumentError, 2005, "0", "TextField");
            var runs:Array = [];
            while (at < end) {
                var runEnd:int = _runEnd(at, end);
                var format:TextFormat = new TextFormat();
                _mergeRange(format, at, runEnd);
                runs.push(new TextRun(at, runEnd, format));
                at = runEnd;
            }
            return runs;
        }
        private native function _readDefault(format:TextFormat):void;
        private native function _readRange(format:TextFormat, beginIndex:int, endIndex:int):void;
        private native function _mergeRange(format:TextFormat, beginIndex:int, endIndex:int):void;
        private native function _runEnd(beginIndex:int, endIndex:int):int;

        public native function get autoSize():String;
        public native function set autoSize(value:String):void;
        public native function get wordWrap():Boolean;
        public native function set wordWrap(value:Boolean):void;
        public native function get multiline():Boolean;
        public native function set multiline(value:Boolean):void;
        public native function get background():Boolean;
        public native function set background(value:Boolean):void;
        public native function get border():Boolean;
        public native function set border(value:Boolean):void;
        public native function get embedFonts():Boolean;
        public native function set embedFonts(value:Boolean):void;
        public native function get displayAsPassword():Boolean;
        public native function set displayAsPassword(value:Boolean):void;
        public native function get selectable():Boolean;
        public native function set selectable(value:Boolean):void;
        public native function get type():String;
        public native function set type(value:String):void;
        public native function get backgroundColor():uint;
        public native function set backgroundColor(value:uint):void;
        public native function get borderColor():uint;
        public native function set borderColor(value:uint):void;
        public native function get textColor():uint;
        public native function set textColor(value:uint):void;
        public native function get maxChars():int;
        public native function set maxChars(value:int):void;
        public native function get condenseWhite():Boolean;
        public native function set condenseWhite(value:Boolean):void;
        public native function get htmlParagraphBehavior():Boolean;
        public native function set htmlParagraphBehavior(value:Boolean):void;
        public native function get mouseWheelEnabled():Boolean;
        public native function set mouseWheelEnabled(value:Boolean):void;
        public native function get antiAliasType():String;
        public native function set antiAliasType(value:String):void;
        public native function get gridFitType():String;
        public native function set gridFitType(value:String):void;
        public native function get thickness():Number;
        public native function set thickness(value:Number):void;
        public native function get sharpness():Number;
        public native function set sharpness(value:Number):void;

        public native function get textWidth():Number;
        public native function get textHeight():Number;
        public native function get scrollV():int;
        public native function set scrollV(value:int):void;
        public native function get maxScrollV():int;
        public native function get bottomScrollV():int;
        public native function get scrollH():int;
        public native function set scrollH(value:int):void;
        public native function get maxScrollH():int;
        public native function getLineText(lineIndex:int):String;
        public native function getLineLength(lineIndex:int):int;
        public native function getLineOffset(lineIndex:int):int;
        public function getLineMetrics(lineIndex:int):TextLineMetrics {
            if (lineIndex < 0 || lineIndex >= numLines)
                Error.throwError(RangeError, 2006);
            return new TextLineMetrics(_lineMetric(lineIndex, 0), _lineMetric(lineIndex, 1),
                                       _lineMetric(lineIndex, 4), _lineMetric(lineIndex, 2),
                                       _lineMetric(lineIndex, 3), _lineMetric(lineIndex, 5));
        }
        private native function _lineMetric(lineIndex:int, which:int):Number;

        public native function get selectionBeginIndex():int;
        public native function get selectionEndIndex():int;
        public native function get caretIndex():int;
        public native function setSelection(beginIndex:int, endIndex:int):void;
        public native function replaceSelectedText(value:String):void;
        public native function get restrict():String;
        public native function set restrict(value:String):void;

        // A field's size is its rectangle: setting it resizes the field and
        // rewraps its text instead of scaling it.
        override public function set width(value:Number):void { _setSize(value, 0); }
        override public function set height(value:Number):void { _setSize(value, 1); }
        private native function _setSize(value:Number, axis:int):void;
    }
}
