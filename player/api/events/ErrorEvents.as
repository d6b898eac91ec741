// The error events, and the status events whose error level is reported
// when nobody listens.
package zarvel.events {
    public class ErrorEvent extends TextEvent {
        public static const ERROR:String = "error";

        private var m_errorID:int;

        public function ErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                   text:String = "", id:int = 0) {
            super(type, bubbles, cancelable, text);
            m_errorID = id;
        }
        public function get errorID():int { return m_errorID; }
        override public function clone():Event { return new ErrorEvent(type, bubbles, cancelable, text, m_errorID); }
        override public function toString():String {
            return formatToString("ErrorEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "errorID");
        }
    }

    public class IOErrorEvent extends ErrorEvent {
        public static const IO_ERROR:String = "ioError";
        public static const NETWORK_ERROR:String = "networkError";
        public static const DISK_ERROR:String = "diskError";
        public static const VERIFY_ERROR:String = "verifyError";
        public static const STANDARD_INPUT_IO_ERROR:String = "standardInputIoError";
        public static const STANDARD_OUTPUT_IO_ERROR:String = "standardOutputIoError";
        public static const STANDARD_ERROR_IO_ERROR:String = "standardErrorIoError";

        public function IOErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                     text:String = "", id:int = 0) {
            super(type, bubbles, cancelable, text, id);
        }
        override public function clone():Event { return new IOErrorEvent(type, bubbles, cancelable, text, errorID); }
        override public function toString():String {
            return formatToString("IOErrorEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "errorID");
        }
    }

    public class SecurityErrorEvent extends ErrorEvent {
        public static const SECURITY_ERROR:String = "securityError";
        public static const CERTIFICATE_ERROR:String = "certificateError";

        public function SecurityErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                           text:String = "", id:int = 0) {
            super(type, bubbles, cancelable, text, id);
        }
        override public function clone():Event {
            return new SecurityErrorEvent(type, bubbles, cancelable, text, errorID);
        }
        override public function toString():String {
            return formatToString("SecurityErrorEvent", "type", "bubbles", "cancelable", "eventPhase", "text",
                                  "errorID");
        }
    }

    public class AsyncErrorEvent extends ErrorEvent {
        public static const ASYNC_ERROR:String = "asyncError";

        public var error:Error;

        public function AsyncErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                        text:String = "", error:Error = null) {
            this.error = error;
            // The player's own events carry the number of their text (2095
            // for a callback that threw); one a script makes, its error's.
            var id:int = _deliveredErrorID();
            super(type, bubbles, cancelable, text, id != 0 ? id : (error ? error.errorID : 0));
        }
        private static native function _deliveredErrorID():int;
        override public function clone():Event { return new AsyncErrorEvent(type, bubbles, cancelable, text, error); }
        override public function toString():String {
            return formatToString("AsyncErrorEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "error",
                                  "errorID");
        }
    }

    public class StatusEvent extends Event {
        public static const STATUS:String = "status";

        private var m_code:String;
        private var m_level:String;

        public function StatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                    code:String = "", level:String = "") {
            super(type, bubbles, cancelable);
            m_code = code;
            m_level = level;
        }
        public function get code():String { return m_code; }
        public function set code(value:String):void { m_code = value; }
        public function get level():String { return m_level; }
        public function set level(value:String):void { m_level = value; }
        override public function clone():Event { return new StatusEvent(type, bubbles, cancelable, m_code, m_level); }
        override public function toString():String {
            return formatToString("StatusEvent", "type", "bubbles", "cancelable", "eventPhase", "code", "level");
        }
    }

    public class NetStatusEvent extends Event {
        public static const NET_STATUS:String = "netStatus";

        private var m_info:Object;

        public function NetStatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                       info:Object = null) {
            super(type, bubbles, cancelable);
            m_info = info;
        }
        public function get info():Object { return m_info; }
        public function set info(value:Object):void { m_info = value; }
        override public function clone():Event { return new NetStatusEvent(type, bubbles, cancelable, m_info); }
        override public function toString():String {
            return formatToString("NetStatusEvent", "type", "bubbles", "cancelable", "eventPhase", "info");
        }
    }

    // The event an uncaughtErrorEvents dispatcher sends for an error no
    // script caught: the thrown value, or an error event nobody handled.
    public class UncaughtErrorEvent extends ErrorEvent {
        public static const UNCAUGHT_ERROR:String = "uncaughtError";

        private var _error:*;

        public function UncaughtErrorEvent(type:String = "uncaughtError", bubbles:Boolean = true,
                                           cancelable:Boolean = true, error_in:* = null) {
            _error = undefined;
            super(type, bubbles, cancelable, "", 0);
            _error = error_in;
        }
        public function get error():* { return _error; }
        override public function clone():Event { return new UncaughtErrorEvent(type, bubbles, cancelable, _error); }
        override public function toString():String {
            return formatToString("UncaughtErrorEvent", "type", "bubbles", "cancelable", "eventPhase");
        }
    }

    [Event(name="uncaughtError", type="zarvel.events.UncaughtErrorEvent")]
    public class UncaughtErrorEvents extends EventDispatcher {
        public function UncaughtErrorEvents() { super(null); }
    }
}
