// Socket: a binary TCP client for scripts. The connect arms a time-out
// timer (20 s unless the script sets another, at least MIN_TIMEOUT); the
// natives (SocketObject.cpp) make the connection, read what arrived and
// queue what is written.
package zarvel.net {
    import zarvel.events.EventDispatcher;
    import zarvel.events.SecurityErrorEvent;
    import zarvel.events.TimerEvent;
    import zarvel.utils.ByteArray;
    import zarvel.utils.IDataInput;
    import zarvel.utils.IDataOutput;
    import zarvel.utils.Timer;

    [native(cls="SocketClass", instance="SocketObject", methods="auto")]
    public class Socket extends EventDispatcher implements IDataInput, IDataOutput {
        public static const MIN_TIMEOUT:uint = 250;

        private var _timeout:uint;
        private var _timeoutTimer:Timer;
        private var _timeoutEvent:SecurityErrorEvent;

        public function Socket(host:String = null, port:int = 0) {
            super();
            _init();
            if (host != null)
                connect(host, port);
        }

        private function _init():void {
            if (_timeoutTimer != null)
                return;
            _timeout = 20000;
            _timeoutTimer = new Timer(_timeout, 0);
            _timeoutTimer.addEventListener(TimerEvent.TIMER, onTimeout, false, 0, false);
        }

        public function connect(host:String, port:int):void {
            _init();
            // A null host is the null-reference error of any member access.
            if (host.indexOf("://") >= 0)
                throw new ArgumentError("Host name should not contain a URI schema", 0);
            _timeoutEvent = new SecurityErrorEvent(SecurityErrorEvent.SECURITY_ERROR, false, false,
                                                   internalGetSecurityErrorMessage(host, port), 0);
            _timeoutTimer.reset();
            _timeoutTimer.delay = _timeout;
            _timeoutTimer.start();
            internalConnect(host, port);
        }

        public function close():void {
            _init();
            _timeoutTimer.stop();
            _timeoutTimer.reset();
            internalClose();
        }

        public function get timeout():uint { return _timeout; }
        public function set timeout(value:uint):void { _timeout = value < MIN_TIMEOUT ? MIN_TIMEOUT : value; }

        private function onTimeout(event:TimerEvent):void {
            _timeoutTimer.stop();
            // A connect that was answered ("connect" or "ioError") stopped
            // its time-out: the timer's one late tick does nothing.
            if (connectAnswered())
                return;
            if (wasCalledByAppContent("tuvo2.0"))
                internalOnError();
            else if (didFailureOccur() || !connected)
                dispatchEvent(_timeoutEvent);
        }

        private native function internalConnect(host:String, port:int):void;
        private native function internalClose():void;
        private native function internalOnError():void;
        private native function internalGetSecurityErrorMessage(host:String, port:int):String;
        private native function wasCalledByAppContent(tag:String):Boolean;
        private native function didFailureOccur():Boolean;
        private native function connectAnswered():Boolean;

        public native function get connected():Boolean;
        public native function get localAddress():String;
        public native function get localPort():int;
        public native function get remoteAddress():String;
        public native function get remotePort():int;
        public native function get bytesAvailable():uint;
        public native function get bytesPending():uint;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get endian():String;
        public native function set endian(type:String):void;
        public native function get tcpNoDelay():Boolean;
        public native function set tcpNoDelay(value:Boolean):void;
        public native function flush():void;

        public native function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        public native function readBoolean():Boolean;
        public native function readByte():int;
        public native function readUnsignedByte():uint;
        public native function readShort():int;
        public native function readUnsignedShort():uint;
        public native function readInt():int;
        public native function readUnsignedInt():uint;
        public native function readFloat():Number;
        public native function readDouble():Number;
        public native function readMultiByte(length:uint, charSet:String):String;
        public native function readUTF():String;
        public native function readUTFBytes(length:uint):String;
        public native function readObject():*;

        public native function writeBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        public native function writeBoolean(value:Boolean):void;
        public native function writeByte(value:int):void;
        public native function writeShort(value:int):void;
        public native function writeInt(value:int):void;
        public native function writeUnsignedInt(value:uint):void;
        public native function writeFloat(value:Number):void;
        public native function writeDouble(value:Number):void;
        public native function writeMultiByte(value:String, charSet:String):void;
        public native function writeUTF(value:String):void;
        public native function writeUTFBytes(value:String):void;
        public native function writeObject(object:*):void;
    }
}
