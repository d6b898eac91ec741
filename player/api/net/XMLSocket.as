// XMLSocket: text messages over a Socket, each ended by a zero byte (the
// script's are UTF-8). The received bytes are gathered until a zero byte
// ends a message, which becomes a "data" event; the socket's own events
// are passed on as they are.
package zarvel.net {
    import zarvel.events.DataEvent;
    import zarvel.events.Event;
    import zarvel.events.EventDispatcher;
    import zarvel.events.IOErrorEvent;
    import zarvel.events.ProgressEvent;
    import zarvel.events.SecurityErrorEvent;
    import zarvel.utils.ByteArray;

    public class XMLSocket extends EventDispatcher {
        private var _internalSocket:Socket;
        private var _rcvBuffer:ByteArray;
        private var _bytesInPacket:uint;

        public function XMLSocket(host:String = null, port:int = 0) {
            super();
            _rcvBuffer = new ByteArray();
            _bytesInPacket = 0;
            _internalSocket = new Socket(host, port);
            _internalSocket.addEventListener(Event.CLOSE, reflectEvent);
            _internalSocket.addEventListener(Event.CONNECT, reflectEvent);
            _internalSocket.addEventListener(IOErrorEvent.IO_ERROR, reflectEvent);
            _internalSocket.addEventListener(SecurityErrorEvent.SECURITY_ERROR, reflectEvent);
            _internalSocket.addEventListener(ProgressEvent.SOCKET_DATA, scanAndSendEvent);
        }

        public function connect(host:String, port:int):void { _internalSocket.connect(host, port); }

        public function send(object:*):void {
            var text:String = object is XML ? XML(object).toXMLString() : object.toString();
            _internalSocket.writeUTFBytes(text);
            _internalSocket.writeByte(0);
            _internalSocket.flush();
        }

        public function get timeout():int { return _internalSocket.timeout; }
        public function set timeout(value:int):void { _internalSocket.timeout = value; }
        public function close():void { _internalSocket.close(); }
        public function get connected():Boolean { return _internalSocket.connected; }

        private function reflectEvent(event:Event):void { dispatchEvent(event); }

        // A message of count bytes (its zero byte included) at start: UTF-16
        // after a byte-order mark (FE FF big-endian, FF FE little-endian),
        // else UTF-8.
        private function readMessage(start:uint, count:uint):String {
            if (count >= 3) {
                var first:uint = _rcvBuffer[start], second:uint = _rcvBuffer[start + 1];
                if ((first == 0xFE && second == 0xFF) || (first == 0xFF && second == 0xFE)) {
                    var bigEndian:Boolean = first == 0xFE;
                    var units:Array = [];
                    for (var at:uint = start + 2; at + 1 < start + count - 1; at += 2)
                        units.push(bigEndian ? _rcvBuffer[at] << 8 | _rcvBuffer[at + 1]
                                             : _rcvBuffer[at + 1] << 8 | _rcvBuffer[at]);
                    return String.fromCharCode.apply(null, units);
                }
            }
            return _rcvBuffer.readUTFBytes(count);
        }

        private function scanAndSendEvent(event:ProgressEvent):void {
            var start:uint = _rcvBuffer.length;
            if (_internalSocket.bytesAvailable > 0)
                _internalSocket.readBytes(_rcvBuffer, start);
            _rcvBuffer.position = start;
            var newBytes:uint = _rcvBuffer.bytesAvailable;
            var messageStart:uint = 0;
            for (var i:uint = 0; i < newBytes; i++) {
                _bytesInPacket++;
                if (_rcvBuffer[start + i] == 0) {
                    _rcvBuffer.position = messageStart;
                    var text:String = readMessage(messageStart, _bytesInPacket);
                    dispatchEvent(new DataEvent(DataEvent.DATA, false, false, text));
                    messageStart += _bytesInPacket;
                    _bytesInPacket = 0;
                }
            }
            if (_bytesInPacket > 0) {
                var rest:ByteArray = new ByteArray();
                rest.writeBytes(_rcvBuffer, messageStart, _bytesInPacket);
                _rcvBuffer.length = 0;
                _rcvBuffer.writeBytes(rest);
                _rcvBuffer.length = _bytesInPacket;
                _rcvBuffer.position = _bytesInPacket;
            } else {
                _rcvBuffer.length = 0;
                _rcvBuffer.position = 0;
            }
        }
    }
}
