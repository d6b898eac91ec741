// StageWebView: a web view of the platform over the stage at its viewport,
// and StageWebViewImpl, the sprite that stands for it in the stage's focus.
// A platform without web views answers isSupported false, and constructing
// one raises IllegalOperationError 1001. A platform whose web view the
// player shows itself (Linux: an offscreen page) has its picture drawn by
// the placeholder sprite at the viewport, over what the stage showed when
// the view joined it, and gets the player's pointer over it and its keys
// while the sprite has the focus. Natives in StageWebViewObject.cpp.
package zarvel.media {
    import zarvel.display.Bitmap;
    import zarvel.display.BitmapData;
    import zarvel.display.JPEGEncoderOptions;
    import zarvel.display.NativeWindow;
    import zarvel.display.PNGEncoderOptions;
    import zarvel.display.Sprite;
    import zarvel.display.Stage;
    import zarvel.events.Event;
    import zarvel.events.EventDispatcher;
    import zarvel.events.FocusEvent;
    import zarvel.events.KeyboardEvent;
    import zarvel.events.MouseEvent;
    import zarvel.events.WebViewDrawEvent;
    import zarvel.geom.Rectangle;
    import zarvel.utils.ByteArray;

    [native(cls="StageWebViewClass", instance="StageWebViewObject", methods="auto")]
    public class StageWebView extends EventDispatcher {
        private var _currentNativeWindow:NativeWindow;
        private var _drawTarget:Object;
        private var m_impl:StageWebViewImpl;

        public function StageWebView(...args) {
            _drawTarget = null;
            super();
            m_impl = new StageWebViewImpl();
            m_impl.m_owner = this;
            init(args, m_impl);
        }

        public static native function get isSupported():Boolean;
        private native function init(args:Array, impl:StageWebViewImpl):void;
        public native function loadURL(url:String):void;
        public native function loadString(text:String, mimeType:String = "text/html"):void;
        public native function stop():void;
        public native function reload():void;
        public native function historyBack():void;
        public native function historyForward():void;
        public native function get isHistoryBackEnabled():Boolean;
        public native function get isHistoryForwardEnabled():Boolean;
        public native function get location():String;
        public native function get title():String;
        public native function get viewPort():Rectangle;
        public function set viewPort(rect:Rectangle):void {
            if (rect == null)
                storeViewPort(false, 0, 0, 0, 0);
            else
                storeViewPort(true, rect.x, rect.y, rect.width, rect.height);
            m_impl.fitPicture(viewPort);
        }
        private native function storeViewPort(given:Boolean, x:Number, y:Number, width:Number, height:Number):void;
        public function get stage():Stage { return m_impl != null ? m_impl.stage : null; }
        public function set stage(value:Stage):void {
            if (_currentNativeWindow != null) {
                _currentNativeWindow.removeEventListener(Event.CLOSE, onWindowClosed);
                _currentNativeWindow = null;
            }
            if (value != null && value.nativeWindow != null) {
                value.nativeWindow.addEventListener(Event.CLOSE, onWindowClosed, false, 0, true);
                _currentNativeWindow = value.nativeWindow;
            }
            _stage = value;
        }
        private function set _stage(value:Stage):void {
            requirePlatform();
            var old:Stage = m_impl.stage;
            if (old === value)
                return;
            if (old != null) {
                detachPlatform(old);
                old.removeChild(m_impl);
                if (value == null) {
                    m_impl.m_owner = null;
                    return;
                }
            }
            if (value == null)
                return;
            m_impl.m_owner = this;
            value.addChild(m_impl);
            attachPlatform(value);
        }
        private function onWindowClosed(event:Event):void {
            try {
                var window:NativeWindow = event.target as NativeWindow;
                if (window != null && window.stage == stage)
                    stage = null;
            } catch (e:Error) {}
            if (_currentNativeWindow != null) {
                _currentNativeWindow.removeEventListener(Event.CLOSE, onWindowClosed);
                _currentNativeWindow = null;
            }
        }
        public function dispose():void {
            if (_currentNativeWindow != null) {
                _currentNativeWindow.removeEventListener(Event.CLOSE, onWindowClosed);
                _currentNativeWindow = null;
            }
            requirePlatform();
            if (m_impl.stage != null) {
                detachPlatform(m_impl.stage);
                m_impl.stage.removeChild(m_impl);
            }
            m_impl.m_owner = null;
            _dispose();
        }
        public function assignFocus(direction:String = "none"):void {
            requirePlatform();
            if (direction == null)
                Error.throwError(TypeError, 2007, "direction");
            focusPlatform(direction, m_impl.stage != null);
            // The player's keys reach a web view it shows itself through
            // the placeholder's focus.
            if (m_impl.stage != null && viewPort != null)
                m_impl.stage.focus = m_impl;
        }
        // A view with nothing to draw (on no stage, or before its first
        // picture) leaves the bitmap as it was.
        public function drawViewPortToBitmapData(bitmap:BitmapData):void {
            if (bitmap == null)
                Error.throwError(TypeError, 2007, "bitmap");
            drawViewPort(bitmap, bitmap.width, bitmap.height);
        }
        // The viewport's picture into a BitmapData of its size or twice it,
        // or encoded as a PNG or JPEG of its size. This platform draws at
        // once: the "webViewDrawComplete" event comes before the call returns
        // (none when the view had nothing to draw) and no draw stays pending
        // (_drawTarget stays empty).
        public function drawViewPortAsync(target:Object):void {
            if (target == null)
                Error.throwError(TypeError, 2007, "target");
            if (_drawTarget != null)
                Error.throwError(ArgumentError, 2004);
            requirePlatform();
            var port:Rectangle = viewPort;
            if (target is BitmapData) {
                var bitmap:BitmapData = BitmapData(target);
                var scale:int = port == null ? 0 : bitmap.width == port.width && bitmap.height == port.height ? 1
                    : bitmap.width == 2 * port.width && bitmap.height == 2 * port.height ? 2 : 0;
                if (scale == 0)
                    Error.throwError(ArgumentError, 2004);
                drawViewPortAsyncToBitmap(bitmap);
            } else if (target is PNGEncoderOptions || target is JPEGEncoderOptions) {
                if (port == null)
                    Error.throwError(ArgumentError, 2004);
                drawViewPortAsyncEncoded(target);
            } else {
                Error.throwError(ArgumentError, 2004);
            }
        }
        // Each answers whether the draw goes on after the call (never here).
        private function drawViewPortAsyncToBitmap(bitmap:BitmapData):Boolean {
            if (!drawViewPort(bitmap, bitmap.width, bitmap.height))
                return false;
            var event:WebViewDrawEvent = new WebViewDrawEvent(WebViewDrawEvent.WEBVIEW_DRAW_COMPLETE);
            event.bitmapData = bitmap;
            dispatchEvent(event);
            return false;
        }
        private function drawViewPortAsyncEncoded(options:Object):Boolean {
            var port:Rectangle = viewPort;
            var picture:BitmapData = new BitmapData(port.width, port.height, false);
            if (!drawViewPort(picture, port.width, port.height)) {
                picture.dispose();
                return false;
            }
            var bytes:ByteArray = picture.encode(new Rectangle(0, 0, port.width, port.height), options);
            picture.dispose();
            var event:WebViewDrawEvent = new WebViewDrawEvent(WebViewDrawEvent.WEBVIEW_DRAW_COMPLETE);
            if (options is PNGEncoderOptions)
                event.pngImage = bytes;
            else
                event.jpegImage = bytes;
            dispatchEvent(event);
            return false;
        }
        public native function get mediaPlaybackRequiresUserAction():Boolean;
        public native function set mediaPlaybackRequiresUserAction(value:Boolean):void;
        public function postMessage(message:String):void { Error.throwError(ArgumentError, 2004); }

        private native function requirePlatform():void;
        private native function attachPlatform(stage:Stage):void;
        private native function detachPlatform(stage:Stage):void;
        private native function focusPlatform(direction:String, onStage:Boolean):void;
        // Whether the view drew into the bitmap.
        private native function drawViewPort(bitmap:BitmapData, width:Number, height:Number):Boolean;
        // The placeholder's picture: whether the view drew into it.
        internal function drawPicture(bitmap:BitmapData):Boolean {
            return drawViewPort(bitmap, bitmap.width, bitmap.height);
        }
        private native function _dispose():void;
        internal native function nativeFocusOut():void;
        // The revision of the page's picture that the player shows (0: the
        // platform shows its view itself, or has nothing to show).
        internal native function pictureRevision():uint;
        // kind: 0 move, 1 down, 2 up, 3 wheel, 4 leave (viewport pixels).
        internal native function forwardPointer(kind:int, x:Number, y:Number, button:int, delta:int):void;
        internal native function forwardKey(down:Boolean, keyCode:uint, charCode:uint, modifiers:uint):void;
    }

    // The placeholder of a StageWebView on its stage: it keeps the keyboard
    // focus while the web view has it and lets the device's back, menu and
    // search keys reach the stage.
    public class StageWebViewImpl extends Sprite {
        private static const BACK:uint = 16777238;
        private static const MENU:uint = 16777234;
        private static const SEARCH:uint = 16777247;
        internal var m_owner:StageWebView;
        private var m_picture:Bitmap;
        private var m_shown:uint = 0;

        public function StageWebViewImpl() {
            super();
            focusRect = false;
            tabIndex = -1;
            tabEnabled = true;
            addEventListener(FocusEvent.KEY_FOCUS_CHANGE, onKeyFocusChange);
            addEventListener(FocusEvent.FOCUS_OUT, onFocusOut);
            addEventListener(KeyboardEvent.KEY_DOWN, onKeyDown, false, int.MAX_VALUE);
            addEventListener(KeyboardEvent.KEY_UP, onKeyUp, false, int.MAX_VALUE);
            addEventListener(Event.ENTER_FRAME, showPicture);
            addEventListener(MouseEvent.MOUSE_MOVE, onPointer);
            addEventListener(MouseEvent.MOUSE_DOWN, onPointer);
            addEventListener(MouseEvent.MOUSE_UP, onPointer);
            addEventListener(MouseEvent.RIGHT_MOUSE_DOWN, onPointer);
            addEventListener(MouseEvent.RIGHT_MOUSE_UP, onPointer);
            addEventListener(MouseEvent.MOUSE_WHEEL, onPointer);
            addEventListener(MouseEvent.MOUSE_OUT, onPointer);
        }

        // The page's picture follows the viewport and the platform's latest
        // picture, once a frame.
        private function showPicture(e:Event):void {
            var owner:StageWebView = m_owner;
            if (owner == null || stage == null)
                return;
            var revision:uint = owner.pictureRevision();
            if (revision == m_shown)
                return;
            m_shown = revision;
            var data:BitmapData = m_picture != null ? m_picture.bitmapData : null;
            if (revision == 0 || data == null) {
                if (m_picture != null)
                    m_picture.visible = false;
                return;
            }
            // No picture of this size yet: the next revision brings one.
            try {
                if (owner.drawPicture(data))
                    m_picture.visible = true;
                else
                    m_shown = 0;
            } catch (error:Error) {
                m_shown = 0;
            }
        }

        // The picture's bitmap follows the viewport: made when script sets
        // it (the bitmap belongs to the content that asked for the view).
        internal function fitPicture(view:Rectangle):void {
            if (view == null || view.width < 1 || view.height < 1) {
                if (m_picture != null)
                    m_picture.visible = false;
                return;
            }
            if (m_picture == null) {
                m_picture = new Bitmap();
                m_picture.visible = false;
                addChild(m_picture);
            }
            var data:BitmapData = m_picture.bitmapData;
            if (data == null || data.width != view.width || data.height != view.height) {
                if (data != null)
                    data.dispose();
                m_picture.bitmapData = new BitmapData(view.width, view.height, true, 0);
                m_picture.visible = false;
                m_shown = 0;
            }
            m_picture.x = view.x;
            m_picture.y = view.y;
        }

        private function onPointer(e:MouseEvent):void {
            var owner:StageWebView = m_owner;
            if (owner == null || stage == null || m_picture == null || !m_picture.visible)
                return;
            var x:Number = e.localX - m_picture.x, y:Number = e.localY - m_picture.y;
            switch (e.type) {
            case MouseEvent.MOUSE_MOVE: owner.forwardPointer(0, x, y, 0, 0); break;
            case MouseEvent.MOUSE_DOWN:
                if (stage.focus != this)
                    owner.assignFocus();
                owner.forwardPointer(1, x, y, 1, 0);
                break;
            case MouseEvent.MOUSE_UP: owner.forwardPointer(2, x, y, 1, 0); break;
            case MouseEvent.RIGHT_MOUSE_DOWN: owner.forwardPointer(1, x, y, 3, 0); break;
            case MouseEvent.RIGHT_MOUSE_UP: owner.forwardPointer(2, x, y, 3, 0); break;
            case MouseEvent.MOUSE_WHEEL: owner.forwardPointer(3, x, y, 0, e.delta); break;
            case MouseEvent.MOUSE_OUT: owner.forwardPointer(4, x, y, 0, 0); break;
            }
        }

        private function forwardKey(e:KeyboardEvent, down:Boolean):void {
            if (m_owner != null && m_picture != null && stage != null && stage.focus == this)
                m_owner.forwardKey(down, e.keyCode, e.charCode,
                                   (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0));
        }
        public function onKeyFocusChange(event:FocusEvent):void { event.preventDefault(); }
        public function onFocusOut(event:FocusEvent):void {
            if (event.relatedObject != null && contains(event.relatedObject)) {
                if (stage != null)
                    stage.focus = this;
                return;
            }
            onNativeFocusOut();
        }
        private static function deviceKey(code:uint):Boolean { return code == BACK || code == MENU || code == SEARCH; }
        public function onKeyDown(event:KeyboardEvent):void {
            if (!deviceKey(event.keyCode)) {
                forwardKey(event, true);
                return;
            }
            if (stage != null) {
                var notPrevented:Boolean = stage.dispatchEvent(event);
                event.stopImmediatePropagation();
                if (!notPrevented)
                    event.preventDefault();
            } else {
                event.stopImmediatePropagation();
                event.preventDefault();
            }
        }
        public function onKeyUp(event:KeyboardEvent):void {
            if (!deviceKey(event.keyCode)) {
                forwardKey(event, false);
                return;
            }
            if (stage != null)
                stage.dispatchEvent(event);
            event.stopImmediatePropagation();
        }
        public function onNativeFocusOut():void {
            if (m_owner != null)
                m_owner.nativeFocusOut();
        }
    }
}
