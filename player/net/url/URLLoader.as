// URLLoader: downloads a whole response through its URLStream and hands it
// over as text, bytes or decoded form variables once it is complete. Its
// events are the stream's, dispatched again on the loader.
package zarvel.net {
    import zarvel.events.Event;
    import zarvel.events.EventDispatcher;
    import zarvel.events.ProgressEvent;
    import zarvel.utils.ByteArray;

    public class URLLoader extends EventDispatcher {
        public var data:*;
        public var dataFormat:String = "text";
        public var stream:URLStream;
        public var bytesLoaded:uint = 0;
        public var bytesTotal:uint = 0;

        public function URLLoader(request:URLRequest = null) {
            super();
            stream = new URLStream();
            stream.addEventListener("open", redirectEvent);
            // A failed transfer hands over whatever body arrived first.
            stream.addEventListener("ioError", onComplete);
            stream.addEventListener("securityError", redirectEvent);
            stream.addEventListener("httpStatus", redirectEvent);
            stream.addEventListener("progress", onProgress);
            stream.addEventListener("complete", onComplete);
            if (request != null)
                load(request);
        }

        public function load(request:URLRequest):void { stream.load(request); }
        public function close():void { stream.close(); }

        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                                  priority:int = 0, useWeakReference:Boolean = false):void {
            // Certificate questions are the stream's to answer.
            if (type == "certificateError") {
                stream.addEventListener(type, listener, useCapture, priority, useWeakReference);
                return;
            }
            super.addEventListener(type, listener, useCapture, priority, useWeakReference);
            if (type == "httpResponseStatus")
                stream.addEventListener(type, redirectEvent);
        }

        private function redirectEvent(event:Event):void { dispatchEvent(event); }

        private function onProgress(event:ProgressEvent):void {
            bytesLoaded = uint(event.bytesLoaded);
            bytesTotal = uint(event.bytesTotal);
            dispatchEvent(event);
        }

        private function onComplete(event:Event):void {
            if (!stream.connected)
                return;
            var bytes:ByteArray = new ByteArray();
            stream.readBytes(bytes, 0, 0);
            if (dataFormat == "binary")
                data = bytes;
            else if (dataFormat == "variables")
                data = bytes.length ? new URLVariables(bytes.toString()) : bytes.toString();
            else
                data = bytes.toString();
            dispatchEvent(event);
        }
    }
}
