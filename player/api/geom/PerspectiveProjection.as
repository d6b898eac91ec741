// PerspectiveProjection and Utils3D: the perspective of 3D display objects
// and the projection helpers (natives in PerspectiveProjectionObject.cpp).
package zarvel.geom {
    [native(cls="PerspectiveProjectionClass", instance="PerspectiveProjectionObject", methods="auto")]
    public class PerspectiveProjection {
        public function PerspectiveProjection() { ctor(); }
        private native function ctor():void;
        public native function get fieldOfView():Number;
        public native function set fieldOfView(fieldOfViewAngleInDegrees:Number):void;
        public native function get focalLength():Number;
        public native function set focalLength(value:Number):void;
        public native function get projectionCenter():Point;
        public native function set projectionCenter(p:Point):void;
        public native function toMatrix3DToOutput(output:Matrix3D = null):Matrix3D;
        public function toMatrix3D():Matrix3D { return toMatrix3DToOutput(null); }
    }

    [native(cls="Utils3DClass", methods="auto")]
    public class Utils3D {
        public static native function projectVectorToOutput(m:Matrix3D, v:Vector3D, output:Vector3D = null):Vector3D;
        public static function projectVector(m:Matrix3D, v:Vector3D):Vector3D {
            return projectVectorToOutput(m, v, null);
        }
        public static native function projectVectors(m:Matrix3D, verts:Vector.<Number>,
                                                     projectedVerts:Vector.<Number>, uvts:Vector.<Number>):void;
        public static native function pointTowardsToOutput(percent:Number, mat:Matrix3D, pos:Vector3D,
                                                           at:Vector3D = null, up:Vector3D = null,
                                                           output:Matrix3D = null):Matrix3D;
        public static function pointTowards(percent:Number, mat:Matrix3D, pos:Vector3D, at:Vector3D = null,
                                            up:Vector3D = null):Matrix3D {
            return pointTowardsToOutput(percent, mat, pos, at, up, null);
        }
    }
}
