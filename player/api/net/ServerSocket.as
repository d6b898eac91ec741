// ServerSocket: application content listens on a TCP port; each accepted
// connection arrives as a "connect" event carrying a connected Socket.
// Natives in ServerSocketObject.cpp.
package zarvel.net {
    import zarvel.events.EventDispatcher;

    [native(cls="ServerSocketClass", instance="ServerSocketObject", methods="auto")]
    public class ServerSocket extends EventDispatcher {
        public function ServerSocket() {
            super();
            checkSandbox();
        }

        public static native function get isSupported():Boolean;

        public function bind(localPort:int = 0, localAddress:String = "0.0.0.0"):void {
            internalBind(localPort, localAddress);
        }
        public function listen(backlog:int = 0):void { internalListen(backlog); }
        public function close():void { internalClose(); }
        public function get bound():Boolean { return internalBound(); }
        public function get listening():Boolean { return internalListening(); }

        public native function get localAddress():String;
        public native function get localPort():int;

        private native function checkSandbox():void;
        private native function internalBind(port:int, address:String):void;
        private native function internalListen(backlog:int):void;
        private native function internalClose():void;
        private native function internalBound():Boolean;
        private native function internalListening():Boolean;
    }
}
