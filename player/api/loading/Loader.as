// Loader: loads one movie or image at a time, from a URL, from bytes or
// from a file promise, and shows it as its only child (natives in
// LoaderObject.cpp).
// Every load event arrives on contentLoaderInfo.
package zarvel.display {
    import zarvel.errors.IOError;
    import zarvel.errors.IllegalOperationError;
    import zarvel.events.Event;
    import zarvel.events.IEventDispatcher;
    import zarvel.events.IOErrorEvent;
    import zarvel.events.UncaughtErrorEvents;
    import zarvel.net.URLRequest;
    import zarvel.system.ApplicationDomain;
    import zarvel.system.LoaderContext;
    import zarvel.utils.ByteArray;
    import zarvel.utils.IDataInput;

    [native(cls="LoaderClass", instance="LoaderObject", methods="auto")]
    public class Loader extends DisplayObjectContainer {
        private static const kStreamError:int = 2032;
        private static const kNullPointerError:int = 2007;
        // File promises move in blocks of at most this many bytes.
        private static const kPromiseBlock:uint = 200000;

        private var _isPromiseLoading:Boolean;
        private var _stream:IDataInput;
        private var _iED:IEventDispatcher;
        private var _ba:ByteArray;

        public function Loader() { super(); }

        public function load(request:URLRequest, context:LoaderContext = null):void {
            context = _buildLoaderContext(context);
            if (context.imageDecodingPolicy == null)
                throw new ArgumentError();
            var deblocking:Number = _getJPEGLoaderContextdeblockingfilter(context);
            if (context.parameters != null)
                cloneParams(context);
            checkParameters(context.parameters);
            _load(request, context.checkPolicyFile, context.applicationDomain, context.securityDomain,
                  context.requestedContentParent, context.parameters, deblocking, context.allowCodeImport,
                  context.imageDecodingPolicy);
        }

        public function loadBytes(bytes:ByteArray, context:LoaderContext = null):void {
            context = _buildLoaderContext(context);
            var deblocking:Number = _getJPEGLoaderContextdeblockingfilter(context);
            if (context.parameters != null)
                cloneParams(context);
            checkParameters(context.parameters);
            _loadBytes(bytes, context.checkPolicyFile, context.applicationDomain, context.securityDomain,
                       context.requestedContentParent, context.parameters, deblocking, context.allowCodeImport,
                       context.imageDecodingPolicy);
        }

        // A file promise: its data moves in blocks, each handed over and
        // dropped before the next is read.
        public function loadFilePromise(promise:Object, context:LoaderContext = null):void {
            context = _buildLoaderContext(context);
            var deblocking:Number = _getJPEGLoaderContextdeblockingfilter(context);
            if (promise == null)
                Error.throwError(ArgumentError, kNullPointerError, "promise");
            if (context.parameters != null)
                cloneParams(context);
            checkParameters(context.parameters);
            _loadFilePromiseStart(context.checkPolicyFile, context.applicationDomain, context.securityDomain,
                                  context.requestedContentParent, context.parameters, deblocking,
                                  context.allowCodeImport);
            _ba = new ByteArray();
            if (promise.isAsync) {
                _iED = promise as IEventDispatcher;
                _iED.addEventListener(Event.COMPLETE, onPromiseComplete);
                _iED.addEventListener("progress", onPromiseProgress);
                _iED.addEventListener("socketData", onPromiseProgress);
                _iED.addEventListener(Event.CLOSE, onPromiseClose);
                _iED.addEventListener(IOErrorEvent.IO_ERROR, onPromiseIOError);
            }
            _stream = promise.open() as IDataInput;
            if (_stream != null) {
                _isPromiseLoading = true;
                if (!promise.isAsync) {
                    promiseReadBytes();
                    if (_isPromiseLoading)
                        _promiseLoadCompleted();
                }
            } else {
                unregisterPromiseStreamListeners();
                _dispatchIOErrorEvent(kStreamError);
            }
        }

        public function close():void {
            if (_iED != null && !_isPromiseLoading)
                Error.throwError(IOError, 2029);
            if (_iED != null && _isPromiseLoading) {
                unregisterPromiseStreamListeners();
                Object(_iED).close();
            }
            _isPromiseLoading = false;
            _close();
        }

        public function unload():void {
            _isPromiseLoading = false;
            if (_iED != null) {
                unregisterPromiseStreamListeners();
                Object(_iED).close();
            }
            _unload(false, false);
        }

        public function unloadAndStop(gc:Boolean = true):void { _unload(true, gc); }

        public native function get content():DisplayObject;
        public native function get contentLoaderInfo():LoaderInfo;

        override public function addChild(child:DisplayObject):DisplayObject {
            Error.throwError(IllegalOperationError, 2069);
            return null;
        }
        override public function addChildAt(child:DisplayObject, index:int):DisplayObject {
            Error.throwError(IllegalOperationError, 2069);
            return null;
        }
        override public function removeChild(child:DisplayObject):DisplayObject {
            Error.throwError(IllegalOperationError, 2069);
            return null;
        }
        override public function removeChildAt(index:int):DisplayObject {
            Error.throwError(IllegalOperationError, 2069);
            return null;
        }

        // The parameters become a fresh Object of their enumerable
        // properties (names as Strings, values unchanged).
        public static function cloneParams(context:LoaderContext):void {
            var copy:Object = {};
            for (var name:String in context.parameters)
                copy[name] = context.parameters[name];
            context.parameters = copy;
        }

        // From SWF 11 on, parameter values must be Strings.
        private function checkParameters(parameters:Object):void {
            if (parameters == null)
                return;
            for (var name:String in parameters) {
                if (!(parameters[name] is String))
                    Error.throwError(IllegalOperationError, 2196, "LoaderContext.parameters");
            }
        }

        // A caller's own context comes back with its domain filled in.
        private function _buildLoaderContext(context:LoaderContext):LoaderContext {
            if (context == null)
                context = new LoaderContext(false, null, null);
            if (context.applicationDomain == null)
                context.applicationDomain = new ApplicationDomain(ApplicationDomain.currentDomain);
            return context;
        }

        private function unregisterPromiseStreamListeners():void {
            if (_iED == null)
                return;
            _iED.removeEventListener(Event.COMPLETE, onPromiseComplete);
            _iED.removeEventListener("progress", onPromiseProgress);
            _iED.removeEventListener("socketData", onPromiseProgress);
            _iED.removeEventListener(Event.CLOSE, onPromiseClose);
            _iED.removeEventListener(IOErrorEvent.IO_ERROR, onPromiseIOError);
        }
        private function promiseReadBytes():void {
            if (_stream == null)
                return;
            while (_stream.bytesAvailable > kPromiseBlock && _isPromiseLoading) {
                _stream.readBytes(_ba, 0, kPromiseBlock);
                _promiseLoadProgress(_ba);
            }
            if (_isPromiseLoading && _stream.bytesAvailable > 0) {
                _stream.readBytes(_ba, 0, _stream.bytesAvailable);
                _promiseLoadProgress(_ba);
            }
        }
        private function onPromiseProgress(event:Event):void { promiseReadBytes(); }
        private function onPromiseComplete(event:Event):void {
            unregisterPromiseStreamListeners();
            if (_isPromiseLoading) {
                promiseReadBytes();
                _promiseLoadCompleted();
            }
            _isPromiseLoading = false;
        }
        private function onPromiseClose(event:Event):void {
            unregisterPromiseStreamListeners();
            _isPromiseLoading = false;
            _promiseLoadClose();
        }
        private function onPromiseIOError(event:IOErrorEvent):void {
            unregisterPromiseStreamListeners();
            _isPromiseLoading = false;
            _dispatchIOErrorEvent(event.errorID);
        }

        private native function _load(request:URLRequest, checkPolicyFile:Boolean,
                                      applicationDomain:ApplicationDomain, securityDomain:Object,
                                      requestedContentParent:DisplayObjectContainer, parameters:Object,
                                      deblockingFilter:Number, allowCodeImport:Boolean,
                                      imageDecodingPolicy:String):void;
        private native function _loadBytes(bytes:ByteArray, checkPolicyFile:Boolean,
                                           applicationDomain:ApplicationDomain, securityDomain:Object,
                                           requestedContentParent:DisplayObjectContainer, parameters:Object,
                                           deblockingFilter:Number, allowCodeImport:Boolean,
                                           imageDecodingPolicy:String):void;
        private native function _loadFilePromiseStart(checkPolicyFile:Boolean, applicationDomain:ApplicationDomain,
                                                      securityDomain:Object,
                                                      requestedContentParent:DisplayObjectContainer,
                                                      parameters:Object, deblockingFilter:Number,
                                                      allowCodeImport:Boolean):void;
        private native function _promiseLoadProgress(bytes:ByteArray):void;
        private native function _promiseLoadCompleted():void;
        private native function _promiseLoadClose():void;
        private native function _dispatchIOErrorEvent(errorID:int):void;
        private native function _getJPEGLoaderContextdeblockingfilter(context:Object):Number;
        private native function _unload(stop:Boolean, gc:Boolean):void;
        private native function _close():void;
        // Made on first use; uncaught errors of the content (and of what it
        // loads) reach its listeners.
        public function get uncaughtErrorEvents():UncaughtErrorEvents {
            var events:UncaughtErrorEvents = _getUncaughtErrorEvents() as UncaughtErrorEvents;
            if (events == null) {
                events = new UncaughtErrorEvents();
                _setUncaughtErrorEvents(events);
            }
            return events;
        }

        private native function _getUncaughtErrorEvents():Object;
        private native function _setUncaughtErrorEvents(value:Object):void;
    }
}
