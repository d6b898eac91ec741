// URLStream: downloads a URLRequest and lets the script read the bytes as
// they arrive, with ByteArray's read operations and byte-order rules
// (natives in URLStreamObject.cpp).
package zarvel.net {
    import zarvel.events.EventDispatcher;
    import zarvel.utils.ByteArray;
    import zarvel.utils.IDataInput;

    [native(cls="URLStreamClass", instance="URLStreamObject", methods="auto")]
    public class URLStream extends EventDispatcher implements IDataInput {
        public function URLStream() {
            super();
        }

        public native function load(request:URLRequest):void;
        public native function close():void;
        public native function get connected():Boolean;
        public native function get bytesAvailable():uint;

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

        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get endian():String;
        public native function set endian(type:String):void;

        // The stream keeps what arrived in memory: no disk cache, no
        // position of its own.
        public function get diskCacheEnabled():Boolean { return false; }
        public function get position():Number { return 0; }
        public function set position(offset:Number):void {}
        public function get length():Number { return 0; }
        public function stop():void {}
    }
}
