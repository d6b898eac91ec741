// The HTML classes on a player without an HTML engine: HTMLLoader is inert
// (it can be made and placed like any Sprite, says it is not supported, and
// loads, shows and reports nothing), and the classes around it run as
// written, every road to a real page ending at the inert loader.
package zarvel.html {
    import zarvel.display.NativeWindow;
    import zarvel.display.NativeWindowInitOptions;
    import zarvel.display.Sprite;
    import zarvel.geom.Rectangle;
    import zarvel.net.URLRequest;
    import zarvel.system.ApplicationDomain;

    public class HTMLSWFCapability {
        public static const STATUS_OK:int = 0;
        public static const ERROR_INSTALLED_PLAYER_NOT_FOUND:int = 3221;
        public static const ERROR_INSTALLED_PLAYER_TOO_OLD:int = 3222;
        public function HTMLSWFCapability() {}
    }

    public class HTMLPDFCapability {
        public static const STATUS_OK:int = 0;
        public static const ERROR_INSTALLED_READER_NOT_FOUND:int = 3201;
        public static const ERROR_INSTALLED_READER_TOO_OLD:int = 3202;
        public static const ERROR_PREFERRED_READER_TOO_OLD:int = 3203;
        public static const ERROR_CANNOT_LOAD_READER:int = 3204;
        public function HTMLPDFCapability() {}
    }

    public class HTMLHistoryItem {
        private var _url:String;
        private var _originalUrl:String;
        private var _isPost:Boolean;
        private var _title:String;
        public function HTMLHistoryItem(url:String, originalUrl:String, isPost:Boolean, title:String) {
            _url = url;
            _originalUrl = originalUrl;
            _isPost = isPost;
            _title = title;
        }
        public function get url():String { return _url; }
        public function get originalUrl():String { return _originalUrl; }
        public function get isPost():Boolean { return _isPost; }
        public function get title():String { return _title; }
    }

    public class HTMLWindowCreateOptions {
        public var x:Number = NaN;
        public var y:Number = NaN;
        public var width:Number = NaN;
        public var height:Number = NaN;
        public var menuBarVisible:Boolean = false;
        public var statusBarVisible:Boolean = false;
        public var toolBarVisible:Boolean = false;
        public var locationBarVisible:Boolean = false;
        public var scrollBarsVisible:Boolean = true;
        public var resizable:Boolean = false;
        public var fullscreen:Boolean = false;
        public function HTMLWindowCreateOptions() {}
    }

    public class HTMLLoader extends Sprite {
        public function HTMLLoader() { super(); }

        public static function get isSupported():Boolean { return false; }
        public static function get swfCapability():int { return HTMLSWFCapability.ERROR_INSTALLED_PLAYER_NOT_FOUND; }
        public static function get pdfCapability():int { return HTMLPDFCapability.ERROR_INSTALLED_READER_NOT_FOUND; }
        public static function createRootWindow(visible:Boolean = true, windowInitOptions:NativeWindowInitOptions = null,
                                                scrollBarsVisible:Boolean = true, bounds:Rectangle = null):HTMLLoader {
            return null;
        }

        public function load(urlRequestToLoad:URLRequest):void {}
        public function loadString(htmlContent:String):void {}
        public function reload():void {}
        public function cancelLoad():void {}
        public function historyBack():void {}
        public function historyForward():void {}
        public function historyGo(steps:int):void {}
        public function getHistoryAt(position:uint):HTMLHistoryItem { return null; }

        public function get loaded():Boolean { return false; }
        public function get hasFocusableContent():Boolean { return false; }
        public function get navigateInSystemBrowser():Boolean { return false; }
        public function set navigateInSystemBrowser(value:Boolean):void {}
        public function get paintsDefaultBackground():Boolean { return false; }
        public function set paintsDefaultBackground(value:Boolean):void {}
        public function get placeLoadStringContentInApplicationSandbox():Boolean { return false; }
        public function set placeLoadStringContentInApplicationSandbox(value:Boolean):void {}
        public function get authenticate():Boolean { return false; }
        public function set authenticate(value:Boolean):void {}
        public function get cacheResponse():Boolean { return false; }
        public function set cacheResponse(value:Boolean):void {}
        public function get useCache():Boolean { return false; }
        public function set useCache(value:Boolean):void {}
        public function get manageCookies():Boolean { return false; }
        public function set manageCookies(value:Boolean):void {}
        public function get location():String { return null; }
        public function get userAgent():String { return null; }
        public function set userAgent(value:String):void {}
        public function get textEncodingOverride():String { return null; }
        public function set textEncodingOverride(value:String):void {}
        public function get textEncodingFallback():String { return null; }
        public function set textEncodingFallback(value:String):void {}
        public function get window():Object { return null; }
        public function get htmlHost():HTMLHost { return null; }
        public function set htmlHost(value:HTMLHost):void {}
        public function get runtimeApplicationDomain():ApplicationDomain { return null; }
        public function set runtimeApplicationDomain(value:ApplicationDomain):void {}
        override public function get width():Number { return 0; }
        override public function set width(value:Number):void {}
        override public function get height():Number { return 0; }
        override public function set height(value:Number):void {}
        public function get contentWidth():Number { return 0; }
        public function get contentHeight():Number { return 0; }
        public function get scrollH():Number { return 0; }
        public function set scrollH(value:Number):void {}
        public function get scrollV():Number { return 0; }
        public function set scrollV(value:Number):void {}
        public function get idleTimeout():Number { return 0; }
        public function set idleTimeout(value:Number):void {}
        public function get historyLength():uint { return 0; }
        public function get historyPosition():uint { return 0; }
        public function set historyPosition(value:uint):void {}
    }

    public class HTMLHost {
        public static const kInvalidParamError:uint = 2004;
        private var _htmlLoader:HTMLLoader;
        private var _defaultBehaviors:Boolean;
        private var _titlePrefix:String = null;

        public function HTMLHost(defaultBehaviors:Boolean = true) { _defaultBehaviors = defaultBehaviors; }

        public function setHTMLControl(loader:HTMLLoader):void {
            if (loader != null && _htmlLoader != null)
                Error.throwError(ArgumentError, kInvalidParamError);
            _htmlLoader = loader;
        }
        public function get htmlLoader():HTMLLoader { return _htmlLoader; }
        public function get window():NativeWindow {
            return _htmlLoader != null && _htmlLoader.stage != null ? _htmlLoader.stage.nativeWindow : null;
        }
        // The window the default behaviours act on: an open one, else null.
        private function openWindow():NativeWindow {
            var w:NativeWindow = _defaultBehaviors ? window : null;
            return w != null && !w.closed ? w : null;
        }
        public function get windowRect():Rectangle {
            var w:NativeWindow = openWindow();
            return w != null ? w.bounds : null;
        }
        public function set windowRect(value:Rectangle):void {
            var w:NativeWindow = openWindow();
            if (w != null)
                w.bounds = value;
        }
        public function windowFocus():void {
            var w:NativeWindow = openWindow();
            if (w != null)
                w.activate();
        }
        public function windowBlur():void {
            var w:NativeWindow = openWindow();
            if (w != null)
                w.orderToBack();
        }
        public function windowClose():void {
            var w:NativeWindow = openWindow();
            if (w != null)
                w.close();
        }
        public function updateTitle(title:String):void {
            var w:NativeWindow = openWindow();
            if (w == null)
                return;
            var where:String = _htmlLoader.location;
            if (_titlePrefix != null && (where == null || where.toLowerCase().indexOf("app:") != 0))
                title = _titlePrefix + title;
            w.title = title;
        }
        public function updateLocation(locationURL:String):void {}
        public function updateStatus(status:String):void {}
        public function createWindow(windowCreateOptions:HTMLWindowCreateOptions):HTMLLoader {
            if (!_defaultBehaviors)
                return null;
            var options:NativeWindowInitOptions = new NativeWindowInitOptions();
            options.resizable = windowCreateOptions.resizable;
            var bounds:Rectangle = new Rectangle(windowCreateOptions.x, windowCreateOptions.y, windowCreateOptions.width,
                                                 windowCreateOptions.height);
            return HTMLLoader.createRootWindow(true, options, windowCreateOptions.scrollBarsVisible, bounds);
        }
    }
}
