// The object encoding of byte streams: class aliases, the constants of
// ObjectEncoding with its dynamicPropertyWriter, and the views a class that
// writes and reads itself (IExternalizable) gets from the running coder.
// The coding is native; the views cannot be used once the call that
// received them has returned.
package zarvel.utils {
    public interface IExternalizable {
        function writeExternal(output:IDataOutput):void;
        function readExternal(input:IDataInput):void;
    }

    [native(cls="ObjectInputClass", instance="ObjectInputObject", methods="auto")]
    public class ObjectInput implements IDataInput {
        public function ObjectInput() {}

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
        public native function get bytesAvailable():uint;
        public native function readObject():*;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get endian():String;
        public native function set endian(type:String):void;
    }

    [native(cls="ObjectOutputClass", instance="ObjectOutputObject", methods="auto")]
    public class ObjectOutput implements IDataOutput {
        public function ObjectOutput() {}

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
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get endian():String;
        public native function set endian(type:String):void;
    }
}

package zarvel.net {
    public interface IDynamicPropertyOutput {
        function writeDynamicProperty(name:String, value:*):void;
    }

    public interface IDynamicPropertyWriter {
        function writeDynamicProperties(obj:Object, output:IDynamicPropertyOutput):void;
    }

    [native(cls="ObjectEncodingClass", methods="auto")]
    public final class ObjectEncoding {
        public static const AMF0:uint = 0;
        public static const AMF3:uint = 3;
        public static const DEFAULT:uint = 3;

        public function ObjectEncoding() {}

        public static native function get dynamicPropertyWriter():IDynamicPropertyWriter;
        public static native function set dynamicPropertyWriter(object:IDynamicPropertyWriter):void;
    }

    [native(cls="DynamicPropertyOutputClass", instance="DynamicPropertyOutputObject", methods="auto")]
    public class DynamicPropertyOutput implements IDynamicPropertyOutput {
        public function DynamicPropertyOutput() {}

        public native function writeDynamicProperty(name:String, value:*):void;
    }

    // Instances of classObject are written under aliasName and read back
    // as instances of it.
    public native function registerClassAlias(aliasName:String, classObject:Class):void;
    public native function getClassByAlias(aliasName:String):Class;
}
