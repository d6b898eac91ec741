// The graphics data classes: fills, strokes and paths as values, which
// Graphics.drawGraphicsData replays and Graphics.readGraphicsData returns,
// with the path-command, winding and culling constants.
package zarvel.display {
    import zarvel.geom.Matrix;

    public interface IGraphicsData {}
    public interface IGraphicsFill {}
    public interface IGraphicsStroke {}
    public interface IGraphicsPath {}
    public interface IDrawCommand {}

    // ArgumentError 2008 naming `name` unless value is one of `accepted`
    // (null never is).
    internal function checkAccepted(value:String, accepted:Array, name:String):void {
        if (value == null || accepted.indexOf(value) < 0)
            Error.throwError(ArgumentError, 2008, name);
    }

    public final class GraphicsSolidFill implements IGraphicsFill, IGraphicsData {
        public var color:uint = 0;
        public var alpha:Number = 1.0;
        public function GraphicsSolidFill(color:uint = 0, alpha:Number = 1.0) {
            this.color = color;
            this.alpha = alpha;
        }
    }

    public final class GraphicsGradientFill implements IGraphicsFill, IGraphicsData {
        private static const TYPES:Array = ["linear", "radial"];
        private static const SPREADS:Array = ["none", "pad", "reflect", "repeat"];
        private static const INTERPOLATIONS:Array = ["rgb", "linearRGB"];

        private var _type:String;
        public var colors:Array;
        public var alphas:Array;
        public var ratios:Array;
        public var matrix:Matrix;
        private var _spreadMethod:String;
        private var _interpolationMethod:String;
        public var focalPointRatio:Number = NaN;

        public function GraphicsGradientFill(type:String = "linear", colors:Array = null, alphas:Array = null,
                                             ratios:Array = null, matrix:* = null, spreadMethod:* = "pad",
                                             interpolationMethod:String = "rgb", focalPointRatio:Number = 0.0) {
            _type = type;
            this.colors = colors;
            this.alphas = alphas;
            this.ratios = ratios;
            this.matrix = matrix;
            _spreadMethod = String(spreadMethod);
            _interpolationMethod = interpolationMethod;
            this.focalPointRatio = focalPointRatio;
            checkAccepted(_type, TYPES, "type");
            checkAccepted(_spreadMethod, SPREADS, "spreadMethod");
            checkAccepted(_interpolationMethod, INTERPOLATIONS, "interpolationMethod");
        }
        public function get type():String { return _type; }
        public function set type(value:String):void {
            checkAccepted(value, TYPES, "type");
            _type = value;
        }
        public function get spreadMethod():String { return _spreadMethod; }
        public function set spreadMethod(value:String):void {
            checkAccepted(value, SPREADS, "spreadMethod");
            _spreadMethod = value;
        }
        public function get interpolationMethod():String { return _interpolationMethod; }
        public function set interpolationMethod(value:String):void {
            checkAccepted(value, INTERPOLATIONS, "interpolationMethod");
            _interpolationMethod = value;
        }
    }

    public final class GraphicsBitmapFill implements IGraphicsFill, IGraphicsData {
        public var bitmapData:BitmapData;
        public var matrix:Matrix;
        public var repeat:Boolean = true;
        public var smooth:Boolean = false;
        public function GraphicsBitmapFill(bitmapData:BitmapData = null, matrix:Matrix = null, repeat:Boolean = true,
                                           smooth:Boolean = false) {
            this.bitmapData = bitmapData;
            this.matrix = matrix;
            this.repeat = repeat;
            this.smooth = smooth;
        }
    }

    public final class GraphicsShaderFill implements IGraphicsFill, IGraphicsData {
        public var shader:Shader;
        public var matrix:Matrix;
        public function GraphicsShaderFill(shader:Shader = null, matrix:Matrix = null) {
            this.shader = shader;
            this.matrix = matrix;
        }
    }

    public final class GraphicsEndFill implements IGraphicsFill, IGraphicsData {
        public function GraphicsEndFill() {}
    }

    public final class GraphicsStroke implements IGraphicsStroke, IGraphicsData {
        private static const SCALE_MODES:Array = ["normal", "none", "vertical", "horizontal"];
        private static const CAPS:Array = ["none", "round", "square"];
        private static const JOINTS:Array = ["bevel", "miter", "round"];

        public var thickness:Number = NaN;
        public var pixelHinting:Boolean = false;
        private var _caps:String;
        private var _joints:String;
        public var miterLimit:Number = NaN;
        private var _scaleMode:String;
        public var fill:IGraphicsFill;

        public function GraphicsStroke(thickness:Number = NaN, pixelHinting:Boolean = false,
                                       scaleMode:String = "normal", caps:String = "none", joints:String = "round",
                                       miterLimit:Number = 3.0, fill:IGraphicsFill = null) {
            this.thickness = thickness;
            this.pixelHinting = pixelHinting;
            _caps = caps;
            _joints = joints;
            this.miterLimit = miterLimit;
            _scaleMode = scaleMode;
            this.fill = fill;
            checkAccepted(_scaleMode, SCALE_MODES, "scaleMode");
            checkAccepted(_caps, CAPS, "caps");
            checkAccepted(_joints, JOINTS, "joints");
        }
        public function get caps():String { return _caps; }
        public function set caps(value:String):void {
            checkAccepted(value, CAPS, "caps");
            _caps = value;
        }
        public function get joints():String { return _joints; }
        public function set joints(value:String):void {
            checkAccepted(value, JOINTS, "joints");
            _joints = value;
        }
        public function get scaleMode():String { return _scaleMode; }
        public function set scaleMode(value:String):void {
            checkAccepted(value, SCALE_MODES, "scaleMode");
            _scaleMode = value;
        }
    }

    public final class GraphicsPath implements IGraphicsPath, IGraphicsData {
        private static const WINDINGS:Array = ["evenOdd", "nonZero"];

        public var commands:Vector.<int>;
        public var data:Vector.<Number>;
        private var _winding:String;

        public function GraphicsPath(commands:Vector.<int> = null, data:Vector.<Number> = null,
                                     winding:String = "evenOdd") {
            this.commands = commands;
            this.data = data;
            _winding = winding;
            checkAccepted(_winding, WINDINGS, "winding");
        }
        public function get winding():String { return _winding; }
        public function set winding(value:String):void {
            checkAccepted(value, WINDINGS, "winding");
            _winding = value;
        }

        private function add(command:int, values:Array):void {
            if (commands == null)
                commands = new Vector.<int>();
            if (data == null)
                data = new Vector.<Number>();
            commands.push(command);
            for (var i:int = 0; i < values.length; ++i)
                data.push(values[i]);
        }
        public function moveTo(x:Number, y:Number):void { add(GraphicsPathCommand.MOVE_TO, [x, y]); }
        public function lineTo(x:Number, y:Number):void { add(GraphicsPathCommand.LINE_TO, [x, y]); }
        public function curveTo(controlX:Number, controlY:Number, anchorX:Number, anchorY:Number):void {
            add(GraphicsPathCommand.CURVE_TO, [controlX, controlY, anchorX, anchorY]);
        }
        public function cubicCurveTo(controlX1:Number, controlY1:Number, controlX2:Number, controlY2:Number,
                                     anchorX:Number, anchorY:Number):void {
            add(GraphicsPathCommand.CUBIC_CURVE_TO, [controlX1, controlY1, controlX2, controlY2, anchorX, anchorY]);
        }
        public function wideMoveTo(x:Number, y:Number):void { add(GraphicsPathCommand.WIDE_MOVE_TO, [0, 0, x, y]); }
        public function wideLineTo(x:Number, y:Number):void { add(GraphicsPathCommand.WIDE_LINE_TO, [0, 0, x, y]); }
    }

    public final class GraphicsTrianglePath implements IGraphicsPath, IGraphicsData {
        private static const CULLINGS:Array = ["none", "positive", "negative"];

        public var indices:Vector.<int>;
        public var vertices:Vector.<Number>;
        public var uvtData:Vector.<Number>;
        private var _culling:String;

        public function GraphicsTrianglePath(vertices:Vector.<Number> = null, indices:Vector.<int> = null,
                                             uvtData:Vector.<Number> = null, culling:String = "none") {
            this.vertices = vertices;
            this.indices = indices;
            this.uvtData = uvtData;
            _culling = culling;
            checkAccepted(_culling, CULLINGS, "culling");
        }
        public function get culling():String { return _culling; }
        public function set culling(value:String):void {
            checkAccepted(value, CULLINGS, "culling");
            _culling = value;
        }
    }

    public final class GraphicsPathCommand {
        public static const NO_OP:int = 0;
        public static const MOVE_TO:int = 1;
        public static const LINE_TO:int = 2;
        public static const CURVE_TO:int = 3;
        public static const WIDE_MOVE_TO:int = 4;
        public static const WIDE_LINE_TO:int = 5;
        public static const CUBIC_CURVE_TO:int = 6;
    }

    public final class GraphicsPathWinding {
        public static const EVEN_ODD:String = "evenOdd";
        public static const NON_ZERO:String = "nonZero";
    }

    public final class TriangleCulling {
        public static const NONE:String = "none";
        public static const POSITIVE:String = "positive";
        public static const NEGATIVE:String = "negative";
    }
}
