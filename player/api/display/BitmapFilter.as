// The bitmap filter value classes. Each filter keeps its values in the
// forms of the native filter record the renderer consumes: strengths in
// 8.8 fixed point, alphas as the byte of their colour word, angles in
// radians, colours in the low 24 bits, kernels and colour matrices as
// 32-bit floats, a displacement map's point as two integers, a bevel's
// type as its inner and full bits, a gradient as its table of at most 16
// stops. What a getter reads is therefore what the renderer will use, not
// what script set. The constructors assign every argument through the
// setters in a fixed order, and clone builds a new filter from the
// getters. Assigning filters to a display object copies each one into a
// native filter record (FilterConversion.cpp reads the properties named by
// its table, in constructor order), so changing a filter object later
// changes nothing until it is assigned again.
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
        // A strength in 8.8 fixed point: truncated, within 0 and 0xFF00.
        internal static function toFixed88(v:Number):int {
            var scaled:Number = v * 256;
            return scaled > 65280 ? 65280 : (scaled > 0 ? int(scaled) : 0);
        }
        // An alpha as the high byte of a colour word.
        internal static function toAlphaByte(v:Number):int {
            return v < 0 ? 0 : (v > 1 ? 255 : int(v * 255));
        }
        // An angle in degrees, reduced by the floating remainder of 360, as
        // radians.
        internal static function toRadians(degrees:Number):Number { return (degrees % 360) * Math.PI / 180; }
        internal static function toDegrees(radians:Number):Number { return radians * 180 / Math.PI; }
        internal static function toFloat(v:Number):Number { return Number(float(v)); }
        // count values of a, each a 32-bit float; missing ones 0.
        internal static function floatArray(a:Array, count:int):Array {
            var out:Array = [];
            for (var i:int = 0; i < count; ++i)
                out.push(i < a.length ? toFloat(Number(a[i])) : 0);
            return out;
        }
        // Bit 1 of a bevel type: the inner side; bit 2: both sides.
        internal static const kTypeInner:int = 1;
        internal static const kTypeFull:int = 2;
        // "inner" sets only the inner bit, "outer" neither, and any other
        // name the full bit.
        internal static function bevelTypeBits(v:String):int {
            if (v == null)
                Error.throwError(TypeError, 2007, "type");
            return v == "inner" ? kTypeInner : (v == "outer" ? 0 : kTypeFull);
        }
        internal static function bevelTypeName(bits:int):String {
            return (bits & kTypeFull) ? "full" : ((bits & kTypeInner) ? "inner" : "outer");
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

    // The colour words keep their colour and their alpha byte apart: setting
    // a colour keeps the alpha, and the other way round.
    public final class DropShadowFilter extends BitmapFilter {
        private var m_distance:Number = 0, m_angle:Number = 0;
        private var m_color:uint = 0, m_alpha:int = 255;
        private var m_blurX:Number = 0, m_blurY:Number = 0, m_strength:int = 256;
        private var m_quality:int = 1;
        // Whether the object itself is drawn: the inverse of hideObject.
        private var m_composite:Boolean = true;
        private var m_inner:Boolean, m_knockout:Boolean;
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
        public function set distance(v:Number):void { m_distance = v; }
        public function get angle():Number { return toDegrees(m_angle); }
        public function set angle(v:Number):void { m_angle = toRadians(v); }
        public function get color():uint { return m_color; }
        public function set color(v:uint):void { m_color = v & 0xFFFFFF; }
        public function get alpha():Number { return m_alpha / 255; }
        public function set alpha(v:Number):void { m_alpha = toAlphaByte(v); }
        public function get blurX():Number { return m_blurX; }
        public function set blurX(v:Number):void { m_blurX = clampNumber(v, 0, 255); }
        public function get blurY():Number { return m_blurY; }
        public function set blurY(v:Number):void { m_blurY = clampNumber(v, 0, 255); }
        public function get strength():Number { return m_strength / 256; }
        public function set strength(v:Number):void { m_strength = toFixed88(v); }
        public function get quality():int { return m_quality; }
        public function set quality(v:int):void { m_quality = clampInt(v, 0, 15); }
        public function get inner():Boolean { return m_inner; }
        public function set inner(v:Boolean):void { m_inner = v; }
        public function get knockout():Boolean { return m_knockout; }
        public function set knockout(v:Boolean):void { m_knockout = v; }
        public function get hideObject():Boolean { return !m_composite; }
        public function set hideObject(v:Boolean):void { m_composite = !v; }
        override public function clone():BitmapFilter {
            return new DropShadowFilter(distance, angle, color, alpha, blurX, blurY, strength, quality, inner,
                                        knockout, hideObject);
        }
    }

    public final class GlowFilter extends BitmapFilter {
        private var m_color:uint = 0, m_alpha:int = 255;
        private var m_blurX:Number = 0, m_blurY:Number = 0, m_strength:int = 256;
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
        public function get alpha():Number { return m_alpha / 255; }
        public function set alpha(v:Number):void { m_alpha = toAlphaByte(v); }
        public function get blurX():Number { return m_blurX; }
        public function set blurX(v:Number):void { m_blurX = clampNumber(v, 0, 255); }
        public function get blurY():Number { return m_blurY; }
        public function set blurY(v:Number):void { m_blurY = clampNumber(v, 0, 255); }
        public function get strength():Number { return m_strength / 256; }
        public function set strength(v:Number):void { m_strength = toFixed88(v); }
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
        private var m_highlightColor:uint = 0xFFFFFF, m_highlightAlpha:int = 255;
        private var m_shadowColor:uint = 0, m_shadowAlpha:int = 255;
        private var m_blurX:Number = 0, m_blurY:Number = 0, m_strength:int = 256;
        private var m_quality:int = 1;
        private var m_type:int = kTypeInner;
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
        public function set distance(v:Number):void { m_distance = v; }
        public function get angle():Number { return toDegrees(m_angle); }
        public function set angle(v:Number):void { m_angle = toRadians(v); }
        public function get highlightColor():uint { return m_highlightColor; }
        public function set highlightColor(v:uint):void { m_highlightColor = v & 0xFFFFFF; }
        public function get highlightAlpha():Number { return m_highlightAlpha / 255; }
        public function set highlightAlpha(v:Number):void { m_highlightAlpha = toAlphaByte(v); }
        public function get shadowColor():uint { return m_shadowColor; }
        public function set shadowColor(v:uint):void { m_shadowColor = v & 0xFFFFFF; }
        public function get shadowAlpha():Number { return m_shadowAlpha / 255; }
        public function set shadowAlpha(v:Number):void { m_shadowAlpha = toAlphaByte(v); }
        public function get blurX():Number { return m_blurX; }
        public function set blurX(v:Number):void { m_blurX = clampNumber(v, 0, 255); }
        public function get blurY():Number { return m_blurY; }
        public function set blurY(v:Number):void { m_blurY = clampNumber(v, 0, 255); }
        public function get strength():Number { return m_strength / 256; }
        public function set strength(v:Number):void { m_strength = toFixed88(v); }
        public function get quality():int { return m_quality; }
        public function set quality(v:int):void { m_quality = clampInt(v, 0, 15); }
        public function get type():String { return bevelTypeName(m_type); }
        public function set type(v:String):void { m_type = bevelTypeBits(v); }
        public function get knockout():Boolean { return m_knockout; }
        public function set knockout(v:Boolean):void { m_knockout = v; }
        override public function clone():BitmapFilter {
            return new BevelFilter(distance, angle, highlightColor, highlightAlpha, shadowColor, shadowAlpha, blurX,
                                   blurY, strength, quality, type, knockout);
        }
    }

    // The two gradient filters share their values and their rules. The
    // gradient is a table of at most 16 stops, each a ratio byte and a colour
    // word (colour and alpha byte): colors sets how many stops there are,
    // ratios may shorten the table but never lengthen it, and alphas only
    // fills the alphas of the stops there are (1 where the array is short).
    public class GradientFilterBase extends BitmapFilter {
        private static const kMaxStops:int = 16;
        private var m_distance:Number = 0, m_angle:Number = 0;
        private var m_stopCount:int = 0;
        private var m_colors:Vector.<uint> = new Vector.<uint>(kMaxStops, true);
        private var m_alphas:Vector.<int> = new Vector.<int>(kMaxStops, true);
        private var m_ratios:Vector.<int> = new Vector.<int>(kMaxStops, true);
        private var m_blurX:Number = 0, m_blurY:Number = 0, m_strength:int = 256;
        private var m_quality:int = 1;
        private var m_type:int = kTypeInner;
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
        public function set distance(v:Number):void { m_distance = v; }
        public function get angle():Number { return toDegrees(m_angle); }
        public function set angle(v:Number):void { m_angle = toRadians(v); }
        // The arrays are copied both ways: changing one read back changes
        // nothing in the filter.
        public function get colors():Array {
            var out:Array = [];
            for (var i:int = 0; i < m_stopCount; ++i)
                out.push(m_colors[i]);
            return out;
        }
        public function set colors(v:Array):void {
            if (v == null)
                Error.throwError(TypeError, 2007, "colors Array");
            m_stopCount = v.length < kMaxStops ? v.length : kMaxStops;
            for (var i:int = 0; i < m_stopCount; ++i)
                m_colors[i] = int(v[i]) & 0xFFFFFF;
        }
        public function get alphas():Array {
            var out:Array = [];
            for (var i:int = 0; i < m_stopCount; ++i)
                out.push(m_alphas[i] / 255);
            return out;
        }
        public function set alphas(v:Array):void {
            if (v == null)
                Error.throwError(TypeError, 2007, "alphas Array");
            for (var i:int = 0; i < m_stopCount; ++i)
                m_alphas[i] = i < v.length ? toAlphaByte(Number(v[i])) : 255;
        }
        public function get ratios():Array {
            var out:Array = [];
            for (var i:int = 0; i < m_stopCount; ++i)
                out.push(m_ratios[i]);
            return out;
        }
        public function set ratios(v:Array):void {
            if (v == null)
                Error.throwError(TypeError, 2007, "ratios");
            if (v.length < m_stopCount)
                m_stopCount = v.length;
            for (var i:int = 0; i < m_stopCount; ++i)
                m_ratios[i] = clampInt(int(v[i]), 0, 255);
        }
        public function get blurX():Number { return m_blurX; }
        public function set blurX(v:Number):void { m_blurX = clampNumber(v, 0, 255); }
        public function get blurY():Number { return m_blurY; }
        public function set blurY(v:Number):void { m_blurY = clampNumber(v, 0, 255); }
        public function get strength():Number { return m_strength / 256; }
        public function set strength(v:Number):void { m_strength = toFixed88(v); }
        public function get quality():int { return m_quality; }
        public function set quality(v:int):void { m_quality = clampInt(v, 0, 15); }
        public function get type():String { return bevelTypeName(m_type); }
        public function set type(v:String):void { m_type = bevelTypeBits(v); }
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

    // A 4 x 5 matrix over (r, g, b, a, 1) of 32-bit floats; the identity by
    // default. The busy flag ends a setter that the conversion of an
    // element (a valueOf of script) calls again.
    public final class ColorMatrixFilter extends BitmapFilter {
        private var m_matrix:Array = [1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0];
        private var m_busy:Boolean;
        public function ColorMatrixFilter(matrix:Array = null) {
            super();
            if (matrix != null)
                this.matrix = matrix;
        }
        public function get matrix():Array { return m_matrix.concat(); }
        public function set matrix(v:Array):void {
            if (v == null)
                Error.throwError(TypeError, 2007, "matrix");
            if (m_busy)
                return;
            m_busy = true;
            try {
                for (var i:int = 0; i < 20; ++i)
                    m_matrix[i] = i < v.length ? toFloat(Number(v[i])) : 0;
            } finally {
                m_busy = false;
            }
        }
        override public function clone():BitmapFilter { return new ColorMatrixFilter(matrix); }
    }

    // The kernel is a buffer of 32-bit floats that a smaller matrixX x
    // matrixY keeps whole: only a larger one makes a new buffer (the old
    // values first, then zeros), and matrix gives back and takes as many
    // values as the buffer holds.
    public class ConvolutionFilter extends BitmapFilter {
        private var m_matrixX:int = 0, m_matrixY:int = 0;
        private var m_kernel:Array = [];
        private var m_busy:Boolean;
        private var m_divisor:Number = 1, m_bias:Number = 0;
        private var m_preserveAlpha:Boolean = true, m_clamp:Boolean = true;
        private var m_color:uint = 0, m_alpha:int = 0;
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
        private function resizeKernel():void {
            var count:int = m_matrixX * m_matrixY;
            if (m_kernel.length < count)
                m_kernel = floatArray(m_kernel, count);
        }
        public function get matrixX():Number { return m_matrixX; }
        public function set matrixX(v:Number):void {
            if (m_busy)
                return;
            m_matrixX = int(clampNumber(v, 0, 15));
            resizeKernel();
        }
        public function get matrixY():Number { return m_matrixY; }
        public function set matrixY(v:Number):void {
            if (m_busy)
                return;
            m_matrixY = int(clampNumber(v, 0, 15));
            resizeKernel();
        }
        public function get matrix():Array { return m_kernel.concat(); }
        public function set matrix(v:Array):void {
            if (v == null)
                Error.throwError(TypeError, 2007, "matrix");
            if (m_busy)
                return;
            m_busy = true;
            try {
                for (var i:int = 0; i < m_kernel.length; ++i)
                    m_kernel[i] = i < v.length ? toFloat(Number(v[i])) : 0;
            } finally {
                m_busy = false;
            }
        }
        public function get divisor():Number { return m_divisor; }
        public function set divisor(v:Number):void { m_divisor = toFloat(v); }
        public function get bias():Number { return m_bias; }
        public function set bias(v:Number):void { m_bias = toFloat(v); }
        public function get preserveAlpha():Boolean { return m_preserveAlpha; }
        public function set preserveAlpha(v:Boolean):void { m_preserveAlpha = v; }
        public function get clamp():Boolean { return m_clamp; }
        public function set clamp(v:Boolean):void { m_clamp = v; }
        public function get color():uint { return m_color; }
        public function set color(v:uint):void { m_color = v & 0xFFFFFF; }
        public function get alpha():Number { return m_alpha / 255; }
        public function set alpha(v:Number):void { m_alpha = toAlphaByte(v); }
        override public function clone():BitmapFilter {
            return new ConvolutionFilter(matrixX, matrixY, matrix, divisor, bias, preserveAlpha, clamp, color, alpha);
        }
    }

    public final class DisplacementMapFilter extends BitmapFilter {
        private static const kModes:Array = ["wrap", "clamp", "ignore", "color"];
        private var m_mapBitmap:BitmapData;
        private var m_mapX:int = 0, m_mapY:int = 0;
        private var m_componentX:uint = 0, m_componentY:uint = 0;
        private var m_scaleX:Number = 0, m_scaleY:Number = 0;
        private var m_mode:int = 0;
        private var m_color:uint = 0, m_alpha:int = 0;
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
        public function set mapBitmap(v:BitmapData):void {
            if (v == null)
                Error.throwError(TypeError, 2007, "mapBitmap");
            // A disposed BitmapData answers its width with ArgumentError 2015.
            var width:int = v.width;
            m_mapBitmap = v;
        }
        // The map's place in whole pixels.
        public function get mapPoint():Point { return new Point(m_mapX, m_mapY); }
        public function set mapPoint(v:Point):void {
            if (v == null)
                Error.throwError(TypeError, 2007, "mapPoint");
            m_mapX = int(v.x);
            m_mapY = int(v.y);
        }
        public function get componentX():uint { return m_componentX; }
        public function set componentX(v:uint):void { m_componentX = v; }
        public function get componentY():uint { return m_componentY; }
        public function set componentY(v:uint):void { m_componentY = v; }
        public function get scaleX():Number { return m_scaleX; }
        public function set scaleX(v:Number):void { m_scaleX = toFloat(clampNumber(v, -65535, 65535)); }
        public function get scaleY():Number { return m_scaleY; }
        public function set scaleY(v:Number):void { m_scaleY = toFloat(clampNumber(v, -65535, 65535)); }
        public function get mode():String { return kModes[m_mode]; }
        public function set mode(v:String):void {
            if (v == null)
                Error.throwError(TypeError, 2007, "mode");
            var index:int = kModes.indexOf(v);
            if (index < 0)
                Error.throwError(ArgumentError, 2008, "mode");
            m_mode = index;
        }
        public function get color():uint { return m_color; }
        public function set color(v:uint):void { m_color = v & 0xFFFFFF; }
        public function get alpha():Number { return m_alpha / 255; }
        public function set alpha(v:Number):void { m_alpha = toAlphaByte(v); }
        override public function clone():BitmapFilter {
            return new DisplacementMapFilter(mapBitmap, mapPoint, componentX, componentY, scaleX, scaleY, mode, color,
                                             alpha);
        }
    }

    // A filter of a shader. Its clone is BitmapFilter's (null). The region
    // it extends the object by is kept as four whole edges (left, right,
    // top, bottom), none of them negative; _extendBy shows them as a
    // Rectangle whose left, top, right and bottom are the four extensions.
    public class ShaderFilter extends BitmapFilter {
        private static const kEdgeLimit:Number = 1073741823;
        private var m_shader:Shader;
        private var m_left:int = 0, m_right:int = 0, m_top:int = 0, m_bottom:int = 0;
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
        private static function edge(v:Number):int { return Math.round(clampNumber(v, -kEdgeLimit, kEdgeLimit)); }
        private function get _extendBy():Rectangle {
            return new Rectangle(m_left, m_top, m_right - m_left, m_bottom - m_top);
        }
        private function set _extendBy(v:Rectangle):void {
            var left:int = 0, right:int = 0, top:int = 0, bottom:int = 0;
            if (v != null) {
                left = edge(v.x);
                right = edge(v.x + v.width);
                top = edge(v.y);
                bottom = edge(v.y + v.height);
            }
            // The edges reach outwards only.
            if (left < 0 || right < 0 || top < 0 || bottom < 0)
                Error.throwError(RangeError, 2006);
            m_left = left;
            m_right = right;
            m_top = top;
            m_bottom = bottom;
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
