// The byte-stream interfaces, ByteArray and its constant classes. The
// reading, writing, compression and text conversions are native; the script
// half declares the members, supplies defaults and forwards.
package zarvel.utils {
    public interface IDataInput {
        function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        function readBoolean():Boolean;
        function readByte():int;
        function readUnsignedByte():uint;
        function readShort():int;
        function readUnsignedShort():uint;
        function readInt():int;
        function readUnsignedInt():uint;
        function readFloat():Number;
        function readDouble():Number;
        function readMultiByte(length:uint, charSet:String):String;
        function readUTF():String;
        function readUTFBytes(length:uint):String;
        function get bytesAvailable():uint;
        function readObject():*;
        function get objectEncoding():uint;
        function set objectEncoding(version:uint):void;
        function get endian():String;
        function set endian(type:String):void;
    }

    public interface IDataOutput {
        function writeBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        function writeBoolean(value:Boolean):void;
        function writeByte(value:int):void;
        function writeShort(value:int):void;
        function writeInt(value:int):void;
        function writeUnsignedInt(value:uint):void;
        function writeFloat(value:Number):void;
        function writeDouble(value:Number):void;
        function writeMultiByte(value:String, charSet:String):void;
        function writeUTF(value:String):void;
        function writeUTFBytes(value:String):void;
        function writeObject(object:*):void;
        function get objectEncoding():uint;
        function set objectEncoding(version:uint):void;
        function get endian():String;
        function set endian(type:String):void;
    }

    // Added after the numbering had grown past ByteArray: their class
    // numbers come after its, the only way a block with fixed numbers can
    // let an older class implement them.
    public interface IDataInput2 extends IDataInput {}

    public interface IDataOutput2 extends IDataOutput {}

    [native(cls="ByteArrayClass", instance="ByteArrayObject", methods="auto")]
    public class ByteArray implements IDataInput2, IDataOutput2 {
        public function ByteArray() {}

        {
            // JSON writes a ByteArray as its class name.
            prototype.toJSON = function(key:* = undefined):* { return "ByteArray"; };
            _dontEnumPrototype(prototype);
        }

        public static native function get defaultObjectEncoding():uint;
        public static native function set defaultObjectEncoding(version:uint):void;

        public static function createFromBase64(s:String):ByteArray {
            var bytes:ByteArray = new ByteArray();
            bytes.writeBase64(s);
            return bytes;
        }
        public static function createFromHexString(s:String):ByteArray {
            var bytes:ByteArray = new ByteArray();
            bytes.writeHexString(s);
            return bytes;
        }

        public native function get length():uint;
        public native function set length(value:uint):void;
        public native function get position():uint;
        public native function set position(offset:uint):void;
        public native function get bytesAvailable():uint;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get endian():String;
        public native function set endian(type:String):void;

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

        public native function clear():void;

        public function compress(algorithm:String = "zlib"):void { _compress(algorithm); }
        public function uncompress(algorithm:String = "zlib"):void { _uncompress(algorithm); }
        public function deflate():void { _compress("deflate"); }
        public function inflate():void { _uncompress("deflate"); }
        private native function _compress(algorithm:String):void;
        private native function _uncompress(algorithm:String):void;

        public function toString():String { return _toString(); }
        private native function _toString():String;

        public native function toBase64():String;
        public native function toHexString():String;
        public native function writeBase64(s:String):uint;
        public native function writeHexString(s:String):uint;
        public native function writeRandomBytes():void;

        public native function atomicCompareAndSwapIntAt(byteIndex:int, expectedValue:int, newValue:int):int;
        public native function atomicCompareAndSwapLength(expectedLength:int, newLength:int):int;
        // Whether the array is handed to other workers as itself (its bytes
        // shared) rather than as a copy; once true it stays true.
        public native function get shareable():Boolean;
        public native function set shareable(value:Boolean):void;
    }

    public final class Endian {
        public static const BIG_ENDIAN:String = "bigEndian";
        public static const LITTLE_ENDIAN:String = "littleEndian";
        public function Endian() {}
    }

    public final class CompressionAlgorithm {
        public static const ZLIB:String = "zlib";
        public static const DEFLATE:String = "deflate";
        public static const LZMA:String = "lzma";
        public function CompressionAlgorithm() {}
    }
}
