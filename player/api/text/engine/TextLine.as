// TextLine: one line of a text block laid out by the font engine; a display
// object whose glyphs its render node draws. Only the block makes lines
// (natives in TextLineObject.cpp); the chain, validity and text range are
// kept here.
package zarvel.text.engine {
    import zarvel.display.DisplayObject;
    import zarvel.display.DisplayObjectContainer;
    import zarvel.display.NativeMenu;
    import zarvel.errors.IllegalOperationError;
    import zarvel.geom.Point;
    import zarvel.geom.Rectangle;
    import zarvel.events.Event;
    import zarvel.events.EventDispatcher;
    import zarvel.events.MouseEvent;
    import zarvel.utils.Dictionary;

    [native(cls="TextLineClass", instance="TextLineObject", methods="auto")]
    public final class TextLine extends DisplayObjectContainer {
        public static const MAX_LINE_WIDTH:int = 1000000;
        private static const BASELINES:Array = ["ideographicTop", "ideographicCenter", "ideographicBottom", "roman",
                                                "ascent", "descent"];
        private static const ROTATIONS:Array = ["rotate0", "rotate270", "rotate180", "rotate90"];
        // Set while the block makes a line: scripts cannot.
        internal static var making:Boolean;

        // Every field starts as zero bits (null, 0, false): a class whose
        // fields all do skips the initial-value walk of its declarations at
        // each construction, which a block pays once per line. The validity
        // is set by the constructor; userData, which starts undefined, is
        // kept in a box made when first set.
        internal var _block:TextBlock;
        internal var _next:TextLine;
        internal var _previous:TextLine;
        internal var _validity:String;
        internal var _rawTextLength:int;
        internal var _beginIndex:int;
        internal var _specifiedWidth:Number = 0;
        internal var _fitSomething:Boolean;
        // The line's break kept a soft-hyphen substitution: it is broken
        // again before a later line is made out of order.
        internal var _replay:Boolean;
        internal var _engineBegin:int;
        internal var _engineEnd:int;
        internal var _rawText:String;
        internal var _graphics:Array;  // the graphic elements of the block's last build, by number
        private var _metrics:Array;
        private var _mirrorRegions:Vector.<TextLineMirrorRegion>;
        private var _userData:Array;

        public function TextLine() {
            if (!making) Error.throwError(ArgumentError, 2012, "TextLine");
            making = false;
            super();
            _validity = TextLineValidity.VALID;
        }

        public function get userData():* { return _userData != null ? _userData[0] : undefined; }
        public function set userData(value:*):void {
            if (_userData == null) _userData = [value];
            else _userData[0] = value;
        }

        // The measures are read from the native line when first asked for
        // after each set-up.
        internal function takeMetrics():void { _metrics = null; }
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
        public function get hasGraphicElement():Boolean { return _placed != null && _placed.length != 0; }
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
            if (value == TextLineValidity.STATIC) {
                _block = null;
                placeGraphics();
            }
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
            var n:int = a[11];
            if (n <= 0 || _graphics == null || n > _graphics.length) return null;
            return GraphicElement(_graphics[n - 1]).graphic;
        }

        // ---- inline graphics ----

        private static const DEGREES:Array = [0, 270, 180, 90];
        // [graphic number, x, y, rotation code, alpha] of each inline
        // graphic the line shows.
        private var _placed:Array;

        // Shows the holders of the line's inline graphics among its
        // children, at their pens, turned with the line and by their own
        // rotation.
        internal function placeGraphics():void {
            // A block without inline graphics leaves nothing to place.
            if (_graphics == null || _graphics.length == 0) {
                _placed = null;
                return;
            }
            _placed = _graphicPlaces();
            for (var k:int = 0; k + 4 < _placed.length; k += 5) {
                var n:int = _placed[k];
                if (_graphics == null || n <= 0 || n > _graphics.length) continue;
                var holder:DisplayObject = GraphicElement(_graphics[n - 1])._holder;
                if (holder.parent != null) holder.parent.removeChild(holder);
                holder.x = _placed[k + 1] / 2048;
                holder.y = -_placed[k + 2] / 2048;
                holder.rotation = DEGREES[_placed[k + 3] & 3];
                holder.alpha = _placed[k + 4] / 255;
                addChild(holder);
            }
        }

        // A reused line starts without children.
        internal function removeAllChildren():void {
            while (numChildren > 0) removeChildAt(0);
            _placed = null;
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
            if (_mirrorRegions == null) Error.throwError(TypeError, 1009);
            for each (var r:TextLineMirrorRegion in _mirrorRegions)
                if (r._mirror === mirror) return r;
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
        override public function get focusRect():Object { return null; }
        override public function set focusRect(value:Object):void { refuse(); }
        override public function get contextMenu():NativeMenu { return null; }
        override public function set contextMenu(value:NativeMenu):void { refuse(); }

        // ---- mirror regions ----

        // Rebuilds the regions over the line's text [b, t) (t: the start of
        // its trailing part) from the content's mirrored elements.
        internal function buildMirrorRegions(content:ContentElement, b:int, t:int):void {
            _mirrorRegions = null;
            _lastRegions = new Dictionary();
            walkRegions(content, b, t, []);
            _lastRegions = null;
            var mirrors:Array = [];
            for each (var r:TextLineMirrorRegion in _mirrorRegions) mirrors.push(r._mirror);
            _setMirrors(forwardToMirrors, mirrors);
        }

        internal function clearMirrorRegions():void {
            _mirrorRegions = null;
            _setMirrors(null, null);
        }

        private var _lastRegions:Dictionary;

        private function walkRegions(e:ContentElement, b:int, t:int, stack:Array):Boolean {
            var c:int = e.textBlockBeginIndex, n:int = e.textLength;
            if (c >= t) return false;
            if (c < b && c + n <= b) return true;
            if (e is GroupElement) {
                var g:GroupElement = GroupElement(e);
                var pushed:Boolean = e._mirror != null;
                if (pushed) stack.push(g);
                var going:Boolean = true;
                if (g._elements != null)
                    for each (var child:ContentElement in g._elements)
                        if (child != null && !walkRegions(child, b, t, stack)) {
                            going = false;
                            break;
                        }
                if (pushed) stack.pop();
                return going;
            }
            if (e._mirror == null && stack.length == 0) return true;
            var a:Array;
            if (e is TextElement) {
                var lo:int = Math.max(b, c), hi:int = Math.min(c + n, t);
                var open:Rectangle = null;
                var count:int = atomCount;
                for (var i:int = 0; i < count; i++) {
                    a = _atom(2, i, 0);
                    var l:Number = a[1] / 2048, top:Number = a[2] / 2048, r:Number = a[3] / 2048,
                        bottom:Number = a[4] / 2048;
                    if (a[6] >= lo && a[6] < hi) {
                        if (open != null && Math.abs(r - open.left) <= 0.1) {
                            open.left = l;
                        } else if (open != null && Math.abs(l - open.right) <= 0.1) {
                            open.right = r;
                        } else if (open != null && Math.abs(bottom - open.top) <= 0.1) {
                            open.top = top;
                        } else if (open != null && Math.abs(top - open.bottom) <= 0.1) {
                            open.bottom = bottom;
                        } else {
                            if (open != null) makeRegions(open, e, stack);
                            open = new Rectangle(l, top, r - l, bottom - top);
                        }
                    } else if (open != null) {
                        makeRegions(open, e, stack);
                        open = null;
                    }
                }
                if (open != null) makeRegions(open, e, stack);
            } else if (e is GraphicElement && GraphicElement(e).graphic != null) {
                a = _atom(1, c, 0);
                if (a != null) {
                    var x0:Number = int(a[1] / 2048 * 20) / 20, y0:Number = int(a[2] / 2048 * 20) / 20;
                    var x1:Number = int(a[3] / 2048 * 20) / 20, y1:Number = int(a[4] / 2048 * 20) / 20;
                    makeRegions(new Rectangle(x0, y0, x1 - x0, y1 - y0), e, stack);
                }
            }
            return true;
        }

        private function makeRegions(rect:Rectangle, e:ContentElement, stack:Array):void {
            var bounds:Rectangle = new Rectangle(rect.left, rect.top, rect.width, rect.height);
            if (_mirrorRegions == null) _mirrorRegions = new Vector.<TextLineMirrorRegion>();
            for each (var g:GroupElement in stack) makeRegion(g, g._mirror, bounds);
            if (e._mirror != null) makeRegion(e, e._mirror, bounds);
        }

        private function makeRegion(element:ContentElement, mirror:EventDispatcher, bounds:Rectangle):void {
            TextLineMirrorRegion.making = true;
            var region:TextLineMirrorRegion = new TextLineMirrorRegion();
            region._line = this;
            region._mirror = mirror;
            region._element = element;
            region._bounds = bounds;
            var previous:TextLineMirrorRegion = _lastRegions[element];
            if (previous == null || previous._line._validity != TextLineValidity.VALID || previous._element !== element) {
                previous = null;
                if (_previous != null && _previous._mirrorRegions != null)
                    for each (var r:TextLineMirrorRegion in _previous._mirrorRegions)
                        if (r._line._validity == TextLineValidity.VALID && r._element === element) previous = r;
            }
            if (previous != null) {
                region._previous = previous;
                previous._next = region;
            }
            _mirrorRegions.push(region);
            _lastRegions[element] = region;
        }

        private static function holds(r:TextLineMirrorRegion, x:Number, y:Number):Boolean {
            var b:Rectangle = r._bounds;
            return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
        }

        // Called (by the native half) after the line's own listeners, when
        // the line is the event's current target.
        private function forwardToMirrors(event:Event):void {
            if (_mirrorRegions == null || _validity != TextLineValidity.VALID) return;
            var targets:Array = [], entered:Array = [], left:Array = [];
            var r:TextLineMirrorRegion;
            var mouse:MouseEvent = event as MouseEvent;
            var type:String = event.type;
            if (mouse == null) {
                for each (r in _mirrorRegions) targets.push(r);
            } else {
                var x:Number = mouse.localX, y:Number = mouse.localY;
                if (event.target !== this && event.target is DisplayObject) {
                    var p:Point = globalToLocal(DisplayObject(event.target).localToGlobal(new Point(x, y)));
                    x = p.x;
                    y = p.y;
                }
                if (type == MouseEvent.MOUSE_MOVE) {
                    for each (r in _mirrorRegions) {
                        if (holds(r, x, y)) {
                            targets.push(r);
                            if (!r._inside) {
                                r._inside = true;
                                entered.push(r);
                            }
                        } else if (r._inside) {
                            r._inside = false;
                            left.push(r);
                        }
                    }
                } else if (type == MouseEvent.ROLL_OUT) {
                    if (event.target === this)
                        for each (r in _mirrorRegions)
                            if (r._inside) {
                                r._inside = false;
                                left.push(r);
                            }
                } else if (type != MouseEvent.MOUSE_OUT && type != MouseEvent.MOUSE_OVER &&
                           type != MouseEvent.ROLL_OVER) {
                    for each (r in _mirrorRegions)
                        if (holds(r, x, y)) targets.push(r);
                }
            }
            for each (r in targets)
                if (r._mirror.hasEventListener(type) && _fireOn(r._mirror, event, false)) break;
            var buttonDown:Boolean = mouse != null && mouse.buttonDown;
            var lx:Number = mouse != null ? mouse.localX : 0, ly:Number = mouse != null ? mouse.localY : 0;
            for each (r in left)
                if (r._mirror.hasEventListener(MouseEvent.MOUSE_OUT))
                    _fireOn(r._mirror, new MouseEvent(MouseEvent.MOUSE_OUT, false, false, lx, ly, this, false, false,
                                                      false, buttonDown, 0), true);
            for each (r in entered)
                if (r._mirror.hasEventListener(MouseEvent.MOUSE_OVER))
                    _fireOn(r._mirror, new MouseEvent(MouseEvent.MOUSE_OVER, false, false, lx, ly, this, false, false,
                                                      false, buttonDown, 0), true);
        }

        private native function _setMirrors(forward:Function, mirrors:Array):void;
        private native function _fireOn(mirror:EventDispatcher, event:Event, made:Boolean):Boolean;

        private native function _measures():Array;
        private native function _atom(mode:int, a:int, b:int):Array;
        private native function _graphicPlaces():Array;
        internal native function _clear():void;
        internal native function _dumpLine(level:int):String;
    }
}
