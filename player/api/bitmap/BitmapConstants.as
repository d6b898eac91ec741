// The small classes the bitmap and shader members name: the constant
// classes, IBitmapDrawable, the encoder options read by BitmapData.encode,
// and ShaderEvent.
package zarvel.display {
    // Implemented by BitmapData and DisplayObject: what BitmapData.draw takes.
    public interface IBitmapDrawable {}

    public final class BitmapDataChannel {
        public static const RED:uint = 1;
        public static const GREEN:uint = 2;
        public static const BLUE:uint = 4;
        public static const ALPHA:uint = 8;
    }

    public final class PixelSnapping {
        public static const NEVER:String = "never";
        public static const ALWAYS:String = "always";
        public static const AUTO:String = "auto";
    }

    public final class BitmapEncodingColorSpace {
        public static const COLORSPACE_AUTO:String = "auto";
        public static const COLORSPACE_4_4_4:String = "4:4:4";
        public static const COLORSPACE_4_2_2:String = "4:2:2";
        public static const COLORSPACE_4_2_0:String = "4:2:0";
    }

    public final class ShaderPrecision {
        public static const FULL:String = "full";
        public static const FAST:String = "fast";
    }

    public final class ShaderParameterType {
        public static const FLOAT:String = "float";
        public static const FLOAT2:String = "float2";
        public static const FLOAT3:String = "float3";
        public static const FLOAT4:String = "float4";
        public static const INT:String = "int";
        public static const INT2:String = "int2";
        public static const INT3:String = "int3";
        public static const INT4:String = "int4";
        public static const BOOL:String = "bool";
        public static const BOOL2:String = "bool2";
        public static const BOOL3:String = "bool3";
        public static const BOOL4:String = "bool4";
        public static const MATRIX2X2:String = "matrix2x2";
        public static const MATRIX3X3:String = "matrix3x3";
        public static const MATRIX4X4:String = "matrix4x4";
    }

    // The options are plain values: BitmapData.encode checks their ranges.
    public final class PNGEncoderOptions {
        public var fastCompression:Boolean;
        public function PNGEncoderOptions(fastCompression:Boolean = false) {
            this.fastCompression = fastCompression;
        }
    }

    public final class JPEGEncoderOptions {
        public var quality:uint;
        public function JPEGEncoderOptions(quality:uint = 80) {
            this.quality = quality;
        }
    }

    public final class JPEGXREncoderOptions {
        public var quantization:uint;
        public var colorSpace:String;
        public var trimFlexBits:uint;
        public function JPEGXREncoderOptions(quantization:uint = 20, colorSpace:String = "auto",
                                             trimFlexBits:uint = 0) {
            this.quantization = quantization;
            this.colorSpace = colorSpace;
            this.trimFlexBits = trimFlexBits;
        }
    }
}

package zarvel.events {
    import zarvel.display.BitmapData;
    import zarvel.utils.ByteArray;

    // Dispatched by a shader job when its output is complete; exactly one of
    // the three results is set.
    public class ShaderEvent extends Event {
        public static const COMPLETE:String = "complete";

        private var m_bitmapData:BitmapData;
        private var m_byteArray:ByteArray;
        private var m_vector:Vector.<Number>;

        public function ShaderEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                    bitmap:BitmapData = null, array:ByteArray = null,
                                    vector:Vector.<Number> = null) {
            super(type, bubbles, cancelable);
            m_bitmapData = bitmap;
            m_byteArray = array;
            m_vector = vector;
        }
        public function get bitmapData():BitmapData { return m_bitmapData; }
        public function set bitmapData(value:BitmapData):void { m_bitmapData = value; }
        public function get byteArray():ByteArray { return m_byteArray; }
        public function set byteArray(value:ByteArray):void { m_byteArray = value; }
        public function get vector():Vector.<Number> { return m_vector; }
        public function set vector(value:Vector.<Number>):void { m_vector = value; }
        override public function clone():Event {
            return new ShaderEvent(type, bubbles, cancelable, m_bitmapData, m_byteArray, m_vector);
        }
        override public function toString():String {
            return formatToString("ShaderEvent", "type", "bubbles", "cancelable", "eventPhase", "bitmapData",
                                  "byteArray", "vector");
        }
    }
}
