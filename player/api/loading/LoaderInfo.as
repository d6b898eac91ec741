// LoaderInfo: what a loaded piece of content is and how far its load has
// come; all load events arrive here (natives in LoaderInfoObject.cpp).
// Only the player makes LoaderInfo objects and dispatches on them.
package zarvel.display {
    import zarvel.errors.IllegalOperationError;
    import zarvel.events.Event;
    import zarvel.events.EventDispatcher;
    import zarvel.events.UncaughtErrorEvents;
    import zarvel.system.ApplicationDomain;
    import zarvel.utils.ByteArray;

    [native(cls="LoaderInfoClass", instance="LoaderInfoObject", methods="auto")]
    public class LoaderInfo extends EventDispatcher {
        public function LoaderInfo() { super(null); }

        // The LoaderInfo of the content that defined an object; answered
        // only while a debugger keeps script stack traces.
        public static native function getLoaderInfoByDefinition(object:Object):LoaderInfo;

        public native function get loaderURL():String;
        public native function get url():String;
        public native function get isURLInaccessible():Boolean;
        public native function get bytesLoaded():uint;
        public native function get bytesTotal():uint;
        public native function get applicationDomain():ApplicationDomain;
        public native function get swfVersion():uint;
        public native function get actionScriptVersion():uint;
        public native function get frameRate():Number;
        public native function get width():int;
        public native function get height():int;
        public native function get contentType():String;
        public native function get sharedEvents():EventDispatcher;
        public native function get sameDomain():Boolean;
        public native function get parentAllowsChild():Boolean;
        public native function get childAllowsParent():Boolean;
        public native function get loader():Loader;
        public native function get content():DisplayObject;
        public native function get bytes():ByteArray;
        public native function get parentSandboxBridge():Object;
        public native function set parentSandboxBridge(door:Object):void;
        public native function get childSandboxBridge():Object;
        public native function set childSandboxBridge(door:Object):void;

        // A fresh copy on every read.
        public function get parameters():Object {
            var args:Object = _getArgs();
            var copy:Object = {};
            for (var name:String in args)
                copy[name] = args[name];
            return copy;
        }

        override public function dispatchEvent(event:Event):Boolean {
            Error.throwError(IllegalOperationError, 2118);
            return false;
        }

        private native function _getArgs():Object;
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
