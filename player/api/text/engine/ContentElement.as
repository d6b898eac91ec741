// The content tree of a text block: text elements hold text, graphic
// elements stand for an inline display object, group elements hold further
// elements. Every element knows its block and its group, so that an edit
// anywhere tells the block which of its lines no longer hold.
package zarvel.text.engine {
    import zarvel.display.DisplayObject;
    import zarvel.display.Sprite;
    import zarvel.events.EventDispatcher;

    public class ContentElement {
        public static const GRAPHIC_ELEMENT:uint = 0xFDEF;
        private static const ROTATIONS:Array = ["rotate0", "rotate270", "rotate180", "rotate90"];

        internal var _block:TextBlock;
        internal var _format:ElementFormat;
        internal var _mirror:EventDispatcher;
        internal var _group:GroupElement;
        internal var _rotation:int;
        public var userData:*;

        public function ContentElement(elementFormat:ElementFormat = null, eventMirror:EventDispatcher = null,
                                       textRotation:String = "rotate0") {
            if (Object(this).constructor == ContentElement)
                Error.throwError(ArgumentError, 2012, "ContentElement");
            this.elementFormat = elementFormat;
            this.eventMirror = eventMirror;
            this.textRotation = textRotation;
        }

        public function get textBlock():TextBlock { return _block; }
        public function get groupElement():GroupElement { return _group; }

        public function get textBlockBeginIndex():int {
            if (_group == null) return _block != null ? 0 : -1;
            var begin:int = _group.textBlockBeginIndex;
            if (begin < 0) return begin;
            var list:Vector.<ContentElement> = _group._elements;
            for (var i:int = 0; i < list.length && list[i] !== this; i++)
                if (list[i] != null) begin += list[i].textLength;
            return begin;
        }

        public function get elementFormat():ElementFormat { return _format; }
        public function set elementFormat(value:ElementFormat):void {
            var n:int = textLength;
            if (_block != null && n != 0) _block.invalidateRange(textBlockBeginIndex, n);
            _format = value;
            if (value != null && !value.locked) value.locked = true;
        }

        public function get eventMirror():EventDispatcher { return _mirror; }
        public function set eventMirror(value:EventDispatcher):void { _mirror = value; }

        public function get rawText():String { return null; }
        public function get text():String { return null; }
        internal function get textLength():int { return 0; }
        internal function setTextBlock(block:TextBlock):void { _block = block; }

        internal function hasRotatedAncestor():Boolean {
            for (var g:GroupElement = _group; g != null; g = g._group)
                if (g._rotation != 0) return true;
            return false;
        }

        public function get textRotation():String { return ROTATIONS[_rotation]; }
        public function set textRotation(value:String):void {
            if (value == null) Error.throwError(TypeError, 2007, "textRotation");
            if (hasRotatedAncestor()) Error.throwError(ArgumentError, 2004);
            var group:GroupElement = this as GroupElement;
            if (group != null && group.holdsRotatedText()) Error.throwError(ArgumentError, 2004);
            var code:int = ROTATIONS.indexOf(value);
            if (code < 0) Error.throwError(ArgumentError, 2008, "textRotation");
            _rotation = code;
            var n:int = textLength;
            if (_block != null && n != 0) _block.invalidateRange(textBlockBeginIndex, n);
        }
    }

    public final class TextElement extends ContentElement {
        private var _text:String;

        public function TextElement(text:String = null, elementFormat:ElementFormat = null,
                                    eventMirror:EventDispatcher = null, textRotation:String = "rotate0") {
            super(elementFormat, eventMirror, textRotation);
            this.text = text;
        }

        override public function get rawText():String { return _text; }
        override public function get text():String { return _text; }
        public function set text(value:String):void {
            _text = value;
            if (_block != null) _block.invalidateFromIndex(textBlockBeginIndex);
        }
        override internal function get textLength():int { return _text == null ? 0 : _text.length; }

        public function replaceText(beginIndex:int, endIndex:int, newText:String):void {
            replaceTextNotifying(beginIndex, endIndex, newText, true);
        }

        internal function replaceTextNotifying(begin:int, end:int, newText:String, notify:Boolean):void {
            if (_text == null) {
                if (begin != 0 || end != 0) Error.throwError(RangeError, 2006);
                if (notify) text = newText;
                else _text = newText;
                return;
            }
            if (begin == end && (newText == null || newText.length == 0)) return;
            var n:int = _text.length;
            if (begin < 0 || begin > n || end < 0 || end > n) Error.throwError(RangeError, 2006);
            _text = _text.substring(0, begin) + (newText != null ? newText : "") + _text.substring(end);
            // Content of every version this player runs invalidates from the
            // block's first line.
            if (_block != null && notify) _block.invalidateFromIndex(0);
        }
    }

    public final class GraphicElement extends ContentElement {
        private var _graphic:DisplayObject;
        internal var _holder:Sprite = new Sprite();
        private var _elementHeight:Number = 0;
        private var _elementWidth:Number = 0;

        public function GraphicElement(graphic:DisplayObject = null, elementWidth:Number = 15.0,
                                       elementHeight:Number = 15.0, elementFormat:ElementFormat = null,
                                       eventMirror:EventDispatcher = null, textRotation:String = "rotate0") {
            super(elementFormat, eventMirror, textRotation);
            this.elementWidth = elementWidth;
            this.elementHeight = elementHeight;
            this.graphic = graphic;
        }

        override public function get rawText():String { return String.fromCharCode(GRAPHIC_ELEMENT); }
        override public function get text():String { return ""; }
        override internal function get textLength():int { return 1; }

        public function get graphic():DisplayObject { return _graphic; }
        public function set graphic(value:DisplayObject):void {
            if (_graphic != null && _holder.numChildren > 0 && _graphic.parent == _holder)
                _holder.removeChild(_graphic);
            _graphic = value;
            if (value != null) _holder.addChild(value);
        }

        public function get elementWidth():Number { return _elementWidth; }
        public function set elementWidth(value:Number):void {
            _elementWidth = value;
            if (_block != null) _block.invalidateRange(textBlockBeginIndex, 1);
        }

        public function get elementHeight():Number { return _elementHeight; }
        public function set elementHeight(value:Number):void {
            _elementHeight = value;
            if (_block != null) _block.invalidateRange(textBlockBeginIndex, 1);
        }
    }

    public final class GroupElement extends ContentElement {
        internal var _elements:Vector.<ContentElement>;

        public function GroupElement(elements:Vector.<ContentElement> = null, elementFormat:ElementFormat = null,
                                     eventMirror:EventDispatcher = null, textRotation:String = "rotate0") {
            super(elementFormat, eventMirror, textRotation);
            setElements(elements);
        }

        override internal function setTextBlock(block:TextBlock):void {
            _block = block;
            if (_elements != null)
                for each (var e:ContentElement in _elements)
                    if (e != null) e.setTextBlock(block);
        }

        override internal function get textLength():int {
            var n:int = 0;
            if (_elements != null)
                for each (var e:ContentElement in _elements)
                    if (e != null) n += e.textLength;
            return n;
        }

        override public function get rawText():String {
            var s:String = "";
            if (_elements != null)
                for each (var e:ContentElement in _elements) {
                    if (e == null) continue;
                    var t:String = e.rawText;
                    if (t != null && t.length != 0) s += t;
                }
            return s;
        }

        override public function get text():String {
            var s:String = "";
            if (_elements != null)
                for each (var e:ContentElement in _elements) {
                    if (e == null) continue;
                    var t:String = e.text;
                    if (t != null) s += t;
                }
            return s;
        }

        internal function holdsRotatedText():Boolean {
            if (_elements != null)
                for each (var e:ContentElement in _elements) {
                    if (e is TextElement && e._rotation != 0) return true;
                    var g:GroupElement = e as GroupElement;
                    if (g != null && g.holdsRotatedText()) return true;
                }
            return false;
        }

        private function rotatedHere():Boolean { return _rotation != 0 || hasRotatedAncestor(); }

        // Refuses (ArgumentError 2004) a vector of elements this group cannot take.
        private function checkNewElements(v:Vector.<ContentElement>):void {
            if (v == null || v.length == 0) return;
            var rotated:Boolean = rotatedHere();
            for (var i:int = 0; i < v.length; i++) {
                var e:ContentElement = v[i];
                if (e == null || e === this) Error.throwError(ArgumentError, 2004);
                if (!(e is TextElement || e is GraphicElement || e is GroupElement)) Error.throwError(ArgumentError, 2004);
                if (e._block != null && e._block.content === e) Error.throwError(ArgumentError, 2004);
                if (e._group != null) Error.throwError(ArgumentError, 2004);
                if (v.indexOf(e) < i) Error.throwError(ArgumentError, 2004);
                if (rotated && ((e is TextElement && e._rotation != 0) ||
                                (e is GroupElement && GroupElement(e).holdsRotatedText())))
                    Error.throwError(ArgumentError, 2004);
            }
        }

        private function adopt(e:ContentElement):void {
            e._group = this;
            if (_block != null) e.setTextBlock(_block);
        }

        private function invalidateFrom(index:int):void {
            if (_block != null && index >= 0) _block.invalidateFromIndex(index);
        }

        public function get elementCount():int { return _elements == null ? 0 : _elements.length; }

        public function getElementAt(index:int):ContentElement {
            if (_elements == null || index < 0 || index >= _elements.length) Error.throwError(RangeError, 2006);
            return _elements[index];
        }

        public function getElementIndex(element:ContentElement):int {
            for (var i:int = 0; i < elementCount; i++)
                if (getElementAt(i) === element) return i;
            return -1;
        }

        public function getElementAtCharIndex(charIndex:int):ContentElement {
            if (charIndex < 0 || _elements == null) Error.throwError(RangeError, 2006);
            var sum:int = 0;
            for each (var e:ContentElement in _elements) {
                if (e == null) continue;
                sum += e.textLength;
                if (sum > charIndex) return e;
            }
            Error.throwError(RangeError, 2006);
            return null;
        }

        public function setElements(value:Vector.<ContentElement>):void {
            checkNewElements(value);
            if (value == null) {
                _elements = null;
            } else if (value.length > 0) {
                _elements = new Vector.<ContentElement>();
                for each (var e:ContentElement in value) {
                    _elements.push(e);
                    adopt(e);
                }
            }
            if (_block != null && textLength != 0) invalidateFrom(textBlockBeginIndex);
        }

        // Replaces [begin, end) by the elements of v; the removed elements.
        private function replaceRange(begin:int, end:int, v:Vector.<ContentElement>, invalidate:Boolean,
                                      detach:Boolean):Vector.<ContentElement> {
            if (_elements == null) {
                if (begin != 0 || end != 0) Error.throwError(RangeError, 2006);
                setElements(v);
                return null;
            }
            if (begin == end && (v == null || v.length == 0)) return null;
            var n:int = _elements.length;
            if (begin < 0 || begin > n || end < 0 || end > n || begin > end) Error.throwError(RangeError, 2006);
            var removed:Vector.<ContentElement> = new Vector.<ContentElement>();
            var first:int = -1;
            var e:ContentElement;
            for (var i:int = begin; i < end; i++) {
                e = _elements[i];
                removed.push(e);
                if (e == null) continue;
                if (first < 0) first = e.textBlockBeginIndex;
                if (detach) {
                    e._group = null;
                    e.setTextBlock(null);
                }
            }
            _elements.splice(begin, end - begin);
            if (v != null)
                for (var k:int = 0; k < v.length; k++) {
                    e = v[k];
                    _elements.splice(begin + k, 0, e);
                    if (e == null) continue;
                    adopt(e);
                }
            if (first < 0 && v != null)
                for each (e in v)
                    if (e != null) {
                        first = e.textBlockBeginIndex;
                        break;
                    }
            if (invalidate && _block != null && first >= 0) invalidateFrom(first);
            return removed;
        }

        public function replaceElements(beginIndex:int, endIndex:int,
                                        newElements:Vector.<ContentElement>):Vector.<ContentElement> {
            checkNewElements(newElements);
            return replaceRange(beginIndex, endIndex, newElements, true, true);
        }

        public function groupElements(beginIndex:int, endIndex:int):GroupElement {
            if (endIndex < beginIndex || _elements == null || beginIndex < 0 || beginIndex >= _elements.length ||
                endIndex > _elements.length)
                Error.throwError(RangeError, 2006);
            var moved:Vector.<ContentElement> = new Vector.<ContentElement>();
            for (var i:int = beginIndex; i < endIndex; i++) {
                var e:ContentElement = _elements[i];
                if (e != null) e._group = null;
                moved.push(e);
            }
            var group:GroupElement = new GroupElement(moved);
            var one:Vector.<ContentElement> = new Vector.<ContentElement>();
            one.push(group);
            replaceRange(beginIndex, endIndex, one, false, false);
            return group;
        }

        public function ungroupElements(groupIndex:int):void {
            if (_elements == null || groupIndex < 0 || groupIndex >= _elements.length)
                Error.throwError(RangeError, 2006);
            var group:GroupElement = _elements[groupIndex] as GroupElement;
            if (group == null) Error.throwError(ArgumentError, 2004);
            if (group.elementCount < 1) return;
            var children:Vector.<ContentElement> = group._elements;
            replaceRange(groupIndex, groupIndex + 1, children, false, true);
        }

        public function mergeTextElements(beginIndex:int, endIndex:int):TextElement {
            if (_elements == null || beginIndex < 0 || beginIndex >= _elements.length || endIndex < 0 ||
                endIndex > _elements.length || beginIndex > endIndex)
                Error.throwError(RangeError, 2006);
            var first:TextElement = _elements[beginIndex] as TextElement;
            if (beginIndex == endIndex) {
                if (first == null) Error.throwError(ArgumentError, 2004);
                return first;
            }
            var joined:String = "";
            for (var i:int = beginIndex; i < endIndex; i++) {
                var t:TextElement = _elements[i] as TextElement;
                if (t == null) Error.throwError(ArgumentError, 2004);
                var raw:String = t.rawText;
                if (raw != null && raw.length != 0) joined += raw;
            }
            replaceRange(beginIndex + 1, endIndex, null, false, true);
            first.text = joined;
            return first;
        }

        public function splitTextElement(elementIndex:int, splitIndex:int):TextElement {
            if (_elements == null || elementIndex < 0 || elementIndex >= _elements.length)
                Error.throwError(RangeError, 2006);
            var e:TextElement = _elements[elementIndex] as TextElement;
            if (e == null) Error.throwError(ArgumentError, 2004);
            var t:String = e.rawText;
            if (t == null || splitIndex < 0 || splitIndex >= t.length) Error.throwError(RangeError, 2006);
            var head:TextElement = new TextElement(t.substr(0, splitIndex), e.elementFormat);
            e.replaceTextNotifying(0, splitIndex, null, false);
            var one:Vector.<ContentElement> = new Vector.<ContentElement>();
            one.push(head);
            replaceRange(elementIndex, elementIndex, one, false, true);
            return e;
        }
    }
}
