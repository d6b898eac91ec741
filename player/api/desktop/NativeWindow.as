// NativeWindow: the script view of a native window: bounds and size limits,
// display state, visibility, activation, title, menu, chrome options, the
// windows it owns and their order. This half guards and validates before
// the natives (WindowObject.cpp), leaves full screen where a change of the
// window needs it, and keeps the tree of owned windows: they stay in front
// of their owner, hide and show with it, and close when it closes. On this
// platform the one window is the shell's, made at start; another cannot
// be made, and the platform orders, moves and resizes nothing.
package zarvel.display {
    import zarvel.events.Event;
    import zarvel.events.EventDispatcher;
    import zarvel.events.NativeWindowDisplayStateEvent;
    import zarvel.errors.IllegalOperationError;
    import zarvel.geom.Point;
    import zarvel.geom.Rectangle;
    import zarvel.utils.Dictionary;

    [native(cls="WindowClass", instance="WindowObject", methods="auto")]
    public class NativeWindow extends EventDispatcher {
        private static const _supportsMenu:Boolean = initSupportsMenu();
        private static const _supportsNotifyUser:Boolean = initSupportsNotifyUser();
        private static const _systemMinSize:Point = initSystemMinSize();
        private static var _skipEnsureZOrder:Boolean = false;

        // The visibility script asked for, as opposed to the platform's.
        private var bRequestedVisibility:Boolean = false;

        public function NativeWindow(initOptions:NativeWindowInitOptions) {
            super();
            if (initOptions == null)
                Error.throwError(ArgumentError, 2007, "initOptions");
            if (initOptions.transparent && initOptions.systemChrome != NativeWindowSystemChrome.NONE)
                throw new Error("Illegal window settings.  Transparent windows are only supported when systemChrome is set to \"none\".");
            if (initOptions.type == NativeWindowType.LIGHTWEIGHT && initOptions.systemChrome != NativeWindowSystemChrome.NONE)
                throw new Error("Illegal window settings.  Lightweight windows are only supported when systemChrome is set to \"none\".");
            if (initOptions.owner != null && initOptions.owner.closed)
                throw new Error("Illegal window settings.  Owner windows cannot be closed.");
            _init(initOptions, false);
            if (initOptions.owner != null) {
                alwaysInFront = initOptions.owner.alwaysInFront;
                _owner = initOptions.owner;
                initOptions.owner.addOwnedWindow(this);
            }
        }

        // ---- class members ----
        public static function get isSupported():Boolean { return _checkSupported(); }
        public static function get supportsMenu():Boolean {
            if (!_isRootPlayer())
                return false;
            _checkAccess();
            return _supportsMenu;
        }
        public static function get supportsNotification():Boolean {
            if (!_isRootPlayer())
                return false;
            _checkAccess();
            return _supportsNotifyUser;
        }
        public static function get supportsTransparency():Boolean {
            if (!_isRootPlayer())
                return false;
            _checkAccess();
            return _supportsTransparency;
        }
        public static function get systemMinSize():Point {
            if (!_isRootPlayer())
                return null;
            _checkAccess();
            return new Point(_systemMinSize.x, _systemMinSize.y);
        }
        public static native function get systemMaxSize():Point;

        // ---- guards ----
        private function checkClosed():void {
            if (closed)
                Error.throwError(IllegalOperationError, 3200);
        }
        private static function checkNumber(value:Number):void {
            if (isNaN(value))
                Error.throwError(ArgumentError, 2004);
        }
        private function leaveFullScreen():void {
            var state:String = stage.displayState;
            if (state == StageDisplayState.FULL_SCREEN || state == StageDisplayState.FULL_SCREEN_INTERACTIVE)
                stage.displayState = StageDisplayState.NORMAL;
        }

        // ---- the window ----
        public native function get stage():Stage;
        public native function close():void;
        public native function get closed():Boolean;

        public function get title():String {
            checkClosed();
            return _title;
        }
        public function set title(value:String):void {
            checkClosed();
            _title = value;
        }

        public function get bounds():Rectangle {
            checkClosed();
            return _bounds;
        }
        public function set bounds(rect:Rectangle):void {
            if (rect == null)
                Error.throwError(ArgumentError, 2007, "rect");
            if (isNaN(rect.x) || isNaN(rect.y) || isNaN(rect.width) || isNaN(rect.height))
                Error.throwError(ArgumentError, 2004);
            checkClosed();
            if (displayState == NativeWindowDisplayState.MINIMIZED && rect.height != 0 && rect.width != 0) {
                if (_restoreIsAsync()) {
                    var self:NativeWindow = this;
                    var whenRestored:Function = function(e:NativeWindowDisplayStateEvent):void {
                        self.removeEventListener(NativeWindowDisplayStateEvent.DISPLAY_STATE_CHANGE, whenRestored);
                        self._bounds = rect;
                    };
                    addEventListener(NativeWindowDisplayStateEvent.DISPLAY_STATE_CHANGE, whenRestored);
                    restore();
                } else {
                    restore();
                    _bounds = rect;
                }
                return;
            }
            leaveFullScreen();
            _bounds = rect;
        }

        public function get x():Number { return bounds.x; }
        public function get y():Number { return bounds.y; }
        public function get width():Number { return bounds.width; }
        public function get height():Number { return bounds.height; }
        public function set x(value:Number):void {
            checkNumber(value);
            checkClosed();
            var b:Rectangle = bounds;
            placeEdge(b.width != 0 && b.height != 0);
            _x = value;
        }
        public function set y(value:Number):void {
            checkNumber(value);
            checkClosed();
            var b:Rectangle = bounds;
            placeEdge(b.width != 0 && b.height != 0);
            _y = value;
        }
        public function set width(value:Number):void {
            checkNumber(value);
            checkClosed();
            placeEdge(value != 0 && bounds.height != 0);
            _width = value;
        }
        public function set height(value:Number):void {
            checkNumber(value);
            checkClosed();
            placeEdge(bounds.width != 0 && value != 0);
            _height = value;
        }
        // Before a position or size changes: a minimized window that would
        // have a size comes back first; any other leaves full screen.
        private function placeEdge(sized:Boolean):void {
            if (displayState == NativeWindowDisplayState.MINIMIZED && sized)
                restore();
            else
                leaveFullScreen();
        }

        public function get displayState():String {
            checkClosed();
            return _displayState;
        }
        public function minimize():void {
            checkClosed();
            leaveFullScreen();
            _skipEnsureZOrder = true;
            _minimize();
            _skipEnsureZOrder = false;
        }
        public function maximize():void {
            checkClosed();
            if (_ownerChainIsDisplayed()) {
                leaveFullScreen();
                _maximize();
            }
        }
        public function restore():void {
            checkClosed();
            if (_ownerChainIsDisplayed()) {
                leaveFullScreen();
                _restore();
            }
        }

        public function get visible():Boolean {
            checkClosed();
            return bRequestedVisibility;
        }
        public function set visible(value:Boolean):void {
            checkClosed();
            bRequestedVisibility = value;
            var current:Boolean = _visible;
            var wanted:Boolean = value;
            if (wanted != current) {
                if (wanted && _owner != null)
                    wanted = _owner._isDisplayed();
                if (current != wanted)
                    _showHide(wanted);
            }
        }

        public function get systemChrome():String {
            checkClosed();
            return _systemChrome;
        }
        public function get type():String {
            checkClosed();
            return _type;
        }
        public function get transparent():Boolean {
            checkClosed();
            return _transparent;
        }
        public function get minimizable():Boolean {
            checkClosed();
            return _minimizable;
        }
        public function get maximizable():Boolean {
            checkClosed();
            return _maximizable;
        }
        public function get resizable():Boolean {
            checkClosed();
            return _resizable;
        }
        public function get renderMode():String {
            checkClosed();
            return _renderMode;
        }

        public function startMove():Boolean {
            checkClosed();
            return _startMove();
        }
        public function startResize(edge:String = "BR"):Boolean {
            checkClosed();
            return _startResize(edge);
        }

        public function get minSize():Point {
            checkClosed();
            return _minSize;
        }
        public function set minSize(size:Point):void {
            if (size == null)
                Error.throwError(ArgumentError, 2007, "size");
            checkNumber(size.x);
            checkNumber(size.y);
            checkClosed();
            _minSize = size;
        }
        public function get maxSize():Point {
            checkClosed();
            return _maxSize;
        }
        // The bounds shrink to the maximum the platform then reports.
        public function set maxSize(size:Point):void {
            if (size == null)
                Error.throwError(ArgumentError, 2007, "size");
            checkNumber(size.x);
            checkNumber(size.y);
            checkClosed();
            _maxSize = size;
            var m:Point = _maxSize;
            var b:Rectangle = bounds;
            if (m.x < b.width || m.y < b.height) {
                if (b.width > m.x)
                    b.width = m.x;
                if (b.height > m.y)
                    b.height = m.y;
                bounds = b;
            }
        }

        public native function get alwaysInFront():Boolean;
        public native function set alwaysInFront(value:Boolean):void;

        public function get active():Boolean {
            checkClosed();
            return _active;
        }
        public function activate():void {
            checkClosed();
            if (!_ownerChainIsDisplayed())
                return;
            _activate();
            if (!bRequestedVisibility) {
                bRequestedVisibility = true;
                for each (var w:NativeWindow in _ownedWindows)
                    if (w.displayState != NativeWindowDisplayState.MINIMIZED)
                        w._showHide(true);
            }
        }

        public native function get menu():NativeMenu;
        public function set menu(value:NativeMenu):void {
            if (systemChrome != NativeWindowSystemChrome.STANDARD)
                throw new Error("Illegal window settings.  Window menus are only supported when systemChrome is set to \"standard\".");
            _menu = value;
        }

        public native function globalToScreen(globalPoint:Point):Point;
        public native function notifyUser(type:String):void;

        // The screen's rectangle in stage units.
        public function resizeToScreen(screen:Screen):void {
            x = screen.bounds.x;
            y = screen.bounds.y;
            x = screen.bounds.x / stage.contentsScaleFactor;
            y = screen.bounds.y / stage.contentsScaleFactor;
            width = screen.bounds.width / stage.contentsScaleFactor;
            height = screen.bounds.height / stage.contentsScaleFactor;
        }

        // ---- visibility between owner and owned windows ----
        internal function _showHide(show:Boolean):void {
            var target:Boolean = bRequestedVisibility && show;
            if (target == _visible)
                return;
            var anchor:NativeWindow = _owner;
            if (target && _owner != null && _owner._ownedWindows.length > 0) {
                var siblings:Vector.<NativeWindow> = _getOwnedWindowsInFrontToBackZOrder(_owner, null);
                if (siblings.length > 0)
                    anchor = siblings[0];
            }
            _visible = target;
            if (_visible && _owner != null)
                _orderInFrontOf(anchor);
            for each (var w:NativeWindow in _ownedWindows)
                if (w.displayState != NativeWindowDisplayState.MINIMIZED)
                    w._showHide(target);
        }
        internal function actualVisibility():Boolean {
            checkClosed();
            return _visible;
        }
        internal function _isDisplayed():Boolean { return !closed && actualVisibility() && !_minimized; }

        // ---- ownership ----
        public function get owner():NativeWindow { return _owner; }

        internal function addOwnedWindow(w:NativeWindow):void {
            if (_ownedWindows.length == 0) {
                addEventListener(Event.CLOSE, closedOwnerWindow);
                addEventListener(NativeWindowDisplayStateEvent.DISPLAY_STATE_CHANGE, displayStateChangeForOwnerWindow);
            }
            var self:NativeWindow = this;
            w.addEventListener(Event.CLOSE, function(e:Event):void { self.removeOwnedWindow(w); });
            w.addEventListener(NativeWindowDisplayStateEvent.DISPLAY_STATE_CHANGE, w.displayStateChangeForOwnedWindow);
            _ownedWindows.push(w);
        }
        internal function removeOwnedWindow(w:NativeWindow):void {
            var i:int = _ownedWindows.indexOf(w);
            if (i >= 0)
                _ownedWindows.splice(i, 1);
            w.removeEventListener(NativeWindowDisplayStateEvent.DISPLAY_STATE_CHANGE, w.displayStateChangeForOwnedWindow);
            if (_ownedWindows.length == 0) {
                removeEventListener(Event.CLOSE, closedOwnerWindow);
                removeEventListener(NativeWindowDisplayStateEvent.DISPLAY_STATE_CHANGE, displayStateChangeForOwnerWindow);
            }
        }
        private function closedOwnerWindow(event:Event):void {
            for each (var w:NativeWindow in listOwnedWindows())
                w.close();
        }
        public function listOwnedWindows():Vector.<NativeWindow> {
            var out:Vector.<NativeWindow> = new Vector.<NativeWindow>(_ownedWindows.length, true);
            for (var i:int = 0; i < _ownedWindows.length; i++)
                out[i] = _ownedWindows[i];
            return out;
        }
        internal function listOwnedWindowsOnScreen():Vector.<NativeWindow> {
            var out:Vector.<NativeWindow> = new Vector.<NativeWindow>();
            for each (var w:NativeWindow in _ownedWindows)
                if (w._isDisplayed())
                    out.push(w);
            return out;
        }
        internal function _ownerChainIsDisplayed():Boolean {
            for (var w:NativeWindow = _owner; w != null; w = w._owner)
                if (!w._isDisplayed())
                    return false;
            return true;
        }
        private function displayStateChangeForOwnerWindow(event:NativeWindowDisplayStateEvent):void {
            if (event.beforeDisplayState == NativeWindowDisplayState.MINIMIZED) {
                var blocked:Boolean = false;
                if (_owner != null && !_owner.closed) {
                    if (!_owner.actualVisibility())
                        return;
                    blocked = _owner.displayState == NativeWindowDisplayState.MINIMIZED;
                }
                if (!blocked) {
                    for each (var w:NativeWindow in _ownedWindows) {
                        if (w.displayState == NativeWindowDisplayState.MINIMIZED)
                            w.minimize();
                        else
                            w._showHide(true);
                    }
                }
            } else if (event.afterDisplayState == NativeWindowDisplayState.MINIMIZED) {
                for each (var o:NativeWindow in _ownedWindows)
                    o._showHide(false);
            }
        }
        internal function displayStateChangeForOwnedWindow(event:NativeWindowDisplayStateEvent):void {
            if (event.beforeDisplayState == NativeWindowDisplayState.MINIMIZED && _owner != null && !_owner.closed &&
                (!_owner.actualVisibility() || _owner.displayState == NativeWindowDisplayState.MINIMIZED))
                _showHide(false);
        }

        // ---- z-order ----
        public function orderToFront():Boolean {
            if (_owner == null && _ownedWindows.length == 0)
                return _orderToFront();
            _implOrderToFront();
            return true;
        }
        public function orderToBack():Boolean {
            if (_owner == null && _ownedWindows.length == 0)
                return _orderToBack();
            _implOrderToBack();
            return true;
        }
        public function orderInBackOf(window:NativeWindow):Boolean {
            var ok:Boolean = _isDisplayed() && window._isDisplayed();
            if (ok && _owner != null)
                for (var w:NativeWindow = _owner; w != null; w = w._owner)
                    if (w == window)
                        ok = false;
            if (!ok)
                return false;
            var top:NativeWindow = _findCommonOwner(this, window);
            var target:NativeWindow = _findWindowWithLowestZ(window, top);
            _skipEnsureZOrder = true;
            var list:Vector.<NativeWindow> = _getSubtreeInFrontToBackZOrder(this, top).reverse();
            var result:Boolean = true;
            for each (var moved:NativeWindow in list) {
                if (!moved._orderInBackOf(target)) {
                    result = false;
                    break;
                }
            }
            _skipEnsureZOrder = false;
            return result;
        }
        public function orderInFrontOf(window:NativeWindow):Boolean {
            if (!_isDisplayed())
                return false;
            if (!window._isDisplayed())
                return false;
            var subtree:Array = [this];
            for (var i:int = 0; i < subtree.length; i++) {
                if (subtree[i] == window)
                    return false;
                for each (var owned:NativeWindow in subtree[i]._ownedWindows)
                    subtree.push(owned);
            }
            var top:NativeWindow = _findCommonOwner(this, window);
            var target:NativeWindow = _findWindowWithHighestZ(window, top);
            _skipEnsureZOrder = true;
            var result:Boolean = true;
            for each (var moved:NativeWindow in _getSubtreeInFrontToBackZOrder(this, top)) {
                if (!moved._orderInFrontOf(target)) {
                    result = false;
                    break;
                }
            }
            _skipEnsureZOrder = false;
            return result;
        }
        // Callable by the platform: the window and its owners to the front,
        // unless a z-order operation runs.
        public function _ensureZOrder():void {
            if (!_skipEnsureZOrder)
                _implOrderToFront();
        }

        // Each displayed window's place in the platform's front-to-back
        // list (0 the frontmost).
        private function _buildZOrderInfoDictionary():Dictionary {
            var info:Dictionary = new Dictionary();
            var displayed:Vector.<NativeWindow> = _listDisplayedWindowsInFrontToBackZOrder();
            for (var i:int = 0; i < displayed.length; i++)
                info[displayed[i]] = i;
            return info;
        }
        // The displayed windows w owns, front to back (windows the list
        // does not know compare as undefined, before every other).
        private function _getOwnedWindowsInFrontToBackZOrder(w:NativeWindow, info:Dictionary = null):Vector.<NativeWindow> {
            if (info == null)
                info = _buildZOrderInfoDictionary();
            var list:Vector.<NativeWindow> = w.listOwnedWindowsOnScreen();
            list.sort(function(a:NativeWindow, b:NativeWindow):Number { return info[b] < info[a] ? 1 : -1; });
            return list;
        }
        // Owners before their owned windows, siblings from back to front.
        private function _buildWindowTreeRecursive(w:NativeWindow, list:Vector.<NativeWindow>, info:Dictionary):void {
            list.push(w);
            var owned:Vector.<NativeWindow> = _getOwnedWindowsInFrontToBackZOrder(w, info);
            for (var i:int = owned.length - 1; i >= 0; i--)
                _buildWindowTreeRecursive(owned[i], list, info);
        }
        // The branch of top that holds w, front to back.
        private function _getSubtreeInFrontToBackZOrder(w:NativeWindow, top:NativeWindow):Vector.<NativeWindow> {
            var branch:NativeWindow = w;
            if (w != top)
                while (branch._owner != top && branch._owner != null)
                    branch = branch._owner;
            var list:Vector.<NativeWindow> = new Vector.<NativeWindow>();
            _buildWindowTreeRecursive(branch, list, _buildZOrderInfoDictionary());
            return list.reverse();
        }
        private function _findWindowWithHighestZ(w:NativeWindow, top:NativeWindow):NativeWindow {
            return _getSubtreeInFrontToBackZOrder(w, top).shift();
        }
        private static function _findWindowWithLowestZ(w:NativeWindow, top:NativeWindow):NativeWindow {
            for (var c:NativeWindow = w; c != null; c = c._owner)
                if (c._owner == top)
                    return c;
            return null;
        }
        private static function _findCommonOwner(a:NativeWindow, b:NativeWindow):NativeWindow {
            if (a == b)
                return a._owner;
            for (var c:NativeWindow = a; c != null; c = c._owner)
                for (var d:NativeWindow = b; d != null; d = d._owner)
                    if (c == d)
                        return c;
            return null;
        }
        // This window and its owners up to the first closed one or the top
        // (the chain's root, answered).
        private function _markOwnerChain(moved:Dictionary):NativeWindow {
            moved[this] = true;
            var root:NativeWindow = this;
            while (!root.closed && root._owner != null) {
                root = root._owner;
                moved[root] = true;
            }
            return root;
        }
        private function _implOrderToFront():void {
            if (!_isDisplayed())
                return;
            var moved:Dictionary = new Dictionary();
            var root:NativeWindow = _markOwnerChain(moved);
            if (root.closed)
                return;
            var info:Dictionary = _buildZOrderInfoDictionary();
            var list:Vector.<NativeWindow> = new Vector.<NativeWindow>();
            _buildWindowTreeRecursiveOrderToFront(root, list, info, moved);
            var count:int = 0;
            for each (var w:NativeWindow in list)
                if (w._isDisplayed())
                    count++;
            var n:int = count - 1;
            _skipEnsureZOrder = true;
            var displayed:Vector.<NativeWindow> = _listDisplayedWindowsInFrontToBackZOrder();
            if (n >= displayed.length)
                n = displayed.length - 1;
            if (n >= 0 && list.length > 0) {
                var reordered:Boolean = false;
                for (var i:int = 0; i < list.length && n >= 0; i++) {
                    var each:NativeWindow = list[i];
                    if (!each._isDisplayed())
                        continue;
                    if (!reordered && displayed[n] == each) {
                        n--;
                        continue;
                    }
                    reordered = true;
                    each._orderToFront();
                    n--;
                }
            }
            _skipEnsureZOrder = false;
        }
        // The moved chain goes last among its siblings at every level.
        private function _buildWindowTreeRecursiveOrderToFront(w:NativeWindow, list:Vector.<NativeWindow>,
                                                               info:Dictionary, moved:Dictionary):void {
            list.push(w);
            var owned:Vector.<NativeWindow> = _getOwnedWindowsInFrontToBackZOrder(w, info);
            var remembered:NativeWindow = null;
            for (var i:int = owned.length - 1; i >= 0; i--) {
                if (moved[owned[i]] === true)
                    remembered = owned[i];
                else
                    _buildWindowTreeRecursiveOrderToFront(owned[i], list, info, moved);
            }
            if (remembered != null)
                _buildWindowTreeRecursiveOrderToFront(remembered, list, info, moved);
        }
        private function _implOrderToBack():void {
            if (!_isDisplayed())
                return;
            var moved:Dictionary = new Dictionary();
            var root:NativeWindow = _markOwnerChain(moved);
            if (root.closed)
                return;
            var info:Dictionary = _buildZOrderInfoDictionary();
            var list:Vector.<NativeWindow> = new Vector.<NativeWindow>();
            _buildWindowTreeRecursiveOrderToBack(root, list, info, moved);
            list = list.reverse();
            _skipEnsureZOrder = true;
            for each (var w:NativeWindow in list)
                if (w._isDisplayed())
                    w._orderToBack();
            _skipEnsureZOrder = false;
        }
        // The moved window's branch first among its siblings.
        private function _buildWindowTreeRecursiveOrderToBack(w:NativeWindow, list:Vector.<NativeWindow>,
                                                                     info:Dictionary, moved:Dictionary):void {
            list.push(w);
            var owned:Vector.<NativeWindow> = _getOwnedWindowsInFrontToBackZOrder(w, info);
            var first:NativeWindow = null;
            for (var i:int = owned.length - 1; i >= 0; i--) {
                if (moved[owned[i]] === true) {
                    first = owned[i];
                    break;
                }
            }
            if (first != null)
                _buildWindowTreeRecursiveOrderToBack(first, list, info, moved);
            for (var j:int = owned.length - 1; j >= 0; j--)
                if (owned[j] != first)
                    _buildWindowTreeRecursiveOrderToBack(owned[j], list, info, moved);
        }

        // Diagnostics: the titles of a list of windows, traced.
        public function _traceWindowList(list:Vector.<NativeWindow>, label:String = null):void {
            var text:String = label == null ? "" : label;
            for each (var w:NativeWindow in list)
                text += " | " + w.title;
            trace(text);
        }
        public function _traceZOrderWindowList(label:String):void {
            _traceWindowList(_listDisplayedWindowsInFrontToBackZOrder(), label);
        }

        // ---- natives ----
        private native function _init(initOptions:NativeWindowInitOptions, skipWhenInitialWindowExists:Boolean):void;
        private native function get _bounds():Rectangle;
        private native function set _bounds(value:Rectangle):void;
        private native function set _x(value:Number):void;
        private native function set _y(value:Number):void;
        private native function set _width(value:Number):void;
        private native function set _height(value:Number):void;
        private native function _minimize():void;
        private native function _maximize():void;
        private native function _restore():void;
        private native function _startMove():Boolean;
        private native function _startResize(edge:String = "BR"):Boolean;
        internal native function _orderToFront():Boolean;
        internal native function _orderToBack():Boolean;
        internal native function _orderInFrontOf(window:NativeWindow):Boolean;
        internal native function _orderInBackOf(window:NativeWindow):Boolean;
        private native function _activate():void;
        private native function get _active():Boolean;
        private native function get _title():String;
        private native function set _title(value:String):void;
        private native function get _minSize():Point;
        private native function set _minSize(value:Point):void;
        private native function get _maxSize():Point;
        private native function set _maxSize(value:Point):void;
        internal native function get _visible():Boolean;
        internal native function set _visible(value:Boolean):void;
        private native function get _displayState():String;
        private native function set _menu(value:NativeMenu):void;
        internal native function get _owner():NativeWindow;
        internal native function set _owner(value:NativeWindow):void;
        internal native function get _ownedWindows():Vector.<NativeWindow>;
        internal native function _listDisplayedWindowsInFrontToBackZOrder():Vector.<NativeWindow>;
        internal native function get _minimized():Boolean;
        private native function get _renderMode():String;
        private native function get _type():String;
        private native function get _systemChrome():String;
        private native function get _transparent():Boolean;
        private native function get _minimizable():Boolean;
        private native function get _maximizable():Boolean;
        private native function get _resizable():Boolean;
        private static native function _checkSupported():Boolean;
        private static native function _isRootPlayer():Boolean;
        private static native function _checkAccess():void;
        private static native function _restoreIsAsync():Boolean;
        private static native function initSupportsMenu():Boolean;
        private static native function initSupportsNotifyUser():Boolean;
        private static native function get _supportsTransparency():Boolean;
        private static native function initSystemMinSize():Point;
    }
}
