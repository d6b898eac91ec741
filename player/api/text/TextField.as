// TextField: the script face of the text field engine (natives in
// TextFieldObject.cpp). Lengths are pixels; the engine keeps twips.
package zarvel.text {
    import zarvel.display.DisplayObject;
    import zarvel.display.InteractiveObject;
    import zarvel.geom.Rectangle;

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
        public function get selectedText():String { return text.substring(selectionBeginIndex, selectionEndIndex); }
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
        public native function get textInteractionMode():String;
        public native function get alwaysShowSelection():Boolean;
        public native function set alwaysShowSelection(value:Boolean):void;
        // The domains whose images the field's HTML may name (content of the
        // application sandbox names none without them).
        private var _allowedDomains:Vector.<String>;
        public function get allowedDomains():Vector.<String> {
            if (_allowedDomains == null)
                _allowedDomains = new Vector.<String>();
            return _allowedDomains;
        }
        public function set allowedDomains(value:Vector.<String>):void { _allowedDomains = value; }
        public native function getImageReference(id:String):DisplayObject;
        public native function get useRichTextClipboard():Boolean;
        public native function set useRichTextClipboard(value:Boolean):void;

        public native function getRawText():String;
        public function getCharBoundaries(charIndex:int):Rectangle {
            var box:Array = _charBounds(charIndex);
            return box == null ? null : new Rectangle(box[0], box[1], box[2], box[3]);
        }
        private native function _charBounds(charIndex:int):Array;
        public native function getCharIndexAtPoint(x:Number, y:Number):int;
        public native function getCharIndexNearestPoint(x:Number, y:Number):int;
        public native function getLineIndexAtPoint(x:Number, y:Number):int;
        public native function getLineIndexOfChar(charIndex:int):int;
        public native function getFirstCharInParagraph(charIndex:int):int;
        public native function getParagraphLength(charIndex:int):int;

        // Rich text: the text in runs of one format, each a textformat
        // element of a zarvelrichtext document with the run's text between
        // parentheses (which keep its outer blanks) and one attribute per
        // format field that is set. Bullets and tab stops do not travel.
        private static const richTextFields:Array = ["font", "size", "color", "bold", "italic", "underline", "url",
            "target", "align", "leftMargin", "rightMargin", "indent", "leading", "blockIndent", "kerning",
            "letterSpacing", "display"];

        public function getXMLText(beginIndex:int = 0, endIndex:int = 2147483647):String {
            var runs:Array = getTextRuns(beginIndex, endIndex);
            var raw:String = getRawText();
            var doc:XML = new XML("<zarvelrichtext version=\"1\"/>");
            for each (var run:TextRun in runs) {
                var markup:String = "<textformat";
                for each (var name:String in richTextFields) {
                    var value:* = run.textFormat[name];
                    if (value !== null && value !== undefined)
                        markup += " " + name + "=\"" + _escapeMarkup(String(value), true) + "\"";
                }
                markup += ">" + _escapeMarkup("(" + raw.substring(run.beginIndex, run.endIndex) + ")", false) +
                          "</textformat>";
                doc.appendChild(new XML(markup));
            }
            return doc.toXMLString();
        }

        private static function _escapeMarkup(text:String, attribute:Boolean):String {
            var out:String = "";
            for (var i:int = 0; i < text.length; i++) {
                var c:String = text.charAt(i);
                if (c == "&") out += "&amp;";
                else if (c == "<") out += "&lt;";
                else if (c == ">") out += "&gt;";
                else if (attribute && c == "\"") out += "&quot;";
                else out += c;
            }
            return out;
        }

        public function insertXMLText(beginIndex:int, endIndex:int, richText:String, pasting:Boolean = false):void {
            var doc:XML = new XML(richText);
            if (doc.attribute("version") != "1")
                Error.throwError(Error, 2138);
            var lo:int = Math.min(beginIndex, endIndex);
            var hi:int = Math.max(beginIndex, endIndex);
            var runs:XMLList = doc.elements("textformat");
            if (runs.length() == 0) {
                replaceText(lo, hi, "");
                return;
            }
            for each (var run:XML in runs) {
                var format:TextFormat = new TextFormat();
                for each (var a:XML in run.attributes()) {
                    var name:String = String(a.localName());
                    var value:* = String(a);
                    if (name == "bold" || name == "italic" || name == "underline" || name == "kerning")
                        value = value == "true";
                    format[name] = value;
                }
                var content:String = run.toString();
                var piece:String = content.substring(1, content.length - 1);
                if (pasting && maxChars > 0) {
                    var room:int = (hi - lo) + (maxChars - length);
                    if (piece.length > room) {
                        if (room < 1)
                            return;
                        piece = piece.substring(0, room);
                    }
                }
                replaceText(lo, hi, piece);
                setTextFormat(format, lo, lo + piece.length);
                lo += piece.length;
                if (pasting)
                    setSelection(lo, lo);
                hi = lo;
            }
        }

        public function copyRichText():String { return getXMLText(selectionBeginIndex, selectionEndIndex); }

        public function pasteRichText(richText:String):Boolean {
            try {
                if (richText == null)
                    Error.throwError(TypeError, 2007, "richText");
                insertXMLText(selectionBeginIndex, selectionEndIndex, richText, true);
            } catch (e:*) {
                return false;
            }
            return true;
        }

        // A field's size is its rectangle: setting it resizes the field and
        // rewraps its text instead of scaling it.
        override public function set width(value:Number):void { _setSize(value, 0); }
        override public function set height(value:Number):void { _setSize(value, 1); }
        private native function _setSize(value:Number, axis:int):void;
    }
}
