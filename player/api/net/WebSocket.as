// WebSocket: the WebSocket protocol (version 13) over the player's script
// sockets: a client over a Socket or SecureSocket of its own ("ws://" and
// "wss://" URLs), or a server endpoint over a socket a ServerSocket
// accepted. The natives (WebSocketObject.cpp) make the opening handshake
// and the frames.
package tuvo.net {
    import zarvel.events.Event;
    import zarvel.events.EventDispatcher;
    import zarvel.events.ProgressEvent;
    import zarvel.net.SecureSocket;
    import zarvel.net.Socket;

    [native(cls="WebSocketClass", instance="WebSocketObject", methods="auto")]
    public class WebSocket extends EventDispatcher {
        public static const fmtTEXT:uint = 1;
        public static const fmtBINARY:uint = 2;
        public static const fmtCLOSE:uint = 8;
        public static const fmtPING:uint = 9;
        public static const fmtPONG:uint = 10;

        public function WebSocket() {
            super();
        }

        public function connect(url:String, protocols:Vector.<String> = null):void {
            var secure:Boolean = _prepareConnect(url, protocols == null ? null : protocols.join(", "));
            var socket:Socket = secure ? new SecureSocket() : new Socket();
            startClient(socket, _host(), _port());
        }

        protected function startClient(socket:Socket, host:String, port:uint):void {
            _setSocket(socket);
            socket.addEventListener(ProgressEvent.SOCKET_DATA, onClientData);
            for each (var type:String in ["close", "securityError", "certificateError", "ioError"])
                socket.addEventListener(type, forwardEvent);
            socket.addEventListener(Event.CONNECT, onClientConnect);
            socket.connect(host, port);
        }

        public function startServer(socket:Socket):void {
            _setupServer(socket);
            socket.addEventListener(ProgressEvent.SOCKET_DATA, onData);
            socket.addEventListener(Event.CLOSE, forwardEvent);
        }

        protected function forwardEvent(event:Event):void {
            var copy:Event = event.clone();
            dispatchEvent(copy);
            if (copy.isDefaultPrevented())
                event.preventDefault();
        }

        public native function get protocol():String;
        public native function set protocol(value:String):void;
        public native function get closeReason():int;
        public native function sendMessage(format:uint, data:*):void;
        public native function close(code:uint = 1000):void;

        // The protocols arrive joined by ", " (tokens hold neither).
        private native function _prepareConnect(url:String, protocols:String):Boolean;
        private native function _host():String;
        private native function _port():uint;
        private native function _setSocket(socket:Socket):void;
        private native function _setupServer(socket:Socket):void;
        private native function onClientConnect(event:Event):void;
        private native function onClientData(event:Event):void;
        private native function onData(event:Event):void;
    }
}
