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
        public function drawGraphicsData(graphicsData:Vector.<IGraphicsData>):void {
            if (graphicsData == null)
                return;
            // The length is read again after each element: elements the
            // calls append are drawn too.
            for (var i:uint = 0; i < graphicsData.length; ++i) {
                var item:IGraphicsData = graphicsData[i];
                if (item is IGraphicsPath)
                    drawPathObject(IGraphicsPath(item));
                else if (item is IGraphicsFill)
                    beginFillObject(IGraphicsFill(item));
                else if (item is IGraphicsStroke)
                    beginStrokeObject(IGraphicsStroke(item));
            }
        }
        private function beginFillObject(fill:IGraphicsFill):void {
            if (fill == null || fill is GraphicsEndFill) {
                endFill();
            } else if (fill is GraphicsSolidFill) {
                var solid:GraphicsSolidFill = GraphicsSolidFill(fill);
                beginFill(solid.color, solid.alpha);
            } else if (fill is GraphicsGradientFill) {
                var g:GraphicsGradientFill = GraphicsGradientFill(fill);
                beginGradientFill(g.type, g.colors, g.alphas, g.ratios, g.matrix, g.spreadMethod,
                                  g.interpolationMethod, g.focalPointRatio);
            } else if (fill is GraphicsBitmapFill) {
                var b:GraphicsBitmapFill = GraphicsBitmapFill(fill);
                beginBitmapFill(b.bitmapData, b.matrix, b.repeat, b.smooth);
            } else if (fill is GraphicsShaderFill) {
                var sh:GraphicsShaderFill = GraphicsShaderFill(fill);
                beginShaderFill(sh.shader, sh.matrix);
            }
        }
        private function beginStrokeObject(stroke:IGraphicsStroke):void {
            var s:GraphicsStroke = stroke as GraphicsStroke;
            if (s == null || !(s.fill is IGraphicsFill)) {
                lineStyle(NaN, 0, 1.0, false, "normal", null, null, 3);
                return;
            }
            var fill:IGraphicsFill = s.fill;
            if (fill is GraphicsSolidFill) {
                var solid:GraphicsSolidFill = GraphicsSolidFill(fill);
                lineStyle(s.thickness, solid.color, solid.alpha, s.pixelHinting, s.scaleMode, s.caps, s.joints,
                          s.miterLimit);
            } else if (fill is GraphicsGradientFill) {
                var g:GraphicsGradientFill = GraphicsGradientFill(fill);
                lineStyle(s.thickness, 0, 1.0, s.pixelHinting, s.scaleMode, s.caps, s.joints, s.miterLimit);
                lineGradientStyle(g.type, g.colors, g.alphas, g.ratios, g.matrix, g.spreadMethod,
                                  g.interpolationMethod, g.focalPointRatio);
            } else if (fill is GraphicsBitmapFill) {
                var b:GraphicsBitmapFill = GraphicsBitmapFill(fill);
                lineStyle(s.thickness, 0, 1.0, s.pixelHinting, s.scaleMode, s.caps, s.joints, s.miterLimit);
                lineBitmapStyle(b.bitmapData, b.matrix, b.repeat, b.smooth);
            } else if (fill is GraphicsShaderFill) {
                var sh:GraphicsShaderFill = GraphicsShaderFill(fill);
                lineStyle(s.thickness, 0, 1.0, s.pixelHinting, s.scaleMode, s.caps, s.joints, s.miterLimit);
                lineShaderStyle(sh.shader, sh.matrix);
            }
        }
        private function drawPathObject(path:IGraphicsPath):void {
            if (path is GraphicsPath) {
                var p:GraphicsPath = GraphicsPath(path);
                drawPath(p.commands, p.data, p.winding);
            } else if (path is GraphicsTrianglePath) {
                var t:GraphicsTrianglePath = GraphicsTrianglePath(path);
                drawTriangles(t.vertices, t.indices, t.uvtData, t.culling);
            }
        }
        public function readGraphicsData(recurse:Boolean = true):Vector.<IGraphicsData> {
            var result:Vector.<IGraphicsData> = new Vector.<IGraphicsData>();
            nativeGetGraphicsData(result, recurse);
            return result;
        }
        // What the owner shows as data objects: each path's fill (inside a
        // GraphicsStroke for a line) and the path, the fill or stroke ended
        // before the next path and after the last.
        private function nativeGetGraphicsData(result:Vector.<IGraphicsData>, recurse:Boolean):void {
            var paths:Array = readRecordedPaths(recurse);
            var open:int = 0;  // 1 a fill, 2 a stroke
            for each (var r:Array in paths) {
                if (open == 2)
                    result.push(new GraphicsStroke());
                else if (open == 1)
                    result.push(new GraphicsEndFill());
                var fill:IGraphicsFill;
                if (r[0] == 0) {
                    fill = new GraphicsSolidFill(r[5], r[6]);
                } else if (r[0] == 1) {
                    fill = new GraphicsGradientFill(r[5], r[6], r[7], r[8],
                                                    new Matrix(r[9], r[10], r[11], r[12], r[13], r[14]),
                                                    r[15], r[16], r[17]);
                } else {
                    fill = new GraphicsBitmapFill(r[5], new Matrix(r[6], r[7], r[8], r[9], r[10], r[11]));
                }
                if (r[1] != 0) {
                    result.push(new GraphicsStroke(r[1], false, "normal", "none", "round", 3, fill));
                    open = 2;
                } else {
                    result.push(fill);
                    open = 1;
                }
                var commands:Vector.<int> = new Vector.<int>();
                for each (var c:int in r[3])
                    commands.push(c);
                var data:Vector.<Number> = new Vector.<Number>();
                for each (var v:Number in r[4])
                    data.push(v);
                result.push(new GraphicsPath(commands, data, r[2]));
            }
            if (open == 2)
                result.push(new GraphicsStroke());
            if (open != 0)
                result.push(new GraphicsEndFill());
        }
        private native function readRecordedPaths(recurse:Boolean):Array;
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
