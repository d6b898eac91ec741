// Digest: message digests (SHA-1, SHA-256, SHA-512, MD5) of the bytes
// written into it. The writes collect in a ByteArray; digest() covers all
// of them, whatever its position, and leaves them in place.
package tuvo.security {
    import zarvel.utils.ByteArray;
    import zarvel.utils.IDataOutput;

    [native(cls="DigestClass", instance="DigestObject", methods="auto")]
    public class Digest implements IDataOutput {
        public static const SHA1:String = "SHA-1";
        public static const SHA256:String = "SHA-256";
        public static const SHA512:String = "SHA-512";
        public static const MD5:String = "MD5";

        public function Digest(algorithm:String) {
            _data = new ByteArray();
            super();
            ctor(algorithm);
        }
        private native function ctor(algorithm:String):void;
        // The collected bytes (kept natively, where the player's own users
        // of digests read them).
        private native function get _data():*;
        private native function set _data(value:*):void;

        public native function digest():ByteArray;
        public function reset():void { _data.length = 0; }

        public static function hash(algorithm:String, data:ByteArray):ByteArray {
            var d:Digest = new Digest(algorithm);
            d.writeBytes(data, 0, 0);
            return d.digest();
        }

        public function writeBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void {
            _data.writeBytes(bytes, offset, length);
        }
        public function writeBoolean(value:Boolean):void { _data.writeBoolean(value); }
        public function writeByte(value:int):void { _data.writeByte(value); }
        public function writeShort(value:int):void { _data.writeShort(value); }
        public function writeInt(value:int):void { _data.writeInt(value); }
        public function writeUnsignedInt(value:uint):void { _data.writeUnsignedInt(value); }
        public function writeFloat(value:Number):void { _data.writeFloat(value); }
        public function writeDouble(value:Number):void { _data.writeDouble(value); }
        public function writeMultiByte(value:String, charSet:String):void { _data.writeMultiByte(value, charSet); }
        public function writeUTF(value:String):void { _data.writeUTF(value); }
        public function writeUTFBytes(value:String):void { _data.writeUTFBytes(value); }
        public function writeObject(object:*):void { _data.writeObject(object); }
        public function get endian():String { return _data.endian; }
        public function set endian(type:String):void { _data.endian = type; }
        public function get objectEncoding():uint { return _data.objectEncoding; }
        public function set objectEncoding(version:uint):void { _data.objectEncoding = version; }
    }
}
