// Graphics: the vector drawing interface of a Shape or Sprite (natives in
// GraphicsObject.cpp), the Shape display object, and the names the drawing
// calls take.
package zarvel.display {
    import zarvel.geom.Matrix;

    [native(cls="GraphicsClass", instance="GraphicsObject", methods="auto")]
    public final class Graphics {
        // The Graphics of a Shape or Sprite, made on the first read of its
        // graphics property.
        internal static native function forOwner(owner:DisplayObject):Graphics;

        public native function clear():void;
        public native function beginFill(color:uint, alpha:Number = 1.0):void;
        public native function beginGradientFill(type:String, colors:Array, alphas:Array, ratios:Array,
                                                 matrix:Matrix = null, spreadMethod:String = "pad",
                                                 interpolationMethod:String = "rgb",
                                                 focalPointRatio:Number = 0):void;
        public native function beginShaderFill(shader:Object, matrix:Matrix = null):void;
        public native function lineGradientStyle(type:String, colors:Array, alphas:Array, ratios:Array,
                                                 matrix:Matrix = null, spreadMethod:String = "pad",
                                                 interpolationMethod:String = "rgb",
                                                 focalPointRatio:Number = 0):void;
        public native function lineStyle(thickness:Number = NaN, color:uint = 0, alpha:Number = 1.0,
                                         pixelHinting:Boolean = false, scaleMode:String = "normal",
                                         caps:String = null, joints:String = null, miterLimit:Number = 3):void;
        public native function drawRect(x:Number, y:Number, width:Number, height:Number):void;
        public native function drawRoundRect(x:Number, y:Number, width:Number, height:Number,
                                             ellipseWidth:Number, ellipseHeight:Number = NaN):void;
        public native function drawRoundRectComplex(x:Number, y:Number, width:Number, height:Number,
                                                    topLeftRadius:Number, topRightRadius:Number,
                                                    bottomLeftRadius:Number, bottomRightRadius:Number):void;
        public function drawCircle(x:Number, y:Number, radius:Number):void {
            drawRoundRect(x - radius, y - radius, radius * 2, radius * 2, radius * 2, radius * 2);
        }
        public function drawEllipse(x:Number, y:Number, width:Number, height:Number):void {
            drawRoundRect(x, y, width, height, width, height);
        }
        public native function moveTo(x:Number, y:Number):void;
        public native function lineTo(x:Number, y:Number):void;
        public native function curveTo(controlX:Number, controlY:Number, anchorX:Number, anchorY:Number):void;
        public native function cubicCurveTo(controlX1:Number, controlY1:Number, controlX2:Number,
                                            controlY2:Number, anchorX:Number, anchorY:Number):void;
        public native function endFill():void;
        public native function copyFrom(sourceGraphics:Graphics):void;
        public native function lineShaderStyle(shader:Object, matrix:Matrix = null):void;
        public native function beginBitmapFill(bitmap:BitmapData, matrix:Matrix = null, repeat:Boolean = true,
                                               smooth:Boolean = false):void;
        public native function lineBitmapStyle(bitmap:BitmapData, matrix:Matrix = null, repeat:Boolean = true,
                                               smooth:Boolean = false):void;
        public native function drawPath(commands:Vector.<int>, data:Vector.<Number>,
                                        winding:String = "evenOdd"):void;
        public native function drawTriangles(vertices:Vector.<Number>, indices:Vector.<int> = null,
                                             uvtData:Vector.<Number> = null, culling:String = "none"):void;
    }

    public class Shape extends DisplayObject {
        private var m_graphics:Graphics;
        public function Shape() { super(); }
        public function get graphics():Graphics {
            if (!m_graphics)
                m_graphics = Graphics.forOwner(this);
            return m_graphics;
        }
    }

    public final class GradientType {
        public static const LINEAR:String = "linear";
        public static const RADIAL:String = "radial";
    }
    public final class SpreadMethod {
        public static const PAD:String = "pad";
        public static const REFLECT:String = "reflect";
        public static const REPEAT:String = "repeat";
    }
    public final class InterpolationMethod {
        public static const RGB:String = "rgb";
        public static const LINEAR_RGB:String = "linearRGB";
    }
    public final class LineScaleMode {
        public static const NORMAL:String = "normal";
        public static const VERTICAL:String = "vertical";
        public static const HORIZONTAL:String = "horizontal";
        public static const NONE:String = "none";
    }
    public final class CapsStyle {
        public static const ROUND:String = "round";
        public static const NONE:String = "none";
        public static const SQUARE:String = "square";
    }
    public final class JointStyle {
        public static const ROUND:String = "round";
        public static const BEVEL:String = "bevel";
        public static const MITER:String = "miter";
    }
}
