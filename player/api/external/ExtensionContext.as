// ExtensionContext: a context of one of the application's native
// extensions (those its descriptor lists, each in its own folder of the
// application), whose functions script calls by name. "status" events the
// extension sends arrive on a later frame. Natives in
// ExtensionContextObject.cpp.
package zarvel.external {
    import zarvel.errors.IllegalOperationError;
    import zarvel.events.EventDispatcher;
    import zarvel.events.StatusEvent;
    import zarvel.events.TimerEvent;
    import zarvel.filesystem.File;
    import zarvel.utils.Timer;

    [native(cls="ExtensionContextClass", instance="ExtensionContextObject", methods="auto")]
    public final class ExtensionContext extends EventDispatcher {
        private var _cached_functions:Vector.<String> = null;
        private var m_events:Timer = null;

        public function ExtensionContext() { super(); }

        public static function createExtensionContext(extensionID:String, contextType:String):ExtensionContext {
            if (extensionID == null)
                Error.throwError(ArgumentError, 2004, "extensionID");
            var context:ExtensionContext = _createExtensionContext(extensionID, contextType);
            if (context != null)
                context.listenForEvents();
            return context;
        }

        public static function getExtensionDirectory(extensionID:String):File {
            return new File(_getExtensionDirectory(extensionID));
        }

        // Only the extensions the application's descriptor lists are ever
        // loaded: a folder script names is never read for code.
        public static function loadExtension(extensionID:String, folder:File):Boolean {
            if (extensionID == null || extensionID.length == 0)
                Error.throwError(ArgumentError, 1508, "extensinoID");
            return isKnown(extensionID);
        }

        public static native function get knownExtensions():Vector.<String>;
        public static native function getExtensionInfo(extensionID:String):ExtensionInfo;

        public function call(functionName:String, ... args):Object { return _call(functionName, args); }

        public function get actionScriptData():Object {
            if (_disposed())
                Error.throwError(IllegalOperationError, 3501);
            return nativeActionScriptData;
        }
        public function set actionScriptData(value:Object):void {
            if (_disposed())
                Error.throwError(IllegalOperationError, 3501);
            nativeActionScriptData = value;
        }

        public function get functions():Vector.<String> {
            if (_cached_functions == null)
                _cached_functions = _functions;
            return _cached_functions;
        }

        public function dispose():void {
            if (m_events != null) {
                m_events.stop();
                m_events.removeEventListener(TimerEvent.TIMER, deliverEvents);
                m_events = null;
            }
            _dispose();
        }

        private function listenForEvents():void {
            m_events = new Timer(15);
            m_events.addEventListener(TimerEvent.TIMER, deliverEvents);
            m_events.start();
        }

        private function deliverEvents(event:TimerEvent):void {
            var sent:Array = takeStatusEvents();
            for (var i:int = 0; i < sent.length; i += 2)
                if (hasEventListener(StatusEvent.STATUS))
                    dispatchEvent(new StatusEvent(StatusEvent.STATUS, false, false, sent[i], sent[i + 1]));
        }

        private static native function _createExtensionContext(extensionID:String, contextType:String):ExtensionContext;
        private static native function _getExtensionDirectory(extensionID:String):String;
        private static native function isKnown(extensionID:String):Boolean;
        private native function _call(functionName:String, args:Array):Object;
        private native function _dispose():void;
        private native function _disposed():Boolean;
        private native function get _functions():Vector.<String>;
        private native function get nativeActionScriptData():Object;
        private native function set nativeActionScriptData(value:Object):void;
        private native function takeStatusEvents():Array;
    }
}
