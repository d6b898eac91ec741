// DatagramSocket: UDP for application content: bind, an optional peer,
// sends of ByteArray slices, and received datagrams as "data" events once
// receive() was called. Natives in DatagramSocketObject.cpp.
package zarvel.net {
    import zarvel.events.EventDispatcher;
    import zarvel.utils.ByteArray;

    [native(cls="DatagramSocketClass", instance="DatagramSocketObject", methods="auto")]
    public class DatagramSocket extends EventDispatcher {
        public function DatagramSocket() {
            super();
            checkSandbox();
        }

        public static native function get isSupported():Boolean;
        public static native function broadcast(bytes:ByteArray, offset:uint, length:uint, address:String,
                                                port:int):void;

        public native function bind(localPort:int = 0, localAddress:String = "0.0.0.0"):void;
        public native function connect(remoteAddress:String, remotePort:int):void;
        public native function receive():void;
        public native function close():void;
        public native function send(bytes:ByteArray, offset:uint = 0, length:uint = 0, address:String = null,
                                    port:int = 0):void;
        public native function get connected():Boolean;
        public native function get bound():Boolean;
        public native function get localAddress():String;
        public native function get localPort():int;
        public native function get remoteAddress():String;
        public native function get remotePort():int;

        private native function checkSandbox():void;
    }
}
