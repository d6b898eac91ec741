// Matrix3D: a 4 x 4 transformation matrix of single-precision numbers,
// column-major (natives in Matrix3DObject.cpp), and the orientation styles
// of decompose and recompose.
package zarvel.geom {
    public final class Orientation3D {
        public static const EULER_ANGLES:String = "eulerAngles";
        public static const AXIS_ANGLE:String = "axisAngle";
        public static const QUATERNION:String = "quaternion";
    }

    [native(cls="Matrix3DClass", instance="Matrix3DObject", methods="auto")]
    public class Matrix3D {
        public function Matrix3D(v:Vector.<Number> = null) { ctor(v); }
        private native function ctor(v:Vector.<Number>):void;

        public native function clone():Matrix3D;
        public native function copyToMatrix3D(dest:Matrix3D):void;
        public native function copyFrom(sourceMatrix3D:Matrix3D):void;
        public native function copyRawDataFrom(vector:Vector.<Number>, index:uint = 0, transpose:Boolean = false):void;
        public native function copyRawDataTo(vector:Vector.<Number>, index:uint = 0, transpose:Boolean = false):void;
        public native function copyRowTo(row:uint, vector3D:Vector3D):void;
        public native function copyColumnTo(column:uint, vector3D:Vector3D):void;
        public native function copyRowFrom(row:uint, vector3D:Vector3D):void;
        public native function copyColumnFrom(column:uint, vector3D:Vector3D):void;
        public native function get rawData():Vector.<Number>;
        public native function set rawData(v:Vector.<Number>):void;
        public native function append(lhs:Matrix3D):void;
        public native function prepend(rhs:Matrix3D):void;
        public native function invert():Boolean;
        public native function identity():void;
        public native function decomposeToOutput(orientationStyle:String = "eulerAngles",
                                                 output:Vector.<Vector3D> = null):Vector.<Vector3D>;
        public function decompose(orientationStyle:String = "eulerAngles"):Vector.<Vector3D> {
            return decomposeToOutput(orientationStyle, null);
        }
        public native function recompose(components:Vector.<Vector3D>, orientationStyle:String = "eulerAngles"):Boolean;
        public native function get position():Vector3D;
        public native function set position(pos:Vector3D):void;
        public native function appendTranslation(x:Number, y:Number, z:Number):void;
        public native function prependTranslation(x:Number, y:Number, z:Number):void;
        public native function appendRotation(degrees:Number, axis:Vector3D, pivotPoint:Vector3D = null):void;
        public native function prependRotation(degrees:Number, axis:Vector3D, pivotPoint:Vector3D = null):void;
        public native function appendScale(xScale:Number, yScale:Number, zScale:Number):void;
        public native function prependScale(xScale:Number, yScale:Number, zScale:Number):void;
        public native function transformVectorToOutput(v:Vector3D, output:Vector3D = null):Vector3D;
        public function transformVector(v:Vector3D):Vector3D { return transformVectorToOutput(v, null); }
        public native function deltaTransformVectorToOutput(v:Vector3D, output:Vector3D = null):Vector3D;
        public function deltaTransformVector(v:Vector3D):Vector3D { return deltaTransformVectorToOutput(v, null); }
        public native function transformVectors(vin:Vector.<Number>, vout:Vector.<Number>):void;
        public native function get determinant():Number;
        public native function transpose():void;
        public native function pointAt(pos:Vector3D, at:Vector3D = null, up:Vector3D = null):void;
        public native function interpolateTo(toMat:Matrix3D, percent:Number):void;
        public static native function interpolateToOutput(thisMat:Matrix3D, toMat:Matrix3D, percent:Number,
                                                          output:Matrix3D = null):Matrix3D;
        public static function interpolate(thisMat:Matrix3D, toMat:Matrix3D, percent:Number):Matrix3D {
            return interpolateToOutput(thisMat, toMat, percent, null);
        }
    }
}
