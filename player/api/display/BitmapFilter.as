// The bitmap filter value classes. Each filter keeps its values in script
// fields; the setters clamp and convert them, the constructors assign every
// argument through the setters in a fixed order, and clone builds a new
// filter from the getters. Assigning filters to a display object copies
// each one into a native filter record (FilterConversion.cpp reads the
// properties named by its table, in constructor order), so changing a
// filter object later changes nothing until it is assigned again.
package zarvel.filters {
    import zarvel.display.BitmapData;
    import zarvel.display.Shader;
    import zarvel.geom.Point;
    import zarvel.geom.Rectangle;

    public class BitmapFilter {
        public function BitmapFilter() {}
        public function clone():BitmapFilter { return null; }

        // Value conversions shared by the filters.
        internal static function clampNumber(v:Number, low:Number, high:Number):Number {
            if (v != v)
                return low;
            return v < low ? low : (v > high ? high : v);
        }
        internal static function clampInt(v:int, low:int, high:int):int {
            return v < low ? low : (v > high ? high : v);
        }
        internal static function colorArray(a:Array):Array {
            var out:Array = [];
            var n:int = a.length < 16 ? a.length : 16;
            for (var i:int = 0; i < n; ++i)
                out.push(uint(a[i]) & 0xFFFFFF);
            return out;
        }
        internal static function alphaArray(a:Array):Array {
            var out:Array = [];
            var n:int = a.length < 16 ? a.length : 16;
            for (var i:int = 0; i < n; ++i)
                out.push(clampNumber(Number(a[i]), 0, 1));
            return out;
        }
        internal static function ratioArray(a:Array):Array {
            var out:Array = [];
            var n:int = a.length < 16 ? a.length : 16;
            for (var i:int = 0; i < n; ++i)
                out.push(clampNumber(Number(a[i]), 0, 255));
            return out;
        }
        internal static function numberArray(a:Array, count:int):Array {
            var out:Array = [];
            for (var i:int = 0; i < count; ++i)
                out.push(i < a.length ? Number(a[i]) : 0);
            return out;
        }
        internal static function bevelType(v:String):String {
            if (v == null)
                Error.throwError(TypeError, 2007, "type");
            if (v != "inner" && v != "outer" && v != "full")
                Error.throwError(ArgumentError, 2008, "type");
            return v;
        }
    }

    public final class BitmapFilterType {
        public static const INNER:String = "inner";
        public static const OUTER:String = "outer";
        public static const FULL:String = "full";
    }

    public final class BitmapFilterQuality {
        public static const LOW:int = 1;
        public static const MEDIUM:int = 2;
        public static const HIGH:int = 3;
    }

    public final class DisplacementMapFilterMode {
        public static const WRAP:String = "wrap";
        public static const CLAMP:String = "clamp";
        public static const IGNORE:String = "ignore";
        public static const COLOR:String = "color";
    }

    public final class BlurFilter extends BitmapFilter {
        private var m_blurX:Number = 0, m_blurY:Number = 0;
        private var m_quality:int = 1;
        public function BlurFilter(blurX:Number = 4.0, blurY:Number = 4.0, quality:int = 1) {
            super();
            this.blurX = blurX;
            this.blurY = blurY;
            this.quality = quality;
        }
        public function get blurX():Number { return m_blurX; }
        public function set blurX(v:Number):void { m_blurX = clampNumber(v, 0, 255); }
        public function get blurY():Number { return m_blurY; }
        public function set blurY(v:Number):void { m_blurY = clampNumber(v, 0, 255); }
        public function get quality():int { return m_quality; }
        public function set quality(v:int):void { m_quality = clampInt(v, 0, 15); }
        override public function clone():BitmapFilter { return new BlurFilter(blurX, blurY, quality); }
    }

    public final class DropShadowFilter extends BitmapFilter {
        private var m_distance:Number = 0, m_angle:Number = 0, m_alpha:Number = 1;
        private var m_color:uint = 0;
        private var m_blurX:Number = 0, m_blurY:Number = 0, m_strength:Number = 1;
        private var m_quality:int = 1;
        private var m_inner:Boolean, m_knockout:Boolean, m_hideObject:Boolean;
        public function DropShadowFilter(distance:Number = 4.0, angle:Number = 45, color:uint = 0, alpha:Number = 1.0,
                                         blurX:Number = 4.0, blurY:Number = 4.0, strength:Number = 1.0,
                                         quality:int = 1, inner:Boolean = false, knockout:Boolean = false,
                                         hideObject:Boolean = false) {
            super();
            this.distance = distance;
            this.angle = angle;
            this.color = color;
            this.alpha = alpha;
            this.blurX = blurX;
            this.blurY = blurY;
            this.quality = quality;
            this.strength = strength;
            this.inner = inner;
            this.knockout = knockout;
            this.hideObject = hideObject;
        }
        public function get distance():Number { return m_distance; }
        public function set distance(v:Number):void { m_distance = clampNumber(v, -32767, 32767); }
        public function get angle():Number { return m_angle; }
        public function set angle(v:Number):void { m_angle = v == v ? v % 360 : 0; }
        public function get color():uint { return m_color; }
        public function set color(v:uint):void { m_color = v & 0xFFFFFF; }
        public function get alpha():Number { return m_alpha; }
        public function set alpha(v:Number):void { m_alpha = clampNumber(v, 0, 1); }
        public function get blurX():Number { return m_blurX; }
        public function set blurX(v:Number):void { m_blurX = clampNumber(v, 0, 255); }
        public function get blurY():Number { return m_blurY; }
        public function set blurY(v:Number):void { m_blurY = clampNumber(v, 0, 255); }
        public function get strength():Number { return m_strength; }
        public function set strength(v:Number):void { m_strength = clampNumber(v, 0, 255); }
        public function get quality():int { return m_quality; }
        public function set quality(v:int):void { m_quality = clampInt(v, 0, 15); }
        public function get inner():Boolean { return m_inner; }
        public function set inner(v:Boolean):void { m_inner = v; }
        public function get knockout():Boolean { return m_knockout; }
        public function set knockout(v:Boolean):void { m_knockout = v; }
        public function get hideObject():Boolean { return m_hideObject; }
        public function set hideObject(v:Boolean):void { m_hideObject = v; }
        override public function clone():BitmapFilter {
            return new DropShadowFilter(distance, angle, color, alpha, blurX, blurY, strength, quality, inner,
                                        knockout, hideObject);
        }
    }

    public final class GlowFilter extends BitmapFilter {
        private var m_color:uint = 0, m_alpha:Number = 1;
        private var m_blurX:Number = 0, m_blurY:Number = 0, m_strength:Number = 1;
        private var m_quality:int = 1;
        private var m_inner:Boolean, m_knockout:Boolean;
        public function GlowFilter(color:uint = 0xFF0000, alpha:Number = 1.0, blurX:Number = 6.0,
                                   blurY:Number = 6.0, strength:Number = 2, quality:int = 1,
                                   inner:Boolean = false, knockout:Boolean = false) {
            super();
            this.color = color;
            this.alpha = alpha;
            this.blurX = blurX;
            this.blurY = blurY;
            this.quality = quality;
            this.strength = strength;
            this.inner = inner;
            this.knockout = knockout;
        }
        public function get color():uint { return m_color; }
        public function set color(v:uint):void { m_color = v & 0xFFFFFF; }
        public function get alpha():Number { return m_alpha; }
        public function set alpha(v:Number):void { m_alpha = clampNumber(v, 0, 1); }
        public function get blurX():Number { return m_blurX; }
        public function set blurX(v:Number):void { m_blurX = clampNumber(v, 0, 255); }
        public function get blurY():Number { return m_blurY; }
        public function set blurY(v:Number):void { m_blurY = clampNumber(v, 0, 255); }
        public function get strength():Number { return m_strength; }
        public function set strength(v:Number):void { m_strength = clampNumber(v, 0, 255); }
        public function get quality():int { return m_quality; }
        public function set quality(v:int):void { m_quality = clampInt(v, 0, 15); }
        public function get inner():Boolean { return m_inner; }
        public function set inner(v:Boolean):void { m_inner = v; }
        public function get knockout():Boolean { return m_knockout; }
        public function set knockout(v:Boolean):void { m_knockout = v; }
        override public function clone():BitmapFilter {
            return new GlowFilter(color, alpha, blurX, blurY, strength, quality, inner, knockout);
        }
    }

    public final class BevelFilter extends BitmapFilter {
        private var m_distance:Number = 0, m_angle:Number = 0;
        private var m_highlightColor:uint = 0xFFFFFF, m_highlightAlpha:Number = 1;
        private var m_shadowColor:uint = 0, m_shadowAlpha:Number = 1;
        private var m_blurX:Number = 0, m_blurY:Number = 0, m_strength:Number = 1;
        private var m_quality:int = 1;
        private var m_type:String = "inner";
        private var m_knockout:Boolean;
        public function BevelFilter(distance:Number = 4.0, angle:Number = 45, highlightColor:uint = 0xFFFFFF,
                                    highlightAlpha:Number = 1.0, shadowColor:uint = 0, shadowAlpha:Number = 1.0,
                                    blurX:Number = 4.0, blurY:Number = 4.0, strength:Number = 1, quality:int = 1,
                                    type:String = "inner", knockout:Boolean = false) {
            super();
            this.distance = distance;
            this.angle = angle;
            this.highlightColor = highlightColor;
            this.highlightAlpha = highlightAlpha;
            this.shadowColor = shadowColor;
            this.shadowAlpha = shadowAlpha;
            this.blurX = blurX;
            this.blurY = blurY;
            this.quality = quality;
            this.strength = strength;
            this.type = type;
            this.knockout = knockout;
        }
        public function get distance():Number { return m_distance; }
        public function set distance(v:Number):void { m_distance = clampNumber(v, -32767, 32767); }
        public function get angle():Number { return m_angle; }
        public function set angle(v:Number):void { m_angle = v == v ? v % 360 : 0; }
        public function get highlightColor():uint { return m_highlightColor; }
        public function set highlightColor(v:uint):void { m_highlightColor = v & 0xFFFFFF; }
        public function get highlightAlpha():Number { return m_highlightAlpha; }
        public function set highlightAlpha(v:Number):void { m_highlightAlpha = clampNumber(v, 0, 1); }
        public function get shadowColor():uint { return m_shadowColor; }
        public function set shadowColor(v:uint):void { m_shadowColor = v & 0xFFFFFF; }
        public function get shadowAlpha():Number { return m_shadowAlpha; }
        public function set shadowAlpha(v:Number):void { m_shadowAlpha = clampNumber(v, 0, 1); }
        public function get blurX():Number { return m_blurX; }
        public function set blurX(v:Number):void { m_blurX = clampNumber(v, 0, 255); }
        public function get blurY():Number { return m_blurY; }
        public function set blurY(v:Number):void { m_blurY = clampNumber(v, 0, 255); }
        public function get strength():Number { return m_strength; }
        public function set strength(v:Number):void { m_strength = clampNumber(v, 0, 255); }
        public function get quality():int { return m_quality; }
        public function set quality(v:int):void { m_quality = clampInt(v, 0, 15); }
        public function get type():String { return m_type; }
        public function set type(v:String):void { m_type = bevelType(v); }
        public function get knockout():Boolean { return m_knockout; }
        public function set knockout(v:Boolean):void { m_knockout = v; }
        override public function clone():BitmapFilter {
            return new BevelFilter(distance, angle, highlightColor, highlightAlpha, shadowColor, shadowAlpha, blurX,
                                   blurY, strength, quality, type, knockout);
        }
    }

    // The two gradient filters share their values and their rules.
    public class GradientFilterBase extends BitmapFilter {
        private var m_distance:Number = 0, m_angle:Number = 0;
        private var m_colors:Array = [], m_alphas:Array = [], m_ratios:Array = [];
        private var m_blurX:Number = 0, m_blurY:Number = 0, m_strength:Number = 1;
        private var m_quality:int = 1;
        private var m_type:String = "inner";
        private var m_knockout:Boolean;
        public function GradientFilterBase(distance:Number, angle:Number, colors:Array, alphas:Array, ratios:Array,
                                           blurX:Number, blurY:Number, strength:Number, quality:int,
                                           type:String, knockout:Boolean) {
            super();
            this.distance = distance;
            this.angle = angle;
            if (colors != null)
                this.colors = colors;
            if (alphas != null)
                this.alphas = alphas;
            if (ratios != null)
                this.ratios = ratios;
            this.blurX = blurX;
            this.blurY = blurY;
            this.quality = quality;
            this.strength = strength;
            this.type = type;
            this.knockout = knockout;
        }
        public function get distance():Number { return m_distance; }
        public function set distance(v:Number):void { m_distance = clampNumber(v, -32767, 32767); }
        public function get angle():Number { return m_angle; }
        public function set angle(v:Number):void { m_angle = v == v ? v % 360 : 0; }
        // The arrays are copied both ways: changing one read back changes
        // nothing in the filter.
        public function get colors():Array { return m_colors.concat(); }
        public function set colors(v:Array):void { m_colors = v == null ? [] : colorArray(v); }
        public function get alphas():Array { return m_alphas.concat(); }
        public function set alphas(v:Array):void { m_alphas = v == null ? [] : alphaArray(v); }
        public function get ratios():Array { return m_ratios.concat(); }
        public function set ratios(v:Array):void { m_ratios = v == null ? [] : ratioArray(v); }
        public function get blurX():Number { return m_blurX; }
        public function set blurX(v:Number):void { m_blurX = clampNumber(v, 0, 255); }
        public function get blurY():Number { return m_blurY; }
        public function set blurY(v:Number):void { m_blurY = clampNumber(v, 0, 255); }
        public function get strength():Number { return m_strength; }
        public function set strength(v:Number):void { m_strength = clampNumber(v, 0, 255); }
        public function get quality():int { return m_quality; }
        public function set quality(v:int):void { m_quality = clampInt(v, 0, 15); }
        public function get type():String { return m_type; }
        public function set type(v:String):void { m_type = bevelType(v); }
        public function get knockout():Boolean { return m_knockout; }
        public function set knockout(v:Boolean):void { m_knockout = v; }
    }

    public final class GradientGlowFilter extends GradientFilterBase {
        public function GradientGlowFilter(distance:Number = 4.0, angle:Number = 45, colors:Array = null,
                                           alphas:Array = null, ratios:Array = null, blurX:Number = 4.0,
                                           blurY:Number = 4.0, strength:Number = 1, quality:int = 1,
                                           type:String = "inner", knockout:Boolean = false) {
            super(distance, angle, colors, alphas, ratios, blurX, blurY, strength, quality, type, knockout);
        }
        override public function clone():BitmapFilter {
            return new GradientGlowFilter(distance, angle, colors, alphas, ratios, blurX, blurY, strength, quality,
                                          type, knockout);
        }
    }

    public final class GradientBevelFilter extends GradientFilterBase {
        public function GradientBevelFilter(distance:Number = 4.0, angle:Number = 45, colors:Array = null,
                                            alphas:Array = null, ratios:Array = null, blurX:Number = 4.0,
                                            blurY:Number = 4.0, strength:Number = 1, quality:int = 1,
                                            type:String = "inner", knockout:Boolean = false) {
            super(distance, angle, colors, alphas, ratios, blurX, blurY, strength, quality, type, knockout);
        }
        override public function clone():BitmapFilter {
            return new GradientBevelFilter(distance, angle, colors, alphas, ratios, blurX, blurY, strength, quality,
                                           type, knockout);
        }
    }

    // A 4 x 5 matrix over (r, g, b, a, 1); the identity by default.
    public final class ColorMatrixFilter extends BitmapFilter {
        private var m_matrix:Array = [1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0];
        public function ColorMatrixFilter(matrix:Array = null) {
            super();
            if (matrix != null)
                this.matrix = matrix;
        }
        public function get matrix():Array { return m_matrix.concat(); }
        public function set matrix(v:Array):void {
            if (v == null)
                Error.throwError(TypeError, 2007, "matrix");
            m_matrix = numberArray(v, 20);
        }
        override public function clone():BitmapFilter { return new ColorMatrixFilter(matrix); }
    }

    public class ConvolutionFilter extends BitmapFilter {
        private var m_matrixX:Number = 0, m_matrixY:Number = 0;
        private var m_matrix:Array = [];
        private var m_divisor:Number = 1, m_bias:Number = 0;
        private var m_preserveAlpha:Boolean = true, m_clamp:Boolean = true;
        private var m_color:uint = 0, m_alpha:Number = 0;
        public function ConvolutionFilter(matrixX:Number = 0, matrixY:Number = 0, matrix:Array = null,
                                          divisor:Number = 1.0, bias:Number = 0.0, preserveAlpha:Boolean = true,
                                          clamp:Boolean = true, color:uint = 0, alpha:Number = 0.0) {
            super();
            this.matrixX = matrixX;
            this.matrixY = matrixY;
            if (matrix != null)
                this.matrix = matrix;
            this.divisor = divisor;
            this.bias = bias;
            this.preserveAlpha = preserveAlpha;
            this.clamp = clamp;
            this.color = color;
            this.alpha = alpha;
        }
        // The matrix keeps matrixX x matrixY entries, padded with zeros.
        public function get matrixX():Number { return m_matrixX; }
        public function set matrixX(v:Number):void {
            m_matrixX = int(clampNumber(v, 0, 15));
            m_matrix = numberArray(m_matrix, m_matrixX * m_matrixY);
        }
        public function get matrixY():Number { return m_matrixY; }
        public function set matrixY(v:Number):void {
            m_matrixY = int(clampNumber(v, 0, 15));
            m_matrix = numberArray(m_matrix, m_matrixX * m_matrixY);
        }
        public function get matrix():Array { return m_matrix.concat(); }
        public function set matrix(v:Array):void {
            if (v == null)
                Error.throwError(TypeError, 2007, "matrix");
            m_matrix = numberArray(v, m_matrixX * m_matrixY);
        }
        public function get divisor():Number { return m_divisor; }
        public function set divisor(v:Number):void { m_divisor = v; }
        public function get bias():Number { return m_bias; }
        public function set bias(v:Number):void { m_bias = v; }
        public function get preserveAlpha():Boolean { return m_preserveAlpha; }
        public function set preserveAlpha(v:Boolean):void { m_preserveAlpha = v; }
        public function get clamp():Boolean { return m_clamp; }
        public function set clamp(v:Boolean):void { m_clamp = v; }
        public function get color():uint { return m_color; }
        public function set color(v:uint):void { m_color = v & 0xFFFFFF; }
        public function get alpha():Number { return m_alpha; }
        public function set alpha(v:Number):void { m_alpha = clampNumber(v, 0, 1); }
        override public function clone():BitmapFilter {
            return new ConvolutionFilter(matrixX, matrixY, matrix, divisor, bias, preserveAlpha, clamp, color, alpha);
        }
    }

    public final class DisplacementMapFilter extends BitmapFilter {
        private var m_mapBitmap:BitmapData;
        private var m_mapPoint:Point = new Point(0, 0);
        private var m_componentX:uint = 0, m_componentY:uint = 0;
        private var m_scaleX:Number = 0, m_scaleY:Number = 0;
        private var m_mode:String = "wrap";
        private var m_color:uint = 0, m_alpha:Number = 0;
        public function DisplacementMapFilter(mapBitmap:BitmapData = null, mapPoint:Point = null,
                                              componentX:uint = 0, componentY:uint = 0, scaleX:Number = 0.0,
                                              scaleY:Number = 0.0, mode:String = "wrap", color:uint = 0,
                                              alpha:Number = 0.0) {
            super();
            if (mapBitmap != null)
                this.mapBitmap = mapBitmap;
            if (mapPoint != null)
                this.mapPoint = mapPoint;
            this.componentX = componentX;
            this.componentY = componentY;
            this.scaleX = scaleX;
            this.scaleY = scaleY;
            this.mode = mode;
            this.color = color;
            this.alpha = alpha;
        }
        public function get mapBitmap():BitmapData { return m_mapBitmap; }
        public function set mapBitmap(v:BitmapData):void { m_mapBitmap = v; }
        public function get mapPoint():Point { return new Point(m_mapPoint.x, m_mapPoint.y); }
        public function set mapPoint(v:Point):void { m_mapPoint = v == null ? new Point(0, 0) : new Point(v.x, v.y); }
        public function get componentX():uint { return m_componentX; }
        public function set componentX(v:uint):void { m_componentX = v; }
        public function get componentY():uint { return m_componentY; }
        public function set componentY(v:uint):void { m_componentY = v; }
        public function get scaleX():Number { return m_scaleX; }
        public function set scaleX(v:Number):void { m_scaleX = clampNumber(v, -65535, 65535); }
        public function get scaleY():Number { return m_scaleY; }
        public function set scaleY(v:Number):void { m_scaleY = clampNumber(v, -65535, 65535); }
        public function get mode():String { return m_mode; }
        public function set mode(v:String):void {
            if (v == null)
                Error.throwError(TypeError, 2007, "mode");
            if (v != "wrap" && v != "clamp" && v != "ignore" && v != "color")
                Error.throwError(ArgumentError, 2008, "mode");
            m_mode = v;
        }
        public function get color():uint { return m_color; }
        public function set color(v:uint):void { m_color = v & 0xFFFFFF; }
        public function get alpha():Number { return m_alpha; }
        public function set alpha(v:Number):void { m_alpha = clampNumber(v, 0, 1); }
        override public function clone():BitmapFilter {
            return new DisplacementMapFilter(mapBitmap, mapPoint, componentX, componentY, scaleX, scaleY, mode, color,
                                             alpha);
        }
    }

    // A filter of a shader. Its clone is BitmapFilter's (null). The region
    // it extends the object by is a Rectangle whose left, top, right and
    // bottom are the four extensions.
    public class ShaderFilter extends BitmapFilter {
        private var m_shader:Shader;
        private var m_extendBy:Rectangle = new Rectangle();
        public function ShaderFilter(shader:Shader = null) {
            super();
            if (shader != null)
                this.shader = shader;
        }
        public function get shader():Shader { return m_shader; }
        public function set shader(v:Shader):void {
            if (v == null)
                Error.throwError(TypeError, 2007, "shader");
            if (v.data == null)
                Error.throwError(ArgumentError, 2171);
            m_shader = v;
        }
        private function get _extendBy():Rectangle { return m_extendBy.clone(); }
        private function set _extendBy(v:Rectangle):void {
            if (v == null) {
                m_extendBy = new Rectangle();
                return;
            }
            // The edges reach outwards only.
            if (v.x < 0 || v.y < 0 || v.x + v.width < 0 || v.y + v.height < 0)
                Error.throwError(RangeError, 2006);
            m_extendBy = v.clone();
        }
        public function get leftExtension():int { return int(_extendBy.left); }
        public function set leftExtension(v:int):void { var r:Rectangle = _extendBy; r.left = Number(v); _extendBy = r; }
        public function get topExtension():int { return int(_extendBy.top); }
        public function set topExtension(v:int):void { var r:Rectangle = _extendBy; r.top = Number(v); _extendBy = r; }
        public function get rightExtension():int { return int(_extendBy.right); }
        public function set rightExtension(v:int):void { var r:Rectangle = _extendBy; r.right = Number(v); _extendBy = r; }
        public function get bottomExtension():int { return int(_extendBy.bottom); }
        public function set bottomExtension(v:int):void {
            var r:Rectangle = _extendBy;
            r.bottom = Number(v);
            _extendBy = r;
        }
    }
}
