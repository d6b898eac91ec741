// The buffers and programs of a Context3D. Each is a handle: its context
// and the id of its resource on the context's device. A handle disposed by
// its own dispose lets every later call pass without effect; one whose
// context was disposed answers 3694 to uploads.
package zarvel.display3D {
    import zarvel.utils.ByteArray;

    public final class VertexBuffer3D {
        internal var owner:Context3D;
        internal var id:uint;
        internal var disposed:Boolean = false;
        private var m_numVertices:int;
        private var m_data32PerVertex:int;

        public function VertexBuffer3D(context:Context3D, resource:uint, numVertices:int, data32PerVertex:int) {
            owner = context;
            id = resource;
            m_numVertices = numVertices;
            m_data32PerVertex = data32PerVertex;
        }

        public function uploadFromVector(data:Vector.<Number>, startVertex:int, numVertices:int):void {
            if (data == null)
                Error.throwError(TypeError, 2007, "data");
            if (disposed)
                return;
            var count:int = numVertices * m_data32PerVertex;
            if (numVertices < 0 || data.length < count)
                Error.throwError(RangeError, 3669);
            var bytes:ByteArray = new ByteArray();
            bytes.endian = "littleEndian";
            for (var i:int = 0; i < count; i++)
                bytes.writeDouble(data[i]);
            owner.uploadVertexDoubles(id, bytes, startVertex, numVertices);
        }

        public function uploadFromByteArray(data:ByteArray, byteArrayOffset:int, startVertex:int,
                                            numVertices:int):void {
            if (data == null)
                Error.throwError(TypeError, 2007, "data");
            if (disposed)
                return;
            if (byteArrayOffset < 0 || numVertices < 0 ||
                data.length - byteArrayOffset < numVertices * m_data32PerVertex * 4)
                Error.throwError(RangeError, 3669);
            owner.uploadVertexBytes(id, data, byteArrayOffset, startVertex, numVertices);
        }

        public function dispose():void {
            if (disposed)
                return;
            disposed = true;
            owner.disposeResource(id);
        }
    }

    public final class IndexBuffer3D {
        internal var owner:Context3D;
        internal var id:uint;
        internal var disposed:Boolean = false;
        private var m_numIndices:int;

        public function IndexBuffer3D(context:Context3D, resource:uint, numIndices:int) {
            owner = context;
            id = resource;
            m_numIndices = numIndices;
        }

        public function uploadFromVector(data:Vector.<uint>, startOffset:int, count:int):void {
            if (data == null)
                Error.throwError(TypeError, 2007, "data");
            if (disposed)
                return;
            if (count < 0 || data.length < count)
                Error.throwError(RangeError, 3669);
            var bytes:ByteArray = new ByteArray();
            bytes.endian = "littleEndian";
            for (var i:int = 0; i < count; i++)
                bytes.writeShort(data[i]);
            owner.uploadIndexBytes(id, bytes, 0, startOffset, count);
        }

        public function uploadFromByteArray(data:ByteArray, byteArrayOffset:int, startOffset:int, count:int):void {
            if (data == null)
                Error.throwError(TypeError, 2007, "data");
            if (disposed)
                return;
            if (byteArrayOffset < 0 || count < 0 || data.length - byteArrayOffset < count * 2)
                Error.throwError(RangeError, 3669);
            owner.uploadIndexBytes(id, data, byteArrayOffset, startOffset, count);
        }

        public function dispose():void {
            if (disposed)
                return;
            disposed = true;
            owner.disposeResource(id);
        }
    }

    public final class Program3D {
        internal var owner:Context3D;
        internal var id:uint;
        internal var disposed:Boolean = false;

        public function Program3D(context:Context3D, resource:uint) {
            owner = context;
            id = resource;
        }

        public function upload(vertexProgram:ByteArray, fragmentProgram:ByteArray):void {
            if (disposed)
                return;
            owner.uploadProgramBytes(id, vertexProgram, fragmentProgram);
        }

        public function dispose():void {
            if (disposed)
                return;
            disposed = true;
            owner.disposeResource(id);
        }
    }
}

