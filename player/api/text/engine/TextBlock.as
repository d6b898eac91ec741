// TextBlock: a paragraph's content tree and settings, and the chain of the
// lines made from it. Every change of content or settings marks lines
// invalid or possibly invalid; the script re-creates them. The layout runs
// in the font engine over one glyph run per block (TextBlockObject.cpp).
package zarvel.text.engine {
    import zarvel.errors.IllegalOperationError;

    [native(cls="TextBlockClass", instance="TextBlockObject", methods="auto")]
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
        // An element with an event mirror was met while building a run.
        private var _mirrorsSeen:Boolean;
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

        // The lines lineAtIndex(a, true), (b, true) and (c, true) would
        // find, for a <= b <= c, in one walk of the chain: a new line asks
        // for three, and a block's chain is walked once per line, not three
        // times. The first line reaching c comes no earlier than those
        // reaching a and b, so the walk ends there.
        private var _foundA:TextLine;
        private var _foundB:TextLine;
        private var _foundC:TextLine;

        private function findLines(a:int, b:int, c:int):void {
            _foundA = _foundB = _foundC = null;
            if (_content == null) return;
            var n:int = _content.textLength;
            var sum:int = 0;
            for (var l:TextLine = _firstLine; l != null; l = l._next) {
                sum += l._rawTextLength;
                if (_foundA == null && a >= 0 && a < n && a < sum) _foundA = l;
                if (_foundB == null && b >= 0 && b < n && b < sum) _foundB = l;
                if (c >= 0 && c < n && c < sum) {
                    _foundC = l;
                    return;
                }
            }
        }

        // ---- line creation ----

        public function createTextLine(previousLine:TextLine = null, width:Number = 1000000, lineOffset:Number = 0.0,
                                       fitSomething:Boolean = false):TextLine {
            if (_content == null) return null;
            if (previousLine != null &&
                (previousLine._validity != TextLineValidity.VALID || previousLine._block !== this))
                Error.throwError(ArgumentError, 2004);
            if ((width < 0 && !fitSomething) || width > TextLine.MAX_LINE_WIDTH) Error.throwError(ArgumentError, 2004);
            if (width == 0 && !fitSomething) return null;
            return DoCreateTextLine(previousLine, width, lineOffset, fitSomething, null);
        }

        public function recreateTextLine(textLine:TextLine, previousLine:TextLine = null, width:Number = 1000000,
                                         lineOffset:Number = 0.0, fitSomething:Boolean = false):TextLine {
            if (textLine == null) Error.throwError(ArgumentError, 2004);
            if (previousLine != null &&
                (previousLine._validity != TextLineValidity.VALID || previousLine._block !== this ||
                 previousLine === textLine))
                Error.throwError(ArgumentError, 2004);
            if ((width < 0 && !fitSomething) || width > TextLine.MAX_LINE_WIDTH) Error.throwError(ArgumentError, 2004);
            textLine.userData = null;
            return DoCreateTextLine(previousLine, width, lineOffset, fitSomething, textLine);
        }

        private function DoCreateTextLine(previousLine:TextLine, width:Number, lineOffset:Number,
                                          fitSomething:Boolean, textLine:TextLine):TextLine {
            if (textLine != null && textLine._block != null) textLine._block.releaseRange(textLine, textLine, true);
            // The guarded work is one method closure kept for the block, its
            // arguments handed over in fields: a line costs no closure and no
            // activation of its own.
            if (_makeLineWork == null) _makeLineWork = makePendingLine;
            _pendingPrevious = previousLine;
            _pendingWidth = width;
            _pendingOffset = lineOffset;
            _pendingFit = fitSomething;
            _pendingReuse = textLine;
            return _guarded(_makeLineWork) as TextLine;
        }

        private var _makeLineWork:Function;
        private var _pendingPrevious:TextLine;
        private var _pendingWidth:Number = 0;
        private var _pendingOffset:Number = 0;
        private var _pendingFit:Boolean;
        private var _pendingReuse:TextLine;

        private function makePendingLine():TextLine {
            var P:TextLine = _pendingPrevious, R:TextLine = _pendingReuse;
            _pendingPrevious = _pendingReuse = null;
            return makeLine(P, _pendingWidth, _pendingOffset, _pendingFit, R);
        }

        // The content as the layout takes it, element by element (see
        // TextBlockObject.cpp for the fields of one element).
        private function flatten(e:ContentElement, out:Array, graphics:Array):void {
            var f:ElementFormat = e._format;
            if (e._mirror != null) _mirrorsSeen = true;
            var rotated:Boolean = e._rotation != 0 && !(e is GraphicElement);
            var before:int = out.length;
            if (rotated) out.push([2, null, 0, 0, 0, 0, e._rotation]);
            if (e is GroupElement) {
                var g:GroupElement = GroupElement(e);
                if (g._elements != null)
                    for each (var child:ContentElement in g._elements)
                        if (child != null) flatten(child, out, graphics);
            } else if (e is TextElement) {
                var raw:String = e.rawText;
                if (raw != null && raw.length != 0) {
                    if (f == null) Error.throwError(IllegalOperationError, 2175);
                    out.push([0, raw, e.textBlockBeginIndex, 0, 0, 0, f.rotationCode].concat(f.engineEntry));
                }
            } else if (e is GraphicElement) {
                var ge:GraphicElement = GraphicElement(e);
                if (ge.graphic != null) {
                    if (f == null) Error.throwError(IllegalOperationError, 2175);
                    graphics.push(ge);
                    out.push([1, e.rawText, e.textBlockBeginIndex, ge.elementWidth, ge.elementHeight, graphics.length,
                              e._rotation].concat(f.engineEntry));
                }
            } else {
                Error.throwError(ArgumentError, 2005);
            }
            if (rotated) {
                if (out.length == before + 1) out.pop();  // nothing was added: no group
                else out.push([3, null, 0, 0, 0, 0, e._rotation]);
            }
        }

        private var _graphics:Array;
        private var _lastLine_:TextLine;

        internal function makeLine(P:TextLine, w:Number, o:Number, f:Boolean, R:TextLine):TextLine {
            if (_creationState == 0) {
                var elements:Array = [];
                var graphics:Array = [];
                if (_content != null) flatten(_content, elements, graphics);
                _graphics = graphics;
                _build(elements, _bidiLevel, _justifier.engineSettings);
                _creationState = 1;
            }
            if (_creationState == 1) {
                _shape(_lineRotation == 3, _applyNonLinearFontScaling);
                _creationState = 2;
            }
            if (R != null) R.removeAllChildren();
            if (R != null && ((w == 0 && !f) || _content == null)) {
                R._clear();
                R.takeMetrics();
                R._block = this;
                R._next = R._previous = null;
                R._rawTextLength = R._beginIndex = R._engineBegin = R._engineEnd = 0;
                R._specifiedWidth = 0;
                R._rawText = null;
                R._validity = TextLineValidity.INVALID;
                if (w == 0) _creationResult = TextLineCreationResult.INSUFFICIENT_WIDTH;
                return null;
            }
            var B:int = P != null ? P._engineEnd : 0;
            if (B >= _recordCount()) {
                _creationResult = TextLineCreationResult.COMPLETE;
                return null;
            }
            var line:TextLine = R;
            if (line == null) {
                TextLine.making = true;
                line = new TextLine();
            }
            var stops:Array = null;
            if (_tabStops != null) {
                stops = [];
                for each (var t:TabStop in _tabStops) stops.push(t.alignmentCode, t.position, t.decimalAlignmentToken);
            }
            // Lines made out of order: the earlier lines after the last one
            // made are broken again (from the first whose break changed the
            // run), so that the run is in the state the lines before P left.
            var L:TextLine = _lastLine_;
            if (L != null && P != null && L._block === this && L._beginIndex < P._beginIndex && L._next != null) {
                var again:Boolean = false;
                for (var X:TextLine = L._next; X != null && X._validity == TextLineValidity.VALID && X._previous !== P;
                     X = X._next) {
                    if (again || X._replay) {
                        _replayBreak(X._previous != null ? X._previous._engineEnd : 0, X._specifiedWidth,
                                     X._fitSomething, o, stops);
                        again = true;
                    }
                }
            }
            var bfd:FontDescription = _baselineFontDescription;
            var r:Array = _breakLine(line, B, w, o, f, stops, _lineRotation, _baselineZero,
                                     bfd != null ? bfd.fontName : null, bfd != null ? bfd.styleBits : 0,
                                     bfd != null && bfd.embedded, _baselineFontSize);
            if (r == null) {
                _creationResult = TextLineCreationResult.INSUFFICIENT_WIDTH;
                return null;
            }
            var E:int = r[0], tb:int = r[1], te:int = r[3];
            // The line after the new one's text, and the range the new line
            // replaces (invalidateRange(tb, te - tb, false), found at once).
            var Q:TextLine, replacedFirst:TextLine, replacedLast:TextLine;
            if (te >= tb) {
                findLines(tb, te == tb ? tb : te - 1, te);
                Q = _foundC;
                replacedFirst = _foundA;
                replacedLast = _foundB;
                _foundA = _foundB = _foundC = null;
            } else {
                Q = lineAtIndex(te, true);
                replacedFirst = lineAtIndex(tb, true);
                replacedLast = lineAtIndex(te - 1, true);
            }
            if (replacedLast == null) replacedLast = _lastLine;
            var S:int = 0;
            var isLast:Boolean = Q == null || Q === R;
            if (!isLast)
                for (var x:TextLine = _firstLine; x != null && x !== Q; x = x._next) S += x._rawTextLength;
            else Q = null;
            invalidateLines(replacedFirst, replacedLast, false);
            if (R != null) {
                if (R._previous != null && R._previous._next === R) R._previous._next = null;
                if (R._next != null && R._next._previous === R) R._next._previous = null;
            }
            _lastLine_ = line;
            if (P != null && P._next != null) P._next._previous = null;
            if (Q != null && Q._previous != null) Q._previous._next = null;
            line._block = this;
            line._beginIndex = tb;
            line._rawTextLength = te - tb;
            line._rawText = _content.rawText.substring(tb, te);
            line._specifiedWidth = w;
            line._previous = P;
            if (P != null) P._next = line;
            line._next = Q;
            if (Q != null) Q._previous = line;
            line._engineBegin = B;
            line._engineEnd = E;
            line._fitSomething = f;
            line._replay = r[5];
            line._graphics = _graphics;
            line._validity = TextLineValidity.VALID;
            line.takeMetrics();
            line.placeGraphics();
            if (_mirrorsSeen && _content != null) line.buildMirrorRegions(_content, tb, r[2]);
            else line.clearMirrorRegions();
            if (P == null) _firstLine = line;
            if (isLast) _lastLine = line;
            else {
                var W:int = 0;
                var allValid:Boolean = true;
                for (x = _firstLine; x != null && x !== Q; x = x._next) {
                    W += x._rawTextLength;
                    if (x._validity != TextLineValidity.VALID) allValid = false;
                }
                if (W != S) Q._rawTextLength += S - W;
                else if (allValid)
                    for (x = Q; x != null && x._validity == TextLineValidity.POSSIBLY_INVALID; x = x._next)
                        x._validity = TextLineValidity.VALID;
            }
            markFirstInvalidDirty();
            _creationResult = r[4] ? TextLineCreationResult.EMERGENCY : TextLineCreationResult.SUCCESS;
            return line;
        }

        public function releaseLines(firstLine:TextLine, lastLine:TextLine):void {
            releaseRange(firstLine, lastLine, false);
        }

        internal function releaseRange(a:TextLine, b:TextLine, quiet:Boolean):void {
            if (a == null || b == null) {
                if (quiet) return;
                Error.throwError(TypeError, 2007, a == null ? "firstLine" : "lastLine");
            }
            if (a._block !== this || b._block !== this) {
                if (quiet) return;
                Error.throwError(ArgumentError, 2004);
            }
            var start:TextLine = a, end:TextLine = b;
            for (var l:TextLine = b; l != null; l = l._next)
                if (l === a) {
                    start = b;
                    end = a;
                    break;
                }
            var before:TextLine = start._previous, after:TextLine = end._next;
            var inRange:Boolean = true;
            for (l = start; l != null;) {
                var next:TextLine = l._next;
                l._validity = TextLineValidity.INVALID;
                if (inRange) {
                    var wasEnd:Boolean = l === end;
                    l._block = null;
                    l._previous = l._next = null;
                    if (wasEnd) inRange = false;
                }
                l = next;
            }
            if (before != null) before._next = after;
            if (after != null) after._previous = before;
            if (before == null) _firstLine = after;
            if (after == null) _lastLine = before;
            markFirstInvalidDirty();
        }

        public function releaseLineCreationData():void {
            _discard();
            _creationState = 0;
        }

        private function boundary(index:int, word:Boolean, next:Boolean):int {
            var n:int = _content != null ? _content.textLength : 0;
            if (index < 0 || index >= n) Error.throwError(RangeError, 2006);
            var line:TextLine = lineAtIndex(index, false);
            if (line != null && line._validity != TextLineValidity.VALID) Error.throwError(IllegalOperationError, 2160);
            if (_creationState == 0)
                _guarded(function():* {
                    var elements:Array = [];
                    var graphics:Array = [];
                    flatten(_content, elements, graphics);
                    _graphics = graphics;
                    _build(elements, _bidiLevel, _justifier.engineSettings);
                    _creationState = 1;
                });
            var found:int = _boundary(index, word, next);
            if (found < 0) Error.throwError(ArgumentError, 2006);
            return found;
        }
        public function findNextAtomBoundary(afterCharIndex:int):int { return boundary(afterCharIndex, false, true); }
        public function findPreviousAtomBoundary(beforeCharIndex:int):int {
            return boundary(beforeCharIndex, false, false);
        }
        public function findNextWordBoundary(afterCharIndex:int):int { return boundary(afterCharIndex, true, true); }
        public function findPreviousWordBoundary(beforeCharIndex:int):int {
            return boundary(beforeCharIndex, true, false);
        }

        public function dump():String {
            var out:String = "<?xml version='1.0' encoding='UTF-8'?>\n<block>\n";
            for (var l:TextLine = _firstLine; l != null && l._validity == TextLineValidity.VALID; l = l._next)
                out += l._dumpLine(1);
            return out + "</block>\n";
        }

        private native function _guarded(work:Function):*;
        private native function _build(elements:Array, bidiLevel:int, justifier:Array):void;
        private native function _shape(vertical:Boolean, nonLinearScaling:Boolean):void;
        private native function _discard():void;
        private native function _recordCount():int;
        private native function _breakLine(line:TextLine, begin:int, width:Number, lineOffset:Number,
                                           fitSomething:Boolean, tabStops:Array, rotation:int, baselineZero:int,
                                           baselineFont:String, baselineStyle:int, baselineEmbedded:Boolean,
                                           baselineSize:Number):Array;
        private native function _boundary(index:int, word:Boolean, next:Boolean):int;
        private native function _replayBreak(begin:int, width:Number, fitSomething:Boolean, lineOffset:Number,
                                             tabStops:Array):void;
    }
}
