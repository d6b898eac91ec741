// The events of loads: how many bytes arrived and how many are expected
// (also used by sockets, URL streams and native processes), and the HTTP
// status of a request with its final URL and response headers.
package zarvel.events {
    public class ProgressEvent extends Event {
        public static const PROGRESS:String = "progress";
        public static const SOCKET_DATA:String = "socketData";
        public static const STANDARD_OUTPUT_DATA:String = "standardOutputData";
        public static const STANDARD_ERROR_DATA:String = "standardErrorData";
        public static const STANDARD_INPUT_PROGRESS:String = "standardInputProgress";

        private var m_bytesLoaded:Number;
        private var m_bytesTotal:Number;

        public function ProgressEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                      bytesLoaded:Number = 0, bytesTotal:Number = 0) {
            super(type, bubbles, cancelable);
            m_bytesLoaded = bytesLoaded;
            m_bytesTotal = bytesTotal;
        }
        public function get bytesLoaded():Number { return m_bytesLoaded; }
        public function set bytesLoaded(value:Number):void { m_bytesLoaded = value; }
        public function get bytesTotal():Number { return m_bytesTotal; }
        public function set bytesTotal(value:Number):void { m_bytesTotal = value; }
        override public function clone():Event {
            return new ProgressEvent(type, bubbles, cancelable, m_bytesLoaded, m_bytesTotal);
        }
        override public function toString():String {
            return formatToString("ProgressEvent", "type", "bubbles", "cancelable", "eventPhase", "bytesLoaded",
                                  "bytesTotal");
        }
    }

    public class HTTPStatusEvent extends Event {
        public static const HTTP_STATUS:String = "httpStatus";
        public static const HTTP_RESPONSE_STATUS:String = "httpResponseStatus";

        private var m_status:int;
        private var m_redirected:Boolean;
        private var m_responseHeaders:Array;
        private var m_responseUrl:String;

        public function HTTPStatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                        status:int = 0, redirected:Boolean = false) {
            super(type, bubbles, cancelable);
            m_status = status;
            m_redirected = redirected;
            m_responseHeaders = [];
        }
        public function get status():int { return m_status; }
        public function get responseURL():String { return m_responseUrl; }
        public function set responseURL(value:String):void { m_responseUrl = value; }
        public function get responseHeaders():Array { return m_responseHeaders; }
        public function set responseHeaders(value:Array):void { m_responseHeaders = value; }
        public function get redirected():Boolean { return m_redirected; }
        public function set redirected(value:Boolean):void { m_redirected = value; }
        // The copy shares the header list.
        override public function clone():Event {
            var copy:HTTPStatusEvent = new HTTPStatusEvent(type, bubbles, cancelable, m_status, m_redirected);
            copy.responseURL = m_responseUrl;
            copy.responseHeaders = m_responseHeaders;
            return copy;
        }
        override public function toString():String {
            return formatToString("HTTPStatusEvent", "type", "bubbles", "cancelable", "eventPhase", "status",
                                  "redirected", "responseURL");
        }
    }
}
