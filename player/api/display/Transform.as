// Transform: the matrices, colour transforms and projection of one display
// object, read from and written to its node (natives in TransformObject.cpp).
// Every read gives new values; writing one back changes the object.
package zarvel.geom {
    import zarvel.display.DisplayObject;

    [native(cls="TransformClass", instance="TransformObject", methods="auto")]
    public class Transform {
        public function Transform(displayObject:DisplayObject) { ctor(displayObject); }
        private native function ctor(displayObject:DisplayObject):void;
        public native function get matrix():Matrix;
        public native function set matrix(value:Matrix):void;
        public native function get colorTransform():ColorTransform;
        public native function set colorTransform(value:ColorTransform):void;
        public native function get concatenatedMatrix():Matrix;
        public native function get concatenatedColorTransform():ColorTransform;
        public native function get pixelBounds():Rectangle;
        public native function get matrix3D():Matrix3D;
        public native function set matrix3D(m:Matrix3D):void;
        public native function get perspectiveProjection():PerspectiveProjection;
        public native function set perspectiveProjection(pm:PerspectiveProjection):void;
        public function getRelativeMatrix3D(relativeTo:DisplayObject):Matrix3D {
            return getRelativeMatrix3DToOutput(relativeTo, null);
        }
        private native function getRelativeMatrix3DToOutput(relativeTo:DisplayObject, output:Matrix3D):Matrix3D;
    }
}