// The textures: 2D (power-of-two sizes, with mip levels), cube (six sides),
// rectangle (any size, one level) and video (the frames of a NetStream or
// a camera).
package zarvel.display3D.textures {
    import zarvel.display.BitmapData;
    import zarvel.media.Camera;
    import zarvel.net.NetStream;
    import zarvel.display3D.Context3D;
    import zarvel.events.ErrorEvent;
    import zarvel.events.EventDispatcher;
    import zarvel.utils.ByteArray;

    public class TextureBase extends EventDispatcher {
        internal var m_owner:Context3D;
        internal var m_id:uint;

        public function TextureBase(context:Context3D, resource:uint) {
            super(null);
            m_owner = context;
            m_id = resource;
        }

        public function get owner():Context3D { return m_owner; }

        // An upload of level 0 on the context's loader thread, told by
        // "textureReady" or "error" at a frame after it finished; what the
        // call is refused for is thrown at once.
        internal function uploadLater(source:Object, offset:uint, bytes:Boolean):void {
            if (source == null)
                Error.throwError(TypeError, 2007, bytes ? "data" : "source");
            m_owner.uploadTextureLater(this, source, offset, bytes);
        }
        // A KTF file: the header's faults are thrown at once; an
        // asynchronous upload tells its outcome by an event.
        internal function uploadKtf(data:ByteArray, offset:uint, async:Boolean):void {
            if (data == null)
                Error.throwError(TypeError, 2007, "data");
            m_owner.uploadTextureFromKtf(this, data, offset, async);
        }
        public function get id():uint { return m_id; }
        public function dispose():void { m_owner.disposeTexture(m_id); }
    }

    public final class Texture extends TextureBase {
        public function Texture(context:Context3D, resource:uint, width:int, height:int) { super(context, resource); }

        // Level 0 only (3791 before any other check).
        public function uploadFromBitmapDataAsync(source:BitmapData, miplevel:uint = 0):void {
            if (miplevel != 0)
                Error.throwError(Error, 3791);
            uploadLater(source, 0, false);
        }
        public function uploadFromByteArrayAsync(data:ByteArray, byteArrayOffset:uint, miplevel:uint = 0):void {
            if (miplevel != 0)
                Error.throwError(Error, 3791);
            uploadLater(data, byteArrayOffset, true);
        }

        public function uploadFromBitmapData(source:BitmapData, miplevel:uint = 0):void {
            if (source == null)
                Error.throwError(TypeError, 2007, "source");
            m_owner.uploadTextureFromBitmap(m_id, 0, miplevel, source);
        }
        public function uploadFromByteArray(data:ByteArray, byteArrayOffset:uint, miplevel:uint = 0):void {
            if (data == null)
                Error.throwError(TypeError, 2007, "data");
            m_owner.uploadTextureFromBytes(m_id, 0, miplevel, data, byteArrayOffset);
        }
        public function uploadCompressedTextureFromByteArray(data:ByteArray, byteArrayOffset:uint,
                                                             async:Boolean = false):void {
            uploadKtf(data, byteArrayOffset, async);
        }
    }

    public final class RectangleTexture extends TextureBase {
        public function RectangleTexture(context:Context3D, resource:uint, width:int, height:int) {
            super(context, resource);
        }

        public function uploadFromBitmapData(source:BitmapData):void {
            if (source == null)
                Error.throwError(TypeError, 2007, "source");
            m_owner.uploadTextureFromBitmap(m_id, 0, 0, source);
        }
        public function uploadFromByteArray(data:ByteArray, byteArrayOffset:uint):void {
            if (data == null)
                Error.throwError(TypeError, 2007, "data");
            m_owner.uploadTextureFromBytes(m_id, 0, 0, data, byteArrayOffset);
        }
        public function uploadFromBitmapDataAsync(source:BitmapData):void { uploadLater(source, 0, false); }
        public function uploadFromByteArrayAsync(data:ByteArray, byteArrayOffset:uint):void {
            uploadLater(data, byteArrayOffset, true);
        }
    }

    public final class CubeTexture extends TextureBase {
        public function CubeTexture(context:Context3D, resource:uint, size:int) { super(context, resource); }

        public function uploadFromBitmapData(source:BitmapData, side:uint, miplevel:uint = 0):void {
            if (source == null)
                Error.throwError(TypeError, 2007, "source");
            if (side > 5)
                Error.throwError(ArgumentError, 3673);
            m_owner.uploadTextureFromBitmap(m_id, side, miplevel, source);
        }
        public function uploadFromByteArray(data:ByteArray, byteArrayOffset:uint, side:uint, miplevel:uint = 0):void {
            if (data == null)
                Error.throwError(TypeError, 2007, "data");
            if (side > 5)
                Error.throwError(ArgumentError, 3673);
            m_owner.uploadTextureFromBytes(m_id, side, miplevel, data, byteArrayOffset);
        }
        public function uploadCompressedTextureFromByteArray(data:ByteArray, byteArrayOffset:uint,
                                                             async:Boolean = false):void {
            uploadKtf(data, byteArrayOffset, async);
        }
    }

    public final class VideoTexture extends TextureBase {
        // The source whose frames the texture shows, kept alive with it.
        private var m_source:Object = null;

        public function VideoTexture(context:Context3D, resource:uint) { super(context, resource); }

        public function attachNetStream(netStream:NetStream):void {
            m_owner.attachVideoTextureSource(m_id, netStream, false);
            m_source = netStream;
        }
        public function attachCamera(theCamera:Camera):void {
            m_owner.attachVideoTextureSource(m_id, theCamera, true);
            m_source = theCamera;
        }
        public function get videoWidth():int { return m_owner.videoTextureWidth(m_id); }
        public function get videoHeight():int { return m_owner.videoTextureHeight(m_id); }
        override public function dispose():void {
            m_source = null;
            super.dispose();
        }
    }
}
