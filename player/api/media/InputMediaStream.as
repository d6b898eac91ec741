// The bytes of a picture the camera or the photo picker produced, read as
// a ByteArray is read. The picture is encoded when the stream is opened;
// its bytes become readable in steps, each announced by "progress", and
// "complete" says that all of them are there (natives in
// InputMediaStreamObject.cpp). A stream made by script has no picture:
// every read fails with 2029, open and close do nothing.
package zarvel.media {
    import zarvel.events.EventDispatcher;
    import zarvel.utils.ByteArray;
    import zarvel.utils.IDataInput;

    [native(cls="InputMediaStreamClass", instance="InputMediaStreamObject", methods="auto")]
    public class InputMediaStream extends EventDispatcher implements IDataInput {
        public function InputMediaStream() {
            super();
        }

        public native function open():void;
        public native function close():void;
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
    }
}
